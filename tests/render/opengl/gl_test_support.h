// An OpenGL back-end started on a hidden SDL window of the test's own, for the
// back-end tests. Tests skip when there is no display or no OpenGL 2.0 context.
#pragma once
#include "test_support.h"
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "render/opengl/opengl_backend.h"

namespace kstest {

// Keeps SDL video and its OpenGL library loaded for the rest of the test run, so
// that the driver is not unloaded between tests (and its own allocations stay
// attributable for the leak checker's suppressions, tests/lsan.supp).
inline bool KeepVideoLoaded() {
    static const bool loaded = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    return loaded;
}

// A hidden 640 x 480 window made the way the game makes its window.
inline SDL_Window* CreateHiddenGlWindow(int width = 640, int height = 480) {
    KeepVideoLoaded();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("kestrune test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return window;
}

inline void DestroyHiddenGlWindow(SDL_Window* window) {
    if (!window) return;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

class GlBackendTest : public ::testing::Test {
protected:
    // Starts a back-end on a fresh window; output gets what start-up printed.
    // Returns false (and marks the test skipped) when OpenGL is unavailable.
    bool Start(std::string* output = nullptr) {
        Stop();
        window = CreateHiddenGlWindow();
        if (!window) {
            skipReason = std::string("no SDL video: ") + SDL_GetError();
            return false;
        }
        backend = std::make_unique<OpenGlBackend>();
        ::testing::internal::CaptureStdout();
        try {
            backend->Init(window);
        } catch (const std::runtime_error& e) {
            const std::string printed = ::testing::internal::GetCapturedStdout();
            skipReason = std::string("no OpenGL 2.0: ") + e.what();
            Stop();
            return false;
        }
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (output) *output = printed;
        return true;
    }
    void Stop() {
        if (backend) backend->Destroy();
        backend.reset();
        DestroyHiddenGlWindow(window);
        window = nullptr;
    }
    void TearDown() override { Stop(); }

    SDL_Window* window = nullptr;
    std::unique_ptr<OpenGlBackend> backend;
    std::string skipReason;
};

#define KS_START_GL_OR_SKIP(...)                               \
    do {                                                       \
        if (!Start(__VA_ARGS__)) KS_SKIP_WITHOUT_DISPLAY(skipReason); \
    } while (0)

inline std::string ErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace kstest
