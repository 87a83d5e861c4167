// The Vulkan frame: input checks, the scene tables, CPU draw commands, draw
// regions, retained and dynamic uploads, FXAA, presentation and read-back.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/primitives.h"
#include "render/render_fixture.h"
#include "render/vulkan/vk_test_support.h"

namespace {

using kstest::ErrorText;
using kstest::VulkanBackendTest;

// Drives the back-end from batch list to pixels and checks the steps on the way. The
// VulkanSceneTables and VulkanDrawRegions tests start no device: they call BuildSceneTables,
// BuildCpuCommands or ComputeDrawRegion on a bare back-end and look at what these produce. The
// VulkanBackendTest cases start a device or skip, hand vertices and batches to RenderFrame, then
// compare the counters seen through the probe and the bytes from ReadFramePixels. A batch draws
// either from the vertices passed with the frame (geometry 0) or from a retained geometry id. The
// environment variable for CPU draws has to be set before the device is started.
DrawVertex Projected(float x, float y, uint32_t colour = 0xFFFFFFFFu) {
    DrawVertex v{};
    v.x = x;
    v.y = y;
    v.z = 0.5f;
    v.w = 1.0f;
    v.colour = colour;
    return v;
}

// An opaque-style batch with blend mode 0 and no depth use, so a test's pixels depend on vertex
// colours and list order alone. Fields not set here keep what InitBatchDescription gives them.
DrawBatch Plain(uint32_t first, uint32_t count, uint32_t geometry = 0) {
    DrawBatch b{};
    InitBatchDescription(b);
    b.firstVertex = first;
    b.vertexCount = count;
    b.geometry = geometry;
    b.blendMode = 0;
    b.depthTest = b.depthWrite = 0;
    return b;
}

// Two triangles covering the rectangle, clockwise on screen.
void Rect(std::vector<DrawVertex>& v, float x0, float y0, float x1, float y1, uint32_t colour) {
    // Both triangles share the diagonal a-c, so six vertices are appended but only four differ.
    // Callers append several rectangles to one vector and address them by firstVertex in steps of
    // 6.
    const DrawVertex a = Projected(x0, y0, colour), b = Projected(x1, y0, colour), c = Projected(x1, y1, colour),
                     d = Projected(x0, y1, colour);
    v.insert(v.end(), {a, b, c, a, c, d});
}

// Reads four bytes at once with memcpy, which has no alignment demands. On a little-endian host R
// lands in the lowest byte. The caller must pass the width of the frame that was read back, as it
// sets the row stride, and keep x and y inside it.
uint32_t Pixel(const std::vector<uint8_t>& p, uint32_t width, int x, int y) {
    uint32_t value;
    std::memcpy(&value, &p[(size_t(y) * width + size_t(x)) * 4], 4);
    return value;  // bytes R, G, B, A
}

// Written as 0xAABBGGRR to match Pixel: red is 0xFF0000FF, blue 0xFFFF0000.
constexpr uint32_t kOpaqueBlack = 0xFF000000u, kOpaqueWhite = 0xFFFFFFFFu, kOpaqueRed = 0xFF0000FFu,
                   kOpaqueBlue = 0xFFFF0000u;

TEST_F(VulkanBackendTest, FrameInputChecks) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    // One triangle. Two of its vertices would be within range, so the first check below fails on
    // the count alone: it is not a whole number of triangles.
    const std::vector<DrawVertex> three = {Projected(0, 0), Projected(1, 0), Projected(1, 1)};
    EXPECT_EQ(ErrorText([&] { b.RenderFrame(three, {Plain(0, 2)}); }),
              "Invalid Vulkan draw batch: geometry=0 first=0 count=2 available=3 texture=0 textures=1");
    // An empty batch is still range-checked: first 4 lies past the three vertices, while first 3
    // with count 0, just at the end, is accepted below.
    EXPECT_EQ(ErrorText([&] { b.RenderFrame(three, {Plain(4, 0)}); }),
              "Invalid Vulkan draw batch: geometry=0 first=4 count=0 available=3 texture=0 textures=1");
    EXPECT_EQ(ErrorText([&] { b.RenderFrame(three, {Plain(3, 0)}); }), "");
    DrawBatch textured = Plain(0, 3);
    // Texture numbers must be below the count; with one texture present only 0 is valid.
    textured.texture = 1;
    EXPECT_EQ(ErrorText([&] { b.RenderFrame(three, {textured}); }),
              "Invalid Vulkan draw batch: geometry=0 first=0 count=3 available=3 texture=1 textures=1");
    EXPECT_EQ(ErrorText([&] { b.RenderFrame(three, {Plain(0, 3, 5)}); }), "Invalid retained geometry");

