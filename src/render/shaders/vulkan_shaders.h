// The five SPIR-V modules of the Vulkan back-end, compiled from the GLSL under
// shaders/vulkan at build time (SPIR-V 1.0, entry point "main" each).
#pragma once
#include <cstddef>
#include <cstdint>

enum VulkanShader : int32_t {
    VK_SHADER_FXAA = 0,               // compute, 8 x 8
    VK_SHADER_FRAGMENT_BINDLESS = 1,  // textures from one descriptor array
    VK_SHADER_FRAGMENT = 2,           // one texture per descriptor set
    VK_SHADER_CULLING = 3,            // compute, 64
    VK_SHADER_VERTEX = 4,
    VK_SHADER_COUNT = 5,
};

struct SPIRV_MODULE {
    const char* name;
    const uint32_t* words;
    size_t bytes;
};

const SPIRV_MODULE& GetSpirvModule(VulkanShader shader);
