// The frame's GPU scene tables: one Draw record per draw slot, the distinct
// cameras (the most used first), model parameter records with their ModelVertex
// and Light lists; and the CPU-built indexed draw commands.
#include <algorithm>
#include <cstring>

#include "render/vulkan/vulkan_backend.h"

namespace {

// Turns a frame's batches into the arrays the shaders read, then moves them into the buffers of
// slots[0]. BuildSceneTables comes first: it finds repeated cameras, model parameters and lists by
// address, so a record is stored once and batches refer to it by index. UploadSceneTables grows
// the buffers and fills them. GrowStream marks the frame set stale when it replaces a bound
// buffer, and WriteFrameSet must then run before drawing, or the set would still name the
// destroyed buffer. BuildCpuCommands needs batchCameras from the first step and folds equal
// neighbours into instanced draws.
uint64_t AddressKey(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// Exact comparison, with no tolerance. A NaN is unequal even to itself, so a batch with a NaN in
// its viewport or canvas does not join a run; 0.0 and -0.0 count as equal.
bool SameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; i++)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace

// Fills the CPU arrays in one pass over the batches, then makes two corrections to the finished
// records: with gpu set, first slots move into per-chunk regions, and the most used camera swaps
// places with camera 0. Both corrections write drawRecords as well as the side arrays, so the two
// must stay in step.
void VulkanBackend::BuildSceneTables(const std::vector<DrawBatch>& batches, bool gpu) {
    drawRecords.resize(batches.size());
    cameraRecords.clear();
    cameraPointers.clear();
    cameraUses.clear();
    batchCameras.resize(batches.size());
    // Entry 0 of the model, vertex and light arrays is an empty placeholder. Real entries start at
    // 1, so a draw record whose model index stays 0 has no parameters of its own.
    modelRecords.assign(1, VK_MODEL_RECORD{});
    frameModelVertices.assign(1, VK_MODEL_VERTEX{});
    lightRecords.assign(1, VK_LIGHT_RECORD{});
    ResetIndexMap(modelMap);
    ResetIndexMap(vertexListMap);
    ResetIndexMap(lightMap);
    batchFirstSlot.resize(batches.size());
    batchSlotCount.resize(batches.size());

    uint32_t running = 0;
    for (size_t i = 0; i < batches.size(); i++) {
        const DrawBatch& b = batches[i];
        VK_DRAW_RECORD& d = drawRecords[i];
        d = VK_DRAW_RECORD{};
        // 1. Slots.
        const uint32_t slots = b.drawPacket != 0 && b.drawPacket < packets.size() ? packets[b.drawPacket].a : 1;
        // A batch without a packet takes one slot. A packet index past the end of the table also
        // falls back to one.
        batchSlotCount[i] = b.drawPacket != 0 ? slots : 1;
        batchFirstSlot[i] = running;
        // The slot and packet numbers are copied as raw bits into float fields. A conversion to
        // float would round integers above 2^24.
        std::memcpy(&d.alpha[2], &running, 4);
        std::memcpy(&d.alpha[3], &b.drawPacket, 4);
        // 2. Camera.
        size_t c = 0;
        while (c < cameraPointers.size() && cameraPointers[c] != b.camera) c++;
        if (c == cameraPointers.size()) {
            cameraPointers.push_back(b.camera);
            // The count starts at zero because the increment below also runs for the batch that
            // introduced the camera.
            cameraUses.push_back(0);
            cameraRecords.push_back(b.camera ? *b.camera : CameraUniforms{});
        }
        cameraUses[c]++;
        d.indices[0] = uint32_t(c);
        batchCameras[i] = uint32_t(c);
        // 3. Flags.
        uint32_t flags = (b.texture * 2 + (b.repeatUv ? 1u : 0u)) & 0xFFFFFFu;
        if (shaderCulling) flags |= uint32_t(b.cullMode & 3) << 24;
        if (b.parameters && b.parameters->data[MODEL_PARAMS_MODE_WORD] == MODEL_PARAMS_MODE_CANVAS)
            flags |= kDrawCanvasFlag;
        // Bits 0 to 23 hold texture * 2 + repeat, so texture 5 with repeat gives 11. The cull mode
        // goes in bits 24 and 25, clear of the texture number because of the mask above.
        d.indices[2] = flags;
        d.alpha[0] = b.alphaReference;
        d.alpha[1] = float(uint32_t(b.useVertexAlpha));
        // 4. Retained draw record, when it is the batch's own.
        if (b.retainedDraw < retainedRecords.size() && recordGeometry[b.retainedDraw] == b.geometry &&
            retainedRecords[b.retainedDraw].range[0] == b.vertexCount &&
            retainedRecords[b.retainedDraw].range[3] == b.firstVertex && b.retainedDraw != 0)
            d.indices[3] = b.retainedDraw;
        // 5. Model.
        if (b.parameters) {
            const ks::VulkanModelParams& p = *b.parameters;
            // The index offered to the map is the current end of modelRecords, so the push_back at
            // the end of the inserted branch must happen before another insertion, or the stored
            // index would point at the wrong record.
            const INDEX_INSERT model = InsertIndex(modelMap, AddressKey(&p), uint32_t(modelRecords.size()));
            if (model.inserted) {
                VK_MODEL_RECORD record;
                std::memcpy(record.data, p.data, sizeof record.data);
                if (p.vertexLights) {
                    const std::vector<float>& list = *p.vertexLights;
                    // A ModelVertex is 8 floats, 32 bytes; a list of 80 floats gives 10 vertices
                    // and an incomplete tail is dropped.
                    const uint32_t count = uint32_t(list.size() / 8);
                    int64_t first = -1;
                    // Static lists go into an area that outlives the frame and are copied once, at
                    // first sight. When that area has no room for the whole list, first stays -1
                    // and the list takes the per-frame path below.
                    if (p.staticLighting) {
                        const auto known = persistentLists.find(&list);
                        if (known != persistentLists.end()) first = known->second;
                        if (first < 0 && persistentModelVertices.size() + count <= kPersistentModelVertices) {
                            first = int64_t(persistentModelVertices.size());
                            persistentModelVertices.resize(persistentModelVertices.size() + count);
                            // The count test keeps an empty list from indexing one past the end of
                            // the array.
                            if (count) std::memcpy(&persistentModelVertices[size_t(first)], list.data(), count * 32);
                            persistentLists.emplace(&list, uint32_t(first));
                            // The map is keyed by the list's address, which identifies the list
                            // only while it exists, so its pointer is stored alongside.
                            persistentRefs.push_back(p.vertexLights);
                        }
                    }
                    if (first < 0) {
                        const INDEX_INSERT frameList =
                            InsertIndex(vertexListMap, AddressKey(&list), uint32_t(frameModelVertices.size()));
                        if (frameList.inserted) {
                            frameModelVertices.resize(frameModelVertices.size() + count);
                            if (count) std::memcpy(&frameModelVertices[frameList.value], list.data(), count * 32);
                        }
                        // Both areas share one index space: persistent vertices lie below
                        // kPersistentModelVertices and frame vertices start there. Frame vertex 1
                        // therefore becomes kPersistentModelVertices + 1, matching the byte offset
                        // UploadSceneTables writes to.
                        first = int64_t(kPersistentModelVertices) + frameList.value;
                    }
                    record.data[35] = float(first);
                }
                // A light is 24 floats, 96 bytes, so 72 floats make 3 lights. A null list and one
                // shorter than a light both count as none.
                const size_t lightCount = p.lights ? p.lights->size() / 24 : 0;
                if (lightCount) {
                    const INDEX_INSERT lights =
                        InsertIndex(lightMap, AddressKey(p.lights.get()), uint32_t(lightRecords.size()));
                    if (lights.inserted) {
                        lightRecords.resize(lightRecords.size() + lightCount);
                        std::memcpy(&lightRecords[lights.value], p.lights->data(), lightCount * 96);
                    }
                    record.data[32] = float(lights.value);
                    record.data[47] = float(lightCount);
                } else {
                    // Overwrites whatever count came with the copied parameters, so the record
                    // does not claim lights that have no entries.
                    record.data[47] = 0.0f;
                }
                modelRecords.push_back(record);
            }
            d.indices[1] = model.value;
        }
        // 6.
        running += batchSlotCount[i];
    }
    // Without gpu the slots are packed end to end, so the running sum is the total. The gpu branch
    // replaces it.
    totalSlots = running;

    // Chunk slot regions (GPU-built draws): stable from frame to frame.
    if (gpu) {
        // Rounds up: 600 batches make 2 chunks, covering 0 to 511 and 512 to 599.
        const size_t chunks = (batches.size() + 511) / 512;
        // The region list does not shrink here, so a chunk that disappears for a while gets its
        // old base back when the batch count rises again.
        if (chunkRegions.size() < chunks) chunkRegions.resize(chunks, CHUNK_REGION{0, 0});
        totalSlots = 0;
        for (size_t k = 0; k < chunks; k++) {
            const size_t begin = k * 512, end = std::min(batches.size(), begin + 512);
            uint32_t needed = 0;
            for (size_t i = begin; i < end; i++) needed += batchSlotCount[i];
            CHUNK_REGION& region = chunkRegions[k];
            // A region moves only when it is too small. Capacity doubles from 512, so 700 needed
            // slots reserve 1024, and growth up to that size leaves the base alone. The new region
            // is taken at slotCursor and the old range is not reused here.
            if (region.capacity < needed) {
                uint32_t capacity = 512;
                while (capacity < needed) capacity *= 2;
                region = {slotCursor, capacity};
                slotCursor += capacity;
                // A moved region changes the first slots of its batches, so the change counters of
                // both frame slots advance.
                slots[0].changeCounter++;
                slots[1].changeCounter++;
            }
            uint32_t at = region.base;
            for (size_t i = begin; i < end; i++) {
                batchFirstSlot[i] = at;
                std::memcpy(&drawRecords[i].alpha[2], &at, 4);
                at += batchSlotCount[i];
            }
            // Regions can leave unused gaps between them. This is the highest used end, not a sum,
            // because the draws buffer must reach the last slot.
            totalSlots = std::max(totalSlots, region.base + needed);
        }
    }

    // The most used camera becomes camera 0, the one the shaders also read as
    // the uniform PrimaryCamera.
    size_t top = 0;
    // The strict comparison keeps the lower index on a tie, which avoids a needless swap. With
    // uses of 2, 5 and 1, camera 1 wins.
    for (size_t c = 1; c < cameraUses.size(); c++)
        if (cameraUses[c] > cameraUses[top]) top = c;
    if (top != 0) {
        std::swap(cameraRecords[0], cameraRecords[top]);
        std::swap(cameraPointers[0], cameraPointers[top]);
        std::swap(cameraUses[0], cameraUses[top]);
        for (size_t i = 0; i < batches.size(); i++) {
            uint32_t& c = batchCameras[i];
            // The indices follow the swap: with top 1, batches on 1 go to 0, those on 0 go to 1,
            // and camera 2 is untouched. The else keeps an index from being changed twice.
            if (c == top) c = 0;
            else if (c == 0) c = uint32_t(top);
            drawRecords[i].indices[0] = c;
        }
    }
}

// Returns true when the buffer was replaced. The old contents are not carried over, so the caller
// must then write everything it relies on, including parts it had uploaded earlier.
bool VulkanBackend::GrowStream(VkStream stream, VkDeviceSize needed, VkDeviceSize extra, VkBufferUsageFlags usage,
                               bool deviceLocal) {
    VK_BUFFER& b = slots[0].streams[stream];
    if (b.buffer && b.size >= needed && b.deviceLocal == deviceLocal) return false;
    // The first buffer gets just what is needed; a replacement gets at least twice the old size
    // plus extra. An 8 KiB buffer asked for 9 KiB with 4 KiB extra becomes 20 KiB, so steady
    // growth causes few replacements.
    const VkDeviceSize size = std::max(needed, b.buffer ? 2 * b.size + extra : needed);
    DestroyBuffer(b);
    // Vulkan does not allow a buffer of size zero, hence the minimum of 4 bytes.
    b = CreateBuffer(std::max<VkDeviceSize>(size, 4), usage, deviceLocal);
    slots[0].changeCounter++;
    // These are the five streams WriteFrameSet binds. A replaced indirect buffer is not in the set
    // and needs no rewrite.
    if (stream == VK_STREAM_CAMERAS || stream == VK_STREAM_MODELS || stream == VK_STREAM_DRAWS ||
        stream == VK_STREAM_MODEL_VERTICES || stream == VK_STREAM_LIGHTS)
        slots[0].frameSetStale = true;
    return true;
}

// Requires the arrays of BuildSceneTables for the same frame, built with the same gpu value. The
// literal sizes are record sizes in bytes: camera 80, model 192, light 96, model vertex 32 and
// draw 32; a changed record layout must change them too.
void VulkanBackend::UploadSceneTables(bool gpu) {
    VK_FRAME_SLOT& slot = slots[0];
    constexpr VkDeviceSize kKiB = 1024;
    const VkBufferUsageFlags storage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    GrowStream(VK_STREAM_CAMERAS, std::max<size_t>(80, 80 * cameraRecords.size()), 4 * kKiB,
               storage | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    if (!cameraRecords.empty()) WriteBuffer(slot.streams[VK_STREAM_CAMERAS], cameraRecords.data(), 80 * cameraRecords.size(), 0);
    else {
        // The uniform binding covers 80 bytes of this buffer even in a frame without batches, so
        // one zero camera is written.
        const CameraUniforms zero{};
        WriteBuffer(slot.streams[VK_STREAM_CAMERAS], &zero, 80, 0);
    }
    GrowStream(VK_STREAM_MODELS, 192 * modelRecords.size(), 4 * kKiB, storage);
    UploadChangedBlocks(slot.streams[VK_STREAM_MODELS], modelRecords.data(), 192 * modelRecords.size());
    GrowStream(VK_STREAM_LIGHTS, 96 * lightRecords.size(), 4 * kKiB, storage);
    UploadChangedBlocks(slot.streams[VK_STREAM_LIGHTS], lightRecords.data(), 96 * lightRecords.size());
    const VkDeviceSize persistentBytes = VkDeviceSize(kPersistentModelVertices) * 32;
    // The persistent area is reserved at full size from the start, so the frame lists keep a fixed
    // offset behind it. After a replacement its contents are gone and the upload count goes back
    // to zero.
    if (GrowStream(VK_STREAM_MODEL_VERTICES, persistentBytes + 32 * frameModelVertices.size(), 64 * kKiB, storage))
        persistentUploaded[slotParity] = 0;
    size_t& uploaded = persistentUploaded[slotParity];
    // Only the tail added since this buffer's last upload is written. With 100 of 160 vertices
    // uploaded, that is 60 vertices, 1920 bytes at offset 3200.
    if (uploaded < persistentModelVertices.size()) {
        WriteBuffer(slot.streams[VK_STREAM_MODEL_VERTICES], &persistentModelVertices[uploaded],
                    32 * (persistentModelVertices.size() - uploaded), 32 * uploaded);
        uploaded = persistentModelVertices.size();
    }
    WriteBuffer(slot.streams[VK_STREAM_MODEL_VERTICES], frameModelVertices.data(), 32 * frameModelVertices.size(),
                persistentBytes);
    // With gpu the buffer is device local and is not filled from here; otherwise the records are
    // copied in batch order.
    GrowStream(VK_STREAM_DRAWS, 32 * std::max<uint32_t>(1, totalSlots), 4 * kKiB, storage, gpu);
    if (!gpu && !drawRecords.empty())
        UploadChangedBlocks(slot.streams[VK_STREAM_DRAWS], drawRecords.data(), 32 * drawRecords.size());
}

void VulkanBackend::WriteFrameSet() {
    // The frame set (set 1 of every pipeline) follows the buffers.
    VK_FRAME_SLOT& slot = slots[0];
    // The array order is the binding order and must match the layout made in Init. Cameras appear
    // twice: binding 0 is the whole table as storage, binding 3 is its first 80 bytes as a
    // uniform, which is why the most used camera has to be record 0.
    const VkBuffer buffers[6] = {slot.streams[VK_STREAM_CAMERAS].buffer, slot.streams[VK_STREAM_MODELS].buffer,
                                 slot.streams[VK_STREAM_DRAWS].buffer, slot.streams[VK_STREAM_CAMERAS].buffer,
                                 slot.streams[VK_STREAM_MODEL_VERTICES].buffer, slot.streams[VK_STREAM_LIGHTS].buffer};
    if (!slot.frameSetStale) return;
    VkDescriptorBufferInfo infos[6];
    VkWriteDescriptorSet writes[6]{};
    for (uint32_t k = 0; k < 6; k++) {
        infos[k] = {buffers[k], 0, k == 3 ? VkDeviceSize(80) : VK_WHOLE_SIZE};
        writes[k].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[k].dstSet = slot.frameSet;
        writes[k].dstBinding = k;
        writes[k].descriptorCount = 1;
        writes[k].descriptorType = k == 3 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[k].pBufferInfo = &infos[k];
    }
    vk.UpdateDescriptorSets(device, 6, writes, 0, nullptr);
    slot.frameSetStale = false;
    // Recorded draw commands that bound the set are invalid now.
    slot.changeCounter++;
}

// Writes one command per batch at the batch's own index, with the batch index as first instance.
// Merged batches keep their entry with zero instances, so positions do not shift.
void VulkanBackend::BuildCpuCommands(const std::vector<DrawBatch>& batches) {
    cpuCommands.assign(batches.size(), VK_COMMAND{0, 0, 0, 0, 0});
    for (size_t i = 0; i < batches.size(); i++) {
        const DrawBatch& b = batches[i];
        // Geometry 0 means none; the command stays all zero and draws nothing.
        if (b.geometry == 0) continue;
        const VK_GEOMETRY& g = geometry[b.geometry];
        // Index positions are in bytes and indices take 4 bytes: position 1200 with first vertex 6
        // starts at index 306. The vertex offset is counted in whole DrawVertex records.
        cpuCommands[i] = {b.vertexCount, 1, uint32_t(g.indexPosition / 4) + b.firstVertex,
                          int32_t(g.slot.offset / sizeof(DrawVertex)), uint32_t(i)};
    }
    // Instancing: equal retained batches in a row become one instanced draw,
    // never across a 128-batch chunk.
    for (size_t i = 0; i < batches.size();) {
        const DrawBatch& a = batches[i];
        size_t j = i + 1;
        if (a.geometry != 0) {
            // If batches 3, 4 and 5 match, command 3 gets 3 instances and the others 0. Its
            // instances are then numbered 3, 4 and 5, the same as the draw records, so models and
            // alpha values may differ within a run. State that is not read per record has to be
            // equal.
            for (; j < batches.size() && j / 128 == i / 128; j++) {
                const DrawBatch& b = batches[j];
                const bool same =
                    b.geometry == a.geometry && b.firstVertex == a.firstVertex && b.vertexCount == a.vertexCount &&
                    batchCameras[j] == batchCameras[i] && BatchVertexPath(b) == BatchVertexPath(a) &&
                    (bindlessTextures || b.texture == a.texture) && b.blendMode == a.blendMode &&
                    b.depthTest == a.depthTest && b.depthWrite == a.depthWrite &&
                    (shaderCulling || b.cullMode == a.cullMode) && (bindlessTextures || b.repeatUv == a.repeatUv) &&
                    b.clear == 0 && SameFloats(b.viewport, a.viewport, 4) && SameFloats(b.canvas, a.canvas, 4) &&
                    SameFloats(b.viewportBevel, a.viewportBevel, 2);
                if (!same) break;
                cpuCommands[i].instances++;
                cpuCommands[j].instances = 0;
            }
        }
        i = j;
    }
    if (indirectDraws && !cpuCommands.empty()) {
        // Each command is five 32-bit values, 20 bytes, the layout Vulkan expects for indexed
        // indirect draws.
        GrowStream(VK_STREAM_INDIRECT, 20 * cpuCommands.size(), 64 * 1024,
                   VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        WriteBuffer(slots[0].streams[VK_STREAM_INDIRECT], cpuCommands.data(), 20 * cpuCommands.size(), 0);
    }
}
