// Start-up, shutdown and the settings of the Vulkan back-end.
#include "render/vulkan/vulkan_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/env_switch.h"

namespace {

}  // namespace

// Step 9: the first graphics family (that can present, with a surface) on the
// GPUs in rank order.
bool VulkanBackend::ChooseQueue(const std::vector<GPU_CANDIDATE>& gpus) {
    // The first match ends the search, so GPU rank counts before family order. The members are
    // written only on a match, and a GPU without a usable family is passed over.
    for (const GPU_CANDIDATE& gpu : gpus) {
        uint32_t count = 0;
        // The first call asks for the count, the second fills the array.
        vk.GetPhysicalDeviceQueueFamilyProperties(gpu.device, &count, nullptr);
        std::vector<VkQueueFamilyProperties> families(count);
        vk.GetPhysicalDeviceQueueFamilyProperties(gpu.device, &count, families.data());
        for (uint32_t i = 0; i < count; i++) {
            if (!(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
            // Without a surface nothing is presented, so a graphics family is enough.
            if (surface) {
                VkBool32 present = VK_FALSE;
                CheckVkResult(vk.GetPhysicalDeviceSurfaceSupportKHR(gpu.device, i, surface, &present),
                              "surface queue support");
                if (!present) continue;
            }
            physicalDevice = gpu.device;
            queueFamily = i;
            // Zero valid bits means the family has no timestamps; Init then creates no timing
            // queries.
            timestampValidBits = families[i].timestampValidBits;
            computeQueue = (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) != 0;
            return true;
        }
    }
    return false;
}

// next is chained into the create info, as for the binding flags of the bindless layout, and may
// be null. step is the text given to CheckVkResult for a failed call.
VkDescriptorSetLayout VulkanBackend::CreateLayout(const VkDescriptorSetLayoutBinding* bindings, uint32_t count,
                                                  const void* next, const char* step) {
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.pNext = next;
    info.bindingCount = count;
    info.pBindings = bindings;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    CheckVkResult(vk.CreateDescriptorSetLayout(device, &info, nullptr, &layout), step);
    return layout;
}

// Entry 0 of each table is reserved, so index 0 can mean no geometry, no retained record or no
// packet. Real entries must be added behind it.
VulkanBackend::VulkanBackend() {
    geometry.resize(1);
    retainedRecords.resize(1, VK_RETAINED_RECORD{});
    recordGeometry.resize(1, 0);
    packets.resize(1, VK_PACKET_ENTRY{0, 0});
    packetBatches.resize(1, DrawBatch{});
    if (const char* limit = std::getenv("KESTRUNE_TEST_GEOMETRY_LIMIT")) {
        // Text that is not a number reads as 0 and becomes 1. The variable can lower the limit but
        // not raise it, because the larger of two values loses in the min.
        const unsigned long value = std::strtoul(limit, nullptr, 10);
        geometryLimit = uint32_t(std::min<unsigned long>(value < 2 ? 1 : value, geometryLimit));
    }
}

VulkanBackend::~VulkanBackend() { Destroy(); }

// Each step uses what earlier ones stored in members, so the order matters. A failure throws and
// leaves the finished steps in those members, where Destroy can release them; Init refuses to run
// again until Destroy has cleared the instance.
void VulkanBackend::Init(void* windowHandle) {
    // 1-2.
    if (instance) throw std::runtime_error("Renderer already initialized");
    renderWidth = 640;
    renderHeight = 480;
    window = windowHandle;

    // 3-4. Loader and API version.
    LoadVulkanLoader(*this);
    uint32_t loaderVersion = VK_API_VERSION_1_0;
    // A Vulkan 1.0 loader lacks this entry point, and the version then stays at 1.0.
    if (vk.EnumerateInstanceVersion) CheckVkResult(vk.EnumerateInstanceVersion(&loaderVersion), "Vulkan version");
    // Versions above 1.2 are requested as 1.2; lower ones are kept.
    apiVersion = loaderVersion <= VK_API_VERSION_1_2 ? loaderVersion : VK_API_VERSION_1_2;

    // 5. Instance.
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Kestrune";
    app.pEngineName = "Kestrune";
    app.apiVersion = apiVersion;
    const char* instanceExtensions[] = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &app;
    // Without a window the backend runs without a surface, so the surface extensions are not
    // requested.
    if (window) {
        instanceInfo.enabledExtensionCount = 2;
        instanceInfo.ppEnabledExtensionNames = instanceExtensions;
    }
    CheckVkResult(vk.CreateInstance(&instanceInfo, nullptr, &instance), "create Vulkan instance");

    // 6-7. Entry points and the surface.
    FetchVulkanFunctions(*this);
    // The surface must exist before the queue is chosen, since ChooseQueue tests whether a family
    // can present to it.
    if (window) CheckVkResult(CreateXlibSurface(*this), "create Xlib Vulkan surface");

    // 8-9. GPUs in rank order, then the queue family.
    uint32_t gpuCount = 0;
    CheckVkResult(vk.EnumeratePhysicalDevices(instance, &gpuCount, nullptr), "enumerate GPUs");
    std::vector<VkPhysicalDevice> devices(gpuCount);
    if (gpuCount) CheckVkResult(vk.EnumeratePhysicalDevices(instance, &gpuCount, devices.data()), "enumerate GPUs");
    std::vector<GPU_CANDIDATE> gpus;
    for (uint32_t i = 0; i < gpuCount; i++) {
        VkPhysicalDeviceProperties p;
        vk.GetPhysicalDeviceProperties(devices[i], &p);
        gpus.push_back({devices[i], p.deviceType});
    }
    // ChooseQueue takes the first usable GPU, so the sorting decides which one wins.
    SortGpusByRank(gpus);
    if (!ChooseQueue(gpus)) throw std::runtime_error("No Vulkan graphics queue");

    // 10. Properties.
    vk.GetPhysicalDeviceProperties(physicalDevice, &properties);
    vk.GetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties);
    deviceName = properties.deviceName;
    cpuDevice = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;

    // 11-13. Techniques.
    VkPhysicalDeviceFeatures features{};
    vk.GetPhysicalDeviceFeatures(physicalDevice, &features);
    VK_TECHNIQUE_INPUTS in{};
    in.instanceApi = apiVersion;
    in.deviceApi = properties.apiVersion;
    in.hasFeatures2 = vk.GetPhysicalDeviceFeatures2 != nullptr;
    in.boundTextures = IsEnvSwitchSet("KESTRUNE_BOUND_TEXTURES");
    // Both versions matter, as a 1.2 loader can expose an older device. If any condition fails,
    // descriptorIndexing keeps its zero value and the features are not queried.
    if (in.instanceApi >= VK_API_VERSION_1_2 && in.deviceApi >= VK_API_VERSION_1_2 && in.hasFeatures2 &&
        !in.boundTextures) {
        VkPhysicalDeviceDescriptorIndexingFeatures indexing{};
        indexing.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
        VkPhysicalDeviceFeatures2 features2{};
        features2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        features2.pNext = &indexing;
        vk.GetPhysicalDeviceFeatures2(physicalDevice, &features2);
        // All three are needed together: non-uniform indexing, bindings with unwritten entries,
        // and arrays whose length the shader does not fix.
        in.descriptorIndexing = indexing.shaderSampledImageArrayNonUniformIndexing &&
                                indexing.descriptorBindingPartiallyBound && indexing.runtimeDescriptorArray;
    }
    const VkPhysicalDeviceLimits& limits = properties.limits;
    in.samplerLimits[0] = limits.maxPerStageDescriptorSampledImages;
    in.samplerLimits[1] = limits.maxPerStageDescriptorSamplers;
    in.samplerLimits[2] = limits.maxDescriptorSetSampledImages;
    in.samplerLimits[3] = limits.maxDescriptorSetSamplers;
    in.multiDrawIndirect = features.multiDrawIndirect;
    in.drawIndirectFirstInstance = features.drawIndirectFirstInstance;
    in.computeQueue = computeQueue;
    in.type = properties.deviceType;
    in.directDraws = IsEnvSwitchSet("KESTRUNE_DIRECT_DRAWS");
    in.gpuDrawsAllowed = IsEnvSwitchSet("KESTRUNE_GPU_DRAWS");
    in.cpuDraws = IsEnvSwitchSet("KESTRUNE_CPU_DRAWS");
    in.shaderCulling = IsEnvSwitchSet("KESTRUNE_SHADER_CULLING");
    in.fixedCulling = IsEnvSwitchSet("KESTRUNE_FIXED_CULLING");
    in.allShaderCulling = IsEnvSwitchSet("KESTRUNE_ALL_SHADER_CULLING");
    // The inputs are gathered first and the decision is made in one call, so the device creation
    // and layouts below depend on its results rather than on the raw features.
    const VK_TECHNIQUES t = DecideVulkanTechniques(in);
    bindlessTextures = t.bindlessTextures;
    bindlessCapacity = t.bindlessCapacity;
    indirectDraws = t.indirectDraws;
    gpuDraws = t.gpuDraws;
    shaderCulling = t.shaderCulling;
    packetCullMode = t.packetCullMode;

    // 14. Maxima.
    const bool anisotropy = features.samplerAnisotropy && (!cpuDevice || IsSoftwareAnisotropyAllowed());
    // A maximum of 1 means no anisotropic filtering. SetTextureFiltering clamps requests to this
    // value, so the rest of the code needs no separate support flag.
    anisotropyMax = anisotropy ? std::max(limits.maxSamplerAnisotropy, 1.0f) : 1.0f;
    // Color and depth limits both count, because the two attachments of a pass must work at the
    // same sample count.
    msaaMax = MaxSampleCountOf(limits.framebufferColorSampleCounts, limits.framebufferDepthSampleCounts);
    // Every geometry storage pool is an allocation of its own.
    geometryLimit = std::min(geometryLimit, std::max(limits.maxMemoryAllocationCount / 4, 1u));

    // 15. Device.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    // Vulkan requires a feature to be enabled before use, so anything newly relied on must also be
    // added here.
    VkPhysicalDeviceFeatures enabled{};
    enabled.multiDrawIndirect = indirectDraws ? VK_TRUE : VK_FALSE;
    enabled.drawIndirectFirstInstance = indirectDraws ? VK_TRUE : VK_FALSE;
    enabled.samplerAnisotropy = features.samplerAnisotropy;
    // This structure is filled in regardless but chained in only with bindless textures, so a
    // device without these features is not asked for them.
    VkPhysicalDeviceDescriptorIndexingFeatures indexing{};
    indexing.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
    indexing.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    indexing.descriptorBindingPartiallyBound = VK_TRUE;
    indexing.runtimeDescriptorArray = VK_TRUE;
    deviceExtensions.clear();
    // Presenting needs the swapchain extension; without a surface the list stays empty.
    if (surface) deviceExtensions.push_back("VK_KHR_swapchain");
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.pNext = bindlessTextures ? &indexing : nullptr;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = uint32_t(deviceExtensions.size());
    deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
    deviceInfo.pEnabledFeatures = &enabled;
    CheckVkResult(vk.CreateDevice(physicalDevice, &deviceInfo, nullptr, &device), "create device");
    vk.GetDeviceQueue(device, queueFamily, 0, &queue);
    CreatePipelineCache();

    // 16-17. The first frame slot's command pool, command buffer and fence, and
    // its timing queries.
    VK_FRAME_SLOT& slot = slots[0];
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets a command buffer be reset by itself, without resetting the whole pool.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = queueFamily;
    CheckVkResult(vk.CreateCommandPool(device, &poolInfo, nullptr, &slot.commandPool), "create command pool");
    VkCommandBufferAllocateInfo commandInfo{};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = slot.commandPool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    CheckVkResult(vk.AllocateCommandBuffers(device, &commandInfo, &slot.commands), "allocate commands");
    // The fence starts unsignaled, so waiting on it before the first submit would not return.
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    CheckVkResult(vk.CreateFence(device, &fenceInfo, nullptr, &slot.fence), "frame fence");
    if (IsEnvSwitchSet("KESTRUNE_PROFILE") && timestampValidBits) {
        VkQueryPoolCreateInfo queryInfo{};
        queryInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
        queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
        queryInfo.queryCount = 2;
        CheckVkResult(vk.CreateQueryPool(device, &queryInfo, nullptr, &slot.timing), "GPU timing queries");
    }

    // 18. Render pass, FXAA and frame target.
    CreateRenderPass();
    SetUpFxaa();
    CreateFrameTarget(slot);

    // 19. Texture layouts.
    VkDescriptorSetLayoutBinding textureBinding{};
    textureBinding.binding = 0;
    textureBinding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    textureBinding.descriptorCount = 1;
    textureBinding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    textureLayout = CreateLayout(&textureBinding, 1, nullptr, "create descriptor layout");
    if (bindlessTextures) {
        VkDescriptorSetLayoutBinding bindless = textureBinding;
        bindless.descriptorCount = bindlessCapacity;
        // Partially bound lets the array have entries without a descriptor, as long as shaders do
        // not read them. Without the flag the whole capacity would need valid textures.
        const VkDescriptorBindingFlags partiallyBound = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
        VkDescriptorSetLayoutBindingFlagsCreateInfo flags{};
        flags.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
        flags.bindingCount = 1;
        flags.pBindingFlags = &partiallyBound;
        bindlessLayout = CreateLayout(&bindless, 1, &flags, "bindless texture layout");
    }

    // 20. The first texture descriptor pool and the samplers.
    CreateTextureDescriptorPool();
    CreateSamplers();

    // 21. The camera layout, with the first slot's pool and set.
    VkDescriptorSetLayoutBinding camera[6]{};
    for (uint32_t i = 0; i < 6; i++) {
        camera[i].binding = i;
        // Binding 3 is the uniform view of the first camera; the other five are storage buffers.
        // WriteFrameSet and the pool sizes in CreateFrameDescriptors repeat this split and must
        // change with it.
        camera[i].descriptorType = i == 3 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        camera[i].descriptorCount = 1;
        camera[i].stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
    }
    cameraLayout = CreateLayout(camera, 6, nullptr, "create camera layout");
    CreateFrameDescriptors(slot, "create camera pool", "allocate camera set");

    // 22. Pipeline layout.
    CreatePipelineLayout("create pipeline layout");

    // 23. Texture 0: opaque white.
    const uint8_t white[4] = {255, 255, 255, 255};
    // This has to be the first texture created, because its position in the list is its id. The
    // call uses the command buffer, layout, pool and samplers made above, so it comes last.
    CreateTexture(1, 1, white, false, false);
}

// Allocates the slot's set but writes no buffers into it; WriteFrameSet does that once the streams
// exist. cameraLayout must be created first. The two step texts name the failing call.
void VulkanBackend::CreateFrameDescriptors(VK_FRAME_SLOT& slot, const char* poolStep, const char* setStep) {
    // Just enough for one set of cameraLayout: five storage buffers and one uniform buffer.
    // Another binding needs a larger count here.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 5}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = 1;
    info.poolSizeCount = 2;
    info.pPoolSizes = sizes;
    CheckVkResult(vk.CreateDescriptorPool(device, &info, nullptr, &slot.descriptorPool), poolStep);
    VkDescriptorSetAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    alloc.descriptorPool = slot.descriptorPool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &cameraLayout;
    CheckVkResult(vk.AllocateDescriptorSets(device, &alloc, &slot.frameSet), setStep);
}

void VulkanBackend::CreatePipelineLayout(const char* step) {
    // Set 0 holds textures and set 1 the frame tables. The bindless choice is fixed at Init, so
    // the set 0 bound while drawing must be of the same kind.
    const VkDescriptorSetLayout sets[2] = {bindlessTextures ? bindlessLayout : textureLayout, cameraLayout};
    // The vertex stage has bytes 0 to 19 and the fragment stage bytes 32 to 55. The ranges do not
    // overlap, so either can be pushed alone, and the end at 56 is below the 128 bytes Vulkan
    // guarantees.
    const VkPushConstantRange ranges[2] = {{VK_SHADER_STAGE_VERTEX_BIT, 0, 20}, {VK_SHADER_STAGE_FRAGMENT_BIT, 32, 24}};
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = 2;
    info.pSetLayouts = sets;
    info.pushConstantRangeCount = 2;
    info.pPushConstantRanges = ranges;
    CheckVkResult(vk.CreatePipelineLayout(device, &info, nullptr, &pipelineLayout), step);
}

// Also cleans up after a start that failed halfway, so handles are tested before use. Objects go
// before the device, the device and surface before the instance, and the loader last, since the
// function pointers come from it.
void VulkanBackend::Destroy() {
    if (device) {
        // Vulkan forbids destroying objects that pending work still uses, so the queue is drained
        // first.
        vk.DeviceWaitIdle(device);
        if (vk.DestroySwapchainKHR) DestroySwapchain();
        DestroyGraphicsPipelines();
        DestroyCullObjects();
        for (VK_TEXTURE& t : textures) DestroyTexture(t);
        // Destroying a pool also frees the texture sets allocated from it.
        for (VkDescriptorPool pool : textureDescriptorPools) vk.DestroyDescriptorPool(device, pool, nullptr);
        for (VK_FRAME_SLOT& slot : slots) DestroyFrameSlot(slot);
        for (VK_STORAGE_POOL& pool : storagePools) DestroyBuffer(pool.buffer);
        DestroySamplers();
        if (fxaaPipeline) vk.DestroyPipeline(device, fxaaPipeline, nullptr);
        if (fxaaPool) vk.DestroyDescriptorPool(device, fxaaPool, nullptr);
        if (fxaaPipelineLayout) vk.DestroyPipelineLayout(device, fxaaPipelineLayout, nullptr);
        if (fxaaLayout) vk.DestroyDescriptorSetLayout(device, fxaaLayout, nullptr);
        if (fxaaSampler) vk.DestroySampler(device, fxaaSampler, nullptr);
        if (pipelineLayout) vk.DestroyPipelineLayout(device, pipelineLayout, nullptr);
        for (VkDescriptorSetLayout layout : {textureLayout, bindlessLayout, cameraLayout})
            if (layout) vk.DestroyDescriptorSetLayout(device, layout, nullptr);
        if (renderPass) vk.DestroyRenderPass(device, renderPass, nullptr);
        // The cache belongs to the device, so it has to be saved while the device still exists.
        SavePipelineCache();
        vk.DestroyDevice(device, nullptr);
    }
    if (surface && vk.DestroySurfaceKHR) vk.DestroySurfaceKHR(instance, surface, nullptr);
    if (instance) {
        // A start that failed while fetching entry points may lack the table's
        // first entry.
        if (!vk.DestroyInstance && vk.GetInstanceProcAddr)
            vk.DestroyInstance = reinterpret_cast<PFN_vkDestroyInstance>(
                vk.GetInstanceProcAddr(instance, "vkDestroyInstance"));
        if (vk.DestroyInstance) vk.DestroyInstance(instance, nullptr);
    }
    UnloadVulkanLoader(*this);

    // Cleared handles make a second call, such as the destructor's after an explicit Destroy, skip
    // the destruction above, and let Init run again.
    surface = VK_NULL_HANDLE;
    instance = VK_NULL_HANDLE;
    physicalDevice = VK_NULL_HANDLE;
    device = VK_NULL_HANDLE;
    pipelineCache = VK_NULL_HANDLE;
    pipelineCacheLoaded = false;
    queue = VK_NULL_HANDLE;
    for (VK_FRAME_SLOT& slot : slots) slot = VK_FRAME_SLOT{};
    textureLayout = bindlessLayout = cameraLayout = VK_NULL_HANDLE;
    pipelineLayout = VK_NULL_HANDLE;
    renderPass = VK_NULL_HANDLE;
    clampSampler = repeatSampler = VK_NULL_HANDLE;
    std::fill(std::begin(pipelines), std::end(pipelines), VK_NULL_HANDLE);
    cullPipeline = VK_NULL_HANDLE;
    cullPipelineLayout = VK_NULL_HANDLE;
    cullLayout = VK_NULL_HANDLE;
    fxaaPipeline = VK_NULL_HANDLE;
    fxaaPool = VK_NULL_HANDLE;
    fxaaPipelineLayout = VK_NULL_HANDLE;
    fxaaLayout = VK_NULL_HANDLE;
    fxaaSampler = VK_NULL_HANDLE;
    storagePools.clear();
    // An empty list also makes the white texture id 0 again on the next Init.
    textures.clear();
    textureDescriptorPools.clear();
    textureDescriptorSetsFree = 0;
    oneTimeOpen = false;
    frameWaiting = frameSubmitted = false;
    swapchain = VK_NULL_HANDLE;
    swapchainImages.clear();
    presentSemaphores.clear();
}

// Settings --------------------------------------------------------------------

void VulkanBackend::SetVsync(bool on) {
    // An unchanged setting returns early and causes no swapchain work. A change just sets the
    // dirty flag; nothing is rebuilt here.
    if (on == vsync) return;
    vsync = on;
    swapchainDirty = true;
}

void VulkanBackend::SetVirtualCanvasSize(float width, float height) {
    canvasWidth = width;
    canvasHeight = height;
}

// Sizes of zero or less are ignored and the old target stays, since Vulkan images cannot have an
// empty extent. An unchanged size returns before the costly wait.
void VulkanBackend::Resize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    if (uint32_t(width) == renderWidth && uint32_t(height) == renderHeight) return;
    if (!device) {
        renderWidth = uint32_t(width);
        renderHeight = uint32_t(height);
        return;
    }
    FinishWaitingFrame();   // its commands use the frame target
    // The waiting frame is finished first, then the device is drained, because the targets
    // destroyed below may still be in use.
    CheckVkResult(vk.DeviceWaitIdle(device), "resize render target");
    for (VK_FRAME_SLOT& slot : slots) {
        DestroyFrameTarget(slot);
        // The readback buffer is dropped along with the old target, so no slot keeps one from
        // before the resize.
        DestroyBuffer(slot.streams[VK_STREAM_READBACK]);
    }
    renderWidth = uint32_t(width);
    renderHeight = uint32_t(height);
    // Uses the new size stored just above. Targets of all slots were destroyed, but this recreates
    // the one of slots[0] alone.
    CreateFrameTarget(slots[0]);
}

