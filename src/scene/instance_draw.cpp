/*
 * Draws the track's placed instances for the current view. A sphere tree over their positions and
 * radii yields the candidates, which are sorted, filtered by flags and options, and tested one by
 * one against the view. Each survivor gets its own colours, its lights, and its environment and
 * mirror settings through shared globals just before its draw, so these steps must stay in order
 * within one instance. The tree and the per-instance light caches last across frames and are
 * renewed when revision numbers or the instances' own data change.
 */
#include "scene/instance_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "devtools/section_profiler.h"
#include "level/models.h"
#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "race/race_services.h"
#include "scene/dynamic_lights.h"
#include "scene/env_mapping.h"
#include "scene/light_snapshots.h"
#include "scene/mirror_regions.h"
#include "scene/model_draw.h"
#include "scene/scene_state.h"
#include "scene/view_state.h"
#include "scene/world_pass.h"

// Indexed by instance number. A slot may come to stand for another instance, which is why the key
// includes position, box and radius.
std::vector<InstanceLightCache> gInstanceLightCaches;
SphereTree gInstanceTree;
uint32_t gInstanceTreeRevision = 0;
int32_t gInstanceTreeCount = 0;
std::vector<uint32_t> gVisibleInstances;

namespace {

static_assert(sizeof(std::array<uint32_t, 4>) == 4 * sizeof(uint32_t), "a polygon's colours are four words");

std::vector<SPHERE> sInstanceSpheres;

// The instance's own colours in its model while it is drawn, the model's put
// back on every way out.
class InstanceColours {
public:
    InstanceColours(MODEL& model, const TRACK_INSTANCE& instance) : model_(model), saved_(model.colours)
    {
        // A buffer that does not cover the polygons leaves the model's own.
        const std::vector<std::array<uint32_t, 4>>& own = instance.colours[0];
        // The first colour set is used, and only if it has an entry for each polygon. Instances of
        // one model share the MODEL, so without the restoring destructor the next one would be
        // drawn in these colours.
        if (model.polyCount > 0 && own.size() >= size_t(model.polyCount))
            model.colours = reinterpret_cast<uint32_t(*)[4]>(const_cast<std::array<uint32_t, 4>*>(own.data()));
    }
    ~InstanceColours() { model_.colours = saved_; }
    InstanceColours(const InstanceColours&) = delete;
    InstanceColours& operator=(const InstanceColours&) = delete;

private:
    MODEL& model_;
    uint32_t (*saved_)[4];
};

bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

bool CacheMatches(const InstanceLightCache& c, const TRACK_INSTANCE& inst, float radius)
{
    // Floats are compared by their bits, so a value that is not a number still matches itself, and
    // 0 against -0 merely gathers anew. Changes to a light are noticed only through the two
    // revisions.
    return c.lightListRevision == gLightListRevision && c.worldRevision == gWorldRevision &&
           SameBits(c.box, inst.box, sizeof c.box) && SameBits(&c.position, &inst.position, sizeof c.position) &&
           SameBits(&c.radius, &radius, sizeof radius);
}

// The lights of one instance into the gathered-light list: from its cache
// while the key holds, else gathered anew and kept.
int16_t GatherInstanceLights(InstanceLightCache& cache, const TRACK_INSTANCE& inst, float radius)
{
    // Test mode never reads the cache but still refills it below.
    if (!gRenderTestMode && CacheMatches(cache, inst, radius)) {
        const int16_t n = int16_t(std::min<size_t>(cache.lights.size(), LIGHT_COUNT));
        for (int16_t i = 0; i < n; ++i) {
            gGatheredLights[i] = cache.lights[size_t(i)];
            gGatheredLightInside[i] = 0;
        }
        gGatheredLightCount = n;
        return n;
    }
    const int16_t n = CollectLightsForInstance(&inst, radius);
    cache.lightListRevision = gLightListRevision;
    cache.worldRevision = gWorldRevision;
    std::memcpy(cache.box, inst.box, sizeof cache.box);
    cache.position = inst.position;
    cache.radius = radius;
    // An empty result is kept as well, so an unlit instance is not searched again while its key
    // holds. The entries are pointers to lights, not copies.
    cache.lights.assign(gGatheredLights, gGatheredLights + n);
    return n;
}

// The culling radius of an instance: its model's first level.
MODEL* InstanceModel(const TRACK_INSTANCE& inst)
{
    if (inst.model >= gInstanceModels.size()) return nullptr;
    return &gInstanceModels[inst.model].models[0];
}

void RebuildInstanceTree(int32_t count)
{
    sInstanceSpheres.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const TRACK_INSTANCE& inst = gTrackInstances[i];
        const MODEL* model = InstanceModel(inst);
        // An instance without a valid model still takes its place with radius 0, because the
        // tree's items must equal instance numbers. The draw loop skips it later.
        sInstanceSpheres[size_t(i)] = {inst.position.x, inst.position.y, inst.position.z, model ? model->radius : 0.0f};
    }
    gInstanceTree.Build(sInstanceSpheres);
    gInstanceTreeRevision = gWorldRevision;
    gInstanceTreeCount = count;
}

} // namespace

