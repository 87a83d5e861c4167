// The Vulkan entry points of the back-end. Vulkan is not linked: the system
// loader (libvulkan.so.1) is opened at run time and every entry point is looked
// up through its vkGetInstanceProcAddr into one table per back-end.
#pragma once
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

// The required entry points, in lookup order (fetched once the instance exists;
// the first missing one fails start-up with "Missing vk<Name>").
#define KS_VK_REQUIRED_FUNCTIONS(X)                                                                            \
    X(DestroyInstance) X(EnumeratePhysicalDevices) X(GetPhysicalDeviceProperties) X(GetPhysicalDeviceFeatures) \
    X(GetPhysicalDeviceQueueFamilyProperties) X(GetPhysicalDeviceMemoryProperties)                             \
    X(GetPhysicalDeviceFormatProperties) X(CreateDevice) X(DestroyDevice) X(GetDeviceQueue) X(DeviceWaitIdle)  \
    X(CreateCommandPool) X(DestroyCommandPool) X(AllocateCommandBuffers) X(ResetCommandBuffer)                 \
    X(BeginCommandBuffer) X(EndCommandBuffer) X(QueueSubmit) X(QueueWaitIdle) X(CreateImage) X(DestroyImage)   \
    X(GetImageMemoryRequirements) X(AllocateMemory) X(FreeMemory) X(BindImageMemory) X(CreateImageView)        \
    X(DestroyImageView) X(CreateBuffer) X(DestroyBuffer) X(GetBufferMemoryRequirements) X(BindBufferMemory)    \
    X(MapMemory) X(UnmapMemory) X(CreateRenderPass) X(DestroyRenderPass) X(CreateFramebuffer)                  \
    X(DestroyFramebuffer) X(CreateDescriptorSetLayout) X(DestroyDescriptorSetLayout) X(CreateDescriptorPool)   \
    X(DestroyDescriptorPool) X(AllocateDescriptorSets) X(UpdateDescriptorSets) X(CreateSampler)                \
    X(DestroySampler) X(CreatePipelineLayout) X(DestroyPipelineLayout) X(CreateShaderModule)                   \
    X(DestroyShaderModule) X(CreateGraphicsPipelines) X(CreateComputePipelines) X(CmdDispatch)                 \
    X(DestroyPipeline) X(CmdPipelineBarrier) X(CmdCopyBuffer) X(CmdCopyBufferToImage) X(CmdCopyImageToBuffer)  \
    X(CmdBeginRenderPass) X(CmdExecuteCommands) X(CmdEndRenderPass) X(CmdBindPipeline)                         \
    X(CmdBindVertexBuffers) X(CmdBindDescriptorSets) X(CmdSetViewport) X(CmdSetScissor)                        \
    X(CmdClearAttachments) X(CmdPushConstants) X(CmdDraw) X(CmdBindIndexBuffer) X(CmdDrawIndexed)              \
    X(CmdDrawIndexedIndirect) X(CreateFence) X(DestroyFence) X(WaitForFences) X(GetFenceStatus) X(ResetFences) \
    X(CreateQueryPool) X(DestroyQueryPool) X(CmdResetQueryPool) X(CmdWriteTimestamp) X(GetQueryPoolResults)

// Required only with a window. The Xlib surface entry is kept untyped here so
// that this header does not pull in the X11 headers.
#define KS_VK_WINDOW_FUNCTIONS(X)                                                                              \
    X(DestroySurfaceKHR) X(GetPhysicalDeviceSurfaceSupportKHR) X(GetPhysicalDeviceSurfaceCapabilitiesKHR)      \
    X(GetPhysicalDeviceSurfaceFormatsKHR) X(CreateSwapchainKHR) X(DestroySwapchainKHR) X(GetSwapchainImagesKHR) \
    X(AcquireNextImageKHR) X(QueuePresentKHR) X(CreateSemaphore) X(DestroySemaphore) X(CmdBlitImage)

constexpr int kRequiredVulkanFunctionCount = 81;  // without a window
constexpr int kWindowVulkanFunctionCount = 13;    // vkCreateXlibSurfaceKHR and the twelve above

struct VK_FUNCTIONS {
    PFN_vkGetInstanceProcAddr GetInstanceProcAddr = nullptr;
    // Global (fetched with a null instance).
    PFN_vkCreateInstance CreateInstance = nullptr;
    PFN_vkEnumerateInstanceVersion EnumerateInstanceVersion = nullptr;  // optional
#define KS_VK_MEMBER(name) PFN_vk##name name = nullptr;
    KS_VK_REQUIRED_FUNCTIONS(KS_VK_MEMBER)
    // Window only.
    PFN_vkVoidFunction CreateXlibSurfaceKHR = nullptr;  // PFN_vkCreateXlibSurfaceKHR
    KS_VK_WINDOW_FUNCTIONS(KS_VK_MEMBER)
#undef KS_VK_MEMBER
    // Optional (null allowed).
    PFN_vkGetPhysicalDeviceSurfacePresentModesKHR GetPhysicalDeviceSurfacePresentModesKHR = nullptr;  // window only
    PFN_vkGetPhysicalDeviceFeatures2 GetPhysicalDeviceFeatures2 = nullptr;
    // The pipeline cache (without all three there is none).
    PFN_vkCreatePipelineCache CreatePipelineCache = nullptr;
    PFN_vkDestroyPipelineCache DestroyPipelineCache = nullptr;
    PFN_vkGetPipelineCacheData GetPipelineCacheData = nullptr;
};
