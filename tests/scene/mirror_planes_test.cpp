// Mirror planes: the object mirror plane's push and pop, the facing test, and
// the frontend and intro faces (light baking and reflected copies).
#include "scene/mirror_planes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "level/level_info.h"
#include "level/render_world.h"
#include "scene/dynamic_lights.h"
#include "scene_fixture.h"

namespace {

using kstest::MakePoly;

class SceneMirrorPlanes : public ::testing::Test {
protected:
    void SetUp() override { kstest::ResetSceneGlobals(); }
    void TearDown() override { kstest::ResetSceneGlobals(); }
};

TEST_F(SceneMirrorPlanes, PushOnAMirroredTrackReflectsAndPopRestores)
{
    gSession.mirror = 1;
    MIRROR_PLANE outer{};
    const VECTOR3 normal{3, 0, 4}, point{10, 20, 30};
    PushMirrorPlane(&outer, &normal, &point);
    EXPECT_EQ(gMirrorPlane.active, 1);
    EXPECT_FLOAT_EQ(gMirrorPlane.normal.x, 0.6f);
    EXPECT_FLOAT_EQ(gMirrorPlane.normal.z, 0.8f);
    EXPECT_EQ(gMirrorPlane.point.y, 20.0f);
    VECTOR3 v{1, 2, 0};
    ReflectThroughMirrorPlane(&v);   // v - 2 (v . n) n with v . n = 0.6
    EXPECT_FLOAT_EQ(v.x, 1.0f - 0.72f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(v.z, -0.96f);

    // A nested push on a track that is not mirrored only deactivates, keeping
    // the outer plane's values; its pop restores the outer active plane.
    gSession.mirror = 0;
    MIRROR_PLANE inner{};
    const VECTOR3 other{0, 1, 0};
    PushMirrorPlane(&inner, &other, &point);
    EXPECT_EQ(gMirrorPlane.active, 0);
    EXPECT_FLOAT_EQ(gMirrorPlane.normal.x, 0.6f);
    PopMirrorPlane(&inner);
    EXPECT_EQ(gMirrorPlane.active, 1);
    EXPECT_FLOAT_EQ(gMirrorPlane.normal.z, 0.8f);
    PopMirrorPlane(&outer);
    EXPECT_EQ(gMirrorPlane.active, 0);
}

// The facing products a = (eye - origin) . normalA and b for a quad.
TEST_F(SceneMirrorPlanes, FacingTest)
{
    struct Case {
        const char* name;
        VECTOR3 normalA, normalB;
        bool quad, flip, away;
    };
    // Eye at the origin, origin at z = 100: eye - origin = (0, 0, -100).
    const Case cases[] = {
        {"front facing", {0, 0, 1}, {0, 0, 1}, true, false, false},
        {"back facing", {0, 0, -1}, {0, 0, -1}, true, false, true},
        {"edge-on triangle", {1, 0, 0}, {0, 0, -1}, false, false, false},
        {"edge-on triangle flipped", {1, 0, 0}, {0, 0, -1}, false, true, false},
        {"mixed-sign quad", {0, 0, -1}, {0, 0, 1}, true, false, false},
        {"mixed-sign quad flipped", {0, 0, -1}, {0, 0, 1}, true, true, false},
        {"flipped: culled on the negative side", {0, 0, 1}, {0, 0, 1}, true, true, true},
        {"flipped: positive side drawn", {0, 0, -1}, {0, 0, -1}, true, true, false},
        {"a triangle ignores normalB", {0, 0, -1}, {0, 0, 1}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FACE_FACING f{{0, 0, 100}, c.normalA, c.normalB};
        EXPECT_EQ(FacesAwayFromEye(f.origin, f, c.quad, c.flip, VECTOR3{0, 0, 0}), c.away);
    }
}

TEST_F(SceneMirrorPlanes, RenderPolyFacingFlipsWithReflectionAndMirroredTracks)
{
    RenderPoly p = MakePoly(100, true);
    EXPECT_FALSE(IsRenderPolyFacingAway(p));
    p.mirrorCopy = 1;   // a reflected face: its winding reads the other way
    EXPECT_TRUE(IsRenderPolyFacingAway(p));
    p.windingFlip = 1;  // ... unless its winding is flipped as well
    EXPECT_FALSE(IsRenderPolyFacingAway(p));
    gSession.mirror = 1;
    EXPECT_TRUE(IsRenderPolyFacingAway(p));
    p.flags |= POLY_DOUBLE_SIDED;
    EXPECT_FALSE(IsRenderPolyFacingAway(p));

    const FACE_FACING f = MakeFaceFacing(MakePoly(100, true, 2));
    EXPECT_EQ(f.origin.z, 100.0f);
    EXPECT_EQ(f.normalA.z, 4.0f);
    EXPECT_EQ(f.normalB.z, 4.0f);
}

// ---- Frontend and intro faces ----------------------------------------------------

class SceneFrontendMirrorFaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetSceneGlobals();
        for (LIGHT& l : gLights) l = LIGHT{};
        holder = RenderWorldHolder::Create();
        gLevelInfo.WORLDRGBPER = 100;
        gLevelInfo.INSTANCERGBPER = 100;
        gLevelShadowBox = -96;
        gWorldMirror.fadeStart256 = 16.0f;
        gWorldMirror.fadeLength = 100.0f;
        gWorldMirror.fadeFactor = 2.4f;
    }
    void TearDown() override
    {
        delete holder;
        for (LIGHT& l : gLights) l = LIGHT{};
        gGatheredLightCount = 0;
        kstest::ResetSceneGlobals();
    }
    RenderWorld& W() { return *holder->World(); }

    // A loaded floor quad at height y from (x0, z0) to (x0 + 10, z0 + 10),
    // normals up (-y), colour 100 on every channel.
    static RenderPoly Floor(float y, float x0 = 0.0f, float z0 = 0.0f)
    {
        RenderPoly p = MakePoly(0, true, 10, 0, 100, 100, 100, 255);
        p.loaded = 1;
        const float xz[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (int k = 0; k < 4; ++k) {
            p.v[k].x = x0 + xz[k][0];
            p.v[k].y = y;
            p.v[k].z = z0 + xz[k][1];
            p.v[k].ny = -1.0f;
        }
        return p;
    }

    static LIGHT Light(VECTOR3 position, float reach, uint8_t kind, int32_t r, int32_t g, int32_t b, uint8_t flags)
    {
        LIGHT l{};
        l.position = position;
        l.reach = reach;
        l.axes = gIdentityMatrix;
        l.coneWidth = 90.0f;
        l.red = r;
        l.green = g;
        l.blue = b;
        l.kind = kind;
        l.flags = flags;
        ComputeLightDerivedFields(&l);
        return l;
    }

    std::string Build()
    {
        testing::internal::CaptureStdout();
        BuildFrontendMirrorFaces(*holder);
        return testing::internal::GetCapturedStdout();
    }

    RenderWorldHolder* holder = nullptr;
};

TEST_F(SceneFrontendMirrorFaces, LightsAreBakedIntoLoadedFaces)
{
    // Straight above the first corner, reaching it with weight 256 * (1 - 0.25).
    gLights[3] = Light({0, -50, 0}, 100, LIGHT_OMNI, 40, 20, -200, LIGHT_WORLD);
    gLights[5] = Light({0, -50, 0}, 100, LIGHT_OMNI, 400, 0, 0, LIGHT_MODELS);   // no LIGHT_WORLD
    gLights[6] = Light({0, -50, 0}, 100, LIGHT_OMNI, 400, 0, 0, LIGHT_WORLD | LIGHT_FLICKER);
    gLights[7] = Light({0, -50, 0}, 100, LIGHT_OMNI, 400, 0, 0, LIGHT_WORLD | LIGHT_OFF);
    W().polygons = {Floor(0), Floor(0), Floor(0)};
    W().polygons[1].loaded = 0;
    W().polygons[2].instance = 1;   // instance faces take every light
    EXPECT_EQ(Build(), "Frontend mirror planes=0 reflected faces=0\n");
    const RenderPolyVertex& c = W().polygons[0].v[0];
    EXPECT_EQ(c.colour[2], 100.0f + 30.0f);   // red 40 * 192 >> 8
    EXPECT_EQ(c.colour[1], 100.0f + 15.0f);
    EXPECT_EQ(c.colour[0], 0.0f);             // blue -150, held at 0
    EXPECT_EQ(c.colour[3], 255.0f);
    EXPECT_EQ(W().polygons[1].v[0].colour[2], 100.0f);      // not loaded: not lit
    EXPECT_EQ(W().polygons[2].v[0].colour[2], 255.0f);      // 130 + 300 from the model light
}

// The baking fills the gathered-light list itself: a shadow box darkens only the
// corners inside it, whatever an earlier gathering left in the inside byte.
TEST_F(SceneFrontendMirrorFaces, AShadowBoxDarkensOnlyTheCornersInsideIt)
{
    LIGHT box = Light({0, 0, 0}, 100, LIGHT_SHADOW_BOX, 5, 5, 5, LIGHT_WORLD);
    gLights[0] = box;
    W().polygons = {Floor(0)};
    gGatheredLightInside[0] = 1;   // as a model that sat wholly inside a box left it
    Build();
    const RenderPoly& p = W().polygons[0];
    EXPECT_EQ(p.v[0].colour[0], 100.0f - 96.0f);   // the corner at the box's centre
    EXPECT_EQ(p.v[1].colour[0], 100.0f);           // 10 units away: outside the 5-unit box
    EXPECT_EQ(p.v[2].colour[0], 100.0f);
}

TEST_F(SceneFrontendMirrorFaces, IntroRebuildsFromTheLoadedFacesEveryCall)
{
    gSession.gameMode = 11;
    gLevelInfo.WORLDRGBPER = 50;
    gLevelInfo.INSTANCERGBPER = 200;
    gLights[0] = Light({0, -50, 0}, 100, LIGHT_OMNI, 40, 0, 0, LIGHT_WORLD | LIGHT_FLICKER);   // flickers: lit in the intro
    W().polygons = {Floor(0), Floor(0)};
    W().polygons[1].instance = 1;
    EXPECT_EQ(Build(), "");   // no report line in the intro
    ASSERT_EQ(W().savedPolygons.size(), 2u);
    const float once = W().polygons[0].v[0].colour[2];
    EXPECT_EQ(once, 50.0f + 30.0f);
    EXPECT_EQ(W().polygons[1].v[1].colour[1], 200.0f);   // the instance percentage; the light adds no green
    Build();
    EXPECT_EQ(W().polygons[0].v[0].colour[2], once);
    EXPECT_EQ(W().savedPolygons[0].v[0].colour[2], 100.0f);
    gLights[0].flags |= LIGHT_OFF;   // a light turned off shows in the next frame
    Build();
    EXPECT_EQ(W().polygons[0].v[0].colour[2], 50.0f);
}

TEST_F(SceneFrontendMirrorFaces, OverlappingRegionsReflectOnceAboutTheFirst)
{
    // Mirrors at h = 100 and 101 over the same floor (+y down), and a wide one at 80.
    gMirrorRegions = {{-50, 50, -50, 50, 100}, {-50, 50, -50, 50, 101}, {-500, 500, -500, 500, 80}};
    RenderPoly noMirror = Floor(98);
    noMirror.noMirror = 1;
    RenderPoly surface = Floor(98);
    surface.flags |= POLY_MIRROR_SURFACE;
    W().polygons = {Floor(98), noMirror, surface, Floor(70, 200, 200), Floor(98, 200, 200)};
    EXPECT_EQ(Build(), "Frontend mirror planes=3 reflected faces=2\n");
    ASSERT_EQ(W().mirrorPolygons.size(), 2u);

    const RenderPoly& a = W().mirrorPolygons[0];
    EXPECT_EQ(a.mirrorCopy, 1);
    EXPECT_EQ(a.noMirror, 0);
    EXPECT_EQ(a.mirrorHeight, 100.0f);
    EXPECT_EQ(a.v[0].y, 102.0f);
    EXPECT_FLOAT_EQ(a.v[0].fog, 2.0f * 2.4f + 16.0f);
    // Outside the small regions: about the wide one, 10 units above it.
    const RenderPoly& b = W().mirrorPolygons[1];
    EXPECT_EQ(b.mirrorHeight, 80.0f);
    EXPECT_EQ(b.v[0].y, 90.0f);
    EXPECT_FLOAT_EQ(b.v[0].fog, 10.0f * 2.4f + 16.0f);
    EXPECT_EQ(W().polygons.size(), 5u);   // the faces themselves stay
}

TEST_F(SceneFrontendMirrorFaces, ACornerTwoBelowTheMirrorGetsNoCopy)
{
    gMirrorRegions = {{-50, 50, -50, 50, 100}};
    RenderPoly touching = Floor(98);
    touching.v[2].y = 102.0f;   // exactly h + 2
    RenderPoly near = Floor(98);
    near.v[2].y = 101.99f;
    RenderPoly deep = Floor(0.5f);   // h - fade depth < y needed: 0.5 is just inside
    RenderPoly beyond = Floor(0.0f); // exactly h - fade depth: outside
    W().polygons = {touching, near, deep, beyond};
    Build();
    ASSERT_EQ(W().mirrorPolygons.size(), 2u);
    EXPECT_EQ(W().mirrorPolygons[0].v[2].y, 200.0f - 101.99f);
    EXPECT_EQ(W().mirrorPolygons[1].v[0].y, 199.5f);
}

} // namespace
