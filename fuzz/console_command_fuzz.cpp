// libFuzzer target for the console's commands: the input's first byte picks
// the set-up, the rest is the typed line, run through ExecuteConsoleCommand.
//   bit 0   a fixture race: a local car and a CPU car in slots 0 and 1 (no
//           catalogue, so car switches find no folder and no bot is added)
//   bit 1   the live-race flag
//   bits 2-3  the game mode: Single Race, Championship, Time Trial, Battle Tag
// Whatever the line, nothing may throw, and the race's lists stay whole: every
// active slot is linked both ways and counted.
//
//   build/fuzz/fuzz/console_command_fuzz -max_len=200 corpus/
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "devtools/devtools_services.h"
#include "devtools/race_debug_tools.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/session_state.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

WORLD_OBJECT gBodies[2];

// Slot i off the head of the free list, on the active list as `type`.
void AddFixturePlayer(int32_t i, int32_t type) {
    PLAYER_SLOT* slot = &gPlayerSlots[i];
    gFreePlayerSlots = slot->next;
    if (gFreePlayerSlots) gFreePlayerSlots->prev = nullptr;
    LinkPlayerSlot(slot);
    slot->type = type;
    slot->heldWeapon = -1;
    WORLD_OBJECT* body = &gBodies[i];
    std::memset(static_cast<void*>(body), 0, sizeof *body);
    body->type = -1;
    body->body.matrix = gIdentityMatrix;
    body->owner = slot;
    slot->body = body;
    slot->car.body = body;
    std::snprintf(slot->playerName, PLAYER_NAME_SIZE, "%s", i == 0 ? "Tester" : "%s%n CPU");
}

void SetUp(uint8_t flags) {
    ResetDebugToolState();
    InitPlayerSlots();
    std::memset(gFinishTable, 0, sizeof gFinishTable);
    gViewPlayer = nullptr;
    gCurrentCamera = &gCameras[0];
    static const int32_t kModes[] = {GAME_MODE_SINGLE_RACE, GAME_MODE_CHAMPIONSHIP, GAME_MODE_TIME_TRIAL,
                                     GAME_MODE_BATTLE_TAG};
    gSession.gameMode = kModes[(flags >> 2) & 3];
    gSession.laps = 3;
    gRaceTimeMs = 12345;
    if (!(flags & 1)) return;
    AddFixturePlayer(0, PLAYER_LOCAL);
    AddFixturePlayer(1, PLAYER_CPU);
    gViewPlayer = &gPlayerSlots[0];
}

void CheckLists() {
    int32_t count = 0;
    const PLAYER_SLOT* previous = nullptr;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        Check(p->prev == previous);
        previous = p;
        Check(++count <= PLAYER_SLOT_COUNT);
    }
    Check(previous == gPlayerListTail);
    Check(count == gPlayerCount);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The replies are not the point here.
    Check(std::freopen("/dev/null", "w", stdout) != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    SetUp(flags);
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        ExecuteConsoleCommand(line, (flags & 2) != 0);
    } catch (...) {
        Check(false);   // no command throws to its caller
    }
    CheckLists();
    return 0;
}
