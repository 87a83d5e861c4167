// The banner and the ribbon drawn through the 2-D primitives: which cells go
// out, and, on the real back-ends, the logo where the banner centre projects
// and the ribbon's magenta-to-red band.
//
// With KESTRUNE_INTRO_SPECIMEN=<folder> each back-end writes the frame it
// read as <folder>/intro-banner-ribbon-<back-end>.png, to be looked at.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/intro/intro_keyframes.h"
#include "frontend/intro/intro_ribbon.h"
#include "frontend/intro/logo_cloth.h"
#include "generated_content.h"
#include "physics/projection.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/view_transform.h"
#include "render/backend_facade.h"
#include "render/render_fixture.h"
#include "render/texture_loader.h"
#include "scene/effect_polys.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "test_support.h"

namespace {

// The intro's opening view: eye (0, -170, 0) looking down +z at the banner.
void IntroView()
{
    gDepthRange = MakeDepthRange(4.0f, 8000.0f);
    SetProjectionViewport(0, 0, 640, 480, 512);
    const VECTOR3 eye{0, -170, 0};
    SetViewTransform(&gIdentityMatrix, &eye, 0.0f);
}

// A ribbon straight across the view at depth 1000, 200 units above the
// banner centre: point j at screen x 74 + 5.53 j, y about 138.
void StraightRibbon()
{
    KEY_ANIMATION a;
    a.endFrame = 600;
    for (int k = 0; k <= 20; ++k) a.positionKeys.push_back({30 * k, {-600.0f + 60.0f * float(k), -370, 1000}});
    BuildIntroRibbon(a, a.endFrame);
}

class IntroDraw : public kstest::RenderFrameTest {
protected:
    void SetUp() override {
        RenderFrameTest::SetUp();
        AllocLogoCloth(LOGO_CLOTH_COLUMNS, LOGO_CLOTH_ROWS, 0.1f);
        BuildLogoCloth();
        IntroView();
    }
    void TearDown() override {
        FreeLogoCloth();
        FreeIntroRibbon();
        gBlendPreset = 0;
        RenderFrameTest::TearDown();
    }
    size_t ClothVertices() {
        gFrameVertices.clear();
        DrawLogoCloth();
        return gFrameVertices.size();
    }
    CLOTH_PARTICLE& At(int r, int c) { return gIntroCloth[r * LOGO_CLOTH_COLUMNS + c]; }
};

TEST_F(IntroDraw, ACellIsLeftOutOnlyWhenAllFourCornersHaveFaded)
{
    const size_t all = ClothVertices();
    EXPECT_EQ(all, size_t(48 * 16 * 6)) << "every cell a fan of two triangles";
    EXPECT_EQ(gDrawState.blendEnable, 0) << "blending off afterwards";
    EXPECT_EQ(gDrawState.alphaReference, 128);

    // Three corners of cell (4, 4) faded: still drawn, the fourth's opacity in it.
    At(4, 4).alpha = At(4, 5).alpha = At(5, 5).alpha = 0.0f;
    EXPECT_EQ(ClothVertices(), all);
    // The fourth too: that cell alone goes (its neighbours keep a corner).
    At(5, 4).alpha = 0.0f;
    EXPECT_EQ(ClothVertices(), all - 6);
    // Opacity per corner: white with alpha int(alpha · 255).
    BuildLogoCloth();
    At(0, 0).alpha = 0.5f;
    gFrameVertices.clear();
    DrawLogoCloth();
    EXPECT_EQ(gFrameVertices[0].colour, 0x7FFFFFFFu);
    EXPECT_EQ(gFrameVertices[1].colour, 0xFFFFFFFFu);
}

TEST_F(IntroDraw, DrawingLeavesTheGameplayStreamAlone)
{
    ApplyClothVortex(kLogoClothCentre, 50, {20, 20, -1200});
    StraightRibbon();
    const float savedDt = gFrameDt;
    gFrameDt = 1.0f / 60.0f;
    const uint32_t gameplay = ks::gGameplayRandom.state;
    for (int k = 0; k < 20; ++k) {
        StepLogoCloth();
        DrawLogoCloth();
        DrawIntroRibbon(100);
    }
    gFrameDt = savedDt;
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay);
}

TEST_F(IntroDraw, TheRibbonDrawsOneQuadPerPointAfterTheFirst)
{
    // Points 95..99 all lie on the last key: the four that do not move on the
    // screen draw nothing.
    StraightRibbon();
    struct Case {
        int32_t n;
        size_t quads;
    } cases[] = {{100, 95}, {250, 95}, {96, 95}, {40, 39}, {1, 0}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        gFrameVertices.clear();
        DrawIntroRibbon(c.n);
        EXPECT_EQ(gFrameVertices.size(), c.quads * 6) << "n " << c.n;
    }
    gFrameVertices.clear();
    DrawIntroRibbon(100);
    // The head's edge carries its colour with alpha 0xC0, and the band widens.
    const DrawVertex& head = gFrameVertices[gFrameVertices.size() - 6];
    EXPECT_EQ(head.colour, gIntroRibbonColours[95] | 0xC0000000u);
    EXPECT_EQ(gFrameVertices[0].colour, gIntroRibbonColours[1] | 0xC0000000u);
    const float tail = std::fabs(gFrameVertices[0].y - gFrameVertices[1].y);
    const float front = std::fabs(head.y - gFrameVertices[gFrameVertices.size() - 5].y);
    EXPECT_GT(front, 1.5f * tail);
}

