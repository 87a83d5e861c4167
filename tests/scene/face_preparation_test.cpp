// World face preparation: one polygon to one batch, lists of polygons with the
// parallel vertex building, and the frame transparency list with its jobs,
// flushes and effect-triangle hook.
#include "scene/face_preparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/random.h"
#include "render/renderer.h"
#include "scene_fixture.h"

namespace {

using kstest::MakePoly;

// The alpha reference 128 as a fraction of 255. Tests compare it exactly, so it has to come from
// the same float division as the value under test.
constexpr float kRef128 = 128.0f / 255.0f;

// Puts r in the lowest byte and a in the highest: Packed(30, 20, 10, 255) is 0xFF0A141E. The parts
// are not masked, so a value above 255 would spill into the next one.
uint32_t Packed(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Stricter than comparing members: padding bytes and the sign of a zero count too.
bool SameBytes(const void* a, const void* b, size_t n)
{
    return std::memcmp(a, b, n) == 0;
}

// ---- BuildPolyBatch ---------------------------------------------------------------

class ScenePolyBatch : public kstest::SceneFrameTest {
protected:
    DrawBatch batch{};
    DrawVertex v[6] = {};
    void Build(const RenderPoly& p, bool blended, bool additive = false, bool forceTranslucent = false)
    {
        // A triangle fills three of the six vertices, so clearing them keeps those of an earlier
        // quad from showing through. The batch is not cleared, which means a field that one build
        // fails to set keeps its last value and can fail the next check.
        std::memset(v, 0, sizeof v);
        BuildPolyBatch(p, blended, &batch, v, additive, forceTranslucent, nullptr);
    }
    // Texture id 7 on a page of 64 by 64 texels, the size behind the two-texel case of the atlas
    // test.
    TextureHandle texture{nullptr, 7, 64, 64, 0, 0, 1};
};

TEST_F(ScenePolyBatch, StateTable)
{
    struct Case {
        const char* name;
        uint32_t flags;
        bool blended, additive, force;
        int32_t blend;
        uint8_t depthWrite;
        float alphaReference;
        int32_t translucency;
    };
    // The blend mode follows the arguments of the call: an additive face stays opaque unless the
    // call blends. Vertex alpha follows the translucent flag or the force argument, and brings the
    // alpha reference down to 0. An additive call ignores the translucent flag, so vertex alpha
    // stays off and the reference stays at 128 / 255.
    const Case cases[] = {
        {"opaque", 0, false, false, false, BLEND_MODE_OPAQUE, 1, kRef128, 0},
        {"translucent, blended", POLY_TRANSLUCENT, true, false, false, BLEND_MODE_ALPHA, 0, 0.0f, 1},
        {"opaque face blended", 0, true, false, false, BLEND_MODE_ALPHA, 0, kRef128, 0},
        {"additive face blended", POLY_ADDITIVE | POLY_TRANSLUCENT, true, false, false, BLEND_MODE_ADDITIVE, 0, 0.0f, 1},
        {"additive face not blended", POLY_ADDITIVE, false, false, false, BLEND_MODE_OPAQUE, 1, kRef128, 0},
        {"additive call", POLY_TRANSLUCENT, false, true, false, BLEND_MODE_ADDITIVE, 0, kRef128, 0},
        {"forced translucent", 0, false, false, true, BLEND_MODE_OPAQUE, 1, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(MakePoly(100, false, 10, c.flags), c.blended, c.additive, c.force);
        EXPECT_EQ(batch.blendMode, c.blend);
        EXPECT_EQ(batch.depthTest, 1);
        EXPECT_EQ(batch.depthWrite, c.depthWrite);
        EXPECT_EQ(batch.alphaReference, c.alphaReference);
        EXPECT_EQ(batch.useVertexAlpha, c.translucency);
        EXPECT_EQ(batch.vertexCount, 3u);
        EXPECT_EQ(batch.cullMode, 1);
    }

    // Cull direction, overlay, silhouette.
    RenderPoly p = MakePoly(100);
    // The same polygon is changed step by step from here. A mirror copy reverses the cull
    // direction from 1 to 2, a winding flip reverses it back to 1, and a double-sided face turns
    // culling off whatever the other two say.
    p.mirrorCopy = 1;
    Build(p, false);
    EXPECT_EQ(batch.cullMode, 2);
    p.windingFlip = 1;
    Build(p, false);
    EXPECT_EQ(batch.cullMode, 1);
    p.flags |= POLY_DOUBLE_SIDED;
    Build(p, false);
    EXPECT_EQ(batch.cullMode, 0);
    // A global switch, not a property of the polygon, so it is put back before the silhouette
    // check.
    gOverlayNoDepth = 1;
    Build(p, false);
    EXPECT_EQ(batch.depthTest, 0);
    gOverlayNoDepth = 0;

    // A silhouette draws black with an additive blend: adding black leaves the colours behind it
    // as they were, while depth is still written. The alpha of 200 survives, and the reference of
    // 1 / 255 lets even faint texels count.
    gSilhouetteMode = 1;
    Build(MakePoly(100, false, 10, 0, 10, 20, 30, 200), false);
    EXPECT_EQ(batch.blendMode, BLEND_MODE_ADDITIVE);
    EXPECT_EQ(batch.depthWrite, 1);
    EXPECT_EQ(batch.alphaReference, 1.0f / 255.0f);
    EXPECT_EQ(batch.useVertexAlpha, 1);
    EXPECT_EQ(v[0].colour, Packed(0, 0, 0, 200));
}

TEST_F(ScenePolyBatch, VerticesOfAQuadAndTheirColourAndFog)
{
    RenderPoly p = MakePoly(100, true, 10, 0, 10, 20, 30, 255);
    p.v[2].colour[2] = 300.0f;   // held to 255
    p.v[3].colour[1] = 20.5f;    // to the even neighbour
    p.texture = &texture;
    // Without model parameters the builder takes positions and colours from the polygon itself
    // instead of the lit vertex list.
    p.params = nullptr;
    Build(p, false);
    EXPECT_EQ(batch.vertexCount, 6u);
    EXPECT_EQ(batch.texture, 7u);
    // A quad becomes the triangles 0, 1, 2 and 0, 2, 3. Output vertex 2 is therefore corner 2,
    // with the colour held to 255, and output vertex 5 is corner 3, with the rounded one.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, p.v[order[i]].x) << i;
        EXPECT_EQ(v[i].y, p.v[order[i]].y) << i;
        EXPECT_EQ(v[i].u, p.v[order[i]].u) << i;
        // A w of 0 marks a world position that the camera still has to project.
        EXPECT_EQ(v[i].w, 0.0f) << i;
    }
    EXPECT_EQ(v[0].colour, Packed(30, 20, 10, 255));   // red and blue exchanged
    EXPECT_EQ(v[2].colour, Packed(255, 20, 10, 255));
    EXPECT_EQ(v[5].colour, Packed(30, 20, 10, 255));

    // Height fog with the fog colour's red and blue exchanged; a mirror copy
    // keeps its stored value; glow draws without fog colour.
    gWorldMirror.vertFogStart = -100.0f;
    gWorldMirror.vertFogScale = 0.5f;
    // Stored as 0x112233 and expected as 0x332211 in the low three bytes of the vertex fog, below
    // the fog amount in the top byte.
    gDrawState.fogColour = 0x112233;
    Build(MakePoly(100, false, 10), false);
    EXPECT_EQ(v[0].fog, (50u << 24) | 0x332211u);   // (0 + 100) * 0.5
    EXPECT_EQ(v[2].fog, (55u << 24) | 0x332211u);   // y = 10
    RenderPoly copy = MakePoly(100);
    copy.mirrorCopy = 1;
    // The stored 300 is held to 255. The height formula would give 50 for this corner, so the
    // check also shows that it was not used.
    copy.v[0].fog = 300.0f;
    Build(copy, false);
    EXPECT_EQ(v[0].fog >> 24, 255u);
    // The amount of 50 stays in the top byte while the colour below it becomes 0, so fog weakens a
    // glow without adding its own colour.
    Build(MakePoly(100), false, true);
    EXPECT_EQ(v[0].fog, 50u << 24);
}

TEST_F(ScenePolyBatch, AtlasRectangle)
{
    struct Case {
        const char* name;
        float u0, u1, v0, v1;
        bool additive;
        uint8_t repeat;
        bool clamped;
    };
    // The rectangle is wanted where the texture coordinates cover just a part of the page, so that
    // sampling can be held inside that part. A span of 0.1 to 0.125 is 1.6 of 64 texels, below the
    // least size of two. One full axis does not prevent it, as the narrow column shows, but two
    // do.
    const Case cases[] = {
        {"part of the page", 0.1f, 0.6f, 0.1f, 0.6f, false, 0, true},
        {"the whole page", 0.0f, 1.0f, 0.0f, 1.0f, false, 0, false},
        {"a narrow column of the page", 0.5f, 0.6f, 0.0f, 1.0f, false, 0, true},
        {"below two texels", 0.1f, 0.125f, 0.1f, 0.6f, false, 0, false},
        {"outside 0..1", -0.1f, 0.6f, 0.1f, 0.6f, false, 0, false},
        {"repeating texture", 0.1f, 0.6f, 0.1f, 0.6f, false, 1, false},
        {"additive call", 0.1f, 0.6f, 0.1f, 0.6f, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderPoly p = MakePoly(100, true);
        // The corners run round the rectangle, so corner 0 holds the smallest coordinates and
        // corner 2 the largest.
        const float uv[4][2] = {{c.u0, c.v0}, {c.u1, c.v0}, {c.u1, c.v1}, {c.u0, c.v1}};
        for (int k = 0; k < 4; ++k) {
            p.v[k].u = uv[k][0];
            p.v[k].v = uv[k][1];
        }
        // The polygon points at the handle shared by the whole fixture, so the flag is set afresh
        // for each case.
        texture.repeat = c.repeat;
        p.texture = &texture;
        Build(p, false, c.additive);
        const float want[4] = {c.u0, c.v0, c.u1, c.v1};
        // The six vertices must carry the same rectangle, since a difference would be interpolated
        // across the face. Four zeros mean that no rectangle applies.
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(v[i].atlas[k], c.clamped ? want[k] : 0.0f) << i << " " << k;
    }
}

TEST_F(ScenePolyBatch, OpacityFadePlaneAndFogDarkening)
{
    // The fade plane through the eye facing the view: a corner 1000 units in
    // front has f2 = 0.4, s = 0.352.
    gFadePlane = {{0, 0, 0}, {0, 0, -1}, 1000.0f};
    // The factor is the smooth step of f2: 0.4 * 0.4 * (3 - 2 * 0.4) = 0.352.
    Build(MakePoly(1000, false, 10, 0, 10, 20, 30, 255), false);
    EXPECT_EQ(v[0].colour >> 24, 90u);   // 255 * 0.352 = 89.76
    // Beyond distance + 3000 it fades again: 4500 gives f1 = 0.5.
    Build(MakePoly(4500), false);
    EXPECT_EQ(v[0].colour >> 24, 128u);  // 127.5 to the even neighbour
    // Glow fades the colour instead of the alpha.
    Build(MakePoly(4500, false, 10, 0, 10, 20, 30, 255), false, true);
    // With an additive blend the colour decides how much is added, so it is the colour that is
    // halved, from 30, 20, 10 to 15, 10, 5, and the alpha stays at 255.
    EXPECT_EQ(v[0].colour, Packed(15, 10, 5, 255));
    // A mirror copy measures from its reflected height (2h - y).
    gMirrorHeight = 500.0f;
    gFadePlane = {{0, 0, 0}, {0, -1, 0}, 1000.0f};
    // The corner at height 0 reflects to 2 * 500 - 0 = 1000 along the plane's axis, the same
    // distance as in the first check, and so gets the same alpha of 90.
    RenderPoly copy = MakePoly(100);
    copy.mirrorCopy = 1;
    Build(copy, false);
    EXPECT_EQ(v[0].colour >> 24, 90u);   // y' = 1000
    // An empty plane switches the fade off; otherwise it would mix into the opacity results below.
    gFadePlane = FADE_PLANE{};

    // The global opacity scales alpha; translucent faces drawn without a world
    // are darkened by their fog value.
    gModelOpacity = 0.5f;
    RenderPoly p = MakePoly(100, false, 10, 0, 100, 100, 100, 200);
    // 51 is a fifth of 255, so the colour drops from 100 to 80. The opacity of 0.5 takes the alpha
    // from 200 to 100 and turns vertex alpha on, although the polygon has no translucent flag.
    p.v[0].fog = 51.0f;
    Build(p, true);
    EXPECT_EQ(batch.useVertexAlpha, 1);
    EXPECT_EQ(v[0].colour, Packed(80, 80, 80, 100));
    // With a world present the darkening stops and the colour returns to 100; the opacity still
    // applies.
    gWorldDataPresent = 1;
    Build(p, true);
    EXPECT_EQ(v[0].colour, Packed(100, 100, 100, 100));
}

TEST_F(ScenePolyBatch, ShaderLitAndShaderEnvironmentVertices)
{
    auto params = std::make_shared<ks::VulkanModelParams>();
    RenderPoly p = MakePoly(100, true);
    p.params = params;
    p.sourceIndex = 1;
    // The lit list holds four entries for each source polygon, so polygon 1 reads entries 4 to 7.
    // Eight entries cover polygons 0 and 1, which is why index 2 below must raise an error rather
    // than read past the end.
    gLitPolyVertices.resize(8);
    for (uint32_t k = 0; k < 4; ++k) gLitPolyVertices[4 + k] = {float(k), 2.0f, 3.0f, 0xAABBCCDDu, 40 + k};
    Build(p, false);
    EXPECT_EQ(batch.parameters, params.get());
    EXPECT_EQ(v[5].x, 3.0f);
    EXPECT_EQ(v[5].colour, 0xAABBCCDDu);
    // The vertex number is stored as -1 - index: corner 3 has index 43 and w -44. The result stays
    // negative even for index 0, which keeps it apart from world positions with w 0.
    EXPECT_EQ(v[5].w, -1.0f - 43.0f);
    p.envLayer = 1;
    Build(p, false);
    // An environment layer makes the lit colour opaque by replacing its alpha 0xAA with 0xFF, and
    // marks the vertex with -1 in the last atlas value. With keepAlpha set the lit alpha goes
    // through unchanged.
    EXPECT_EQ(v[0].colour, 0xFFBBCCDDu);
    EXPECT_EQ(v[0].atlas[3], -1.0f);
    p.keepAlpha = 1;
    Build(p, false);
    EXPECT_EQ(v[0].colour, 0xAABBCCDDu);

    p.sourceIndex = 2;   // no entries for polygon 2
    EXPECT_EQ(kstest::SceneErrorText([&] { Build(p, false); }), "Invalid lit polygon vertex");

    RenderPoly env = MakePoly(100);
    env.shaderEnv = 1;
    env.envLayer = 1;
    env.params = params;
    // The three normal parts differ in value, so a swapped or negated one would show. They travel
    // in u, v and the first atlas value, since this path passes the normal on instead of finished
    // texture coordinates.
    env.v[1].nx = 0.25f;
    env.v[1].ny = -0.5f;
    env.v[1].nz = 0.75f;
    Build(env, false, true);
    EXPECT_EQ(v[1].w, -1.0f);
    EXPECT_EQ(v[1].u, 0.25f);
    EXPECT_EQ(v[1].v, -0.5f);
    EXPECT_EQ(v[1].atlas[0], 0.75f);
}

TEST_F(ScenePolyBatch, RetainedPolygonsOnlyFillTheBatch)
{
    RenderPoly p = MakePoly(100, true);
    p.geometry = 12;
    p.firstRetainedVertex = 60;
    // The null vertex pointer is deliberate: the vertices already exist, so the builder must write
    // none and take the range from the polygon. A quad still counts six vertices.
    BuildPolyBatch(p, true, &batch, nullptr, false, false, nullptr);
    EXPECT_EQ(batch.geometry, 12u);
    EXPECT_EQ(batch.firstVertex, 60u);
    EXPECT_EQ(batch.vertexCount, 6u);
}

// ---- DrawRenderPolys --------------------------------------------------------------

class SceneDrawRenderPolys : public kstest::SceneFrameTest {};

// n visible polygons of mixed kinds, all opaque so that no sorting changes
// their order.
std::vector<RenderPoly> MixedPolys(size_t n)
{
    std::vector<RenderPoly> polys;
    // A fixed seed makes the list repeatable. The compiler may evaluate the three calls to Next in
    // any order, which does no harm because both builds read the same finished list.
    ks::RandomStream random{42};
    for (size_t i = 0; i < n; ++i) {
        RenderPoly p = MakePoly(100.0f + float(i % 97), (i % 3) == 0, 5.0f + float(i % 7), (i % 5) == 0 ? POLY_DOUBLE_SIDED : 0,
                                float(random.Next() % 256), float(random.Next() % 256), float(random.Next() % 256));
        // Moves each polygon by its number, so that two polygons swapped by a parallel build
        // cannot have the same bytes.
        for (RenderPolyVertex& v : p.v) v.x += float(i);
        polys.push_back(p);
    }
    return polys;
}

// The lists the same polygons give when built one by one on this thread.
void BuildOneByOne(const std::vector<RenderPoly>& polys, std::vector<DrawVertex>& vertices,
                   std::vector<DrawBatch>& batches)
{
    CameraUniforms camera;
    FillCameraUniforms(&camera, 0.0f);
    // The batches hold this pointer, and the test compares them byte by byte. Both builds
    // therefore need the same address for equal uniforms.
    const CameraUniforms* uniforms = InternCameraUniforms(camera);
    for (const RenderPoly& p : polys) {
        DrawBatch b{};
        // The room reserved has to match what BuildPolyBatch writes: two triangles for a quad, one
        // otherwise.
        DrawVertex* out = ReserveDrawVertices(p.vertexCount == 4 ? 6 : 3, &b.firstVertex);
        const uint32_t first = b.firstVertex;
        BuildPolyBatch(p, false, &b, out, false, false, uniforms);
        // BuildPolyBatch fills the batch and can set firstVertex, as it does for retained
        // polygons, so the reserved offset is put back before the batch is submitted.
        b.firstVertex = first;
        SubmitDrawBatch(b);
    }
    // Copies, because the caller begins a new frame before it builds the lists a second time.
    vertices = gFrameVertices;
    batches = gFrameBatches;
}

TEST_F(SceneDrawRenderPolys, SerialAndParallelBuildsAgree)
{
    // One below the parallel threshold of 2048, exactly on it, and well above it.
    for (size_t n : {size_t(2047), size_t(2048), size_t(5000)}) {
        SCOPED_TRACE(n);
        const std::vector<RenderPoly> polys = MixedPolys(n);
        BeginRenderFrame(facade);
        std::vector<DrawVertex> wantVertices;
        std::vector<DrawBatch> wantBatches;
        BuildOneByOne(polys, wantVertices, wantBatches);

        // A fresh frame makes the second build start at the same vertex offset, without which the
        // firstVertex values could not agree.
        BeginRenderFrame(facade);
        const uint32_t parallelBefore = gFacePreparationStats.parallelGeometry;
        DrawRenderPolys(polys, false, false, true);
        // The environment variable keeps the building on one thread. The expected count follows
        // it, so the test also passes when run with the switch set.
        const bool serial = std::getenv("KESTRUNE_SERIAL_GEOMETRY") != nullptr;
        EXPECT_EQ(gFacePreparationStats.parallelGeometry - parallelBefore, n >= 2048 && !serial ? 1u : 0u);
        // Equal sizes have to be certain first, as the comparison below reads that many bytes from
        // both lists.
        ASSERT_EQ(gFrameVertices.size(), wantVertices.size());
        EXPECT_TRUE(SameBytes(gFrameVertices.data(), wantVertices.data(), wantVertices.size() * sizeof(DrawVertex)));
        ASSERT_EQ(gFrameBatches.size(), wantBatches.size());
        EXPECT_TRUE(SameBytes(gFrameBatches.data(), wantBatches.data(), wantBatches.size() * sizeof(DrawBatch)));
    }
}

TEST_F(SceneDrawRenderPolys, OpacityZeroDrawsNothingAndHalfSortsLocally)
{
    gWorldDataPresent = 1;
    // Equal red, green and blue make the low byte usable as the number of the polygon, whichever
    // way red and blue are exchanged. The depths 100, 300 and 200 give the drawing order 2, 3, 1.
    std::vector<RenderPoly> polys = {MakePoly(100, false, 10, 0, 1, 1, 1), MakePoly(300, false, 10, 0, 2, 2, 2),
                                     MakePoly(200, false, 10, POLY_TRANSLUCENT, 3, 3, 3, 128)};
    gModelOpacity = 0.0f;
    DrawRenderPolys(polys, false, false, true);
    EXPECT_TRUE(gFrameVertices.empty());
    EXPECT_TRUE(gFrameBatches.empty());

    // Below full opacity even the opaque polygons blend, so the whole list has to be sorted
    // together. Queuing just the translucent one would draw it apart from its own model.
    gModelOpacity = 0.5f;
    DrawRenderPolys(polys, false, false, true);
    EXPECT_TRUE(gTransparentKeys.empty());   // not queued
    ASSERT_EQ(gFrameVertices.size(), 9u);
    // Farthest first, all blended.
    EXPECT_EQ(gFrameVertices[0].colour & 0xFF, 2u);
    EXPECT_EQ(gFrameVertices[3].colour & 0xFF, 3u);
    EXPECT_EQ(gFrameVertices[6].colour & 0xFF, 1u);
    for (const DrawBatch& b : gFrameBatches) {
        EXPECT_EQ(b.blendMode, BLEND_MODE_ALPHA);
        EXPECT_EQ(b.useVertexAlpha, 1);
    }
    // Just the polygon with the translucent flag counts, not the two that blend because of the
    // opacity, and the call at opacity 0 added nothing.
    EXPECT_EQ(gTransparentFaceCount, 1u);
}

TEST_F(SceneDrawRenderPolys, EqualDepthTranslucentFacesKeepTheirOrder)
{
    std::vector<RenderPoly> polys;
    // Thirty-nine faces share a depth. Library sorts often handle short lists with a method that
    // happens to keep equal elements in order, so a few faces might not show an unstable sort.
    for (int i = 0; i < 40; ++i) polys.push_back(MakePoly(i == 20 ? 500.0f : 100.0f, false, 10, POLY_TRANSLUCENT,
                                                          float(i), 0, 0, 100));
    polys.insert(polys.begin() + 5, MakePoly(100, false, 10, 0, 99, 0, 0));   // opaque: drawn first
    DrawRenderPolys(polys, false, false, true);
    ASSERT_EQ(gFrameVertices.size(), 41u * 3);
    // Red arrives in the third byte because the builder exchanges red and blue.
    EXPECT_EQ((gFrameVertices[0].colour >> 16) & 0xFF, 99u);
    EXPECT_EQ((gFrameVertices[3].colour >> 16) & 0xFF, 20u);   // the farthest
    uint32_t want = 0;
    // Starts after the opaque face and the farthest one, three vertices each. The remaining
    // numbers must rise without a gap except for 20, which has already been drawn.
    for (size_t i = 6; i < gFrameVertices.size(); i += 3, ++want) {
        if (want == 20) ++want;
        EXPECT_EQ((gFrameVertices[i].colour >> 16) & 0xFF, want) << i;
    }
}

TEST_F(SceneDrawRenderPolys, TranslucentFacesQueueWhileAWorldIsPresent)
{
    RenderPoly away = MakePoly(100, false, 10, POLY_TRANSLUCENT);
    std::swap(away.v[1], away.v[2]);   // reversed winding: faces away
    std::vector<RenderPoly> polys = {MakePoly(100), MakePoly(200, false, 10, POLY_TRANSLUCENT), away};
    // A mirror copy alone would be culled on the other side; the winding flip cancels that, so the
    // face stays visible and is queued.
    polys[1].mirrorCopy = 1;
    polys[1].windingFlip = 1;
    gWorldDataPresent = 1;
    DrawRenderPolys(polys, false, false, true);
    // One key for three polygons: the opaque one is drawn at once and the one turned away is
    // dropped before it reaches the queue.
    ASSERT_EQ(gTransparentKeys.size(), 1u);
    EXPECT_EQ(gTransparentKeys[0].depth, 200.0f);
    EXPECT_EQ(gTransparentFaceFlags[0], 1);   // a mirror copy: drawn by the first flush
    EXPECT_EQ(gTransparentBatches[0].blendMode, BLEND_MODE_ALPHA);
    EXPECT_EQ(gReflectedFaceCount, 1u);
    EXPECT_EQ(gTransparentFaceCount, 1u);
    ASSERT_EQ(gFrameBatches.size(), 1u);        // the opaque face
    EXPECT_EQ(gFrameBatches[0].depthWrite, 1);
    EXPECT_EQ(gFrameBatches[0].camera->fogParams[3], 1.0f);

    // Not allowed to queue, or additive: sorted locally instead.
    ClearFrameFaceLists();
    // Clearing the lists first makes sure that an empty queue here means nothing was added, not
    // that old keys were used up.
    DrawRenderPolys(polys, false, false, false);
    EXPECT_TRUE(gTransparentKeys.empty());
    DrawRenderPolys(polys, true, false, true);
    EXPECT_TRUE(gTransparentKeys.empty());
    EXPECT_EQ(gFrameBatches.back().camera->fogParams[2], 1.0f);   // the environment flag of an additive list

    // The shared 2-D state is left for the next 2-D drawer.
    EXPECT_EQ(gDrawState.blendFunction, 2);
    EXPECT_EQ(gDrawState.stateMode, 3);
    EXPECT_EQ(gDrawState.blendEnable, 0);
    EXPECT_EQ(gDrawState.depthWrite, 1);
    EXPECT_EQ(gDrawState.fogEnable, 0);
    EXPECT_EQ(gDrawState.alphaReference, 128);
    EXPECT_EQ(gCurrentTexturePage, -2);
}

TEST_F(SceneDrawRenderPolys, CameraUniformsFollowTheView)
{
    // Nine different numbers show the layout: the uniforms take the columns of this matrix, so the
    // first row is 1, 4, 7 followed by the x translation 10.
    gViewMatrix = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    gViewTranslation = {10, 11, 12};
    gScreenCentre.x = 100.0f;
    gScreenCentre.y = 50.0f;
    // These three depend on each other: with the near plane at 4 and the far plane at 1000, the
    // range is 1000 - 4, the ratio is far / range and farNear is 1000 * 4. The uniforms then hold
    // 1000 / 996 and 4000 / 996, whose quotient is the near distance again.
    gDepthRange.range = 996.0f;
    gDepthRange.farRatio = 1000.0f / 996.0f;
    gDepthRange.farNear = 4000.0f;
    gFarPlane = 1000.0f;
    gFogScale = 0.5f;
    CameraUniforms c;
    FillCameraUniforms(&c, 1.0f);
    const float want[20] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 100, 50, 1000.0f / 996.0f, 4000.0f / 996.0f,
                            0.5f, 1000, 1, 0};
    // Compares the first 20 floats alone: three rows of four, the projection and the fog
    // parameters.
    EXPECT_TRUE(SameBytes(&c, want, sizeof want));
    // Leaves a matching set for a far plane of 10000 behind: 10000 - 4 for the range and 10000 * 4
    // for farNear. Changing one of them without the others would give later tests a bent depth
    // projection.
    gFarPlane = 10000.0f;
    gFogScale = 256.0f;
    gDepthRange.range = 9996.0f;
    gDepthRange.farRatio = 10000.0f / 9996.0f;
    gDepthRange.farNear = 40000.0f;
}

// ---- The frame transparency list ----------------------------------------------------

class SceneFrameFaces : public kstest::SceneFrameTest {
protected:
    // A face whose batch is recognised by its texture id.
    static PreparedFace Face(uint32_t tag, float depth, bool facesAway = false, uint32_t flags = POLY_TRANSLUCENT,
                             bool reflected = false)
    {
        PreparedFace f{};
        InitBatchDescription(f.batch);
        f.batch.texture = tag;
        f.batch.vertexCount = 3;
        f.batch.blendMode = BLEND_MODE_ALPHA;
        f.batch.depthWrite = 0;
        f.batch.useVertexAlpha = 0;
        f.centroid = {0, 0, depth};
        f.facing.origin = {0, 0, depth};
        // A normal along +z, from the eye at the origin towards the face, counts as facing the
        // viewer here. That is the opposite of the common convention, so take care when adding
        // faces.
        f.facing.normalA = {0, 0, facesAway ? -1.0f : 1.0f};
        f.flags = flags;
        f.reflected = reflected ? 1 : 0;
        // Reflected faces belong to the first flush, so the two flags are set together.
        f.firstFlush = reflected ? 1 : 0;
        return f;
    }
    std::vector<uint32_t> DrawnTags() const
    {
        std::vector<uint32_t> tags;
        // Reads one tag per batch. Neighbours with the same state can merge into one batch, so a
        // test that counts faces this way must give them different tags.
        for (const DrawBatch& b : gFrameBatches) tags.push_back(b.texture);
        return tags;
    }
};

// Jobs of `perJob` faces with pseudo-random depths, every seventh face
// turned away; returns the tags in the order they must be drawn.
std::vector<uint32_t> QueueJobs(size_t jobs, size_t perJob, const CameraUniforms* uniforms,
                                ks::VulkanModelParams* lighting)
{
    ks::RandomStream random{11};
    std::vector<TRANSPARENT_KEY> expected;
    uint32_t tag = 1;
    for (size_t j = 0; j < jobs; ++j) {
        auto faces = std::make_shared<PreparedFaceList>();
        for (size_t i = 0; i < perJob; ++i, ++tag) {
            // With 500 possible depths for thousands of faces many are equal, which puts the order
            // among equals to the test as well. A depth of 0 can occur too, and then the eye lies
            // in the plane of the face.
            const float depth = float(random.Next() % 500);
            const bool away = tag % 7 == 0;
            PreparedFace f{};
            InitBatchDescription(f.batch);
            f.batch.texture = tag;
            f.batch.vertexCount = 3;
            f.batch.useVertexAlpha = (tag % 2) ? 1 : 0;
            f.centroid = {0, 0, depth};
            f.facing.origin = {0, 0, depth};
            f.facing.normalA = {0, 0, away ? -1.0f : 1.0f};
            // The periods 7, 5, 3 and 2 have no common factor, so turned away, reflected,
            // double-sided and vertex alpha occur in every combination once the list is long
            // enough.
            f.flags = (tag % 3) ? POLY_TRANSLUCENT : POLY_TRANSLUCENT | POLY_DOUBLE_SIDED;
            f.reflected = tag % 5 == 0;
            faces->push_back(f);
            // Reflected faces are culled on the other side.
            const bool culled = !(f.flags & POLY_DOUBLE_SIDED) && depth > 0.0f && away != (f.reflected != 0);
            // Tag 7 is turned away and culled, and tag 5 is reflected but not turned away and
            // culled as well. Tag 35 is both and stays, and tag 21 is turned away but double-sided
            // and stays. At depth 0 nothing is culled.
            if (!culled) expected.push_back({depth, int32_t(tag)});
        }
        QueueFaceJob(faces, uniforms, lighting, nullptr, kRef128);
    }
    // A stable sort keeps faces of equal depth in the order they were queued, across job borders
    // too; the flush has to give the same order on the worker and on this thread.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const TRANSPARENT_KEY& a, const TRANSPARENT_KEY& b) { return a.depth > b.depth; });
    std::vector<uint32_t> tags;
    for (const TRANSPARENT_KEY& k : expected) tags.push_back(uint32_t(k.face));
    return tags;
}

TEST_F(SceneFrameFaces, JobsRunOnTheWorkerFromFourJobsAnd2048Keys)
{
    struct Case {
        size_t jobs, perJob;
        bool worker;
    };
    // Three jobs are too few however many faces they hold, and 4 * 511 = 2044 keys are just short
    // of 2048. 4 * 512 meets both limits exactly, although some of those faces are culled later,
    // so the limit counts queued keys and not visible faces.
    const Case cases[] = {{3, 1000, false}, {4, 511, false}, {4, 512, true}, {9, 700, true}};
    CameraUniforms camera{};
    // With just this entry set the view depth of a face equals its z, the depth that QueueJobs
    // sorted by.
    camera.rowZ[2] = 1.0f;
    ks::VulkanModelParams lighting{};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jobs << " jobs of " << c.perJob);
        BeginRenderFrame(facade);
        // The counters are set to 0 by hand for each case, since the checks below compare totals
        // and not differences.
        gReflectedFaceCount = gTransparentFaceCount = 0;
        const std::vector<uint32_t> want = QueueJobs(c.jobs, c.perJob, &camera, &lighting);
        const uint32_t before = gFacePreparationStats.workerFlushes;
        PrepareFrameFaces(false);
        const bool serial = std::getenv("KESTRUNE_SERIAL_PREPARATION") != nullptr;
        EXPECT_EQ(gFacePreparationStats.workerFlushes - before, c.worker && !serial ? 1u : 0u);
        EXPECT_EQ(DrawnTags(), want);
        // The count covers the faces that survived culling, not the queued ones.
        EXPECT_EQ(gTransparentFaceCount, want.size());
        size_t reflected = 0;
        for (uint32_t tag : want) reflected += tag % 5 == 0;
        EXPECT_EQ(gReflectedFaceCount, reflected);
        // Camera and lighting belong to the job, so the flush has to write them into each batch.
        // The alpha reference of the job goes to faces without vertex alpha; the others get -1.
        for (const DrawBatch& b : gFrameBatches) {
            EXPECT_EQ(b.camera, &camera);
            EXPECT_EQ(b.parameters, &lighting);
            EXPECT_EQ(b.alphaReference, b.useVertexAlpha ? -1.0f : kRef128);
        }
        EXPECT_TRUE(gTransparentKeys.empty());
        EXPECT_TRUE(gPendingFaceJobs.empty());
    }
}

