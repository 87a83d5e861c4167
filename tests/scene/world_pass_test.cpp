// The world pass on a recording back-end: the cache budget and its profile
// lines, streaming, the texture check, view and zone culling, animated
// polygons, light snapshots and hooks, the render-world-only pass and the
// mirror check.
#include "scene/world_pass.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "level/models.h"
#include "level/render_world.h"
#include "level/visiboxes.h"
#include "render/opengl/gl_test_support.h"
#include "scene/dynamic_lights.h"
#include "scene/light_snapshots.h"
#include "scene/mesh_cache.h"
#include "scene/world_lighting.h"
#include "scene_fixture.h"
#include "world_fixture.h"

namespace {

// Runs the world pass over small worlds made in memory and checks its counters, caches and batches
// instead of pixels. A test attaches a world, adjusts switches, hooks or meshes, and draws one or
// more passes; the pass counters it then reads describe the latest pass. What lasts between
// passes, such as the mesh caches of each view slot and the light generation, lives in the render
// world behind the holder, and several tests watch how it changes from pass to pass. Switches,
// hooks, lights and the camera are globals, so the fixture sets them up before each test and
// restores them afterwards.
class SceneWorldPass : public kstest::SceneFrameTest {
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        kstest::SetDefaultView();
        gCameraVisiboxMask = 0;
        gRenderOptions = RENDER_OPTIONS{};
        gWorldPassHooks = WORLD_PASS_HOOKS{};
        // Saved here and put back later rather than set to defaults, because the environment can
        // turn a switch on for the whole run.
        savedSwitches = WorldPassSwitches();
        // Starts the profile count afresh, so that the first pass of a test is the one that
        // prints.
        gWorldPassProfilePasses[0] = gWorldPassProfilePasses[1] = 0;
        for (LIGHT& l : gLights) l = LIGHT{};
        gWorldLightCount = gModelLightCount = 0;
        holder.reset(RenderWorldHolder::Create());
    }
    void TearDown() override
    {
        // The lists point into gWorldMeshes, so they are reset before the holder and then the
        // meshes go.
        ResetFrameRenderLists(*holder, nullptr);
        holder.reset();
        FreeWorld();
        ClearLightSnapshots();
        for (LIGHT& l : gLights) l = LIGHT{};
        gWorldLightCount = gModelLightCount = gGatheredLightCount = 0;
        gWorldPassHooks = WORLD_PASS_HOOKS{};
        gRenderOptions = RENDER_OPTIONS{};
        WorldPassSwitches() = savedSwitches;
        kstest::SetDefaultView();
        SceneFrameTest::TearDown();
    }

    // The set refers to gWorldMeshes itself, so a test can change masks, spheres or vertices after
    // this call and the next pass sees them.
    void Attach(const WORLD_FILE_DATA& data)
    {
        kstest::LoadWorldData(data);
        const WORLD_MESH_SET set{gWorldMeshes, gWorldMeshCount};
        ResetFrameRenderLists(*holder, &set);
    }
    RenderWorld& World() { return *holder->World(); }
    // One pass in a frame of its own.
    void Pass()
    {
        // The frame is begun but not ended here, which leaves gFrameBatches and gFrameVertices for
        // the test to look at.
        BeginRenderFrame(facade);
        RenderWorldPass(*holder);
    }
    // The pass counters count polygons, not meshes: 32 meshes of 3 squares are 96.
    uint32_t Polys(int meshes, int squares) { return uint32_t(meshes * squares); }

    std::unique_ptr<RenderWorldHolder> holder;
    WORLD_PASS_SWITCHES savedSwitches{};
};

