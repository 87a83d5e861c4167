// Track instances as the world pass draws them (hook 1 of gWorldPassHooks):
// DrawWorldInstances decides which of the level's placed instance models the
// view sees (a bounding-sphere tree, or every instance under flat
// visibility), gathers the dynamic lights that touch each one (kept per
// instance until its key changes), sets up environment mapping and the floor
// mirror copy, and hands each one, with its own colour buffer in place of its
// model's, to DrawModelInstance. The "instances" section profiler times the
// visibility, lighting and draw of each instance.
//
// The drawer reads the instance flags this way (the .fin reader keeps the
// byte as it is): 0x01 environment-mapped, 0x02 mirror-dependent (drawn only
// with mirrors on, never lit), 0x04 no mirror copy, 0x20 drawn only in the
// rendering self-test. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/maths.h"
#include "scene/sphere_tree.h"

struct LIGHT;
struct TRACK_INSTANCE;

constexpr uint8_t INSTANCE_DRAW_ENV_MAPPED = 0x01;
constexpr uint8_t INSTANCE_DRAW_MIRROR_DEPENDENT = 0x02;
constexpr uint8_t INSTANCE_DRAW_NO_MIRROR_COPY = 0x04;
constexpr uint8_t INSTANCE_DRAW_TEST_ONLY = 0x20;

// The lights gathered for one instance and the key they were gathered for.
struct InstanceLightCache {
    uint32_t lightListRevision;
    uint32_t worldRevision;
    float box[6];
    VECTOR3 position;
    float radius;
    std::vector<LIGHT*> lights;
};
// One per track instance, resized to the instance count by every
// DrawWorldInstances.
extern std::vector<InstanceLightCache> gInstanceLightCaches;

// The tree over the instances' spheres and what it was built for: a stamp
// that differs from gWorldRevision or the instance count rebuilds it (flat
// visibility sets the revision stamp to 0 and the count stamp to -1).
extern SphereTree gInstanceTree;
extern uint32_t gInstanceTreeRevision;
extern int32_t gInstanceTreeCount;
// The instances the current view sees, ascending.
extern std::vector<uint32_t> gVisibleInstances;

void DrawWorldInstances();
// Appends the instances of every leaf under `node` that passes
// TestSphereInView together with all its ancestors.
void CollectVisibleInstances(uint32_t node);
// Fills the gathered-light list (gGatheredLights) with the world lights that
// reach the instance's box and sphere of `radius`; the count. 0 and an empty
// list while dynamic lights are off.
int16_t CollectLightsForInstance(const TRACK_INSTANCE* instance, float radius);
