// The Vulkan back-end's settings, render pass and device resources.
#include <cstring>
#include <numeric>
#include <vector>

#include "render/vulkan/vk_test_support.h"

namespace {

using kstest::ErrorText;
using kstest::VulkanBackendTest;

// No device is started: the probe plants capability limits, the setters clamp each request against
// them, and Quality() shows what was stored. The limits must be planted before the setter runs,
// because the clamping happens in the setter.
TEST(VulkanSettings, AntiAliasingAndFilteringFollowTheFacadeRules) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    probe.SetCapabilities(8, true, 1.0f);
    struct AaCase {
        uint32_t samples;
        bool fxaa;
        int32_t msaa;
        bool fxaaOn;
    };
    // A sample count rounds down to a power of two and is held between 1 and the device maximum: 6
    // gives 4, 3 gives 2, 100 gives 8 and 0 gives 1. FXAA is kept only beside a single sample, so
    // {1, true} turns it on while {2, true} and {100, true} do not.
    const AaCase aa[] = {{6, false, 4, false}, {8, false, 8, false}, {100, true, 8, false}, {1, true, 1, true},
                         {2, true, 2, false},  {0, false, 1, false}, {3, false, 2, false}};
    for (const AaCase& c : aa) {
        b.SetAntiAliasing(c.samples, c.fxaa);
        EXPECT_EQ(probe.Quality().msaaRequested, c.msaa) << c.samples;
        EXPECT_EQ(probe.Quality().fxaaRequested, c.fxaaOn) << c.samples;
    }
    probe.SetCapabilities(8, false, 1.0f);
    // The same request turned FXAA on above; here the missing capability alone refuses it.
    b.SetAntiAliasing(1, true);
    EXPECT_FALSE(probe.Quality().fxaaRequested);

    probe.SetCapabilities(8, false, 16.0f);
    struct FilterCase {
        bool trilinear;
        float anisotropy;
        bool mipFilter;
        float stored;
    };
    // Anisotropy is held between 1 and the device maximum, so 0.5 becomes 1 and 64 becomes 16. Mip
    // filtering is on when trilinear is asked for or the anisotropy exceeds 1, which is why
    // {false, 4} has it and {false, 0.5} does not.
    const FilterCase filters[] = {{false, 0.5f, false, 1.0f}, {false, 4.0f, true, 4.0f},
                                  {true, 1.0f, true, 1.0f},   {false, 64.0f, true, 16.0f}};
    for (const FilterCase& c : filters) {
        b.SetTextureFiltering(c.trilinear, c.anisotropy);
        EXPECT_EQ(probe.Quality().trilinearRequested, c.mipFilter) << c.anisotropy;
        EXPECT_EQ(probe.Quality().anisotropyRequested, c.stored) << c.anisotropy;
    }
    // With a lower maximum, the 4 that was stored unchanged above is cut to 2.
    probe.SetCapabilities(8, false, 2.0f);
    b.SetTextureFiltering(false, 4.0f);
    EXPECT_EQ(probe.Quality().anisotropyRequested, 2.0f);

    // Vertical sync marks the swapchain only when it changes.
    EXPECT_TRUE(probe.Vsync());
    // Vertical sync is already on, so this must leave the swapchain unmarked; it has to come
    // before the real change, which sets the flag.
    b.SetVsync(true);
    EXPECT_FALSE(probe.SwapchainDirty());
    b.SetVsync(false);
    EXPECT_TRUE(probe.SwapchainDirty());
}

