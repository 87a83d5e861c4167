// Shader modules, the 192 graphics pipelines and the FXAA compute pass.
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "render/shaders/vulkan_shaders.h"
#include "render/vulkan/vulkan_backend.h"

// Maps a batch's state to one of 192 graphics pipelines, builds those that are wanted, and sets up
// and records the FXAA compute pass. The index packs blend mode, depth test, depth write, cull
// mode and vertex path; CreateGraphicsPipelines takes the same number apart again, so both must
// change together. A frame marks the indices its batches need and builds the ones still absent.
// For FXAA, SetUpFxaa must have succeeded and the slot's descriptors must be written before
// RecordFxaaPass is recorded.
uint32_t GraphicsPipelineIndex(int32_t blendMode, bool depthTest, bool depthWrite, int32_t cull, VkVertexPath path) {
    return uint32_t(blendMode) + 4u * depthTest + 8u * depthWrite + 16u * uint32_t(cull) + 48u * uint32_t(path);
}

// Picks the narrowest variant of the vertex program that still covers the batch. Without
// parameters it is the world path; a model gets the plain path only if none of the optional
// features is in use, and anything else falls back to the full path.
VkVertexPath VertexPathOf(const DrawBatch& batch) {
    const ks::VulkanModelParams* p = batch.parameters;
    if (!p) return VK_VERTEX_PATH_WORLD;
    // The words the vertex program reads: the environment mode (canvas 5),
    // the mirror or fade word and the deformation; the light records are
    // counted from the batch's own list.
    const float mode = p->data[MODEL_PARAMS_MODE_WORD];
    if (mode == MODEL_PARAMS_MODE_CANVAS) return VK_VERTEX_PATH_CANVAS;
    // A missing list, or one of fewer than 24 values, counts as no lights.
    const bool lights = p->lights && p->lights->size() >= 24;
    if (mode == 0.0f && p->data[39] == 0.0f && p->data[44] == 0.0f && !lights) return VK_VERTEX_PATH_PLAIN_MODEL;
    return VK_VERTEX_PATH_ALL;
}

// The caller owns the module and must destroy it. The step text names the failing stage in the
// error. codeSize is in bytes although the code is passed as 32-bit words.
VkShaderModule VulkanBackend::CreateShaderModule(int32_t shader, const char* step) {
    const SPIRV_MODULE& module = GetSpirvModule(VulkanShader(shader));
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = module.bytes;
    info.pCode = module.words;
    VkShaderModule handle = VK_NULL_HANDLE;
    CheckVkResult(vk.CreateShaderModule(device, &info, nullptr, &handle), step);
    return handle;
}

namespace {

// A value outside the enum falls through to ONE, so a valid factor always reaches Vulkan.
VkBlendFactor ToVkBlendFactor(BlendFactor f) {
    switch (f) {
    case BLEND_FACTOR_ZERO: return VK_BLEND_FACTOR_ZERO;
    case BLEND_FACTOR_ONE: return VK_BLEND_FACTOR_ONE;
    case BLEND_FACTOR_SRC_ALPHA: return VK_BLEND_FACTOR_SRC_ALPHA;
    case BLEND_FACTOR_ONE_MINUS_SRC_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BLEND_FACTOR_ONE_MINUS_SRC_COLOUR: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    }
    return VK_BLEND_FACTOR_ONE;
}

}  // namespace

// With fullVertexPaths the canvas and plain model variants are not used, and only the presence of
// parameters decides. MarkWantedGraphicsPipelines and the member function below both come here, so
// the pipeline marked and the path reported for a batch agree.
VkVertexPath BatchVertexPath(const DrawBatch& batch, bool fullVertexPaths) {
    if (fullVertexPaths) return batch.parameters ? VK_VERTEX_PATH_ALL : VK_VERTEX_PATH_WORLD;
    return VertexPathOf(batch);
}

// The leading :: is needed, as the member's own name hides the free function.
VkVertexPath VulkanBackend::BatchVertexPath(const DrawBatch& batch) const {
    return ::BatchVertexPath(batch, fullVertexPaths);
}

// Marks all the combinations at once. Those that exist already are skipped by
// CreateGraphicsPipelines, so calling this late costs only what is still absent.
void VulkanBackend::BuildGraphicsPipelines() {
    bool wanted[VK_PIPELINE_COUNT];
    std::fill(std::begin(wanted), std::end(wanted), true);
    CreateGraphicsPipelines(wanted);
}

