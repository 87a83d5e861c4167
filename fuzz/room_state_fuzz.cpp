// libFuzzer target for the client's RoomState reader. The input is one
// message (header and payload) as a host would send it. What the reader
// accepts is a room a client can show and race (limits in range, distinct
// ids, printable names) and reads the same again after the host's writer;
// a refusal carries one of the reader's messages and changes nothing.
//
// Against a data folder of the target's own (race tracks track_00 and
// track_01 installed) and ten cars "car0".."car9".
//
//   build/fuzz/fuzz/room_state_fuzz -max_len=6000 corpus/
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "level/level_table.h"
#include "online/room_roster.h"
#include "race/race_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::filesystem::path gDataFolder;
std::vector<CAR_INFO> gCars;

void RemoveDataFolder() {
    std::error_code ec;
    std::filesystem::remove_all(gDataFolder, ec);
}

bool IsRefusal(std::string_view m) {
    static const char* const kPrefixes[] = {
        "Truncated network packet", "Invalid network string", "Invalid network text", "Unexpected network payload",
        "Invalid skin", "Missing car: ", "Missing track: ", "Invalid room settings", "Duplicate player ID",
        "Unexpected custom championship", "Championship file too large.", "Invalid championship file.",
        "Incomplete championship file.", "Incomplete track variant.", "Unexpected championship data.",
        "Use a name (1-24 characters) and 1-10 tracks.", "Invalid championship name.", "Missing race track: ",
        "Invalid laps or bot category.", "Invalid track variant.", "No AI cars installed for a selected category.",
        "Incompatible Kestrune protocol"};
    for (const char* prefix : kPrefixes)
        if (m.rfind(prefix, 0) == 0) return true;
    return false;
}

struct Snapshot {
    std::string name, track;
    int32_t laps;
    size_t roster;
    bool operator==(const Snapshot&) const = default;
};
Snapshot Take() { return {gRoomRules.roomName, gRoomRules.track, gRoomRules.laps, gRoster.size()}; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/room-state-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    gDataFolder = folder;
    std::atexit(RemoveDataFolder);
    for (const char* level : {"track_00", "track_01"})
        for (const char* ext : {".inf", ".w", ".ncp"}) {
            const std::filesystem::path path = gDataFolder / "levels" / level / (std::string(level) + ext);
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << "x";
        }
    std::filesystem::current_path(gDataFolder);
    ResetLevelTable();
    for (int i = 1; i <= 4; i++) gCups[i].roundCount = 4;
    gCars.assign(10, CAR_INFO{});
    gCarCatalogue.clear();
    for (size_t car = 0; car < gCars.size(); car++) {
        gCars[car].rating = int32_t(car % 5);
        gCarCatalogue.push_back("cars\\car" + std::to_string(car) + "\\parameters.txt");
    }
    gCarInfo = gCars.data();
    gCarCount = int32_t(gCars.size());
    gCarInstalled.assign(gCars.size(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClearOnlineSessionState();
    gRoomRules.roomName = "Before";
    gRoomRules.laps = 9;
    const Snapshot before = Take();
    PacketReader reader(data, size);
    try {
        if (ReadOnlineHeader(reader) != MSG_ROOM_STATE) return 0;
        ReadRoomState(reader);
    } catch (const std::runtime_error& error) {
        Check(IsRefusal(error.what()));
        Check(Take() == before);
        return 0;
    }
    Check(!gRoster.empty() && gRoster.size() <= gRoomRules.playerLimit && gRoomRules.playerLimit <= 16);
    Check(gRoomRules.laps >= 1 && gRoomRules.laps <= 99 && gRoomRules.carRating >= -1 && gRoomRules.carRating <= 4);
    Check(gRoomRules.timeLimitSeconds >= 30 && gRoomRules.timeLimitSeconds % 30 == 0);
    std::set<uint32_t> ids;
    for (const RosterEntry& entry : gRoster) {
        Check(ids.insert(entry.playerId).second);
        Check(entry.name.size() <= kRosterNameLimit && entry.skin <= kRosterSkinLimit);
    }
    // The host's writer gives the same room back.
    const PacketWriter again = WriteRoomStateMessage();
    const Snapshot read = Take();
    const std::vector<RosterEntry> roster = gRoster;
    ClearOnlineSessionState();
    PacketReader second(again.Bytes());
    ReadOnlineHeader(second);
    ReadRoomState(second);
    Check(Take() == read && gRoster.size() == roster.size());
    for (size_t i = 0; i < roster.size(); i++)
        Check(gRoster[i].playerId == roster[i].playerId && gRoster[i].carFolder == roster[i].carFolder);
    return 0;
}
