// GPU-built draws: the cull pass's indirect commands and Draw records, read back
// from the buffers it wrote.
#include <cstring>
#include <vector>

#include "render/render_fixture.h"
#include "render/vulkan/vk_test_support.h"

namespace {

using kstest::VulkanBackendTest;

// A box of two triangles at depth z in world space (w 0) or, with projected,
// in canvas pixels (w 1: the box is not world geometry and is never culled).
std::vector<DrawVertex> Box(float x, float y, float z, bool projected = false) {
    std::vector<DrawVertex> v(6);
    const float xs[6] = {x - 1, x + 1, x + 1, x - 1, x + 1, x - 1}, ys[6] = {y - 1, y - 1, y + 1, y - 1, y + 1, y + 1};
    for (int k = 0; k < 6; k++) {
        v[k].x = projected ? 100.0f + 10.0f * xs[k] : xs[k];
        v[k].y = projected ? 100.0f + 10.0f * ys[k] : ys[k];
        v[k].z = projected ? 0.5f : z;
        v[k].w = projected ? 1.0f : 0.0f;
        v[k].colour = 0xFFFFFFFFu;
    }
    return v;
}

CameraUniforms LookingDownZ() {
    CameraUniforms c{};
    c.rowX[0] = 100.0f, c.rowY[1] = -100.0f, c.rowZ[2] = 1.0f;
    c.projection[0] = 320.0f, c.projection[1] = 240.0f, c.projection[2] = 1.0f, c.projection[3] = 0.5f;
    return c;
}

// The current slot's buffer as bytes; false when its memory cannot be mapped.
bool ReadBack(VulkanBackend& b, VkStream stream, std::vector<uint8_t>& out) {
    VulkanBackendProbe probe(b);
    if (!probe.Stream(stream).buffer) return false;
    if (probe.Stream(stream).deviceLocal) {
        // Device-local memory that the host can also see (as on lavapipe).
        for (uint32_t t = 0; t < probe.MemoryProperties().memoryTypeCount; t++) {
            const VkMemoryPropertyFlags f = probe.MemoryProperties().memoryTypes[t].propertyFlags;
            if ((f & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) && !(f & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) return false;
        }
    }
    const VK_BUFFER& buffer = probe.MapStream(stream);
    out.assign(static_cast<uint8_t*>(buffer.mapped), static_cast<uint8_t*>(buffer.mapped) + buffer.size);
    return true;
}

VK_COMMAND CommandAt(const std::vector<uint8_t>& bytes, uint32_t slot) {
    VK_COMMAND c;
    std::memcpy(&c, &bytes[size_t(slot) * 20], sizeof c);
    return c;
}

TEST_F(VulkanBackendTest, CullPassDropsBoxesOutsideTheView) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    if (!probe.Techniques().gpuDraws) GTEST_SKIP() << "no GPU-built draws on " << b.DeviceName();
    b.SetVirtualCanvasSize(640.0f, 480.0f);
    const CameraUniforms camera = LookingDownZ();
    ks::VulkanModelParams model{};
    model.data[0] = model.data[5] = model.data[10] = 1.0f;

    struct Case {
        const char* what;
        std::vector<DrawVertex> box;
        bool withModel;
        uint32_t instances;
    };
    const Case cases[] = {
        // Each "beyond" box lies outside exactly one of the five planes.
        {"in front", Box(0, 0, 3), false, 1},
        {"beyond the left edge", Box(-40, 0, 3), false, 0},
        {"beyond the right edge", Box(40, 0, 3), false, 0},
        {"beyond the top edge", Box(0, 40, 3), false, 0},
        {"beyond the bottom edge", Box(0, -40, 3), false, 0},
        {"between the eye and the near plane", Box(0, 0, 0.2f), false, 0},
        {"just in front of the near plane", Box(0, 0, 0.6f), false, 1},
        {"behind the camera", Box(0, 0, -5), false, 0},
        {"not world geometry (centre.w 0)", Box(0, 0, -5, true), false, 1},
        {"drawn with a model", Box(0, 0, -5), true, 1},
    };
    std::vector<DrawBatch> batches;
    for (const Case& c : cases) {
        DrawBatch batch{};
        InitBatchDescription(batch);
        batch.geometry = b.CreateRetainedGeometry(c.box);
        batch.vertexCount = 6;
        batch.camera = &camera;
        batch.parameters = c.withModel ? &model : nullptr;
        batch.blendMode = 0;
        batch.depthTest = batch.depthWrite = 0;
        batch.clear = batches.empty() ? 0 : BATCH_CLEAR | BATCH_CLEAR_DEPTH_ONLY;  // no runs: one slot each
        b.ResolveRetainedBatch(batch);
        ASSERT_NE(batch.retainedDraw, 0u);
        batches.push_back(batch);
    }
    b.RenderFrame({}, batches);
    std::vector<uint8_t> commands;
    ASSERT_TRUE(ReadBack(b, VK_STREAM_INDIRECT, commands));
    for (size_t i = 0; i < batches.size(); i++) {
        const VK_COMMAND c = CommandAt(commands, probe.BatchFirstSlot()[i]);
        EXPECT_EQ(c.instances, cases[i].instances) << cases[i].what;
        EXPECT_EQ(c.count, 6u) << cases[i].what;
        EXPECT_EQ(c.instance, probe.BatchFirstSlot()[i]) << cases[i].what;
        EXPECT_EQ(c.first, probe.RetainedRecords()[batches[i].retainedDraw].range[1]) << cases[i].what;
    }
    // The picture agrees: only the box in front is drawn (white at the centre).
    std::vector<uint8_t> pixels;
    b.ReadFramePixels(pixels);
    EXPECT_EQ(pixels[(240 * 640 + 320) * 4], 255);
    EXPECT_EQ(pixels[(10 * 640 + 10) * 4], 0);

    // A batch without its own retained draw record gets its command from the CPU.
    DrawBatch plain = batches[0];
    plain.retainedDraw = 0;
    plain.clear = 0;
    b.RenderFrame({}, {plain});
    ASSERT_TRUE(ReadBack(b, VK_STREAM_INDIRECT, commands));
    EXPECT_EQ(CommandAt(commands, probe.BatchFirstSlot()[0]).instances, 1u);
    EXPECT_EQ(probe.DrawRecords()[0].indices[3], 0u);
}

TEST_F(VulkanBackendTest, CullPassExpandsAPacketOfThree) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    if (!probe.Techniques().gpuDraws) GTEST_SKIP() << "no GPU-built draws on " << b.DeviceName();
    const CameraUniforms camera = LookingDownZ();
    ks::VulkanModelParams canvas{};
    canvas.data[MODEL_PARAMS_MODE_WORD] = MODEL_PARAMS_MODE_CANVAS;
    std::vector<DrawVertex> three;
    for (int k = 0; k < 3; k++) {
        const std::vector<DrawVertex> box = Box(float(3 * k), 0, 3);
        three.insert(three.end(), box.begin(), box.end());
    }
    const uint32_t g = b.CreateRetainedGeometry(three);
    std::vector<DrawBatch> run;
    for (uint32_t k = 0; k < 3; k++) {
        DrawBatch batch{};
        InitBatchDescription(batch);
        batch.geometry = g;
        batch.firstVertex = 6 * k;
        batch.vertexCount = 6;
        batch.camera = &camera;
        batch.parameters = &canvas;
        batch.texture = 0;
        batch.repeatUv = uint8_t(k == 1);
        run.push_back(batch);
    }
    // Packets are built only with bindless textures: the gate is forced here,
    // and the frame's tables and the cull pass are driven directly.
    const bool bindless = probe.Techniques().bindlessTextures;
    probe.SetBindlessTextures(true);
    b.BuildRetainedDrawPackets(run);
    probe.SetBindlessTextures(bindless);
    ASSERT_EQ(run.size(), 1u);
    ASSERT_NE(run[0].drawPacket, 0u);
    const uint32_t packet = run[0].drawPacket;

