// A Vulkan back-end started for the back-end tests, headless or on a hidden SDL
// window made the way the game makes its window. Tests skip only when the
// machine has no Vulkan loader or no Vulkan device.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "render/opengl/gl_test_support.h"
#include "render/vulkan/vk_probe.h"
#include "render/vulkan/vulkan_backend.h"

namespace kstest {

// A back-end's frame size as {width, height}.
inline std::pair<int32_t, int32_t> FrameSize(RenderBackend& backend) {
    int32_t width = 0, height = 0;
    backend.GetFrameSize(width, height);
    return {width, height};
}

class VulkanBackendTest : public ::testing::Test {
protected:
    // Starts a fresh back-end; with a window on a hidden 640 x 480 window.
    // Returns false (with skipReason) when Vulkan itself is unavailable; other
    // start-up errors are test failures.
    bool Start(bool withWindow = false,
               PFN_vkVoidFunction (*hook)(const char*, PFN_vkVoidFunction) = nullptr) {
        Stop();
        if (withWindow) {
            window = CreateHiddenGlWindow();
            if (!window) {
                skipReason = std::string("no SDL video: ") + SDL_GetError();
                return false;
            }
        }
        backend = std::make_unique<VulkanBackend>();
        backend->SetLookupHook(hook);
        backend->SetPipelineCacheFile(pipelineCacheFile);
        try {
            backend->Init(window);
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            if (what == "Vulkan runtime missing" || what == "No Vulkan graphics queue") {
                skipReason = "no Vulkan: " + what;
                Stop();
                return false;
            }
            ADD_FAILURE() << "Vulkan start-up failed: " << what;
            skipReason = what;
            Stop();
            return false;
        }
        return true;
    }
    void Stop() {
        if (backend) backend->Destroy();
        backend.reset();
        DestroyHiddenGlWindow(window);
        window = nullptr;
    }
    void TearDown() override { Stop(); }

    // The started back-end's inspection interface.
    VulkanBackendProbe Probe() { return VulkanBackendProbe(*backend); }

    bool OnLavapipe() const {
        return backend && std::string(backend->DeviceName()).find("llvmpipe") != std::string::npos;
    }

    SDL_Window* window = nullptr;
    std::string pipelineCacheFile;   // given to the next Start; empty: no cache file
    std::unique_ptr<VulkanBackend> backend;
    std::string skipReason;
};

#define KS_START_VULKAN_OR_SKIP(...)                           \
    do {                                                       \
        if (!Start(__VA_ARGS__)) GTEST_SKIP() << skipReason;   \
    } while (0)

}  // namespace kstest