TEST_F(SceneWorldPass, FortyMeshesBuildThirtyTwoCachesAPassAndProfileEverySixHundred)
{
    kstest::ScopedEnv profile{{"KESTRUNE_PROFILE", "1"}};
    Attach(kstest::MakeSquaresWorld(40, 3));

    testing::internal::CaptureStdout();
    Pass();
    const std::string first = testing::internal::GetCapturedStdout();
    // 32 of the 40 meshes get a cache, 32 * 3 = 96 misses, and the other 8 are streamed, 8 * 3 =
    // 24. The line may stand at the very start of the text or after a line break.
    EXPECT_NE(first.find("MODELS draws=0 hits=0 misses=0 disabled=0\n"), std::string::npos) << first;
    EXPECT_EQ(first.rfind("CACHE hit=0 miss=96 streamed=24 world=", 0) != std::string::npos ||
                  first.find("\nCACHE hit=0 miss=96 streamed=24 world=") != std::string::npos,
              true)
        << first;
    EXPECT_NE(first.find(" ms deformedVertices=0 streamMesh=0 streamAnimation=0 streamEnvironment=0 streamOther=24\n"),
              std::string::npos)
        << first;
    EXPECT_EQ(gCacheBuildBudget, 0);

    // The next pass builds the other eight; then everything hits. No lines
    // until the 601st pass.
    testing::internal::CaptureStdout();
    Pass();
    EXPECT_EQ(gWorldPassCounters.hit, Polys(32, 3));
    EXPECT_EQ(gWorldPassCounters.miss, Polys(8, 3));
    EXPECT_EQ(gWorldPassCounters.streamed, 0u);
    // Two passes are already done, so this loop ends with the 600th and the single Pass below is
    // the 601st.
    for (int pass = 3; pass <= 600; ++pass) Pass();
    EXPECT_EQ(gWorldPassCounters.hit, Polys(40, 3));
    EXPECT_EQ(gWorldPassCounters.miss, 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    Pass();
    const std::string again = testing::internal::GetCapturedStdout();
    EXPECT_NE(again.find("MODELS draws=0"), std::string::npos) << again;
    EXPECT_NE(again.find("CACHE hit=120 miss=0 streamed=0"), std::string::npos) << again;
}

// Run once more with KESTRUNE_STREAM_GEOMETRY set in the environment
// (SceneSwitches.StreamGeometry); without it the switch is set here.
TEST_F(SceneWorldPass, StreamGeometryStreamsEverything)
{
    if (std::getenv("KESTRUNE_STREAM_GEOMETRY")) {
        EXPECT_TRUE(WorldPassSwitches().streamGeometry);
    }
    WorldPassSwitches().streamGeometry = true;
    Attach(kstest::MakeSquaresWorld(40, 3));
    // The counting hook would offer shader lighting. Installing it shows that streaming wins over
    // it, since no cache gets lighting parameters below.
    gWorldPassHooks.countLightsOnWorldMesh = CountLightsOnWorldMesh;
    for (int pass = 0; pass < 2; ++pass) {
        Pass();
        EXPECT_EQ(gWorldPassCounters.hit, 0u);
        EXPECT_EQ(gWorldPassCounters.miss, 0u);
        EXPECT_EQ(gWorldPassCounters.streamed, Polys(40, 3));
        EXPECT_EQ(gWorldPassCounters.streamOther, Polys(40, 3));
    }
    // The loops above drew one view, so slot 0 is the one that would have been filled.
    for (const MeshGpuCache& cache : World().caches[0]) {
        EXPECT_EQ(cache.geometry, 0u);
        EXPECT_FALSE(cache.lightingParams);
    }
}

TEST_F(SceneWorldPass, TexturePageChangeReleasesEveryCacheOfEverySlotOnce)
{
    // The squares come without a texture; giving them page 0 makes the swap of that page matter to
    // their caches.
    WORLD_FILE_DATA data = kstest::MakeSquaresWorld(4, 2);
    for (auto& m : data.meshes)
        for (auto& p : m.polys) p.texture = 0;
    Attach(data);
    TextureHandle first{nullptr, 7, 64, 64, 0, 0, 1}, second{nullptr, 8, 64, 64, 0, 0, 1};
    World().pages[0] = &first;
    // In a split race the view index picks the cache slot, so drawing views 0 and 1 fills both.
    gSplitRaceActive = 1;
    for (int32_t view : {0, 1}) {
        gSplitViewIndex = view;
        Pass();
    }
    for (int slot : {0, 1})
        for (const MeshGpuCache& cache : World().caches[slot]) ASSERT_NE(cache.geometry, 0u);

    // The next pass finds another texture on the page and drops the caches of both slots. Slot 0
    // is rebuilt in that same pass, 4 * 2 = 8 misses, while slot 1 stays empty until its view is
    // drawn.
    World().pages[0] = &second;
    const uint32_t revision = gWorldRevision;
    gSplitViewIndex = 0;
    Pass();
    EXPECT_EQ(gWorldRevision, revision + 1);
    EXPECT_EQ(gWorldPassCounters.miss, Polys(4, 2));
    for (const MeshGpuCache& cache : World().caches[1]) EXPECT_EQ(cache.geometry, 0u);
    // With the page unchanged the revision stays put and the rebuilt caches are hit, so one change
    // is answered once.
    Pass();
    EXPECT_EQ(gWorldRevision, revision + 1);
    EXPECT_EQ(gWorldPassCounters.hit, Polys(4, 2));
    // The handles are locals of this test, so the page must not keep pointing at them.
    World().pages[0] = nullptr;
}

TEST_F(SceneWorldPass, SpheresTouchingTheFarPlaneAreCulledAndTheNearPlaneDrawn)
{
    // With far at 900 and near at 4, 1000 - 100 = 900 is culled and 899 drawn, while -96 + 100 = 4
    // is drawn and 3 culled. Touching counts as outside at the far plane and as inside at the near
    // one.
    const struct {
        const char* name;
        float z, radius;
        bool drawn;
    } cases[] = {
        {"depth - radius = far", 1000.0f, 100.0f, false},
        {"just inside far", 999.0f, 100.0f, true},
        {"depth + radius = near", -96.0f, 100.0f, true},
        {"just before near", -97.0f, 100.0f, false},
    };
    gFarPlane = 900.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float centre[3] = {0.0f, 0.0f, c.z};
        EXPECT_EQ(SphereMayBeInView(centre, c.radius), c.drawn);
    }

    // The same through the pass: the mesh's own sphere decides.
    WorldPassSwitches().flatVisibility = true;
    Attach(kstest::MakeSquaresWorld(2, 1));
    const float centres[2] = {1000.0f, -96.0f};
    // The squares themselves stay at depth 400, well in view, so a mesh that is left out was
    // rejected by its sphere alone.
    for (int m = 0; m < 2; ++m) {
        gWorldMeshes[m].centre[0] = gWorldMeshes[m].centre[1] = 0.0f;
        gWorldMeshes[m].centre[2] = centres[m];
        gWorldMeshes[m].radius = 100.0f;
    }
    Pass();
    EXPECT_EQ(gWorldPassCounters.miss, 1u);
    EXPECT_NE(World().caches[0][1].geometry, 0u);
    EXPECT_EQ(World().caches[0][0].geometry, 0u);
}

