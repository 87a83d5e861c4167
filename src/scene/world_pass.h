// The world render pass: draws the level's world for the current view.
//
// With a world mesh set attached (ResetFrameRenderLists) every mesh the view
// may see is tested against the camera's hidden zones and the view volume,
// then drawn from its retained cache (at most 32 caches built from nothing per
// pass, so a newly seen level uploads over several frames) or streamed as
// immediate polygons; live lights reach it through the shader's light
// snapshot or the CPU light hook, and it gets its environment-map layers and
// floor-mirror copies. The track instances follow through their hook. Without
// a mesh set only the render world's own polygons (and mirror copies) are
// drawn: the frontend world and the intro.
//
// Switches, read once per process: KESTRUNE_FLAT_VISIBILITY (no mesh tree),
// KESTRUNE_STREAM_GEOMETRY (no caches, no shader lighting),
// KESTRUNE_STREAM_DEFORMATION (no GPU deformation), KESTRUNE_CPU_LIGHTS,
// KESTRUNE_CPU_WORLD_ENV and KESTRUNE_CPU_WORLD_GLASS (no shader glass).
// KESTRUNE_PROFILE, looked up at every pass, prints the MODELS and CACHE lines
// on the first pass and every 600th after it. Main thread only.
#pragma once
#include <cstdint>

struct RenderWorldHolder;

struct WORLD_PASS_SWITCHES {
    bool flatVisibility;
    bool streamGeometry;
    bool streamDeformation;
    bool cpuLights;
    bool cpuWorldEnv;
    bool cpuWorldGlass;
};
// The switches as read from the environment at first use; tests may change
// the record.
WORLD_PASS_SWITCHES& WorldPassSwitches();

// The counters of the last world pass: polygon counts, but deformedVertices.
struct WORLD_PASS_COUNTERS {
    uint32_t hit;
    uint32_t miss;
    uint32_t streamed;
    uint32_t deformedVertices;
    uint32_t streamMesh;
    uint32_t streamAnimation;
    uint32_t streamEnvironment;
    uint32_t streamOther;
};
extern WORLD_PASS_COUNTERS gWorldPassCounters;
// Passes counted for the MODELS and CACHE profile lines; a line is printed
// when its count is a multiple of 600.
extern uint32_t gWorldPassProfilePasses[2];

void RenderWorldPass(RenderWorldHolder& holder);
// Prints "Mirror planes=… reflected=… transparent=…"; throws "Level mirror
// rendering missing" when any of the three is 0.
void CheckLevelMirrors();
