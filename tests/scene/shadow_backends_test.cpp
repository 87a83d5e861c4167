// Shadows and skid marks on both back-ends: over grey ground seen from above,
// a car's shadow and a skid mark darken the frame where they lie (page 84 is
// white in the car's picture and in the skid cell) and leave the ground
// between them alone. Skips without a display (OpenGL) or without a Vulkan
// device.
#include <gtest/gtest.h>

#include <vector>

#include "render/opengl/gl_test_support.h"
#include "render/renderer.h"
#include "render/vulkan/vk_test_support.h"
#include "shadow_fixture.h"

namespace {

constexpr uint32_t kGround = 0x808080;   // 128 in every channel

struct SAMPLES {
    int shadow = -1, skid = -1, ground = -1;
};

// The red channel at a world point's place on the canvas.
int RedAt(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, VECTOR3 world)
{
    SCREEN_POINT s;
    ProjectToScreen(&world, &s);
    const size_t px = size_t(s.x * float(width) / 640.0f), py = size_t(s.y * float(height) / 480.0f);
    return int(pixels[(py * size_t(width) + px) * 4]);
}

void DrawShadowAndSkidMark(RendererFacade& facade, SAMPLES* out)
{
    kstest::ResetEffectGlobals();
    kstest::ResetShadowWorld();
    kstest::SetTopDownView();
    coltest::LoadLevel({coltest::Floor(-1000, 1000, -1000, 1000, 0)}, 4000.0f);
    gRenderOptions.shadows = 1;
    gRenderOptions.skidMarks = 1;

    std::vector<uint8_t> texels(256 * 256 * 4, 0);
    for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
    auto paint = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) texels[(size_t(y) * 256 + size_t(x)) * 4 + size_t(c)] = 255;
    };
    paint(32, 0, 64, 64);       // the picture of car row 0
    paint(224, 194, 256, 254);  // the skid cell

    kstest::TestCar car({-150, 0, 0});
    SKID_MARK& mark = gSkidMarks.marks[0];
    mark = SKID_MARK{};
    mark.corner[0] = {140, 0, -40};
    mark.corner[1] = {160, 0, -40};
    mark.corner[2] = {160, 0, 40};
    mark.corner[3] = {140, 0, 40};
    mark.centre = {150, 0, 0};
    for (uint32_t& c : mark.colour) c = 0xFF606060u;
    gSkidMarks.count = 1;
    gSkidMarks.next = 1;

    BeginRenderFrame(facade);
    SetFrameClearColour(facade, kGround);
    TextureHandle* page = CreateTextureHandle(256, 256, texels.data(), false, false);
    gTexturePages[SHADOW_PAGE].texture = page;
    DrawSkidMarks();
    DrawCarShadows();
    EndRenderFrame();

    std::vector<uint8_t> pixels;
    ReadFramePixels(facade, pixels);
    int32_t width = 0, height = 0;
    GetActiveBackend(facade).GetFrameSize(width, height);
    if (pixels.size() == size_t(width) * size_t(height) * 4) {
        out->shadow = RedAt(pixels, width, height, {-150, 0, 0});
        out->skid = RedAt(pixels, width, height, {150, 0, 0});
        out->ground = RedAt(pixels, width, height, {0, 0, 0});
    }
    ReleaseTextureHandle(page);
    kstest::ResetShadowWorld();
}

// The shadow: grey 128 weakened to 127 by its 6-unit drop, 128 * (1 - 127 /
// 255) = 64. The skid mark: 128 * (1 - 96 / 255) = 80.
void ExpectDarkened(const SAMPLES& s)
{
    EXPECT_NEAR(s.shadow, 64, 3);
    EXPECT_NEAR(s.skid, 80, 3);
    EXPECT_EQ(s.ground, 128);
}

class SceneShadowsOpenGl : public kstest::GlBackendTest {
protected:
    void TearDown() override
    {
        kstest::ResetEffectGlobals();
        kstest::SetForwardView();
        if (gRenderer == &facade) DestroyRenderer(facade);
        GlBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneShadowsOpenGl, CarShadowAndSkidMarkDarkenTheGround)
{
    KS_START_GL_OR_SKIP();
    facade = CreateRendererFacade(CreateRecordingBackend());
    InstallOpenGlBackend(facade, std::move(backend));
    SAMPLES s;
    DrawShadowAndSkidMark(facade, &s);
    ExpectDarkened(s);
}

class SceneShadowsVulkan : public kstest::VulkanBackendTest {
protected:
    void TearDown() override
    {
        kstest::ResetEffectGlobals();
        kstest::SetForwardView();
        if (gRenderer == &facade) DestroyRenderer(facade);
        VulkanBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneShadowsVulkan, CarShadowAndSkidMarkDarkenTheGround)
{
    KS_START_VULKAN_OR_SKIP();
    facade = CreateRendererFacade(std::move(backend));
    SAMPLES s;
    DrawShadowAndSkidMark(facade, &s);
    ExpectDarkened(s);
}

} // namespace