TEST_F(SceneFrameFaces, FirstFlushDrawsTheFlaggedFacesAndKeepsTheRestRenumbered)
{
    DrawBatch b{};
    InitBatchDescription(b);
    b.vertexCount = 3;
    // Faces 1 and 3 are flagged, with depths 400 and 100, so the first flush draws tags 2 and 4.
    // The others stay behind, sorted: 300, 200, 50.
    const float depths[] = {50, 400, 300, 100, 200};
    for (uint32_t i = 0; i < 5; ++i) {
        b.texture = i + 1;
        AddTransparentFace(depths[i], b, (i % 2) ? 1 : 0);
    }
    PrepareFrameFacesWithEffects();
    EXPECT_EQ(DrawnTags(), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(gTriangleBatchHook, &SplitEffectTriangles);
    ASSERT_EQ(gTransparentKeys.size(), 3u);
    const float keptDepths[] = {300, 200, 50};
    const uint32_t keptTags[] = {3, 5, 1};
    for (int i = 0; i < 3; ++i) {
        // Each key indexes the batch and flag lists. Once the drawn faces are gone the kept ones
        // move together, so the keys have to be numbered anew or they would point at the wrong
        // batch.
        EXPECT_EQ(gTransparentKeys[size_t(i)].face, i);
        EXPECT_EQ(gTransparentKeys[size_t(i)].depth, keptDepths[i]);
        EXPECT_EQ(gTransparentBatches[size_t(i)].texture, keptTags[i]);
        EXPECT_EQ(gTransparentFaceFlags[size_t(i)], 0);
    }

    // Faces added after the first flush join the remaining ones.
    b.texture = 6;
    // The flag no longer matters: the final flush draws whatever is left, and depth 250 puts tag 6
    // between tags 3 and 5.
    AddTransparentFace(250, b, 1);
    gFaceQueueOpen = 1;
    PrepareFrameFacesPlain();
    EXPECT_EQ(DrawnTags(), (std::vector<uint32_t>{2, 4, 3, 6, 5, 1}));
    // The final flush takes the hook off again, so effect batches submitted later are not
    // collected into a list that nothing would draw in this frame.
    EXPECT_EQ(gTriangleBatchHook, nullptr);
    EXPECT_EQ(gFaceQueueOpen, 0);
    EXPECT_TRUE(gTransparentKeys.empty());
    EXPECT_TRUE(gTransparentBatches.empty());
}

TEST_F(SceneFrameFaces, NeighboursInTheOrderWithOneStateBecomeOneBatchOfTheirTrianglesInOrder)
{
    // Four triangles in the frame list, x = their number; textures 7, 7, 8, 7.
    uint32_t first = 0;
    DrawVertex* v = ReserveDrawVertices(12, &first);
    // Integer division gives the three vertices of a triangle the same number, by which they are
    // recognised after the flush has copied them.
    for (uint32_t i = 0; i < 12; ++i) v[i].x = float(i / 3);
    const uint32_t textures[] = {7, 7, 8, 7};
    // Sorted by depth the triangles come as 0, 3, 2, 1. Triangles 0 and 3 share a texture but do
    // not lie next to each other in the vertex list, so one batch for both needs their vertices
    // copied together.
    const float depths[] = {400, 100, 300, 350};
    DrawBatch b{};
    InitBatchDescription(b);
    b.blendMode = BLEND_MODE_ALPHA;
    b.depthWrite = 0;
    for (uint32_t t = 0; t < 4; ++t) {
        b.texture = textures[t];
        b.firstVertex = first + 3 * t;
        b.vertexCount = 3;
        AddTransparentFace(depths[t], b, 0);
    }
    // A face of retained geometry keeps its place in its own vertex list.
    DrawBatch retained = b;
    retained.texture = 9;
    // A retained face indexes another vertex list. Copying its range from the frame list would
    // fetch unrelated vertices, so its firstVertex of 1 must come out unchanged.
    retained.geometry = 5;
    retained.firstVertex = 1;
    AddTransparentFace(50, retained, 0);
    gFaceQueueOpen = 1;
    PrepareFrameFacesPlain();

    // Drawn back to front: triangles 0 and 3 together, 2, 1, then the retained face.
    ASSERT_EQ(DrawnTags(), (std::vector<uint32_t>{7, 8, 7, 9}));
    // Triangle 1 has texture 7 like the first batch but is not moved ahead of triangle 2, so that
    // texture is drawn in two batches.
    const std::vector<std::vector<float>> triangles = {{0, 3}, {2}, {1}};
    for (size_t i = 0; i < triangles.size(); ++i) {
        const DrawBatch& drawn = gFrameBatches[i];
        ASSERT_EQ(drawn.vertexCount, 3 * triangles[i].size());
        for (uint32_t k = 0; k < drawn.vertexCount; ++k)
            EXPECT_EQ(gFrameVertices[drawn.firstVertex + k].x, triangles[i][k / 3]) << "batch " << i;
    }
    EXPECT_EQ(gFrameBatches[3].geometry, 5u);
    EXPECT_EQ(gFrameBatches[3].firstVertex, 1u);
}

TEST_F(SceneFrameFaces, CulledJobFacesAreRemovedBeforeTheFirstFlush)
{
    CameraUniforms camera{};
    auto faces = std::make_shared<PreparedFaceList>();
    faces->push_back(Face(1, 100, true, POLY_TRANSLUCENT, true));   // reflected: seen from the other side
    faces->push_back(Face(2, 300, true));
    faces->push_back(Face(3, 200));
    gViewEye = {0, 0, 0};
    QueueFaceJob(faces, &camera, nullptr, nullptr, kRef128);
    // Queuing adds a key for each of the three faces without testing their direction; the one to
    // be culled disappears at the flush.
    ASSERT_EQ(gTransparentKeys.size(), 3u);
    PrepareFrameFaces(true);
    EXPECT_EQ(DrawnTags(), (std::vector<uint32_t>{1}));
    ASSERT_EQ(gTransparentKeys.size(), 1u);
    EXPECT_EQ(gTransparentBatches[0].texture, 3u);
    // Tags 1 and 3 are visible, which makes two translucent faces, one of them reflected. Tag 2
    // counts in neither total.
    EXPECT_EQ(gReflectedFaceCount, 1u);
    EXPECT_EQ(gTransparentFaceCount, 2u);
}

TEST_F(SceneFrameFaces, ProfileLineOnTheFirstAndEvery600thFinalFlush)
{
    setenv("KESTRUNE_PROFILE", "1", 1);
    DrawBatch b{};
    InitBatchDescription(b);
    b.vertexCount = 3;
    std::vector<std::string> lines;
    // 1201 final flushes, numbered from 0, reach the numbers 0, 600 and 1200 and so give three
    // lines.
    for (int flush = 0; flush < 1201; ++flush) {
        // The flagged face is gone after the first flush, so the final one reports a single face.
        AddTransparentFace(1.0f, b, 1);
        AddTransparentFace(2.0f, b, 0);
        PrepareFrameFaces(true);   // a first flush prints nothing
        testing::internal::CaptureStdout();
        PrepareFrameFaces(false);
        const std::string out = testing::internal::GetCapturedStdout();
        if (!out.empty()) lines.push_back(std::to_string(flush) + " " + out);
        // Starts a new frame so that the batches of 1201 rounds do not pile up.
        BeginRenderFrame(facade);
    }
    // Comes before the assertions: a failed ASSERT leaves the test at once and would otherwise
    // leave profiling on for the tests that follow.
    unsetenv("KESTRUNE_PROFILE");
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The measured time varies, which is why just the beginning and the end of the
        // line are compared.
        EXPECT_EQ(lines[i].rfind(std::to_string(i * 600) + " TRANSPARENT faces=1 time=", 0), 0u);
        EXPECT_EQ(lines[i].substr(lines[i].size() - 4), " ms\n");
    }
}