void CollectVisibleInstances(uint32_t node)
{
    // Also covers an empty tree.
    if (node >= gInstanceTree.nodes.size()) return;
    const SphereTreeNode& n = gInstanceTree.nodes[node];
    const VECTOR3 centre{n.centre[0], n.centre[1], n.centre[2]};
    float depth = 0.0f;
    // A sphere outside the view drops the whole subtree beneath it.
    if (TestSphereInView(&centre, &depth, n.radius) == 0) return;
    // Node 0 is the root and cannot be anyone's child, so 0 marks a leaf. Its items are added
    // untested; DrawWorldInstances tests each one's own sphere.
    if (n.childA == 0) {
        gVisibleInstances.insert(gVisibleInstances.end(), gInstanceTree.items.begin() + n.first,
                                 gInstanceTree.items.begin() + n.first + n.count);
        return;
    }
    CollectVisibleInstances(n.childA);
    CollectVisibleInstances(n.childB);
}

int16_t CollectLightsForInstance(const TRACK_INSTANCE* instance, float radius)
{
    // Reset before the option is checked, so that switched-off lights leave an empty list rather
    // than the previous instance's.
    gGatheredLightCount = 0;
    if (!gRenderOptions.dynamicLights) return 0;
    const float* box = instance->box;
    for (int16_t i = 0; i < gWorldLightCount && gGatheredLightCount < LIGHT_COUNT; ++i) {
        LIGHT* light = gWorldLightList[i];
        // 1. The boxes overlap (touching counts).
        const float* b = light->bounds;
        if (box[1] < b[0] || box[0] > b[1] || box[3] < b[2] || box[2] > b[3] || box[5] < b[4] || box[4] > b[5])
            continue;
        // 2. The spheres meet.
        const VECTOR3 d = instance->position - light->position;
        const float dist = std::sqrt(DotProduct(d, d));
        if (dist > radius + light->reach) continue;
        // 3. A spot light beyond the radius: the cone widened by the
        // instance's angular size.
        if ((light->kind == LIGHT_SPOT || light->kind == LIGHT_SPOT_FACING) && dist > radius) {
            // For a unit axis this is the cosine to the axis minus 1. With radius 10, distance 100
            // and coneWidth 18 the limit is -(0.1 + 0.1), so cosines above 0.8 pass. The test on
            // `dist` before it keeps the division away from zero.
            const float off = DotProduct(d, MatrixRow(light->axes, 2)) / dist - 1.0f;
            if (!(off > -(radius / dist + light->coneWidth / 180.0f))) continue;
        }
        gGatheredLightInside[gGatheredLightCount] = 0;
        gGatheredLights[gGatheredLightCount++] = light;
    }
    return gGatheredLightCount;
}

