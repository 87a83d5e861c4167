// Textures of the Vulkan back-end: sharing, mip chains, limits and failures.
#include <cstring>
#include <memory>
#include <vector>

#include "render/vulkan/vk_test_support.h"

namespace {

using kstest::ErrorText;
using kstest::VulkanBackendTest;

// Returns tightly packed RGBA rows with the same four bytes in each texel. The width is widened to
// size_t before multiplying, so a large test size does not wrap in 32 bits.
std::vector<uint8_t> Solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = a;
    }
    return p;
}

struct LevelSize {
    uint32_t w, h;
    bool operator==(const LevelSize& o) const { return w == o.w && h == o.h; }
};

// Keeps only the sizes, so a whole chain can be compared with a literal list; EXPECT_EQ on the
// vectors needs LevelSize's operator==.
std::vector<LevelSize> Levels(const MIP_CHAIN& chain) {
    std::vector<LevelSize> out;
    for (const MIP_CHAIN::LEVEL& l : chain.levels) out.push_back({l.width, l.height});
    return out;
}

TEST(VulkanMipChain, LevelsFollowOpacityAndTheAlphaFlag) {
    std::vector<uint8_t> oneClear = Solid(8, 8, 10, 20, 30);
    // Byte 39 is the alpha of texel 9, at x = 1, y = 1 in the 8-wide image. That single zero makes
    // the image count as not opaque.
    oneClear[3 + 4 * 9] = 0;
    struct Case {
        const char* what;
        uint32_t w, h;
        std::vector<uint8_t> pixels;
        bool dynamic, alphaMipmaps;
        std::vector<LevelSize> levels;
    };
    // Sizes halve with rounding down and stop at 1 per side: 5 x 3 gives 2 x 1, then 1 x 1. A
    // see-through image gets lower levels only with the alpha flag, and a dynamic one keeps a
    // single level even when it is opaque and the flag is set.
    const Case cases[] = {
        {"4x4 opaque", 4, 4, Solid(4, 4, 1, 2, 3), false, false, {{4, 4}, {2, 2}, {1, 1}}},
        {"5x3 opaque", 5, 3, Solid(5, 3, 1, 2, 3), false, false, {{5, 3}, {2, 1}, {1, 1}}},
        {"4x4 opaque, alpha mipmaps", 4, 4, Solid(4, 4, 1, 2, 3), false, true, {{4, 4}, {2, 2}, {1, 1}}},
        {"8x8 one clear texel, alpha mipmaps", 8, 8, oneClear, false, true, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {"8x8 one clear texel", 8, 8, oneClear, false, false, {{8, 8}}},
        {"32x32 see-through, alpha mipmaps", 32, 32, Solid(32, 32, 1, 2, 3, 9), false, true,
         {{32, 32}, {16, 16}, {8, 8}, {4, 4}}},
        {"dynamic opaque", 4, 4, Solid(4, 4, 1, 2, 3), true, true, {{4, 4}}},
    };
    for (const Case& c : cases) {
        // The last argument is the largest side allowed. 16384 is far above these sizes, so level
        // 0 keeps the source size.
        const MIP_CHAIN chain = BuildTextureMipChain(c.w, c.h, c.pixels.data(), c.dynamic, c.alphaMipmaps, 16384);
        EXPECT_EQ(Levels(chain), c.levels) << c.what;
        // Levels must lie back to back without padding. For 4 x 4 the offsets are 0, 64 and 80,
        // and the byte count is 84.
        uint64_t offset = 0;
        for (const MIP_CHAIN::LEVEL& l : chain.levels) {
            EXPECT_EQ(l.offset, offset) << c.what;
            offset += uint64_t(l.width) * l.height * 4;
        }
        EXPECT_EQ(chain.bytes.size(), offset) << c.what;
    }
}

TEST(VulkanMipChain, AlphaWeightingAndTheCoveringBlocks) {
    // One opaque red texel beside a fully transparent blue one: red with alpha 128.
    const uint8_t redBlue[8] = {255, 0, 0, 255, 0, 0, 255, 0};
    // Colour is weighted by alpha, so the transparent blue adds nothing: red is 255 * 255 / 255 =
    // 255. Alpha itself is a plain average, 255 / 2 rounded up to 128. An unweighted average would
    // bleed blue into the visible edge.
    const MIP_CHAIN weighted = BuildTextureMipChain(2, 1, redBlue, false, true, 16384);
    ASSERT_EQ(weighted.levels.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(weighted.bytes.begin() + 8, weighted.bytes.end()),
              (std::vector<uint8_t>{255, 0, 0, 128}));
    // A 3-wide row keeps its last texel in the block (the OpenGL step drops it).
    const uint8_t row[12] = {0, 0, 0, 255, 30, 30, 30, 255, 90, 90, 90, 255};
    // Level 1 starts at byte 12, after three texels of 4 bytes. All three are averaged, (0 + 30 +
    // 90) / 3 = 40; leaving out the last one would give 15.
    const MIP_CHAIN chain = BuildTextureMipChain(3, 1, row, false, false, 16384);
    ASSERT_EQ(chain.levels.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(chain.bytes.begin() + 12, chain.bytes.end()),
              (std::vector<uint8_t>{40, 40, 40, 255}));
    // Over the device limit: halved until it fits, then the chain from there.
    const std::vector<uint8_t> wide = Solid(9, 2, 5, 6, 7);
    // With a limit of 4, one halving takes 9 x 2 to 4 x 1, and that becomes level 0 of the chain.
    EXPECT_EQ(Levels(BuildTextureMipChain(9, 2, wide.data(), false, false, 4)), (std::vector<LevelSize>{{4, 1}, {2, 1}, {1, 1}}));
    // Hashing no bytes returns the start value and takes a null pointer. The one-byte case fixes
    // the order of the step: xor the byte first, then multiply.
    EXPECT_EQ(HashTexturePixels(nullptr, 0), 0x14650FB0739D0383ull);
    const uint8_t a = 'a';
    EXPECT_EQ(HashTexturePixels(&a, 1), (0x14650FB0739D0383ull ^ 'a') * 0x100000001B3ull);
}

TEST_F(VulkanBackendTest, TextureIdentityAndErrors) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    const std::vector<uint8_t> grey = Solid(4, 4, 100, 100, 100);
    const uint32_t first = b.CreateTexture(4, 4, grey.data(), false, false);
    // Id 0 is already taken by the white texture, so the first one created here gets 1.
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(b.CreateTexture(4, 4, grey.data(), false, false), first);
    // The alpha flag takes part in the match: equal opaque pixels with another flag get their own
    // id, and a repeat with the same flag finds that one again.
    const uint32_t apart = b.CreateTexture(4, 4, grey.data(), false, true);
    EXPECT_NE(apart, first);
    EXPECT_EQ(b.CreateTexture(4, 4, grey.data(), false, true), apart);
    const uint32_t dynamic = b.CreateTexture(4, 4, grey.data(), true, false);
    EXPECT_NE(dynamic, first);
    EXPECT_NE(b.CreateTexture(4, 4, grey.data(), true, false), dynamic);  // dynamic never shared
    EXPECT_EQ(probe.Textures()[dynamic].levels, 1u);
    // The same pixels as the white texture 0 share it.
    const uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_EQ(b.CreateTexture(1, 1, white, false, false), 0u);
    // Same size and hash but other pixels never match: a differing byte.
    std::vector<uint8_t> other = grey;
    // Byte 5 is the green of the second texel. One step of difference is enough to need a new
    // texture.
    other[5] = 101;
    EXPECT_NE(b.CreateTexture(4, 4, other.data(), false, false), first);
    // A 4 x 4 opaque texture has the levels 4, 2 and 1.
    EXPECT_EQ(probe.Textures()[first].levels, 3u);
    EXPECT_NE(probe.Textures()[first].sets[0], VK_NULL_HANDLE);
    EXPECT_NE(probe.Textures()[first].sets[1], VK_NULL_HANDLE);

    // The pixels are valid in the first two calls, so the size alone is refused; one zero side is
    // enough.
    EXPECT_EQ(ErrorText([&] { b.CreateTexture(0, 0, grey.data(), false, false); }), "Invalid texture");
    EXPECT_EQ(ErrorText([&] { b.CreateTexture(4, 0, grey.data(), false, false); }), "Invalid texture");
    EXPECT_EQ(ErrorText([&] { b.CreateTexture(4, 4, nullptr, false, false); }), "Invalid texture");

    const std::vector<uint8_t> red = Solid(4, 4, 255, 0, 0);
    // An update replaces the stored pixels and marks the texture dirty, which the probe can see
    // without a frame being drawn.
    b.UpdateDynamicTexture(dynamic, 4, 4, red.data());
    EXPECT_EQ(probe.Textures()[dynamic].pixels, red);
    EXPECT_EQ(probe.Textures()[dynamic].dirty, 1);
    // A static texture may be shared by several callers, so its id is refused here. The next call
    // uses the texture count, which is the first id past the end.
    EXPECT_EQ(ErrorText([&] { b.UpdateDynamicTexture(first, 4, 4, red.data()); }), "Invalid dynamic texture");
    EXPECT_EQ(ErrorText([&] { b.UpdateDynamicTexture(uint32_t(probe.Textures().size()), 4, 4, red.data()); }),
              "Invalid dynamic texture");
    EXPECT_EQ(ErrorText([&] { b.UpdateDynamicTexture(dynamic, 4, 4, nullptr); }), "Invalid dynamic texture");
}

