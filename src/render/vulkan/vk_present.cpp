// Presentation: the rendered image is blitted onto a swapchain image of the
// window's surface; and the read-back of the last rendered frame.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "devtools/section_profiler.h"
#include "render/vulkan/vulkan_backend.h"

namespace {

// Reports 0 x 0 for a minimized window, since SDL can go on returning the size the window had
// before. PresentFrame takes a zero size as nothing to present. It is the fallback when no
// clientSize callback is set.
void SdlClientSize(void* window, int32_t* width, int32_t* height) {
    SDL_Window* w = static_cast<SDL_Window*>(window);
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) {
        *width = *height = 0;
        return;
    }
    SDL_GetWindowSize(w, width, height);
}

// A currentExtent width of 0xFFFFFFFF means the surface leaves its size to the swapchain; any
// other value is binding and the client size is ignored. In the free case each side is clamped on
// its own: a client width of 5000 against a maximum of 4096 gives 4096.
VkExtent2D ChooseExtent(const VkSurfaceCapabilitiesKHR& caps, uint32_t width, uint32_t height) {
    if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
    return {std::clamp(width, caps.minImageExtent.width, caps.maxImageExtent.width),
            std::clamp(height, caps.minImageExtent.height, caps.maxImageExtent.height)};
}

}  // namespace

// The GPU must be done with the semaphores and images before this runs; RecreateSwapchain waits
// for the device first. The images belong to the swapchain, so their handles are just dropped.
// Everything is reset to empty, so a second call finds nothing left to destroy.
void VulkanBackend::DestroySwapchain() {
    for (VkSemaphore s : presentSemaphores) vk.DestroySemaphore(device, s, nullptr);
    presentSemaphores.clear();
    swapchainImages.clear();
    if (swapchain) vk.DestroySwapchainKHR(device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
    swapchainExtent = {0, 0};
}

// Replaces the swapchain, its image list and the semaphores, one per image. The client size
// matters only when the surface does not dictate an extent.
void VulkanBackend::RecreateSwapchain(const VkSurfaceCapabilitiesKHR&, uint32_t clientWidth, uint32_t clientHeight) {
    CheckVkResult(vk.DeviceWaitIdle(device), "resize wait");
    VkSurfaceCapabilitiesKHR caps{};
    CheckVkResult(vk.GetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &caps),
                  "refresh surface capabilities");
    // The fresh values are stored because PresentFrame derives its extent from this member. With
    // stale ones it would keep seeing a difference from swapchainExtent and rebuild on later
    // frames.
    surfaceCapabilities = caps;
    const VkExtent2D extent = ChooseExtent(caps, clientWidth, clientHeight);

    uint32_t formatCount = 0;
    CheckVkResult(vk.GetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &formatCount, nullptr),
                  "surface formats");
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    if (formatCount)
        CheckVkResult(vk.GetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &formatCount, formats.data()),
                      "surface formats");
    if (formats.empty()) throw std::runtime_error("No surface format");
    // The first reported format is the fallback when B8G8R8A8_UNORM is not offered. Its colour
    // space travels with it, as the two are only valid as a reported pair.
    VkSurfaceFormatKHR format = formats[0];
    for (const VkSurfaceFormatKHR& f : formats)
        if (f.format == VK_FORMAT_B8G8R8A8_UNORM) {
            format = f;
            break;
        }
    // The swapchain images are filled by a blit and not rendered to, so transfer destination is
    // the one usage they need.
    if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT))
        throw std::runtime_error("Surface does not support transfer presentation");
    // One image above the minimum leaves a spare while the others are held for display. A
    // maxImageCount of 0 means no upper limit: minimum 2 with maximum 0 gives 3, minimum 2 with
    // maximum 2 stays at 2.
    uint32_t images = caps.minImageCount + 1;
    if (caps.maxImageCount != 0) images = std::min(images, caps.maxImageCount);

    // FIFO is the one mode every Vulkan surface must support, so it needs no query and remains the
    // choice when nothing better is offered.
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    if (!vsync && vk.GetPhysicalDeviceSurfacePresentModesKHR) {
        uint32_t count = 0;
        CheckVkResult(vk.GetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count, nullptr),
                      "present modes");
        std::vector<VkPresentModeKHR> modes(count);
        if (count)
            CheckVkResult(vk.GetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count, modes.data()),
                          "present modes");
        auto offered = [&](VkPresentModeKHR m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
        // Mailbox comes first because it replaces the queued image without tearing; immediate also
        // avoids waiting for vertical blank but may tear.
        if (offered(VK_PRESENT_MODE_MAILBOX_KHR)) mode = VK_PRESENT_MODE_MAILBOX_KHR;
        else if (offered(VK_PRESENT_MODE_IMMEDIATE_KHR)) mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
    if (std::getenv("KESTRUNE_PROFILE_DETAIL")) {
        std::printf("VULKAN_PRESENT mode=%u images=%u\n", unsigned(mode), images);
        std::fflush(stdout);
    }

    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface;
    info.minImageCount = images;
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = mode;
    info.clipped = VK_TRUE;
    // The old swapchain is handed over so the driver can reuse its resources, which is why
    // DestroySwapchain may only run after the create call. On first use the handle is null.
    info.oldSwapchain = swapchain;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    CheckVkResult(vk.CreateSwapchainKHR(device, &info, nullptr, &created), "create swapchain");
    DestroySwapchain();
    swapchain = created;
    swapchainExtent = extent;

    uint32_t count = 0;
    // The driver may create more images than minImageCount asked for, so the image list and the
    // semaphores are sized from the count it returns.
    CheckVkResult(vk.GetSwapchainImagesKHR(device, swapchain, &count, nullptr), "swapchain images");
    swapchainImages.resize(count);
    CheckVkResult(vk.GetSwapchainImagesKHR(device, swapchain, &count, swapchainImages.data()), "swapchain images");
    VkSemaphoreCreateInfo semaphore{};
    semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // Null handles first: if a creation fails partway, DestroySwapchain can still walk the list,
    // as destroying a null semaphore does nothing.
    presentSemaphores.assign(count, VK_NULL_HANDLE);
    for (VkSemaphore& s : presentSemaphores)
        CheckVkResult(vk.CreateSemaphore(device, &semaphore, nullptr, &s), "image presentation semaphore");
}

