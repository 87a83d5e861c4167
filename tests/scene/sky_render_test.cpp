// The sky check's steps that need no level object, on both back-ends with the
// generated content: the day, night and custom skies reload to the same image,
// leave no hole at any of 144 orientations and ignore the shared texture
// pages; the night differs from the day; the clouds are cut out. Skips without
// a display, OpenGL or a Vulkan device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "generated_content.h"
#include "level/level_info.h"
#include "objects/sky_objects.h"
#include "physics/force_fields.h"
#include "render/opengl/gl_test_support.h"
#include "render/texture_loader.h"
#include "render/vulkan/vk_test_support.h"
#include "scene/sky.h"
#include "scene/sky_check.h"
#include "scene_fixture.h"

#ifdef KESTRUNE_CONTENT_TOOL

namespace {

kstest::ScratchDir* sContent = nullptr;

bool GenerateContent()
{
    if (sContent) return true;
    sContent = new kstest::ScratchDir();
    return kstest::MakeGeneratedContentView(sContent->path());
}

size_t Magenta(const std::vector<uint8_t>& pixels)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) n += pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 255;
    return n;
}

void CheckSkySteps(RendererFacade& facade)
{
    ASSERT_TRUE(GenerateContent());
    kstest::ScopedCurrentDir cwd(sContent->path());
    kstest::ResetSceneGlobals();
    const LEVEL_INFO savedInfo = gLevelInfo;
    gWobbledGravityDir = gGravityDir;

    testing::internal::CaptureStdout();
    EXPECT_EQ(kstest::SceneErrorText([&] { CheckSkyReloads(facade); }), "");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Skybox loaded: levels/track_20 (4)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Skybox loaded: levels/marlowisk/custom (3)\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Skybox missing"), std::string::npos) << printed;
    EXPECT_EQ(kstest::SceneErrorText([&] { CheckCloudCutout(facade); }), "");
    EXPECT_EQ(LoadSkybox(99), 0);

    // Without the clouds' cut-out the quad covers the whole view.
    SetSkyTestLevel("track_03");
    InitClouds();
    std::vector<CLOUD> clouds(CLOUD_COUNT);
    clouds[0].radius = 150.0f;
    const float corners[4][2] = {{-1200, -900}, {1200, -900}, {1200, 900}, {-1200, 900}};
    for (int k = 0; k < 4; ++k) clouds[0].corners[k] = {corners[k][0], corners[k][1], 1024.0f};
    WORLD_OBJECT object{};
    object.data = clouds.data();
    const size_t cut = Magenta(RenderSkyTestFrame(facade, 0.0f, 0.0f, &object));
    EXPECT_GT(cut, 1000u);
    gTextureRegistry.at(gCloudTexture).blackTransparent = false;
    gTextureRegistry.at(gCloudTexture).resolvedFile.clear();
    RefreshOverriddenTextures();   // the same picture, now without black keying
    EXPECT_EQ(Magenta(RenderSkyTestFrame(facade, 0.0f, 0.0f, &object)), 0u);
    // Inside a fog box the clouds are gone.
    gViewInFogBox = 1;
    const std::vector<uint8_t> fogged = RenderSkyTestFrame(facade, 0.0f, 0.0f, &object);
    EXPECT_EQ(Magenta(fogged), fogged.size() / 4);
    gViewInFogBox = 0;

    FreeSky();
    EXPECT_TRUE(gTextureRegistry.empty());
    gLevelInfo = savedInfo;
    kstest::ResetSceneGlobals();
}

class SceneSkyGl : public kstest::GlBackendTest {
protected:
    void TearDown() override
    {
        FreeSky();
        if (gRenderer == &facade) DestroyRenderer(facade);
        GlBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneSkyGl, DayNightAndCustomSkiesAndCloudCutouts)
{
    KS_START_GL_OR_SKIP();
    facade = CreateRendererFacade(CreateRecordingBackend());
    InstallOpenGlBackend(facade, std::move(backend));
    CheckSkySteps(facade);
}

class SceneSkyVulkan : public kstest::VulkanBackendTest {
protected:
    void TearDown() override
    {
        FreeSky();
        if (gRenderer == &facade) DestroyRenderer(facade);
        VulkanBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneSkyVulkan, DayNightAndCustomSkiesAndCloudCutouts)
{
    KS_START_VULKAN_OR_SKIP();
    facade = CreateRendererFacade(std::move(backend));
    CheckSkySteps(facade);
}

} // namespace

#endif
