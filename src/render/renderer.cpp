/*
 * Passes graphics calls on to one back-end, which is looked up again at each call, so installing
 * OpenGL redirects later calls at once. Functions with a facade parameter work on that facade,
 * while the texture handle, retained geometry and queued update functions work on gRenderer, which
 * must be set before them. Both routes end in GetActiveBackend, which owns the choice between the
 * two slots. Texture handles are counted here, and the owner of the last reference triggers the
 * release callback and the deletion.
 */
#include "render/renderer.h"

#include "platform/env_switch.h"

#include <stdexcept>

namespace {

// Checks the pointer here and leaves the empty slots to GetActiveBackend, so both cases raise the
// same error. The reference is good only while the slots stay unchanged, so fetch it for each
// operation instead of keeping it.
RenderBackend& CurrentBackend() {
    if (!gRenderer) throw std::runtime_error("No renderer");
    return GetActiveBackend(*gRenderer);
}

}  // namespace

// Takes ownership of the back-end and leaves the OpenGL slot empty. A null argument is accepted;
// the first operation that needs a back-end then throws.
RendererFacade CreateRendererFacade(std::unique_ptr<RenderBackend> vulkan) {
    RendererFacade facade;
    facade.vulkan = std::move(vulkan);
    return facade;
}

// Each back-end is shut down while its object still exists, then deleted. Empty slots are skipped,
// so a second call on the same facade does nothing.
void DestroyRenderer(RendererFacade& facade) {
    if (facade.vulkan) {
        facade.vulkan->Shutdown();
        facade.vulkan.reset();
    }
    if (facade.gl) {
        facade.gl->Shutdown();
        facade.gl.reset();
    }
    // Another facade may be the current one, and it must stay current when this one goes.
    if (gRenderer == &facade) gRenderer = nullptr;
}

// The new back-end is in its slot before the old one shuts down, so a lookup during that shutdown
// already finds the new one. The Vulkan slot is left alone, and a null argument makes it active
// again.
void InstallOpenGlBackend(RendererFacade& facade, std::unique_ptr<RenderBackend> gl) {
    std::unique_ptr<RenderBackend> previous = std::move(facade.gl);
    facade.gl = std::move(gl);
    if (previous) previous->Shutdown();
}

// OpenGL wins when both slots are filled. GetRendererKind and IsVulkanActive test the slots with
// the same priority, so change all three together.
RenderBackend& GetActiveBackend(RendererFacade& facade) {
    if (facade.gl) return *facade.gl;
    if (!facade.vulkan) throw std::runtime_error("No renderer");
    return *facade.vulkan;
}

bool IsVulkanActive() { return gRenderer && !gRenderer->gl && gRenderer->vulkan; }

// Answers RENDERER_KIND_NONE for an empty facade, where GetActiveBackend would throw.
int32_t GetRendererKind(const RendererFacade& facade) {
    if (facade.gl) return RENDERER_KIND_OPENGL;
    return facade.vulkan ? RENDERER_KIND_VULKAN : RENDERER_KIND_NONE;
}

const char* GetRendererDeviceName(RendererFacade& facade) { return GetActiveBackend(facade).DeviceName(); }
int32_t GetMaxMsaaSamples(RendererFacade& facade) { return GetActiveBackend(facade).MaxMsaaSamples(); }
float GetMaxAnisotropy(RendererFacade& facade) { return GetActiveBackend(facade).MaxAnisotropy(); }
bool IsFxaaSupported(RendererFacade& facade) { return GetActiveBackend(facade).FxaaSupported(); }
bool IsSoftwareAnisotropyAllowed() { return IsEnvSwitchSet("KESTRUNE_SOFTWARE_ANISOTROPY"); }

void SetVsync(RendererFacade& facade, bool on) { GetActiveBackend(facade).SetVsync(on); }

void SetVirtualCanvasSize(RendererFacade& facade, float width, float height) {
    GetActiveBackend(facade).SetVirtualCanvasSize(width, height);
}

void ResizeRenderer(RendererFacade& facade, int32_t width, int32_t height) {
    // The back-end requires non-zero sizes, so 0 x 720 is dropped and the previous size stays. The
    // test comes before the lookup, so such a call does not throw on an empty facade either.
    if (width == 0 || height == 0) return;
    GetActiveBackend(facade).Resize(width, height);
}