    // A packet built for one geometry, referenced by a batch of another.
    std::vector<DrawVertex> six = three;
    six.insert(six.end(), three.begin(), three.end());
    // Equal contents, yet two ids: the packet check below must go by the geometry id, since the
    // ranges fit g2 just as well.
    const uint32_t g1 = b.CreateRetainedGeometry(six), g2 = b.CreateRetainedGeometry(six);
    // Both switches are needed to build a packet. They are put back right after, so that
    // RenderFrame takes the CPU path with a batch that already refers to one.
    probe.SetBindlessTextures(true);  // the packet gate, forced
    probe.SetGpuDraws(true);
    std::vector<DrawBatch> run = {Plain(0, 3, g1), Plain(3, 3, g1)};
    run[1].texture = 0;
    run[1].repeatUv = 1;
    b.BuildRetainedDrawPackets(run);
    probe.SetBindlessTextures(false);
    probe.SetGpuDraws(false);
    ASSERT_EQ(run.size(), 1u);
    ASSERT_NE(run[0].drawPacket, 0u);
    DrawBatch foreign = run[0];
    foreign.geometry = g2;
    EXPECT_EQ(ErrorText([&] { b.RenderFrame({}, {foreign}); }), "Invalid draw packet");
    EXPECT_EQ(ErrorText([&] { b.RenderFrame({}, run); }), "");  // expanded on the CPU and drawn
    // The single batch in the list stands for a packet of two members, and each member becomes a
    // draw of its own.
    EXPECT_EQ(probe.Stats().indexedDraws, 2u);
}

// Checks which table entries the draw records point at. In a record's indices, word 0 is the
// camera, word 1 the model, word 2 the texture with its flags and word 3 the retained draw record;
// 0 in the last means none.
TEST(VulkanSceneTables, CamerasModelsAndRecords) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    CameraUniforms a{}, bCam{};
    a.rowX[0] = 1.0f;
    bCam.rowX[0] = 2.0f;
    ks::VulkanModelParams shared{};
    shared.data[0] = 7.0f;
    // Only batch 0 uses camera a; the other three share bCam. Batches 1 and 2 share one parameter
    // block, while 0 and 3 have none and fall back to model record 0.
    std::vector<DrawBatch> list(4, Plain(0, 3));
    list[0].camera = &a;
    for (int i = 1; i < 4; i++) list[i].camera = &bCam;
    list[1].parameters = list[2].parameters = &shared;
    probe.BuildSceneTables(list, false);
    ASSERT_EQ(probe.CameraRecords().size(), 2u);
    EXPECT_EQ(probe.CameraRecords()[0].rowX[0], 2.0f);  // B, used three times, is camera 0
    // The most used camera takes record 0, so the list order does not decide the numbering: batch
    // 0 gets camera 1 and the rest camera 0.
    EXPECT_EQ(probe.BatchCameras(), (std::vector<uint32_t>{1, 0, 0, 0}));
    EXPECT_EQ(probe.DrawRecords()[0].indices[0], 1u);
    EXPECT_EQ(probe.DrawRecords()[3].indices[0], 0u);
    ASSERT_EQ(probe.ModelRecords().size(), 2u);  // record 0 and the shared one
    EXPECT_EQ(probe.DrawRecords()[1].indices[1], 1u);
    EXPECT_EQ(probe.DrawRecords()[2].indices[1], 1u);
    EXPECT_EQ(probe.DrawRecords()[0].indices[1], 0u);
    EXPECT_EQ(probe.ModelRecords()[1].data[0], 7.0f);

    // A retained draw record of another geometry is not taken.
    const std::vector<DrawVertex> tri = {Projected(0, 0), Projected(1, 0), Projected(1, 1)};
    const uint32_t g1 = b.CreateRetainedGeometry(tri), g2 = b.CreateRetainedGeometry(tri);
    DrawBatch own = Plain(0, 3, g1), foreign = Plain(0, 3, g2);
    b.ResolveRetainedBatch(own);
    // Gives the batch of g2 a record that was made for g1. The table builder must notice the
    // mismatch and write 0, or the draw would use the range of another geometry.
    foreign.retainedDraw = own.retainedDraw;
    probe.BuildSceneTables({own, foreign}, false);
    EXPECT_EQ(probe.DrawRecords()[0].indices[3], own.retainedDraw);
    EXPECT_EQ(probe.DrawRecords()[1].indices[3], 0u);

    // Flags: texture slot, repeat, canvas parameters; alpha lanes.
    ks::VulkanModelParams canvas{};
    canvas.data[MODEL_PARAMS_MODE_WORD] = MODEL_PARAMS_MODE_CANVAS;
    DrawBatch flagged = Plain(0, 3);
    flagged.texture = 5;
    flagged.repeatUv = 1;
    flagged.parameters = &canvas;
    flagged.alphaReference = 0.25f;
    probe.BuildSceneTables({flagged}, false);
    // 11 is 5 * 2 + 1: the texture number sits above the repeat bit. The canvas flag is a separate
    // bit, set because the parameters' mode word says canvas.
    EXPECT_EQ(probe.DrawRecords()[0].indices[2], 11u | kDrawCanvasFlag);
    EXPECT_EQ(probe.DrawRecords()[0].alpha[0], 0.25f);
    EXPECT_EQ(probe.DrawRecords()[0].alpha[1], 1.0f);
}

