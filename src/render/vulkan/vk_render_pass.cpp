// The render pass, the frame target it renders into, the two texture samplers
// and the applying of changed quality settings between frames.
#include "render/vulkan/vulkan_backend.h"

// Builds the single-subpass render pass for the current msaaApplied. Attachment 0 is the drawn
// colour, 1 the depth and 2 the resolved colour, which is counted only with multisampling.
// CreateFrameTarget must supply its views in this order and number, so the two methods have to
// change together.
void VulkanBackend::CreateRenderPass() {
    // The Vulkan sample flags have the value of their count, 4 samples being 4, so the cast holds
    // for the powers of two that Vulkan defines.
    const VkSampleCountFlagBits samples = VkSampleCountFlagBits(msaaApplied);
    const bool msaa = msaaApplied > 1;
    VkAttachmentDescription attachments[3]{};
    attachments[0].format = VK_FORMAT_R8G8B8A8_UNORM;
    attachments[0].samples = samples;
    attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // An undefined starting layout lets the driver drop the old contents, which is fine because
    // the attachment is cleared on load. A new image thus needs no transition before its first
    // pass.
    attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Without multisampling this attachment is the finished picture and leaves the pass ready to
    // be copied from. With it, the resolve attachment takes that role.
    attachments[0].finalLayout = msaa ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    attachments[1].format = VK_FORMAT_D32_SFLOAT;
    attachments[1].samples = samples;
    attachments[1].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Depth is needed only inside the pass, so its contents are not kept afterwards.
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    attachments[2].format = VK_FORMAT_R8G8B8A8_UNORM;
    attachments[2].samples = VK_SAMPLE_COUNT_1_BIT;
    // The resolve writes over this image, so loading or clearing it first would be wasted work.
    attachments[2].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[2].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[2].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[2].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[2].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[2].finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;

    const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference resolve{2, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour;
    subpass.pResolveAttachments = msaa ? &resolve : nullptr;
    subpass.pDepthStencilAttachment = &depth;

    VkSubpassDependency dependencies[2]{};
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    dependencies[0].dstStageMask =
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].dstAccessMask =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // Makes the colour writes, resolve included, finish and become visible before a later transfer
    // reads the image. Resolves count as colour attachment output in Vulkan, so that stage covers
    // both cases.
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = msaa ? 3 : 2;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    CheckVkResult(vk.CreateRenderPass(device, &info, nullptr, &renderPass), "create render pass");
    renderPassAttachments = info.attachmentCount;
}

// Creates the images at render size, then the framebuffer over them. The framebuffer comes last,
// so a non-null handle means the target is complete; EnsureFrameSlot relies on that. The render
// pass must already exist and match msaaApplied.
void VulkanBackend::CreateFrameTarget(VK_FRAME_SLOT& slot) {
    VK_FRAME_TARGET& t = slot.target;
    const bool msaa = msaaApplied > 1;
    try {
        VkImageUsageFlags colourUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        // Image usage is fixed at creation, so switching FXAA on or off needs a new target;
        // ApplyGraphicsSettings drops the old ones for this reason.
        if (fxaaApplied) colourUsage |= VK_IMAGE_USAGE_SAMPLED_BIT;
        // Single-sampled in both modes: it is drawn to directly or receives the resolve.
        t.colour = CreateImage(renderWidth, renderHeight, VK_FORMAT_R8G8B8A8_UNORM, colourUsage,
                               VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_SAMPLE_COUNT_1_BIT);
        // Depth must have the same sample count as the colour it is drawn with, so it follows
        // msaaApplied.
        t.depth = CreateImage(renderWidth, renderHeight, VK_FORMAT_D32_SFLOAT,
                              VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT, 1,
                              VkSampleCountFlagBits(msaaApplied));
        if (fxaaApplied) {
            t.fxaa = CreateImage(renderWidth, renderHeight, VK_FORMAT_R8G8B8A8_UNORM,
                                 VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                                 1, VK_SAMPLE_COUNT_1_BIT);
            WriteFxaaDescriptors(slot);
        }
        if (msaa)
            t.msaaColour = CreateImage(renderWidth, renderHeight, VK_FORMAT_R8G8B8A8_UNORM,
                                       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT,
                                       VK_IMAGE_ASPECT_COLOR_BIT, 1, VkSampleCountFlagBits(msaaApplied));
        // Same order as the attachments of the render pass. Without multisampling the third entry
        // is filled but not counted.
        const VkImageView views[3] = {msaa ? t.msaaColour.view : t.colour.view, t.depth.view, t.colour.view};
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = renderPass;
        info.attachmentCount = msaa ? 3 : 2;
        info.pAttachments = views;
        info.width = renderWidth;
        info.height = renderHeight;
        info.layers = 1;
        CheckVkResult(vk.CreateFramebuffer(device, &info, nullptr, &t.framebuffer), "frame target");
    } catch (...) {
        // Works on a half-built target because handles still null are skipped; the first error is
        // then passed on.
        DestroyFrameTarget(slot);
        throw;
    }
}

