// The table of the scripted online run's game-mode scenarios and what their
// checks share.
#include "online/online_test_modes.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "online/online_state.h"
#include "online/online_test_mode_support.h"
#include "physics/player_slots.h"
#include "objects/world_object.h"

// The checks of each scenario, in the files named after their group.
std::string CheckPickupsRace(const OnlineModeTick& tick);
std::string CheckDebugToolsRace(const OnlineModeTick& tick);
std::string CheckRulesRace(const OnlineModeTick& tick);
std::string CheckBattleRace(const OnlineModeTick& tick);
std::string CheckBattleReturnRace(const OnlineModeTick& tick);
std::string CheckBattleReturnLobby(const OnlineModeTick& tick);
std::string CheckBotsRace(const OnlineModeTick& tick);
std::string CheckStuntRace(const OnlineModeTick& tick);
std::string CheckChampionshipRace(const OnlineModeTick& tick);
std::string CheckRoundLobby(const OnlineModeTick& tick);

namespace {

const OnlineModeScenario kScenarios[] = {
    {"pickups", CheckPickupsRace, nullptr},
    {"debug-tools", CheckDebugToolsRace, nullptr},
    {"rules", CheckRulesRace, nullptr},
    {"battle", CheckBattleRace, nullptr},
    {"battle-return", CheckBattleReturnRace, CheckBattleReturnLobby},
    {"battle-wait", CheckBattleReturnRace, CheckBattleReturnLobby},
    {"bots", CheckBotsRace, nullptr},
    {"bots-battle", CheckBotsRace, nullptr},
    {"stunt", CheckStuntRace, CheckRoundLobby},
    {"championship", CheckChampionshipRace, CheckRoundLobby},
};

std::set<std::string> gOnceTaken;

} // namespace

const OnlineModeScenario* FindOnlineModeScenario(const std::string& name) {
    for (const OnlineModeScenario& s : kScenarios)
        if (name == s.name) return &s;
    return nullptr;
}

namespace online_modes {

RaceMemory gRaceMemory;

void Fail(const char* text) { throw std::runtime_error(text); }

void Note(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

PLAYER_SLOT* SlotCar(int32_t index) {
    if (index < 0 || index >= PLAYER_SLOT_COUNT) return nullptr;
    PLAYER_SLOT* slot = &gPlayerSlots[index];
    return slot->type != PLAYER_NONE && slot->body ? slot : nullptr;
}

float Distance(VECTOR3 a, VECTOR3 b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void CountSnapshots() {
    if (gOnlineIsHost || gOnlineLocal.snapshotReceivedMs == gRaceMemory.lastSnapshotMs) return;
    gRaceMemory.lastSnapshotMs = gOnlineLocal.snapshotReceivedMs;
    gRaceMemory.snapshots++;
}

bool Once(const char* key) { return !gOnceTaken.insert(key).second; }
void ForgetOnce() { gOnceTaken.clear(); }

} // namespace online_modes

void ResetOnlineModeChecks() {
    using namespace online_modes;
    ForgetOnce();
    gRaceMemory = RaceMemory{};
    gRaceMemory.lastSnapshotMs = gOnlineLocal.snapshotReceivedMs;
    gRaceMemory.starts.resize(PLAYER_SLOT_COUNT);
    gRaceMemory.hadCar.assign(PLAYER_SLOT_COUNT, false);
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; i++)
        if (const PLAYER_SLOT* car = SlotCar(i)) {
            gRaceMemory.starts[size_t(i)] = car->body->body.pos;
            gRaceMemory.hadCar[size_t(i)] = true;
        }
}

void ResetOnlineModeRun() { ResetOnlineModeChecks(); }
