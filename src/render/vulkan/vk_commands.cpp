// Command keys, the chunk cache and the recording of changed chunks. The batch
// list is cut into chunks; each chunk's draws go into a secondary command buffer
// that is replayed while the chunk's command keys, the slot's change counter and
// the render and canvas sizes stay the same. Changed (dirty) chunks are recorded
// on the calling thread, half of them on the recording worker, or with a
// parallel loop, by their number.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/job_worker.h"
#include "platform/parallel_chunks.h"
#include "render/vulkan/vulkan_backend.h"

namespace {

// Compares by value, so 0.0 and -0.0 match, while a NaN matches nothing and keeps its batch out of
// any run.
bool SameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; i++)
        if (!(a[i] == b[i])) return false;
    return true;
}

// The recording worker's job: the first half of the dirty list.
struct DIRTY_CHUNKS_JOB {
    // The job function takes no arguments, so the call and its data are passed as plain pointers.
    // Nothing here is owned: context and chunks must outlive the job.
    void (*record)(void* backend, const VK_RECORDING& context, uint32_t chunk);
    void* backend;
    const VK_RECORDING* context;
    const uint32_t* chunks;
    size_t half;
};
// There is one shared job, filled before Post and cleared after Wait, so two recordings must not
// use the worker at the same time.
DIRTY_CHUNKS_JOB sRecordJob{};

void RecordDirtyChunksJob() {
    const DIRTY_CHUNKS_JOB job = sRecordJob;
    for (size_t i = 0; i < job.half; i++) job.record(job.backend, *job.context, job.chunks[i]);
}

// The renderer's own worker, started on first use and stopped at process exit.
JobWorker& RecordingWorker() {
    static JobWorker worker;
    if (!worker.IsStarted()) worker.Start(RecordDirtyChunksJob);
    return worker;
}

}  // namespace

// Picks the recording path from the amount of changed work. With bindless textures, 10 chunks and
// all 10 dirty, frame 5 records inline. Frame 16 goes on to the worker and so fills the chunk
// caches; without such a frame, a scene that has stopped changing would never be found clean.
VulkanBackend::CHUNK_RECORDING ChooseChunkRecording(uint64_t frame, bool bindless, size_t chunkCount,
                                                    size_t dirtyCount, bool fixed, bool serial) {
    if (!fixed && frame % 16 != 0 && bindless && chunkCount >= 2 && chunkCount <= 15 && dirtyCount == chunkCount)
        return VulkanBackend::RECORD_INLINE;
    // Parallel starts at 64 dirty chunks with bindless textures and at 16 without. Below that, 8
    // or more use the worker, and fewer, including none, stay serial.
    if (!serial && dirtyCount >= (bindless ? 64u : 16u)) return VulkanBackend::RECORD_PARALLEL;
    if (dirtyCount < 8 || serial) return VulkanBackend::RECORD_SERIAL;
    return VulkanBackend::RECORD_WORKER;
}

// Cuts the list by position: 300 batches at size 128 give [0, 128), [128, 256) and [256, 300). A
// batch inserted early therefore shifts the later ones and can make every following chunk dirty.
// batchChunk is the reverse map from batch to chunk.
void VulkanBackend::SplitChunks(size_t batchCount, bool gpu) {
    const uint32_t size = gpu ? 512 : 128;
    chunks.clear();
    batchChunk.resize(batchCount);
    for (uint32_t first = 0; first < batchCount; first += size) {
        // Added as size_t so that the sum cannot wrap in 32 bits.
        const uint32_t end = uint32_t(std::min<size_t>(batchCount, size_t(first) + size));
        for (uint32_t i = first; i < end; i++) batchChunk[i] = uint32_t(chunks.size());
        chunks.push_back({first, end});
    }
}