// Takes the frame from client size through capabilities and swapchain to acquire, blit, submit and
// present. True means the present call reported plain success; false covers a window without area
// and a swapchain that had to be rebuilt after acquire or present.
bool VulkanBackend::PresentFrame() {
    static SectionProfiler5 profiler("presentation", "surface", "acquire", "commands", "submit", "driver");
    profiler.BeginFrame();
    if (!surface) throw std::runtime_error("No presentation window");
    int32_t clientW = 0, clientH = 0;
    (clientSize ? clientSize : SdlClientSize)(window, &clientW, &clientH);
    // Nothing can be shown, but a recorded frame is still finished so that it does not stay
    // pending.
    if (clientW <= 0 || clientH <= 0) {
        FinishWaitingFrame();
        return false;
    }
    // Capabilities are queried again only when the client size differs from that of the last query
    // or the swapchain is marked dirty, which spares a driver call on ordinary frames.
    if (!capabilitiesValid || uint32_t(clientW) != capabilitiesWidth || uint32_t(clientH) != capabilitiesHeight ||
        swapchainDirty) {
        CheckVkResult(vk.GetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &surfaceCapabilities),
                      "surface capabilities");
        capabilitiesValid = true;
        capabilitiesWidth = uint32_t(clientW);
        capabilitiesHeight = uint32_t(clientH);
    }
    const VkExtent2D extent = ChooseExtent(surfaceCapabilities, uint32_t(clientW), uint32_t(clientH));
    if (extent.width == 0 || extent.height == 0) return false;
    if (!swapchain || extent.width != swapchainExtent.width || extent.height != swapchainExtent.height ||
        swapchainDirty) {
        RecreateSwapchain(surfaceCapabilities, uint32_t(clientW), uint32_t(clientH));
        swapchainDirty = false;
    }
    VK_FRAME_SLOT& slot = slots[0];
    if (!slot.acquire) {
        VkSemaphoreCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        CheckVkResult(vk.CreateSemaphore(device, &info, nullptr, &slot.acquire), "acquire semaphore");
    }
    // Without a recorded frame the last image is shown again.
    if (!frameWaiting) BeginOneTimeCommands();
    profiler.EndSection(0);
    uint32_t index = 0;
    // With an unlimited timeout the call blocks until an image is available, so timeout results
    // need no handling.
    const VkResult acquired = vk.AcquireNextImageKHR(device, swapchain, UINT64_MAX, slot.acquire, VK_NULL_HANDLE, &index);
    profiler.EndSection(1);
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
        // No image was acquired, but the command buffer is open and may hold a rendered frame. It
        // is submitted without a blit, before the swapchain is replaced. The failed acquire leaves
        // the semaphore unsignalled, so the next call can use it again.
        frameWaiting = false;
        SubmitOneTimeCommands();
        RecreateSwapchain(surfaceCapabilities, uint32_t(clientW), uint32_t(clientH));
        return false;
    }
    // Suboptimal still delivers an image and signals the semaphore, so the frame goes on; the
    // result of the present call decides about rebuilding.
    if (acquired != VK_SUBOPTIMAL_KHR) CheckVkResult(acquired, "acquire swapchain image");
    frameWaiting = false;

    VkCommandBuffer cb = slot.commands;
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = swapchainImages[index];
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Undefined as the old layout discards the previous contents, which is fine because the blit
    // covers the whole image.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                          nullptr, 1, &barrier);
    VkImageBlit blit{};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // The first offsets stay zero, so the full render area is stretched over the full swapchain
    // image. 1280 x 720 onto 1920 x 1080 scales by 1.5; differing aspect ratios distort the
    // picture.
    blit.srcOffsets[1] = {int32_t(renderWidth), int32_t(renderHeight), 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstOffsets[1] = {int32_t(extent.width), int32_t(extent.height), 1};
    const VkImage source = fxaaFrame && slot.target.fxaa.image ? slot.target.fxaa.image : slot.target.colour.image;
    vk.CmdBlitImage(cb, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, swapchainImages[index],
                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // No destination access is needed: the present call makes the image visible to the
    // presentation engine through its semaphore wait.
    barrier.dstAccessMask = 0;
    vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                          nullptr, 1, &barrier);
    // The buffer is ended and submitted here and not through SubmitOneTimeCommands, because this
    // submit carries semaphores. The open flag therefore has to be cleared by hand.
    oneTimeOpen = false;
    CheckVkResult(vk.EndCommandBuffer(cb), "end presentation commands");
    profiler.EndSection(2);

    // A fence must be unsignalled when it is passed to a submit.
    CheckVkResult(vk.ResetFences(device, 1, &slot.fence), "reset frame fence");
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &slot.acquire;
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    submit.signalSemaphoreCount = 1;
    // Chosen by image index and not by frame slot: presentation may hold the semaphore until that
    // same image is acquired again.
    submit.pSignalSemaphores = &presentSemaphores[index];
    CheckVkResult(vk.QueueSubmit(queue, 1, &submit, slot.fence), "submit presentation");
    slot.submitted = true;
    frameSubmitted = true;
    profiler.EndSection(3);

    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &presentSemaphores[index];
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain;
    present.pImageIndices = &index;
    const VkResult presented = vk.QueuePresentKHR(queue, &present);
    if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR) {
        RecreateSwapchain(surfaceCapabilities, uint32_t(clientW), uint32_t(clientH));
        return false;
    }
    CheckVkResult(presented, "present");
    profiler.EndSection(4);
    profiler.EndFrame();
    return true;
}

