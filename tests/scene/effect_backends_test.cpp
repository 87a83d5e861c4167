// Effect blending on both back-ends: over a grey frame an additive sprite
// adds its colour and a darkening polygon scales the frame by one minus its
// colour. Skips without a display (OpenGL) or without a Vulkan device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effect_fixture.h"
#include "render/renderer.h"
#include "render/vulkan/vk_test_support.h"

namespace {

constexpr uint32_t kClear = 0x404040;   // 64 in every channel

// Draws the two effects over the grey frame and returns the pixels at the
// additive sprite's centre and at the darkening quad's centre (red channel).
void DrawEffects(RendererFacade& facade, int* added, int* darkened)
{
    kstest::ResetEffectGlobals();
    BeginRenderFrame(facade);
    SetFrameClearColour(facade, kClear);
    gDrawState.alphaTest = 1;
    gDrawState.alphaReference = 128;

    // Additive: 64 + 48 = 112.
    EFFECT_SPRITE glow = kstest::MakeSprite(20, -1, 0x00303030u);
    const VECTOR3 left{-100, 0, 512};   // screen (220, 240), 40 pixels wide
    AddBillboardSprite(&left, &glow, EFFECT_ADDITIVE, 0.0f);
    // Darkening: 64 * (1 - 64 / 255) = 47.9.
    EFFECT_SPRITE shade = kstest::MakeSprite(20, -1, 0x00404040u);
    const VECTOR3 right{100, 0, 512};   // screen (420, 240)
    AddBillboardSprite(&right, &shade, EFFECT_DARKEN, 0.0f);
    ASSERT_EQ(gEffectPolyCount, 2);
    DrawSortedEffectPolys();
    EndRenderFrame();

    std::vector<uint8_t> pixels;
    ReadFramePixels(facade, pixels);
    int32_t width = 0, height = 0;
    GetActiveBackend(facade).GetFrameSize(width, height);
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height) * 4);
    auto red = [&](float x, float y) {
        const size_t px = size_t(x * float(width) / 640.0f), py = size_t(y * float(height) / 480.0f);
        return int(pixels[(py * size_t(width) + px) * 4]);
    };
    EXPECT_EQ(red(20, 20), 64);   // untouched
    *added = red(220, 240);
    *darkened = red(420, 240);
}

class SceneEffectsOpenGl : public kstest::GlBackendTest {
protected:
    void TearDown() override
    {
        kstest::ResetEffectGlobals();
        if (gRenderer == &facade) DestroyRenderer(facade);
        GlBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneEffectsOpenGl, AdditiveBrightensAndDarkeningDarkens)
{
    KS_START_GL_OR_SKIP();
    facade = CreateRendererFacade(CreateRecordingBackend());
    InstallOpenGlBackend(facade, std::move(backend));
    int added = 0, darkened = 0;
    DrawEffects(facade, &added, &darkened);
    EXPECT_NEAR(added, 112, 2);
    EXPECT_NEAR(darkened, 48, 2);
}

class SceneEffectsVulkan : public kstest::VulkanBackendTest {
protected:
    void TearDown() override
    {
        kstest::ResetEffectGlobals();
        if (gRenderer == &facade) DestroyRenderer(facade);
        VulkanBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneEffectsVulkan, AdditiveBrightensAndDarkeningDarkens)
{
    KS_START_VULKAN_OR_SKIP();
    facade = CreateRendererFacade(std::move(backend));
    int added = 0, darkened = 0;
    DrawEffects(facade, &added, &darkened);
    EXPECT_NEAR(added, 112, 2);
    EXPECT_NEAR(darkened, 48, 2);
}

} // namespace
