// The grouped translucent faces give the same picture, to the byte, as the
// faces drawn one by one back to front: a few hundred sprites of three blends
// and two textures and a hundred world triangles seen through a camera (some
// reaching behind the eye), many of them covering one another, over the whole
// frame and in the quarter of a split view, on both back-ends. Skips without a
// display (OpenGL) or without a Vulkan device.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effect_fixture.h"
#include "platform/random.h"
#include "render/opengl/gl_test_support.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "render/vulkan/vk_test_support.h"
#include "scene/face_preparation.h"
#include "scene/scene_services.h"

namespace {

struct SPRITE {
    float x, y, size, depth;
    uint32_t colour;     // 0xAARRGGBB
    int32_t blend;       // gDrawState.blendFunction: 0 darkening, 1 additive, 2 alpha
    bool textured;
};

// A world triangle seen through the frame's camera, alpha blended.
struct TRIANGLE {
    float corners[3][3];
    uint32_t colour;   // bytes in stored order
    float depth;       // as the transparency list takes it: the mean eye depth
};

CameraUniforms WorldCamera()
{
    CameraUniforms c{};
    c.rowX[0] = 256.0f;
    c.rowY[1] = 256.0f;
    c.rowZ[2] = 1.0f;
    c.projection[0] = 320.0f;
    c.projection[1] = 240.0f;
    c.projection[2] = 1000.0f / 996.0f;   // near 4, far 1000
    c.projection[3] = 4000.0f / 996.0f;
    return c;
}

std::vector<TRIANGLE> Triangles()
{
    ks::RandomStream random{31};
    std::vector<TRIANGLE> out;
    for (int i = 0; i < 100; ++i) {
        TRIANGLE t{};
        const float z = float(20 + random.Next() % 900);
        const float x = (float(random.Next() % 640) - 320.0f) * z / 256.0f;
        const float y = (float(random.Next() % 480) - 240.0f) * z / 256.0f;
        const float size = float(8 + random.Next() % 60) * z / 256.0f;
        const bool reachesBehind = i % 10 == 0;
        const float offsets[3][3] = {{0, 0, 0}, {size, 0, 0}, {0, size, reachesBehind ? -z - 30.0f : 0.0f}};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) t.corners[k][a] = (a == 0 ? x : a == 1 ? y : z) + offsets[k][a];
        t.colour = (0x20u + random.Next() % 0xC0u) << 24 | (random.Next() & 0xFFFFFFu);
        t.depth = (t.corners[0][2] + t.corners[1][2] + t.corners[2][2]) / 3.0f + float(i) / 1000.0f;
        for (float (&c)[3] : t.corners) c[2] += float(i) / 1000.0f;
        out.push_back(t);
    }
    return out;
}

void DrawTriangle(const TRIANGLE& t, const CameraUniforms* camera, bool hooked)
{
    DrawBatch b{};
    InitBatchDescription(b);
    DrawVertex* v = ReserveDrawVertices(3, &b.firstVertex);
    for (int k = 0; k < 3; ++k) {
        v[k].x = t.corners[k][0];
        v[k].y = t.corners[k][1];
        v[k].z = t.corners[k][2];
        v[k].colour = t.colour;
    }
    b.vertexCount = 3;
    b.depthWrite = 0;
    b.alphaReference = 0.0f;
    b.camera = camera;
    if (hooked) SubmitBatchWithHook(b);
    else SubmitDrawBatch(b);
}

std::vector<SPRITE> Sprites()
{
    ks::RandomStream random{23};
    std::vector<SPRITE> out;
    for (int i = 0; i < 400; ++i) {
        SPRITE s{};
        s.size = float(4 + random.Next() % 36);
        s.x = float(random.Next() % 640) - s.size / 2;
        s.y = float(random.Next() % 480) - s.size / 2;
        s.depth = float(10 + random.Next() % 5000) + float(i) / 1000.0f;   // all different
        s.colour = (0x20u + random.Next() % 0xC0u) << 24 | (random.Next() & 0xFFFFFFu);
        s.blend = int32_t(random.Next() % 3);
        s.textured = random.Next() % 2 != 0;
        out.push_back(s);
    }
    return out;
}

void DrawSprite(const SPRITE& s, const TextureHandle* texture)
{
    gDrawState = DrawState{};
    gDrawState.texture = s.textured ? const_cast<TextureHandle*>(texture) : nullptr;
    gDrawState.blendEnable = 1;
    gDrawState.depthTest = 1;
    gDrawState.depthWrite = 0;
    gDrawState.useVertexAlpha = 1;
    gDrawState.blendFunction = s.blend;
    DrawVertex v[4] = {};
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        v[k].x = s.x + corners[k][0] * s.size;
        v[k].y = s.y + corners[k][1] * s.size;
        v[k].z = 0.5f;
        v[k].w = 1.0f / s.depth;
        v[k].colour = s.colour;
        v[k].u = corners[k][0];
        v[k].v = corners[k][1];
    }
    DrawPrimitives(v, PRIM_FAN, 4, nullptr);
}

