// GPU-built draws: the CPU writes the indirect commands of retained batches
// without a retained draw record; the cull pass (one compute invocation per
// batch) expands draw packets, writes every draw slot's Draw record and the
// other indirect commands, and gives retained world boxes outside the view no
// instances.
#include <algorithm>
#include <cstring>

#include "render/shaders/vulkan_shaders.h"
#include "render/vulkan/vulkan_backend.h"

namespace {

// The push constants of the cull shader: the view size as two floats, then the number of batches.
// CreateCullObjects takes the push range from sizeof this struct and BuildGpuCommands pushes it
// whole, so a field can only change together with the shader's block.
struct CULL_PARAMETERS {
    float size[2];
    uint32_t count;
};
static_assert(sizeof(CULL_PARAMETERS) == 12, "the cull program's Parameters block is 12 bytes");

}  // namespace

// The cull pass's own copies grow like the frame's buffers but are not referenced
// by recorded draw commands, so replacing one leaves the slot's change counter.
bool VulkanBackend::GrowCullBuffer(VkStream stream, VkDeviceSize needed, VkDeviceSize extra) {
    // Works on the slot being recorded and returns true only when the buffer was replaced. The old
    // contents are not carried over, so the caller must then upload the whole table again and have
    // the descriptor set rewritten.
    VK_BUFFER& buffer = slots[0].streams[stream];
    if (buffer.buffer && buffer.size >= needed) return false;
    // The first buffer gets exactly what is needed; a later one at least doubles, so a slowly
    // growing table is not reallocated every frame. With 100000 bytes held, 120000 needed and
    // 65536 extra, the new size is max(120000, 265536) = 265536.
    const VkDeviceSize size = std::max(needed, buffer.buffer ? 2 * buffer.size + extra : needed);
    DestroyBuffer(buffer);
    // Vulkan rejects buffers of size zero, and a table may be empty, hence the minimum of 4 bytes.
    buffer = CreateBuffer(std::max<VkDeviceSize>(size, 4), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false);
    return true;
}

bool VulkanBackend::PacketsOnGpu() const {
    // Each texture takes two table entries, one per sampler, so a capacity of 4096 serves up to
    // 2048 textures. MaintainBindlessTable gives up the table on the same comparison later in the
    // frame, so packets are already expanded on the CPU in the frame where that happens. The
    // 64-bit arithmetic keeps the doubling from wrapping.
    return gpuDraws && bindlessTextures && uint64_t(bindlessCapacity) >= 2 * uint64_t(textures.size());
}

void VulkanBackend::CreateCullObjects() {
    // The pipeline is created last, so its handle stands for the complete set of objects. The two
    // layouts are tested one by one below, so that a call after a failure halfway reuses what
    // already exists.
    if (cullPipeline) return;
    VkDescriptorSetLayoutBinding bindings[6]{};
    // Binding numbers 0 to 5 follow the order of the bound array in BuildGpuCommands: records,
    // draws, indirect commands, cameras, packets, inputs. Both places and the shader must agree.
    for (uint32_t k = 0; k < 6; k++) {
        bindings[k].binding = k;
        bindings[k].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings[k].descriptorCount = 1;
        bindings[k].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    VkDescriptorSetLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layout.bindingCount = 6;
    layout.pBindings = bindings;
    if (!cullLayout) CheckVkResult(vk.CreateDescriptorSetLayout(device, &layout, nullptr, &cullLayout), "cull layout");

    if (!cullPipelineLayout) {
        const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(CULL_PARAMETERS)};
        VkPipelineLayoutCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        info.setLayoutCount = 1;
        info.pSetLayouts = &cullLayout;
        info.pushConstantRangeCount = 1;
        info.pPushConstantRanges = &push;
        CheckVkResult(vk.CreatePipelineLayout(device, &info, nullptr, &cullPipelineLayout), "cull pipeline layout");
    }

    VkShaderModule module = CreateShaderModule(VK_SHADER_CULLING, "cull shader");
    VkComputePipelineCreateInfo pipeline{};
    pipeline.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipeline.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipeline.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipeline.stage.module = module;
    pipeline.stage.pName = "main";
    pipeline.layout = cullPipelineLayout;
    IdleQueueBeforeDriverObjects();
    const VkResult created = vk.CreateComputePipelines(device, pipelineCache, 1, &pipeline, nullptr, &cullPipeline);
    // The module is needed only while the pipeline is being created. Destroying it before the
    // result is checked keeps it from leaking when the check throws.
    vk.DestroyShaderModule(device, module, nullptr);
    CheckVkResult(created, "cull pipeline");
}