// Writes one key per run or single draw and notes each chunk's key range; it needs the chunks from
// SplitChunks. FindDirtyChunks replays old commands when the keys match, so a batch value that
// recorded commands depend on must be in the key, or a change to it would go unnoticed.
void VulkanBackend::BuildCommandKeys(const VK_RECORDING& ctx) {
    const std::vector<DrawBatch>& batches = *ctx.batches;
    const std::vector<uint32_t>& firstSlot = *ctx.firstSlot;
    const std::vector<uint32_t>& slotCount = *ctx.slotCount;
    commandKeys.clear();
    chunkKeys.clear();
    const uint32_t maxCount = properties.limits.maxDrawIndirectCount;
    for (const CHUNK& chunk : chunks) {
        const uint32_t keysFirst = uint32_t(commandKeys.size());
        for (uint32_t i = chunk.first; i < chunk.end;) {
            const DrawBatch& b = batches[i];
            VK_COMMAND_KEY key;
            // Keys are compared with memcmp, so padding and the fields a branch leaves unset must
            // be zero.
            std::memset(&key, 0, sizeof key);
            uint32_t last = i;
            int32_t cull = b.cullMode;
            const bool run = ctx.gpu && b.geometry != 0 && indirectDraws;
            if (run) {
                // The run exactly as the recorder extends it.
                const int32_t pool = geometry[b.geometry].slot.pool;
                // Only consecutive batches join, and not past the chunk's end, as each chunk has
                // its own command buffer. The slot limit covers the whole span: a run starting at
                // slot 100 that reaches a batch at slot 160 with 8 slots counts 68.
                for (uint32_t n = i + 1; n < chunk.end; n++) {
                    const DrawBatch& c = batches[n];
                    const bool joins =
                        c.geometry != 0 && geometry[c.geometry].slot.pool == pool &&
                        firstSlot[n] + slotCount[n] - firstSlot[i] <= maxCount &&
                        BatchVertexPath(c) == BatchVertexPath(b) &&
                        (bindlessTextures || c.texture == b.texture) && c.blendMode == b.blendMode &&
                        c.depthTest == b.depthTest && c.depthWrite == b.depthWrite &&
                        (shaderCulling || c.cullMode == b.cullMode) && (bindlessTextures || c.repeatUv == b.repeatUv) &&
                        c.clear == 0 && SameFloats(c.canvas, b.canvas, 4) && SameFloats(c.viewport, b.viewport, 4) &&
                        SameFloats(c.viewportBevel, b.viewportBevel, 2);
                    if (!joins) break;
                    // Mixed modes collapse to 0: 1, 1, 2 gives 0, while 1, 1, 1 stays 1. Modes can
                    // differ within a run only with shaderCulling.
                    if (c.cullMode != cull) cull = 0;
                    last = n;
                }
                if (!packetCullMode) cull = b.cullMode;
                key.first = firstSlot[i];
                key.count = firstSlot[last] + slotCount[last] - firstSlot[i];
                // A run's key names the pool, not the single geometry, so swapping one mesh for
                // another of the same pool leaves it unchanged.
                key.geometry = uint32_t(pool + 1);
            } else {
                key.first = b.firstVertex;
                key.count = b.vertexCount;
                key.geometry = b.geometry;
                key.slot = firstSlot[i];
                // The generation tells apart different contents under the same geometry number.
                // Batches with geometry 0 read it too, so geometry[0] must exist.
                const uint64_t generation = geometry[b.geometry].generation;
                key.generation[0] = uint32_t(generation);
                key.generation[1] = uint32_t(generation >> 32);
            }
            if (shaderCulling && !packetCullMode) cull = 0;
            // With bindless textures a changed texture does not alter the key, so the chunk's
            // commands can still be replayed.
            key.texture = bindlessTextures ? 0 : b.texture;
            // Each state has its own bits: blend mode 0 and 1, depth test 2, depth write 3, cull 4
            // and 5, then single flags at 8, 9 and 10 and the vertex path from 11 up. Blend 1 with
            // both depth flags and cull 2 gives 1 + 4 + 8 + 32 = 45 when the rest are 0.
            key.state = uint32_t(b.blendMode & 3) | (b.depthTest ? 4u : 0u) | (b.depthWrite ? 8u : 0u) |
                        (uint32_t(cull & 3) << 4) | (b.repeatUv && !bindlessTextures ? 256u : 0u) |
                        (b.parameters ? 0u : 512u) | (b.geometry == 0 && ctx.packed ? 1024u : 0u) |
                        (uint32_t(BatchVertexPath(b)) << 11);
            std::memcpy(key.viewport, b.viewport, sizeof key.viewport);
            key.clear = b.clear;
            std::memcpy(key.bevel, b.viewportBevel, sizeof key.bevel);
            std::memcpy(key.canvas, b.canvas, sizeof key.canvas);
            commandKeys.push_back(key);
            // Skips the whole run; for a single draw last is still i, so this advances by one.
            i = last + 1;
        }
        chunkKeys.push_back({keysFirst, uint32_t(commandKeys.size())});
    }
}

