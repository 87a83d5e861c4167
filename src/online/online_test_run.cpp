// The start of every run: a game started without arguments takes the last
// confirmed host address from the online-player file (and will write it); any
// argument leaves the file alone. "--test-online host|client" then sets up a
// scripted online run: the scenario, the menus' race choices, debug mode, the
// player's name and car, and the room it hosts or joins.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "level/level_queries.h"
#include "level/level_table.h"
#include "online/car_folders.h"
#include "online/lobby_operations.h"
#include "online/online_player_file.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/remote_smoothing.h"
#include "race/race_services.h"
#include "race/session_state.h"

// Turns the command line and environment into a scripted run, then joins or hosts the session. The
// state here is shared with the pump and the checks: a role that is not empty marks the run as
// scripted, and the passed flag decides whether the completion check throws. Order matters, since
// scenario aliases must be replaced before the record is looked up, and the race and player
// choices are made before the session opens.
std::string gOnlineTestRole;
std::string gOnlineTestScenario;
bool gOnlineTestPassed = false;
uint64_t gOnlineTestStartMs = 0;
uint32_t gOnlineTestRaceCount = 0;
// Filled when the session closes unexpectedly; the next pump throws it.
std::string gOnlineTestFailure;
std::string gOnlineTestPlayerName = "Host";
uint32_t gOnlineTestRejections = 0;
std::string gOnlineTestRefusal;

namespace {

// While this is null the pump and the race checks do nothing.
const OnlineTestScenario* gScenario = nullptr;

// An unset variable and an empty one both give "", so callers treat them alike.
std::string Environment(const char* name) {
    const char* text = std::getenv(name);
    return text ? std::string(text) : std::string();
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (name == candidate) return true;
    return false;
}

bool IsBattleLevel(int32_t index) {
    const LEVEL_ENTRY* entry = GetLevelEntry(index);
    return entry && entry->kind == LEVEL_KIND_BATTLE && IsLevelInstalled(index);
}

// The first installed battle level in table order, or -1 when there is none.
int32_t FirstBattleLevel() {
    for (int32_t index = 0; index < gLevelCount; index++)
        if (IsBattleLevel(index)) return index;
    return -1;
}

void SetPlayerName(const std::string& name) {
    // Clearing the whole field and copying at most its size less one keeps a terminating zero even
    // when a long name is cut.
    std::memset(gLocalPlayers[0].name, 0, sizeof gLocalPlayers[0].name);
    std::strncpy(gLocalPlayers[0].name, name.c_str(), sizeof gLocalPlayers[0].name - 1);
}

// Steps 2 to 6: everything both roles set before the room.
void ChooseRaceAndPlayer(bool host) {
    // A reference to the global: the new names given below are what RunOnlineTest later looks up
    // and prints.
    std::string& scenario = gOnlineTestScenario;
    if (scenario == "version-match") scenario = "pickups";
    gOnlineTestStartMs = OnlineNowMs();
    gMenuRaceOptions.track = FindFirstLevelForMode(GAME_MODE_SINGLE_RACE);
    gMenuRaceOptions.laps = 1;

    // Here only the client has debug mode on; "normal-debug-allow" below is the reverse, with only
    // the host's on.
    if (scenario == "debug-block") SetOnlineDebugMode(!host);
    if (scenario == "debug-tools" || scenario == "debug-allow") SetOnlineDebugMode(true);
    if (scenario == "normal-debug-allow") SetOnlineDebugMode(host);
    // Must follow the debug mode choices, which still need the old names.
    if (scenario == "debug-allow" || scenario == "normal-debug-allow") scenario = "pickups";

    if (IsOneOf(scenario, {"battle", "rules", "bots-battle", "battle-return", "battle-wait"})) {
        gOnlineMode = ONLINE_MODE_BATTLE_TAG;
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        gMenuRaceOptions.track = FirstBattleLevel();
    }

    // At most the first 15 characters are used; without the variable the name stays "Host".
    if (const std::string room = Environment("KESTRUNE_TEST_ROOM"); !room.empty())
        gOnlineTestPlayerName = room.substr(0, 15);
    if (const std::string car = Environment("KESTRUNE_TEST_CAR"); !car.empty()) {
        const int32_t index = FindCarByFolderName(car);
        if (index >= 0) gSelectedCar = index;
    }
    if (scenario == "bots-battle") {
        if (const std::string track = Environment("KESTRUNE_TEST_BATTLE_TRACK"); !track.empty()) {
            const int32_t index = FindLevelIndex(track.c_str());
            // A track that is unknown, not a battle level or not installed stops the run instead
            // of falling back to the first battle level.
            if (!IsBattleLevel(index)) throw std::runtime_error("Invalid Battle Tag test track");
            gMenuRaceOptions.track = index;
        }
    }
    // Comes after KESTRUNE_TEST_CAR and so overrides it in these scenarios, provided car00 is
    // found.
    if (IsOneOf(scenario, {"rules", "bots", "bots-battle"})) {
        const int32_t index = FindCarByFolderName("car00");
        if (index >= 0) gSelectedCar = index;
    }
    SetPlayerName(host ? gOnlineTestPlayerName : std::string("Client"));
}

} // namespace

const OnlineTestScenario* CurrentOnlineTestScenario() { return gScenario; }

void SelectOnlineTestScenario(const OnlineTestScenario* scenario) { gScenario = scenario; }

bool IsOnlineTestRun() { return !gOnlineTestRole.empty(); }

void RunOnlineTest(int argc, char** argv) {
    // True only when the game was started without arguments.
    LoadOnlinePlayerFile(argc <= 1);
    if (argc < 2 || std::strcmp(argv[1], "--test-online") != 0) return;
    // 1. The scenario and the role.
    const std::string role = argc > 2 ? argv[2] : "";
    if (role != "host" && role != "client") throw std::runtime_error("Use host or client");
    gOnlineTestScenario = Environment("KESTRUNE_TEST_LIFECYCLE");
    // Set only once the role is known to be valid; from here on IsOnlineTestRun holds.
    gOnlineTestRole = role;
    const bool host = role == "host";
    // 2.-6.
    ChooseRaceAndPlayer(host);
    // No name takes the default race, while an unlisted name gets the lifecycle record from the
    // lookup.
    SelectOnlineTestScenario(gOnlineTestScenario.empty() ? &kOnlineTestDefault
                                                         : &FindOnlineTestScenario(gOnlineTestScenario));
    std::printf("ONLINE test: %s, scenario %s\n", role.c_str(),
                gOnlineTestScenario.empty() ? "default" : gOnlineTestScenario.c_str());
    std::fflush(stdout);
    // 7. The client joins and waits.
    if (!host) {
        // The loopback address: both sides run on the same machine.
        JoinOnlineSession("127.0.0.1");
        EnterOnlineWaitingRoom();
        return;
    }
    // 8. The host opens its room.
    gRoomRules.roomName = gOnlineTestPlayerName;
    HostOnlineSession();
    // Runs after HostOnlineSession, so a scenario's own set-up acts on a session already hosted.
    if (gScenario->hostSetUp) gScenario->hostSetUp();
    EnterOnlineWaitingRoom();
}

// A scripted run that ends without a pass counts as failed, even if no check threw; ordinary runs
// return quietly.
void CheckOnlineTestCompleted() {
    if (!IsOnlineTestRun() || gOnlineTestPassed) return;
    throw std::runtime_error("Online integration did not complete: " + gOnlineStatusText);
}
