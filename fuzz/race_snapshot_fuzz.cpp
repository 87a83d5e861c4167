// libFuzzer target for a client's race snapshot reader, on a loaded race: a
// Single Race of three cars on the generated track_00 with two effect
// objects in flight, made to look like an online race of three entries of
// which this peer drives the first. The host's snapshot of that race is
// written once at start-up.
//
// Input: the first byte picks the form. Even: the rest is a message payload
// after the header, as a host could send it. Odd: the rest is a list of
// edits (u16 offset, byte) over the host's snapshot, which keeps most of the
// message well formed and so reaches the later checks.
//
// What must hold: a refusal carries one of the reader's messages and leaves
// the slots, pickups and objects as they were; an accepted snapshot never
// moves this peer's own car (the reader's own check, which would throw, is
// on); nothing crashes.
//
//   build/fuzz/fuzz/race_snapshot_fuzz corpus/   (from the checkout, with game/ generated)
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
#include "level/render_world.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "online/car_folders.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/race_snapshot.h"
#include "physics/player_slots.h"
#include "race/race_session_setup.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "replay/file/object_effect_state.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool IsRefusal(std::string_view m) {
    static const char* const kPrefixes[] = {
        "Incompatible Kestrune protocol", "Truncated network packet", "Unexpected network payload", "Invalid network number at byte ",
        "Invalid orientation", "Invalid race snapshot", "Invalid stunt score", "Invalid stunt star",
        "Invalid remote controls", "Invalid weapon target", "Invalid player state", "Invalid scrape material",
        "Invalid wheel material", "Invalid bot path", "Pickup count mismatch", "Invalid tag owner",
        "Too many objects", "Invalid object: type=", "Effect too large", "Invalid electro state",
        "Invalid electro target", "Invalid effect payload"};
    for (const char* prefix : kPrefixes)
        if (m.rfind(prefix, 0) == 0) return true;
    return false;
}

uint64_t Fnv(uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

uint64_t RaceHash() {
    uint64_t h = 1469598103934665603ull;
    h = Fnv(h, gPlayerSlots, sizeof gPlayerSlots);
    h = Fnv(h, gPickups, sizeof gPickups);
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) h = Fnv(h, o, sizeof *o);
    return h;
}

std::vector<uint8_t> gHostSnapshot;

void LoadFixtureRace() {
    LoadFuzzRace("race_snapshot_fuzz");
    gOnlineSessionActive = true;
    gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
    gOnlineRaceId = 3;
    for (int32_t i = 0; i < 3; i++) {
        RosterEntry entry;
        entry.playerId = i == 0 ? 0u : 0x40000000u + uint32_t(i);
        entry.name = gPlayerSlots[i].playerName;
        entry.carFolder = GetCarFolderName(gPlayerSlots[i].car.carInfoIndex);
        entry.bot = i != 0;
        gRoster.push_back(entry);
    }
    VECTOR3 at = gPlayerSlots[1].body->body.pos;
    at.y -= 40.0f;
    const MATRIX3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int32_t type : {EFFECT_TYPE_SHOCKWAVE, EFFECT_TYPE_ELECTRO_PULSE}) {
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(&gPlayerSlots[1], 0x80);
        CreateObject(&at, &identity, type, &record);
    }
    gOnlineIsHost = true;
    gHostSnapshot = BuildRaceSnapshot().Bytes();
    gOnlineIsHost = false;
    gOnlineLocal.playerId = 0;
    gOnlineTestRole = "client";   // the reader checks that the own car stays put
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadFixtureRace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> message;
    if (data[0] % 2 == 0) {
        message = BeginOnlineMessage(MSG_SNAPSHOT).Bytes();
        message.insert(message.end(), data + 1, data + size);
    } else {
        message = gHostSnapshot;
        for (size_t i = 1; i + 2 < size; i += 3) {
            const size_t at = size_t(data[i]) | size_t(data[i + 1]) << 8;
            if (at == message.size()) message.push_back(data[i + 2]);
            else if (at < message.size()) message[at] = data[i + 2];
            else if (!message.empty()) message.pop_back();   // past the end: one byte shorter
        }
    }
    gOnlineLocal.snapshotSequence = 0;
    const uint64_t before = RaceHash();
    try {
        PacketReader reader(message);
        if (ReadOnlineHeader(reader) != MSG_SNAPSHOT) return 0;
        ReadRaceSnapshot(reader);
    } catch (const std::runtime_error& error) {
        Check(IsRefusal(error.what()));
        Check(RaceHash() == before);
    }
    return 0;
}