// Copies the current slot's image into out as tightly packed rows, four bytes per pixel, in the
// image's own channel order. The previous contents of out are replaced.
void VulkanBackend::ReadFramePixels(std::vector<uint8_t>& out) {
    if (!device) throw std::runtime_error("Renderer not initialized");
    // A waiting frame uses the same slot's command buffer, so it must be finished before one-time
    // commands are begun.
    FinishWaitingFrame();
    // Widening the first factor keeps the product in 64 bits. 1920 x 1080 gives 8294400 bytes.
    const VkDeviceSize bytes = VkDeviceSize(renderWidth) * renderHeight * 4;
    VK_BUFFER& readback = slots[0].streams[VK_STREAM_READBACK];
    if (!readback.buffer) readback = CreateBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, false);
    BeginOneTimeCommands();
    VkCommandBuffer cb = slots[0].commands;
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {renderWidth, renderHeight, 1};
    const VK_FRAME_TARGET& t = slots[0].target;
    const VkImage source = fxaaFrame && t.fxaa.image ? t.fxaa.image : t.colour.image;
    vk.CmdCopyImageToBuffer(cb, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &region);
    // Completion of the submit alone does not make the copied bytes visible to the CPU; this
    // barrier to the host stage does.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vk.CmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0,
                          nullptr);
    SubmitOneTimeCommands();
    void* mapped = nullptr;
    CheckVkResult(vk.MapMemory(device, readback.memory, 0, VK_WHOLE_SIZE, 0, &mapped), "read pixels");
    out.resize(size_t(bytes));
    std::memcpy(out.data(), mapped, size_t(bytes));
    vk.UnmapMemory(device, readback.memory);
}