// Sorts chunks into replayable and dirty ones, using the keys of BuildCommandKeys. executeList
// keeps one place per chunk in draw order; a dirty chunk's place stays null until
// RecordChunkCommands fills it.
void VulkanBackend::FindDirtyChunks() {
    VK_FRAME_SLOT& slot = slots[0];
    // The cache only grows, so a shorter frame keeps the entries of later chunks for when the list
    // is long again.
    if (slot.chunkCaches.size() < chunks.size()) slot.chunkCaches.resize(chunks.size());
    executeList.assign(chunks.size(), VK_NULL_HANDLE);
    dirtyChunks.clear();
    for (uint32_t k = 0; k < chunks.size(); k++) {
        const VK_CHUNK_CACHE& entry = slot.chunkCaches[k];
        const size_t keyCount = chunkKeys[k].end - chunkKeys[k].first;
        // The cheap comparisons come first, and the key count must match before memcmp reads that
        // many. An empty range skips memcmp, since its first index may lie past the end of
        // commandKeys.
        const bool clean = entry.commands && entry.changeCounter == slot.changeCounter &&
                           entry.renderWidth == renderWidth && entry.renderHeight == renderHeight &&
                           entry.canvasWidth == canvasWidth && entry.canvasHeight == canvasHeight &&
                           entry.keys.size() == keyCount &&
                           (keyCount == 0 || std::memcmp(entry.keys.data(), &commandKeys[chunkKeys[k].first],
                                                         keyCount * sizeof(VK_COMMAND_KEY)) == 0);
        if (clean) executeList[k] = entry.commands;
        else dirtyChunks.push_back(k);
    }
}

// Can run on several threads at once for different chunks: each call writes its own cache entry
// and its own place in executeList. Vulkan does not allow one command pool to be used by two
// threads at a time, which is why each entry has its own pool.
void VulkanBackend::RecordChunkCommands(const VK_RECORDING& ctx, uint32_t chunk) {
    if (chunkRecordHook) chunkRecordHook(chunk);
    VK_FRAME_SLOT& slot = slots[0];
    VK_CHUNK_CACHE& entry = slot.chunkCaches[chunk];
    // Nothing of the entry counts as valid until its commands are complete.
    entry.changeCounter = ~0ull;
    entry.keys.clear();
    if (entry.commands) {
        // Resetting a single buffer needs the pool flag set below, and the GPU must no longer be
        // executing it.
        CheckVkResult(vk.ResetCommandBuffer(entry.commands, 0), "reset draw commands");
    } else {
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = queueFamily;
        // The pool may already exist if an earlier allocation from it failed.
        if (!entry.pool)
            CheckVkResult(vk.CreateCommandPool(device, &poolInfo, nullptr, &entry.pool), "create draw command pool");
        VkCommandBufferAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = entry.pool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_SECONDARY;
        alloc.commandBufferCount = 1;
        CheckVkResult(vk.AllocateCommandBuffers(device, &alloc, &entry.commands), "allocate draw commands");
    }
    // The framebuffer is left null, which Vulkan permits, so the commands are not tied to one
    // framebuffer.
    VkCommandBufferInheritanceInfo inheritance{};
    inheritance.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
    inheritance.renderPass = renderPass;
    inheritance.subpass = 0;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // Without the one-time flag the buffer may be submitted again in later frames, which the cache
    // relies on.
    begin.flags = VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
    begin.pInheritanceInfo = &inheritance;
    CheckVkResult(vk.BeginCommandBuffer(entry.commands, &begin), "begin draw commands");
    // Kept with the entry so that a replayed chunk still adds its counts to the frame's totals.
    entry.stats = RecordDrawRange(ctx, entry.commands, chunks[chunk].first, chunks[chunk].end);
    CheckVkResult(vk.EndCommandBuffer(entry.commands), "end draw commands");

    entry.keys.assign(commandKeys.begin() + chunkKeys[chunk].first, commandKeys.begin() + chunkKeys[chunk].end);
    // Set only after the end call has succeeded; a throw before this leaves the entry dirty for
    // the next frame.
    entry.changeCounter = slot.changeCounter;
    entry.renderWidth = renderWidth;
    entry.renderHeight = renderHeight;
    entry.canvasWidth = canvasWidth;
    entry.canvasHeight = canvasHeight;
    entry.recorder = std::this_thread::get_id();
    executeList[chunk] = entry.commands;
}

// Adds up cache figures on each call when detail is on, and prints when recordingFrames is a
// multiple of 600. The first line shows sums since the last print, the second the current frame
// alone.
void VulkanBackend::PrintCommandStatistics(size_t inputDraws, size_t streamIndexCount) {
    static const bool detail = std::getenv("KESTRUNE_PROFILE_DETAIL") != nullptr;
    if (detail) {
        cacheSums.frames++;
        cacheSums.chunks += chunks.size();
        cacheSums.dirty += dirtyChunks.size();
        cacheSums.keys += commandKeys.size();
    }
    if (recordingFrames % 600 != 0) return;
    if (detail) {
        std::printf("COMMAND_CACHE frames=%zu chunks=%zu dirty=%zu keys=%zu\n", cacheSums.frames, cacheSums.chunks,
                    cacheSums.dirty, cacheSums.keys);
        cacheSums = CACHE_SUMS{};
    }
    if (slots[0].timing) {
        std::printf("GPU_SCENE draws=%zu chunks=%zu dirty=%zu models=%zu lights=%zu records=%zu bindless=%d compute=%d "
                    "cameras=%zu inputDraws=%zu streamIndices=%zu commandKeys=%zu\n",
                    drawRecords.size(), chunks.size(), dirtyChunks.size(), modelRecords.size(), lightRecords.size(),
                    retainedRecords.size(), bindlessTextures ? 1 : 0, gpuDraws ? 1 : 0, cameraRecords.size(),
                    inputDraws, streamIndexCount, commandKeys.size());
    }
    std::fflush(stdout);
}