// One frame of the sprites, grouped through the transparency list or drawn
// one by one in depth order, in the whole frame or in view 3 of four; its
// pixels, and the number of batches in `batches`.
std::vector<uint8_t> DrawSprites(RendererFacade& facade, const TextureHandle* texture, bool grouped, bool quarter,
                                 size_t* batches)
{
    kstest::ResetEffectGlobals();
    ClearFrameFaceLists();
    BeginRenderFrame(facade);
    SetFrameClearColour(facade, 0x405060);
    if (quarter) {
        gCanvasTransform[0] = gCanvasTransform[1] = gCanvasTransform[2] = gCanvasTransform[3] = 0.5f;
        SetViewport(320, 240, 640, 480, 0, 0);
    }
    ClearViewport(0x203040, true);
    std::vector<SPRITE> sprites = Sprites();
    const std::vector<TRIANGLE> triangles = Triangles();
    const CameraUniforms* camera = InternCameraUniforms(WorldCamera());
    if (grouped) {
        PrepareFrameFacesWithEffects();
        for (size_t i = 0; i < sprites.size(); ++i) {
            DrawSprite(sprites[i], texture);
            if (i < triangles.size()) DrawTriangle(triangles[i], camera, true);
        }
        gFaceQueueOpen = 1;
        PrepareFrameFacesPlain();
    } else {
        // Back to front, one by one.
        struct ITEM {
            float depth;
            size_t index;
            bool sprite;
        };
        std::vector<ITEM> items;
        for (size_t i = 0; i < sprites.size(); ++i) items.push_back({sprites[i].depth, i, true});
        for (size_t i = 0; i < triangles.size(); ++i) items.push_back({triangles[i].depth, i, false});
        std::stable_sort(items.begin(), items.end(), [](const ITEM& a, const ITEM& b) { return a.depth > b.depth; });
        for (const ITEM& item : items) {
            if (item.sprite) DrawSprite(sprites[item.index], texture);
            else DrawTriangle(triangles[item.index], camera, false);
        }
    }
    *batches = gFrameBatches.size();
    EndRenderFrame();
    std::vector<uint8_t> pixels;
    ReadFramePixels(facade, pixels);
    gDrawState = DrawState{};
    ResetViewport();
    return pixels;
}

void ExpectSamePictures(RendererFacade& facade)
{
    static const uint8_t kTexels[4 * 4] = {255, 255, 255, 255, 40, 200, 90, 128, 200, 20, 60, 255, 90, 90, 250, 64};
    TextureHandle texture{};
    texture.id = CreateRendererTexture(facade, 2, 2, kTexels, false, false);
    texture.width = texture.height = 2;
    texture.references = 1;
    for (const bool quarter : {false, true}) {
        SCOPED_TRACE(quarter ? "view 3 of four" : "whole frame");
        size_t plainBatches = 0, groupedBatches = 0;
        const std::vector<uint8_t> plain = DrawSprites(facade, &texture, false, quarter, &plainBatches);
        const std::vector<uint8_t> grouped = DrawSprites(facade, &texture, true, quarter, &groupedBatches);
        ASSERT_FALSE(plain.empty());
        ASSERT_EQ(grouped.size(), plain.size());
        size_t differing = 0;
        for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != grouped[i];
        EXPECT_EQ(differing, 0u);
        // The faces did change places: far fewer draws than sprites.
        EXPECT_GT(plainBatches, 300u);
        EXPECT_LT(groupedBatches * 2, plainBatches);
    }
}

class FaceGroupingOpenGl : public kstest::GlBackendTest {
protected:
    void TearDown() override
    {
        kstest::ResetEffectGlobals();
        if (gRenderer == &facade) DestroyRenderer(facade);
        GlBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(FaceGroupingOpenGl, GroupedFacesDrawTheSamePicture)
{
    KS_START_GL_OR_SKIP();
    facade = CreateRendererFacade(CreateRecordingBackend());
    InstallOpenGlBackend(facade, std::move(backend));
    ExpectSamePictures(facade);
}

class FaceGroupingVulkan : public kstest::VulkanBackendTest {
protected:
    void TearDown() override
    {
        kstest::ResetEffectGlobals();
        if (gRenderer == &facade) DestroyRenderer(facade);
        VulkanBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(FaceGroupingVulkan, GroupedFacesDrawTheSamePicture)
{
    KS_START_VULKAN_OR_SKIP();
    facade = CreateRendererFacade(std::move(backend));
    ExpectSamePictures(facade);
}

} // namespace
