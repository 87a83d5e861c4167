#include "render/renderer_selection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "render/opengl/opengl_backend.h"
#include "render/renderer.h"

void StartVulkanBackend(RendererFacade&, void*) {
    throw std::runtime_error("Vulkan back-end not built into this program");
}

void InitializeRenderer(RendererFacade& facade, int, int, void* window, int32_t choice) {
    if (choice != RENDERER_CHOICE_OPENGL) {
        try {
            const char* simulated = std::getenv("KESTRUNE_TEST_VULKAN_FAIL");
            if (simulated && std::strcmp(simulated, "late") != 0)
                throw std::runtime_error("Simulated unavailable Vulkan runtime");
            StartVulkanBackend(facade, window);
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
