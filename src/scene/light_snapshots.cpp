/*
 * Turns the lights in gGatheredLights into 24-float records in one object's frame and keeps the
 * result per key, so an unmoved object under unchanged lights costs a comparison instead of a
 * rebuild. PrepareLightSnapshot reads the gathered list as it stands at the call, so the lights of
 * that object have to be gathered first. The result goes out through gLightSnapshot, which shares
 * ownership with the cache entry and stays empty after a false return.
 */
#include "scene/light_snapshots.h"

#include <cstring>

#include "level/level_info.h"
#include "level/models.h"
#include "platform/env_switch.h"
#include "render/renderer.h"
#include "scene/mirror_planes.h"
#include "scene/scene_state.h"

std::unordered_map<const void*, LightSnapshotEntry> gLightSnapshotCache;
std::shared_ptr<LightSnapshot> gLightSnapshot;

namespace {

bool CpuLights()
{
    static const bool on = IsEnvSwitchSet("KESTRUNE_CPU_LIGHTS");
    return on;
}

bool CpuMirrorLights()
{
    static const bool on = IsEnvSwitchSet("KESTRUNE_CPU_MIRROR_LIGHTS") || IsEnvSwitchSet("KESTRUNE_CPU_MODEL_MIRRORS");
    return on;
}

// Compares bytes, not values: 0.0 against -0.0 counts as a move and merely costs a rebuild.
bool SamePlacement(const LightSnapshotEntry& e, const MATRIX3& orientation, const VECTOR3& position)
{
    return std::memcmp(&e.orientation, &orientation, sizeof orientation) == 0 &&
           std::memcmp(&e.position, &position, sizeof position) == 0;
}

// The gathered lights are, byte for byte, the ones the snapshot was built from.
bool SameLights(const LightSnapshotEntry& e)
{
    // The size test comes first because it bounds the index into gGatheredLights below; a negative
    // count is taken as 0.
    if (e.lights.size() != size_t(gGatheredLightCount < 0 ? 0 : gGatheredLightCount)) return false;
    for (size_t i = 0; i < e.lights.size(); ++i)
        if (std::memcmp(&e.lights[i], gGatheredLights[i], sizeof(LIGHT)) != 0) return false;
    return true;
}

void SetRow(float* row, VECTOR3 v, float w)
{
    row[0] = v.x;
    row[1] = v.y;
    row[2] = v.z;
    row[3] = w;
}

} // namespace

bool PrepareLightSnapshot(const void* key, const MATRIX3& orientation, const VECTOR3& position, uint16_t renderFlags)
{
    gLightSnapshot.reset();
    if (CpuLights() || gModelOpacity != 1.0f || gOverlayNoDepth || (renderFlags & LIGHT_SNAPSHOT_CPU_MASK))
        return false;
    if ((renderFlags & LIGHT_SNAPSHOT_MIRROR) && (CpuMirrorLights() || gMirrorPlane.active || !IsVulkanActive()))
        return false;

    LightSnapshotEntry& entry = gLightSnapshotCache[key];
    // The revisions only say that nothing in the world-light list changed; a
    // model light may move, change colour or switch without touching them, so
    // the gathered lights are compared as well before the snapshot is reused.
    if (entry.snapshot && SamePlacement(entry, orientation, position) && SameLights(entry)) {
        entry.lightListRevision = gLightListRevision;
        entry.worldRevision = gWorldRevision;
        gLightSnapshot = entry.snapshot;
        return true;
    }

    const int count = gGatheredLightCount < 0 ? 0 : gGatheredLightCount;
    // Two lights give 48 floats. No lights give an empty vector behind a non-null pointer, so the
    // reuse test above still accepts the entry next time.
    auto snapshot = std::make_shared<LightSnapshot>(size_t(count) * 24, 0.0f);
    for (int i = 0; i < count; ++i) {
        const LIGHT& light = *gGatheredLights[i];
        if (light.kind > LIGHT_SHADOW_BOX) return false;   // the partial snapshot is dropped
        float* r = snapshot->data() + size_t(i) * 24;   // one GpuLightRecord
        // The position is made relative to the object before it is rotated; the axes are
        // directions and are only rotated.
        const VECTOR3 local = WorldToLocal(orientation, light.position - position);
        const VECTOR3 a0 = WorldToLocal(orientation, MatrixRow(light.axes, 0));
        const VECTOR3 a1 = WorldToLocal(orientation, MatrixRow(light.axes, 1));
        const VECTOR3 a2 = WorldToLocal(orientation, MatrixRow(light.axes, 2));
        SetRow(r + 0, local, float(light.kind));
        SetRow(r + 4, a2, light.coneFactor);
        SetRow(r + 8, VECTOR3{float(light.red), float(light.green), float(light.blue)}, light.reachSq);
        SetRow(r + 12, a0, float(gLevelShadowBox));
        SetRow(r + 16, a1, 0.0f);
        SetRow(r + 20, a2, 0.0f);
    }

    // The entry is written after the last early return, so a failed build leaves its earlier
    // snapshot, placement and lights matching one another.
    entry.lightListRevision = gLightListRevision;
    entry.worldRevision = gWorldRevision;
    entry.orientation = orientation;
    entry.position = position;
    entry.snapshot = snapshot;
    entry.lights.resize(size_t(count));
    for (int i = 0; i < count; ++i) entry.lights[size_t(i)] = *gGatheredLights[i];
    gLightSnapshot = std::move(snapshot);
    return true;
}

void ClearLightSnapshots()
{
    gLightSnapshotCache.clear();
    gLightSnapshot.reset();
}