// Settings take effect in three stages: the setter records a request, ApplyGraphicsSettings
// rebuilds the render pass, and EnsureFrameSlot remakes the framebuffer that depended on the old
// pass.
TEST_F(VulkanBackendTest, MsaaChangesRebuildTheRenderPass) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    if (probe.Quality().msaaMax < 4) GTEST_SKIP() << "device MSAA maximum " << probe.Quality().msaaMax;
    // A single-sampled pass has two attachments; multisampling adds a third, so the count tells
    // which kind of pass is in use.
    EXPECT_EQ(probe.RenderPassAttachments(), 2u);
    probe.ApplyGraphicsSettings();  // nothing requested: nothing happens
    EXPECT_EQ(probe.Quality().settingsChanges, 0u);

    b.SetAntiAliasing(4, false);
    probe.ApplyGraphicsSettings();
    EXPECT_EQ(probe.Quality().msaaApplied, 4);
    EXPECT_EQ(probe.RenderPassAttachments(), 3u);
    EXPECT_EQ(probe.Slot(0).target.framebuffer, VK_NULL_HANDLE);  // follows lazily
    EXPECT_EQ(probe.Quality().settingsChanges, 1u);
    // One applied change advances the counter of both slots, including the slot that is not
    // current.
    EXPECT_EQ(probe.Slot(0).changeCounter, 1u);
    EXPECT_EQ(probe.Slot(1).changeCounter, 1u);
    probe.EnsureFrameSlot();
    EXPECT_NE(probe.Slot(0).target.framebuffer, VK_NULL_HANDLE);
    EXPECT_NE(probe.Slot(0).target.msaaColour.image, VK_NULL_HANDLE);

    // Going back to one sample must also release the multisampled colour image, not merely stop
    // using it.
    b.SetAntiAliasing(1, false);
    probe.ApplyGraphicsSettings();
    probe.EnsureFrameSlot();
    EXPECT_EQ(probe.RenderPassAttachments(), 2u);
    EXPECT_EQ(probe.Slot(0).target.msaaColour.image, VK_NULL_HANDLE);
}

TEST_F(VulkanBackendTest, AnisotropyOnlyChangeKeepsTheRenderPass) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    if (probe.Quality().anisotropyMax < 4.0f) GTEST_SKIP() << "device anisotropy maximum " << probe.Quality().anisotropyMax;
    // Both handles are taken before the change, so that equality afterwards shows neither object
    // was remade.
    const VkRenderPass pass = probe.RenderPass();
    const VkFramebuffer framebuffer = probe.Slot(0).target.framebuffer;
    // Both slots' bindless tables hold descriptors of the old samplers (bindless
    // forced: lavapipe has none) and are rewritten whatever their texture counts.
    probe.SetBindlessTextures(true);
    // The tables are given counts equal to the number of textures, so no newly added texture can
    // account for the rewrite flags checked below.
    probe.SetBindlessCounts(uint32_t(probe.Textures().size()));
    b.SetTextureFiltering(true, 4.0f);
    probe.ApplyGraphicsSettings();
    EXPECT_EQ(probe.Quality().anisotropyApplied, 4.0f);
    EXPECT_EQ(probe.RenderPass(), pass);
    EXPECT_EQ(probe.Slot(0).target.framebuffer, framebuffer);
    EXPECT_NE(probe.ClampSampler(), VK_NULL_HANDLE);
    EXPECT_TRUE(probe.Slot(0).bindlessRewrite);
    EXPECT_TRUE(probe.Slot(1).bindlessRewrite);
    EXPECT_EQ(probe.Quality().settingsChanges, 1u);
    probe.SetBindlessTextures(false);
}

TEST_F(VulkanBackendTest, ResizeRebuildsTheFrameTarget) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    b.Resize(640, 480);  // unchanged: nothing
    EXPECT_EQ(kstest::FrameSize(b), std::make_pair(640, 480));
    b.Resize(800, 600);
    EXPECT_EQ(kstest::FrameSize(b), std::make_pair(800, 600));
    // Unlike the MSAA change, a resize leaves a usable framebuffer without a call to
    // EnsureFrameSlot.
    EXPECT_NE(probe.Slot(0).target.framebuffer, VK_NULL_HANDLE);
}

