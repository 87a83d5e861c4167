// libFuzzer target for the session's message dispatcher, on a loaded race: a
// Single Race of three cars on the generated track_00 (the room track), with
// a room of three entries (the host, a client of id 1 on connection 11, a
// bot). Each input starts from that room.
//
// Input: the first byte picks the case: bit 0 host or client; bit 1 (host)
// the sender admitted or still pending; bit 2 in the lobby or in the loaded,
// running race; bit 3 (client in the race) the host's EndRace has arrived,
// and the rest holds two messages: a u16 little-endian length and that many
// bytes of the first (a RoomState is kept for the next StartRace), then the
// second. Otherwise the rest is the whole message, header included, as the
// transport would deliver it.
//
// What must hold: a refusal carries one of the protocol's messages; nothing
// crashes, whatever the role and the state.
//
//   build/fuzz/fuzz/online_dispatch_fuzz corpus/   (from the checkout, with game/ generated)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_race.h"
#include "level/content_discovery.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "online/car_folders.h"
#include "online/car_motion.h"
#include "online/message_dispatch.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool IsRefusal(std::string_view m) {
    static const char* const kPrefixes[] = {
        "Incompatible Kestrune protocol", "Truncated network packet", "Unexpected network payload",
        "Invalid network number at byte ", "Invalid network string", "Invalid network text", "Invalid skin",
        "Missing car: ", "Missing track: ", "Handshake required for message ", "Unknown server",
        "Unexpected client message", "Unexpected server message", "Game version mismatch. ",
        "Championship is in progress.", "Room is full or racing", "Invalid debug mode", "Debug mode cannot join",
        "Car data mismatch", "Roster mismatch", "Track data mismatch", "Invalid controls",
        "Invalid input action count", "Car does not match the room rating", "Invalid pickup request",
        "Unexpected championship transition", "Invalid championship round", "Championship changed human car",
        "Championship track data mismatch", "Invalid orientation", "Car position out of range",
        "Car speed out of range", "Car spin out of range", "Invalid bot roster update", "Cannot remove a human",
        "Invalid bot slot", "Cannot create replicated bot", "Invalid race snapshot", "Invalid stunt score",
        "Invalid stunt star", "Invalid remote controls", "Invalid weapon target", "Invalid player state",
        "Invalid scrape material", "Invalid wheel material", "Invalid bot path", "Pickup count mismatch",
        "Invalid tag owner", "Too many objects", "Invalid object: type=", "Effect too large",
        "Invalid electro state", "Invalid electro target", "Invalid effect payload", "Invalid room settings",
        "Duplicate player ID", "Unexpected custom championship", "Championship file too large.",
        "Invalid championship file.", "Incomplete championship file.", "Incomplete track variant.",
        "Unexpected championship data.", "Use a name (1-24 characters) and 1-10 tracks.",
        "Invalid championship name.", "Missing race track: ", "Invalid laps or bot category.",
        "Invalid track variant.", "No AI cars installed for a selected category.",
        "No AI cars available for this rating", "Track physics files are missing",
        "Cannot read multiplayer content", "Network string too long", "Debug bot slot mismatch"};
    for (const char* prefix : kPrefixes)
        if (m.rfind(prefix, 0) == 0) return true;
    return false;
}

std::vector<RosterEntry> gRoom;
std::string gTrack;

void LoadFixtureRace() {
    LoadFuzzRace("online_dispatch_fuzz");
    for (int32_t i = 0; i < 3; i++) {
        RosterEntry entry;
        entry.playerId = i == 2 ? 0x40000002u : uint32_t(i);
        entry.name = gPlayerSlots[i].playerName;
        entry.carFolder = GetCarFolderName(gPlayerSlots[i].car.carInfoIndex);
        entry.bot = i == 2;
        gRoom.push_back(entry);
    }
    gTrack = gLevelTable[size_t(gSession.levelIndex)].path;
}

void ResetRoom(uint8_t pick) {
    ClearOnlineSessionState();
    gOnlineMode = ONLINE_MODE_SINGLE_RACE;
    gOnlineSessionActive = true;
    gOnlineIsHost = (pick & 1) == 0;
    gRoster = gRoom;
    gRoomRules.track = gTrack;
    gRoomRules.nextPlayerId = 2;
    gOnlineRaceId = 7;
    gOnlineTestRole.clear();
    if (gOnlineIsHost) {
        if (pick & 2) gOnlinePeers = {{11, 1}};
        gOnlinePendingHandshakes = {{11, 0}};
    } else {
        gOnlineHostConnection = 11;
        gOnlineLocal.playerId = 1;
        gOnlineLocal.connected = true;
    }
    const bool inRace = (pick & 4) != 0;
    gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = inRace;
    gOnlineStars.assign(gRoster.size(), {});
    gOnlineLocal.endRaceReceived = inRace && !gOnlineIsHost && (pick & 8) != 0;
}

void Deliver(const std::vector<uint8_t>& message) {
    try {
        PacketReader reader(message);
        DispatchOnlineMessage(11, reader);
    } catch (const std::runtime_error& error) {
        Check(IsRefusal(error.what()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadFixtureRace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ResetRoom(data[0]);
    size_t at = 1;
    if (gOnlineLocal.endRaceReceived && size >= 3) {
        const size_t first = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
        Deliver(std::vector<uint8_t>(data + 3, data + 3 + first));
        at = 3 + first;
    }
    Deliver(std::vector<uint8_t>(data + at, data + size));
    gRaceEndRequest = 0;
    gRaceRequested = 0;
    return 0;
}
