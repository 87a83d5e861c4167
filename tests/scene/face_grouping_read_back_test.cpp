// The grouped translucent faces give the same picture, to the byte, as the
// faces drawn one by one back to front: a few hundred sprites of three blends
// and two textures, many of them covering one another, over the whole frame
// and in the quarter of a split view, on both back-ends. Skips without a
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
    if (grouped) {
        PrepareFrameFacesWithEffects();
        for (const SPRITE& s : sprites) DrawSprite(s, texture);
        gFaceQueueOpen = 1;
        PrepareFrameFacesPlain();
    } else {
        std::stable_sort(sprites.begin(), sprites.end(), [](const SPRITE& a, const SPRITE& b) { return a.depth > b.depth; });
        for (const SPRITE& s : sprites) DrawSprite(s, texture);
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
