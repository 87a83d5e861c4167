// Retained world batches: the cache build (regrouping, double-sided copies,
// failed and short uploads), drawing opaque and translucent faces, releases,
// the frame-list reset, DrawPolygon and the dynamic-model set.
#include "scene/mesh_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "level/models.h"
#include "level/render_world.h"
#include "level/visiboxes.h"
#include "scene/light_snapshots.h"
#include "scene_fixture.h"

namespace {

using kstest::MakePoly;

// A recording back-end whose uploads can fail or come back one vertex short.
class UploadBackend : public RecordingBackend {
public:
    // Tests switch the mode between two builds, so an upload can fail after an earlier one has
    // succeeded.
    enum Mode { NORMAL, FAIL, SHORT } mode = NORMAL;
    uint32_t CreateRetainedGeometry(const std::vector<DrawVertex>& list) override
    {
        // 0 is the id that stands for no geometry, so the cache has to read it as a failed upload.
        if (mode == FAIL) return 0;
        // The last vertex is dropped but a valid id comes back, so the fault shows only when a
        // batch range is compared with the stored size.
        if (mode == SHORT && list.size() > 1)
            return RecordingBackend::CreateRetainedGeometry(std::vector<DrawVertex>(list.begin(), list.end() - 1));
        return RecordingBackend::CreateRetainedGeometry(list);
    }
};

class SceneMeshCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetSceneGlobals();
        auto backend = std::make_unique<UploadBackend>();
        // The raw pointer is taken before ownership moves to the facade. It stays valid until
        // DestroyRenderer, since moving a unique_ptr does not move the object.
        uploads = backend.get();
        facade = CreateRendererFacade(std::move(backend));
        BeginRenderFrame(facade);
        gCameraVisiboxMask = 0;
        gRenderOptions = RENDER_OPTIONS{};
    }
    void TearDown() override
    {
        // Snapshots and scene globals are cleared while the renderer still exists; it is destroyed
        // last.
        ClearLightSnapshots();
        kstest::ResetSceneGlobals();
        DestroyRenderer(facade);
    }
    // at() throws for an unknown id, so a wrong id fails the test and does not create an empty
    // entry.
    const std::vector<DrawVertex>& Geometry(uint32_t id) { return uploads->geometry.at(id).vertices; }

    RendererFacade facade;
    UploadBackend* uploads = nullptr;
    WORLD_MESH mesh{};
    MeshGpuCache cache;
};

// A textured square at x0..x0 + 10 in the plane z = depth.
RenderPoly Square(float x0, float depth, TextureHandle* texture, uint32_t flags = 0)
{
    // MakePoly builds a square 10 wide and the loop shifts it in x. Squares at 0, 5 and 8 thus
    // cover 0 to 10, 5 to 15 and 8 to 18 and overlap one another.
    RenderPoly p = MakePoly(depth, true, 10, flags);
    for (RenderPolyVertex& v : p.v) v.x += x0;
    p.texture = texture;
    return p;
}

