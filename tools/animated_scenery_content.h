// The animated scenery's stock models and pictures: plane and propeller,
// helicopter and its rotors, the pond's water, two boats, radar, balloon,
// rocking horse, three lamps and the spaceman (models/), and the pond's
// ripple picture levels/track_04/water.bmp; and where the circuits place them.
#pragma once
#include <string>
#include <vector>

#include "circuit_routes.h"
#include "content_output.h"
#include "level/object_file_format.h"

namespace content {

void GenerateSceneryModels(Output& out);

// The animated scenery of a circuit: `S` its centreline, `edge` the road's
// half width with the kerb, `verge` the verge's width.
std::vector<OBJECT_FILE_RECORD> CircuitScenery(const std::string& folder, const std::vector<Sample>& S, float edge,
                                               float verge);

} // namespace content
