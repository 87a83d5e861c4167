// The renderer checks that draw, run on both back-ends: a fixture that starts
// the back-end of its parameter as the current renderer (skipped without a
// display or a Vulkan device), and the run of one check with its standard
// output captured.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "render/backend_facade.h"
#include "render/opengl/gl_test_support.h"
#include "render/renderer.h"
#include "scene/scene_fixture.h"
#include "test_support.h"

namespace kstest {

struct CHECK_RUN {
    std::string error;   // "" when the check passed
    std::string out;     // what it printed
};

inline CHECK_RUN RunCheck(const std::function<void()>& check)
{
    CHECK_RUN run;
    testing::internal::CaptureStdout();
    try {
        check();
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    run.out = testing::internal::GetCapturedStdout();
    return run;
}

class GpuCheckTest : public ::testing::TestWithParam<Backend> {
protected:
    void TearDown() override
    {
        ResetSceneGlobals();
        if (started) DestroyRenderer(facade);
        DestroyHiddenGlWindow(window);
    }
    bool Start()
    {
        ResetSceneGlobals();
        started = StartBackendFacade(GetParam(), facade, window, reason, &needsDisplay);
        if (started) gRenderer = &facade;
        return started;
    }

    SDL_Window* window = nullptr;
    RendererFacade facade;
    bool started = false;
    std::string reason;
    bool needsDisplay = false;
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::OpenGl ? "OpenGl" : "Vulkan";
}

}  // namespace kstest

#define KS_START_GPU_CHECK_OR_SKIP()                                \
    do {                                                            \
        if (!Start()) {                                             \
            if (needsDisplay) KS_SKIP_WITHOUT_DISPLAY(reason);      \
            else GTEST_SKIP() << reason;                            \
        }                                                           \
    } while (0)