void DrawWorldInstances()
{
    // 1. 2.
    static SectionProfiler3 profiler("instances", "visibility", "lighting", "draw");
    profiler.BeginFrame();
    const int32_t count = std::clamp(gTrackInstanceCount, 0, MAX_TRACK_INSTANCES);
    gInstanceLightCaches.resize(size_t(count));

    // 3. 4. Visibility.
    gVisibleInstances.clear();
    if (WorldPassSwitches().flatVisibility || gRenderTestMode) {
        for (int32_t i = 0; i < count; ++i) gVisibleInstances.push_back(uint32_t(i));
        // Stale from now on: the next ordinary frame rebuilds the tree (the
        // count stamp makes sure of it even while gWorldRevision is 0).
        gInstanceTreeRevision = 0;
        gInstanceTreeCount = -1;
    } else {
        if (gInstanceTreeRevision != gWorldRevision || gInstanceTreeCount != count) RebuildInstanceTree(count);
        if (!gInstanceTree.nodes.empty()) CollectVisibleInstances(0);
        // The tree returns leaves in its own order; sorting gives the same sequence as the flat
        // path.
        std::sort(gVisibleInstances.begin(), gVisibleInstances.end());
    }

    // 5. The instances, in ascending order.
    const bool mirrors = gRenderOptions.mirrors != 0;
    for (const uint32_t i : gVisibleInstances) {
        if (int32_t(i) >= count) continue;
        TRACK_INSTANCE& inst = gTrackInstances[i];
        MODEL* model = InstanceModel(inst);
        if (!model) continue;
        const bool mirrorDependent = (inst.flags & INSTANCE_DRAW_MIRROR_DEPENDENT) != 0;

        // 5.1 The skip rules.
        if (mirrorDependent && !mirrors) continue;
        // With track instances switched off, those of nonzero priority and the mirror-dependent
        // ones are still drawn.
        if (!gRenderOptions.trackInstances && inst.priority == 0 && !mirrorDependent) continue;
        if ((inst.flags & INSTANCE_DRAW_TEST_ONLY) && !gRenderTestMode) continue;
        if (inst.visMask & gCameraVisiboxMask) continue;

        // 5.2 The view.
        const float radius = model->radius;
        float depth = 0.0f;
        const int32_t v = TestSphereInView(&inst.position, &depth, radius);
        if (v == 0) continue;
        uint16_t flags = v == 2 ? 0x0008 : 0;
        // Set when the sphere reaches in front of the near plane: at depth 20 with radius 10 its
        // nearest point is at 10, short of a plane at 16.
        if (gNearPlane > depth - radius) flags |= 0x1000;

        // 5.3 5.4
        InstanceColours colours(*model, inst);
        profiler.EndSection(0);

        // 5.5 Lights.
        if (!mirrorDependent && GatherInstanceLights(gInstanceLightCaches[i], inst, radius) > 0)
            flags |= MODEL_DRAW_LIT;

        // 5.6 Environment.
        if (inst.flags & INSTANCE_DRAW_ENV_MAPPED) {
            flags |= MODEL_DRAW_ENV_CAMERA;
            SetEnvMatrixFromCamera(&inst.position, &inst.matrix, 0.0f, inst.envColour, 0.0f, 1.0f);
        }

        // 5.7 The copy below the floor mirror, while the eye is above it.
        if (!(inst.flags & INSTANCE_DRAW_NO_MIRROR_COPY) && inst.inMirrorRegion && mirrors &&
            inst.mirrorHeight > gViewEye.y) {
            flags |= MODEL_DRAW_MIRRORED;
            gMirrorHeight = inst.mirrorHeight;
        }

        // 5.8 Shader lighting, else the vertices lit on the CPU.
        if ((flags & MODEL_DRAW_LIT) && !PrepareLightSnapshot(&inst, inst.matrix, inst.position, flags))
            LightModelVertices(model, &inst.position, &inst.matrix);

        // 5.9
        profiler.EndSection(1);
        DrawModelInstance(model, &inst.matrix, &inst.position, flags);
        profiler.EndSection(2);
        // Dropped after each draw, or an unlit instance that follows would find this one's
        // snapshot.
        gLightSnapshot.reset();
    }
    profiler.EndFrame();
}
