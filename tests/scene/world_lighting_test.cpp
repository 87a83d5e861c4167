// Light baking into world meshes and track instances, and the world-pass
// light hooks.
#include "scene/world_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "level/models.h"
#include "level/track_instances.h"
#include "level/world_file.h"
#include "race/race_services.h"
#include "scene/dynamic_lights.h"
#include "world_fixture.h"

namespace {

LIGHT MakeLight(VECTOR3 position, float reach, uint8_t kind, int32_t r, int32_t g, int32_t b,
                uint8_t flags = LIGHT_WORLD)
{
    LIGHT l{};
    l.position = position;
    l.reach = reach;
    l.axes = gIdentityMatrix;   // beam along +z
    l.coneWidth = 45.0f;
    l.red = r;
    l.green = g;
    l.blue = b;
    l.kind = kind;
    l.flags = flags;
    ComputeLightDerivedFields(&l);
    return l;
}

uint32_t Red(uint32_t c) { return (c >> 16) & 0xFFu; }
uint32_t Green(uint32_t c) { return (c >> 8) & 0xFFu; }
uint32_t Blue(uint32_t c) { return c & 0xFFu; }

class SceneWorldLighting : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRenderOptions = RENDER_OPTIONS{};
        gRenderOptions.dynamicLights = 1;
        gWorldLightCount = 0;
        gGatheredLightCount = 0;
    }
    void TearDown() override
    {
        FreeWorld();
        gWorldLightCount = 0;
        gGatheredLightCount = 0;
        gTrackInstanceCount = 0;
        gInstanceModels.clear();
        for (LIGHT& l : gLights) l = LIGHT{};
        gRenderOptions = RENDER_OPTIONS{};
    }
    // One square facing -z at depth 400 (corners x 0..100, y 0..100), colour
    // 0xFF101010.
    void LoadSquare(uint32_t colour = 0xFF101010u)
    {
        WORLD_FILE_DATA world;
        WORLD_MESH_DATA mesh;
        kstest::AddFacingSquare(mesh, 0.0f, 0.0f, 400.0f, 100.0f, colour);
        ComputeWorldMeshHeader(mesh);
        world.meshes.push_back(mesh);
        kstest::LoadWorldData(world);
        ASSERT_EQ(gWorldMeshCount, 1);
        for (uint32_t& c : gWorldMeshes[0].polys[0].colour) c = colour;   // as given, unscaled
    }
    WORLD_POLY& Poly() { return gWorldMeshes[0].polys[0]; }
    void UseLights(std::vector<LIGHT>& lights)
    {
        gWorldLightCount = 0;
        for (LIGHT& l : lights) gWorldLightList[gWorldLightCount++] = &l;
    }
};

TEST_F(SceneWorldLighting, BakingTwiceDoublesAndClampsAt255)
{
    LoadSquare();
    // Omni light straight in front of corner 0 at distance 50: a = 1 - 2500/40000.
    const uint32_t base = Red(Poly().colour[0]);
    const LIGHT light = MakeLight({0, 0, 350}, 200, LIGHT_OMNI, 100, 40, -20);
    BakeLightIntoWorld(&light);
    const uint32_t once = Poly().colour[0];
    const int32_t w = int32_t(std::nearbyint((1.0f - 2500.0f / 40000.0f) * 256.0f));
    EXPECT_EQ(Red(once), base + uint32_t((100 * w) >> 8));
    EXPECT_EQ(Green(once), base + uint32_t((40 * w) >> 8));
    EXPECT_EQ(Blue(once), 0u);   // base - 19 held at 0
    EXPECT_EQ(once >> 24, 0xFFu);
    BakeLightIntoWorld(&light);
    EXPECT_EQ(Red(Poly().colour[0]), base + 2u * uint32_t((100 * w) >> 8));
    for (int i = 0; i < 3; ++i) BakeLightIntoWorld(&light);
    EXPECT_EQ(Red(Poly().colour[0]), 255u);

    // A free light bakes nothing.
    LIGHT free = light;
    free.flags = 0;
    const uint32_t before = Poly().colour[0];
    BakeLightIntoWorld(&free);
    EXPECT_EQ(Poly().colour[0], before);
}

TEST_F(SceneWorldLighting, AVertexExactlyAtTheReachGetsNothing)
{
    LoadSquare();
    // Corner 0 at (0, 0, 400) lies exactly 100 from the light; corner 1 (100, 0, 400) farther.
    const uint32_t base = Poly().colour[0];
    const LIGHT light = MakeLight({0, 0, 300}, 100, LIGHT_OMNI, 200, 200, 200);
    BakeLightIntoWorld(&light);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Poly().colour[k], base) << k;
    const LIGHT nearer = MakeLight({0, 0, 300.5f}, 100, LIGHT_OMNI, 200, 200, 200);
    BakeLightIntoWorld(&nearer);
    EXPECT_NE(Poly().colour[0], base);
}