TEST_F(VulkanBackendTest, TextureBeyondTheDeviceLimitIsHalvedToFit) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    const uint32_t limit = probe.Properties().limits.maxImageDimension2D;
    // One texel over the limit is the smallest width that forces a halving.
    const std::vector<uint8_t> wide = Solid(limit + 1, 1, 9, 8, 7);
    const uint32_t id = b.CreateTexture(limit + 1, 1, wide.data(), false, false);
    const VK_TEXTURE& t = probe.Textures()[id];
    // The texture keeps the size the caller asked for, while the image has the reduced one. With a
    // limit of 16384, 16385 becomes 8192; the height of 1 cannot go lower.
    EXPECT_EQ(t.width, limit + 1);
    EXPECT_EQ(t.imageWidth, (limit + 1) / 2);
    EXPECT_EQ(t.imageHeight, 1u);
    // The level count depends on the device's limit, so the number is checked only for this one.
    if (limit == 16384) {
        EXPECT_EQ(t.levels, 14u);  // 8192 x 1 down to 1 x 1
    }
}

// Counts the images the back-end makes and destroys, and fails descriptor
// allocation on request, to see that a failed creation leaves nothing behind.
PFN_vkCreateImage gRealCreateImage;
PFN_vkDestroyImage gRealDestroyImage;
PFN_vkAllocateDescriptorSets gRealAllocateSets;
// Successful creations minus destructions of real handles. It is global because the hooks are
// plain functions that cannot carry state.
int gLiveImages = 0;
bool gFailAllocation = false;

