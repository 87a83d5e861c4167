// Textures of the Vulkan back-end: identical static pictures share one image;
// mip chains are built on the CPU; each texture has a descriptor set per sampler.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "render/mip_levels.h"
#include "render/vulkan/vulkan_backend.h"

// Turns RGBA pixels into sampled images and hands out their index in textures as the id.
// CreateTexture first looks for an identical static texture, using this hash to reject most
// candidates before comparing bytes. Otherwise it builds the mip chain, copies it through a
// staging buffer, takes two descriptor sets from the newest pool and appends the entry last, so a
// failure leaves no entry behind. Dynamic textures are not shared, have a single level, and later
// receive new pixels through UpdateDynamicTexture, which only changes the CPU copy and marks it
// dirty.
uint64_t HashTexturePixels(const uint8_t* bytes, size_t count) {
    uint64_t hash = 0x14650FB0739D0383ull;
    for (size_t i = 0; i < count; i++) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// Returns the levels back to back in one byte array, each with its size and offset. Opaque static
// pictures go down to 1x1, so 256x64 gives 9 levels. Other static pictures stop after 4 levels
// when alphaMipmaps is set, and have one level when it is not. Dynamic pictures have one.
MIP_CHAIN BuildTextureMipChain(uint32_t width, uint32_t height, const uint8_t* rgba, bool dynamic, bool alphaMipmaps,
                               uint32_t maxDimension) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Opacity is judged on the original pixels, before any shrinking, and a dynamic picture skips
    // the scan.
    const bool opaque = !dynamic && IsOpaqueRgba(rgba, bytes);
    std::vector<uint8_t> level(rgba, rgba + bytes);
    int32_t w = int32_t(width), h = int32_t(height);
    // A picture over the device's limit is halved until it fits, as the OpenGL
    // back-end does; the levels count from the first one that fits.
    maxDimension = std::max(maxDimension, 1u);
    // With a limit of 4096, a 5000x100 picture becomes 2500x50. Both sides halve together and stop
    // at 1, so a very thin picture still ends with a valid size.
    while (uint32_t(w) > maxDimension || uint32_t(h) > maxDimension) {
        level = ShrinkMipLevel(level, w, h, alphaMipmaps, MIP_BLOCKS_COVER);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    MIP_CHAIN chain;
    for (uint32_t l = 0;; l++) {
        // The offset is read before the level's bytes are appended, so it marks where this level
        // starts.
        chain.levels.push_back({uint32_t(w), uint32_t(h), uint64_t(chain.bytes.size())});
        chain.bytes.insert(chain.bytes.end(), level.begin(), level.end());
        // l counts the levels already stored minus one, so l < 3 allows levels 1, 2 and 3 after
        // the base.
        const bool more = !(w == 1 && h == 1) && (opaque || (alphaMipmaps && !dynamic && l < 3));
        if (!more) break;
        level = ShrinkMipLevel(level, w, h, alphaMipmaps, MIP_BLOCKS_COVER);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return chain;
}

// Each texture takes two sets of one descriptor, so a pool serves 1024 textures. The pool is made
// without the flag for freeing single sets; they go when the whole pool is destroyed.
void VulkanBackend::CreateTextureDescriptorPool() {
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2048};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = 2048;
    info.poolSizeCount = 1;
    info.pPoolSizes = &size;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    CheckVkResult(vk.CreateDescriptorPool(device, &info, nullptr, &pool), "create texture descriptor pool");
    textureDescriptorPools.push_back(pool);
    // The counter describes just the newest pool, the one CreateTexture allocates from.
    textureDescriptorSetsFree = 2048;
}

// Set 0 clamps and set 1 repeats, both on the same view. The samplers and the image must exist
// already, and the layout named here must be the one the upload's last barrier leaves the image
// in.
void VulkanBackend::WriteTextureDescriptors(VK_TEXTURE& t) {
    VkDescriptorImageInfo images[2]{};
    VkWriteDescriptorSet writes[2]{};
    for (int k = 0; k < 2; k++) {
        images[k].sampler = k == 0 ? clampSampler : repeatSampler;
        images[k].imageView = t.image.view;
        images[k].imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        writes[k].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[k].dstSet = t.sets[k];
        writes[k].dstBinding = 0;
        writes[k].descriptorCount = 1;
        writes[k].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[k].pImageInfo = &images[k];
    }
    vk.UpdateDescriptorSets(device, 2, writes, 0, nullptr);
}

// Releases the image and its staging buffers. The descriptor sets stay with their pool, so the
// caller must not use them again.
void VulkanBackend::DestroyTexture(VK_TEXTURE& t) {
    DestroyImage(t.image);
    for (VK_BUFFER& b : t.staging) DestroyBuffer(b);
}

uint32_t VulkanBackend::CreateTexture(uint32_t width, uint32_t height, const uint8_t* rgba, bool dynamic,
                                      bool alphaMipmaps) {
    // The device check catches calls made before Init or after Destroy.
    if (!device || width == 0 || height == 0 || !rgba) throw std::runtime_error("Invalid texture");
    // Widening before the multiplication keeps a large picture from overflowing 32 bits: 65536 x
    // 65536 x 4 would wrap to 0.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    const uint64_t hash = HashTexturePixels(rgba, bytes);
    if (!dynamic) {
        for (size_t i = 0; i < textures.size(); i++) {
            const VK_TEXTURE& t = textures[i];
            // Size is compared before the bytes, so memcmp reads equal lengths. It also settles
            // hash collisions, so a match really has the same pixels.
            if (!t.dynamic && bool(t.alphaMipmaps) == alphaMipmaps && t.width == width && t.height == height &&
                t.hash == hash && std::memcmp(t.pixels.data(), rgba, bytes) == 0)
                return uint32_t(i);
        }
    }

    const MIP_CHAIN chain = BuildTextureMipChain(width, height, rgba, dynamic, alphaMipmaps,
                                                 properties.limits.maxImageDimension2D);
    // Both are declared outside the try block so that the handler can release them.
    VK_TEXTURE t;
    VK_BUFFER staging;
    try {
        staging = CreateBuffer(chain.bytes.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, false);
        WriteBuffer(staging, chain.bytes.data(), chain.bytes.size(), 0);
        t.imageWidth = chain.levels[0].width;
        t.imageHeight = chain.levels[0].height;
        t.levels = uint32_t(chain.levels.size());
        t.image = CreateImage(t.imageWidth, t.imageHeight, VK_FORMAT_R8G8B8A8_UNORM,
                              VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                              t.levels, VK_SAMPLE_COUNT_1_BIT);

        BeginOneTimeCommands();
        VkCommandBuffer cb = slots[0].commands;
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = t.image.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, t.levels, 0, 1};
        // The undefined old layout tells Vulkan that the image has no contents worth keeping.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                              nullptr, 1, &barrier);
        std::vector<VkBufferImageCopy> regions(chain.levels.size());
        for (size_t l = 0; l < chain.levels.size(); l++) {
            VkBufferImageCopy& r = regions[l];
            r = VkBufferImageCopy{};
            r.bufferOffset = chain.levels[l].offset;
            r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(l), 0, 1};
            r.imageExtent = {chain.levels[l].width, chain.levels[l].height, 1};
        }
        vk.CmdCopyBufferToImage(cb, staging.buffer, t.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                uint32_t(regions.size()), regions.data());
        // The second barrier makes the copied levels visible to fragment shaders and moves the
        // image to the layout the descriptors name.
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr,
                              0, nullptr, 1, &barrier);
        // The staging buffer is destroyed next, so the copy must have finished by the time this
        // call returns.
        SubmitOneTimeCommands();
        DestroyBuffer(staging);

        if (textureDescriptorSetsFree < 2) CreateTextureDescriptorPool();
        const VkDescriptorSetLayout layouts[2] = {textureLayout, textureLayout};
        VkDescriptorSetAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        alloc.descriptorPool = textureDescriptorPools.back();
        alloc.descriptorSetCount = 2;
        alloc.pSetLayouts = layouts;
        CheckVkResult(vk.AllocateDescriptorSets(device, &alloc, t.sets), "allocate texture descriptors");
        // Subtracted after the allocation succeeded, so a failure does not lose sets from the
        // count.
        textureDescriptorSetsFree -= 2;
        WriteTextureDescriptors(t);

        t.width = width;
        t.height = height;
        t.hash = hash;
        // The pixels stay in memory for the comparison with later textures, and as the target of
        // dynamic updates.
        t.pixels.assign(rgba, rgba + bytes);
        t.dynamic = dynamic;
        t.alphaMipmaps = alphaMipmaps;
        textures.push_back(std::move(t));
    } catch (...) {
        // Nothing half-built stays behind: the image and the staging memory go.
        // A one-time command buffer left open is ended unsubmitted.
        if (oneTimeOpen) {
            vk.EndCommandBuffer(slots[0].commands);
            oneTimeOpen = false;
        }
        // The failure may have come before the staging buffer was made or after it was released,
        // so DestroyBuffer has to accept both states.
        DestroyBuffer(staging);
        DestroyTexture(t);
        throw;
    }
    return uint32_t(textures.size() - 1);
}

// The size arguments are ignored. rgba must hold as many bytes as the picture had at creation,
// because that full length is copied.
void VulkanBackend::UpdateDynamicTexture(uint32_t id, uint32_t, uint32_t, const uint8_t* rgba) {
    if (id >= textures.size() || !rgba || !textures[id].dynamic) throw std::runtime_error("Invalid dynamic texture");
    VK_TEXTURE& t = textures[id];
    std::memcpy(t.pixels.data(), rgba, t.pixels.size());
    t.dirty = 1;
}
