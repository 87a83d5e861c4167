// The Stunt Arena star collections of a viewed replay: which car took which
// star, how long ago and with which fade velocity, as the frame being shown
// recorded them. The stars' drawing reads them through GetStarCollectInfo.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/maths.h"
#include "replay/file/replay_state.h"

extern std::vector<ReplayStarRecord> gStarCollections;

// The list becomes the frame's records, each with secondsAdded more since its
// collection; a record naming no player slot or a star the arena does not
// have is left out.
void SetReplayStarCollections(const std::vector<ReplayStarRecord>& stars, float secondsAdded);
// The seconds since the car of that slot took that star (its fade velocity
// into velocity when given), or -1 when the list holds no such record.
float FindReplayStarCollection(int32_t slot, int32_t star, VECTOR3* velocity);
