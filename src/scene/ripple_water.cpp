/*
 * Paints wave heights into one image per ripple slot and copies each image to a dynamic texture.
 * UploadRippleTexture has to run first for a slot, because it sizes the image and makes the
 * texture that StepRippleSimulation needs. The texture is reference counted: the slot holds one
 * reference and the texture page that shows it holds another.
 */
#include "scene/ripple_water.h"

#include <algorithm>
#include <stdexcept>

#include "render/draw_list.h"
#include "render/renderer.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"

std::array<RippleSlot, RIPPLE_SLOT_COUNT> gRippleSlots;

namespace {

constexpr size_t kImageBytes = size_t(RIPPLE_CELLS) * 4;

void ClearToGrey(std::vector<uint8_t>& image)
{
    // Every byte is set first, then each fourth one, the alpha, is made opaque. The grey matches
    // RippleShade of height 0, so a fresh image shows flat water.
    image.assign(kImageBytes, 128);
    for (size_t i = 3; i < kImageBytes; i += 4) image[i] = 255;
}

TextureHandle* CreateRippleTexture(const std::vector<uint8_t>& image)
{
    if (!gRenderer) throw std::runtime_error("No renderer");
    const uint32_t id = CreateRendererTexture(*gRenderer, RIPPLE_SIZE, RIPPLE_SIZE, image.data(), true, false);
    TextureHandle* handle = new TextureHandle{};
    handle->release = nullptr;
    handle->id = id;
    handle->width = RIPPLE_SIZE;
    handle->height = RIPPLE_SIZE;
    handle->texelCoordinates = 0;
    handle->repeat = 0;
    handle->references = 1;
    return handle;
}

} // namespace

uint8_t RippleShade(float height)
{
    // A height of 0.5 gives 192 and -0.25 gives 96; 1.0 gives 256, which is held to 255.
    const int shade = int(128.0f + height * 128.0f);   // truncated toward zero
    return uint8_t(std::clamp(shade, 0, 255));
}

void UploadRippleTexture(RIPPLE& ripple)
{
    // A negative slot turns into a huge index, so at() throws before the page table below is
    // indexed with it.
    RippleSlot& slot = gRippleSlots.at(size_t(uint32_t(ripple.slot)));
    if (slot.image.empty() || ripple.mode != 0) ClearToGrey(slot.image);
    if (!slot.texture) slot.texture = CreateRippleTexture(slot.image);
    else UpdateDynamicTexture(slot.texture, slot.image.data());

    TEXTURE_PAGE& page = gTexturePages[ripple.slot];
    if (page.texture != slot.texture) {
        ReleaseTextureHandle(page.texture);
        ++slot.texture->references;
        page.texture = slot.texture;
    }
    page.width = RIPPLE_SIZE;
    page.height = RIPPLE_SIZE;
    page.used = 1;
}

void StepRippleSimulation(RIPPLE& ripple)
{
    RippleSlot& slot = gRippleSlots.at(size_t(uint32_t(ripple.slot)));
    if (!slot.texture) throw std::runtime_error("Uninitialized ripple texture");

    float* w = ripple.current;
    const float* r = ripple.previous;
    uint8_t* image = slot.image.data();
    for (int y = 1; y < ripple.height - 1; ++y)
        for (int x = 1; x < ripple.width - 1; ++x) {
            const int i = y * RIPPLE_SIZE + x;
            // With four neighbours at 0.2 and an old height of 0.1 this gives (0.4 - 0.1) * 0.95 =
            // 0.285. Only `previous` supplies neighbours, so overwriting `current` in place is
            // independent of scan order.
            const float next = ((r[i - 1] + r[i + 1] + r[i - RIPPLE_SIZE] + r[i + RIPPLE_SIZE]) * 0.5f - w[i]) * 0.95f;
            w[i] = next;
            const int u = ripple.uOffset + x, v = ripple.vOffset + y;
            if (u < 0 || u >= RIPPLE_SIZE || v < 0 || v >= RIPPLE_SIZE) throw std::runtime_error("Ripple atlas bounds");
            uint8_t* pixel = image + (size_t(v) * RIPPLE_SIZE + size_t(u)) * 4;
            pixel[0] = pixel[1] = pixel[2] = RippleShade(next);
            pixel[3] = 255;
        }
    UpdateDynamicTexture(slot.texture, slot.image.data());
    ++gRippleUpdateCount;
}

void ReleaseRippleSlots()
{
    for (RippleSlot& slot : gRippleSlots) {
        ReleaseTextureHandle(slot.texture);
        slot.texture = nullptr;
        slot.image.clear();
        slot.image.shrink_to_fit();
    }
}
