// What the game-mode checks of the scripted online run share: failing, the
// lines that do not end the run, the cars by roster place, and the state the
// checks keep over a race (snapshots seen, every car's start position).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vector3.h"

struct PLAYER_SLOT;

namespace online_modes {

[[noreturn]] void Fail(const char* text);
// A check that holds: the text is printed as it is, at once.
void Note(const char* line);

// The car of roster place `index` (its player slot), null when it drives none.
PLAYER_SLOT* SlotCar(int32_t index);
float Distance(VECTOR3 a, VECTOR3 b);

struct RaceMemory {
    std::vector<VECTOR3> starts;      // every slot's car position when the race finished loading
    std::vector<bool> hadCar;
    uint32_t snapshots = 0;           // client: snapshots applied since the load
    uint64_t lastSnapshotMs = 0;
};
extern RaceMemory gRaceMemory;
// Counts a snapshot the client applied since the last call.
void CountSnapshots();

// A one-shot flag of the current race: false the first time, true after.
bool Once(const char* key);
void ForgetOnce();

} // namespace online_modes