// Only sets flags and never clears one, so the caller passes an array of VK_PIPELINE_COUNT entries
// that starts out false.
void MarkWantedGraphicsPipelines(const std::vector<DrawBatch>& batches, bool shaderCulling, bool fullVertexPaths,
                                 bool* wanted) {
    wanted[0] = true;   // the first frame proves that the driver takes the shaders
    for (const DrawBatch& b : batches) {
        const auto index = [&b, fullVertexPaths](int32_t cull) {
            const VkVertexPath path = BatchVertexPath(b, fullVertexPaths);
            return GraphicsPipelineIndex(b.blendMode & 3, b.depthTest, b.depthWrite, cull & 3, path);
        };
        wanted[index(b.cullMode)] = true;
        // BuildRetainedDrawPackets may set a packet's cull mode to 0 when its members differ, so
        // the variant without culling has to be there beside the batch's own.
        if (shaderCulling) wanted[index(0)] = true;
    }
}

void VulkanBackend::EnsureGraphicsPipelines(const std::vector<DrawBatch>& batches) {
    // Each pipeline costs a CPU driver milliseconds to build: a frame makes only
    // those it can bind (the first menu frame needed 9 of the 13 it once made).
    bool wanted[VK_PIPELINE_COUNT] = {};
    MarkWantedGraphicsPipelines(batches, shaderCulling, fullVertexPaths, wanted);
    bool missing = false;
    // Stops at the first gap. The whole wanted set is then passed on, since the builder skips what
    // exists.
    for (uint32_t i = 0; i < VK_PIPELINE_COUNT && !missing; i++) missing = wanted[i] && !pipelines[i];
    if (missing) CreateGraphicsPipelines(wanted);
}

