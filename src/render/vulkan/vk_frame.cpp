// The Vulkan frame: validation, stream packing, frame slots, settings, the
// scene tables, uploads and transfers, the indirect commands (built on the CPU
// or by the cull pass), the render pass with the draws (chunk command buffers or
// inline), FXAA and submission.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "devtools/section_profiler.h"
#include "platform/env_switch.h"
#include "render/mip_levels.h"
#include "render/vulkan/vulkan_backend.h"

// Replaces each batch that names a packet by the packet's member draws and passes plain batches
// through, keeping the order. In the packet table, the header entry holds the number of members in
// a and the geometry in b; the members follow in packetBatches straight after the header's index.
void VulkanBackend::ExpandPackets(const std::vector<DrawBatch>& batches, std::vector<DrawBatch>& out) {
    out.clear();
    for (const DrawBatch& b : batches) {
        if (b.drawPacket == 0) {
            out.push_back(b);
            continue;
        }
        // Checked here as well as in ValidateBatches, because the header is read right away and
        // the expanded batches no longer name a packet that could be checked later.
        if (b.drawPacket >= packets.size() || packets[b.drawPacket].b != b.geometry)
            throw std::runtime_error("Invalid draw packet");
        const uint32_t m = packets[b.drawPacket].a;
        for (uint32_t n = 0; n < m; n++) {
            // A packet at index 5 with three members copies entries 6, 7 and 8. The fields set
            // below come from the batch that uses the packet; all others, such as texture and
            // index range, stay as stored.
            DrawBatch copy = packetBatches[b.drawPacket + 1 + n];
            copy.alphaReference = b.alphaReference;
            copy.useVertexAlpha = b.useVertexAlpha;
            copy.camera = b.camera;
            copy.parameters = b.parameters;
            std::memcpy(copy.viewport, b.viewport, sizeof copy.viewport);
            std::memcpy(copy.viewportBevel, b.viewportBevel, sizeof copy.viewportBevel);
            // Only the first member keeps the clear; repeated on the later ones, it would come
            // after earlier members had already been drawn.
            copy.clear = n == 0 ? b.clear : 0;
            copy.drawPacket = 0;
            out.push_back(copy);
        }
    }
}

void VulkanBackend::ValidateBatches(const std::vector<DrawBatch>& batches, size_t vertexCount) {
    for (const DrawBatch& b : batches) {
        if (b.drawPacket != 0 && (b.drawPacket >= packets.size() || packets[b.drawPacket].b != b.geometry))
            throw std::runtime_error("Invalid draw packet");
        // This has to come before the next line, which uses the number as an index.
        if (b.geometry >= geometry.size()) throw std::runtime_error("Invalid retained geometry");
        // Retained geometry is measured in indices, transient batches in the vertices passed for
        // this frame.
        const uint64_t available = b.geometry ? geometry[b.geometry].indexCount : vertexCount;
        // The first vertex is tested before the subtraction, which would otherwise wrap around.
        // With 300 available and a start of 290, a count of 12 fails against the remaining 10.
        // Counts must be whole triangles.
        if (b.firstVertex > available || b.vertexCount > available - b.firstVertex || b.vertexCount % 3 != 0 ||
            b.texture >= textures.size()) {
            throw std::runtime_error("Invalid Vulkan draw batch: geometry=" + std::to_string(b.geometry) +
                                     " first=" + std::to_string(b.firstVertex) + " count=" +
                                     std::to_string(b.vertexCount) + " available=" + std::to_string(available) +
                                     " texture=" + std::to_string(b.texture) +
                                     " textures=" + std::to_string(textures.size()));
        }
    }
}