TEST_F(SceneWorldLighting, A180DegreeSpotLightsOnlyTheHalfSpaceInFront)
{
    // A spot at x = 50 on the square's plane's near side, aimed along +x:
    // corners with x > 50 are in front, x < 50 behind, and one straight behind
    // gets nothing.
    LoadSquare(0xFF000000u);
    LIGHT spot = MakeLight({50, 50, 399}, 500, LIGHT_SPOT, 200, 200, 200);
    spot.coneWidth = 180.0f;
    spot.axes = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    ComputeLightDerivedFields(&spot);
    BakeLightIntoWorld(&spot);
    // Corners: 0 (0,0), 1 (100,0), 2 (100,100), 3 (0,100).
    EXPECT_EQ(Red(Poly().colour[0]), 0u);
    EXPECT_GT(Red(Poly().colour[1]), 0u);
    EXPECT_GT(Red(Poly().colour[2]), 0u);
    EXPECT_EQ(Red(Poly().colour[3]), 0u);
    // The weight is the distance term times the cosine off the axis.
    const VECTOR3 d = VECTOR3{50, 50, 399} - VECTOR3{100, 0, 400};
    const float dist2 = DotProduct(d, d);
    const float c = -d.x / std::sqrt(dist2);
    const int32_t w = int32_t(std::nearbyint((1.0f - dist2 / 250000.0f) * c * 256.0f));
    EXPECT_EQ(Red(Poly().colour[1]), uint32_t((200 * w) >> 8));
}

TEST_F(SceneWorldLighting, TheLightHookSetsThenAddsAndCountsEveryLight)
{
    LoadSquare();
    WORLD_MESH& mesh = gWorldMeshes[0];
    for (int16_t i = 0; i < mesh.vertexCount; ++i) mesh.vertices[i].lightRed = 77;

    // No light: 0, sums untouched.
    std::vector<LIGHT> none;
    UseLights(none);
    EXPECT_EQ(LightWorldMesh(&mesh), 0u);
    EXPECT_EQ(mesh.vertices[0].lightRed, 77);

    // The first light reaches only corner 0; the second every corner.
    std::vector<LIGHT> two = {MakeLight({0, 0, 380}, 30, LIGHT_OMNI, 100, 0, 0),
                              MakeLight({50, 50, 300}, 1000, LIGHT_OMNI, 10, 10, 10)};
    UseLights(two);
    EXPECT_EQ(LightWorldMesh(&mesh), 2u);
    int32_t reached = -1;
    for (int16_t i = 0; i < mesh.vertexCount; ++i) {
        const WORLD_VERTEX& v = mesh.vertices[i];
        if (v.pos[0] == 0.0f && v.pos[1] == 0.0f) reached = i;
        EXPECT_GT(v.lightGreen, 0);
    }
    ASSERT_GE(reached, 0);
    for (int16_t i = 0; i < mesh.vertexCount; ++i) {
        const WORLD_VERTEX& v = mesh.vertices[i];
        if (i == reached) EXPECT_GT(v.lightRed, v.lightGreen);
        else EXPECT_EQ(v.lightRed, v.lightGreen);   // started from 0, not 77
    }

    // Counting gathers the same lights and changes no sum.
    const int32_t red = mesh.vertices[0].lightRed;
    mesh.vertices[0].lightRed = -5;
    EXPECT_EQ(CountLightsOnWorldMesh(&mesh), 2);
    EXPECT_EQ(gGatheredLightCount, 2);
    EXPECT_EQ(gGatheredLights[0], &two[0]);
    EXPECT_EQ(mesh.vertices[0].lightRed, -5);
    mesh.vertices[0].lightRed = red;

    // Dynamic lights off: nothing.
    gRenderOptions.dynamicLights = 0;
    EXPECT_EQ(LightWorldMesh(&mesh), 0u);
}

TEST_F(SceneWorldLighting, TwoHundredAndFiftySixLightsCountInFull)
{
    LoadSquare();
    std::vector<LIGHT> many(256, MakeLight({50, 50, 300}, 1000, LIGHT_OMNI, 1, 1, 1));
    UseLights(many);
    EXPECT_EQ(LightWorldMesh(&gWorldMeshes[0]), 256u);
    EXPECT_EQ(CountLightsOnWorldMesh(&gWorldMeshes[0]), 256);
}

TEST_F(SceneWorldLighting, SpotLightsOutsideTheirConeAreNotAccepted)
{
    LoadSquare();
    // Aimed away from the mesh (-z) from 1000 units in front of it.
    std::vector<LIGHT> spot = {MakeLight({50, 50, -600}, 2000, LIGHT_SPOT, 100, 100, 100)};
    spot[0].axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    UseLights(spot);
    EXPECT_EQ(LightWorldMesh(&gWorldMeshes[0]), 0u);
    spot[0].axes = gIdentityMatrix;
    EXPECT_EQ(LightWorldMesh(&gWorldMeshes[0]), 1u);
}

