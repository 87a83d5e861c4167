// Start-up and shutdown of the Vulkan back-end, on the machine's device
// (lavapipe in CI), and the device choice with fake devices.
#include <cstring>
#include <string>
#include <vector>

#include "render/vulkan/vk_test_support.h"

namespace {

using kstest::ErrorText;
using kstest::ScopedEnv;
using kstest::VulkanBackendTest;

// Lookup hooks: each drops or replaces one entry point.
const char* gDroppedEntry = nullptr;
// The back-end passes each entry point's name and the pointer it found, and uses what the hook
// returns. While gDroppedEntry is null, everything passes through unchanged.
PFN_vkVoidFunction DropOneEntry(const char* name, PFN_vkVoidFunction found) {
    return gDroppedEntry && std::strcmp(name, gDroppedEntry) == 0 ? nullptr : found;
}

// Fails the graphics pipeline layout (two sets), step 22 of 23.
PFN_vkCreatePipelineLayout gRealCreatePipelineLayout;
// The number of sets picks out the graphics layout: the vertex program uses set 1 and the fragment
// programs set 0, while the compute programs use set 0 alone. Other layouts go to the real
// function, so start-up gets as far as this step.
VkResult VKAPI_CALL FailingCreatePipelineLayout(VkDevice d, const VkPipelineLayoutCreateInfo* info,
                                                const VkAllocationCallbacks* a, VkPipelineLayout* out) {
    if (info->setLayoutCount == 2) return VK_ERROR_OUT_OF_HOST_MEMORY;
    return gRealCreatePipelineLayout(d, info, a, out);
}
// The real pointer is saved before the replacement is handed out, because the replacement forwards
// to it. An entry that was not found stays null.
PFN_vkVoidFunction FailLatePipelineLayout(const char* name, PFN_vkVoidFunction found) {
    if (found && std::strcmp(name, "vkCreatePipelineLayout") == 0) {
        gRealCreatePipelineLayout = reinterpret_cast<PFN_vkCreatePipelineLayout>(found);
        return reinterpret_cast<PFN_vkVoidFunction>(&FailingCreatePipelineLayout);
    }
    return found;
}

// The first part holds on whatever device the machine offers; the values after the skip are
// particular to lavapipe.
TEST_F(VulkanBackendTest, HeadlessStartupOnTheDevice) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    EXPECT_NE(probe.Device(), VK_NULL_HANDLE);
    EXPECT_EQ(probe.Surface(), VK_NULL_HANDLE);
    // The version in use is capped at 1.2, however new the loader or the device is.
    EXPECT_LE(probe.ApiVersion(), uint32_t(VK_API_VERSION_1_2));
    // Headless: no surface or swapchain entry fetched, no device extension.
    EXPECT_EQ(probe.Functions().CreateXlibSurfaceKHR, nullptr);
    EXPECT_EQ(probe.Functions().CreateSwapchainKHR, nullptr);
    EXPECT_EQ(probe.Functions().CmdBlitImage, nullptr);
    EXPECT_EQ(probe.Functions().GetPhysicalDeviceSurfacePresentModesKHR, nullptr);
    EXPECT_NE(probe.Functions().GetQueryPoolResults, nullptr);
    EXPECT_TRUE(probe.DeviceExtensions().empty());
    // Texture 0 is opaque white; the render pass and the first frame target exist.
    ASSERT_EQ(probe.Textures().size(), 1u);
    EXPECT_EQ(probe.Textures()[0].pixels, (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(probe.RenderPassAttachments(), 2u);
    EXPECT_NE(probe.Slot(0).target.framebuffer, VK_NULL_HANDLE);
    EXPECT_NE(probe.Slot(0).frameSet, VK_NULL_HANDLE);
    EXPECT_NE(probe.PipelineLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(kstest::FrameSize(b), std::make_pair(640, 480));
    EXPECT_EQ(probe.Slot(0).timing, VK_NULL_HANDLE);  // no KESTRUNE_PROFILE
    EXPECT_EQ(std::string(b.DeviceName()), std::string(probe.Properties().deviceName));
    // The checks above have already run by now, so a failure among them still counts on other
    // devices.
    if (!OnLavapipe()) GTEST_SKIP() << "device is " << b.DeviceName() << ", not lavapipe";
    // rfind with position 0 tests for a prefix only, because the rest of the device name varies.
    EXPECT_EQ(std::string(b.DeviceName()).rfind("llvmpipe", 0), 0u) << b.DeviceName();
    EXPECT_EQ(b.MaxMsaaSamples(), 4);
    EXPECT_EQ(b.MaxAnisotropy(), 1.0f);   // a software rasteriser offers none
    EXPECT_FALSE(probe.Techniques().bindlessTextures);
    EXPECT_TRUE(probe.Techniques().indirectDraws);
    EXPECT_TRUE(probe.Techniques().gpuDraws);
    EXPECT_FALSE(probe.Techniques().shaderCulling);
    EXPECT_FALSE(probe.Techniques().packetCullMode);
    EXPECT_EQ(probe.ApiVersion(), uint32_t(VK_API_VERSION_1_2));  // the loader offers 1.3
}

// The counterpart of the headless start: with a window, the surface, swapchain and blit entries
// that were null there must be fetched, and exactly one device extension is enabled.
TEST_F(VulkanBackendTest, WindowStartupMakesTheXlibSurface) {
    KS_START_VULKAN_OR_SKIP(true);
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    EXPECT_NE(probe.Surface(), VK_NULL_HANDLE);
    EXPECT_NE(probe.Functions().CreateXlibSurfaceKHR, nullptr);
    EXPECT_NE(probe.Functions().CreateSwapchainKHR, nullptr);
    EXPECT_NE(probe.Functions().CmdBlitImage, nullptr);
    ASSERT_EQ(probe.DeviceExtensions().size(), 1u);
    EXPECT_STREQ(probe.DeviceExtensions()[0], "VK_KHR_swapchain");
    EXPECT_EQ(probe.Textures().size(), 1u);
}

// The refusal must come before Init changes anything, or the running device would be lost.
TEST_F(VulkanBackendTest, SecondInitIsRefused) {
    KS_START_VULKAN_OR_SKIP();
    EXPECT_EQ(ErrorText([&] { backend->Init(nullptr); }), "Renderer already initialized");
    EXPECT_NE(Probe().Device(), VK_NULL_HANDLE);  // the running back-end is untouched
}

TEST(VulkanStartupFailures, LoaderAndEntryPointMessages) {
    struct Case {
        const char* what;
        const char* loaderFile;   // null: the system loader
        const char* dropped;      // entry point the loader does not give
        const char* message;
    };
    // A loader that lacks vkCreateInstance is rejected as a whole, while the other missing entries
    // are reported by name. The last case drops an entry that a headless start needs too.
    const Case cases[] = {
        {"missing loader file", "libvulkan-kestrune-missing.so.1", nullptr, "Vulkan runtime missing"},
        {"loader without vkCreateInstance", nullptr, "vkCreateInstance", "Invalid Vulkan loader"},
        {"missing device entry", nullptr, "vkCreateDevice", "Missing vkCreateDevice"},
        {"missing last entry", nullptr, "vkGetQueryPoolResults", "Missing vkGetQueryPoolResults"},
    };
    for (const Case& c : cases) {
        VulkanBackend b;
        VulkanBackendProbe probe(b);
        if (c.loaderFile) b.SetLoaderFile(c.loaderFile);
        gDroppedEntry = c.dropped;
        // The hook has to be in place before Init, which does the lookups.
        b.SetLookupHook(DropOneEntry);
        const std::string error = ErrorText([&] { b.Init(nullptr); });
        // The name is a global shared with other tests, so it is cleared before the skip or any
        // check below.
        gDroppedEntry = nullptr;
        // Without a system loader, each case but the first would give this message. The first
        // names its own file and expects it, so it is still checked.
        if (error == "Vulkan runtime missing" && !c.loaderFile) GTEST_SKIP() << "no Vulkan loader";
        EXPECT_EQ(error, c.message) << c.what;
        // Destroy has to cope with a start that stopped at any of these points and release the
        // loader and instance if they were reached.
        b.Destroy();
        EXPECT_EQ(probe.Loader(), nullptr) << c.what;
        EXPECT_EQ(probe.Instance(), VK_NULL_HANDLE) << c.what;
    }
}

// A headless start never fetches this entry, so the failure needs a window. The back-end is
// started by hand because the start-up macro expects success.
TEST_F(VulkanBackendTest, MissingXlibSurfaceEntryWithAWindow) {
    gDroppedEntry = "vkCreateXlibSurfaceKHR";
    window = kstest::CreateHiddenGlWindow();
    if (!window) GTEST_SKIP() << SDL_GetError();
    backend = std::make_unique<VulkanBackend>();
    backend->SetLookupHook(DropOneEntry);
    const std::string error = ErrorText([&] { backend->Init(window); });
    gDroppedEntry = nullptr;
    if (error == "Vulkan runtime missing") GTEST_SKIP() << error;
    EXPECT_EQ(error, "Missing vkCreateXlibSurfaceKHR");
}

// An Init that throws leaves what it has made in place, and Destroy is what releases it. The test
// looks at the half-built state first and then at the empty one.
TEST_F(VulkanBackendTest, StartFailedLateShutsDownCompletely) {
    backend = std::make_unique<VulkanBackend>();
    backend->SetLookupHook(FailLatePipelineLayout);
    const std::string error = ErrorText([&] { backend->Init(nullptr); });
    if (error == "Vulkan runtime missing" || error == "No Vulkan graphics queue") GTEST_SKIP() << error;
    // VK_ERROR_OUT_OF_HOST_MEMORY, which the hook returns, has the value -1.
    EXPECT_EQ(error, "create pipeline layout: VkResult -1");
    // Everything up to step 21 exists and must go (the leak checker and the
    // validation layer watch the shutdown).
    EXPECT_NE(Probe().Device(), VK_NULL_HANDLE);
    // The camera layout belongs to an earlier step and exists; the pipeline layout is the object
    // that failed and must still be null, so that shutdown does not try to destroy it.
    EXPECT_NE(Probe().CameraLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(Probe().PipelineLayout(), VK_NULL_HANDLE);
    // The FXAA pipeline comes before the failing step, so it exists exactly where the device
    // supports it.
    EXPECT_EQ(Probe().FxaaPipeline() != VK_NULL_HANDLE, backend->FxaaSupported());
    backend->Destroy();
    EXPECT_EQ(Probe().Device(), VK_NULL_HANDLE);
    EXPECT_EQ(Probe().Instance(), VK_NULL_HANDLE);
    EXPECT_EQ(Probe().Loader(), nullptr);
    EXPECT_TRUE(Probe().Textures().empty());
    backend->Destroy();  // twice is harmless
}

// VK_NOT_READY is positive and not an error code in Vulkan, yet it throws as well, so a caller
// that accepts such a status must test for it itself. An empty text means that nothing was thrown.
TEST(VulkanStartupFailures, CheckVkResultMessages) {
    EXPECT_EQ(ErrorText([] { CheckVkResult(VkResult(-4), "x"); }), "x: VkResult -4");
    EXPECT_EQ(ErrorText([] { CheckVkResult(VK_NOT_READY, "frame fence"); }), "frame fence: VkResult 1");
    EXPECT_EQ(ErrorText([] { CheckVkResult(VK_SUCCESS, "x"); }), "");
}

// The getters can be called before Init and answer with the lowest limits: one sample, anisotropy
// 1 and no FXAA.
TEST(VulkanStartupFailures, UnstartedBackendKeepsTheDefaults) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    EXPECT_EQ(b.MaxMsaaSamples(), 1);
    EXPECT_EQ(b.MaxAnisotropy(), 1.0f);
    EXPECT_FALSE(b.FxaaSupported());
    EXPECT_TRUE(probe.Quality().trilinearApplied);
    EXPECT_EQ(probe.CanvasWidth(), 0.0f);
    const uint8_t px[4] = {1, 2, 3, 4};
    // The size and pixels are acceptable in themselves; the refusal comes from the back-end not
    // having been started.
    EXPECT_EQ(ErrorText([&] { b.CreateTexture(1, 1, px, false, false); }), "Invalid texture");
    EXPECT_EQ(ErrorText([&] { b.RenderFrame({}, {}); }), "Renderer not initialized");
    // Destroy must also work when there was never a start.
    b.Destroy();
}

TEST_F(VulkanBackendTest, DrawSwitchesFromTheEnvironment) {
    struct Case {
        const char* variable;
        bool indirect, gpu;
    };
    // Direct drawing also rules out GPU-written draws, which depend on indirect ones, while CPU
    // draws keep the indirect path.
    const Case cases[] = {{"KESTRUNE_DIRECT_DRAWS", false, false}, {"KESTRUNE_CPU_DRAWS", true, false}};
    for (const Case& c : cases) {
        // The variable must be set before the start that reads it, and it goes away at the end of
        // the round so that the cases do not mix.
        ScopedEnv env({{c.variable, ""}});
        KS_START_VULKAN_OR_SKIP();
        if (!OnLavapipe()) GTEST_SKIP() << "device is " << backend->DeviceName();
        EXPECT_EQ(Probe().Techniques().indirectDraws, c.indirect) << c.variable;
        EXPECT_EQ(Probe().Techniques().gpuDraws, c.gpu) << c.variable;
        // Each round needs its own start, because a running back-end refuses a second Init and
        // would keep its old switches.
        Stop();
    }
    ScopedEnv profile({{"KESTRUNE_PROFILE", "1"}});
    KS_START_VULKAN_OR_SKIP();
    // Profiling makes the timing object only where the queue supports timestamps, so the two must
    // agree in both directions.
    EXPECT_EQ(Probe().Slot(0).timing != VK_NULL_HANDLE, Probe().TimestampValidBits() != 0);
}

// The handles are just numbers cast to the handle type; ranking looks at the type alone, so no
// real device is needed.
TEST(VulkanDeviceChoice, RanksGpusStably) {
    auto gpu = [](uintptr_t n, VkPhysicalDeviceType type) {
        return GPU_CANDIDATE{reinterpret_cast<VkPhysicalDevice>(n), type};
    };
    std::vector<GPU_CANDIDATE> gpus = {
        gpu(1, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), gpu(2, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU),
        gpu(3, VK_PHYSICAL_DEVICE_TYPE_CPU),            gpu(4, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU),
        gpu(5, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), gpu(6, VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU),
        gpu(7, VK_PHYSICAL_DEVICE_TYPE_OTHER)};
    // Devices of one type keep the order in which they were listed: discrete 2 and 4, then
    // integrated 1 and 5, then virtual 6, with 3 and 7 last.
    SortGpusByRank(gpus);
    std::vector<uintptr_t> order;
    for (const GPU_CANDIDATE& g : gpus) order.push_back(reinterpret_cast<uintptr_t>(g.device));
    EXPECT_EQ(order, (std::vector<uintptr_t>{2, 4, 1, 5, 6, 3, 7}));
    EXPECT_EQ(RankGpuType(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), 3);
    EXPECT_EQ(RankGpuType(VK_PHYSICAL_DEVICE_TYPE_CPU), 0);
}

// The result is the largest count present in both masks, and it never exceeds 8. In Vulkan each
// sample-count bit has the value of the count, so 1 | 2 | 4 against 1 | 2 gives 2, and a shared 16
// is passed over in favour of 4.
TEST(VulkanDeviceChoice, MaximumSampleCount) {
    EXPECT_EQ(MaxSampleCountOf(1 | 2 | 4, 1 | 2), 2);
    EXPECT_EQ(MaxSampleCountOf(1 | 2 | 4 | 8, 1 | 2 | 4 | 8), 8);
    EXPECT_EQ(MaxSampleCountOf(1 | 4 | 16, 1 | 2 | 4 | 16), 4);
    EXPECT_EQ(MaxSampleCountOf(1, 1 | 2), 1);
}

// The decision is a pure function of its inputs. The base has everything the device can offer and
// no switches set, and each case changes only what its name says.
TEST(VulkanDeviceChoice, TechniqueSwitches) {
    VK_TECHNIQUE_INPUTS base{};
    base.instanceApi = base.deviceApi = VK_API_VERSION_1_2;
    base.hasFeatures2 = true;
    base.descriptorIndexing = true;
    // The bindless capacity is the smallest of these limits, capped at 4096 and refused below 512.
    // With all of them at 1000000 it is 4096; lowering one to 512 gives 512, and lowering one to
    // 500 turns bindless off with capacity 0.
    for (uint32_t& limit : base.samplerLimits) limit = 1000000;
    base.multiDrawIndirect = base.drawIndirectFirstInstance = true;
    base.computeQueue = true;
    base.type = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;

    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(VK_TECHNIQUE_INPUTS&);
        bool bindless;
        uint32_t capacity;
        bool indirect, gpu, shaderCulling, packetCull;
    };
    const Case cases[] = {
        {"everything", [](VK_TECHNIQUE_INPUTS&) {}, true, 4096, true, true, false, false},
        {"capacity 500", [](VK_TECHNIQUE_INPUTS& i) { i.samplerLimits[2] = 500; }, false, 0, true, true, false, false},
        {"capacity 512", [](VK_TECHNIQUE_INPUTS& i) { i.samplerLimits[3] = 512; }, true, 512, true, true, false, false},
        {"API 1.1 loader", [](VK_TECHNIQUE_INPUTS& i) { i.instanceApi = VK_API_VERSION_1_1; }, false, 0, true, true,
         false, false},
        {"no features2", [](VK_TECHNIQUE_INPUTS& i) { i.hasFeatures2 = false; }, false, 0, true, true, false, false},
        {"bound textures", [](VK_TECHNIQUE_INPUTS& i) { i.boundTextures = true; }, false, 0, true, true, false, false},
        {"no multi-draw", [](VK_TECHNIQUE_INPUTS& i) { i.multiDrawIndirect = false; }, true, 4096, false, false, false,
         false},
        {"direct draws", [](VK_TECHNIQUE_INPUTS& i) { i.directDraws = true; }, true, 4096, false, false, false, false},
        {"no compute", [](VK_TECHNIQUE_INPUTS& i) { i.computeQueue = false; }, true, 4096, true, false, false, false},
        {"CPU draws", [](VK_TECHNIQUE_INPUTS& i) { i.cpuDraws = true; }, true, 4096, true, false, false, false},
        {"integrated, no bindless",
         [](VK_TECHNIQUE_INPUTS& i) {
             // An integrated GPU without bindless loses GPU draws but keeps indirect ones. A
             // discrete GPU in the same position keeps both, as the "no features2" case shows.
             i.type = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
             i.descriptorIndexing = false;
         },
         false, 0, true, false, false, false},
        {"integrated, no bindless, GPU draws allowed",
         [](VK_TECHNIQUE_INPUTS& i) {
             i.type = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
             i.descriptorIndexing = false;
             // The explicit permission overrides the rule for integrated GPUs tested just above.
             i.gpuDrawsAllowed = true;
         },
         false, 0, true, true, false, false},
        {"integrated with bindless", [](VK_TECHNIQUE_INPUTS& i) { i.type = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU; },
         true, 4096, true, true, false, false},
        {"shader culling", [](VK_TECHNIQUE_INPUTS& i) { i.shaderCulling = true; }, true, 4096, true, true, true, true},
        {"all shader culling",
         [](VK_TECHNIQUE_INPUTS& i) {
             // Culling everything in the shader keeps shader culling on but drops the per-packet
             // cull mode.
             i.shaderCulling = true;
             i.allShaderCulling = true;
         },
         true, 4096, true, true, true, false},
        {"fixed culling wins",
         [](VK_TECHNIQUE_INPUTS& i) {
             // When both switches are set, fixed culling takes precedence and the packet mode goes
             // off too.
             i.shaderCulling = true;
             i.fixedCulling = true;
         },
         true, 4096, true, true, false, false},
        {"shader culling needs bindless",
         [](VK_TECHNIQUE_INPUTS& i) {
             // The request is dropped without an error, and the draws carry on without bindless
             // textures.
             i.shaderCulling = true;
             i.descriptorIndexing = false;
         },
         false, 0, true, true, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so that changes do not pile up from one case to the
        // next.
        VK_TECHNIQUE_INPUTS in = base;
        c.change(in);
        const VK_TECHNIQUES t = DecideVulkanTechniques(in);
        EXPECT_EQ(t.bindlessTextures, c.bindless) << c.what;
        EXPECT_EQ(t.bindlessCapacity, c.capacity) << c.what;
        EXPECT_EQ(t.indirectDraws, c.indirect) << c.what;
        EXPECT_EQ(t.gpuDraws, c.gpu) << c.what;
        EXPECT_EQ(t.shaderCulling, c.shaderCulling) << c.what;
        EXPECT_EQ(t.packetCullMode, c.packetCull) << c.what;
    }
}

}  // namespace