TEST_F(SceneMeshCache, RegroupingNeverPullsAFacePastAnOverlappingOne)
{
    // The textures differ in their id, 1 and 2, which is what the batches report later.
    TextureHandle a{nullptr, 1, 64, 64, 0, 0, 1}, b{nullptr, 2, 64, 64, 0, 0, 1};
    // 0 and 2 share a texture and overlap; 1 (another texture) overlaps 2.
    std::vector<RenderPoly> guarded = {Square(0, 100, &a), Square(5, 100, &b), Square(8, 100, &a),
                                       Square(100, 100, &b, POLY_TRANSLUCENT), Square(200, 100, &a)};
    BuildMeshCache(cache, mesh, guarded);
    // Face 4 is far from both and joins the first group; face 2 stays behind 1.
    EXPECT_EQ(cache.polyOrder, (std::vector<int32_t>{0, 4, 1, 2, 3}));

    // Without the overlap the second face of texture a joins the first group.
    std::vector<RenderPoly> free = {Square(0, 100, &a), Square(50, 100, &b), Square(8, 100, &a),
                                    Square(100, 100, &b, POLY_TRANSLUCENT), Square(200, 100, &a)};
    // The order is cleared first because a stored one is reused while its keys hold, and these
    // faces have the same textures and flags as before.
    cache.polyOrder.clear();
    BuildMeshCache(cache, mesh, free);
    // Face 1 now covers 50 to 60 and is clear of face 2, so face 2 can be pulled forward past it.
    // The translucent face 3 stays last.
    EXPECT_EQ(cache.polyOrder, (std::vector<int32_t>{0, 2, 4, 1, 3}));
    // Faces of one texture in a row share one batch.
    ASSERT_EQ(cache.opaqueBatches.size(), 2u);
    EXPECT_EQ(cache.opaqueBatches[0].texture, 1u);
    // Three quads of texture a at six vertices each.
    EXPECT_EQ(cache.opaqueBatches[0].vertexCount, 18u);
    EXPECT_EQ(cache.opaqueBatches[0].geometry, cache.geometry);
    ASSERT_EQ(cache.translucentPolys.size(), 1u);
    // The translucent face follows the four opaque quads: 4 * 6 = 24.
    EXPECT_EQ(cache.translucentPolys[0].firstRetainedVertex, 24u);
    ASSERT_TRUE(cache.translucentFaces);
    EXPECT_EQ(cache.translucentFaces->size(), 1u);
    EXPECT_EQ((*cache.translucentFaces)[0].batch.geometry, cache.geometry);

    // A stored order is kept while its keys hold, and recomputed when one moves.
    std::vector<int32_t> kept = cache.polyOrder;
    // Face 1 is back where it overlaps face 2, yet the stored order is kept. Corner positions are
    // not among the keys; the camera's visibox mask, changed next, is.
    BuildMeshCache(cache, mesh, guarded);
    EXPECT_EQ(cache.polyOrder, kept);
    gCameraVisiboxMask = 4;
    BuildMeshCache(cache, mesh, guarded);
    EXPECT_EQ(cache.polyOrder, (std::vector<int32_t>{0, 4, 1, 2, 3}));
}

TEST_F(SceneMeshCache, WhenTheRegroupingBudgetRunsOutTheRestKeepPolygonOrder)
{
    TextureHandle a{nullptr, 1, 64, 64, 0, 0, 1}, b{nullptr, 2, 64, 64, 0, 0, 1};
    std::vector<RenderPoly> polys;
    // The squares are 10 wide and 20 apart, so no overlap limits the regrouping. With an endless
    // budget the first group would take the 500 even faces.
    for (int i = 0; i < 1000; ++i) polys.push_back(Square(float(i) * 20.0f, 100, (i % 2) ? &b : &a));
    BuildMeshCache(cache, mesh, polys);
    const std::vector<int32_t>& order = cache.polyOrder;
    ASSERT_EQ(order.size(), 1000u);
    // The first group took faces of texture a until the budget ran out ...
    size_t group = 0;
    while (group < order.size() && order[group] == int32_t(2 * group)) ++group;
    // The run 0, 2, 4 and so on must be long enough to show that grouping happened and short
    // enough to show that it was cut off.
    EXPECT_GT(group, 10u);
    EXPECT_LT(group, 500u);
    // ... and every face left forms a group of its own, in polygon order.
    for (size_t i = group + 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << i;
}

TEST_F(SceneMeshCache, DoubleSidedFacesAreUploadedTwiceTheSecondTimeReversed)
{
    RenderPoly p = MakePoly(100, false, 10, POLY_DOUBLE_SIDED);
    RenderPoly copy = MakePoly(100, false, 10, POLY_DOUBLE_SIDED | POLY_TRANSLUCENT);
    copy.mirrorCopy = 1;
    BuildMeshCache(cache, mesh, {p, copy});
    const std::vector<DrawVertex>& v = Geometry(cache.geometry);
    // Two triangles, each stored twice: 2 * 3 * 2 = 12. Vertices 3, 4 and 5 repeat 2, 1 and 0,
    // which turns the winding round.
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[3].x, v[2].x);
    EXPECT_EQ(v[3].y, v[2].y);
    EXPECT_EQ(v[4].y, v[1].y);
    EXPECT_EQ(v[5].x, v[0].x);
    EXPECT_EQ(v[5].y, v[0].y);
    ASSERT_EQ(cache.opaqueBatches.size(), 1u);
    EXPECT_EQ(cache.opaqueBatches[0].vertexCount, 6u);
    // Culling stays on for a double-sided face, because the reversed copy supplies its back.
    EXPECT_EQ(cache.opaqueBatches[0].cullMode, 1);
    const PreparedFace& face = (*cache.translucentFaces)[0];
    EXPECT_EQ(face.batch.vertexCount, 6u);
    EXPECT_EQ(face.batch.firstVertex, 6u);
    EXPECT_EQ(face.batch.cullMode, 2);   // a mirror copy culls the other winding
    EXPECT_EQ(face.reflected, 1);
    EXPECT_EQ(face.firstFlush, 1);
    EXPECT_EQ(cache.reflectedCount, 1);
}

