// The levels that stress the scene and collision code (scene_levels_content.cpp)
// and the figures their checks read back.
#pragma once
#include <cstdint>

#include "content_output.h"

namespace content {

// Glenhallow: 181 x 181 cobbles of 50 units and 33 wall panels on each of
// its four sides, exactly kGlenhallowWorldPolys world collision polygons.
constexpr int kGlenhallowCobbles = 181;
constexpr float kGlenhallowCobble = 50.0f;
constexpr int kGlenhallowWallPanels = 33;
constexpr float kGlenhallowWallHeight = 300.0f;
constexpr int kGlenhallowWorldPolys = 32893;
// The Fairground (track_21): carousels of a deck and twelve horses each, and
// exactly this many track instances.
constexpr int kFairgroundCarousels = 9;
constexpr int kFairgroundHorses = 12;
constexpr int kFairgroundInstances = 383;
// The wet surface row of Steamworks' puddle (track_22).
constexpr int32_t kSurfaceWet = 21;
// The museum's partition between its entrance hall (towards -z) and galleries.
constexpr float kMuseumPartitionZ = 800.0f;
// The Roof Drop pad's floor, world y (+y down).
constexpr float kRoofDropFloorY = 100.0f;

// Writes them; runs after the circuits, arenas and particle fixture levels.
void WriteSceneLevels(Output& out);

} // namespace content