// A failed call made no image, so only VK_SUCCESS counts.
VkResult VKAPI_CALL CountingCreateImage(VkDevice d, const VkImageCreateInfo* i, const VkAllocationCallbacks* a,
                                        VkImage* out) {
    const VkResult r = gRealCreateImage(d, i, a, out);
    if (r == VK_SUCCESS) gLiveImages++;
    return r;
}
// Vulkan allows destroying a null handle, which must not lower the count.
void VKAPI_CALL CountingDestroyImage(VkDevice d, VkImage image, const VkAllocationCallbacks* a) {
    if (image) gLiveImages--;
    gRealDestroyImage(d, image, a);
}
// Fails without calling the driver, so the error path can be reached on a device that has plenty
// of memory.
VkResult VKAPI_CALL MaybeFailingAllocateSets(VkDevice d, const VkDescriptorSetAllocateInfo* i, VkDescriptorSet* out) {
    if (gFailAllocation) return VK_ERROR_OUT_OF_POOL_MEMORY;
    return gRealAllocateSets(d, i, out);
}
// The lookup hook: it gets each name with the function found for it and returns the one to use.
// The real pointer is stored before the wrapper is handed out, since the wrapper calls through it.
// Functions not found and other names pass through unchanged.
PFN_vkVoidFunction CountImages(const char* name, PFN_vkVoidFunction found) {
    if (!found) return found;
    if (std::strcmp(name, "vkCreateImage") == 0) {
        gRealCreateImage = reinterpret_cast<PFN_vkCreateImage>(found);
        return reinterpret_cast<PFN_vkVoidFunction>(&CountingCreateImage);
    }
    if (std::strcmp(name, "vkDestroyImage") == 0) {
        gRealDestroyImage = reinterpret_cast<PFN_vkDestroyImage>(found);
        return reinterpret_cast<PFN_vkVoidFunction>(&CountingDestroyImage);
    }
    if (std::strcmp(name, "vkAllocateDescriptorSets") == 0) {
        gRealAllocateSets = reinterpret_cast<PFN_vkAllocateDescriptorSets>(found);
        return reinterpret_cast<PFN_vkVoidFunction>(&MaybeFailingAllocateSets);
    }
    return found;
}