TEST_F(VulkanBackendTest, FindMemoryType) {
    KS_START_VULKAN_OR_SKIP();
    // The first argument is a mask of allowed memory types. Zero allows none, so the search fails
    // even though no property is demanded.
    EXPECT_EQ(ErrorText([&] { Probe().FindMemoryType(0, 0); }), "No compatible Vulkan memory type");
    const uint32_t host = Probe().FindMemoryType(~0u, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    EXPECT_TRUE(Probe().MemoryProperties().memoryTypes[host].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    // The first matching type in the device's order.
    EXPECT_EQ(Probe().FindMemoryType(1u << host, 0), host);
}

// Data is compared in 4096-byte blocks and the return value is the number of bytes copied. The
// 10000 bytes make two full blocks and a tail of 10000 - 8192 = 1808.
TEST_F(VulkanBackendTest, UploadChangedBlocksCopiesOnlyWhatChanged) {
    KS_START_VULKAN_OR_SKIP();
    VK_BUFFER buffer = Probe().CreateBuffer(16384, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false);
    std::vector<uint8_t> bytes(10000);
    std::iota(bytes.begin(), bytes.end(), uint8_t(7));
    EXPECT_EQ(Probe().UploadChangedBlocks(buffer, bytes.data(), bytes.size()), 10000u);
    // Nothing changed since the first upload, so nothing is copied.
    EXPECT_EQ(Probe().UploadChangedBlocks(buffer, bytes.data(), bytes.size()), 0u);
    // Byte 5000 lies in the second block, 4096 to 8191, so one changed byte costs a whole block.
    bytes[5000] ^= 0xFF;
    EXPECT_EQ(Probe().UploadChangedBlocks(buffer, bytes.data(), bytes.size()), 4096u);
    // Byte 9999 lies in the short last block, so only its 1808 bytes are copied, not a full 4096.
    bytes[9999] ^= 0xFF;
    EXPECT_EQ(Probe().UploadChangedBlocks(buffer, bytes.data(), bytes.size()), 10000u - 8192u);
    EXPECT_EQ(std::memcmp(buffer.mapped, bytes.data(), bytes.size()), 0);
    // The remaining bytes are the same, yet a different size makes the whole range go up again.
    bytes.resize(9999);
    EXPECT_EQ(Probe().UploadChangedBlocks(buffer, bytes.data(), bytes.size()), 9999u);
    Probe().DestroyBuffer(buffer);
    EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(buffer.mapped, nullptr);
}

// Starting fills slot 0 only. A swap exchanges the contents of the two slots, so index 0 is the
// current one and EnsureFrameSlot fills it if it is still empty.
TEST_F(VulkanBackendTest, FrameSlotsSwapAndAreMadeLazily) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    const VkCommandPool first = probe.Slot(0).commandPool;
    EXPECT_EQ(probe.Slot(1).commandPool, VK_NULL_HANDLE);
    probe.SwapFrameSlots();
    EXPECT_EQ(probe.SlotParity(), 1u);
    EXPECT_EQ(probe.Slot(1).commandPool, first);
    probe.EnsureFrameSlot();
    EXPECT_NE(probe.Slot(0).commandPool, VK_NULL_HANDLE);
    EXPECT_NE(probe.Slot(0).fence, VK_NULL_HANDLE);
    EXPECT_NE(probe.Slot(0).frameSet, VK_NULL_HANDLE);
    EXPECT_NE(probe.Slot(0).target.framebuffer, VK_NULL_HANDLE);
    // One-time commands run on the current slot's buffer.
    probe.BeginOneTimeCommands();
    probe.SubmitOneTimeCommands();
    // The second swap brings the original slot back to index 0, with its command pool intact, and
    // the parity returns to 0.
    probe.SwapFrameSlots();
    EXPECT_EQ(probe.SlotParity(), 0u);
    EXPECT_EQ(probe.Slot(0).commandPool, first);
}

// The table doubles when it would become half full: 511 keys fit in 1024 entries, and the 512th
// takes it to 2048.
TEST(VulkanIndexMap, GrowsAtTheFiveHundredTwelfthKeyAndResets) {
    KEY_INDEX_MAP map;
    for (uint32_t k = 0; k < 511; k++) EXPECT_TRUE(InsertIndex(map, k * 16u, k).inserted);
    EXPECT_EQ(map.entries.size(), 1024u);
    EXPECT_TRUE(InsertIndex(map, 511u * 16u, 511).inserted);
    EXPECT_EQ(map.entries.size(), 2048u);
    for (uint32_t k = 512; k < 600; k++) InsertIndex(map, k * 16u, k);
    EXPECT_EQ(map.live, 600u);
    for (uint32_t k = 0; k < 600; k++) {
        // Inserting a known key ignores the new value and returns the stored one, which also shows
        // that growth carried every pair over.
        const INDEX_INSERT again = InsertIndex(map, k * 16u, 9999);
        EXPECT_FALSE(again.inserted);
        EXPECT_EQ(again.value, k);
    }
    ResetIndexMap(map);
    EXPECT_EQ(map.live, 0u);
    // Key 0 is an ordinary key, not a mark for an empty entry. After the reset it is new again,
    // and the repeat with 43 returns the 42 stored first.
    EXPECT_TRUE(InsertIndex(map, 0, 42).inserted);
    EXPECT_EQ(InsertIndex(map, 0, 43).value, 42u);
    // A generation that wraps clears every stamp.
    map.generation = UINT32_MAX;
    // Key 0 still sits in the table from the previous generation. The counter restarts at 1, and
    // the insert below must count as new.
    ResetIndexMap(map);
    EXPECT_EQ(map.generation, 1u);
    EXPECT_TRUE(InsertIndex(map, 0, 5).inserted);
}

// Blend mode and alpha reference are the same in each batch made here and the remaining fields are
// zero, so the texture alone decides whether two batches share state.
DrawBatch StreamBatch(uint32_t first, uint32_t count, uint32_t texture) {
    DrawBatch b{};
    b.firstVertex = first;
    b.vertexCount = count;
    b.texture = texture;
    b.blendMode = 1;
    b.alphaReference = -1.0f;
    return b;
}

// The outputs start with marker contents, 77 and a batch with texture 9, to show that a refused
// call leaves them untouched.
TEST(VulkanTransientStream, PacksOnlyWhenNeighboursShareState) {
    std::vector<uint32_t> indices = {77};
    std::vector<DrawBatch> out = {StreamBatch(0, 3, 9)};
    // A, B, A: no consecutive pair shares state.
    const std::vector<DrawBatch> aba = {StreamBatch(0, 3, 1), StreamBatch(3, 3, 2), StreamBatch(6, 3, 1)};
    EXPECT_FALSE(BuildTransientDrawStream(aba, indices, out));
    EXPECT_EQ(indices, std::vector<uint32_t>{77});
    EXPECT_EQ(out.size(), 1u);
    // A, A with a gap between their vertices: one batch over the stream.
    const std::vector<DrawBatch> aa = {StreamBatch(0, 3, 1), StreamBatch(9, 6, 1)};
    // A successful call replaces the markers. The gap from vertex 3 to 8 vanishes because the
    // indices name the vertices directly.
    EXPECT_TRUE(BuildTransientDrawStream(aa, indices, out));
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 9, 10, 11, 12, 13, 14}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].firstVertex, 0u);
    // The merged batch now counts positions in the index stream, 3 + 6 = 9, instead of vertices.
    EXPECT_EQ(out[0].vertexCount, 9u);
    // A clear, a retained batch and another state stay apart.
    std::vector<DrawBatch> mixed = {StreamBatch(0, 3, 1), StreamBatch(3, 3, 1), StreamBatch(6, 3, 1),
                                    StreamBatch(0, 6, 1), StreamBatch(9, 3, 2)};
    mixed[2].clear = BATCH_CLEAR;
    mixed[3].geometry = 4;
    // The first two batches merge into indices 0 to 5, the clear takes 6 to 8 and the last batch 9
    // to 11, 12 in all. The retained batch adds no indices and keeps its own first vertex.
    EXPECT_TRUE(BuildTransientDrawStream(mixed, indices, out));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].vertexCount, 6u);
    EXPECT_EQ(out[1].firstVertex, 6u);
    EXPECT_EQ(out[2].geometry, 4u);
    EXPECT_EQ(out[2].firstVertex, 0u);
    EXPECT_EQ(out[3].firstVertex, 9u);
    EXPECT_EQ(indices.size(), 12u);
}

}  // namespace