// --- On the real back-ends ------------------------------------------------------

class IntroReadBack : public ::testing::TestWithParam<kstest::Backend> {
protected:
    void TearDown() override {
        if (logo) ReleaseTextureHandle(logo);
        gTexturePages[LOGO_CLOTH_PAGE].texture = nullptr;
        FreeLogoCloth();
        FreeIntroRibbon();
        gBlendPreset = 0;
        if (started) DestroyRenderer(facade);
        kstest::ResetDrawGlobals();
        kstest::DestroyHiddenGlWindow(window);
    }
    std::array<int, 3> At(int x, int y) const {
        const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    const char* Name() const { return GetParam() == kstest::Backend::OpenGl ? "opengl" : "vulkan"; }

    kstest::ScopedCurrentDir cwd{kstest::GeneratedContent()};
    SDL_Window* window = nullptr;
    RendererFacade facade;
    std::vector<uint8_t> pixels;
    TextureHandle* logo = nullptr;
    bool started = false;
};

TEST_P(IntroReadBack, TheBannerShowsTheLogoAndTheRibbonItsBand)
{
    kstest::ResetDrawGlobals();
    std::string reason;
    bool needsDisplay = false;
    if (!kstest::StartBackendFacade(GetParam(), facade, window, reason, &needsDisplay)) {
        if (needsDisplay) KS_SKIP_WITHOUT_DISPLAY(reason);
        GTEST_SKIP() << reason;
    }
    started = true;
    BeginRenderFrame(facade);
    logo = LoadIntroLogoTexture();
    ASSERT_NE(logo, nullptr);
    gTexturePages[LOGO_CLOTH_PAGE].texture = logo;
    gCurrentTexturePage = -2;
    AllocLogoCloth(LOGO_CLOTH_COLUMNS, LOGO_CLOTH_ROWS, 0.1f);
    BuildLogoCloth();
    IntroView();
    StraightRibbon();
    DrawIntroRibbon(100);
    DrawLogoCloth();
    EndRenderFrame();
    ReadFramePixels(facade, pixels);
    ASSERT_EQ(pixels.size(), 640u * 480u * 4u);

    if (const char* folder = std::getenv("KESTRUNE_INTRO_SPECIMEN"); folder && *folder) {
        std::vector<uint8_t> opaque = pixels;
        for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
        const std::string path = std::string(folder) + "/intro-banner-ribbon-" + Name() + ".png";
        EXPECT_NE(stbi_write_png(path.c_str(), 640, 480, 4, opaque.data(), 640 * 4), 0) << path;
    }

    // The banner centre projects to the canvas centre; the banner spans
    // 450 × 150 units at depth 650: ± 177 by ± 59 pixels.
    SCREEN_POINT centre;
    ProjectToScreen(&kLogoClothCentre, &centre);
    EXPECT_NEAR(centre.x, 320.0f, 0.5f);
    EXPECT_NEAR(centre.y, 240.0f, 0.5f);
    int lit = 0, total = 0;
    for (int y = 240 - 50; y < 240 + 50; y += 4)
        for (int x = 320 - 160; x < 320 + 160; x += 4) {
            const std::array<int, 3> c = At(x, y);
            lit += c[0] + c[1] + c[2] > 30;
            ++total;
        }
    EXPECT_GT(lit, total / 4) << "the logo's picture covers the banner";
    const std::array<int, 3> outside = At(320, 240 + 90);
    EXPECT_LT(outside[0] + outside[1] + outside[2], 30) << "nothing below the banner";

    // The ribbon above the banner: blue about point 29, green about 58, red
    // from 88 to its head.
    auto findRow = [&](int x, auto&& colour) {
        for (int y = 100; y < 180; ++y) {
            const std::array<int, 3> c = At(x, y);
            if (colour(c[0], c[1], c[2])) return y;
        }
        return -1;
    };
    EXPECT_GE(findRow(234, [](int r, int g, int b) { return b > 120 && r < 60 && g < 60; }), 0) << "blue";
    EXPECT_GE(findRow(395, [](int r, int g, int b) { return g > 120 && r < 120 && b < 60; }), 0) << "green";
    EXPECT_GE(findRow(583, [](int r, int g, int b) { return r > 150 && g < 60 && b < 60; }), 0) << "red head";
    EXPECT_EQ(findRow(60, [](int r, int g, int b) { return r + g + b > 30; }), -1) << "nothing before its start";
}

INSTANTIATE_TEST_SUITE_P(OpenGl, IntroReadBack, ::testing::Values(kstest::Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, IntroReadBack, ::testing::Values(kstest::Backend::Vulkan));

} // namespace