// Follows the variable-length lists hanging off a model into their shared tables. The model record
// keeps only where each list starts, and how many lights there are, as floats in its data.
TEST(VulkanSceneTables, ModelVertexListsAndLights) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    ks::VulkanModelParams lit{};
    lit.staticLighting = 1;
    // A vertex entry is 8 floats and a light 24, so these are three vertex entries and two lights.
    lit.vertexLights = std::make_shared<std::vector<float>>(3 * 8, 1.0f);
    lit.lights = std::make_shared<std::vector<float>>(2 * 24, 2.0f);
    DrawBatch batch = Plain(0, 3);
    batch.parameters = &lit;
    probe.BuildSceneTables({batch}, false);
    EXPECT_EQ(probe.PersistentModelVertices().size(), 3u);
    EXPECT_EQ(probe.ModelRecords()[1].data[35], 0.0f);   // first persistent record
    EXPECT_EQ(probe.ModelRecords()[1].data[32], 1.0f);   // first light after record 0
    EXPECT_EQ(probe.ModelRecords()[1].data[47], 2.0f);
    // Record 0 plus the two lights, which is why the first light of this model is number 1.
    EXPECT_EQ(probe.LightRecords().size(), 3u);
    probe.BuildSceneTables({batch}, false);            // persistent: stored once
    EXPECT_EQ(probe.PersistentModelVertices().size(), 3u);

    // A persistent list that would overflow the table goes to the frame part.
    probe.FillPersistentModelVertices(kPersistentModelVertices - 2);
    // Three new entries do not fit when the table is filled to two short of its end. The list must
    // move as a whole, as a model stores just one start index.
    ks::VulkanModelParams big{};
    big.staticLighting = 1;
    big.vertexLights = std::make_shared<std::vector<float>>(3 * 8, 0.5f);
    DrawBatch overflow = Plain(0, 3);
    overflow.parameters = &big;
    probe.BuildSceneTables({overflow}, false);
    // Frame entries are numbered after the whole persistent part, and entry 0 of the frame part is
    // taken, so the list starts at kPersistentModelVertices + 1. The frame part then holds 1 + 3 =
    // 4 entries.
    EXPECT_EQ(probe.ModelRecords()[1].data[35], float(kPersistentModelVertices + 1));
    EXPECT_EQ(probe.FrameModelVertices().size(), 4u);
    EXPECT_EQ(probe.ModelRecords()[1].data[47], 0.0f);   // no lights
}