// Effect batches reach the list through the hook after the first flush.
DrawBatch EffectBatch(uint32_t count, float w0, float w1, const CameraUniforms* camera = nullptr)
{
    DrawBatch b{};
    DrawVertex* v = ReserveDrawVertices(count, &b.firstVertex);
    for (uint32_t k = 0; k < count; ++k) {
        v[k].x = float(k);
        // The first triangle gets w0 and the rest w1, so one call can make triangles of two
        // depths.
        v[k].w = k < 3 ? w0 : w1;
        // A positive w is the inverse of the depth. With w 0 the vertex is a world position, and
        // the test keeps the division from running into zero.
        v[k].z = v[k].w > 0.0f ? 1.0f / v[k].w : 0.0f;
    }
    b.vertexCount = count;
    // The vertex range is set before the defaults here, so the tests rely on InitBatchDescription
    // leaving firstVertex and vertexCount alone.
    InitBatchDescription(b);
    b.depthWrite = 0;
    b.camera = camera;
    return b;
}

TEST_F(SceneFrameFaces, EffectTrianglesJoinTheList)
{
    const bool split = std::getenv("KESTRUNE_SPLIT_EFFECT_TRIANGLES") != nullptr;
    // A first flush over an empty list draws nothing but installs the hook that the submissions
    // below go through.
    PrepareFrameFacesWithEffects();
    // A six-vertex sprite with one w stays one face (two with the switch).
    SubmitBatchWithHook(EffectBatch(6, 0.01f, 0.01f));
    EXPECT_TRUE(gFrameBatches.empty());
    ASSERT_EQ(gTransparentKeys.size(), split ? 2u : 1u);
    // 1 / 0.01 = 100: the depth of a projected triangle comes from its w.
    EXPECT_FLOAT_EQ(gTransparentKeys[0].depth, 100.0f);
    EXPECT_EQ(gTransparentBatches[0].vertexCount, split ? 3u : 6u);
    ClearFrameFaceLists();

    // Triangles of other depths become faces of their own; equal neighbours merge.
    SubmitBatchWithHook(EffectBatch(12, 0.01f, 0.02f));   // depths 100, 50, 50, 50
    ASSERT_EQ(gTransparentKeys.size(), split ? 4u : 2u);
    EXPECT_EQ(gTransparentBatches[0].vertexCount, 3u);
    EXPECT_EQ(gTransparentBatches[1].vertexCount, split ? 3u : 9u);
    // Splitting a batch copies no vertices; the second face simply starts three vertices further
    // on in the frame list.
    EXPECT_EQ(gTransparentBatches[1].firstVertex, gTransparentBatches[0].firstVertex + 3);
    ClearFrameFaceLists();

    // World vertices take their view depth through the batch's camera.
    CameraUniforms camera{};
    // View depth becomes x + 10. The triangles have mean x values of 1 and 4, hence the depths 11
    // and 14, and as these differ there are two faces with or without the switch.
    camera.rowZ[0] = 1.0f;
    camera.rowZ[3] = 10.0f;
    SubmitBatchWithHook(EffectBatch(6, 0.0f, 0.0f, &camera));   // x 0,1,2 and 3,4,5
    ASSERT_EQ(gTransparentKeys.size(), 2u);
    EXPECT_FLOAT_EQ(gTransparentKeys[0].depth, 11.0f);
    EXPECT_FLOAT_EQ(gTransparentKeys[1].depth, 14.0f);

    // Batches that write depth or draw in the UI pass never reach the hook.
    DrawBatch writes = EffectBatch(6, 0.01f, 0.01f);
    writes.depthWrite = 1;
    SubmitBatchWithHook(writes);
    // The batch went straight to the frame list, while the two world triangles from before still
    // wait for the final flush.
    EXPECT_EQ(gFrameBatches.size(), 1u);
    PrepareFrameFaces(false);
    EXPECT_EQ(gTriangleBatchHook, nullptr);
}

} // namespace