void SetAntiAliasing(RendererFacade& facade, uint32_t samples, bool fxaa) {
    GetActiveBackend(facade).SetAntiAliasing(samples, fxaa);
}

void SetTextureFiltering(RendererFacade& facade, bool trilinear, float anisotropy) {
    GetActiveBackend(facade).SetTextureFiltering(trilinear, anisotropy);
}

void SetFrameClearColour(RendererFacade& facade, uint32_t rgb) {
    GetActiveBackend(facade).SetFrameClearColour(rgb);
}

uint32_t CreateRendererTexture(RendererFacade& facade, uint32_t width, uint32_t height,
                               const uint8_t* rgba, bool dynamic, bool alphaMipmaps) {
    return GetActiveBackend(facade).CreateTexture(width, height, rgba, dynamic, alphaMipmaps);
}

// Asks for a non-dynamic texture. The caller owns the one reference and gives it back through
// ReleaseTextureHandle.
TextureHandle* CreateTextureHandle(uint32_t width, uint32_t height, const uint8_t* rgba,
                                   bool texelCoordinates, bool alphaMipmaps) {
    if (!gRenderer) throw std::runtime_error("No renderer");
    // The texture is made first: when that fails no handle exists to free.
    const uint32_t id = CreateRendererTexture(*gRenderer, width, height, rgba, false, alphaMipmaps);
    TextureHandle* handle = new TextureHandle{};
    handle->release = nullptr;
    handle->id = id;
    handle->width = width;
    handle->height = height;
    handle->texelCoordinates = texelCoordinates ? 1 : 0;
    handle->repeat = 0;
    handle->references = 1;
    return handle;
}

int32_t ReleaseTextureHandle(TextureHandle* handle) {
    if (!handle) return 0;
    const int32_t remaining = --handle->references;
    // With two references the first release returns 1 and the second destroys the handle. The
    // callback runs before the delete so that it can still read the id, and it must not free the
    // handle itself.
    if (remaining <= 0) {
        if (handle->release) handle->release(handle);
        delete handle;
        return 0;
    }
    return remaining;
}

// The size comes from the handle, so rgba must hold width * height * 4 bytes: 8192 for a 64 x 32
// texture. A null handle throws here, while ReleaseTextureHandle accepts one.
void UpdateDynamicTexture(TextureHandle* handle, const uint8_t* rgba) {
    RenderBackend& backend = CurrentBackend();
    if (!handle) throw std::runtime_error("Invalid dynamic texture");
    backend.UpdateDynamicTexture(handle->id, handle->width, handle->height, rgba);
}

uint32_t CreateRetainedGeometry(const std::vector<DrawVertex>& vertices) {
    return CurrentBackend().CreateRetainedGeometry(vertices);
}

void UpdateRetainedGeometry(uint32_t id, const std::vector<DrawVertex>& vertices) {
    CurrentBackend().UpdateRetainedGeometry(id, vertices);
}

void ReleaseRetainedGeometry(uint32_t id) {
    // Returns quietly so that owners of geometry can still release it after the renderer is gone.
    if (!gRenderer) return;
    GetActiveBackend(*gRenderer).ReleaseRetainedGeometry(id);
}

void ResolveRetainedBatch(DrawBatch& batch) { CurrentBackend().ResolveRetainedBatch(batch); }

void BuildRetainedDrawPackets(std::vector<DrawBatch>& batches) {
    CurrentBackend().BuildRetainedDrawPackets(batches);
}

void ApplyQueuedGeometryUpdates() { CurrentBackend().ApplyQueuedGeometryUpdates(); }

void RenderFrame(RendererFacade& facade, const std::vector<DrawVertex>& vertices,
                 const std::vector<DrawBatch>& batches) {
    GetActiveBackend(facade).RenderFrame(vertices, batches);
}

bool PresentFrame(RendererFacade& facade) { return GetActiveBackend(facade).PresentFrame(); }

void GetRenderFrameSize(RendererFacade& facade, int32_t& width, int32_t& height) {
    GetActiveBackend(facade).GetFrameSize(width, height);
}

// Fills the caller's buffer and returns that same buffer, so its storage can be reused from frame
// to frame.
std::vector<uint8_t>& ReadFramePixels(RendererFacade& facade, std::vector<uint8_t>& out) {
    GetActiveBackend(facade).ReadFramePixels(out);
    return out;
}
