// A renderer facade on a real back-end, for tests that read frames back:
// OpenGL 2.0 on a hidden window of the test's own, or Vulkan headless.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/opengl/gl_test_support.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/vulkan/vulkan_backend.h"

namespace kstest {

enum class Backend { OpenGl, Vulkan };

// Starts the back-end in `facade` on a 640 x 480 virtual canvas. False, with
// the reason, when it is not available here; needsDisplay then tells an
// OpenGL failure (a missing display or context, which fails the test where a
// display is promised: KS_SKIP_WITHOUT_DISPLAY) from a missing Vulkan runtime.
// A Vulkan failure of another kind also fails the test.
inline bool StartBackendFacade(Backend backend, RendererFacade& facade, SDL_Window*& window, std::string& reason,
                               bool* needsDisplay = nullptr) {
    if (needsDisplay) *needsDisplay = backend == Backend::OpenGl;
    if (backend == Backend::OpenGl) {
        window = CreateHiddenGlWindow();
        if (!window) {
            reason = std::string("no SDL video: ") + SDL_GetError();
            return false;
        }
        facade = CreateRendererFacade(CreateRecordingBackend());
        auto gl = std::make_unique<OpenGlBackend>();
        OpenGlBackend* raw = gl.get();
        InstallOpenGlBackend(facade, std::move(gl));
        ::testing::internal::CaptureStdout();
        try {
            raw->Init(window);
        } catch (const std::exception& e) {
            ::testing::internal::GetCapturedStdout();
            reason = std::string("no OpenGL 2.0: ") + e.what();
            return false;
        }
        ::testing::internal::GetCapturedStdout();
    } else {
        facade = CreateRendererFacade(std::make_unique<VulkanBackend>());
        try {
            GetVulkanBackend(facade)->Init(nullptr);
        } catch (const std::exception& e) {
            reason = e.what();
            if (reason != "Vulkan runtime missing" && reason != "No Vulkan graphics queue") ADD_FAILURE() << reason;
            return false;
        }
    }
    SetVirtualCanvasSize(facade, 640.0f, 480.0f);
    return true;
}

}  // namespace kstest
