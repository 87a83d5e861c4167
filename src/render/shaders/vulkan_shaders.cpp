/*
 * Maps each VulkanShader value to its embedded SPIR-V words and byte size.
 */
#include "render/shaders/vulkan_shaders.h"

// Defined in the generated files of the build tree.
#define KS_SPIRV(name)                   \
    extern const uint32_t kSpirv_##name[]; \
    extern const size_t kSpirvBytes_##name;
KS_SPIRV(fxaa)
KS_SPIRV(fragment_bindless)
KS_SPIRV(fragment)
KS_SPIRV(culling)
KS_SPIRV(vertex)
#undef KS_SPIRV

const SPIRV_MODULE& GetSpirvModule(VulkanShader shader) {
    // The enum value is the row index and is not checked, so rows must follow VulkanShader's
    // order: VK_SHADER_CULLING = 3 picks the fourth.
    static const SPIRV_MODULE modules[VK_SHADER_COUNT] = {
        {"FXAA", kSpirv_fxaa, kSpirvBytes_fxaa},
        {"bindless fragment", kSpirv_fragment_bindless, kSpirvBytes_fragment_bindless},
        {"fragment", kSpirv_fragment, kSpirvBytes_fragment},
        {"culling", kSpirv_culling, kSpirvBytes_culling},
        {"vertex", kSpirv_vertex, kSpirvBytes_vertex},
    };
    return modules[shader];
}
