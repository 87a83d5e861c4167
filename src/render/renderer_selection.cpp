/*
 * Brings up one back-end, trying Vulkan first unless OpenGL was asked for. The Vulkan attempt
 * counts as good only after it has drawn a frame. If it throws, the automatic choice empties the
 * Vulkan slot and goes on to OpenGL, while the explicit Vulkan choice passes the error on. An
 * OpenGL error is not caught here.
 */
#include "render/renderer_selection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "render/opengl/opengl_backend.h"
#include "render/renderer.h"
#include "render/vulkan/vulkan_backend.h"

std::string gVulkanPipelineCacheFile;

void StartVulkanBackend(RendererFacade& facade, void* window) {
    auto backend = std::make_unique<VulkanBackend>();
    VulkanBackend* vulkan = backend.get();
    vulkan->SetPipelineCacheFile(gVulkanPipelineCacheFile);
    if (facade.vulkan) facade.vulkan->Shutdown();
    // The slot owns the back-end before Init runs, so after a failure part-way the caller can
    // still shut it down through the facade.
    facade.vulkan = std::move(backend);
    vulkan->Init(window);
    // One empty frame builds the pipelines and the per-frame resources, so that
    // a driver that fails there fails now.
    vulkan->RenderFrame({}, {});
}

void InitializeRenderer(RendererFacade& facade, int, int, void* window, int32_t choice) {
    if (choice != RENDERER_CHOICE_OPENGL) {
        try {
            const char* simulated = std::getenv("KESTRUNE_TEST_VULKAN_FAIL");
            if (simulated && std::strcmp(simulated, "late") != 0)
                throw std::runtime_error("Simulated unavailable Vulkan runtime");
            StartVulkanBackend(facade, window);
            // Only "late" gets this far, so the fallback is exercised with a fully started
            // back-end to tear down.
            if (simulated) throw std::runtime_error("Simulated Vulkan pipeline initialization failure");
            return;
        } catch (const std::exception& e) {
            if (choice == RENDERER_CHOICE_VULKAN) throw;
            std::printf("Vulkan unavailable: %s; trying OpenGL 2.0.\n", e.what());
            std::fflush(stdout);
            // A Vulkan back-end that failed part-way leaves the slot empty.
            if (facade.vulkan) facade.vulkan->Shutdown();
            facade.vulkan.reset();
        }
    }

    auto backend = std::make_unique<OpenGlBackend>();
    OpenGlBackend* gl = backend.get();
    InstallOpenGlBackend(facade, std::move(backend));
    gl->Init(window);
}