    b.RenderFrame({}, {});  // the geometry is uploaded and the records know where it lives
    probe.BuildSceneTables(run, true);
    ASSERT_EQ(probe.BatchSlotCount()[0], 3u);
    probe.UploadSceneTables(true);
    probe.BeginOneTimeCommands();
    probe.BuildGpuCommands(run, probe.Commands());
    probe.SubmitOneTimeCommands();

    std::vector<uint8_t> commands, draws;
    ASSERT_TRUE(ReadBack(b, VK_STREAM_INDIRECT, commands));
    if (!ReadBack(b, VK_STREAM_DRAWS, draws)) GTEST_SKIP() << "the Draw buffer cannot be mapped on this device";
    const uint32_t first = probe.BatchFirstSlot()[0];
    for (uint32_t k = 0; k < 3; k++) {
        const VK_PACKET_ENTRY member = probe.Packets()[packet + 1 + k];
        VK_DRAW_RECORD d;
        std::memcpy(&d, &draws[size_t(first + k) * 32], sizeof d);
        EXPECT_EQ(d.indices[3], member.a) << "member " << k;
        EXPECT_EQ(d.indices[2], member.b | kDrawCanvasFlag) << "member " << k;
        EXPECT_EQ(member.b, k == 1 ? 1u : 0u) << "member " << k;  // texture 0, repeat on the second
        EXPECT_EQ(d.indices[0], 0u);
        const VK_COMMAND c = CommandAt(commands, first + k);
        EXPECT_EQ(c.instance, first + k);
        EXPECT_EQ(c.instances, 1u);
        EXPECT_EQ(c.first, probe.RetainedRecords()[member.a].range[1]);
    }
}

}  // namespace
