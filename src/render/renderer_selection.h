// Renderer selection: at start-up, once the main window exists, exactly one
// back-end is brought up in the facade and stays for the whole run.
//
//   choice 0 (auto)    Vulkan first; when it fails, "Vulkan unavailable: <why>;
//                      trying OpenGL 2.0." and the OpenGL 2.0 back-end
//   choice 1 (vulkan)  Vulkan only; its error ends start-up
//   choice 2 (opengl)  OpenGL 2.0; Vulkan is not touched
//
// KESTRUNE_TEST_VULKAN_FAIL (any value but "late") fails the Vulkan attempt with
// "Simulated unavailable Vulkan runtime" before Vulkan is touched; "late" fails
// it with "Simulated Vulkan pipeline initialization failure" after a working
// start-up and one empty frame.
#pragma once
#include <cstdint>
#include <string>

struct RendererFacade;

enum : int32_t {
    RENDERER_CHOICE_AUTO = 0,
    RENDERER_CHOICE_VULKAN = 1,
    RENDERER_CHOICE_OPENGL = 2,
};

// Brings a back-end up on the window (SDL_Window*, may be null) for the fixed
// 640 x 480 canvas whatever width and height say. Throws on failure; a Vulkan
// attempt that failed leaves nothing in the Vulkan slot.
void InitializeRenderer(RendererFacade& facade, int width, int height, void* window, int32_t choice);

// The Vulkan pipeline cache file (render/vulkan/vk_pipeline_cache.h), relative
// to the data folder; set by the program before InitializeRenderer. Empty (the
// default, as in tests) keeps no cache file.
extern std::string gVulkanPipelineCacheFile;

// The Vulkan attempt: starts the Vulkan back-end in the facade's Vulkan slot and
// renders one empty frame; throws the back-end's start-up error.
void StartVulkanBackend(RendererFacade& facade, void* window);