// Slots are the places of single draws in the indirect and draw tables. A batch takes one slot, or
// one for each member of its packet, and a chunk's slots lie in a region with room to spare.
TEST(VulkanSceneTables, ChunkRegionsGrowWithTheirSlots) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    probe.SetGpuDraws(true);  // forced: chunk regions exist only with GPU-built draws
    std::vector<DrawBatch> list(300, Plain(0, 3));
    probe.BuildSceneTables(list, true);
    ASSERT_EQ(probe.ChunkRegions().size(), 1u);
    // 300 slots get a region of 512, so the list can grow somewhat before the region has to move.
    EXPECT_EQ(probe.ChunkRegions()[0].capacity, 512u);
    EXPECT_EQ(probe.TotalSlots(), 300u);
    const uint64_t changes = probe.Slot(0).changeCounter;
    // One batch now stands for a packet of 401 draws: 700 slots.
    list[10].drawPacket = probe.AddPacketHeader(401, 0);
    // The need is now 299 + 401 = 700, more than 512. The region is not extended in place: a new
    // one of 1024 starts behind the old, and the cursor goes to 512 + 1024 = 1536.
    probe.BuildSceneTables(list, true);
    EXPECT_EQ(probe.ChunkRegions()[0].base, 512u);
    EXPECT_EQ(probe.ChunkRegions()[0].capacity, 1024u);
    EXPECT_EQ(probe.SlotCursor(), 1536u);
    // The ten batches before the packet take a slot each and the packet takes 401, so batch 11
    // starts at 923.
    EXPECT_EQ(probe.BatchFirstSlot()[11], 512u + 10u + 401u);
    // This is the end of the used range, counted from slot 0, and so includes the 512 slots left
    // behind by the move.
    EXPECT_EQ(probe.TotalSlots(), 512u + 700u);
    // Each frame slot keeps its own counter, and both must see the move, since either may still
    // hold tables laid out for the old region. It counts once per move, not once per batch.
    EXPECT_EQ(probe.Slot(0).changeCounter, changes + 1);
    EXPECT_EQ(probe.Slot(1).changeCounter, changes + 1);
}

// Equal neighbouring batches of retained geometry are folded into the first one's command as extra
// instances. The others keep their commands with zero instances, so slot numbers stay the same as
// batch positions.
TEST(VulkanSceneTables, CpuCommandsInstanceEqualRetainedBatches) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    std::vector<DrawVertex> six;
    Rect(six, 0, 0, 1, 1, 0xFFFFFFFFu);
    const uint32_t g = b.CreateRetainedGeometry(six);
    // Commands are built from the tables, so BuildSceneTables must run first with the same list.
    // Returns the instance count of each command in slot order.
    auto commands = [&](const std::vector<DrawBatch>& list) {
        probe.BuildSceneTables(list, false);
        probe.BuildCpuCommands(list);
        std::vector<uint32_t> instances;
        for (const VK_COMMAND& c : probe.CpuCommands()) instances.push_back(c.instances);
        return instances;
    };
    EXPECT_EQ(commands({Plain(0, 6, g), Plain(0, 6, g)}), (std::vector<uint32_t>{2, 0}));
    DrawBatch cleared = Plain(0, 6, g);
    // A clear has to happen between the two draws, so a batch that clears cannot join the one
    // before it, even with the same geometry and range.
    cleared.clear = BATCH_CLEAR;
    EXPECT_EQ(commands({Plain(0, 6, g), cleared}), (std::vector<uint32_t>{1, 1}));
    // Same geometry but another index count: one instanced command cannot cover both.
    EXPECT_EQ(commands({Plain(0, 6, g), Plain(0, 3, g)}), (std::vector<uint32_t>{1, 1}));
    std::vector<DrawBatch> long_(130, Plain(0, 6, g));
    const std::vector<uint32_t> chunked = commands(long_);
    EXPECT_EQ(chunked[0], 128u);  // batches 0..127
    EXPECT_EQ(chunked[127], 0u);
    EXPECT_EQ(chunked[128], 2u);  // a new chunk starts at 128
    // The first instance is the command's own slot, not 0, so instances of a folded command number
    // the slots 128, 129 and so on.
    EXPECT_EQ(probe.CpuCommands()[128].instance, 128u);
    EXPECT_EQ(probe.CpuCommands()[0].count, 6u);
}

