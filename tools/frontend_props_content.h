// The frontend room's furniture: its models and its object records.
#pragma once
#include <vector>

#include "content_output.h"
#include "level/object_file_format.h"

namespace content {

// models/bigscreen.m, smallscreen.m, clock.m, clockhand1.m, clockhand2.m,
// clockdisc.m and cup1.m .. cup4.m.
void GenerateFrontendPropModels(Output& out);
// The track screens, the clock and the four cups of the frontend room.
std::vector<OBJECT_FILE_RECORD> FrontendScreenClockAndCupObjects();

} // namespace content
