// The choice of GPU and of the optional techniques it supports.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "render/vulkan/vulkan_backend.h"

void CheckVkResult(VkResult result, const char* step) {
    // Positive codes such as VK_NOT_READY throw as well, so a caller that can go on after one must
    // test for it first, as ReadGpuTiming does.
    if (result == VK_SUCCESS) return;
    throw std::runtime_error(std::string(step) + ": VkResult " + std::to_string(int32_t(result)));
}

int32_t RankGpuType(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 1;
    default: return 0;
    }
}

void SortGpusByRank(std::vector<GPU_CANDIDATE>& gpus) {
    // The stable sort keeps GPUs of equal rank in the order in which they came.
    std::stable_sort(gpus.begin(), gpus.end(), [](const GPU_CANDIDATE& a, const GPU_CANDIDATE& b) {
        return RankGpuType(a.type) > RankGpuType(b.type);
    });
}

int32_t MaxSampleCountOf(VkSampleCountFlags colour, VkSampleCountFlags depth) {
    // A count must work for colour and depth alike: masks 15 and 7 share 7, which gives 4 samples.
    const VkSampleCountFlags both = colour & depth;
    for (int32_t count : {8, 4, 2})
        if (both & VkSampleCountFlags(count)) return count;  // VK_SAMPLE_COUNT_n_BIT == n
    return 1;
}

VK_TECHNIQUES DecideVulkanTechniques(const VK_TECHNIQUE_INPUTS& in) {
    VK_TECHNIQUES t{};
    if (in.instanceApi >= VK_API_VERSION_1_2 && in.deviceApi >= VK_API_VERSION_1_2 && in.hasFeatures2 &&
        !in.boundTextures && in.descriptorIndexing) {
        uint32_t capacity = 4096;
        // The smallest device limit decides, capped at 4096; below 512 the table is not used at
        // all.
        for (uint32_t limit : in.samplerLimits) capacity = std::min(capacity, limit);
        if (capacity >= 512) {
            t.bindlessTextures = true;
            t.bindlessCapacity = capacity;
        }
    }
    t.indirectDraws = in.multiDrawIndirect && in.drawIndirectFirstInstance && !in.directDraws;
    // Integrated GPUs need the texture table or explicit permission on top of the general
    // conditions. Shader culling then builds on both GPU draws and the table.
    t.gpuDraws = t.indirectDraws && in.computeQueue && !in.cpuDraws &&
                 (in.type != VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU || t.bindlessTextures || in.gpuDrawsAllowed);
    if (t.gpuDraws && t.bindlessTextures && in.shaderCulling && !in.fixedCulling) {
        t.shaderCulling = true;
        t.packetCullMode = !in.allShaderCulling;
    }
    return t;
}
