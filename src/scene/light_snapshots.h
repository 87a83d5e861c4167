// Light snapshots: the dynamic lights gathered for one object, turned into the
// shader's light records in the object's own frame, so that the shader lights
// its vertices exactly as the CPU lighting would (integer sums, see
// scene/dynamic_lights.h). A snapshot is kept per object and rebuilt only when
// the object moves or a gathered light changes; when shader lighting is not
// possible the caller lights on the CPU.
//
// Switches, read once: KESTRUNE_CPU_LIGHTS (never a snapshot),
// KESTRUNE_CPU_MIRROR_LIGHTS and KESTRUNE_CPU_MODEL_MIRRORS (mirror
// reflections never get one). Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/maths.h"
#include "scene/dynamic_lights.h"

// One light as the shader's light block reads it: six rows of four floats.
//   0  position in the object's frame | kind
//   1  beam axis (axes row 2) in the object's frame | cone factor
//   2  red, green, blue (a shadow box: its half extents) | reach squared
//   3  axes row 0 in the object's frame | the level's shadow-box value
//   4  axes row 1 in the object's frame | 0
//   5  axes row 2 in the object's frame | 0
struct GpuLightRecord {
    float rows[6][4];
};
static_assert(sizeof(GpuLightRecord) == 24 * sizeof(float), "a light record is 24 floats of the parameter block");
constexpr int MAX_SHADER_LIGHTS = 16;     // the shader reads at most this many

// Render flags of PrepareLightSnapshot.
constexpr uint16_t LIGHT_SNAPSHOT_MIRROR = 0x10;       // a mirror reflection
constexpr uint16_t LIGHT_SNAPSHOT_CPU_MASK = 0xA0;     // the caller lights on the CPU

// A snapshot: GpuLightRecord after GpuLightRecord, as floats (the light slot of
// ks::VulkanModelParams).
using LightSnapshot = std::vector<float>;

struct LightSnapshotEntry {
    uint32_t lightListRevision;
    uint32_t worldRevision;
    MATRIX3 orientation;
    VECTOR3 position;
    std::shared_ptr<LightSnapshot> snapshot;
    std::vector<LIGHT> lights;        // copies of the gathered lights it was built from
};
extern std::unordered_map<const void*, LightSnapshotEntry> gLightSnapshotCache;
// The snapshot of the last successful PrepareLightSnapshot; the caller moves it
// into its parameters.
extern std::shared_ptr<LightSnapshot> gLightSnapshot;

// Turns the gathered lights (gGatheredLights) into a snapshot for the object
// keyed by `key` at `orientation` and `position`. True: gLightSnapshot holds
// it (empty when no light was gathered). False: light on the CPU.
bool PrepareLightSnapshot(const void* key, const MATRIX3& orientation, const VECTOR3& position, uint16_t renderFlags);
// Forgets every snapshot (level changes).
void ClearLightSnapshots();