void VulkanBackend::DestroyCullObjects() {
    if (cullPipeline) vk.DestroyPipeline(device, cullPipeline, nullptr);
    if (cullPipelineLayout) vk.DestroyPipelineLayout(device, cullPipelineLayout, nullptr);
    if (cullLayout) vk.DestroyDescriptorSetLayout(device, cullLayout, nullptr);
    // Cleared handles make a second call harmless and let CreateCullObjects build everything
    // again.
    cullPipeline = VK_NULL_HANDLE;
    cullPipelineLayout = VK_NULL_HANDLE;
    cullLayout = VK_NULL_HANDLE;
}

void VulkanBackend::BuildGpuCommands(const std::vector<DrawBatch>& batches, VkCommandBuffer cb) {
    VK_FRAME_SLOT& slot = slots[0];
    // One indirect command is five 32-bit values, so 1000 draw slots take 20000 bytes. The buffer
    // also needs storage usage because the cull pass writes to it through binding 2. It has to
    // grow before step 1 writes commands into it and before step 5 collects the handles.
    if (indirectDraws && totalSlots)
        GrowStream(VK_STREAM_INDIRECT, VkDeviceSize(totalSlots) * 20, 64 * 1024,
                   VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);

    // 1. Retained batches that the cull pass cannot describe: no packet and no
    // retained draw record of their own.
    for (size_t i = 0; i < batches.size(); i++) {
        const DrawBatch& b = batches[i];
        // Geometry 0 marks batches that draw from the frame's own vertices; they are not retained
        // and are left to the cull pass, like those with a packet or a record.
        if (b.geometry == 0 || b.drawPacket != 0 || drawRecords[i].indices[3] != 0) continue;
        const VK_GEOMETRY& g = geometry[b.geometry];
        // Vertices and indices share one storage pool, so byte positions become element numbers:
        // an index position of 4096 bytes is index 1024, and a first vertex of 30 gives 1054. The
        // slot's offset must be a multiple of the vertex size or the division would point between
        // vertices. The last field, the first instance, carries the batch's draw slot.
        const VK_COMMAND command{b.vertexCount, 1, uint32_t(g.indexPosition / 4) + b.firstVertex,
                                 int32_t(g.slot.offset / sizeof(DrawVertex)), batchFirstSlot[i]};
        WriteBuffer(slot.streams[VK_STREAM_INDIRECT], &command, sizeof command, VkDeviceSize(batchFirstSlot[i]) * 20);
    }
    // 2.
    if (totalSlots == 0) return;

    // 3. The pipeline objects, and the slot's set.
    CreateCullObjects();
    // Made once per frame slot, with room for exactly one set of six storage buffers. It relies on
    // CreateCullObjects having made cullLayout just before.
    if (!slot.cullPool) {
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 6};
        VkDescriptorPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        info.maxSets = 1;
        info.poolSizeCount = 1;
        info.pPoolSizes = &size;
        CheckVkResult(vk.CreateDescriptorPool(device, &info, nullptr, &slot.cullPool), "cull descriptor pool");
        VkDescriptorSetAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        alloc.descriptorPool = slot.cullPool;
        alloc.descriptorSetCount = 1;
        alloc.pSetLayouts = &cullLayout;
        CheckVkResult(vk.AllocateDescriptorSets(device, &alloc, &slot.cullSet), "cull descriptor set");
    }

    // 4. The copies: the tables when they changed, the inputs every frame.
    if (GrowCullBuffer(VK_STREAM_CULL_RECORDS, sizeof(VK_RETAINED_RECORD) * retainedRecords.size(), 64 * 1024)) {
        // A new buffer is empty, so the remembered counter is set to a value that recordChanges
        // will not hold, which forces the upload below.
        slot.cullRecordChanges = ~0ull;
        std::fill(std::begin(slot.cullBindings), std::end(slot.cullBindings), VkBuffer(VK_NULL_HANDLE));
    }
    // Each frame slot has its own copy of the table and remembers which version it holds. One
    // change to retainedRecords is therefore uploaded once per slot, when that slot is next
    // recorded.
    if (slot.cullRecordChanges != recordChanges) {
        WriteBuffer(slot.streams[VK_STREAM_CULL_RECORDS], retainedRecords.data(),
                    sizeof(VK_RETAINED_RECORD) * retainedRecords.size(), 0);
        slot.cullRecordChanges = recordChanges;
    }
    if (GrowCullBuffer(VK_STREAM_CULL_PACKETS, sizeof(VK_PACKET_ENTRY) * packets.size(), 64 * 1024)) {
        slot.cullPacketChanges = ~0ull;
        std::fill(std::begin(slot.cullBindings), std::end(slot.cullBindings), VkBuffer(VK_NULL_HANDLE));
    }
    // The packet table follows the same scheme with its own counter, so a change of records alone
    // does not upload the packets again.
    if (slot.cullPacketChanges != packetChanges) {
        WriteBuffer(slot.streams[VK_STREAM_CULL_PACKETS], packets.data(), sizeof(VK_PACKET_ENTRY) * packets.size(), 0);
        slot.cullPacketChanges = packetChanges;
    }
    // The minimum of 32 bytes keeps the input buffer from being tiny or empty; above it the size
    // is one record per batch.
    const VkDeviceSize inputBytes = std::max<VkDeviceSize>(32, sizeof(VK_DRAW_RECORD) * drawRecords.size());
    // A new buffer may come back with the handle of the one it replaces: the
    // bindings are written again whatever the handles say.
    if (GrowCullBuffer(VK_STREAM_CULL_INPUTS, inputBytes, 4 * 1024))
        std::fill(std::begin(slot.cullBindings), std::end(slot.cullBindings), VkBuffer(VK_NULL_HANDLE));
    WriteBuffer(slot.streams[VK_STREAM_CULL_INPUTS], drawRecords.data(), sizeof(VK_DRAW_RECORD) * drawRecords.size(), 0);

    // 5. The six bindings, rewritten when a buffer or the slot's counter changed.
    const VkBuffer bound[6] = {slot.streams[VK_STREAM_CULL_RECORDS].buffer, slot.streams[VK_STREAM_DRAWS].buffer,
                               slot.streams[VK_STREAM_INDIRECT].buffer,     slot.streams[VK_STREAM_CAMERAS].buffer,
                               slot.streams[VK_STREAM_CULL_PACKETS].buffer, slot.streams[VK_STREAM_CULL_INPUTS].buffer};
    // The counter catches changes to the slot's shared streams, and the comparison of handles
    // catches the cull pass's own buffers, whose replacement leaves that counter alone. When
    // neither differs, the set is still valid from an earlier frame.
    if (slot.cullWrittenCounter != slot.changeCounter || std::memcmp(bound, slot.cullBindings, sizeof bound) != 0) {
        VkDescriptorBufferInfo infos[6];
        VkWriteDescriptorSet writes[6]{};
        for (uint32_t k = 0; k < 6; k++) {
            // The infos are only pointed to by the writes, so they must live until
            // UpdateDescriptorSets returns. The whole buffer is bound, so more data within the
            // same buffer needs no new write.
            infos[k] = {bound[k], 0, VK_WHOLE_SIZE};
            writes[k].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[k].dstSet = slot.cullSet;
            writes[k].dstBinding = k;
            writes[k].descriptorCount = 1;
            writes[k].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[k].pBufferInfo = &infos[k];
        }
        vk.UpdateDescriptorSets(device, 6, writes, 0, nullptr);
        std::memcpy(slot.cullBindings, bound, sizeof bound);
        slot.cullWrittenCounter = slot.changeCounter;
    }

    // 6. The dispatch: one invocation per batch in use.
    CULL_PARAMETERS parameters{};
    // A canvas size of zero means that none is set; the size of the render target then takes its
    // place, separately for width and height.
    parameters.size[0] = canvasWidth != 0.0f ? canvasWidth : float(renderWidth);
    parameters.size[1] = canvasHeight != 0.0f ? canvasHeight : float(renderHeight);
    parameters.count = uint32_t(batches.size());
    vk.CmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, cullPipeline);
    vk.CmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, cullPipelineLayout, 0, 1, &slot.cullSet, 0, nullptr);
    vk.CmdPushConstants(cb, cullPipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof parameters, &parameters);
    // The count is rounded up to groups of 64: 130 batches give (130 + 63) / 64 = 3 groups, or 192
    // invocations. The 62 beyond the last batch are the reason the shader is given the count.
    vk.CmdDispatch(cb, (parameters.count + 63) / 64, 1, 1);

    // 7. The draws read what the pass wrote.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    // Without this barrier the draws could fetch indirect commands or Draw records before the
    // compute shader has written them. Dispatches are not allowed inside a render pass, so this
    // whole method has to run before the pass begins.
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                          VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 1, &barrier, 0,
                          nullptr, 0, nullptr);
}