// A viewport holds left, top, right and bottom in canvas units; the region is x, y, width and
// height in target pixels. Here the target is twice the canvas in both directions, so {100, 50,
// 200, 150} becomes x 200, y 100 and 200 by 200.
TEST(VulkanDrawRegions, EmptyClampedAndOutside) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    b.Resize(1280, 960);
    b.SetVirtualCanvasSize(640.0f, 480.0f);
    struct Case {
        float viewport[4];
        VK_REGION region;
    };
    // In the rounded case the edges are 20.4 and 40.6. Each edge is rounded by itself, to 20 and
    // 41, and the width is their difference, 21; rounding the width 20.2 would give 20. The
    // outside case clamps both edges to the target's far corner, which leaves a region of size 0
    // and must not be mistaken for the empty viewport that means no clipping.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 1280, 960}},
        {{10, 20, 10, 30}, {0, 0, 1280, 960}},     // empty: no clipping
        {{100, 50, 200, 150}, {200, 100, 200, 200}},
        {{-50, -10, 700, 100}, {0, 0, 1280, 200}},  // clamped to the target
        {{700, 500, 800, 600}, {1280, 960, 0, 0}},  // wholly outside
        {{10.2f, 0, 20.3f, 1}, {20, 0, 21, 2}},     // rounded
    };
    for (const Case& c : cases) {
        DrawBatch batch = Plain(0, 3);
        std::memcpy(batch.viewport, c.viewport, sizeof batch.viewport);
        const VK_REGION r = ComputeDrawRegion(b, batch);
        EXPECT_EQ(r.x, c.region.x) << c.viewport[0];
        EXPECT_EQ(r.y, c.region.y) << c.viewport[0];
        EXPECT_EQ(r.width, c.region.width) << c.viewport[0];
        EXPECT_EQ(r.height, c.region.height) << c.viewport[0];
    }
    b.SetVirtualCanvasSize(0.0f, 0.0f);  // the render size is the canvas
    DrawBatch batch = Plain(0, 3);
    const float v[4] = {100, 100, 200, 200};
    std::memcpy(batch.viewport, v, sizeof v);
    // With no canvas size the scale is 1, so 100 canvas units are 100 pixels.
    EXPECT_EQ(ComputeDrawRegion(b, batch).width, 100);
}

// Compares the two ways of drawing the same retained quads, and so starts the back-end twice. The
// batches name geometry 1 before any back-end exists, which is why both parts assert that the
// first id is 1.
TEST_F(VulkanBackendTest, RetainedRunsAndDynamicTextures) {
    std::vector<DrawVertex> quads;
    // Quads are 50 wide and 100 apart, so x 25 and 325 fall in the first and fourth, and 75 in the
    // gap after the first.
    for (int k = 0; k < 4; k++) Rect(quads, 100.0f * k, 0, 100.0f * k + 50, 50, 0xFFFFFFFFu);
    std::vector<DrawBatch> four;
    for (uint32_t k = 0; k < 4; k++) four.push_back(Plain(6 * k, 6, 1));

    // GPU-built draws: every run of retained batches is one indirect draw.
    {
        KS_START_VULKAN_OR_SKIP();
        if (Probe().Techniques().gpuDraws) {
            ASSERT_EQ(backend->CreateRetainedGeometry(quads), 1u);
            // Three batches are too few for a run on the CPU path, so one indirect draw here shows
            // that GPU-built draws have no such minimum. The fourth batch is put back afterwards
            // for the CPU part.
            four.pop_back();
            backend->RenderFrame({}, four);
            EXPECT_EQ(Probe().Stats().indirectDraws, 1u);
            EXPECT_EQ(Probe().Stats().indexedDraws, 0u);
            four.push_back(Plain(18, 6, 1));
        }
        Stop();
    }

    // CPU-built draws: four batches make a run, three draw one by one.
    kstest::ScopedEnv cpu({{"KESTRUNE_CPU_DRAWS", "1"}});
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    // CPU-built draws still need indirect drawing on the device; only the building of the commands
    // has moved.
    ASSERT_TRUE(probe.Techniques().indirectDraws);
    ASSERT_FALSE(probe.Techniques().gpuDraws);
    const uint32_t g = b.CreateRetainedGeometry(quads);
    ASSERT_EQ(g, 1u);
    b.RenderFrame({}, four);
    EXPECT_EQ(probe.Stats().indirectDraws, 1u);
    EXPECT_EQ(probe.Stats().indexedDraws, 0u);
    std::vector<uint8_t> pixels;
    b.ReadFramePixels(pixels);
    EXPECT_EQ(Pixel(pixels, 640, 25, 25), kOpaqueWhite);
    EXPECT_EQ(Pixel(pixels, 640, 325, 25), kOpaqueWhite);
    EXPECT_EQ(Pixel(pixels, 640, 75, 25), kOpaqueBlack);
    four.pop_back();
    b.RenderFrame({}, four);
    EXPECT_EQ(probe.Stats().indirectDraws, 0u);
    EXPECT_EQ(probe.Stats().indexedDraws, 3u);
    b.ReadFramePixels(pixels);
    // The fourth quad is gone from the picture as well, so nothing of the previous frame shows
    // through.
    EXPECT_EQ(Pixel(pixels, 640, 325, 25), kOpaqueBlack);

    // A dynamic texture updated twice before a frame shows the second pixels.
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
    const uint32_t t = b.CreateTexture(1, 1, red, true, false);
    b.UpdateDynamicTexture(t, 1, 1, green);
    b.UpdateDynamicTexture(t, 1, 1, blue);
    std::vector<DrawVertex> quad;
    // The quad covers the whole canvas in white, so it leaves the texture's colour as it is, and
    // the texture has one texel, so coordinates do not matter.
    Rect(quad, 0, 0, 640, 480, 0xFFFFFFFFu);
    DrawBatch textured = Plain(0, 6);
    textured.texture = t;
    b.RenderFrame(quad, {textured});
    b.ReadFramePixels(pixels);
    EXPECT_EQ(Pixel(pixels, 640, 320, 240), kOpaqueBlue);
    // Drawing the frame must clear the mark, or the same pixels would be uploaded again with every
    // frame.
    EXPECT_EQ(probe.Textures()[t].dirty, 0);
}