// Picks the largest power of two that neither the request nor the device maximum exceeds: 6
// samples with a maximum of 8 gives 4, and 0 or 1 gives 1. FXAA is accepted only when the result
// is 1, so a request for both uses FXAA where multisampling is not available.
void VulkanBackend::SetAntiAliasing(uint32_t samples, bool fxaa) {
    int32_t count = 1;
    for (int32_t e = 2; e <= msaaMax && uint32_t(e) <= samples; e *= 2) count = e;
    msaaRequested = count;
    fxaaRequested = count == 1 && fxaa && fxaaSupported;
}

// Anisotropy above 1 turns trilinear on too, judged on the request before clamping. The stored
// value lies between 1 and the device maximum: with a maximum of 8, 16 becomes 8 and 0 becomes 1.
void VulkanBackend::SetTextureFiltering(bool trilinear, float anisotropy) {
    trilinearRequested = trilinear || anisotropy > 1.0f;
    anisotropyRequested = anisotropy > anisotropyMax ? anisotropyMax : std::max(anisotropy, 1.0f);
}

// Returns null when the facade has no such renderer or it is of another type, so callers must test
// the result. The facade keeps ownership.
VulkanBackend* GetVulkanBackend(RendererFacade& facade) {
    return facade.vulkan ? dynamic_cast<VulkanBackend*>(facade.vulkan.get()) : nullptr;
}
