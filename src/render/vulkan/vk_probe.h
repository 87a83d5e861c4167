// The Vulkan back-end's inspection interface: read-only views of its device,
// settings, tables and frame state, the single steps of start-up and of a
// frame, and the few switches a test forces. Tests and diagnostics use it; the
// back-end's members stay private to it (vulkan_backend.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/vulkan/vulkan_backend.h"

// The quality settings as requested through the facade and as applied.
struct VK_QUALITY {
    int32_t msaaMax, msaaRequested, msaaApplied;
    bool fxaaSupported, fxaaRequested, fxaaApplied;
    bool trilinearRequested, trilinearApplied;
    float anisotropyRequested, anisotropyApplied, anisotropyMax;
    uint64_t settingsChanges;   // ApplyGraphicsSettings calls that changed something
};

class VulkanBackendProbe {
public:
    explicit VulkanBackendProbe(VulkanBackend& backend) : b_(backend) {}

    // Loader, device and start-up objects.
    const void* Loader() const { return b_.loader; }
    const VK_FUNCTIONS& Functions() const { return b_.vk; }
    VkInstance Instance() const { return b_.instance; }
    uint32_t ApiVersion() const { return b_.apiVersion; }
    VkSurfaceKHR Surface() const { return b_.surface; }
    VkDevice Device() const { return b_.device; }
    VkQueue Queue() const { return b_.queue; }
    const VkPhysicalDeviceProperties& Properties() const { return b_.properties; }
    const VkPhysicalDeviceMemoryProperties& MemoryProperties() const { return b_.memoryProperties; }
    const std::vector<const char*>& DeviceExtensions() const { return b_.deviceExtensions; }
    uint32_t TimestampValidBits() const { return b_.timestampValidBits; }
    VkDescriptorSetLayout CameraLayout() const { return b_.cameraLayout; }
    VkPipelineLayout PipelineLayout() const { return b_.pipelineLayout; }
    VkRenderPass RenderPass() const { return b_.renderPass; }
    uint32_t RenderPassAttachments() const { return b_.renderPassAttachments; }
    VkPipeline Pipeline(uint32_t index) const { return b_.pipelines[index]; }
    VkPipeline FxaaPipeline() const { return b_.fxaaPipeline; }
    VkPipelineCache PipelineCache() const { return b_.pipelineCache; }
    bool PipelineCacheLoaded() const { return b_.pipelineCacheLoaded; }
    VkSampler ClampSampler() const { return b_.clampSampler; }
    uint32_t FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags wanted) const {
        return b_.FindMemoryType(typeBits, wanted);
    }

    // The technique switches; a test may force them to reach a gated path.
    VK_TECHNIQUES Techniques() const {
        return {b_.bindlessTextures, b_.bindlessCapacity, b_.indirectDraws,
                b_.gpuDraws,         b_.shaderCulling,    b_.packetCullMode};
    }
    void SetBindlessTextures(bool on) { b_.bindlessTextures = on; }
    void SetIndirectDraws(bool on) { b_.indirectDraws = on; }
    void SetGpuDraws(bool on) { b_.gpuDraws = on; }
    // Every batch with parameters binds the all-paths vertex program.
    void SetFullVertexPaths(bool on) { b_.fullVertexPaths = on; }
    // Device limits and capabilities as another device would report them.
    void SetMaxDrawIndirectCount(uint32_t count) { b_.properties.limits.maxDrawIndirectCount = count; }
    void SetCapabilities(int32_t msaaMax, bool fxaaSupported, float anisotropyMax) {
        b_.msaaMax = msaaMax;
        b_.fxaaSupported = fxaaSupported;
        b_.anisotropyMax = anisotropyMax;
    }

    // Quality settings, sizes and presentation.
    VK_QUALITY Quality() const {
        return {b_.msaaMax,         b_.msaaRequested,      b_.msaaApplied,         b_.fxaaSupported,
                b_.fxaaRequested,   b_.fxaaApplied,        b_.trilinearRequested,  b_.trilinearApplied,
                b_.anisotropyRequested, b_.anisotropyApplied, b_.anisotropyMax, b_.settingsChanges};
    }
    float CanvasWidth() const { return b_.canvasWidth; }
    float CanvasHeight() const { return b_.canvasHeight; }
    bool Vsync() const { return b_.vsync; }
    VkSwapchainKHR Swapchain() const { return b_.swapchain; }
    VkExtent2D SwapchainExtent() const { return b_.swapchainExtent; }
    bool SwapchainDirty() const { return b_.swapchainDirty; }
    void MarkSwapchainDirty() { b_.swapchainDirty = true; }

    // Frame slots: [0] is the current one.
    const VK_FRAME_SLOT& Slot(int index) const { return b_.slots[index]; }
    uint32_t SlotParity() const { return b_.slotParity; }
    const VK_BUFFER& Stream(VkStream stream) const { return b_.slots[0].streams[stream]; }
    // As if both slots' bindless tables held `count` textures.
    void SetBindlessCounts(uint32_t count) { b_.slots[0].bindlessCount = b_.slots[1].bindlessCount = count; }
    const std::vector<VK_CHUNK_CACHE>& ChunkCaches() const { return b_.slots[0].chunkCaches; }
    // As if the other slot's frame had been submitted and its fence not yet signalled.
    void MarkOtherSlotSubmitted() { b_.slots[1].submitted = true; }
    bool FrameWaiting() const { return b_.frameWaiting; }
    bool FrameSubmitted() const { return b_.frameSubmitted; }
    bool OneTimeOpen() const { return b_.oneTimeOpen; }

    // Textures, retained geometry, storage pools, draw records and packets.
    const std::vector<VK_TEXTURE>& Textures() const { return b_.textures; }
    const std::vector<VK_GEOMETRY>& Geometry() const { return b_.geometry; }
    // As if the geometry's storage slot had changed.
    void AdvanceGeometryGeneration(uint32_t geometryId) { b_.geometry[geometryId].generation++; }
    const std::vector<uint32_t>& PendingGeometry() const { return b_.pendingGeometry; }
    const std::vector<uint32_t>& GeometryReleaseQueue() const { return b_.geometryReleaseQueue; }
    uint32_t GeometryLimit() const { return b_.geometryLimit; }
    const std::vector<VK_STORAGE_POOL>& StoragePools() const { return b_.storagePools; }
    const std::vector<VK_RETAINED_RECORD>& RetainedRecords() const { return b_.retainedRecords; }
    const std::vector<uint32_t>& RecordGeometry() const { return b_.recordGeometry; }
    const std::vector<uint32_t>& FreeRecords() const { return b_.freeRecords; }
    uint64_t RecordChanges() const { return b_.recordChanges; }
    const std::vector<VK_PACKET_ENTRY>& Packets() const { return b_.packets; }
    const std::vector<DrawBatch>& PacketBatches() const { return b_.packetBatches; }
    const std::vector<VK_PACKET_RANGE>& FreePackets() const { return b_.freePackets; }
    uint64_t PacketChanges() const { return b_.packetChanges; }
    // Appends a packet header {members, geometry} with no members behind it (a
    // batch may then stand for that many draw slots); returns its id.
    uint32_t AddPacketHeader(uint32_t members, uint32_t geometryId) {
        b_.packets.push_back({members, geometryId});
        b_.packetBatches.emplace_back();
        return uint32_t(b_.packets.size() - 1);
    }

    // The frame's scene tables.
    const std::vector<VK_DRAW_RECORD>& DrawRecords() const { return b_.drawRecords; }
    const std::vector<CameraUniforms>& CameraRecords() const { return b_.cameraRecords; }
    const std::vector<uint32_t>& BatchCameras() const { return b_.batchCameras; }
    const std::vector<VK_MODEL_RECORD>& ModelRecords() const { return b_.modelRecords; }
    const std::vector<VK_MODEL_VERTEX>& FrameModelVertices() const { return b_.frameModelVertices; }
    const std::vector<VK_MODEL_VERTEX>& PersistentModelVertices() const { return b_.persistentModelVertices; }
    // Fills the persistent ModelVertex table up to `count` records.
    void FillPersistentModelVertices(size_t count) { b_.persistentModelVertices.resize(count); }
    const std::vector<VK_LIGHT_RECORD>& LightRecords() const { return b_.lightRecords; }
    const std::vector<uint32_t>& BatchFirstSlot() const { return b_.batchFirstSlot; }
    const std::vector<uint32_t>& BatchSlotCount() const { return b_.batchSlotCount; }
    uint32_t TotalSlots() const { return b_.totalSlots; }
    uint32_t SlotCursor() const { return b_.slotCursor; }
    struct REGION {
        uint32_t base, capacity;
    };
    std::vector<REGION> ChunkRegions() const {
        std::vector<REGION> out;
        for (const auto& r : b_.chunkRegions) out.push_back({r.base, r.capacity});
        return out;
    }

    // Commands: the CPU-built indirect commands, what the last frame drew, the
    // chunks, command keys and dirty chunks, and how they were recorded.
    const std::vector<VK_COMMAND>& CpuCommands() const { return b_.cpuCommands; }
    VK_DRAW_STATS Stats() const { return b_.stats; }
    size_t ChunkCount() const { return b_.chunks.size(); }
    const std::vector<uint32_t>& BatchChunk() const { return b_.batchChunk; }
    const std::vector<VK_COMMAND_KEY>& CommandKeys() const { return b_.commandKeys; }
    const std::vector<uint32_t>& DirtyChunks() const { return b_.dirtyChunks; }
    VulkanBackend::CHUNK_RECORDING LastRecording() const { return b_.lastRecording; }
    uint32_t RecordedChunks() const { return b_.recordedChunks; }

    // Single steps of start-up and of the frame.
    void EnsureFrameSlot() { b_.EnsureFrameSlot(); }
    void SwapFrameSlots() { b_.SwapFrameSlots(); }
    void BeginOneTimeCommands() { b_.BeginOneTimeCommands(); }
    void SubmitOneTimeCommands() { b_.SubmitOneTimeCommands(); }
    VkCommandBuffer Commands() const { return b_.slots[0].commands; }
    void ApplyGraphicsSettings() { b_.ApplyGraphicsSettings(); }
    void BuildGraphicsPipelines() { b_.BuildGraphicsPipelines(); }
    void RecordFxaaPass(VkCommandBuffer commands) { b_.RecordFxaaPass(commands); }
    void BuildSceneTables(const std::vector<DrawBatch>& batches, bool gpu) { b_.BuildSceneTables(batches, gpu); }
    void UploadSceneTables(bool gpu) { b_.UploadSceneTables(gpu); }
    void BuildCpuCommands(const std::vector<DrawBatch>& batches) { b_.BuildCpuCommands(batches); }
    void BuildGpuCommands(const std::vector<DrawBatch>& batches, VkCommandBuffer commands) {
        b_.BuildGpuCommands(batches, commands);
    }
    void SplitChunks(size_t batchCount, bool gpu) { b_.SplitChunks(batchCount, gpu); }
    void BuildCommandKeys(const VK_RECORDING& context) { b_.BuildCommandKeys(context); }

    // Device memory: buffers, mapping, block uploads and geometry storage.
    VK_BUFFER CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, bool deviceLocal) {
        return b_.CreateBuffer(size, usage, deviceLocal);
    }
    void DestroyBuffer(VK_BUFFER& buffer) { b_.DestroyBuffer(buffer); }
    void MapBuffer(VK_BUFFER& buffer) { b_.MapBuffer(buffer, "map buffer"); }
    // Maps a buffer of the current frame slot; its bytes.
    const VK_BUFFER& MapStream(VkStream stream) {
        b_.MapBuffer(b_.slots[0].streams[stream], "map buffer");
        return b_.slots[0].streams[stream];
    }
    uint64_t UploadChangedBlocks(VK_BUFFER& buffer, const void* bytes, VkDeviceSize size) {
        return b_.UploadChangedBlocks(buffer, bytes, size);
    }
    void AllocateGeometryStorage(VK_GEOMETRY& geometry, uint64_t bytes) { b_.AllocateGeometryStorage(geometry, bytes); }
    void FreeStorage(VK_STORAGE_SLOT& slot) { b_.FreeStorage(slot); }
    // Gives a retained geometry a storage slot of at least `bytes`.
    void AllocateGeometryStorage(uint32_t geometryId, uint64_t bytes) {
        b_.AllocateGeometryStorage(b_.geometry[geometryId], bytes);
    }

private:
    VulkanBackend& b_;
};
