// The 192 graphics pipelines and the FXAA objects of the Vulkan back-end.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "render/draw_list.h"
#include "render/vulkan/vk_test_support.h"

namespace {

using kstest::VulkanBackendTest;

// What the back-end asked of vkCreateGraphicsPipelines, one entry per pipeline.
struct CAPTURED_PIPELINE {
    // Plain copies of the values, since the create-info structures belong to the caller and need
    // not outlive the call.
    bool blend;
    VkBlendFactor source, destination, alphaSource, alphaDestination;
    bool depthTest, depthWrite;
    VkCompareOp compare;
    VkCullModeFlags cull;
    VkFrontFace front;
    int32_t path;   // the vertex program's specialisation constant 0
    VkSampleCountFlagBits samples;
    uint32_t attributes;
    uint32_t stride;
};
// Filled in creation order and shared by all tests in the file. Each test clears it just before
// the step it measures, so that start-up and earlier steps are not counted.
std::vector<CAPTURED_PIPELINE> gCaptured;
// Set by CapturePipelines when the function is looked up, which has to happen before the
// replacement is first called.
PFN_vkCreateGraphicsPipelines gRealCreatePipelines;

// Stands in for the real function: notes each request, then passes the call on unchanged, so real
// pipelines are still made. It reads the first colour attachment, the first vertex binding and the
// first stage without null checks, so every pipeline must supply them.
VkResult VKAPI_CALL CapturingCreatePipelines(VkDevice d, VkPipelineCache cache, uint32_t count,
                                             const VkGraphicsPipelineCreateInfo* infos,
                                             const VkAllocationCallbacks* a, VkPipeline* out) {
    for (uint32_t i = 0; i < count; i++) {
        const VkGraphicsPipelineCreateInfo& info = infos[i];
        const VkPipelineColorBlendAttachmentState& b = info.pColorBlendState->pAttachments[0];
        CAPTURED_PIPELINE c{};
        c.blend = b.blendEnable;
        c.source = b.srcColorBlendFactor;
        c.destination = b.dstColorBlendFactor;
        c.alphaSource = b.srcAlphaBlendFactor;
        c.alphaDestination = b.dstAlphaBlendFactor;
        c.depthTest = info.pDepthStencilState->depthTestEnable;
        c.depthWrite = info.pDepthStencilState->depthWriteEnable;
        c.compare = info.pDepthStencilState->depthCompareOp;
        c.cull = info.pRasterizationState->cullMode;
        c.front = info.pRasterizationState->frontFace;
        const VkSpecializationInfo* s = info.pStages[0].pSpecializationInfo;
        // Reads the constant from the start of the data block, so it must be the first value
        // there. A stage without specialisation gives -1, which matches no path.
        c.path = s ? *static_cast<const int32_t*>(s->pData) : -1;
        c.samples = info.pMultisampleState->rasterizationSamples;
        c.attributes = info.pVertexInputState->vertexAttributeDescriptionCount;
        c.stride = info.pVertexInputState->pVertexBindingDescriptions[0].stride;
        gCaptured.push_back(c);
    }
    return gRealCreatePipelines(d, cache, count, infos, a, out);
}

// Handed to the start-up macro as a filter on function lookups. Only the one name is swapped; all
// others, and a lookup that found nothing, come back as they were.
PFN_vkVoidFunction CapturePipelines(const char* name, PFN_vkVoidFunction found) {
    if (found && std::strcmp(name, "vkCreateGraphicsPipelines") == 0) {
        gRealCreatePipelines = reinterpret_cast<PFN_vkCreateGraphicsPipelines>(found);
        return reinterpret_cast<PFN_vkVoidFunction>(&CapturingCreatePipelines);
    }
    return found;
}

bool AllPipelines(VulkanBackend& b) {
    for (uint32_t i = 0; i < VK_PIPELINE_COUNT; i++)
        if (!VulkanBackendProbe(b).Pipeline(i)) return false;
    return true;
}

TEST_F(VulkanBackendTest, PipelineStateFollowsTheIndex) {
    KS_START_VULKAN_OR_SKIP(false, CapturePipelines);
    // Cleared after start-up so that entry i of the list is pipeline i, which the checks below
    // rely on. That holds only while BuildGraphicsPipelines creates them in index order and none
    // exist yet.
    gCaptured.clear();
    Probe().BuildGraphicsPipelines();
    EXPECT_TRUE(AllPipelines(*backend));
    // An assertion and not an expectation, because the fixed indices below would read past the end
    // of a shorter list.
    ASSERT_EQ(gCaptured.size(), size_t(VK_PIPELINE_COUNT));
    // Index 0: opaque, no depth test or write, no culling, with parameters.
    const CAPTURED_PIPELINE& first = gCaptured[0];
    EXPECT_FALSE(first.blend);
    EXPECT_FALSE(first.depthTest);
    EXPECT_FALSE(first.depthWrite);
    EXPECT_EQ(first.cull, VkCullModeFlags(VK_CULL_MODE_NONE));
    EXPECT_EQ(first.path, VK_VERTEX_PATH_ALL);
    // Index 95: darkening (zero, one minus source colour), depth test and
    // write, front faces culled, world-only.
    const CAPTURED_PIPELINE& last = gCaptured[95];
    EXPECT_TRUE(last.blend);
    EXPECT_EQ(last.source, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(last.destination, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR);
    EXPECT_TRUE(last.depthTest);
    EXPECT_TRUE(last.depthWrite);
    EXPECT_EQ(last.cull, VkCullModeFlags(VK_CULL_MODE_FRONT_BIT));
    EXPECT_EQ(last.path, VK_VERTEX_PATH_WORLD);
    // Alpha blending and additive, and what every pipeline shares.
    EXPECT_EQ(gCaptured[1].source, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(gCaptured[1].destination, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(gCaptured[2].source, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(gCaptured[2].destination, VK_BLEND_FACTOR_ONE);
    // The cull mode advances every 16 entries: 4 blend modes times 2 for the depth test times 2
    // for the depth write. Entry 17 is therefore alpha blending with back faces culled.
    EXPECT_EQ(gCaptured[16 + 1].cull, VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
    for (const CAPTURED_PIPELINE& c : gCaptured) {
        // The greater depth value wins, so depth runs in reverse and a clear value or projection
        // made for the usual direction would not fit.
        EXPECT_EQ(c.compare, VK_COMPARE_OP_GREATER_OR_EQUAL);
        EXPECT_EQ(c.front, VK_FRONT_FACE_CLOCKWISE);
        EXPECT_EQ(c.samples, VK_SAMPLE_COUNT_1_BIT);
        EXPECT_EQ(c.attributes, 5u);
        EXPECT_EQ(c.stride, 48u);
        // The alpha factors are the same for all three blending modes, whatever the colour factors
        // are. Opaque pipelines are left out, as their factors have no effect.
        if (c.blend) {
            EXPECT_EQ(c.alphaSource, VK_BLEND_FACTOR_ONE);
            EXPECT_EQ(c.alphaDestination, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
        }
    }
    // The index is blend + 4 * test + 8 * write + 16 * cull + 48 * path. Here that is 3 + 4 + 8 +
    // 32 + 48 = 95, and the same states on path 3 give 47 + 144 = 191, the last of the 192.
    EXPECT_EQ(GraphicsPipelineIndex(3, true, true, 2, VK_VERTEX_PATH_WORLD), 95u);
    EXPECT_EQ(GraphicsPipelineIndex(0, false, false, 0, VK_VERTEX_PATH_ALL), 0u);
    EXPECT_EQ(GraphicsPipelineIndex(1, true, false, 1, VK_VERTEX_PATH_ALL), 21u);
    EXPECT_EQ(GraphicsPipelineIndex(1, true, false, 1, VK_VERTEX_PATH_CANVAS), 117u);
    EXPECT_EQ(GraphicsPipelineIndex(3, true, true, 2, VK_VERTEX_PATH_PLAIN_MODEL), 191u);
    // Every path's pipelines carry its constant.
    for (uint32_t i = 0; i < VK_PIPELINE_COUNT; i++) EXPECT_EQ(gCaptured[i].path, int32_t(i / 48)) << i;
}

// The narrowest vertex path of a batch, from the words of its parameters.
TEST(VulkanVertexPaths, BatchesTakeTheNarrowestPath) {
    struct CASE {
        const char* name;
        int word;        // -1: none changed
        // Written into the chosen word, while all other words stay zero. A batch is a plain model
        // by default, and a single word is enough to push it to the full program.
        float value;
        bool lights;
        // When false the batch gets a null pointer, which is what selects the world path.
        bool parameters;
        VkVertexPath path;
    };
    const CASE cases[] = {
        {"no parameters", -1, 0.0f, false, false, VK_VERTEX_PATH_WORLD},
        {"canvas", MODEL_PARAMS_MODE_WORD, MODEL_PARAMS_MODE_CANVAS, false, true, VK_VERTEX_PATH_CANVAS},
        {"plain model", -1, 0.0f, false, true, VK_VERTEX_PATH_PLAIN_MODEL},
        {"plain model, brightness and scale", 33, 12.0f, false, true, VK_VERTEX_PATH_PLAIN_MODEL},
        {"environment layer", MODEL_PARAMS_MODE_WORD, 1.0f, false, true, VK_VERTEX_PATH_ALL},
        {"reflection camera", MODEL_PARAMS_MODE_WORD, MODEL_PARAMS_MODE_REFLECTION, false, true, VK_VERTEX_PATH_ALL},
        {"floor mirror", 39, -1.0f, false, true, VK_VERTEX_PATH_ALL},
        {"dissolve", 39, 1.0f, false, true, VK_VERTEX_PATH_ALL},
        {"deformed", 44, 2.0f, false, true, VK_VERTEX_PATH_ALL},
        {"shader lights", -1, 0.0f, true, true, VK_VERTEX_PATH_ALL},
    };
    for (const CASE& c : cases) {
        ks::VulkanModelParams params{};
        if (c.word >= 0) params.data[c.word] = c.value;
        // Present in every case, so baked vertex light alone must not widen the path; only the
        // separate lights list does.
        params.vertexLights = std::make_shared<std::vector<float>>(8, 1.0f);
        if (c.lights) params.lights = std::make_shared<std::vector<float>>(24, 1.0f);
        DrawBatch batch{};
        InitBatchDescription(batch);
        batch.parameters = c.parameters ? &params : nullptr;
        EXPECT_EQ(VertexPathOf(batch), c.path) << c.name;
    }
    // An empty light list lights nothing.
    ks::VulkanModelParams empty{};
    // The pointer is set but the list has no elements, so the choice has to look at the size and
    // not just at the pointer.
    empty.lights = std::make_shared<std::vector<float>>();
    DrawBatch batch{};
    InitBatchDescription(batch);
    batch.parameters = &empty;
    EXPECT_EQ(VertexPathOf(batch), VK_VERTEX_PATH_PLAIN_MODEL);
}

DrawVertex ModelVertex(float x, float y, int32_t index, uint32_t colour) {
    DrawVertex v{};
    v.x = x;
    v.y = y;
    // Index 0 becomes -1 and index 3 becomes -4. The added one keeps the first vertex negative
    // too, where a plain minus would give zero.
    v.w = -float(index + 1);   // model space; the index into the model's vertex list
    v.colour = colour;
    v.u = 0.25f;
    v.v = 0.75f;
    return v;
}

// Leaves z, w and the texture coordinates at zero, so w does not carry a vertex index as it does
// in ModelVertex.
DrawVertex CanvasVertex(float x, float y, uint32_t colour) {
    DrawVertex v{};
    v.x = x;
    v.y = y;
    v.colour = colour;
    return v;
}

// Plain models and canvas primitives drawn through their narrow programs give
// the same bytes as through the program that holds every path, and the frame
// binds the narrow pipelines.
TEST_F(VulkanBackendTest, NarrowVertexPathsDrawWhatTheFullProgramDraws) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    CameraUniforms camera{};
    // Identity rows, so the camera itself neither turns nor moves anything.
    camera.rowX[0] = camera.rowY[1] = camera.rowZ[2] = 1.0f;
    camera.projection[0] = 320.0f;
    camera.projection[1] = 240.0f;
    camera.projection[2] = 0.5f;

    // Two model triangles, moved, scaled and brightened by their record, with
    // baked light per vertex, and two canvas triangles at an aspect scale.
    std::vector<DrawVertex> vertices;
    const uint32_t colours[4] = {0xFF2040C0u, 0xFFC08020u, 0xFF10E010u, 0x80FFFFFFu};
    vertices.push_back(ModelVertex(-100.0f, -80.0f, 0, colours[0]));
    vertices.push_back(ModelVertex(60.0f, -90.0f, 1, colours[1]));
    vertices.push_back(ModelVertex(20.0f, 70.0f, 2, colours[2]));
    // The second triangle repeats corners 0 and 2 with the same index and colour, so six vertices
    // use only four entries of the light list.
    vertices.push_back(ModelVertex(-100.0f, -80.0f, 0, colours[0]));
    vertices.push_back(ModelVertex(20.0f, 70.0f, 2, colours[2]));
    vertices.push_back(ModelVertex(-120.0f, 60.0f, 3, colours[3]));
    vertices.push_back(CanvasVertex(420.0f, 300.0f, colours[1]));
    vertices.push_back(CanvasVertex(600.0f, 320.0f, colours[2]));
    vertices.push_back(CanvasVertex(500.0f, 460.0f, colours[3]));
    ks::VulkanModelParams model{};
    // Three rows of four, with the translation in the last column: -60, -40 and 1. The 1 moves the
    // flat shape, whose z is 0, away from the camera plane.
    const float rows[12] = {1.0f, 0.0f, 0.0f, -60.0f, 0.0f, 1.0f, 0.0f, -40.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    std::memcpy(model.data, rows, sizeof rows);
    model.data[32] = 1.0f;
    model.data[33] = 9.0f;    // brightness
    model.data[34] = 0.5f;    // scale (the rows double it back)
    // Doubles the nine matrix entries and leaves entries 3, 7 and 11, the translation, alone. With
    // the scale of 0.5 an x of -100 goes to -50, back to -100 and then to -160.
    for (int k = 0; k < 12; k++) model.data[k] *= k % 4 == 3 ? 1.0f : 2.0f;
    model.vertexLights = std::make_shared<std::vector<float>>();
    // Adds one record of eight floats for each vertex index, 32 in all. Two of the values change
    // with k, 0 to 30 and 40 down to 25, so the corners are lit differently and reading the wrong
    // record can show in the picture.
    for (int k = 0; k < 4; k++)
        model.vertexLights->insert(model.vertexLights->end(),
                                   {0.0f, 0.0f, 1.0f, 0.0f, 10.0f * float(k), 3.0f, 40.0f - 5.0f * float(k), 0.0f});
    ks::VulkanModelParams canvas{};
    canvas.data[2] = 0.75f;
    canvas.data[3] = 1.0f;
    canvas.data[MODEL_PARAMS_MODE_WORD] = MODEL_PARAMS_MODE_CANVAS;

    DrawBatch modelBatch{};
    InitBatchDescription(modelBatch);
    modelBatch.firstVertex = 0;
    modelBatch.vertexCount = 6;
    // With depth off, the batches do not hide each other by depth, and both fall into the same
    // group of states apart from the vertex path.
    modelBatch.depthTest = modelBatch.depthWrite = 0;
    modelBatch.blendMode = 1;
    modelBatch.camera = &camera;
    modelBatch.parameters = &model;
    // Copied so that blending, depth and culling match the model batch; only the vertex range,
    // camera and parameters differ. It draws vertices 6 to 8.
    DrawBatch canvasBatch = modelBatch;
    canvasBatch.firstVertex = 6;
    canvasBatch.vertexCount = 3;
    canvasBatch.camera = nullptr;
    canvasBatch.parameters = &canvas;
    // Without these checks the scene could slip onto the full path, and the test would then
    // compare a program with itself.
    ASSERT_EQ(VertexPathOf(modelBatch), VK_VERTEX_PATH_PLAIN_MODEL);
    ASSERT_EQ(VertexPathOf(canvasBatch), VK_VERTEX_PATH_CANVAS);

    std::vector<uint8_t> narrow, full;
    b.RenderFrame(vertices, {modelBatch, canvasBatch});
    b.ReadFramePixels(narrow);
    EXPECT_NE(probe.Pipeline(GraphicsPipelineIndex(1, false, false, 0, VK_VERTEX_PATH_PLAIN_MODEL)), VK_NULL_HANDLE);
    EXPECT_NE(probe.Pipeline(GraphicsPipelineIndex(1, false, false, 0, VK_VERTEX_PATH_CANVAS)), VK_NULL_HANDLE);
    // Pipelines are made on first use, so a missing one proves that the first frame did not fall
    // back to the full program. This is index 1, which the always-made pipeline 0 does not
    // disturb.
    EXPECT_EQ(probe.Pipeline(GraphicsPipelineIndex(1, false, false, 0, VK_VERTEX_PATH_ALL)), VK_NULL_HANDLE);
    // Has to come after the first frame has been read back and its pipelines checked, as from here
    // on the same batches go through the full program.
    probe.SetFullVertexPaths(true);
    b.RenderFrame(vertices, {modelBatch, canvasBatch});
    b.ReadFramePixels(full);
    EXPECT_NE(probe.Pipeline(GraphicsPipelineIndex(1, false, false, 0, VK_VERTEX_PATH_ALL)), VK_NULL_HANDLE);
    ASSERT_EQ(narrow.size(), full.size());
    size_t drawn = 0, differing = 0;
    for (size_t i = 0; i < narrow.size(); i += 4) {
        // A pixel counts as drawn when any of its first three bytes is not zero; the fourth is
        // ignored here, but the next line compares all four. The count guards against two equal
        // but empty pictures.
        drawn += narrow[i] | narrow[i + 1] | narrow[i + 2] ? 1 : 0;
        differing += std::memcmp(&narrow[i], &full[i], 4) != 0 ? 1 : 0;
    }
    EXPECT_GT(drawn, 20000u);   // both shapes are there
    EXPECT_EQ(differing, 0u);
}

// Scans upwards, so the result is sorted and can be compared directly with a list written in
// ascending order.
std::vector<uint32_t> ExistingPipelines(VulkanBackend& b) {
    std::vector<uint32_t> existing;
    for (uint32_t i = 0; i < VK_PIPELINE_COUNT; i++)
        if (VulkanBackendProbe(b).Pipeline(i)) existing.push_back(i);
    return existing;
}

// The pipelines a frame can bind: each batch's own, the unculled one of its
// states only with culling in the shader, and pipeline 0 always.
TEST(VulkanPipelineChoice, AFrameWantsWhatItsBatchesCanBind) {
    const auto batch = [](int32_t blend, bool test, bool write, int32_t cull, bool parameters) {
        DrawBatch b{};
        InitBatchDescription(b);
        b.blendMode = blend;
        b.depthTest = test;
        b.depthWrite = write;
        b.cullMode = cull;
        // Static because the batch keeps only a pointer, which must stay valid after the lambda
        // returns. All batches share this one zeroed record.
        static ks::VulkanModelParams params{};
        b.parameters = parameters ? &params : nullptr;
        return b;
    };
    // Asked of VertexPathOf and not written out, so this test follows the path rules instead of
    // repeating them.
    const VkVertexPath modelPath = VertexPathOf(batch(3, true, true, 2, true));
    // On the world path this is 1 + 4 + 16 + 48 = 69, and its unculled partner, 16 lower, is 53.
    const uint32_t backCulled = GraphicsPipelineIndex(1, true, false, 1, VK_VERTEX_PATH_WORLD);
    const uint32_t unculled = GraphicsPipelineIndex(1, true, false, 0, VK_VERTEX_PATH_WORLD);
    const uint32_t front = GraphicsPipelineIndex(3, true, true, 2, modelPath);
    const uint32_t frontUnculled = GraphicsPipelineIndex(3, true, true, 0, modelPath);
    const struct {
        const char* name;
        std::vector<DrawBatch> batches;
        bool shaderCulling;
        // May be in any order, as it is sorted before the comparison. A blend mode of 4 + 1 must
        // land on the same index as mode 1, so only the lower two bits count.
        std::vector<uint32_t> want;
    } cases[] = {
        {"no batches", {}, false, {0}},
        {"no batches, shader culling", {}, true, {0}},
        {"back-culled", {batch(1, true, false, 1, false)}, false, {0, backCulled}},
        {"back-culled, shader culling", {batch(1, true, false, 1, false)}, true, {0, unculled, backCulled}},
        {"unculled", {batch(1, true, false, 0, false)}, true, {0, unculled}},
        {"front-culled with parameters", {batch(3, true, true, 2, true)}, false, {0, front}},
        {"two batches, shader culling", {batch(3, true, true, 2, true), batch(1, true, false, 1, false)}, true,
         {0, frontUnculled, unculled, backCulled, front}},
        {"blend mode bits above the four modes", {batch(4 + 1, true, false, 1, false)}, false, {0, backCulled}},
    };
    for (const auto& c : cases) {
        // Starts all false, so whatever is true afterwards was marked by this call.
        bool wanted[VK_PIPELINE_COUNT] = {};
        MarkWantedGraphicsPipelines(c.batches, c.shaderCulling, false, wanted);
        std::vector<uint32_t> marked;
        for (uint32_t i = 0; i < VK_PIPELINE_COUNT; i++)
            if (wanted[i]) marked.push_back(i);
        std::vector<uint32_t> want = c.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(marked, want) << c.name;
    }
}

// A frame makes the pipelines its batches can bind, and pipeline 0; a frame
// with the same states makes none; a new state makes only its own.
TEST_F(VulkanBackendTest, FramesMakeThePipelinesTheyUseOnFirstUse) {
    KS_START_VULKAN_OR_SKIP(false, CapturePipelines);
    VulkanBackend& b = *backend;
    gCaptured.clear();
    // Even a frame without batches makes pipeline 0, so it already exists and is not counted in
    // the later steps.
    b.RenderFrame({}, {});
    EXPECT_EQ(ExistingPipelines(b), std::vector<uint32_t>{0});
    EXPECT_EQ(gCaptured.size(), 1u);

    std::vector<DrawVertex> vertices(3);
    // x and y stay zero, so all three corners coincide and the triangle has no area. Only the
    // choice of pipelines matters here, not the picture.
    for (DrawVertex& v : vertices) {
        v.z = 0.5f;
        v.w = 1.0f;
        v.colour = 0xFFFFFFFFu;
    }
    DrawBatch alpha{};
    InitBatchDescription(alpha);
    alpha.vertexCount = 3;
    alpha.blendMode = 1;
    alpha.depthTest = 1;
    alpha.depthWrite = 0;
    alpha.cullMode = 1;
    alpha.parameters = nullptr;   // world-only
    gCaptured.clear();
    b.RenderFrame(vertices, {alpha});
    // The second frame is drawn before the count is taken, so a pipeline made again for the same
    // states would show up as an extra entry.
    b.RenderFrame(vertices, {alpha});
    const uint32_t backCulled = GraphicsPipelineIndex(1, true, false, 1, VK_VERTEX_PATH_WORLD);
    const uint32_t unculled = GraphicsPipelineIndex(1, true, false, 0, VK_VERTEX_PATH_WORLD);
    // The unculled companion only where culling is done in the shader.
    const bool shaderCulling = Probe().Techniques().shaderCulling;
    const std::vector<uint32_t> made =
        shaderCulling ? std::vector<uint32_t>{0, unculled, backCulled} : std::vector<uint32_t>{0, backCulled};
    EXPECT_EQ(ExistingPipelines(b), made);
    ASSERT_EQ(gCaptured.size(), shaderCulling ? 2u : 1u);
    // The last entry is the culled pipeline in both cases, because the unculled partner has the
    // lower index, 53 against 69, and is made first.
    const CAPTURED_PIPELINE& culled = gCaptured.back();
    if (shaderCulling) {
        EXPECT_EQ(gCaptured[0].cull, VkCullModeFlags(VK_CULL_MODE_NONE));
    }
    EXPECT_EQ(culled.cull, VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
    EXPECT_EQ(culled.path, VK_VERTEX_PATH_WORLD);
    EXPECT_TRUE(culled.blend && culled.depthTest && !culled.depthWrite);

    // Already unculled, so it is its own partner and adds exactly one pipeline, with or without
    // culling in the shader.
    DrawBatch additive = alpha;
    additive.blendMode = 2;
    additive.cullMode = 0;
    gCaptured.clear();
    b.RenderFrame(vertices, {alpha, additive});
    ASSERT_EQ(gCaptured.size(), 1u);
    EXPECT_EQ(gCaptured[0].source, VK_BLEND_FACTOR_ONE);
    const size_t madeNow = made.size() + 1;
    EXPECT_EQ(ExistingPipelines(b).size(), madeNow);

    // The rest are still made whole by BuildGraphicsPipelines.
    gCaptured.clear();
    Probe().BuildGraphicsPipelines();
    // Pipelines that already exist are kept and not created again: with three made, 189 are left,
    // and with four, 188.
    EXPECT_EQ(gCaptured.size(), size_t(VK_PIPELINE_COUNT) - madeNow);
    EXPECT_TRUE(AllPipelines(b));
}

TEST_F(VulkanBackendTest, PipelinesAtMsaaFourAndWithFxaa) {
    KS_START_VULKAN_OR_SKIP(false, CapturePipelines);
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    if (probe.Quality().msaaMax < 4) GTEST_SKIP() << "device MSAA maximum " << probe.Quality().msaaMax;
    ASSERT_TRUE(b.FxaaSupported());   // lavapipe: compute queue and storage, blit and linear filtering
    EXPECT_NE(probe.FxaaPipeline(), VK_NULL_HANDLE);

    b.SetAntiAliasing(4, false);
    // The order matters: the setting is only a request until it is applied, the frame slot follows
    // the applied settings, and the pipelines are built last, against the new render pass.
    probe.ApplyGraphicsSettings();
    probe.EnsureFrameSlot();
    gCaptured.clear();
    probe.BuildGraphicsPipelines();
    EXPECT_TRUE(AllPipelines(b));
    // The full count shows that no pipeline from before the change was kept.
    ASSERT_EQ(gCaptured.size(), size_t(VK_PIPELINE_COUNT));
    EXPECT_EQ(gCaptured[40].samples, VK_SAMPLE_COUNT_4_BIT);

    // FXAA on: a new render pass (the pipelines go with it) and the FXAA image.
    b.SetAntiAliasing(1, true);
    EXPECT_TRUE(probe.Quality().fxaaRequested);
    probe.ApplyGraphicsSettings();
    EXPECT_TRUE(probe.Quality().fxaaApplied);
    EXPECT_EQ(probe.RenderPassAttachments(), 2u);
    // Pipelines built for the old render pass are gone after the change, so they have to be built
    // again before the checks further down.
    EXPECT_EQ(probe.Pipeline(0), VK_NULL_HANDLE);
    probe.EnsureFrameSlot();
    EXPECT_NE(probe.Slot(0).target.fxaa.image, VK_NULL_HANDLE);
    EXPECT_NE(probe.Slot(0).fxaaSet, VK_NULL_HANDLE);
    probe.BuildGraphicsPipelines();
    EXPECT_TRUE(AllPipelines(b));
    // The pass records and runs on an empty frame target.
    probe.BeginOneTimeCommands();
    // Moves the colour image to the transfer-source layout before the pass is recorded. The
    // undefined old layout lets the driver drop the contents, which does no harm as no pixels are
    // checked, and nothing earlier has to be waited for.
    VkImageMemoryBarrier toSource{};
    toSource.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    toSource.srcQueueFamilyIndex = toSource.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toSource.image = probe.Slot(0).target.colour.image;
    toSource.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    toSource.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    toSource.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    probe.Functions().CmdPipelineBarrier(probe.Commands(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                            0, nullptr, 0, nullptr, 1, &toSource);
    probe.RecordFxaaPass(probe.Commands());
    probe.SubmitOneTimeCommands();

    // Back off: the FXAA image goes from the next frame target.
    b.SetAntiAliasing(1, false);
    probe.ApplyGraphicsSettings();
    // Applying the setting is not enough to drop the image; it goes when the slot's target is made
    // anew here.
    probe.EnsureFrameSlot();
    EXPECT_EQ(probe.Slot(0).target.fxaa.image, VK_NULL_HANDLE);
}

}  // namespace