// Builds each wanted pipeline whose table entry is still null. The create info is filled once and
// points at local state structs; the loop changes those structs between calls, so they must
// outlive it and must not be copied into the info.
void VulkanBackend::CreateGraphicsPipelines(const bool* wanted) {
    // Made outside the try block because nothing needs releasing if this first step throws.
    VkShaderModule vertex = CreateShaderModule(VK_SHADER_VERTEX, "vertex shader");
    VkShaderModule fragment = VK_NULL_HANDLE;
    try {
        fragment = CreateShaderModule(bindlessTextures ? VK_SHADER_FRAGMENT_BINDLESS : VK_SHADER_FRAGMENT,
                                      "fragment shader");

        // The specialization data points at this variable, so its value at the moment of each
        // create call becomes constant 0 of the vertex shader.
        int32_t vertexPath = 0;
        const VkSpecializationMapEntry entry{0, 0, sizeof(int32_t)};
        VkSpecializationInfo specialization{1, &entry, sizeof vertexPath, &vertexPath};
        VkPipelineShaderStageCreateInfo stages[2]{};
        stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertex;
        stages[0].pName = "main";
        stages[0].pSpecializationInfo = &specialization;
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment;
        stages[1].pName = "main";

        // The DrawVertex layout.
        const VkVertexInputBindingDescription binding{0, sizeof(DrawVertex), VK_VERTEX_INPUT_RATE_VERTEX};
        // Offsets follow the vertex fields: four floats end at 16, a packed colour-sized value at
        // 20, two floats at 28, another four bytes at 32 and four floats at 48. A change to
        // DrawVertex has to be repeated here and in the shader inputs.
        const VkVertexInputAttributeDescription attributes[5] = {
            {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
            {1, 0, VK_FORMAT_R8G8B8A8_UNORM, 16},
            {2, 0, VK_FORMAT_R32G32_SFLOAT, 20},
            {3, 0, VK_FORMAT_R8G8B8A8_UNORM, 28},
            {4, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 32},
        };
        VkPipelineVertexInputStateCreateInfo input{};
        input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        input.vertexBindingDescriptionCount = 1;
        input.pVertexBindingDescriptions = &binding;
        input.vertexAttributeDescriptionCount = 5;
        input.pVertexAttributeDescriptions = attributes;
        VkPipelineInputAssemblyStateCreateInfo assembly{};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

        // Both are dynamic states, so Vulkan ignores these values and takes only the counts.
        // Viewport and scissor must be set in the command buffer before drawing, and a new render
        // size does not by itself require new pipelines.
        const VkViewport viewport{0.0f, 0.0f, float(renderWidth), float(renderHeight), 0.0f, 1.0f};
        const VkRect2D scissor{{0, 0}, {renderWidth, renderHeight}};
        VkPipelineViewportStateCreateInfo viewportState{};
        viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;
        const VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamic{};
        dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamicStates;

        VkPipelineRasterizationStateCreateInfo raster{};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        // The winding decides which faces the back and front entries of kCull remove.
        raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample{};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        // Vulkan's sample count bits equal the counts themselves, so 4 samples is the 4 bit. The
        // number has to match the attachments of renderPass.
        multisample.rasterizationSamples = VkSampleCountFlagBits(msaaApplied);
        VkPipelineDepthStencilStateCreateInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        depth.depthCompareOp = VK_COMPARE_OP_GREATER_OR_EQUAL;  // cleared to 0; larger is nearer
        VkPipelineColorBlendAttachmentState blend{};
        blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                               VK_COLOR_COMPONENT_A_BIT;
        blend.colorBlendOp = VK_BLEND_OP_ADD;
        // Alpha does not follow the blend mode: wherever blending is on, the result is source +
        // destination * (1 - source). Alpha 0.5 drawn over 0.5 gives 0.75.
        blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend.alphaBlendOp = VK_BLEND_OP_ADD;
        VkPipelineColorBlendStateCreateInfo blendState{};
        blendState.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blendState.attachmentCount = 1;
        blendState.pAttachments = &blend;

        VkGraphicsPipelineCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &input;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewportState;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blendState;
        info.pDynamicState = &dynamic;
        info.layout = pipelineLayout;
        info.renderPass = renderPass;
        info.subpass = 0;

        static const VkCullModeFlags kCull[3] = {VK_CULL_MODE_NONE, VK_CULL_MODE_BACK_BIT, VK_CULL_MODE_FRONT_BIT};
        // Done once ahead of the loop, and not for each pipeline; SetUpFxaa makes the same call
        // before its own pipeline.
        IdleQueueBeforeDriverObjects();
        for (uint32_t i = 0; i < VK_PIPELINE_COUNT; i++) {
            // An existing handle is never overwritten, which would leak it. From here the index is
            // decoded: 181 gives blend mode 1, depth test on, depth write off, cull entry 2 (37 /
            // 16) and vertex path 3 (181 / 48).
            if (!wanted[i] || pipelines[i]) continue;
            // Blend factors come from the table both back-ends share.
            const BLEND_FACTORS factors = GetBlendFactors(int32_t(i % 4));
            blend.blendEnable = factors.enabled ? VK_TRUE : VK_FALSE;
            blend.srcColorBlendFactor = ToVkBlendFactor(factors.source);
            blend.dstColorBlendFactor = ToVkBlendFactor(factors.destination);
            depth.depthTestEnable = (i & 4) ? VK_TRUE : VK_FALSE;
            depth.depthWriteEnable = (i & 8) ? VK_TRUE : VK_FALSE;
            raster.cullMode = kCull[(i % 48) / 16];
            // Must be set before the create call, which reads it through the specialization
            // pointer.
            vertexPath = int32_t(i / 48);
            // A null pipelineCache is valid and just means that nothing is cached. When creation
            // fails the entry is left null, so the index still counts as missing afterwards.
            CheckVkResult(vk.CreateGraphicsPipelines(device, pipelineCache, 1, &info, nullptr, &pipelines[i]),
                          "create graphics pipeline");
        }
    } catch (...) {
        // The fragment module is null if its own creation was what failed; the vertex module
        // always exists here.
        if (fragment) vk.DestroyShaderModule(device, fragment, nullptr);
        vk.DestroyShaderModule(device, vertex, nullptr);
        // The pipelines made before stay: earlier frames may still use them.
        throw;
    }
    // Vulkan needs the modules only while pipelines are being created, so they can go at once.
    vk.DestroyShaderModule(device, fragment, nullptr);
    vk.DestroyShaderModule(device, vertex, nullptr);
}

// FXAA ---------------------------------------------------------------------------

void VulkanBackend::SetUpFxaa() {
    VkFormatProperties format{};
    vk.GetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R8G8B8A8_UNORM, &format);
    // The format must support being written by the compute shader, being the source of a blit and
    // being sampled with linear filtering. All three bits are required together.
    const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT |
                                        VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    if (!computeQueue || (format.optimalTilingFeatures & needed) != needed) return;

    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Clamping makes samples beyond the border repeat the edge pixels instead of wrapping to the
    // opposite side.
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    CheckVkResult(vk.CreateSampler(device, &sampler, nullptr, &fxaaSampler), "FXAA sampler");

    VkDescriptorSetLayoutBinding bindings[2]{};
    // Binding 0 is the image read and binding 1 the image written. WriteFxaaDescriptors uses the
    // same numbers and types.
    bindings[0] = {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    bindings[1] = {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layout.bindingCount = 2;
    layout.pBindings = bindings;
    CheckVkResult(vk.CreateDescriptorSetLayout(device, &layout, nullptr, &fxaaLayout), "FXAA layout");

    // 16 bytes: the two floats and two 32-bit integers that RecordFxaaPass pushes. Both sizes must
    // change together.
    const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, 16};
    VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
    pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayoutInfo.setLayoutCount = 1;
    pipelineLayoutInfo.pSetLayouts = &fxaaLayout;
    pipelineLayoutInfo.pushConstantRangeCount = 1;
    pipelineLayoutInfo.pPushConstantRanges = &push;
    CheckVkResult(vk.CreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &fxaaPipelineLayout),
                  "FXAA pipeline layout");

    VkShaderModule module = CreateShaderModule(VK_SHADER_FXAA, "FXAA shader");
    VkComputePipelineCreateInfo pipeline{};
    pipeline.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipeline.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipeline.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipeline.stage.module = module;
    pipeline.stage.pName = "main";
    pipeline.layout = fxaaPipelineLayout;
    IdleQueueBeforeDriverObjects();
    // The result is checked only after the module is destroyed, so that a throw does not leak it.
    const VkResult created = vk.CreateComputePipelines(device, pipelineCache, 1, &pipeline, nullptr, &fxaaPipeline);
    vk.DestroyShaderModule(device, module, nullptr);
    CheckVkResult(created, "FXAA pipeline");

    // Room for two sets, each with one sampled and one storage image. WriteFxaaDescriptors
    // allocates at most one per frame slot and keeps it.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 2}};
    VkDescriptorPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool.maxSets = 2;
    pool.poolSizeCount = 2;
    pool.pPoolSizes = sizes;
    CheckVkResult(vk.CreateDescriptorPool(device, &pool, nullptr, &fxaaPool), "FXAA descriptor pool");
    // Set last, so the flag is true only when every object above was made.
    fxaaSupported = true;
}

