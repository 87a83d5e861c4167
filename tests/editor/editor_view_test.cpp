// The editor view: its projection, the near-plane cut of lines and faces,
// the order of translucent faces, ghosts and back faces, the carousel
// previews, and the object textures it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "editor/editor_state_fixture.h"
#include "editor/editor_track.h"
#include "editor/editor_view.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/render_fixture.h"
#include "render/renderer.h"

using namespace ks_editor;

namespace {

// Runs the editor's drawing calls on a recording renderer and checks what they leave in the global
// frame lists. SetUp opens one frame per test, and the draw calls append their screen vertices to
// gFrameVertices and their batches to gFrameBatches, so a test clears these before it counts. The
// camera, the palette, the textures and the face cache are globals too, which is why tests set the
// camera by hand and TearDown empties the texture slots. The later tests follow a placed model
// from its cached local faces to the scene list.
class EditorView : public kstest::EditorStateTest {
protected:
    void SetUp() override
    {
        kstest::EditorStateTest::SetUp();
        kstest::ResetDrawGlobals();
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        BeginRenderFrame(facade_);
    }
    void TearDown() override
    {
        // The handles are released while the renderer still exists; DestroyRenderer comes only
        // after the loop. Empty slots hold null and are skipped.
        for (size_t i = 0; i < gEditorTextures.size(); ++i)
            if (gEditorTextures[i]) ReleaseTextureHandle(gEditorTextures[i]);
        // Eight empty slots are the resting state: object textures start at index 8, so a list of
        // size 8 holds none of them.
        gEditorTextures.assign(8, nullptr);
        DestroyRenderer(facade_);
        kstest::ResetDrawGlobals();
        kstest::EditorStateTest::TearDown();
    }
    // A camera looking straight along +z from (0, 0, -1000).
    static void SimpleCamera()
    {
        // Without yaw and pitch the view axes match the world axes, and depth is world z + 1000.
        // The near plane at depth 110 therefore lies at world z = -890, and a point at z = -950
        // has depth 50 and is cut.
        gEditorYaw = gEditorPitch = 0.0f;
        gEditorDistance = 1000.0f;
        gEditorFocusX = gEditorFocusZ = 0.0f;
        gEditorProjScale = 540.0f;
        gEditorProjCentreX = 320.0f;
        gEditorProjCentreY = 240.0f;
    }
    // Builds a face whose corners share one colour. The order of the points is kept, as it decides
    // which way the face looks. The list must fit the fixed arrays of Face; the tests pass three
    // or four points.
    static Face MakeFace(std::initializer_list<VECTOR3> points, uint32_t colour = 0xFF808080u, int32_t flags = 0)
    {
        Face f;
        f.count = int32_t(points.size());
        int i = 0;
        for (const VECTOR3& p : points) {
            f.positions[i] = p;
            f.colours[i++] = colour;
        }
        f.flags = flags;
        return f;
    }
    RendererFacade facade_;
};

// A static model of the palette with a textured face; its faces are then in
// the cache, which is emptied again.
const Decoration* FindTexturedModel()
{
    // The pointer handed back points into gEditorPalette itself, so it holds only as long as the
    // palette is not changed. Tests copy the model before they move it.
    for (const Decoration& d : gEditorPalette) {
        if (d.category != 2 || d.texturePath.empty()) continue;
        bool textured = false;
        // Asking for the faces loads the model's texture as a side effect, and a texturePage of 8
        // or more shows that it got an object slot.
        for (const Face& f : GetDecorationFaces(d, false)) textured = textured || f.texturePage >= 8;
        if (textured) {
            // Undoes that loading, also for models tried earlier in the loop, so that the caller
            // sees the first load happen again. Textures, names and cached faces go together: a
            // cached face keeps the index of its texture and would point past the shortened list.
            for (size_t i = 8; i < gEditorTextures.size(); ++i)
                if (gEditorTextures[i]) ReleaseTextureHandle(gEditorTextures[i]);
            gEditorTextures.assign(8, nullptr);
            gEditorTextureNames.assign(8, std::wstring());
            gEditorFaceCache.clear();
            return &d;
        }
    }
    // No textured model in the palette gives null, which the callers turn into a test failure.
    return nullptr;
}

TEST_F(EditorView, ProjectionAtTheDefaultCamera)
{
    gEditorYaw = 0.15f;
    gEditorPitch = 0.85f;
    gEditorDistance = 8500.0f;
    gEditorFocusX = gEditorFocusZ = 7000.0f;
    // The expected values are in view space, before the division by depth. The offset from the
    // focus is turned by yaw, then by pitch, and the distance is added to z. For (8000, 0, 7000)
    // the offset is 1000 along x: x = 1000 cos 0.15 = 988.771, y = -1000 sin 0.15 sin 0.85 =
    // -112.270, z = 8500 + 1000 sin 0.15 cos 0.85 = 8598.627.
    struct Case {
        VECTOR3 world;
        float x, y, z;
    } cases[] = {
        {{7000, 0, 7000}, 0.0f, 0.0f, 8500.0f},
        {{7000, -1000, 7000}, 0.0f, -659.983f, 7748.720f},
        {{8000, 0, 7000}, 988.771f, -112.270f, 8598.627f},
        {{7000, 0, 8000}, -149.438f, -742.846f, 9152.571f},
        {{6000, 125, 7000}, -988.771f, 194.768f, 8495.283f},
    };
    for (const Case& c : cases) {
        const ViewVertex p = ProjectEditorPoint(0xFF112233u, c.world.x, c.world.y, c.world.z, 0.25f, 0.75f);
        EXPECT_NEAR(p.x, c.x, 0.01f) << c.world.x << " " << c.world.y << " " << c.world.z;
        EXPECT_NEAR(p.y, c.y, 0.01f) << c.world.x << " " << c.world.y << " " << c.world.z;
        EXPECT_NEAR(p.z, c.z, 0.01f) << c.world.x << " " << c.world.y << " " << c.world.z;
        EXPECT_EQ(p.colour, 0xFF112233u);
        EXPECT_EQ(p.u, 0.25f);
        EXPECT_EQ(p.v, 0.75f);
    }
    // The screen step divides by depth: x = 988.771 * 540 / 8598.627 + 320, about 382.1. Here z =
    // 1 - 100 / depth grows towards 1 with distance, and w is the reciprocal of the depth. The
    // scale 540 and centre 320 are not set in this test, so they must be the values the fixture
    // starts with.
    const DrawVertex s = ToScreenVertex(ProjectEditorPoint(0, 8000, 0, 7000, 0, 0));
    EXPECT_NEAR(s.x, 988.771f * 540.0f / 8598.627f + 320.0f, 0.01f);
    EXPECT_NEAR(s.z, 1.0f - 100.0f / 8598.627f, 1e-6f);
    EXPECT_NEAR(s.w, 1.0f / 8598.627f, 1e-9f);
    EXPECT_EQ(s.fog, 0xFF000000u);
}

TEST_F(EditorView, LerpMixesColourChannelsAndTruncates)
{
    ViewVertex a, b;
    a.colour = 0xFF000010u;
    b.colour = 0x00FF0020u;
    a.z = 0;
    b.z = 100;
    // A quarter of the way from a to b, each channel on its own: alpha 255 * 0.75 = 191.25 gives
    // BF, red 255 * 0.25 = 63.75 gives 3F where rounding would give 40, and blue goes from 16 to
    // 20, which is 14 in hex.
    const ViewVertex m = LerpProjectedVertex(a, b, 0.25f);
    EXPECT_EQ(m.colour, 0xBF3F0014u);
    EXPECT_FLOAT_EQ(m.z, 25.0f);
}

TEST_F(EditorView, FacesAreCutAtTheNearPlane)
{
    SimpleCamera();
    // Cutting off one corner puts two new ones in its place. The triangle becomes a fan of 4
    // corners, 2 triangles and 6 vertices; the quad becomes 5 corners, 3 triangles and 9 vertices.
    // A face wholly behind the plane leaves nothing.
    struct Case {
        const char* name;
        Face face;
        size_t frameVertices;   // a fan of n vertices draws n - 2 triangles
    } cases[] = {
        {"triangle, one vertex behind", MakeFace({{-100, 0, 0}, {100, 0, 0}, {0, 0, -950}}), 3 * 2},
        {"quad, one vertex behind", MakeFace({{-100, 0, 0}, {100, 0, 0}, {100, 0, -950}, {-100, 0, 200}}), 3 * 3},
        {"quad, wholly behind", MakeFace({{-100, 0, -950}, {100, 0, -950}, {100, 0, -960}, {-100, 0, -970}}), 0},
        {"quad, in front", MakeFace({{-100, 0, 0}, {100, 0, 0}, {100, 0, 100}, {-100, 0, 100}}), 3 * 2},
    };
    for (const Case& c : cases) {
        // DrawEditorFaces appends, so without clearing the count would include the earlier cases.
        gFrameVertices.clear();
        gFrameBatches.clear();
        DrawEditorFaces({c.face}, false, false);
        EXPECT_EQ(gFrameVertices.size(), c.frameVertices) << c.name;
        // Screen z rises with depth, so 1 - 100 / 110, about 0.091, is the smallest value a vertex
        // on or beyond the near plane can have. The small margin allows for float rounding.
        for (const DrawVertex& v : gFrameVertices) EXPECT_GE(v.z, 1.0f - 100.0f / 110.0f - 1e-5f) << c.name;
    }
    std::vector<ViewVertex> polygon(3);
    polygon[0].z = 200;
    polygon[1].z = 300;
    polygon[2].z = 50;
    // The corners at depth 200 and 300 stay in front as the first two. The edge from 300 to 50 and
    // the closing edge from 50 back to 200 each cross the plane and give one new corner, at
    // indices 2 and 3.
    const std::vector<ViewVertex> cut = ClipAtNearPlane(polygon);
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_FLOAT_EQ(cut[2].z, 110.0f);
    EXPECT_FLOAT_EQ(cut[3].z, 110.0f);
}

TEST_F(EditorView, LinesBehindTheEyeAreNotDrawn)
{
    SimpleCamera();
    gFrameVertices.clear();
    // The ends have depths -500 and -1000, so no part of this line reaches the near plane.
    DrawEditorLine(0xFFFFFFFFu, {0, 0, -1500}, {100, 0, -2000});
    EXPECT_TRUE(gFrameVertices.empty());
    // This line runs from depth -500 to 1000, so its front part must survive. The list needs no
    // clearing, since the check above found it empty. Six vertices are two triangles for the one
    // segment.
    DrawEditorLine(0xFFFFFFFFu, {0, 0, -1500}, {100, 50, 0});
    ASSERT_EQ(gFrameVertices.size(), 6u) << "one segment, cut at the near plane";
    for (const DrawVertex& v : gFrameVertices) EXPECT_GE(v.z, 1.0f - 100.0f / 110.0f - 1e-5f);
}

TEST_F(EditorView, TranslucentFacesAreDrawnFarthestFirstInAStableOrder)
{
    SimpleCamera();
    // The low byte of each colour serves as a name for the face, so the order of drawing can be
    // read back from the vertices.
    const Face nearA = MakeFace({{-100, 0, 0}, {0, -100, 0}, {100, 0, 0}}, 0xFF000001u, 4);
    const Face nearB = MakeFace({{-50, 0, 0}, {0, -50, 0}, {50, 0, 0}}, 0xFF000002u, 4);
    // The depths under SimpleCamera are 1000 for nearA and nearB, 1500 for far and 1900 for
    // opaque. The equal depths of the first two test the tie: they must keep the order in which
    // they were passed.
    const Face far = MakeFace({{-100, 0, 500}, {0, -100, 500}, {100, 0, 500}}, 0xFF000003u, 4);
    const Face opaque = MakeFace({{-100, 0, 900}, {0, -100, 900}, {100, 0, 900}}, 0xFF000004u, 0);
    gFrameVertices.clear();
    DrawEditorFaces({nearA, nearB, far, opaque}, false, false);
    ASSERT_EQ(gFrameVertices.size(), 12u);
    const uint32_t order[4] = {4, 3, 1, 2};
    // Each face is one triangle of three vertices, so vertex 3 * i belongs to the i-th face drawn.
    // The opaque face is passed last and expected first.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(gFrameVertices[size_t(3 * i)].colour & 0xFFu, order[i]) << i;

    gFrameVertices.clear();
    // As ghosts, the faces lose their own colours: each vertex carries kEditorGhostColour.
    DrawEditorFaces({nearA, far}, true, false);
    ASSERT_EQ(gFrameVertices.size(), 6u);
    for (const DrawVertex& v : gFrameVertices) EXPECT_EQ(v.colour, kEditorGhostColour);
}

TEST_F(EditorView, BackFacesAreCulledUnlessDoubleSided)
{
    SimpleCamera();
    // Both faces have the same three points in opposite order, so only the winding can make the
    // difference between drawn and culled.
    const Face away = MakeFace({{100, 0, 0}, {0, 0, 0}, {0, 100, 0}});
    const Face toward = MakeFace({{0, 100, 0}, {0, 0, 0}, {100, 0, 0}});
    Face doubleSided = away;
    // Flag value 2 marks the face as double-sided. It is a copy of the face that looks away, so
    // without the flag it would be culled.
    doubleSided.flags = 2;
    struct Case {
        const Face* face;
        bool cull;
        size_t vertices;
    } cases[] = {{&away, true, 0}, {&away, false, 3}, {&toward, true, 3}, {&doubleSided, true, 3}};
    for (const Case& c : cases) {
        gFrameVertices.clear();
        DrawEditorFaces({*c.face}, false, c.cull);
        EXPECT_EQ(gFrameVertices.size(), c.vertices);
    }
}

TEST_F(EditorView, PreviewOutsideTheCanvasChangesNothing)
{
    // Values that differ from the usual camera and draw state, so that a preview which put back
    // defaults instead of the saved values would be noticed.
    gEditorFocusX = 123.0f;
    gEditorYaw = 0.4f;
    gEditorProjScale = 600.0f;
    gDrawState.depthTest = 0;
    gDrawState.alphaReference = 7;
    SetViewport(10, 20, 30, 40, 0, 0);
    const DrawState before = gDrawState;
    const std::vector<Face> faces = {MakeFace({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}})};
    gFrameVertices.clear();
    gFrameBatches.clear();
    // The first preview spans y from -300 to -50 and ends above the canvas; the second starts at
    // 480, just below it. The third lies inside but has no faces. All three must return before
    // they touch the viewport.
    DrawFacePreview(100, -300, 200, 250, {}, faces);
    DrawFacePreview(100, 480, 200, 250, {}, faces);
    DrawFacePreview(100, 100, 200, 250, {}, {});
    EXPECT_TRUE(gFrameVertices.empty());
    EXPECT_TRUE(gFrameBatches.empty());
    EXPECT_EQ(std::memcmp(&before, &gDrawState, sizeof before), 0);
    EXPECT_EQ(gViewportRect[0], 10.0f);
    EXPECT_EQ(gViewportRect[3], 40.0f);
    EXPECT_EQ(gEditorFocusX, 123.0f);
    EXPECT_EQ(gEditorYaw, 0.4f);
    EXPECT_EQ(gEditorProjScale, 600.0f);