// An instance model of one square, placed turned a quarter about y.
class SceneInstanceBaking : public SceneWorldLighting {
protected:
    void SetUp() override
    {
        SceneWorldLighting::SetUp();
        verts.resize(4);
        const float p[4][3] = {{0, 0, 0}, {0, -100, 0}, {100, -100, 0}, {100, 0, 0}};
        for (int k = 0; k < 4; ++k) {
            std::copy(p[k], p[k] + 3, verts[size_t(k)].pos);
            verts[size_t(k)].normal[2] = -1.0f;   // local -z
        }
        poly.flags = WORLD_POLY_QUAD;
        for (int k = 0; k < 4; ++k) poly.v[k] = &verts[size_t(k)];
        gInstanceModels.resize(1);
        INSTANCE_MODEL& set = gInstanceModels[0];
        set.lodCount = 1;
        set.models[0].polyCount = 1;
        set.models[0].vertexCount = 4;
        set.models[0].polys = &poly;
        set.models[0].vertices = verts.data();
        TRACK_INSTANCE& inst = gTrackInstances[0];
        inst = TRACK_INSTANCE{};
        inst.model = 0;
        inst.position = {1000, 0, 1000};
        // Local -z (the face's normal) points to world +x; the face lies in
        // the plane x = 1000.
        inst.matrix = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
        const float box[6] = {1000, 1000, -100, 0, 1000, 1100};
        std::copy(box, box + 6, inst.box);
        inst.colours[0].assign(1, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u});
        gTrackInstanceCount = 1;
    }
    void TearDown() override
    {
        gTrackInstances[0] = TRACK_INSTANCE{};
        SceneWorldLighting::TearDown();
    }
    std::vector<MODEL_VERTEX> verts;
    MODEL_POLY poly{};
};

TEST_F(SceneInstanceBaking, InstancesAreLitInTheirOwnFrameAndSkippedByFlag)
{
    const uint32_t revision = gWorldRevision;
    LIGHT free{};
    BakeLightIntoInstances(&free);
    EXPECT_EQ(gWorldRevision, revision + 1);

    // A facing light on the world +x side lights the face; one on the -x side does not.
    const LIGHT behind = MakeLight({900, -50, 1050}, 400, LIGHT_OMNI_FACING, 200, 0, 0);
    BakeLightIntoInstances(&behind);
    EXPECT_EQ(gTrackInstances[0].colours[0][0][0], 0xFF000000u);
    const LIGHT front = MakeLight({1100, -50, 1050}, 400, LIGHT_OMNI_FACING, 200, 0, 0);
    BakeLightIntoInstances(&front);
    EXPECT_GT(Red(gTrackInstances[0].colours[0][0][0]), 0u);
    EXPECT_EQ(gWorldRevision, revision + 3);

    for (uint8_t flag : {uint8_t(0x02), uint8_t(0x08)}) {
        gTrackInstances[0].flags = flag;
        const uint32_t before = gTrackInstances[0].colours[0][0][0];
        BakeLightIntoInstances(&front);
        EXPECT_EQ(gTrackInstances[0].colours[0][0][0], before) << int(flag);
    }
}

TEST_F(SceneInstanceBaking, LevelLightsBakeOnceAndLeaveTheLists)
{
    LoadSquare(0xFF000000u);
    gLights[0] = MakeLight({1100, -50, 1050}, 400, LIGHT_OMNI, 100, 0, 0, LIGHT_WORLD);
    gLights[1] = MakeLight({50, 50, 350}, 200, LIGHT_OMNI, 0, 100, 0, LIGHT_WORLD | LIGHT_MODELS);
    gLights[2] = MakeLight({50, 50, 350}, 200, LIGHT_OMNI, 0, 0, 100, LIGHT_WORLD | LIGHT_FLICKER);
    BakeLevelLights();
    // The world-only light reaches the instance too, then is freed.
    EXPECT_GT(Red(gTrackInstances[0].colours[0][0][0]), 0u);
    EXPECT_EQ(gLights[0].flags, 0);
    EXPECT_EQ(gLights[1].flags, LIGHT_MODELS);
    EXPECT_GT(Green(gWorldMeshes[0].polys[0].colour[0]), 0u);
    // The flickering light stays live and baked nothing.
    EXPECT_EQ(gLights[2].flags, LIGHT_WORLD | LIGHT_FLICKER);
    EXPECT_EQ(Blue(gWorldMeshes[0].polys[0].colour[0]), 0u);
}

} // namespace
