// Command keys, the chunk cache and the recording of dirty chunks: serially, on
// the recording worker and with the parallel loop.
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "render/render_fixture.h"
#include "render/vulkan/vk_test_support.h"

namespace {

using kstest::VulkanBackendTest;

DrawVertex Projected(float x, float y) {
    DrawVertex v{};
    v.x = x, v.y = y, v.z = 0.5f, v.w = 1.0f;
    v.colour = 0xFFFFFFFFu;
    return v;
}

// count stream batches of one small triangle each; neighbours differ in blend
// mode so that stream packing keeps every batch.
struct MANY_BATCHES {
    std::vector<DrawVertex> vertices;
    std::vector<DrawBatch> batches;
};
MANY_BATCHES ManyBatches(size_t count) {
    MANY_BATCHES m;
    for (size_t i = 0; i < count; i++) {
        const float x = float(i % 80) * 8.0f, y = float(i / 80 % 60) * 8.0f;
        const uint32_t first = uint32_t(m.vertices.size());
        m.vertices.push_back(Projected(x, y));
        m.vertices.push_back(Projected(x + 6.0f, y));
        m.vertices.push_back(Projected(x, y + 6.0f));
        DrawBatch b{};
        InitBatchDescription(b);
        b.firstVertex = first;
        b.vertexCount = 3;
        b.depthTest = b.depthWrite = 0;
        b.blendMode = int32_t(i % 2);
        m.batches.push_back(b);
    }
    return m;
}

size_t ChunkSize(VulkanBackend& b) { return VulkanBackendProbe(b).Techniques().gpuDraws ? 512 : 128; }

std::vector<uint8_t> Pixels(VulkanBackend& b) {
    std::vector<uint8_t> p;
    b.ReadFramePixels(p);
    return p;
}

TEST(VulkanCommandKeys, ChoiceOfRecording) {
    using B = VulkanBackend;
    struct Case {
        uint64_t frame;
        bool bindless;
        size_t chunks, dirty;
        bool fixed, serial;
        B::CHUNK_RECORDING want;
    };
    const Case cases[] = {
        // The inline shortcut: bindless, 2..15 chunks, all dirty, not every 16th frame.
        {1, true, 2, 2, false, false, B::RECORD_INLINE},
        {15, true, 15, 15, false, false, B::RECORD_INLINE},
        {16, true, 10, 10, false, false, B::RECORD_WORKER},   // every 16th frame refills the caches
        {1, true, 10, 10, true, false, B::RECORD_WORKER},     // fixed commands
        {1, false, 10, 10, false, false, B::RECORD_WORKER},   // needs bindless
        {1, true, 1, 1, false, false, B::RECORD_SERIAL},
        {1, true, 16, 16, false, false, B::RECORD_WORKER},
        {1, true, 10, 9, false, false, B::RECORD_WORKER},     // not all dirty
        // Thresholds: 8 for the worker, 16 (64 with bindless) for the parallel loop.
        {1, false, 40, 7, false, false, B::RECORD_SERIAL},
        {1, false, 40, 8, false, false, B::RECORD_WORKER},
        {1, false, 40, 15, false, false, B::RECORD_WORKER},
        {1, false, 40, 16, false, false, B::RECORD_PARALLEL},
        {1, true, 100, 63, false, false, B::RECORD_WORKER},
        {1, true, 100, 64, false, false, B::RECORD_PARALLEL},
        {1, false, 40, 30, false, true, B::RECORD_SERIAL},    // serial commands
        {1, false, 40, 0, false, false, B::RECORD_SERIAL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseChunkRecording(c.frame, c.bindless, c.chunks, c.dirty, c.fixed, c.serial), c.want)
            << "frame " << c.frame << " bindless " << c.bindless << " chunks " << c.chunks << " dirty " << c.dirty;
    }
}

TEST(VulkanCommandKeys, KeysCoverWhatTheCommandsDependOn) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    probe.SetMaxDrawIndirectCount(1u << 20);
    std::vector<DrawVertex> tri = {Projected(0, 0), Projected(1, 0), Projected(1, 1)};
    const uint32_t g = b.CreateRetainedGeometry(tri);
    DrawBatch a{}, r{};
    InitBatchDescription(a);
    a.vertexCount = 3;
    a.texture = 0;
    a.blendMode = 0;
    a.depthTest = a.depthWrite = 0;
    r = a;
    r.geometry = g;
    std::vector<DrawBatch> list = {a, r, r, a};
    list[3].repeatUv = 1;
    list[3].blendMode = 2;
    list[3].cullMode = 1;
    list[3].clear = BATCH_CLEAR | 0x123456;
    auto keys = [&](bool gpu, bool packed) {
        probe.SetGpuDraws(gpu);
        probe.SetIndirectDraws(gpu);
        probe.BuildSceneTables(list, gpu);
        probe.SplitChunks(list.size(), gpu);
        const VK_RECORDING ctx{true, packed, &list, &probe.BatchFirstSlot(), &probe.BatchSlotCount(), 0.0f, 0.0f, gpu, &probe.BatchChunk()};
        probe.BuildCommandKeys(ctx);
        return probe.CommandKeys();
    };
    // CPU-built draws: one key per batch.
    std::vector<VK_COMMAND_KEY> k = keys(false, true);
    ASSERT_EQ(k.size(), 4u);
    // No parameters (and so the world vertex path), packed stream.
    const uint32_t world = uint32_t(VK_VERTEX_PATH_WORLD) << 11;
    EXPECT_EQ(k[0].state, 512u | 1024u | world);
    EXPECT_EQ(k[1].state, 512u | world);
    EXPECT_EQ(k[1].geometry, g);
    EXPECT_EQ(k[1].slot, 1u);
    EXPECT_EQ(k[3].state, 2u | 16u | 256u | 512u | 1024u | world);
    EXPECT_EQ(k[3].clear, BATCH_CLEAR | 0x123456u);
    EXPECT_EQ(k[3].zero[0] | k[3].zero[1], 0u);
    const uint32_t generation = k[1].generation[0];
    probe.AdvanceGeometryGeneration(g);
    EXPECT_EQ(keys(false, true)[1].generation[0], generation + 1);