TEST_F(SceneWorldPass, HiddenMeshesAddTheirPolygonsAndHiddenPolygonsOne)
{
    Attach(kstest::MakeSquaresWorld(3, 5));
    gCameraVisiboxMask = 0x4;
    // 0x6 shares the bit 0x4 with the camera's mask, which hides the whole mesh and adds its 5
    // polygons.
    gWorldMeshes[0].visMask = 0x6;
    gWorldMeshes[1].polys[2].visMask = 0x4;
    gHiddenFaceCount = 0;
    WorldPassSwitches().streamGeometry = true;
    Pass();
    EXPECT_EQ(gHiddenFaceCount, 5u + 1u);
    // Streaming is counted by whole meshes: 15 - 5 = 10, with the one hidden polygon of mesh 1
    // still included.
    EXPECT_EQ(gWorldPassCounters.streamed, 10u);
}

TEST_F(SceneWorldPass, AnimatedPolygonsAlwaysStreamUnderStreamAnimation)
{
    WORLD_FILE_DATA data = kstest::MakeSquaresWorld(2, 3);
    data.meshes[1].polys[0].flags |= WORLD_POLY_TEXANIM;
    // On an animated polygon this number picks the animation, here the first, and the animation's
    // frame then names page 5.
    data.meshes[1].polys[0].texture = 0;
    WORLD_TEXANIM_FRAME frame{};
    frame.texture = 5;
    frame.duration = 1.0f;
    data.animations.push_back({frame});
    Attach(data);
    ASSERT_FALSE(gWorldMeshes[1].texAnimPolys.empty());
    TextureHandle page5{nullptr, 55, 64, 64, 0, 0, 1};
    World().pages[5] = &page5;
    for (int pass = 0; pass < 2; ++pass) {
        Pass();
        // One animated polygon makes its whole mesh of 3 stream in every pass. Mesh 0 goes into a
        // cache, so it adds nothing here.
        EXPECT_EQ(gWorldPassCounters.streamAnimation, 3u);
        EXPECT_EQ(gWorldPassCounters.streamed, 3u);
    }
    EXPECT_EQ(World().caches[0][1].geometry, 0u);
    // The animation's frame gives the texture.
    size_t animatedBatches = 0;
    for (const DrawBatch& b : gFrameBatches) animatedBatches += b.texture == 55;
    // The other two squares of the mesh have no texture, so a single batch carries the handle of
    // page 5.
    EXPECT_EQ(animatedBatches, 1u);
    World().pages[5] = nullptr;
}