// Records the frame's render pass, either inline or through the chunk buffers. The dirty list and
// executeList must already describe this batch list, so FindDirtyChunks has to run first.
void VulkanBackend::RecordFrameDraws(const VK_RECORDING& ctx, VkCommandBuffer cb, const VkRenderPassBeginInfo& begin) {
    static const bool inlineCommands = std::getenv("KESTRUNE_INLINE_COMMANDS") != nullptr;
    static const bool serial = std::getenv("KESTRUNE_SERIAL_COMMANDS") != nullptr;
    static const bool fixed = std::getenv("KESTRUNE_FIXED_COMMANDS") != nullptr;
    recordedChunks = 0;
    const size_t batchCount = ctx.batches->size();
    if (inlineCommands) {
        lastRecording = RECORD_INLINE;
        vk.CmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
        stats = RecordDrawRange(ctx, cb, 0, batchCount);
        vk.CmdEndRenderPass(cb);
        return;
    }
    const size_t n = dirtyChunks.size();
    lastRecording = ChooseChunkRecording(recordingFrames, bindlessTextures, chunks.size(), n, fixed, serial);
    // Draws go directly into the primary buffer and the caches are left untouched, so their
    // entries still hold the older keys.
    if (lastRecording == RECORD_INLINE) {
        vk.CmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
        stats = RecordDrawRange(ctx, cb, 0, batchCount);
        vk.CmdEndRenderPass(cb);
        return;
    }

    // In this mode the pass accepts only vkCmdExecuteCommands, so all draws must come from
    // secondary buffers.
    vk.CmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    if (lastRecording == RECORD_PARALLEL) {
        RunParallelChunks(n, [&](size_t k) { RecordChunkCommands(ctx, dirtyChunks[k]); });
    } else if (lastRecording == RECORD_SERIAL) {
        for (uint32_t k : dirtyChunks) RecordChunkCommands(ctx, k);
    } else {
        // The worker takes the first half; this thread records the rest and
        // waits for the worker before anything, an exception too, goes on.
        JobWorker& worker = RecordingWorker();
        const auto record = [](void* backend, const VK_RECORDING& context, uint32_t chunk) {
            static_cast<VulkanBackend*>(backend)->RecordChunkCommands(context, chunk);
        };
        // With n = 9 the worker gets places 0 to 3 and this thread 4 to 8. The job must be
        // complete before Post, as the worker may start at once.
        sRecordJob = {record, this, &ctx, dirtyChunks.data(), n / 2};
        worker.Post();
        try {
            for (size_t k = n / 2; k < n; k++) RecordChunkCommands(ctx, dirtyChunks[k]);
        } catch (...) {
            try {
                worker.Wait();
            } catch (...) {
                // The caller's own exception is the one reported.
            }
            // The job points at the caller's context, so it is cleared on every way out, but only
            // after the wait.
            sRecordJob = {};
            throw;
        }
        try {
            worker.Wait();
        } catch (...) {
            sRecordJob = {};
            throw;
        }
        sRecordJob = {};
    }
    // Reached only when all recordings succeeded; inline frames and failed ones leave the count at
    // 0.
    recordedChunks = uint32_t(n);
    // Replayed and fresh buffers run together in chunk order, which preserves the draw order.
    // Vulkan requires a count above 0, hence the check for an empty frame.
    if (!executeList.empty()) vk.CmdExecuteCommands(cb, uint32_t(executeList.size()), executeList.data());
    vk.CmdEndRenderPass(cb);
    stats = VK_DRAW_STATS{};
    // Bounded by chunks, not by chunkCaches, whose extra entries belong to earlier, longer frames.
    for (size_t k = 0; k < chunks.size(); k++) {
        const VK_DRAW_STATS& s = slots[0].chunkCaches[k].stats;
        stats.draws += s.draws;
        stats.indexedDraws += s.indexedDraws;
        stats.indirectDraws += s.indirectDraws;
        stats.clears += s.clears;
    }
}