TEST_F(VulkanBackendTest, FxaaSoftensEdgesAndLeavesFlatAreas) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    if (!b.FxaaSupported()) GTEST_SKIP() << "no FXAA on this device";
    // The edges are slanted on purpose: with one sample per pixel they make the stair steps that
    // FXAA looks for.
    std::vector<DrawVertex> tri = {Projected(100, 100, 0xFFFFFFFFu), Projected(500, 130, 0xFFFFFFFFu),
                                   Projected(120, 400, 0xFFFFFFFFu)};
    auto render = [&](bool fxaa) {
        b.SetAntiAliasing(1, fxaa);
        b.RenderFrame(tri, {Plain(0, 3)});
        std::vector<uint8_t> p;
        b.ReadFramePixels(p);
        return p;
    };
    // The initialisers run from left to right, so the last frame drawn is the one with FXAA and
    // fxaaApplied below speaks of that frame.
    const std::vector<uint8_t> hard = render(false), soft = render(true);
    EXPECT_TRUE(probe.Quality().fxaaApplied);
    auto between = [](const std::vector<uint8_t>& p) {
        size_t n = 0;
        // Looks at the red byte of each pixel. White on black leaves only 0 and 255 without
        // smoothing, so any value between them was made by a filter.
        for (size_t i = 0; i < p.size(); i += 4) n += p[i] > 0 && p[i] < 255;
        return n;
    };
    EXPECT_EQ(between(hard), 0u);
    EXPECT_GT(between(soft), 100u);
    EXPECT_EQ(Pixel(soft, 640, 200, 200), kOpaqueWhite);  // inside
    EXPECT_EQ(Pixel(soft, 640, 600, 50), kOpaqueBlack);   // outside
    EXPECT_EQ(Pixel(soft, 640, 20, 460), kOpaqueBlack);
}

TEST_F(VulkanBackendTest, MsaaFramesResolveForReadBack) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    if (probe.Quality().msaaMax < 4) GTEST_SKIP() << "device MSAA maximum " << probe.Quality().msaaMax;
    // FXAA is off, so the grey edge pixels counted below can come only from resolving the samples.
    b.SetAntiAliasing(4, false);
    std::vector<DrawVertex> tri = {Projected(100, 100, 0xFFFFFFFFu), Projected(500, 130, 0xFFFFFFFFu),
                                   Projected(120, 400, 0xFFFFFFFFu)};
    b.RenderFrame(tri, {Plain(0, 3)});
    EXPECT_EQ(probe.Quality().msaaApplied, 4);
    std::vector<uint8_t> pixels;
    b.ReadFramePixels(pixels);
    EXPECT_EQ(Pixel(pixels, 640, 200, 200), kOpaqueWhite);
    EXPECT_EQ(Pixel(pixels, 640, 600, 50), kOpaqueBlack);
    size_t partial = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) partial += pixels[i] > 0 && pixels[i] < 255;
    EXPECT_GT(partial, 100u);  // edge pixels are partly covered
}

// The client size lives in globals that the callback reads, so a test can change the window
// between two frames. The values outlast a test, so the user sets both before its first frame.
int32_t gClientWidth = 640, gClientHeight = 480;
void FakeClientSize(void*, int32_t* w, int32_t* h) {
    *w = gClientWidth;
    *h = gClientHeight;
}