TEST_F(SceneMeshCache, AFailedUploadStreamsForGood)
{
    // A successful first build gives the failing one something to throw away.
    BuildMeshCache(cache, mesh, {MakePoly(100), MakePoly(100, false, 10, POLY_TRANSLUCENT)});
    const uint32_t old = cache.geometry;
    ASSERT_NE(old, 0u);
    // Set by hand, so that its return to 0 proves that the failed build invalidated the view.
    cache.views[3].valid = 1;
    uploads->mode = UploadBackend::FAIL;
    BuildMeshCache(cache, mesh, {MakePoly(100), MakePoly(100, false, 10, POLY_TRANSLUCENT)});
    EXPECT_EQ(cache.alwaysStreamed, 1);
    EXPECT_EQ(cache.geometry, 0u);
    EXPECT_TRUE(cache.opaqueBatches.empty());
    EXPECT_TRUE(cache.translucentPolys.empty());
    EXPECT_FALSE(cache.translucentFaces);
    EXPECT_EQ(cache.views[3].valid, 0);
    // The earlier geometry is queued for release exactly once, although its replacement never came
    // into being.
    EXPECT_EQ(uploads->releaseQueue, (std::vector<uint32_t>{old}));
    // A texture change releases every cache; this one stays streamed.
    ReleaseMeshGpuCache(cache);
    EXPECT_EQ(cache.alwaysStreamed, 1);
}

TEST_F(SceneMeshCache, ABatchBeyondItsGeometryThrows)
{
    uploads->mode = UploadBackend::SHORT;
    // The quad needs six vertices and the shortened geometry holds five, so its batch would read
    // past the end.
    EXPECT_EQ(kstest::SceneErrorText([&] { BuildMeshCache(cache, mesh, {MakePoly(100, true)}); }),
              "Invalid retained batch range");
}

TEST_F(SceneMeshCache, ARebuildInvalidatesAllFourViews)
{
    // With a world present the translucent faces go through the prepared views; without one they
    // are drawn at once and no view would be filled.
    gWorldDataPresent = 1;
    const std::vector<RenderPoly> polys = {MakePoly(100, false, 10, POLY_TRANSLUCENT)};
    BuildMeshCache(cache, mesh, polys);
    for (int slot = 0; slot < 4; ++slot) {
        // In a split race the view index picks the slot, so drawing once per index fills the four
        // views in turn.
        gSplitRaceActive = true;
        gSplitViewIndex = slot;
        DrawCachedMesh(cache, nullptr, nullptr);
        EXPECT_EQ(cache.views[slot].valid, 1) << slot;
    }
    BuildMeshCache(cache, mesh, polys);
    for (const PreparedFaceView& view : cache.views) EXPECT_EQ(view.valid, 0);
}