// Both samplers come from one description and differ only in address mode, so filter and
// anisotropy changes reach both.
void VulkanBackend::CreateSamplers() {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = trilinearApplied ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // A value of 1 or less turns anisotropic filtering off, and Vulkan then ignores maxAnisotropy.
    info.anisotropyEnable = anisotropyApplied > 1.0f ? VK_TRUE : VK_FALSE;
    info.maxAnisotropy = anisotropyApplied;
    info.minLod = 0.0f;
    // Far above the level count of a real mip chain, so the limit never cuts off the smaller
    // levels.
    info.maxLod = 1000.0f;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    CheckVkResult(vk.CreateSampler(device, &info, nullptr, &repeatSampler), "create repeat sampler");
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    CheckVkResult(vk.CreateSampler(device, &info, nullptr, &clampSampler), "create clamp sampler");
}

// The device must no longer use the samplers. Clearing the handles makes a second call do nothing.
void VulkanBackend::DestroySamplers() {
    if (repeatSampler) vk.DestroySampler(device, repeatSampler, nullptr);
    if (clampSampler) vk.DestroySampler(device, clampSampler, nullptr);
    repeatSampler = clampSampler = VK_NULL_HANDLE;
}

// Empties the entries but keeps the array, so the indices used while recording still point to the
// same places.
void VulkanBackend::DestroyGraphicsPipelines() {
    for (VkPipeline& p : pipelines) {
        if (p) vk.DestroyPipeline(device, p, nullptr);
        p = VK_NULL_HANDLE;
    }
}

// Brings the applied settings in line with the requested ones and returns at once when they
// already agree. Anti-aliasing and sampling are handled apart, so a filter change keeps the render
// pass and pipelines.
void VulkanBackend::ApplyGraphicsSettings() {
    const bool antiAliasing = msaaRequested != msaaApplied || fxaaRequested != fxaaApplied;
    const bool sampling = trilinearRequested != trilinearApplied || anisotropyRequested != anisotropyApplied;
    if (!antiAliasing && !sampling) return;
    // Work from either frame slot may still use the objects destroyed below, so the whole device
    // has to be idle first.
    CheckVkResult(vk.DeviceWaitIdle(device), "graphics settings wait");
    if (antiAliasing) {
        // The frame target and the pipelines follow on the next frame.
        for (VK_FRAME_SLOT& slot : slots) DestroyFrameTarget(slot);
        DestroyGraphicsPipelines();
        if (renderPass) vk.DestroyRenderPass(device, renderPass, nullptr);
        renderPass = VK_NULL_HANDLE;
        // Set before CreateRenderPass, which reads msaaApplied to choose samples and attachment
        // count.
        msaaApplied = msaaRequested;
        fxaaApplied = fxaaRequested;
        CreateRenderPass();
    }
    if (sampling) {
        // Likewise stored before CreateSamplers reads them.
        trilinearApplied = trilinearRequested;
        anisotropyApplied = anisotropyRequested;
        DestroySamplers();
        CreateSamplers();
        for (VK_TEXTURE& t : textures) WriteTextureDescriptors(t);
        // Both slots' bindless tables hold descriptors of the destroyed samplers.
        slots[0].bindlessRewrite = slots[1].bindlessRewrite = true;
    }
    slots[0].changeCounter++;
    slots[1].changeCounter++;
    settingsChanges++;
}