    // GPU-built draws: the two retained batches are one run with its slots; the
    // pool is not there yet (+1 gives 0) and the run carries no generation.
    k = keys(true, false);
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[1].first, 1u);
    EXPECT_EQ(k[1].count, 2u);
    EXPECT_EQ(k[1].geometry, 0u);
    EXPECT_EQ(k[1].slot, 0u);
    EXPECT_EQ(k[1].generation[0] | k[1].generation[1], 0u);
    EXPECT_EQ(k[0].state, 512u | world);     // not packed

    // The vertex path is part of the key: a plain model and a canvas batch
    // bind different pipelines.
    ks::VulkanModelParams plain{}, canvas{};
    canvas.data[MODEL_PARAMS_MODE_WORD] = MODEL_PARAMS_MODE_CANVAS;
    list[0].parameters = &plain;
    k = keys(true, false);
    EXPECT_EQ(k[0].state, uint32_t(VK_VERTEX_PATH_PLAIN_MODEL) << 11);
    list[0].parameters = &canvas;
    k = keys(true, false);
    EXPECT_EQ(k[0].state, uint32_t(VK_VERTEX_PATH_CANVAS) << 11);
}

TEST_F(VulkanBackendTest, ChunkCacheReplaysUnchangedChunks) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    b.SetVirtualCanvasSize(640.0f, 480.0f);
    const size_t chunk = ChunkSize(b);
    MANY_BATCHES m = ManyBatches(2 * chunk + 10);
    b.RenderFrame(m.vertices, m.batches);
    ASSERT_EQ(probe.ChunkCount(), 3u);
    EXPECT_EQ(probe.DirtyChunks(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(probe.RecordedChunks(), 3u);
    const std::vector<uint8_t> first = Pixels(b);
    const VK_DRAW_STATS recorded = probe.Stats();

    // The same frame again: nothing is recorded, the image is the same.
    b.RenderFrame(m.vertices, m.batches);
    EXPECT_TRUE(probe.DirtyChunks().empty());
    EXPECT_EQ(probe.RecordedChunks(), 0u);
    EXPECT_EQ(probe.Stats().draws, recorded.draws);
    EXPECT_EQ(Pixels(b), first);

    // One batch's viewport moves: exactly its chunk is recorded again.
    DrawBatch& moved = m.batches[chunk + 5];
    moved.viewport[0] = 10.0f, moved.viewport[1] = 10.0f, moved.viewport[2] = 300.0f, moved.viewport[3] = 200.0f;
    b.RenderFrame(m.vertices, m.batches);
    EXPECT_EQ(probe.DirtyChunks(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(probe.RecordedChunks(), 1u);
    b.RenderFrame(m.vertices, m.batches);
    EXPECT_TRUE(probe.DirtyChunks().empty());

    // A resize makes every chunk dirty once.
    b.Resize(320, 240);
    b.RenderFrame(m.vertices, m.batches);
    EXPECT_EQ(probe.DirtyChunks(), (std::vector<uint32_t>{0, 1, 2}));
    b.RenderFrame(m.vertices, m.batches);
    EXPECT_TRUE(probe.DirtyChunks().empty());
    // So does a new canvas size.
    b.SetVirtualCanvasSize(320.0f, 240.0f);
    b.RenderFrame(m.vertices, m.batches);
    EXPECT_EQ(probe.DirtyChunks().size(), 3u);

    // A frame that grows a buffer replaces what the commands refer to.
    MANY_BATCHES more = ManyBatches(2 * chunk + 10);
    more.vertices.resize(more.vertices.size() + 200000, Projected(0, 0));
    b.RenderFrame(more.vertices, more.batches);
    EXPECT_EQ(probe.DirtyChunks().size(), 3u);
}

std::atomic<int> gWorkerChunksDone{0};
void SlowWorkerChunksAndAFailingSeventh(uint32_t chunk) {
    if (chunk < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gWorkerChunksDone++;
    }
    if (chunk == 7) throw std::runtime_error("chunk 7 failed");
}

TEST_F(VulkanBackendTest, TenDirtyChunksSplitBetweenWorkerAndCaller) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    const size_t chunk = ChunkSize(b);
    const MANY_BATCHES m = ManyBatches(10 * chunk);
    b.RenderFrame(m.vertices, m.batches);
    ASSERT_EQ(probe.DirtyChunks().size(), 10u);
    EXPECT_EQ(probe.LastRecording(), VulkanBackend::RECORD_WORKER);
    const std::thread::id caller = std::this_thread::get_id();
    const std::thread::id worker = probe.ChunkCaches()[0].recorder;
    EXPECT_NE(worker, caller);
    for (uint32_t k = 0; k < 10; k++)
        EXPECT_EQ(probe.ChunkCaches()[k].recorder, k < 5 ? worker : caller) << "chunk " << k;
    const std::vector<uint8_t> image = Pixels(b);

    // A chunk of the caller fails while the worker is still recording: the
    // error comes out only after the worker has finished its five.
    b.Resize(320, 240);  // every chunk dirty again
    gWorkerChunksDone = 0;
    b.SetChunkRecordHook(SlowWorkerChunksAndAFailingSeventh);
    std::string error;
    try {
        b.RenderFrame(m.vertices, m.batches);
    } catch (const std::exception& e) {
        error = e.what();
        EXPECT_EQ(gWorkerChunksDone.load(), 5);
    }
    EXPECT_EQ(error, "chunk 7 failed");
    b.SetChunkRecordHook(nullptr);

    // The next frames render, and the image is what the first one was. Chunks
    // 7 to 9 were never reset: their first commands, made at this size, stay.
    b.Resize(640, 480);
    b.RenderFrame(m.vertices, m.batches);
    EXPECT_EQ(probe.DirtyChunks(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Pixels(b), image);
    b.RenderFrame(m.vertices, m.batches);
    EXPECT_TRUE(probe.DirtyChunks().empty());
    EXPECT_EQ(Pixels(b), image);
}

TEST_F(VulkanBackendTest, ManyDirtyChunksRecordInParallel) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    if (probe.Techniques().bindlessTextures) GTEST_SKIP() << "the parallel loop starts at 64 chunks with bindless textures";
    const size_t chunk = ChunkSize(b);
    const MANY_BATCHES m = ManyBatches(17 * chunk);
    b.RenderFrame(m.vertices, m.batches);
    ASSERT_EQ(probe.DirtyChunks().size(), 17u);
    EXPECT_EQ(probe.LastRecording(), VulkanBackend::RECORD_PARALLEL);
    const std::vector<uint8_t> parallel = Pixels(b);
    // Eight dirty chunks go to the worker and the caller; the image stays.
    MANY_BATCHES changed = m;
    for (size_t k = 0; k < 8; k++) changed.batches[k * chunk].clear = BATCH_CLEAR_DEPTH_ONLY | BATCH_CLEAR;
    b.RenderFrame(changed.vertices, changed.batches);
    EXPECT_EQ(probe.DirtyChunks().size(), 8u);
    EXPECT_EQ(probe.LastRecording(), VulkanBackend::RECORD_WORKER);
    EXPECT_EQ(Pixels(b), parallel);
}

}  // namespace