TEST_F(SceneMeshCache, TranslucentFacesAreAddedDirectlyBelow512)
{
    gWorldDataPresent = 1;
    // The two sizes lie on either side of the limit: 511 faces are added right away, 512 are
    // handed to a job.
    for (size_t n : {size_t(511), size_t(512)}) {
        SCOPED_TRACE(n);
        ClearFrameFaceLists();
        std::vector<RenderPoly> polys(n, MakePoly(100, false, 10, POLY_TRANSLUCENT));
        MeshGpuCache c;
        BuildMeshCache(c, mesh, polys);
        DrawCachedMesh(c, nullptr, nullptr);
        EXPECT_EQ(gPendingFaceJobs.size(), n >= 512 ? 1u : 0u);
        // The job path also reserves its n slots at once, so the key count is the same either way.
        EXPECT_EQ(gTransparentKeys.size(), n);
        EXPECT_EQ(gFaceRecordKeepAlive.size(), n >= 512 ? 0u : 1u);
        if (n < 512) EXPECT_EQ(gTransparentKeys[0].face, 0);
        else EXPECT_EQ(gTransparentKeys[0].face, -1);   // the job fills its slots at the flush
        // Runs the pending job before the cache it was made from is released.
        PrepareFrameFaces(false);
        ReleaseMeshGpuCache(c);
    }
}

TEST_F(SceneMeshCache, DrawingTestsGlassFacesAndReusesTheViewWhileTheEyeStands)
{
    gWorldDataPresent = 1;
    // Must be set before the build, because it keeps faces from being merged and has them listed
    // in glassFaces for the facing test.
    cache.hasGlass = 1;
    RenderPoly back = MakePoly(100);
    // Swapping two corners of the triangle reverses its winding, which turns it away from the eye.
    std::swap(back.v[1], back.v[2]);   // faces away
    RenderPoly away = MakePoly(100, false, 10, POLY_TRANSLUCENT);
    std::swap(away.v[1], away.v[2]);
    BuildMeshCache(cache, mesh, {MakePoly(100), back, MakePoly(200, false, 10, POLY_TRANSLUCENT), away});
    ASSERT_EQ(cache.opaqueBatches.size(), 2u);   // no merging with glass: one per face
    ASSERT_EQ(cache.glassFaces.size(), 2u);

    ks::VulkanModelParams lighting{};
    DrawCachedMesh(cache, &lighting, nullptr);
    ASSERT_EQ(gFrameBatches.size(), 1u);   // the face turned away is not drawn
    // The lighting pointer given to the call reaches the opaque batch and, further down, the
    // translucent one.
    EXPECT_EQ(gFrameBatches[0].parameters, &lighting);
    EXPECT_EQ(gFrameBatches[0].alphaReference, 128.0f / 255.0f);
    EXPECT_EQ(gFrameBatches[0].camera->fogParams[3], 1.0f);
    ASSERT_EQ(gTransparentKeys.size(), 1u);
    EXPECT_EQ(gTransparentKeys[0].depth, 200.0f);
    EXPECT_EQ(gTransparentBatches[0].parameters, &lighting);
    EXPECT_EQ(gTransparentFaceCount, 1u);

    // The same eye: the view's list is reused, even if the faces' data changed.
    const_cast<PreparedFaceList&>(*cache.translucentFaces)[0].centroid.z = 999.0f;
    DrawCachedMesh(cache, nullptr, nullptr);
    EXPECT_EQ(gTransparentKeys.back().depth, 200.0f);
    gViewEye.z = -1.0f;   // the eye moved: evaluated again
    DrawCachedMesh(cache, nullptr, nullptr);
    // The key is the altered centroid's 999, not 1000. Moving the eye triggers the new evaluation
    // but does not enter this depth.
    EXPECT_EQ(gTransparentKeys.back().depth, 999.0f);

    // Without a world or an open list the translucent faces are drawn at once.
    gWorldDataPresent = 0;
    const size_t before = gFrameBatches.size();
    // Drops the keys of the earlier draws, so an empty list afterwards means that this draw added
    // none.
    ClearFrameFaceLists();
    DrawCachedMesh(cache, nullptr, nullptr);
    EXPECT_TRUE(gTransparentKeys.empty());
    // One opaque and one translucent face look towards the eye; the two turned away are skipped.
    EXPECT_EQ(gFrameBatches.size(), before + 2);
    EXPECT_EQ(gFrameBatches.back().geometry, cache.geometry);
}