// A deforming mesh streams its deformed positions, unless the shader can
// deform it: then it is cached and the vertex table carries the positions.
TEST_F(SceneWorldPass, DeformingMeshesStreamOrDeformOnTheGpu)
{
    Attach(kstest::MakeSquaresWorld(1, 2));
    WORLD_MESH& mesh = gWorldMeshes[0];
    mesh.deformState = 1;
    for (int16_t i = 0; i < mesh.vertexCount; ++i) {
        WORLD_VERTEX& v = mesh.vertices[i];
        v.deformed[0] = v.pos[0];
        // The shift of 3 keeps deformed and resting positions apart; without it the check on the
        // first vertex would prove nothing.
        v.deformed[1] = v.pos[1] - 3.0f;
        v.deformed[2] = v.pos[2];
    }
    Pass();
    EXPECT_EQ(gWorldPassCounters.streamMesh, 2u);
    EXPECT_EQ(gWorldPassCounters.deformedVertices, 0u);
    ASSERT_FALSE(gFrameVertices.empty());
    EXPECT_FLOAT_EQ(gFrameVertices[0].y, mesh.polys[0].v[0]->deformed[1]);

    // The counting hook is what lets the shader do the deforming. The same mesh now builds a cache
    // in the first pass and hits it in the second.
    gWorldPassHooks.countLightsOnWorldMesh = CountLightsOnWorldMesh;
    Pass();
    EXPECT_EQ(gWorldPassCounters.miss, 2u);
    EXPECT_EQ(gWorldPassCounters.deformedVertices, uint32_t(mesh.vertexCount));
    Pass();
    EXPECT_EQ(gWorldPassCounters.hit, 2u);
    const MeshGpuCache& cache = World().caches[0][0];
    EXPECT_TRUE(cache.gpuDeformPrepared);
    ASSERT_TRUE(cache.lightingParams);
    // The draw's parameters: deformation mode 3 and the deformed positions.
    bool deformedDraw = false;
    // The vertex table has eight floats a vertex, so element 5 belongs to vertex 0 and must equal
    // its deformed y.
    for (const DrawBatch& b : gFrameBatches)
        if (b.parameters && b.parameters->data[44] == 3.0f && b.parameters->vertexLights &&
            (*b.parameters->vertexLights)[5] == mesh.vertices[0].deformed[1])
            deformedDraw = true;
    EXPECT_TRUE(deformedDraw);
}