// Walks a frame through its states: RenderFrame leaves it waiting, and PresentFrame, a texture
// creation or a resize finishes it. The steps build on each other: the swapchain, client size and
// canvas size carry over from one to the next.
TEST_F(VulkanBackendTest, PresentationAndReadBack) {
    KS_START_VULKAN_OR_SKIP(true);
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    b.SetClientSizeSource(FakeClientSize);
    b.SetVirtualCanvasSize(640.0f, 480.0f);
    gClientWidth = 640, gClientHeight = 480;
    std::vector<DrawVertex> quad;
    Rect(quad, 0, 0, 320, 240, 0xFF0000FFu);  // bytes r, g, b, a in stored order: red
    b.RenderFrame(quad, {Plain(0, 6)});
    EXPECT_TRUE(probe.FrameWaiting());
    // A texture made between the frame and its presentation submits the frame
    // first; the read-back still sees it.
    const uint8_t grey[4] = {9, 9, 9, 255};
    b.CreateTexture(1, 1, grey, false, false);
    std::vector<uint8_t> pixels;
    b.ReadFramePixels(pixels);
    ASSERT_EQ(pixels.size(), 640u * 480u * 4u);
    EXPECT_EQ(Pixel(pixels, 640, 10, 10), kOpaqueRed);
    EXPECT_EQ(Pixel(pixels, 640, 400, 300), kOpaqueBlack);
    // Presenting must still work although the texture creation already submitted the frame's
    // drawing.
    EXPECT_TRUE(b.PresentFrame());
    EXPECT_NE(probe.Swapchain(), VK_NULL_HANDLE);
    EXPECT_EQ(probe.SwapchainExtent().width, 640u);
    EXPECT_TRUE(probe.FrameSubmitted());

    // Frames in a row rotate the slots; vertical sync re-creates the swapchain.
    for (int i = 0; i < 3; i++) {
        b.RenderFrame(quad, {Plain(0, 6)});
        EXPECT_TRUE(b.PresentFrame());
    }
    b.SetVsync(false);
    b.RenderFrame(quad, {Plain(0, 6)});
    EXPECT_TRUE(b.PresentFrame());
    // The swapchain was rebuilt within the PresentFrame above, so no rebuild is left over for the
    // next frame.
    EXPECT_FALSE(probe.SwapchainDirty());

    // A zero client size presents nothing; the waiting frame is still finished.
    gClientWidth = 0;
    b.RenderFrame(quad, {Plain(0, 6)});
    // False says that nothing was shown; it is not an error. The frame must not stay waiting, or
    // its work would hang on until the window has a size again.
    EXPECT_FALSE(b.PresentFrame());
    EXPECT_FALSE(probe.FrameWaiting());
    gClientWidth = 640;

    // Two frames without presentation: the first one's geometry copy is not lost.
    std::vector<DrawVertex> retained;
    Rect(retained, 400, 300, 600, 400, 0xFFFF0000u);  // blue
    const uint32_t g = b.CreateRetainedGeometry(retained);
    b.RenderFrame({}, {Plain(0, 6, g)});
    // The geometry is already uploaded as far as the back-end knows, so this frame does not copy
    // it again and depends on the first one's commands having run.
    b.RenderFrame({}, {Plain(0, 6, g)});
    b.ReadFramePixels(pixels);
    EXPECT_EQ(Pixel(pixels, 640, 500, 350), kOpaqueBlue);

    // After a resize the read-back has the new size; a frame still waiting for
    // presentation is finished before its target goes.
    b.RenderFrame(quad, {Plain(0, 6)});
    b.Resize(320, 200);
    EXPECT_FALSE(probe.FrameWaiting());
    b.RenderFrame(quad, {Plain(0, 6)});
    b.ReadFramePixels(pixels);
    EXPECT_EQ(pixels.size(), 320u * 200u * 4u);
    EXPECT_EQ(Pixel(pixels, 320, 10, 10), kOpaqueRed);
    // The canvas is still 640 by 480, so on a 320 by 200 target the quad shrinks to 160 by 100:
    // (10, 10) is inside and (300, 190) outside.
    EXPECT_EQ(Pixel(pixels, 320, 300, 190), kOpaqueBlack);
    EXPECT_TRUE(b.PresentFrame());
}

}  // namespace