TEST_F(SceneMeshCache, ReleaseGivesTheGeometryBackAndKeepsKeys)
{
    BuildMeshCache(cache, mesh, {MakePoly(100), MakePoly(100, false, 10, POLY_TRANSLUCENT)});
    // The environment fields are filled by hand with values other than their defaults, so each
    // reset can be seen.
    cache.envGeometry = CreateRetainedGeometry(std::vector<DrawVertex>(3));
    cache.envParams = std::make_shared<ks::VulkanModelParams>();
    cache.lightingParams = std::make_shared<ks::VulkanModelParams>();
    cache.envLightGeneration = 5;
    cache.envKey = {1, 2};
    cache.classified = 1;
    const uint32_t geometry = cache.geometry, env = cache.envGeometry;
    ReleaseMeshGpuCache(cache);
    // The main geometry is queued first and the environment geometry second.
    EXPECT_EQ(uploads->releaseQueue, (std::vector<uint32_t>{geometry, env}));
    EXPECT_EQ(cache.geometry, 0u);
    EXPECT_EQ(cache.envGeometry, 0u);
    EXPECT_TRUE(cache.opaqueBatches.empty());
    EXPECT_TRUE(cache.envKey.empty());
    EXPECT_FALSE(cache.envParams);
    EXPECT_FALSE(cache.keepAlive);
    EXPECT_EQ(cache.envLightGeneration, 0u);
    // Lighting parameters, the classified mark and the face order survive a release, so a later
    // build can reuse the order while its keys hold.
    EXPECT_TRUE(cache.lightingParams);
    EXPECT_EQ(cache.classified, 1);
    EXPECT_FALSE(cache.polyOrder.empty());
}

TEST_F(SceneMeshCache, ResetFrameRenderListsAttachesAndDetachesTheWorld)
{
    std::unique_ptr<RenderWorldHolder> holder(RenderWorldHolder::Create());
    RenderWorld& w = *holder->World();
    w.caches[1].resize(2);
    BuildMeshCache(w.caches[1][1], mesh, {MakePoly(100)});
    // The id is copied now because the reset empties the cache list that holds it.
    const uint32_t geometry = w.caches[1][1].geometry;
    // From here to the counters, lists and globals are given contents, so that finding them empty
    // afterwards means something.
    gLightSnapshotCache[&w].snapshot = std::make_shared<LightSnapshot>();
    gLightSnapshot = std::make_shared<LightSnapshot>();
    AddTransparentFace(1.0f, DrawBatch{}, 0);
    gTriangleBatchHook = SplitEffectTriangles;
    gHiddenFaceCount = gReflectedFaceCount = gTransparentFaceCount = gRippleUpdateCount = 3;
    const uint32_t worldRevision = gWorldRevision, lightRevision = gLightListRevision;

    WORLD_MESH meshes[2] = {};
    const WORLD_MESH_SET set{meshes, 2};
    ResetFrameRenderLists(*holder, &set);
    EXPECT_EQ(gWorldRevision, worldRevision + 1);
    EXPECT_EQ(gLightListRevision, lightRevision + 1);
    EXPECT_EQ(gTriangleBatchHook, nullptr);
    EXPECT_TRUE(gLightSnapshotCache.empty());
    EXPECT_FALSE(gLightSnapshot);
    EXPECT_TRUE(gTransparentKeys.empty());
    EXPECT_TRUE(w.caches[1].empty());
    EXPECT_EQ(uploads->releaseQueue, (std::vector<uint32_t>{geometry}));
    EXPECT_EQ(gHiddenFaceCount + gReflectedFaceCount + gTransparentFaceCount + gRippleUpdateCount, 0u);
    EXPECT_EQ(w.worldMeshSetAttached, 1);
    // The world keeps the pointer to the caller's array, not a copy, so the meshes must outlive
    // the attachment.
    EXPECT_EQ(w.worldMeshSet.meshes, meshes);
    EXPECT_EQ(gWorldDataPresent, 1);

    // A null set detaches the world and clears the world flag again.
    ResetFrameRenderLists(*holder, nullptr);
    EXPECT_EQ(w.worldMeshSetAttached, 0);
    EXPECT_EQ(gWorldDataPresent, 0);
}

