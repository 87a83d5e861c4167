// The frontend room's car stand: the pile of car boxes where the car list's
// viewpoint (2) looks, and the turntable in its pit 230 units along the car
// dialog's viewpoint (3), where the preview cars stand.
#pragma once
#include <vector>

#include "content_output.h"
#include "level/object_file_format.h"
#include "mesh_builder.h"

namespace content {

// The middle of the turntable on the floor plane: the preview car's stand
// (230 units along viewpoint 3's look, then 20 along x).
Vec3 FrontendTurntableCentre();
constexpr float kTurntablePitHalf = 200.0f;   // the square hole in the floor around it
constexpr float kTurntablePitDepth = 70.0f;   // its floor lies this far below the room's
constexpr float kTurntableTop = 40.0f;        // the turntable's top, below the room's floor

// Writes the turntable's model and collision (levels/frontend/custom/), its
// animation (levels/frontend/custom_animations.txt),
// the frontend pictures of pages 4 and 6 (frontende.bmp, frontendg.bmp) and
// returns the object records: a box (type 46) for each car id 0..27 and the
// generic box (-1), and the turntable (type 76, slot 1).
std::vector<OBJECT_FILE_RECORD> WriteFrontendCarStand(Output& out);
// The pit's walls and floor around the turntable.
void AddTurntablePit(MeshBuilder& m);

// The podium stage of the championship's ceremony, as collidable boxes on the
// floor (x, z extents and height above the floor): a plinth under the four
// spots, then the steps of places 1, 2 and 3 each centred under its spot.
struct PodiumStep {
    float x0, z0, x1, z1;
    float height;
    uint32_t colour;
};
std::vector<PodiumStep> FrontendPodiumSteps();

} // namespace content