// The light takes part only after UpdateLights has rebuilt the list of world lights, so callers
// run that once they have added theirs.
LIGHT* AddWorldLight(VECTOR3 position, float reach, int32_t r, int32_t g, int32_t b)
{
    LIGHT* l = AllocLightSlot();
    l->position = position;
    l->reach = reach;
    l->axes = gIdentityMatrix;
    l->coneWidth = 90.0f;
    l->red = r;
    l->green = g;
    l->blue = b;
    l->kind = LIGHT_OMNI;
    // Works from the position, reach, cone and kind set above, so it has to follow them.
    ComputeLightDerivedFields(l);
    l->flags = LIGHT_WORLD;
    return l;
}

TEST_F(SceneWorldPass, ALightTurnedOffAndOnComparesEqual)
{
    gRenderOptions.dynamicLights = 1;
    Attach(kstest::MakeSquaresWorld(2, 2));
    LIGHT* light = AddWorldLight({0, 0, 380}, 300, 100, 50, 20);
    UpdateLights();
    Pass();
    const uint32_t generation = World().lightGeneration;
    // No pass runs between off and on. The next one finds the same lights as the last snapshot,
    // and the generation stays.
    light->flags |= LIGHT_OFF;
    UpdateLights();
    light->flags &= uint8_t(~LIGHT_OFF);
    UpdateLights();
    Pass();
    EXPECT_EQ(World().lightGeneration, generation);

    // The snapshot compares the light's contents, so even a byte that lights nothing makes a new
    // generation, and UpdateLights is not needed for it.
    light->pad = 1;   // any byte
    Pass();
    EXPECT_EQ(World().lightGeneration, generation + 1);
    // Now a pass does run while the light is off, and the missing light counts as one more change.
    light->flags |= LIGHT_OFF;
    UpdateLights();
    Pass();
    EXPECT_EQ(World().lightGeneration, generation + 2);
}

// 256 lights on one mesh: the count of the CPU light hook must not wrap to 0.
TEST_F(SceneWorldPass, TwoHundredAndFiftySixLightsLeaveAMeshLit)
{
    gRenderOptions.dynamicLights = 1;
    Attach(kstest::MakeSquaresWorld(1, 2));
    // Each light hangs 20 units in front of the middle of the first square. At its corners the
    // squared distance is 16 + 16 + 400 = 432, the weight (1 - 432 / 40000) * 256 rounds to 253,
    // and 2 * 253 >> 8 adds 1. 256 lights thus add up to 256.
    for (int i = 0; i < 256; ++i) AddWorldLight({-196, -96, 380}, 200, 2, 2, 2);
    UpdateLights();
    ASSERT_EQ(gWorldLightCount, 256);
    gWorldPassHooks.lightWorldMesh = LightWorldMesh;
    Pass();
    // lit is a yes or no, not the count; 256 squeezed into a byte would read as 0 and leave the
    // mesh dark.
    EXPECT_EQ(gWorldMeshes[0].lit, 1);
    EXPECT_EQ(World().caches[0][0].cpuLightResult, 1);
    EXPECT_EQ(gWorldMeshes[0].vertices[0].lightRed, 256);
}

TEST_F(SceneWorldPass, TheCountingHookSelectsShaderLighting)
{
    gRenderOptions.dynamicLights = 1;
    Attach(kstest::MakeSquaresWorld(1, 2));
    // The near edge of the squares, at x = -192, is about 193 units away and inside the reach of
    // 200; the far edge at x = -200 is just outside.
    AddWorldLight({0, -95, 380}, 200, 80, 80, 80);
    UpdateLights();
    gWorldPassHooks.lightWorldMesh = LightWorldMesh;
    gWorldPassHooks.countLightsOnWorldMesh = CountLightsOnWorldMesh;
    Pass();
    MeshGpuCache& cache = World().caches[0][0];
    ASSERT_TRUE(cache.lightingParams);
    ASSERT_TRUE(cache.lightingParams->lights);
    EXPECT_EQ(cache.lightingParams->lights->size(), 24u);
    EXPECT_EQ(cache.lightingParams->vertexLights->size(), size_t(gWorldMeshes[0].vertexCount) * 8);
    // The shader does the lighting, so the mesh is not marked as lit by the CPU.
    EXPECT_EQ(gWorldMeshes[0].lit, 0);

    // With CPU lights the hook lights the vertices and the parameters go.
    WorldPassSwitches().cpuLights = true;
    Pass();
    EXPECT_FALSE(cache.lightingParams);
    EXPECT_EQ(gWorldMeshes[0].lit, 1);
}