// Allocates the slot's set on first use and afterwards only points it at the slot's current image
// views. Vulkan forbids updating a set that pending commands use, so the slot's earlier work must
// have finished.
void VulkanBackend::WriteFxaaDescriptors(VK_FRAME_SLOT& slot) {
    if (!slot.fxaaSet) {
        VkDescriptorSetAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        alloc.descriptorPool = fxaaPool;
        alloc.descriptorSetCount = 1;
        alloc.pSetLayouts = &fxaaLayout;
        CheckVkResult(vk.AllocateDescriptorSets(device, &alloc, &slot.fxaaSet), "FXAA descriptor");
    }
    // The layouts named here must be the ones the images are in at the dispatch; the first
    // barriers of RecordFxaaPass bring them there.
    const VkDescriptorImageInfo source{fxaaSampler, slot.target.colour.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo target{VK_NULL_HANDLE, slot.target.fxaa.view, VK_IMAGE_LAYOUT_GENERAL};
    VkWriteDescriptorSet writes[2]{};
    for (int k = 0; k < 2; k++) {
        writes[k].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[k].dstSet = slot.fxaaSet;
        writes[k].dstBinding = uint32_t(k);
        writes[k].descriptorCount = 1;
        writes[k].descriptorType = k == 0 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        writes[k].pImageInfo = k == 0 ? &source : &target;
    }
    vk.UpdateDescriptorSets(device, 2, writes, 0, nullptr);
}

// Records into cb the pass from slot 0's colour image to its FXAA image. It must run outside a
// render pass, and it expects the colour image in the transfer source layout. Afterwards the
// colour image is in the shader read layout and the FXAA image is ready as a transfer source.
void VulkanBackend::RecordFxaaPass(VkCommandBuffer cb) {
    const VK_FRAME_TARGET& t = slots[0].target;
    VkImageMemoryBarrier barriers[2]{};
    for (VkImageMemoryBarrier& b : barriers) {
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    }
    barriers[0].image = t.colour.image;
    barriers[0].oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barriers[0].newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barriers[0].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    barriers[0].dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barriers[1].image = t.fxaa.image;
    // An undefined old layout discards the previous contents, so no earlier state has to be
    // tracked; the dispatch spans the whole image again.
    barriers[1].oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barriers[1].newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barriers[1].dstAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    // The compute shader waits for colour output and transfers, so it cannot sample the image
    // before rendering into it is complete.
    vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                          VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 2, barriers);
    vk.CmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, fxaaPipeline);
    vk.CmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, fxaaPipelineLayout, 0, 1, &slots[0].fxaaSet, 0,
                             nullptr);
    struct {
        float texel[2];
        int32_t size[2];
    } params = {{1.0f / float(renderWidth), 1.0f / float(renderHeight)}, {int32_t(renderWidth), int32_t(renderHeight)}};
    vk.CmdPushConstants(cb, fxaaPipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof params, &params);
    // Group counts are rounded up for groups of 8 by 8 pixels, so a partial group at the edge is
    // still run: a width of 1366 gives 171 groups, which cover 1368 pixels.
    vk.CmdDispatch(cb, (renderWidth + 7) / 8, (renderHeight + 7) / 8, 1);
    // Reuses the second barrier, whose image and subresource range still apply. Only layouts and
    // access masks change, making the shader's writes visible to the transfer that reads them
    // next.
    VkImageMemoryBarrier& out = barriers[1];
    out.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
    out.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    out.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    out.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                          nullptr, 1, &out);
}
