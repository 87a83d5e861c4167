// Shadows dropped onto the collision polygons, and the car shadows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/draw_list.h"
#include "render/renderer.h"
#include "shadow_fixture.h"

namespace {

using kstest::FlatQuad;
using coltest::Face;
using coltest::Floor;
using coltest::kUp;

float UvArea(const EFFECT_POLY& p)
{
    const DrawVertex &a = p.vertices[0], &b = p.vertices[1], &c = p.vertices[2];
    return 0.5f * std::fabs((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v));
}

class SceneShadowQuad : public kstest::ShadowTest {};

// A square floor cut along its diagonal x = z into two triangles: the quad
// over the cut is shared between them, each piece clipped to its own
// triangle, and together the pieces cover the whole picture once.
TEST_F(SceneShadowQuad, QuadOverATriangleEdgeSplitsBetweenTheTwo)
{
    coltest::LoadLevel({Face({{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}}, kUp),
                        Face({{-100, 0, -100}, {100, 0, 100}, {-100, 0, 100}}, kUp)},
                       1000.0f);
    // x -30..70, z -50..50: 68 % of it lies on the side x > z.
    const int32_t queued = Cast(FlatQuad(-30, 70, -50, 50, -8));
    ASSERT_GE(queued, 2);
    float below = 0.0f, above = 0.0f;
    for (int32_t i = 0; i < gEffectPolyCount; ++i) {
        const EFFECT_POLY& p = gEffectPolys[i];
        EXPECT_EQ(p.vertexCount, 3);
        EXPECT_EQ(p.texturePage, 85);
        EXPECT_EQ(p.effectMode, EFFECT_ALPHA);
        EXPECT_EQ(p.fogFlag, 0);
        EXPECT_EQ(p.depthBias, -256.0f);
        // The centroid back in the world: u runs along x from -30, v down z from 50.
        const float u = (p.vertices[0].u + p.vertices[1].u + p.vertices[2].u) / 3.0f;
        const float v = (p.vertices[0].v + p.vertices[1].v + p.vertices[2].v) / 3.0f;
        const float x = -30.0f + 100.0f * u, z = 50.0f - 100.0f * v;
        (x > z ? below : above) += UvArea(p);
    }
    EXPECT_NEAR(below, 0.68f, 1e-3f);
    EXPECT_NEAR(above, 0.32f, 1e-3f);
}

// The drop from the quad to the ground weakens the shadow by a fifth of a
// percent per unit: 100 below it is at 80 %, 500 and more below it is gone.
// A depth limit leaves out ground lower than the quad's top plus the limit.
TEST_F(SceneShadowQuad, DropBelowTheQuadWeakensItAndTheDepthLimitCutsItOff)
{
    coltest::LoadLevel({Floor(-500, 500, -500, 500, 0)}, 2000.0f);
    struct CASE {
        float drop, limit;
        int32_t pieces;      // triangles queued, 0 none
        uint32_t colour;     // every vertex; 0xC8646464 at full strength
    };
    const CASE cases[] = {
        {8, 0, 2, 0xC6636363u},     // 99 %
        {100, 0, 2, 0xA0505050u},   // 80 %
        {500, 0, 2, 0u},
        {600, 0, 2, 0u},
        {100, 50, 0, 0u},
        {100, 150, 2, 0xA0505050u},
    };
    for (const CASE& c : cases) {
        gEffectPolyCount = 0;
        ASSERT_EQ(Cast(FlatQuad(-20, 20, -20, 20, -c.drop), 0xC8646464u, -2.0f, c.limit), c.pieces)
            << "drop " << c.drop << " limit " << c.limit;
        for (int32_t i = 0; i < gEffectPolyCount; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(gEffectPolys[i].vertices[k].colour, c.colour) << "drop " << c.drop;
    }
}

// Each piece is lifted, projected half a pixel up and left, and its depth
// nudged toward the eye so that it wins against its own ground.
TEST_F(SceneShadowQuad, PiecesAreLiftedAndNudgedTowardTheEye)
{
    coltest::LoadLevel({Floor(-500, 500, -500, 500, 0)}, 2000.0f);
    ASSERT_EQ(Cast(FlatQuad(-20, 20, -20, 20, -8), 0xC8646464u, -2.0f), 2);
    const VECTOR3 ground{-20, -2, 20};   // corner a, lifted
    SCREEN_POINT s;
    ProjectToScreenWithView(&gViewMatrix, &gViewTranslation, &ground, &s, 0.0f);
    const DrawVertex& v = gEffectPolys[0].vertices[0];
    EXPECT_FLOAT_EQ(v.x, s.x - 0.5f);
    EXPECT_FLOAT_EQ(v.y, s.y - 0.5f);
    EXPECT_FLOAT_EQ(v.w, 1.0f / 998.0f);
    EXPECT_LT(v.z, s.depth);
    EXPECT_EQ(v.z, std::nextafter(s.depth, 0.0f));
    EXPECT_EQ(v.fog, 0u);
    EXPECT_FLOAT_EQ(v.u, 0.0f);
    EXPECT_FLOAT_EQ(v.v, 0.0f);
}

// Up-facing ground that climbs more than 64 above the quad inside the
// footprint (a steep bank beside the car) receives nothing; a gentle slope
// does. A wall (normal y 0) is no ground at all.
TEST_F(SceneShadowQuad, GroundClimbingFarAboveTheQuadGetsNone)
{
    struct CASE {
        float slope;         // the ground rises slope units per unit of x
        bool receives;
    };
    for (const CASE& c : {CASE{5.0f, false}, CASE{1.0f, true}}) {
        const float h = 100.0f * c.slope;
        coltest::LoadLevel({Face({{-100, h, -100}, {100, -h, -100}, {100, -h, 100}, {-100, h, 100}}, kUp)}, 1000.0f);
        ASSERT_LE(gWorldPolys[0].plane.n[1], -0.1f) << "the bank faces up";
        gEffectPolyCount = 0;
        BOUND_BOX box;
        Cast(FlatQuad(-20, 20, -20, 20, -8), 0xC8646464u, 0.0f, 0.0f, EFFECT_ALPHA, &box);
        EXPECT_EQ(gEffectPolyCount > 0, c.receives) << "slope " << c.slope;
        if (!c.receives) {
            EXPECT_EQ(box.xmin, 1e6f) << "the box stays inverted";
        }
    }
    coltest::LoadLevel({Face({{-100, -300, 0}, {100, -300, 0}, {100, 300, 0}, {-100, 300, 0}}, {0, 0, -1})}, 1000.0f);
    gEffectPolyCount = 0;
    EXPECT_EQ(Cast(FlatQuad(-20, 20, -20, 20, -8)), 0);
}

// A car on a bridge: the floor more than 64 below stays clear when the deck
// lies under all four corners, and receives its share when one corner hangs
// past the deck's end.
TEST_F(SceneShadowQuad, BridgeUnderEveryCornerKeepsTheFloorBelowClear)
{
    struct CASE {
        float deckEnd;
        bool floorReceives;
    };
    for (const CASE& c : {CASE{100.0f, false}, CASE{20.0f, true}}) {
        coltest::LoadLevel({Floor(-500, 500, -500, 500, 0), Floor(-100, c.deckEnd, -100, 100, -200)}, 2000.0f);
        gEffectPolyCount = 0;
        BOUND_BOX box;
        Cast(FlatQuad(-40, 40, -40, 40, -210), 0xC8646464u, -2.0f, 0.0f, EFFECT_ALPHA, &box);
        ASSERT_GT(gEffectPolyCount, 0) << "deck end " << c.deckEnd;
        EXPECT_FLOAT_EQ(box.ymin, -200.0f) << "the deck receives";
        EXPECT_EQ(box.ymax > -1.0f, c.floorReceives) << "deck end " << c.deckEnd << ": lowest piece at " << box.ymax;
        EXPECT_FLOAT_EQ(box.xmin, -40.0f);
        EXPECT_FLOAT_EQ(box.xmax, 40.0f);
    }
}

// Far fade: full up to 90 % of the far distance, none from the far plane on;
// mode 2 fades the colour, the other modes the alpha.
TEST_F(SceneShadowQuad, FadesOutTowardTheFarPlane)
{
    const float far = 5000.0f;
    gFarPlane = far;
    EXPECT_EQ(ShadowFarFade(0.0f), 1.0f);
    EXPECT_EQ(ShadowFarFade(0.9f * far), 1.0f);
    EXPECT_NEAR(ShadowFarFade(0.95f * far), 0.5f, 1e-4f);
    EXPECT_EQ(ShadowFarFade(far), 0.0f);
    EXPECT_EQ(ShadowFarFade(2.0f * far), 0.0f);
    gFarPlane = 0.0f;
    EXPECT_EQ(ShadowFarFade(0.0f), 0.0f);

    // The ground 1000 from the eye; the quad 2 above it keeps full strength.
    coltest::LoadLevel({Floor(-500, 500, -500, 500, 0)}, 2000.0f);
    struct CASE {
        float far;
        int32_t mode;
        uint32_t colour;
    };
    const CASE cases[] = {{1000.0f / 0.9f + 1.0f, EFFECT_ALPHA, 0xC8646464u},
                          {1000.0f, EFFECT_ALPHA, 0x00646464u},
                          {1000.0f, EFFECT_DARKEN, 0xC8000000u},
                          {1000.0f, EFFECT_ADDITIVE, 0x00646464u}};
    for (const CASE& c : cases) {
        kstest::SetTopDownView(c.far);
        gEffectPolyCount = 0;
        ASSERT_EQ(Cast(FlatQuad(-20, 20, -20, 20, -2), 0xC8646464u, 0.0f, 0.0f, c.mode), 2);
        EXPECT_EQ(gEffectPolys[0].vertices[0].colour, c.colour) << "far " << c.far << " mode " << c.mode;
        EXPECT_EQ(gEffectPolys[0].effectMode, c.mode);
    }
}

// Pieces cast on a moving platform's polygons are counted; a platform whose
// collision is off, or whose box lies elsewhere, takes none. Drawn at once
// (mode -1), the piece goes straight into the frame.
TEST_F(SceneShadowQuad, PiecesOnAMovingPlatformAreCounted)
{
    COLL_POLY deck = Floor(-100, 100, -100, 100, 0);
    WORLD_OBJECT platform{};
    platform.body.bodyCollide = 1;
    platform.body.shape.worldPolys = &deck;
    platform.body.shape.polyCount = 1;
    platform.body.shape.worldBox = {-100, 100, -2, 2, -100, 100};
    gAnimatedObjects.push_back(&platform);

    struct CASE {
        const char* name;
        int32_t bodyCollide;
        float shift;
        int32_t counted;
    };
    const CASE cases[] = {{"on the platform", 1, 0, 1}, {"collision off", 0, 0, 0}, {"elsewhere", 1, 1000, 0}};
    for (const CASE& c : cases) {
        platform.body.bodyCollide = c.bodyCollide;
        gPlatformShadowCount = 0;
        gFrameVertices.clear();
        const kstest::SHADOW_QUAD q = FlatQuad(-20 + c.shift, 20 + c.shift, -20, 20, -8);
        ProjectShadowQuad(&q.a, &q.b, &q.c, &q.d, 0, 0, 1, 1, 0x808080u, -2.0f, 0.0f, EFFECT_DRAW_NOW, 84, nullptr);
        EXPECT_EQ(gPlatformShadowCount, c.counted) << c.name;
        EXPECT_EQ(gFrameVertices.size(), c.counted ? 6u : 0u) << c.name;
        EXPECT_EQ(gEffectPolyCount, 0) << c.name;
    }
}

// With the effect list nearly full, the triangles that do not fit are
// dropped and the count stops at the limit.
TEST_F(SceneShadowQuad, FullEffectListDropsTheRest)
{
    coltest::LoadLevel({Floor(-500, 500, -500, 500, 0)}, 2000.0f);
    gEffectPolyCount = EFFECT_POLY_LIMIT - 1;
    EXPECT_EQ(Cast(FlatQuad(-20, 20, -20, 20, -8)), 1);
    EXPECT_EQ(gEffectPolyCount, EFFECT_POLY_LIMIT);
    EXPECT_EQ(Cast(FlatQuad(-20, 20, -20, 20, -8)), 0);
}

// --- Car shadows --------------------------------------------------------------------

class SceneCarShadows : public kstest::ShadowTest {
protected:
    void SetUp() override
    {
        ShadowTest::SetUp();
        coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 4000.0f);
        gRenderOptions.shadows = 1;
        gFrameVertices.clear();
    }
    // The canvas x range of what was drawn.
    static void DrawnXRange(float* x0, float* x1)
    {
        *x0 = 1e9f;
        *x1 = -1e9f;
        for (const DrawVertex& v : gFrameVertices) {
            *x0 = std::min(*x0, v.x);
            *x1 = std::max(*x1, v.x);
        }
    }
};

TEST_F(SceneCarShadows, GreyFollowsTheRespawnTimer)
{
    struct CASE {
        float time;
        float placed;
        int32_t grey;
    };
    const CASE cases[] = {{0.0f, 0, 128}, {2.0f, 0, 128}, {1.5f, 0, 64}, {1.0f, 1, 0}, {0.5f, 1, 64}, {0.25f, 1, 96}};
    CAR car{};
    for (const CASE& c : cases) {
        car.respawnTime = c.time;
        car.respawnPlaced = c.placed;
        EXPECT_EQ(CarShadowGrey(car), c.grey) << "timer " << c.time;
    }
}

// The shadow of a car drawn in the view: its row's footprint on the ground
// under it, 2 above the ground, in the grey of its respawn timer weakened by
// the 6-unit drop (99 %), alpha 0; the darkening blend on page 84, which is
// put back afterwards.
TEST_F(SceneCarShadows, CarCastsItsRowsFootprintInItsGrey)
{
    kstest::TestCar car({0, 0, 0});
    const uint8_t white[4] = {255, 255, 255, 255};
    TextureHandle* sentinel = CreateTextureHandle(1, 1, white, false, false);
    gTexturePages[SHADOW_PAGE].texture = sentinel;
    gTexturePages[SHADOW_PAGE].width = 77;

    struct CASE {
        float respawn, placed;
        uint32_t colour;
    };
    for (const CASE& c : {CASE{0.0f, 0, 0x007F7F7Fu}, CASE{1.5f, 0, 0x00404040u}}) {
        gFrameVertices.clear();
        car.slot->car.respawnTime = c.respawn;
        car.slot->car.respawnPlaced = c.placed;
        DrawCarShadows();
        ASSERT_FALSE(gFrameVertices.empty()) << "respawn " << c.respawn;
        for (const DrawVertex& v : gFrameVertices) {
            EXPECT_EQ(v.colour, c.colour) << "respawn " << c.respawn;
            EXPECT_FLOAT_EQ(v.w, 1.0f / 998.0f);
        }
    }
    EXPECT_EQ(gDrawState.blendFunction, 0);
    EXPECT_EQ(gDrawState.depthWrite, 0);
    EXPECT_EQ(gBlendPreset, 1);
    EXPECT_EQ(gTexturePages[SHADOW_PAGE].texture, sentinel);
    EXPECT_EQ(gTexturePages[SHADOW_PAGE].width, 77);
    EXPECT_EQ(gCurrentTexturePage, -2);
    gTexturePages[SHADOW_PAGE] = TEXTURE_PAGE{};
    ReleaseTextureHandle(sentinel);
}

// Stock cars take their row by catalogue index; a car past the stock rows
// takes the spare row with its body model's box as the footprint; a half-size
// car casts half the footprint.
TEST_F(SceneCarShadows, FootprintComesFromTheRowOrTheBodyBox)
{
    struct CASE {
        int32_t carIndex;
        float scale;
        float left, right;
    };
    const CASE cases[] = {{0, 1.0f, -37, 37}, {28, 1.0f, -82, 82}, {40, 1.0f, -60, 66}, {28, 0.5f, -41, 41}};
    for (const CASE& c : cases) {
        kstest::TestCar car({0, 0, 0}, c.carIndex);
        car.slot->car.scale = c.scale;
        MODEL& body = car.slot->modelSet.models[0][0];
        body.xmin = -60;
        body.xmax = 66;
        body.zmin = -90;
        body.zmax = 100;
        car.slot->modelSet.bodyModel = car.slot->modelSet.models[0];
        car.slot->car.modelSet = &car.slot->modelSet;
        gFrameVertices.clear();
        DrawCarShadows();
        float x0, x1;
        DrawnXRange(&x0, &x1);
        EXPECT_NEAR(x0, 320.0f + c.left * 512.0f / 998.0f - 0.5f, 0.01f) << "car " << c.carIndex;
        EXPECT_NEAR(x1, 320.0f + c.right * 512.0f / 998.0f - 0.5f, 0.01f) << "car " << c.carIndex;
    }
    EXPECT_FLOAT_EQ(gCarShadowRows[CAR_SHADOW_SPARE_ROW].u, 225.0f);
    EXPECT_FLOAT_EQ(gCarShadowRows[0].left, -37.0f) << "the table keeps its rows";
}

// Cars that cast no shadow: the switch off, a free slot, a car not drawn in
// this view, the car the camera sits on (at rest), the frontend's display
// cars 29 to 31. Their near relatives do cast one.
TEST_F(SceneCarShadows, CarsThatCastNone)
{
    CAMERA bonnet{};
    struct CASE {
        const char* name;
        std::function<void(kstest::TestCar&)> setUp;
        bool casts;
    };
    const CASE cases[] = {
        {"plain", [](kstest::TestCar&) {}, true},
        {"switch off", [](kstest::TestCar&) { gRenderOptions.shadows = 0; }, false},
        {"free slot", [](kstest::TestCar& c) { c.slot->type = PLAYER_NONE; }, false},
        {"not in view", [](kstest::TestCar& c) { c.slot->car.inView = 0; }, false},
        {"camera on the car at rest",
         [&](kstest::TestCar& c) {
             bonnet.mode = CAMERA_MODE_ATTACHED;
             bonnet.subType = ATTACHED_ROW_BONNET;
             bonnet.target = &c.body;
             bonnet.targetOffset = {0, -30, 20};
             bonnet.offset = {3, -27, 23};
             gCurrentCamera = &bonnet;
         },
         false},
        {"camera on the car settling",
         [&](kstest::TestCar& c) {
             bonnet.mode = CAMERA_MODE_ATTACHED;
             bonnet.subType = ATTACHED_ROW_BONNET;
             bonnet.target = &c.body;
             bonnet.targetOffset = {0, -30, 20};
             bonnet.offset = {0, -30, 25};
             gCurrentCamera = &bonnet;
         },
         true},
        {"camera on another car",
         [&](kstest::TestCar&) {
             bonnet.mode = CAMERA_MODE_ATTACHED;
             bonnet.subType = ATTACHED_ROW_BONNET;
             bonnet.target = nullptr;
             bonnet.offset = bonnet.targetOffset = {0, -30, 20};
             gCurrentCamera = &bonnet;
         },
         true},
        {"frontend display car",
         [](kstest::TestCar& c) {
             gSession.levelIndex = 13;
             c.slot->car.carInfoIndex = 30;
         },
         false},
        {"frontend other car",
         [](kstest::TestCar& c) {
             gSession.levelIndex = 13;
             c.slot->car.carInfoIndex = 28;
         },
         true},
        {"display car on a track", [](kstest::TestCar& c) { c.slot->car.carInfoIndex = 30; }, true},
    };
    for (const CASE& c : cases) {
        kstest::TestCar car({0, 0, 0});
        gRenderOptions.shadows = 1;
        gSession.levelIndex = 0;
        gCurrentCamera = nullptr;
        c.setUp(car);
        gFrameVertices.clear();
        DrawCarShadows();
        EXPECT_EQ(!gFrameVertices.empty(), c.casts) << c.name;
    }
}

} // namespace
