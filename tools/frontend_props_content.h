// The frontend room's furniture: its models and its object records.
#pragma once
#include <vector>

#include "content_output.h"
#include "level/object_file_format.h"
#include "mesh_builder.h"

namespace content {

// models/bigscreen.m, smallscreen.m, clock.m, clockhand1.m, clockhand2.m,
// clockdisc.m and cup1.m .. cup4.m.
void GenerateFrontendPropModels(Output& out);
// The track screens, the clock and the four cups of the frontend room.
std::vector<OBJECT_FILE_RECORD> FrontendScreenClockAndCupObjects();
// Where the two small screens hung about the Mode screen's eye stand (their
// feet); each hangs from the ceiling on a rod down to the top of its screen,
// SMALL_SCREEN_HEIGHT above its feet.
constexpr int HUNG_SCREEN_COUNT = 2;
extern const Vec3 kHungScreens[HUNG_SCREEN_COUNT];
constexpr float SMALL_SCREEN_HEIGHT = 326.6f;

} // namespace content