void VulkanBackend::MaintainBindlessTable() {
    // With a capacity of 4096 the 2049th texture triggers the fallback. The device must be idle
    // because pipelines and a layout that submitted frames may still use are destroyed. Both
    // slots' counters move, so work tied to the old layout counts as stale in either slot.
    if (bindlessTextures && uint64_t(bindlessCapacity) < 2 * uint64_t(textures.size())) {
        // More textures than the table holds: one descriptor set per texture
        // from now on.
        CheckVkResult(vk.DeviceWaitIdle(device), "texture table fallback wait");
        bindlessTextures = false;
        DestroyGraphicsPipelines();
        vk.DestroyPipelineLayout(device, pipelineLayout, nullptr);
        pipelineLayout = VK_NULL_HANDLE;
        CreatePipelineLayout("texture table fallback layout");
        slots[0].changeCounter++;
        slots[1].changeCounter++;
    }
    VK_FRAME_SLOT& slot = slots[0];
    // The table is rewritten only when the number of textures changed or a rewrite was requested.
    // Each slot tracks this for its own set, so the set of a frame still in flight is left alone.
    if (!bindlessTextures || (slot.bindlessCount == textures.size() && !slot.bindlessRewrite)) return;
    if (!slot.bindlessPool) {
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, bindlessCapacity};
        VkDescriptorPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        info.maxSets = 1;
        info.poolSizeCount = 1;
        info.pPoolSizes = &size;
        CheckVkResult(vk.CreateDescriptorPool(device, &info, nullptr, &slot.bindlessPool), "bindless pool");
        VkDescriptorSetAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        alloc.descriptorPool = slot.bindlessPool;
        alloc.descriptorSetCount = 1;
        alloc.pSetLayouts = &bindlessLayout;
        CheckVkResult(vk.AllocateDescriptorSets(device, &alloc, &slot.bindlessSet), "bindless set");
    }
    // Texture t fills entry 2t with the clamping sampler and entry 2t + 1 with the repeating one;
    // texture 7 is found at 14 and 15. Anything that computes a table index must keep to this
    // layout.
    std::vector<VkDescriptorImageInfo> images(2 * textures.size());
    for (size_t t = 0; t < textures.size(); t++) {
        images[2 * t] = {clampSampler, textures[t].image.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        images[2 * t + 1] = {repeatSampler, textures[t].image.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = slot.bindlessSet;
    write.descriptorCount = uint32_t(images.size());
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = images.data();
    vk.UpdateDescriptorSets(device, 1, &write, 0, nullptr);
    // The set's contents are new, so whatever compares this counter, such as the cull bindings, is
    // brought up to date.
    slot.changeCounter++;
    slot.bindlessCount = uint32_t(textures.size());
    slot.bindlessRewrite = false;
}

void VulkanBackend::StageRetainedGeometry() {
    copyPending.clear();
    // The total is added up first so that the staging buffer grows once, before anything is
    // copied; growing between two copies could drop data already written.
    uint64_t needed = 0;
    for (uint32_t id : pendingGeometry) {
        const VK_GEOMETRY& g = geometry[id];
        needed += uint64_t(g.vertices.size()) * sizeof(DrawVertex) + 4ull * g.indices.size();
    }
    if (needed) GrowStream(VK_STREAM_STAGING, needed, 1024 * 1024, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    uint64_t offset = 0;
    for (uint32_t id : pendingGeometry) {
        VK_GEOMETRY& g = geometry[id];
        // An emptied vertex list means there is nothing to upload, for instance when an id is met
        // a second time in the list.
        if (g.vertices.empty()) continue;
        // Read before the slot can be reset or allocated below, since it also decides at the end
        // whether the CPU memory is released.
        const bool owned = g.slot.pool >= 0;
        VK_FRAME_SLOT& other = slots[1];
        // The other slot's frame may still be drawing from this storage. It is handed to that
        // slot's deferred list and the geometry gets a new place; copying over it would change
        // data under a running frame. Once the fence has signalled, the storage can be reused
        // directly.
        if (owned && other.submitted && vk.GetFenceStatus(device, other.fence) != VK_SUCCESS) {
            other.deferredStorage.push_back(g.slot);
            g.slot = VK_STORAGE_SLOT{};
            g.generation++;
        }
        const uint64_t vertexBytes = uint64_t(g.vertices.size()) * sizeof(DrawVertex);
        const uint64_t indexBytes = 4ull * g.indices.size();
        const uint64_t before = g.generation;
        AllocateGeometryStorage(g, vertexBytes + indexBytes);
        // The generation tells that the geometry's position changed. If the allocation did not
        // raise it, the index start can still have moved: at an unchanged offset, going from 3200
        // to 6400 vertex bytes shifts the indices by 3200. The comparison keeps one move from
        // being counted twice here.
        if (g.generation == before && g.indexPosition != g.slot.offset + vertexBytes) g.generation++;
        g.indexPosition = g.slot.offset + vertexBytes;
        for (uint32_t r : g.records) {
            VK_RETAINED_RECORD& record = retainedRecords[r];
            // Entry 3 holds the record's first index within its geometry; entry 1 becomes that
            // index within the whole pool, and entry 2 the base vertex. These have to be
            // recomputed whenever the storage moves.
            record.range[1] = uint32_t(g.indexPosition / 4) + record.range[3];
            record.range[2] = uint32_t(g.slot.offset / sizeof(DrawVertex));
            std::memcpy(record.centre, g.centre, sizeof record.centre);
            std::memcpy(record.extent, g.extent, sizeof record.extent);
        }
        // BuildGpuCommands compares this counter and uploads the record table again, in each
        // slot's turn.
        if (!g.records.empty()) recordChanges++;
        VK_BUFFER& staging = slots[0].streams[VK_STREAM_STAGING];
        MapBuffer(staging, "map buffer");
        g.indexPosition = g.slot.offset + vertexBytes;
        // The indices follow the vertices without a gap, in staging as in the pool, so
        // RecordTransfers needs a single copy region per geometry.
        std::memcpy(static_cast<uint8_t*>(staging.mapped) + offset, g.vertices.data(), size_t(vertexBytes));
        std::memcpy(static_cast<uint8_t*>(staging.mapped) + offset + vertexBytes, g.indices.data(), size_t(indexBytes));
        // The staging offset travels in the copy list; the vertex lists are emptied.
        copyPending.push_back(id);
        // The list holds 32-bit values, so the offset is split: 5368709120 becomes 1073741824 here
        // and 1 in the next entry. RecordTransfers joins them again.
        copyPending.push_back(uint32_t(offset));
        copyPending.push_back(uint32_t(offset >> 32));
        offset += vertexBytes + indexBytes;
        g.vertices.clear();
        g.indices.clear();
        // Geometry uploaded for the first time gives its CPU memory back. Geometry that already
        // had storage has been updated before, so its lists keep their capacity for the next
        // refill.
        if (!owned) {
            g.vertices.shrink_to_fit();
            g.indices.shrink_to_fit();
        }
    }
}

void VulkanBackend::RecordTransfers(VkCommandBuffer cb) {
    bool copied = false;
    // Entries come in threes: the geometry id, then the low and high halves of the staging offset.
    for (size_t k = 0; k + 2 < copyPending.size(); k += 3) {
        const VK_GEOMETRY& g = geometry[copyPending[k]];
        const uint64_t staging = uint64_t(copyPending[k + 1]) | uint64_t(copyPending[k + 2]) << 32;
        // The distance from the slot's start to the index position is the size of the vertices.
        // The index bytes come from indexCount, because the index list itself has been emptied by
        // now.
        const VkBufferCopy region{staging, g.slot.offset, g.indexPosition - g.slot.offset + 4ull * g.indexCount};
        vk.CmdCopyBuffer(cb, slots[0].streams[VK_STREAM_STAGING].buffer, storagePools[size_t(g.slot.pool)].buffer.buffer,
                         1, &region);
        copied = true;
    }
    copyPending.clear();
    // The flags are reset together with the list, so that each geometry can be queued again for a
    // later frame.
    for (uint32_t id : pendingGeometry) geometry[id].queued = false;
    pendingGeometry.clear();
    // One barrier covers all the copies: the vertex input stage must not read vertices or indices
    // before they have arrived.
    if (copied) {
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
        vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 0, 1, &barrier, 0,
                              nullptr, 0, nullptr);
    }

    // Dynamic textures whose pixels changed since the last frame.
    for (VK_TEXTURE& t : textures) {
        if (!t.dirty) continue;
        // One staging buffer per parity, so that writing this frame's pixels does not touch the
        // buffer the previous frame may still be copying from.
        VK_BUFFER& staging = t.staging[slotParity];
        std::vector<uint8_t> level = t.pixels;
        int32_t w = int32_t(t.width), h = int32_t(t.height);
        // The image may be smaller than the source pixels. A 1024x512 texture with a 256x128 image
        // is halved twice; the lower bound of 1 keeps a narrow side from reaching zero.
        while (uint32_t(w) > t.imageWidth || uint32_t(h) > t.imageHeight) {
            level = ShrinkMipLevel(level, w, h, t.alphaMipmaps, MIP_BLOCKS_COVER);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        // Created at the first upload with that upload's size and then kept, so the image size of
        // a dynamic texture has to stay the same.
        if (!staging.buffer) staging = CreateBuffer(level.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, false);
        WriteBuffer(staging, level.data(), level.size(), 0);
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = t.image.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // The image is expected in its shader-read layout, and is returned to it after the copy.
        // Waiting on the fragment stage keeps the copy from overwriting texels that earlier draws
        // still sample.
        barrier.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                              0, nullptr, 1, &barrier);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {t.imageWidth, t.imageHeight, 1};
        vk.CmdCopyBufferToImage(cb, staging.buffer, t.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr,
                              0, nullptr, 1, &barrier);
        t.dirty = 0;
    }
}

void VulkanBackend::ReadGpuTiming() {
    VK_FRAME_SLOT& slot = slots[0];
    if (!slot.timing || !slot.timingWritten) return;
    uint64_t stamps[2] = {0, 0};
    const VkResult r = vk.GetQueryPoolResults(device, slot.timing, 0, 2, sizeof stamps, stamps, 8, VK_QUERY_RESULT_64_BIT);
    // Stamps that are not ready cost one sample, not a wait; other failures throw.
    if (r == VK_NOT_READY) return;
    CheckVkResult(r, "GPU timing results");
    // Timestamps may have fewer than 64 valid bits and wrap around. With 36 bits, a start 10 ticks
    // before the wrap and an end at 5 give 15 after masking. Shifting by 64 would be undefined,
    // hence the separate case.
    const uint64_t mask = timestampValidBits >= 64 ? ~0ull : (1ull << timestampValidBits) - 1;
    // The period is in nanoseconds per tick, so dividing by a million gives milliseconds: 2000000
    // ticks of 1 ns are 2 ms.
    gpuTimeSum += double((stamps[1] - stamps[0]) & mask) * double(properties.limits.timestampPeriod) / 1.0e6;
    if (++gpuTimeCount == 600) {
        std::printf("GPU render=%.3f ms/frame\n", gpuTimeSum / 600.0);
        std::fflush(stdout);
        gpuTimeSum = 0.0;
        gpuTimeCount = 0;
    }
}

void VulkanBackend::RenderFrame(const std::vector<DrawVertex>& vertices, const std::vector<DrawBatch>& batchesIn) {
    static SectionProfiler6 profiler("render", "validation", "fences", "metadata", "upload", "transfer", "commands");
    profiler.BeginFrame();
    if (!device) throw std::runtime_error("Renderer not initialized");
    // Read once, so that chunking, scene tables, indirect commands and recording all follow the
    // same path within a frame.
    const bool gpu = gpuDraws;

    // 3-4. Packets, left to the cull pass or expanded on the CPU; then every
    // batch checked.
    const std::vector<DrawBatch>* list = &batchesIn;
    bool anyPacket = false;
    for (const DrawBatch& b : batchesIn) anyPacket |= b.drawPacket != 0;
    if (anyPacket && !PacketsOnGpu()) {
        ExpandPackets(batchesIn, expandedBatches);
        list = &expandedBatches;
    }
    // Runs on the expanded list and before packing, so the later steps can index geometry and
    // textures without checks of their own.
    ValidateBatches(*list, vertices.size());
    const size_t inputDraws = list->size();

    // 5. Stream packing.
    static const bool unpacked = IsEnvSwitchSet("KESTRUNE_UNPACKED_STREAMS");
    // If packing is switched off or declined, the frame goes on with the unpacked list. The flag
    // is passed on to the recording, which must know whether the stream indices apply.
    const bool packed = !unpacked && BuildTransientDrawStream(*list, streamIndices, packedBatches);
    if (packed) list = &packedBatches;
    const std::vector<DrawBatch>& batches = *list;
    // 6. Chunks.
    SplitChunks(batches.size(), gpu);
    profiler.EndSection(0);

    // 7. Frame slots. A recorded frame that was never presented is finished
    // unseen: dropping it would lose the geometry and texture copies it holds.
    FinishWaitingFrame();
    if (frameSubmitted) {
        // If the last frame is still running, the other slot is taken; otherwise the same slot is
        // used again. Either way slots[0] is the one to record, which the rest of the code relies
        // on.
        if (vk.GetFenceStatus(device, slots[0].fence) != VK_SUCCESS) SwapFrameSlots();
        else slots[0].submitted = false;
        frameSubmitted = false;
    }
    EnsureFrameSlot();
    // From here on the CPU rewrites this slot's buffers and descriptor sets, so its previous use
    // has to be over.
    WaitFrameFence();

    // 8-9. Settings and the bindless table.
    ApplyGraphicsSettings();
    EnsureFrameSlot();
    MaintainBindlessTable();
    profiler.EndSection(1);

    // 10-11. Scene tables.
    BuildSceneTables(batches, gpu);
    profiler.EndSection(2);
    UploadSceneTables(gpu);

    // 12. GPU timing of this slot's previous frame.
    ReadGpuTiming();

    // 13-15. Geometry staging, pipelines, streams.
    StageRetainedGeometry();
    profiler.EndSection(3);
    EnsureGraphicsPipelines(batches);
    if (!vertices.empty()) {
        GrowStream(VK_STREAM_VERTICES, sizeof(DrawVertex) * vertices.size(), 1024 * 1024,
                   VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        WriteBuffer(slots[0].streams[VK_STREAM_VERTICES], vertices.data(), sizeof(DrawVertex) * vertices.size(), 0);
    }
    // Without packing, no index stream is filled for the transient vertices.
    if (packed && !streamIndices.empty()) {
        GrowStream(VK_STREAM_INDICES, 4 * streamIndices.size(), 64 * 1024, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
        WriteBuffer(slots[0].streams[VK_STREAM_INDICES], streamIndices.data(), 4 * streamIndices.size(), 0);
    }
    WriteFrameSet();

    // 16-17. The frame command buffer and the transfers.
    BeginOneTimeCommands();
    try {
        VkCommandBuffer cb = slots[0].commands;
        if (slots[0].timing) {
            // Queries must be reset before they are written again, and the reset is only allowed
            // outside a render pass.
            vk.CmdResetQueryPool(cb, slots[0].timing, 0, 2);
            vk.CmdWriteTimestamp(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, slots[0].timing, 0);
        }
        RecordTransfers(cb);
        profiler.EndSection(4);

        // 18. Indirect commands: on the CPU, or with the cull pass.
        static SectionProfiler3 commandWork("commandWork", "indirect", "keys", "record");
        commandWork.BeginFrame();
        // Both paths run after StageRetainedGeometry, because the commands contain the final
        // storage positions, and before the render pass.
        if (gpu) BuildGpuCommands(batches, cb);
        else BuildCpuCommands(batches);
        commandWork.EndSection(0);

        // 19-20. The render pass with the draws, recorded inline.
        VkClearValue clears[3]{};
        // The colour is packed as 0xRRGGBB: 0x336699 gives 0.2, 0.4 and 0.6. Alpha is always 1.
        clears[0].color.float32[0] = float((clearColour >> 16) & 0xFF) / 255.0f;
        clears[0].color.float32[1] = float((clearColour >> 8) & 0xFF) / 255.0f;
        clears[0].color.float32[2] = float(clearColour & 0xFF) / 255.0f;
        clears[0].color.float32[3] = 1.0f;
        clears[1].depthStencil = {0.0f, 0};
        VkRenderPassBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = renderPass;
        begin.framebuffer = slots[0].target.framebuffer;
        begin.renderArea = {{0, 0}, {renderWidth, renderHeight}};
        // With multisampling the pass takes a third clear value, which stays zero.
        begin.clearValueCount = msaaApplied >= 2 ? 3 : 2;
        begin.pClearValues = clears;
        const VK_RECORDING context{!vertices.empty(), packed,       &batches, &batchFirstSlot, &batchSlotCount,
                                   canvasWidth,       canvasHeight, gpu,      &batchChunk};
        static const bool inlineCommands = IsEnvSwitchSet("KESTRUNE_INLINE_COMMANDS");
        // Keys come first, since the search for chunks to record again depends on them. Inline
        // recording skips both.
        if (!inlineCommands) {
            recordingFrames++;
            BuildCommandKeys(context);
            FindDirtyChunks();
            PrintCommandStatistics(inputDraws, packed ? streamIndices.size() : 0);
        }
        commandWork.EndSection(1);
        RecordFrameDraws(context, cb, begin);
        commandWork.EndSection(2);
        commandWork.EndFrame();

        // 21-22. FXAA and the closing timestamp.
        fxaaFrame = fxaaApplied;
        if (fxaaApplied) RecordFxaaPass(cb);
        if (slots[0].timing) {
            vk.CmdWriteTimestamp(cb, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, slots[0].timing, 1);
            // Set only after the second stamp is recorded, so ReadGpuTiming does not ask for a
            // pair that was never completed.
            slots[0].timingWritten = true;
        }
    } catch (...) {
        // Nothing of a failed frame is submitted.
        vk.ResetCommandBuffer(slots[0].commands, 0);
        // Marks the command buffer as no longer open, so the next frame can begin it anew; the
        // error then goes on to the caller.
        oneTimeOpen = false;
        throw;
    }

    // 23. Without a window the frame is finished now; else PresentFrame submits it.
    if (!surface) SubmitOneTimeCommands();
    else frameWaiting = true;
    profiler.EndSection(5);
    profiler.EndFrame();
}