    // Drawn inside the canvas it uses its own viewport and puts everything back.
    DrawFacePreview(100, 100, 200, 250, {}, faces);
    EXPECT_FALSE(gFrameVertices.empty());
    ASSERT_FALSE(gFrameBatches.empty());
    // The batch keeps the viewport it was drawn with as edges: left 100 and right 100 + 200 = 300.
    EXPECT_EQ(gFrameBatches.back().viewport[0], 100.0f);
    EXPECT_EQ(gFrameBatches.back().viewport[2], 300.0f);
    // The viewport set before the call is not what comes back: after a preview is drawn it covers
    // the whole window, which a right edge of 0 stands for. Camera values and draw state do return
    // to what they were.
    EXPECT_EQ(gViewportRect[2], 0.0f) << "the whole window again";
    EXPECT_EQ(gEditorFocusX, 123.0f);
    EXPECT_EQ(gEditorProjScale, 600.0f);
    EXPECT_EQ(std::memcmp(&before, &gDrawState, sizeof before), 0);
}

TEST_F(EditorView, ObjectFacesAreCachedByModelAndMovedIntoTheWorld)
{
    const Decoration* model = FindTexturedModel();
    ASSERT_NE(model, nullptr);
    Decoration a = *model, b = *model;
    a.position = {1000, -250, 2000};
    b.position = {5000, 0, 0};
    b.yawSteps = 2;
    const std::vector<Face> fa = GetDecorationFaces(a, false);
    // Counted after the first object is built and before the second, so any texture loaded again
    // for b would show as growth.
    const size_t textures = gEditorTextures.size();
    const std::vector<Face> fb = GetDecorationFaces(b, false);
    // The two objects differ in position and yaw but share one entry, so neither is part of the
    // cache key. The entry holds the model's local points, and the placement is applied to the
    // faces handed out.
    EXPECT_EQ(gEditorFaceCache.size(), 1u);
    EXPECT_EQ(gEditorTextures.size(), textures) << "loaded once";
    // Names and textures are parallel lists, where the same index means the same texture.
    EXPECT_EQ(gEditorTextures.size(), gEditorTextureNames.size());
    EXPECT_GT(textures, 8u);
    ASSERT_EQ(fa.size(), fb.size());
    ASSERT_FALSE(fa.empty());
    const VECTOR3 local = gEditorFaceCache.begin()->second[0].positions[0];
    EXPECT_FLOAT_EQ(fa[0].positions[0].x, local.x + 1000);
    EXPECT_FLOAT_EQ(fa[0].positions[0].y, local.y - 250);
    EXPECT_GE(fa[0].texturePage, 8);
    EXPECT_NE(gEditorTextures[size_t(fa[0].texturePage)], nullptr);
}

