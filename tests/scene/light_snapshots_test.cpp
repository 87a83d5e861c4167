// Light snapshots, the shader environment layer of cached world meshes and
// the fade plane.
#include "scene/light_snapshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "level/level_info.h"
#include "level/models.h"
#include "level/visiboxes.h"
#include "platform/random.h"
#include "render/opengl/gl_vertex_cpu.h"
#include "scene/mesh_cache.h"
#include "scene/texture_pages.h"
#include "scene_fixture.h"

namespace {

// Starts from a zeroed light, so fields not set here stay 0. ComputeLightDerivedFields runs last
// because it works on the finished light. Tests that edit a light afterwards, such as its axes,
// position or blue, do not run it again.
LIGHT MakeLight(VECTOR3 position, float reach, uint8_t kind, int32_t r, int32_t g, int32_t b)
{
    LIGHT l{};
    l.position = position;
    l.reach = reach;
    l.axes = gIdentityMatrix;
    l.coneWidth = 60.0f;
    l.red = r;
    l.green = g;
    l.blue = b;
    l.kind = kind;
    l.flags = LIGHT_MODELS;
    ComputeLightDerivedFields(&l);
    return l;
}

// Rotation by `turns` about y.
MATRIX3 Yaw(float turns)
{
    // The angle is a fraction of a full circle. A quarter turn gives c = 0 and s = 1, so the rows
    // are (0, 0, 1), (0, 1, 0) and (-1, 0, 0). In float c is only close to 0, which is why results
    // built on it are compared with a tolerance.
    const float a = turns * 6.2831853f, c = std::cos(a), s = std::sin(a);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

// The snapshot cache and the gathered light list are globals, so the fixture clears the cache
// before and after each test. The base fixture is set up first and torn down last, which keeps the
// frame present during those clears.
class SceneLightSnapshots : public kstest::SceneFrameTest {
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        ClearLightSnapshots();
        // This arbitrary level value turns up again in slot 15 of a light record.
        gLevelShadowBox = -96;
    }
    void TearDown() override
    {
        ClearLightSnapshots();
        // The global list holds pointers into this fixture's lights array. Setting the count to 0
        // keeps later tests from following them once the fixture is gone.
        gGatheredLightCount = 0;
        SceneFrameTest::TearDown();
    }
    // Replaces the gathered list instead of adding to it; an empty list leaves a count of 0.
    // Pointers are stored, so a later edit to lights[i] is seen without gathering again.
    void Gather(std::initializer_list<LIGHT*> lights)
    {
        gGatheredLightCount = 0;
        for (LIGHT* l : lights) {
            // The two arrays run in parallel, so this entry is written before the next line
            // advances the shared index.
            gGatheredLightInside[gGatheredLightCount] = 0;
            gGatheredLights[gGatheredLightCount++] = l;
        }
    }
    // A light takes 24 floats, so record 1 starts at float 24 and its blue is at 24 + 10. The
    // pointer reads the current snapshot and must not be kept across another PrepareLightSnapshot
    // call.
    const float* Record(int i) const { return gLightSnapshot->data() + 24 * i; }

    LIGHT lights[4] = {};
    const int key = 0;   // any stable address
};

TEST_F(SceneLightSnapshots, RecordsAreInTheObjectsFrame)
{
    lights[0] = MakeLight({110, 20, 0}, 300, LIGHT_SPOT_FACING, 200, 100, -50);
    // The third row of the axes is the beam direction, here (-1, 0, 0). The object gets the same
    // turn below, so the beam should come out along the object's own look axis, (0, 0, 1).
    lights[0].axes = Yaw(0.25f);
    lights[1] = MakeLight({100, 0, 0}, 50, LIGHT_SHADOW_BOX, 5, 6, 7);
    Gather({&lights[0], &lights[1]});
    const MATRIX3 turn = Yaw(0.25f);   // object axes: right (0, 0, 1), look (-1, 0, 0)
    const VECTOR3 position{100, 0, 0};
    ASSERT_TRUE(PrepareLightSnapshot(&key, turn, position, 0));
    ASSERT_TRUE(gLightSnapshot);
    // Two lights of 24 floats each.
    ASSERT_EQ(gLightSnapshot->size(), 48u);
    const float* r = Record(0);
    EXPECT_NEAR(r[0], 0.0f, 1e-4f);     // d = (10, 20, 0): right row gives 0
    EXPECT_NEAR(r[1], 20.0f, 1e-4f);
    EXPECT_NEAR(r[2], -10.0f, 1e-4f);   // look row (-1, 0, 0)
    // Slot 3 tells the kinds apart: 3 for the facing spot here and 4 for the shadow box below.
    EXPECT_EQ(r[3], 3.0f);
    EXPECT_NEAR(r[4], 0.0f, 1e-4f);     // the beam axis (-1, 0, 0) seen from the object: look
    EXPECT_NEAR(r[6], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(r[7], 3.0f);        // 180 / 60
    EXPECT_EQ(r[8], 200.0f);
    // A negative colour goes through unclamped, so a light can take brightness away.
    EXPECT_EQ(r[10], -50.0f);
    // The reach is stored squared: 300 * 300 = 90000.
    EXPECT_EQ(r[11], 90000.0f);
    EXPECT_EQ(r[15], -96.0f);
    EXPECT_EQ(r[19], 0.0f);
    const float* box = Record(1);       // a shadow box is accepted: half extents in row 2
    EXPECT_EQ(box[3], 4.0f);
    EXPECT_EQ(box[8], 5.0f);
    EXPECT_EQ(box[9], 6.0f);
    EXPECT_EQ(box[10], 7.0f);
    EXPECT_NEAR(box[12], 0.0f, 1e-4f);  // axes row 0 (1, 0, 0) in the object's frame
    EXPECT_NEAR(box[14], -1.0f, 1e-4f);

    // With no lights the call still succeeds and publishes an empty snapshot. That differs from a
    // declined call, which leaves the pointer null.
    Gather({});
    ASSERT_TRUE(PrepareLightSnapshot(&lights[3], gIdentityMatrix, position, 0));
    EXPECT_TRUE(gLightSnapshot->empty());
}

// The shader's rule on the snapshot (the back-ends' CPU form of it) gives the
// integer sums of the CPU lighting.
TEST_F(SceneLightSnapshots, ShaderRuleMatchesTheCpuLighting)
{
    // The four lights are of four different kinds and surround the vertices, and the third has a
    // negative blue, so the comparison covers subtraction too.
    lights[0] = MakeLight({30, -40, 20}, 150, LIGHT_OMNI, 180, 90, 40);
    lights[1] = MakeLight({-20, -60, 10}, 200, LIGHT_OMNI_FACING, 60, 120, 200);
    lights[2] = MakeLight({0, -90, 0}, 300, LIGHT_SPOT_FACING, 250, 250, -120);
    lights[2].axes = {{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};   // beam straight down (+y)
    lights[3] = MakeLight({5, 0, 5}, 100, LIGHT_SHADOW_BOX, 15, 15, 15);
    Gather({&lights[0], &lights[1], &lights[2], &lights[3]});
    const MATRIX3 turn = Yaw(0.1f);
    const VECTOR3 position{4, -3, 2};
    ASSERT_TRUE(PrepareLightSnapshot(&key, turn, position, 0));
    ks::VulkanModelParams params{};
    // The parameters share the snapshot that was just built, so it has to be prepared before this
    // line.
    params.lights = gLightSnapshot;

    std::vector<MODEL_VERTEX> vertices;
    // A fixed seed gives the same 200 vertices on every run.
    ks::RandomStream random{17};
    for (int i = 0; i < 200; ++i) {
        MODEL_VERTEX v{};
        // The remainder is 0 to 79, so a coordinate runs from -40 to 39.
        for (float& c : v.pos) c = float(random.Next() % 80) - 40.0f;
        const float nx = float(random.Next() % 200) / 100.0f - 1.0f, nz = float(random.Next() % 200) / 100.0f - 1.0f;
        // The y part is -1 before scaling, so the length is at least 1 and the divisions below
        // cannot hit zero. The normals lean towards -y, the side where the first three lights
        // stand.
        const float len = std::sqrt(nx * nx + 1.0f + nz * nz);
        v.normal[0] = nx / len;
        v.normal[1] = -1.0f / len;
        v.normal[2] = nz / len;
        vertices.push_back(v);
    }
    MODEL model{};
    // The pointer is taken after the last push_back, because a growing vector may move its
    // elements.
    model.vertices = vertices.data();
    model.vertexCount = int16_t(vertices.size());
    // Writes the light sums into the vertices themselves, and the loop below reads them back as
    // the expected values. It gets the same position and turn as the snapshot, otherwise the two
    // sides would light different scenes.
    LightModelVertices(&model, &position, &turn);
    int lit = 0;
    for (const MODEL_VERTEX& v : vertices) {
        // Position and normal are passed untransformed, because the snapshot already holds the
        // lights in the object's frame.
        const LIGHT_SUM s = LightVertexOnCpu(params, v.pos, v.normal);
        EXPECT_NEAR(s.r, v.lightRed, 1);
        EXPECT_NEAR(s.g, v.lightGreen, 1);
        EXPECT_NEAR(s.b, v.lightBlue, 1);
        // Counts vertices that received red or blue. Without the check after the loop, a scene in
        // which both sides computed 0 everywhere would pass.
        lit += v.lightRed != 0 || v.lightBlue != 0;
    }
    EXPECT_GT(lit, 50);
}

TEST_F(SceneLightSnapshots, DeclinedCases)
{
    lights[0] = MakeLight({0, 0, 0}, 100, LIGHT_OMNI, 10, 10, 10);
    // Kind 5 is passed as a bare number to get past the accepted range. It is gathered after a
    // valid light, so the refusal comes when one record could already be written.
    lights[1] = MakeLight({0, 0, 0}, 100, 5, 10, 10, 10);
    const VECTOR3 origin{0, 0, 0};

    // A kind above 4 declines and forgets the partly built snapshot.
    Gather({&lights[0], &lights[1]});
    EXPECT_FALSE(PrepareLightSnapshot(&key, gIdentityMatrix, origin, 0));
    EXPECT_FALSE(gLightSnapshot);
    // Indexing creates an entry if there is none, so this shows that no snapshot is held, not that
    // the key is absent.
    EXPECT_FALSE(gLightSnapshotCache[&key].snapshot);

    // From here the light is an accepted one, so a refusal comes from the state or flag changed
    // just before the call. The globals are put back after each check for the same reason.
    Gather({&lights[0]});
    gModelOpacity = 0.5f;
    EXPECT_FALSE(PrepareLightSnapshot(&key, gIdentityMatrix, origin, 0));
    gModelOpacity = 1.0f;
    gOverlayNoDepth = 1;
    EXPECT_FALSE(PrepareLightSnapshot(&key, gIdentityMatrix, origin, 0));
    gOverlayNoDepth = 0;
    // Either of these two flag bits is enough to decline.
    EXPECT_FALSE(PrepareLightSnapshot(&key, gIdentityMatrix, origin, 0x20));
    EXPECT_FALSE(PrepareLightSnapshot(&key, gIdentityMatrix, origin, 0x80));

    // Mirror reflections: lit by the shader only on Vulkan without an object mirror plane.
    EXPECT_TRUE(PrepareLightSnapshot(&key, gIdentityMatrix, origin, LIGHT_SNAPSHOT_MIRROR));
    gMirrorPlane.active = 1;
    EXPECT_FALSE(PrepareLightSnapshot(&key, gIdentityMatrix, origin, LIGHT_SNAPSHOT_MIRROR));
    gMirrorPlane.active = 0;
    // The OpenGL back-end stays installed for the rest of the test. The last call succeeds without
    // the mirror flag, so the mirror case is declined and not the back-end as a whole.
    InstallOpenGlBackend(facade, CreateRecordingBackend());
    EXPECT_FALSE(IsVulkanActive());
    EXPECT_FALSE(PrepareLightSnapshot(&key, gIdentityMatrix, origin, LIGHT_SNAPSHOT_MIRROR));
    // The published pointer is null after a declined call, although an earlier call in this test
    // had succeeded.
    EXPECT_FALSE(gLightSnapshot);
    EXPECT_TRUE(PrepareLightSnapshot(&key, gIdentityMatrix, origin, 0));
}

TEST_F(SceneLightSnapshots, RebuiltWhenTheObjectOrAGatheredLightChanges)
{
    lights[0] = MakeLight({10, 0, 0}, 100, LIGHT_OMNI, 10, 20, 30);
    lights[1] = MakeLight({0, 10, 0}, 100, LIGHT_OMNI_FACING, 40, 50, 60);
    Gather({&lights[0], &lights[1]});
    VECTOR3 position{1, 2, 3};
    ASSERT_TRUE(PrepareLightSnapshot(&key, gIdentityMatrix, position, 0));
    // Holding a reference keeps the old snapshot's memory in use. A rebuilt one therefore cannot
    // land on the same address, and comparing the pointers is conclusive. The copies named moved
    // and relit do the same.
    const std::shared_ptr<LightSnapshot> first = gLightSnapshot;

    // Still object, still lights: the same snapshot, whatever the revisions say.
    ++gLightListRevision;
    ++gWorldRevision;
    ASSERT_TRUE(PrepareLightSnapshot(&key, gIdentityMatrix, position, 0));
    EXPECT_EQ(gLightSnapshot, first);
    // The entry takes over the new revision even though it keeps its snapshot.
    EXPECT_EQ(gLightSnapshotCache[&key].lightListRevision, gLightListRevision);

    // The object moved by the smallest step.
    position.x = std::nextafter(position.x, 2.0f);
    ASSERT_TRUE(PrepareLightSnapshot(&key, gIdentityMatrix, position, 0));
    EXPECT_NE(gLightSnapshot, first);
    const std::shared_ptr<LightSnapshot> moved = gLightSnapshot;

    // A model light moved, changed colour or was swapped for another: rebuilt
    // although no revision moved.
    lights[0].position.x = 12.0f;
    ASSERT_TRUE(PrepareLightSnapshot(&key, gIdentityMatrix, position, 0));
    EXPECT_NE(gLightSnapshot, moved);
    // The object's axes are the identity, so slot 0 is the plain x offset from object to light,
    // close to 11.
    EXPECT_FLOAT_EQ((*gLightSnapshot)[0], 12.0f - position.x);
    const std::shared_ptr<LightSnapshot> relit = gLightSnapshot;
    lights[1].blue = 61;
    ASSERT_TRUE(PrepareLightSnapshot(&key, gIdentityMatrix, position, 0));
    EXPECT_NE(gLightSnapshot, relit);
    // Blue of the second light: record 1 starts at 24 and blue is slot 10.
    EXPECT_EQ((*gLightSnapshot)[24 + 10], 61.0f);
    // Dropping a light also forces a rebuild, and one record of 24 floats remains.
    Gather({&lights[0]});
    ASSERT_TRUE(PrepareLightSnapshot(&key, gIdentityMatrix, position, 0));
    EXPECT_EQ(gLightSnapshot->size(), 24u);

    // Objects keep their snapshots apart.
    const int other = 0;
    // Both keys hold the value 0, so the entries are told apart by address.
    ASSERT_TRUE(PrepareLightSnapshot(&other, gIdentityMatrix, VECTOR3{0, 0, 0}, 0));
    EXPECT_EQ(gLightSnapshotCache.size(), 2u);
}

// This test has no fixture, so it resets the scene globals itself at the start and at the end.
TEST(SceneFadePlane, PushSavesAndPopRestores)
{
    kstest::ResetSceneGlobals();
    gFadePlane = {{1, 2, 3}, {0, 1, 0}, 7.0f};
    gSilhouetteMode = 1;
    const VECTOR3 point{10, 20, 30}, normal{0, 0, 1};
    FADE_PLANE_STATE saved{};
    PushFadePlane(&saved, 0.0f, &point, &normal);   // distance 0 changes nothing
    EXPECT_EQ(gFadePlane.distance, 7.0f);
    EXPECT_EQ(gModelOpacity, 1.0f);
    // Silhouette mode and opacity are changed between push and pop, to show that the saved state
    // covers them as well as the plane.
    gSilhouetteMode = 0;
    gModelOpacity = 0.25f;
    PopFadePlane(&saved);
    EXPECT_EQ(gFadePlane.point.y, 2.0f);
    EXPECT_EQ(gModelOpacity, 1.0f);
    EXPECT_EQ(gSilhouetteMode, 1);

    PushFadePlane(&saved, 500.0f, &point, &normal);
    EXPECT_EQ(gFadePlane.distance, 500.0f);
    EXPECT_EQ(gFadePlane.point.z, 30.0f);
    // An opacity of exactly 1 is lowered to just below 1, so a comparison with 1 no longer holds
    // while the plane is set.
    EXPECT_EQ(gModelOpacity, 0.999999f);
    PopFadePlane(&saved);
    // An opacity already below 1 is left as it is by the push.
    gModelOpacity = 0.5f;
    PushFadePlane(&saved, 500.0f, &point, &normal);
    EXPECT_EQ(gModelOpacity, 0.5f);
    PopFadePlane(&saved);
    EXPECT_EQ(gFadePlane.distance, 7.0f);
    kstest::ResetSceneGlobals();
}

// ---- The shader environment layer of cached world meshes ----------------------------

// A world mesh of two environment-mapped quads over four... six vertices.
struct EnvMesh {
    WORLD_VERTEX vertices[6] = {};
    WORLD_POLY polys[2] = {};
    WORLD_MESH mesh{};
    // The mesh and its polygons point into this same object, so it must be used in place: a copy
    // would still point at the source's arrays.
    EnvMesh()
    {
        // Lays the vertices out as a grid of three columns and two rows. Vertex 5 gets position
        // (20, 10, 100), normal x 0.5 and colour 0x102035, so a mixed-up corner shows in the
        // uploaded values.
        for (int i = 0; i < 6; ++i) {
            WORLD_VERTEX& v = vertices[i];
            v.pos[0] = float(i % 3) * 10.0f;
            v.pos[1] = float(i / 3) * 10.0f;
            v.pos[2] = 100.0f;
            v.normal[0] = 0.1f * float(i);
            v.normal[1] = -0.5f;
            v.normal[2] = -0.8f;
            v.envColour = 0x00102030u + uint32_t(i);
        }
        // The quads share the edge between vertices 1 and 4. Vertex 5 is corner 2 of the second
        // quad, which the upload test looks up.
        const int corners[2][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}};
        for (int p = 0; p < 2; ++p) {
            polys[p].flags = POLY_QUAD | POLY_ENV_MAPPED;
            for (int k = 0; k < 4; ++k) polys[p].v[k] = &vertices[corners[p][k]];
        }
        mesh.polys = polys;
        mesh.vertices = vertices;
        mesh.polyCount = 2;
        mesh.vertexCount = 6;
    }
};

uint16_t sCountCalls = 0;
// Stands in for the light counting hook: it reports no lights and counts its calls, so a test can
// tell whether a mesh was lit again.
uint16_t CountNoLights(WORLD_MESH*)
{
    ++sCountCalls;
    gGatheredLightCount = 0;
    return 0;
}

class SceneWorldEnvLayer : public kstest::SceneFrameTest {
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        ClearLightSnapshots();
        gWorldPassHooks = WORLD_PASS_HOOKS{};
        gWorldPassHooks.countLightsOnWorldMesh = CountNoLights;
        // The page table gets a pointer to a member of this fixture, so TearDown has to clear it
        // before the member is destroyed.
        gTexturePages[82].texture = &envTexture;
        gCameraVisiboxMask = 0;
        gCacheBuildBudget = 32;
        cache.envPolys = {0, 1};
        // The counter outlives a single test, so it starts again from 0 here.
        sCountCalls = 0;
    }
    void TearDown() override
    {
        gTexturePages[82].texture = nullptr;
        gWorldPassHooks = WORLD_PASS_HOOKS{};
        ClearLightSnapshots();
        SceneFrameTest::TearDown();
    }
    TextureHandle envTexture{nullptr, 9, 64, 64, 0, 0, 1};
    EnvMesh env;
    MeshGpuCache cache;
    std::vector<DrawBatch> deferred;
};

TEST_F(SceneWorldEnvLayer, TheLayerIsUploadedOnceWithItsNormals)
{
    gViewEye = {1, 2, 3};
    gViewCameraMatrix = {{{1, 0, 0}, {0, 0.6f, 0.8f}, {0, -0.8f, 0.6f}}};
    // The 7 is the light generation. The cache stores it, and passing it again later means that
    // the lights have not changed.
    ASSERT_TRUE(DrawCachedMeshEnv(cache, env.mesh, 7, deferred));
    EXPECT_EQ(gCacheBuildBudget, 31);
    EXPECT_EQ(cache.envFaceCount, 2);
    EXPECT_EQ(gEnvFaceCount, 2u);
    EXPECT_EQ(cache.envLightGeneration, 7u);
    EXPECT_EQ(sCountCalls, 1);
    ASSERT_NE(cache.envGeometry, 0u);
    const std::vector<DrawVertex>& v = recorder->geometry[cache.envGeometry].vertices;
    // Two quads of six vertices each. The second quad starts at 6, and its corner 2 is the fifth
    // of its six vertices, hence the index 6 + 4.
    ASSERT_EQ(v.size(), 12u);
    // Second quad, corner 2 (vertex 5): the normal where the shader reads it.
    EXPECT_EQ(v[6 + 4].w, -1.0f);
    EXPECT_FLOAT_EQ(v[6 + 4].u, 0.5f);
    EXPECT_FLOAT_EQ(v[6 + 4].v, -0.5f);
    EXPECT_FLOAT_EQ(v[6 + 4].atlas[0], -0.8f);
    EXPECT_EQ(v[6 + 4].colour, 0xFF352010u);   // environment colour 0x102035, red first
    EXPECT_EQ(v[6 + 4].x, 20.0f);

    ASSERT_EQ(deferred.size(), 2u);
    const DrawBatch& b = deferred[1];
    EXPECT_EQ(b.geometry, cache.envGeometry);
    EXPECT_EQ(b.firstVertex, 6u);
    EXPECT_EQ(b.blendMode, BLEND_MODE_ADDITIVE);
    EXPECT_EQ(b.alphaReference, 128.0f / 255.0f);
    EXPECT_EQ(b.camera->fogParams[2], 1.0f);
    ASSERT_NE(b.parameters, nullptr);
    EXPECT_EQ(b.parameters->data[27], 4.0f);
    EXPECT_EQ(b.parameters->data[34], 1.0f);
    EXPECT_EQ(b.parameters->data[20], 1.0f);
    EXPECT_EQ(b.parameters->data[22], 3.0f);
    EXPECT_FLOAT_EQ(b.parameters->data[25], 0.6f);
    // The batch has a parameter object of its own, separate from the one kept in the cache.
    EXPECT_NE(b.parameters, cache.envParams.get());

    // Next frame, same lights: no upload, no budget, no light count.
    const uint32_t geometry = cache.envGeometry;
    // Emptied so that the size checked below counts just the batches of this call.
    deferred.clear();
    ASSERT_TRUE(DrawCachedMeshEnv(cache, env.mesh, 7, deferred));
    EXPECT_EQ(cache.envGeometry, geometry);
    EXPECT_EQ(gCacheBuildBudget, 31);
    EXPECT_EQ(sCountCalls, 1);
    EXPECT_EQ(deferred.size(), 2u);
    // New lights: counted and lit again.
    ASSERT_TRUE(DrawCachedMeshEnv(cache, env.mesh, 8, deferred));
    EXPECT_EQ(sCountCalls, 2);
}

TEST_F(SceneWorldEnvLayer, AllFacesHiddenDeclinesAndUsesABudgetUnitPerTry)
{
    // The faces and the camera share mask bit 2, which hides both quads.
    env.polys[0].visMask = env.polys[1].visMask = 2;
    gCameraVisiboxMask = 2;
    EXPECT_FALSE(DrawCachedMeshEnv(cache, env.mesh, 1, deferred));
    EXPECT_FALSE(DrawCachedMeshEnv(cache, env.mesh, 1, deferred));
    EXPECT_EQ(gCacheBuildBudget, 30);
    // Neither geometry nor parameters are kept from a failed try, so the second try starts over
    // and pays again: 32 - 2 = 30.
    EXPECT_EQ(cache.envGeometry, 0u);
    EXPECT_FALSE(cache.envParams);
    EXPECT_TRUE(deferred.empty());
    gCacheBuildBudget = 0;
    // The faces are visible again, so the empty budget is what declines the next call. The budget
    // stays at 0 and does not go negative.
    gCameraVisiboxMask = 0;
    EXPECT_FALSE(DrawCachedMeshEnv(cache, env.mesh, 1, deferred));   // no budget left
    EXPECT_EQ(gCacheBuildBudget, 0);
}

TEST_F(SceneWorldEnvLayer, DeclinedCases)
{
    // A change alters either a global or the cache and mesh handed to it. The lambdas capture
    // nothing, which is what lets them convert to a plain function pointer.
    struct Case {
        const char* name;
        void (*change)(MeshGpuCache&, WORLD_MESH&);
    };
    const Case cases[] = {
        {"no light counting hook", [](MeshGpuCache&, WORLD_MESH&) { gWorldPassHooks.countLightsOnWorldMesh = nullptr; }},
        {"rendering self-test", [](MeshGpuCache&, WORLD_MESH&) { gRenderTestMode = 1; }},
        {"glass", [](MeshGpuCache& c, WORLD_MESH&) { c.hasGlass = 1; }},
        {"deforming", [](MeshGpuCache&, WORLD_MESH& m) { m.deformState = 1; }},
        {"animated", [](MeshGpuCache&, WORLD_MESH& m) { m.texAnimPolys.push_back({nullptr, nullptr}); }},
        {"faded", [](MeshGpuCache&, WORLD_MESH&) { gModelOpacity = 0.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache and mesh per case keep one change from leaking into the next; the globals
        // are put back at the end of the loop body.
        MeshGpuCache fresh;
        fresh.envPolys = {0, 1};
        EnvMesh mesh;
        c.change(fresh, mesh.mesh);
        EXPECT_FALSE(DrawCachedMeshEnv(fresh, mesh.mesh, 1, deferred));
        // These cases are turned away before a budget unit is taken, unlike a mesh whose faces are
        // all hidden.
        EXPECT_EQ(gCacheBuildBudget, 32);
        gWorldPassHooks.countLightsOnWorldMesh = CountNoLights;
        gRenderTestMode = 0;
        gModelOpacity = 1.0f;
    }
}

} // namespace
