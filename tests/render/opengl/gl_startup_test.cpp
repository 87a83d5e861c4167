/*
 * Checks what the back-end decides at start-up and how it ends: the printed renderer line, the
 * fallbacks chosen through environment variables, the limits on settings and who owns the window.
 * Tests with variables set them before starting, because start-up reads them. The fixture supplies
 * a hidden window and captures the output, while the last three tests build a back-end by hand and
 * so handle SDL, skipping and destruction themselves.
 */
#include "test_support.h"
#include <regex>
#include <string>

#include "render/opengl/gl_test_support.h"
#include "render/shaders/gl_shaders.h"

namespace {

using kstest::GlBackendTest;
using kstest::ScopedEnv;

TEST_F(GlBackendTest, StartupPrintsRendererLineAndMakesWhiteTexture) {
    std::string out;
    KS_START_GL_OR_SKIP(&out);
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(^Renderer: OpenGL 2\.0: .+ \(driver [0-9]+\.[0-9].*; GLSL 1\.10\)\n$)")))
        << out;
    EXPECT_EQ(out.find("compatibility"), std::string::npos);
    const std::string name = backend->DeviceName();
    EXPECT_EQ(name.rfind("OpenGL 2.0: ", 0), 0u);
    EXPECT_NE(out.find(name), std::string::npos);
    // Another driver is only noted in the output and does not fail the test.
    if (name.find("llvmpipe") == std::string::npos) std::printf("note: device is %s\n", name.c_str());
    EXPECT_TRUE(backend->gpuModels);
    EXPECT_NE(backend->program, 0u);
    EXPECT_EQ(backend->MaxMsaaSamples(), 1);
    EXPECT_FALSE(backend->FxaaSupported());
    EXPECT_GE(backend->MaxAnisotropy(), 1.0f);
    // Start-up makes a white 1 x 1 texture with id 0, which is why the first texture a caller
    // creates gets id 1.
    ASSERT_EQ(backend->textures.size(), 1u);
    EXPECT_EQ(backend->textures[0].width, 1);
    EXPECT_EQ(backend->textures[0].pixels, (std::vector<uint8_t>{255, 255, 255, 255}));
    for (const auto& set : backend->streamBuffers)
        for (GLuint b : set) EXPECT_NE(b, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Both "1" and "yes" report a forced path, while "link" reports the driver program limit. The
// three end in the same state, with GPU models off and the compatibility program in use.
TEST_F(GlBackendTest, ForcedCompatibilityPathsPrintTheirLines) {
    struct Case {
        const char* value;
        const char* line;
    };
    const Case cases[] = {
        {"1", "OpenGL compatibility model path: forced compatibility path\n"},
        {"yes", "OpenGL compatibility model path: forced compatibility path\n"},
        {"link", "OpenGL compatibility model path: driver program limit\n"},
    };
    for (const Case& c : cases) {
        ScopedEnv env({{"KESTRUNE_TEST_GL_CPU_MODELS", c.value}});
        std::string out;
        KS_START_GL_OR_SKIP(&out);
        EXPECT_NE(out.find(c.line), std::string::npos) << c.value << ": " << out;
        EXPECT_FALSE(backend->gpuModels) << c.value;
        // The compatibility program drops the model and light uniforms.
        EXPECT_EQ(backend->uModel, -1) << c.value;
        // -1 is what glGetUniformLocation returns for a name that is not an active uniform of the
        // program.
        EXPECT_EQ(backend->uLights, -1) << c.value;
        // The narrow programs come from the compatibility text too.
        EXPECT_NE(backend->pathPrograms[GL_VERTEX_PATH_PLAIN].program, backend->program) << c.value;
        EXPECT_NE(backend->pathPrograms[GL_VERTEX_PATH_CANVAS].program, backend->program) << c.value;
        EXPECT_NE(out.find("Renderer: OpenGL 2.0: "), std::string::npos);
        Stop();
    }
}

TEST(GlShaderTexts, CompatibilityTextReplacesTheSwitchLine) {
    const std::string text = kGlVertexShaderText;
    EXPECT_NE(text.find("\n#define GPU_MODELS 1\n"), std::string::npos);
    // The narrow programs replace the path line, which the text holds once.
    EXPECT_EQ(text.find(std::string(kVertexPathLine) + "\n"), text.rfind(kVertexPathLine));
    // Entry 0 equals the line the text already holds, so putting it in place of that line changes
    // nothing.
    EXPECT_EQ(std::string(kVertexPathLines[0]), std::string(kVertexPathLine) + "\n");
    // "#define GPU_MODELS 1" has 20 characters, so the constant leaves out the line break.
    EXPECT_EQ(std::string(kGpuModelsSwitchLine).size(), 20u);
    EXPECT_EQ(text.find("GPU_MODELS 0"), std::string::npos);
}

TEST_F(GlBackendTest, OptionalFeatureSwitches) {
    {
        KS_START_GL_OR_SKIP();
        EXPECT_TRUE(backend->useVertexArrays);  // Mesa offers both
        EXPECT_TRUE(backend->useSamplers);
    }
    ScopedEnv env({{"KESTRUNE_TEST_GL_NO_VAO", "1"}, {"KESTRUNE_TEST_GL_NO_SAMPLERS", ""}});
    // Start stops the back-end from the block above first, so this one is built anew with the
    // variables set.
    KS_START_GL_OR_SKIP();
    EXPECT_FALSE(backend->useVertexArrays);
    EXPECT_FALSE(backend->useSamplers);
    // A switched-off feature leaves its entry points null, so callers have to test the flag before
    // using them.
    EXPECT_EQ(backend->gl.GenVertexArrays, nullptr);
    EXPECT_EQ(backend->gl.GenSamplers, nullptr);
}

TEST_F(GlBackendTest, MaximumTextureSizeSwitch) {
    KS_START_GL_OR_SKIP();
    GLint driverMax = 0;
    // The query needs a current context, so it follows the start. The value is kept for the cases
    // below, which run after this back-end is gone.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMax);
    EXPECT_EQ(backend->maxTextureSize, driverMax);
    Stop();
    struct Case {
        std::string value;
        int32_t expected;
    };
    // The variable can lower the limit but not raise it: the result is held between 1 and the
    // driver's own maximum, so 0 and -5 give 1 and twice the maximum gives the maximum.
    const Case cases[] = {{"64", 64}, {"0", 1}, {"-5", 1}, {std::to_string(driverMax * 2), driverMax}};
    for (const Case& c : cases) {
        ScopedEnv env({{"KESTRUNE_TEST_GL_MAX_TEXTURE_SIZE", c.value}});
        KS_START_GL_OR_SKIP();
        EXPECT_EQ(backend->maxTextureSize, c.expected) << c.value;
        Stop();
    }
}

TEST_F(GlBackendTest, SettingsFollowTheFacadeRules) {
    KS_START_GL_OR_SKIP();
    // Anisotropy is held between 1 and the device maximum: 0.5 rises to 1 here, and 1.0e6 below
    // drops to maxAnisotropy.
    backend->SetTextureFiltering(true, 0.5f);
    EXPECT_TRUE(backend->trilinear);
    EXPECT_EQ(backend->anisotropy, 1.0f);
    backend->SetTextureFiltering(false, 1.0e6f);
    EXPECT_FALSE(backend->trilinear);
    EXPECT_EQ(backend->anisotropy, backend->maxAnisotropy);
    backend->SetVsync(false);
    EXPECT_EQ(backend->swapInterval, 0);
    // Repeating a setting must leave it as it was.
    backend->SetVsync(false);
    EXPECT_EQ(backend->swapInterval, 0);
    backend->Resize(800, 600);
    EXPECT_EQ(backend->drawableWidth, 800);
    EXPECT_EQ(backend->drawableHeight, 600);
    backend->SetVirtualCanvasSize(320.0f, 240.0f);
    EXPECT_EQ(backend->canvasWidth, 320.0f);
}

TEST(GlBackendOwnWindow, WithoutAWindowTheBackendMakesAndDestroysItsOwn) {
    // Holds a reference to SDL video for the whole run, so the subsystem is still up when the
    // window is looked up after Destroy.
    kstest::KeepVideoLoaded();
    OpenGlBackend backend;
    ::testing::internal::CaptureStdout();
    // The captured output has to be fetched on both the normal and the failing way out, since
    // GoogleTest allows one stdout capture at a time and a later test would otherwise abort.
    try {
        backend.Init(nullptr);
    } catch (const std::runtime_error& e) {
        ::testing::internal::GetCapturedStdout();
        KS_SKIP_WITHOUT_DISPLAY(e.what());
    }
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(backend.ownsWindow);
    ASSERT_NE(backend.window, nullptr);
    // Taken before Destroy, which clears the pointer. Looking up the id afterwards asks SDL itself
    // whether the window is gone.
    const uint32_t windowId = SDL_GetWindowID(backend.window);
    EXPECT_TRUE(SDL_GetWindowFlags(backend.window) & SDL_WINDOW_HIDDEN);
    int w = 0, h = 0;
    SDL_GetWindowSize(backend.window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    backend.Resize(320, 200);
    // The size is read back from SDL, which shows that Resize changes the actual window when the
    // back-end owns it.
    SDL_GetWindowSize(backend.window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    backend.Destroy();
    EXPECT_EQ(backend.window, nullptr);
    EXPECT_EQ(backend.glContext, nullptr);
    EXPECT_EQ(SDL_GetWindowFromID(windowId), nullptr);
    backend.Destroy();  // twice is harmless
}

TEST(GlBackendUnstarted, DestroyWithoutStartAndActivationFailure) {
    OpenGlBackend backend;
    EXPECT_EQ(kstest::ErrorText([&] { backend.ActivateContext(); }), "OpenGL context activation failed");
    const uint8_t px[4] = {1, 2, 3, 4};
    // The arguments are valid, so the missing context is the one thing left to report.
    EXPECT_EQ(kstest::ErrorText([&] { backend.CreateTexture(1, 1, px, false, false); }),
              "OpenGL context activation failed");
    backend.Destroy();
}

TEST(GlBackendGivenWindow, WindowWithoutOpenGlHasNoPixelFormat) {
    // SDL counts subsystem starts, so each way out after a successful start needs one matching
    // quit.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) KS_SKIP_WITHOUT_DISPLAY(SDL_GetError());
    // Made without SDL_WINDOW_OPENGL, which is what Init has to refuse.
    SDL_Window* window = SDL_CreateWindow("plain", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (!window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        KS_SKIP_WITHOUT_DISPLAY(SDL_GetError());
    }
    OpenGlBackend backend;
    EXPECT_EQ(kstest::ErrorText([&] { backend.Init(window); }), "OpenGL pixel format unavailable");
    // Cleaning up after a failed Init must leave the given window alone, because the test still
    // owns it and destroys it next.
    backend.Destroy();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
