// The ground, view and cars of the shadow and skid-mark tests: a view looking
// straight down from 1000 units above the origin (a world point's view depth
// is its y + 1000), collision floors made with the game's own polygon code,
// and one car in the player list standing on the ground.
#pragma once
#include <memory>
#include <vector>

#include "effect_fixture.h"
#include "level/custom_animations.h"
#include "level/visiboxes.h"
#include "objects/world_object.h"
#include "physics/collision_test_world.h"
#include "physics/player_slots.h"
#include "physics/skid_marks.h"
#include "race/cameras.h"
#include "scene/shadows.h"
#include "vehicle/car_shadow.h"

namespace kstest {

constexpr float kEyeHeight = 1000.0f;

// The top-down view (screen right is +x, screen up is +z) with the given far
// plane.
inline void SetTopDownView(float farPlane = 10000.0f)
{
    const VECTOR3 eye{0.0f, -kEyeHeight, 0.0f};
    const MATRIX3 m{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    for (int i = 0; i < 3; ++i) {
        gViewMatrix.m[i][0] = 512.0f * m.m[0][i];
        gViewMatrix.m[i][1] = 512.0f * m.m[1][i];
        gViewMatrix.m[i][2] = m.m[2][i];
    }
    gViewTranslation = {0.0f, 0.0f, kEyeHeight};
    gViewEye = eye;
    gViewCameraMatrix = m;
    gScreenCentre = {320.0f, 240.0f};
    gNearPlane = 4.0f;
    gFarPlane = farPlane;
    gDepthRange = MakeDepthRange(4.0f, farPlane);
    SetViewSidePlanes(eye, m, 320.0f, 240.0f, 512.0f);
}

// The default view along +z, its side planes included.
inline void SetForwardView()
{
    gViewEye = {0.0f, 0.0f, 0.0f};
    gViewCameraMatrix = gIdentityMatrix;
    gViewMatrix = {{{512.0f, 0.0f, 0.0f}, {0.0f, 512.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    gViewTranslation = {0.0f, 0.0f, 0.0f};
    gScreenCentre = {320.0f, 240.0f};
    gNearPlane = 4.0f;
    gFarPlane = 10000.0f;
    gDepthRange = MakeDepthRange(4.0f, 10000.0f);
    SetViewSidePlanes(gViewEye, gIdentityMatrix, 320.0f, 240.0f, 512.0f);
}

// A horizontal quad at height y over x0..x1, z0..z1, corners in the order a
// shadow caster gives them (a and c opposite).
struct SHADOW_QUAD {
    VECTOR3 a, b, c, d;
};
inline SHADOW_QUAD FlatQuad(float x0, float x1, float z0, float z1, float y)
{
    return {{x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {x0, y, z0}};
}

// Everything the shadow and skid-mark drawers read, back at rest.
inline void ResetShadowWorld()
{
    FreeCollisionGrid();
    FreeWorldPolys();
    gAnimatedObjects.clear();
    gAnimatedObjectCount = 0;
    gPlatformShadowCount = 0;
    gPlayerList = nullptr;
    gCurrentCamera = nullptr;
    gCameraVisiboxMask = 0;
    gCarShadows.clear();
    gSkidMarks.count = 0;
    gSkidMarks.next = 0;
    gTexturePages[SHADOW_PAGE] = TEXTURE_PAGE{};
}

class ShadowTest : public EffectFrameTest {
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        ResetShadowWorld();
        SetTopDownView();
    }
    void TearDown() override
    {
        ResetShadowWorld();
        SetForwardView();
        EffectFrameTest::TearDown();
    }

    // Casts the quad, queued with effect mode `mode`; returns the number of
    // triangles queued.
    int32_t Cast(const SHADOW_QUAD& q, uint32_t colour = 0xC8646464u, float lift = 0.0f, float depthLimit = 0.0f,
                 int32_t mode = EFFECT_ALPHA, BOUND_BOX* box = nullptr)
    {
        const int32_t before = gEffectPolyCount;
        ProjectShadowQuad(&q.a, &q.b, &q.c, &q.d, 0.0f, 0.0f, 1.0f, 1.0f, colour, lift, depthLimit, mode, 85, box);
        return gEffectPolyCount - before;
    }
};

// One car standing with its body at `pos` (identity orientation), drawn in
// the view, in the player list.
struct TestCar {
    std::unique_ptr<PLAYER_SLOT> slot = std::make_unique<PLAYER_SLOT>();
    WORLD_OBJECT body{};

    explicit TestCar(VECTOR3 pos, int32_t carIndex = 0)
    {
        body.body.pos = pos;
        body.body.matrix = gIdentityMatrix;
        slot->type = PLAYER_LOCAL;
        slot->car.body = &body;
        slot->body = &body;
        slot->car.carInfoIndex = carIndex;
        slot->car.scale = 1.0f;
        slot->car.inView = 1;
        gPlayerList = slot.get();
    }
};

} // namespace kstest