TEST_F(SceneMeshCache, DrawPolygonDrawsThreeOrFourCornersWithoutFog)
{
    const float positions[15] = {0, 0, 100, 10, 0, 100, 10, 10, 100, 0, 10, 100, 5, 5, 100};
    DrawVertex vertices[5] = {};
    for (DrawVertex& v : vertices) v.colour = 0x00302010;   // bytes blue 0x10, green 0x20, red 0x30
    gWorldDataPresent = 1;
    // Five corners and two corners are both outside the accepted range of three to four and add no
    // vertices.
    DrawPolygon(positions, vertices, 5, 0, 0);
    DrawPolygon(positions, vertices, 2, 0, 0);
    EXPECT_TRUE(gFrameVertices.empty());
    DrawPolygon(positions, vertices, 4, 300, 1);
    ASSERT_EQ(gFrameBatches.size(), 1u);
    // The four corners become two triangles.
    EXPECT_EQ(gFrameBatches[0].vertexCount, 6u);
    EXPECT_EQ(gFrameBatches[0].cullMode, 0);        // double-sided
    EXPECT_EQ(gFrameBatches[0].texture, 0u);        // page 300: no texture
    EXPECT_EQ(gFrameBatches[0].repeatUv, 1);
    EXPECT_EQ(gFrameBatches[0].camera->fogParams[3], 0.0f);
    // Red and blue change places and the alpha becomes full: 0x00302010 turns into 0xFF102030.
    EXPECT_EQ(gFrameVertices[0].colour, 0xFF102030u);
    EXPECT_EQ(gWorldDataPresent, 1);
}

TEST_F(SceneMeshCache, DynamicModelSetAndCopies)
{
    MODEL a{}, b{};
    SetDynamicModel(&a, true);
    // Adding the same model twice counts once, so the single removal below is enough.
    SetDynamicModel(&a, true);
    EXPECT_TRUE(IsDynamicModel(&a));
    EXPECT_FALSE(IsDynamicModel(&b));
    SetDynamicModel(&a, false);
    EXPECT_FALSE(IsDynamicModel(&a));

    ks::VulkanModelParams src{}, dst{};
    // The 48 values all differ, so an element copied to the wrong place would be noticed.
    for (int i = 0; i < 48; ++i) src.data[i] = float(i);
    src.vertexLights = std::make_shared<std::vector<float>>(8);
    src.lights = std::make_shared<std::vector<float>>(24);
    src.staticLighting = 1;
    CopyModelParams(&dst, &src);
    EXPECT_EQ(std::memcmp(dst.data, src.data, sizeof src.data), 0);
    // The buffers are shared, not duplicated: source and copy point at the same vectors.
    EXPECT_EQ(dst.vertexLights, src.vertexLights);
    EXPECT_EQ(dst.lights, src.lights);
    EXPECT_EQ(dst.staticLighting, 1);

    RenderPoly p = MakePoly(5, true), q{};
    p.params = std::make_shared<ks::VulkanModelParams>();
    CopyRenderPoly(&q, &p);
    EXPECT_EQ(q.params, p.params);
    // Corner 3 exists only in a quad, so this shows that the copy takes the fourth corner too.
    EXPECT_EQ(q.v[3].y, p.v[3].y);
}

} // namespace