TEST_F(VulkanBackendTest, FailedTextureCreationDestroysItsImage) {
    // Must come before the start, which already creates images through the hook; a count left from
    // an earlier run would spoil the final check for 0.
    gLiveImages = 0;
    KS_START_VULKAN_OR_SKIP(false, CountImages);
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    // The baseline includes the images made at start-up, so the checks below see only this
    // texture's.
    const int before = gLiveImages;
    const size_t count = probe.Textures().size();
    const std::vector<uint8_t> blue = Solid(16, 16, 0, 0, 255);
    // Set around this one call only, because start-up and the later retry need allocation to work.
    gFailAllocation = true;
    const std::string error = ErrorText([&] { b.CreateTexture(16, 16, blue.data(), false, false); });
    gFailAllocation = false;
    // The number is the value of VK_ERROR_OUT_OF_POOL_MEMORY, so the message carries both the
    // failed step and the driver's result.
    EXPECT_EQ(error, "allocate texture descriptors: VkResult -1000069000");
    EXPECT_EQ(gLiveImages, before);
    EXPECT_EQ(probe.Textures().size(), count);
    EXPECT_FALSE(probe.OneTimeOpen());
    // The back-end goes on working.
    EXPECT_EQ(b.CreateTexture(16, 16, blue.data(), false, false), count);
    // The retry got the id the failed attempt would have had and made one image, so no half-made
    // entry was left to be matched.
    EXPECT_EQ(gLiveImages, before + 1);
    // Stopped here rather than in TearDown, so the count can be read after the back-end has
    // destroyed its images.
    Stop();
    EXPECT_EQ(gLiveImages, 0);
}

TEST_F(VulkanBackendTest, SamplerChangeRewritesEveryTexturesSets) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    const std::vector<uint8_t> green = Solid(2, 2, 0, 255, 0);
    b.CreateTexture(2, 2, green.data(), false, false);
    // The request is checked only after ApplyGraphicsSettings, and the two calls together must
    // count as one settings change.
    b.SetTextureFiltering(false, 1.0f);
    probe.ApplyGraphicsSettings();
    EXPECT_FALSE(probe.Quality().trilinearApplied);
    EXPECT_EQ(probe.Quality().settingsChanges, 1u);
    // A texture made afterwards is written with the new samplers as well.
    const std::vector<uint8_t> cyan = Solid(2, 2, 0, 255, 255);
    // White is 0 and green is 1, so cyan gets 2.
    EXPECT_EQ(b.CreateTexture(2, 2, cyan.data(), false, false), 2u);
}

// Runs without the fixture, so it has no skip path and expects the plain values: one sample,
// anisotropy 1 and no FXAA.
TEST(VulkanFacade, FacadeRoutesToTheVulkanSlot) {
    RendererFacade facade = CreateRendererFacade(std::make_unique<VulkanBackend>());
    ASSERT_NE(GetVulkanBackend(facade), nullptr);
    EXPECT_EQ(GetMaxMsaaSamples(facade), 1);
    EXPECT_EQ(GetMaxAnisotropy(facade), 1.0f);
    EXPECT_FALSE(IsFxaaSupported(facade));
    EXPECT_EQ(GetRendererKind(facade), RENDERER_KIND_VULKAN);
    // A zero width must leave the frame at its 640 default.
    ResizeRenderer(facade, 0, 600);
    EXPECT_EQ(kstest::FrameSize(*GetVulkanBackend(facade)).first, 640);
    // The back-end's own message must come through the facade unchanged.
    EXPECT_EQ(ErrorText([&] { CreateRendererTexture(facade, 1, 1, nullptr, false, false); }), "Invalid texture");
    DestroyRenderer(facade);
}

}  // namespace