TEST_F(SceneWorldPass, CachedEnvironmentOverlaysAreReusedUnderTheirKey)
{
    WORLD_FILE_DATA data = kstest::MakeSquaresWorld(1, 3);
    data.meshes[0].polys[1].flags |= WORLD_POLY_ENVMAP;
    data.envColours = {0x00102030u};
    Attach(data);
    TextureHandle env{nullptr, 9, 64, 64, 0, 0, 1};
    // Page 82 supplies the environment texture. It points at a local, so it is cleared again at
    // the end.
    gTexturePages[82].texture = &env;
    gRenderOptions.envMapping = 1;
    Pass();   // builds the cache and streams the layer
    EXPECT_EQ(gEnvFaceCount, 1u);
    Pass();   // drawn from the cache: the layer is stored under the key
    EXPECT_EQ(gEnvFaceCount, 1u);
    EXPECT_EQ(World().caches[0][0].envOverlay.size(), 1u);
    Pass();
    EXPECT_EQ(gEnvFaceCount, 1u);
    gViewEye.x += 1.0f;   // another key
    Pass();
    // The layer made for the moved eye replaces the old one; a second entry here would mean that
    // overlays pile up as the camera moves.
    EXPECT_EQ(World().caches[0][0].envOverlay.size(), 1u);
    gTexturePages[82].texture = nullptr;
}

TEST_F(SceneWorldPass, RenderWorldOnlyPassDrawsMirrorSurfacesAndCopiesAboveTheEye)
{
    RenderPoly surface = kstest::MakePoly(100, true, 10, POLY_MIRROR_SURFACE | POLY_TRANSLUCENT);
    RenderPoly copy = kstest::MakePoly(100, true, 10, POLY_DOUBLE_SIDED);
    copy.mirrorCopy = 1;
    // The eye is at y = 0 and y grows downward, so 50 puts this mirror plane under the eye and -50
    // puts the other over it. Just one of the two copies is counted as reflected.
    copy.mirrorHeight = 50.0f;
    RenderPoly below = copy;
    below.mirrorHeight = -50.0f;
    World().polygons = {surface};
    // No meshes are attached in this test, so whatever is drawn comes from these two lists.
    World().mirrorPolygons = {copy, below};
    gWorldMirror.enable = 1;
    gWorldMirror.opacityAlpha = 0x40u << 24;

    gRenderOptions.mirrors = 0;
    Pass();
    EXPECT_EQ(gFaceQueueOpen, 1);
    EXPECT_TRUE(gTransparentBatches.empty());
    EXPECT_EQ(gReflectedFaceCount, 0u);

    // Empties the lists left by the pass without mirrors, so the single batch expected below can
    // come only from the next pass.
    ClearFrameFaceLists();
    gRenderOptions.mirrors = 1;
    Pass();
    ASSERT_EQ(gTransparentBatches.size(), 1u);
    EXPECT_EQ(gTransparentBatches[0].blendMode, BLEND_MODE_ADDITIVE);
    EXPECT_EQ(gReflectedFaceCount, 1u);
}

TEST_F(SceneWorldPass, CheckLevelMirrorsNeedsRegionsAndFaces)
{
    // The counts are set by hand and nothing is drawn, which leaves the missing region as the one
    // reason to fail.
    gReflectedFaceCount = 3;
    gTransparentFaceCount = 2;
    testing::internal::CaptureStdout();
    EXPECT_EQ(kstest::SceneErrorText(CheckLevelMirrors), "Level mirror rendering missing");
    // The line is printed even when the check fails, with the counts it failed on.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mirror planes=0 reflected=3 transparent=2\n");
    gMirrorRegions = {MIRROR_REGION{0, 10, 0, 10, 0}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(kstest::SceneErrorText(CheckLevelMirrors), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mirror planes=1 reflected=3 transparent=2\n");
}

} // namespace
