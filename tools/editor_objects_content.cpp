// Objects the track editor's palette offers beyond the race's own: a wooden
// crate painted on Brickyard's level page (levels/track_02/track_02a.bmp,
// the planks window), so a placed static model carries its texture into an
// exported level.
#include "content_generator.h"
#include "mesh_builder.h"

namespace content {

void GenerateEditorObjects(Output& out)
{
    // The planks window of a level page (192..255, 128..255 of 256 x 256).
    constexpr UvRect kPlanks{192.5f / 256, 128.5f / 256, 255.5f / 256, 255.5f / 256};
    MeshBuilder crate;
    crate.Box({-100, -200, -100}, {100, 0, 100}, kPlanks, Argb(235, 220, 200), 0);
    WriteModel(out, "models/crate", crate);
}

} // namespace content