TEST_F(EditorView, TheHundredTwentyNinthTextureReleasesObjectTextures)
{
    const Decoration* model = FindTexturedModel();
    ASSERT_NE(model, nullptr);
    gEditorTrack.objects = {*model};
    gEditorTrack.objects[0].position = {3000, 0, 3000};

    // Static because the release callback is a lambda without captures, as a plain function
    // pointer needs, and it can reach only a variable of static lifetime. It is set to 0
    // separately, since a static keeps its value when the test is repeated in one process.
    static int released;
    released = 0;
    // Fills both lists up to n entries. The fillers' release callback only counts, so the test can
    // tell how many handles were let go.
    auto fill = [](size_t n) {
        while (gEditorTextures.size() < n) {
            TextureHandle* h = CreateTextureHandle(1, 1, nullptr, false, false);
            h->release = [](TextureHandle*) { ++released; };
            gEditorTextures.push_back(h);
            gEditorTextureNames.push_back(L"filler" + std::to_wstring(gEditorTextures.size()));
        }
    };
    // 128 slots are the 8 fixed ones plus 120 fillers, the largest number that is still kept.
    fill(128);
    // A planted entry that belongs to no object. The later check for a cache of size 1 shows that
    // it was thrown out.
    gEditorFaceCache["some|key|-1"] = {};
    ReleaseObjectTextures();
    EXPECT_EQ(gEditorTextures.size(), 128u) << "128 are kept";
    EXPECT_EQ(released, 0);

    // One texture more crosses the limit. All slots from 8 up are then released, 129 - 8 = 121,
    // and not just the surplus one.
    fill(129);
    ReleaseObjectTextures();
    EXPECT_EQ(released, 121) << "every object texture was released";
    EXPECT_EQ(gEditorFaceCache.size(), 1u) << "only the placed object's model again";
    // The scene is rebuilt in the same call, so the placed object's model loads its textures again
    // behind the first eight slots. The upper bound of 20 leaves room for a model with several
    // textures.
    EXPECT_GT(gEditorTextures.size(), 8u);
    EXPECT_LT(gEditorTextures.size(), 20u);
    EXPECT_EQ(gEditorTextures.size(), gEditorTextureNames.size());
    for (size_t i = 8; i < gEditorTextureNames.size(); ++i)
        EXPECT_EQ(gEditorTextureNames[i].find(L"filler"), std::wstring::npos);
    EXPECT_FALSE(gEditorSceneFaces.empty());
}

TEST_F(EditorView, SceneFacesHoldTheTrackThenItsObjects)
{
    // Built without objects first, to learn how many faces the track alone contributes.
    RebuildSceneFaces();
    const size_t track = gEditorSceneFaces.size();
    EXPECT_GT(track, 0u) << "empty cells and the room";
    const Decoration* model = nullptr;
    // Keeps the first model of category 2; later ones leave the pointer as it is.
    for (const Decoration& d : gEditorPalette)
        if (d.category == 2) model = model ? model : &d;
    ASSERT_NE(model, nullptr);
    gEditorTrack.objects = {*model};
    RebuildSceneFaces();
    const size_t one = GetDecorationFaces(*model, false).size();
    EXPECT_EQ(gEditorSceneFaces.size(), track + one);

    // A model that does not build is left out; the objects after it still show.
    Decoration missing = *model;
    // The model that cannot be built stands first in the list, so a rebuild that stopped there
    // would also lose the good object behind it and the count would come out too small.
    missing.modelPath = "models/no_such_model.m";
    gEditorTrack.objects = {missing, *model};
    EXPECT_NO_THROW(RebuildSceneFaces());
    EXPECT_EQ(gEditorSceneFaces.size(), track + one);
}

} // namespace
