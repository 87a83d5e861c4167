// The renderer facade: every graphics operation of the program goes through it
// to the active back-end (the OpenGL back-end when one is installed, else the
// back-end in the Vulkan slot; "No renderer" when both are empty). It also
// hands out reference-counted texture handles.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "render/draw_list.h"

// A rendering back-end. Texture ids index the back-end's texture table in
// creation order; id 0 is the 1x1 opaque white texture made at start-up. Ids are
// never reused while the back-end lives. Capability queries before start-up
// return the constructor defaults (1 sample, anisotropy 1, no FXAA).
class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    // Releases every device object (called by DestroyRenderer before deletion).
    virtual void Shutdown() = 0;

    virtual const char* DeviceName() = 0;
    virtual int32_t MaxMsaaSamples() = 0;
    virtual float MaxAnisotropy() = 0;
    virtual bool FxaaSupported() = 0;

    virtual void SetVsync(bool on) = 0;
    virtual void SetVirtualCanvasSize(float width, float height) = 0;
    virtual void Resize(int32_t width, int32_t height) = 0;  // both non-zero
    virtual void SetAntiAliasing(uint32_t samples, bool fxaa) = 0;
    virtual void SetTextureFiltering(bool trilinear, float anisotropy) = 0;
    virtual void SetFrameClearColour(uint32_t rgb) = 0;      // 0x00RRGGBB

    // rgba: width * height * 4 bytes, top row first.
    virtual uint32_t CreateTexture(uint32_t width, uint32_t height, const uint8_t* rgba,
                                   bool dynamic, bool alphaMipmaps) = 0;
    virtual void UpdateDynamicTexture(uint32_t id, uint32_t width, uint32_t height,
                                      const uint8_t* rgba) = 0;

    virtual uint32_t CreateRetainedGeometry(const std::vector<DrawVertex>& vertices) = 0;
    virtual void UpdateRetainedGeometry(uint32_t id, const std::vector<DrawVertex>& vertices) = 0;
    virtual void ReleaseRetainedGeometry(uint32_t id) = 0;   // queued until ApplyQueuedGeometryUpdates
    virtual void ResolveRetainedBatch(DrawBatch& batch) = 0;
    virtual void BuildRetainedDrawPackets(std::vector<DrawBatch>& batches) = 0;
    virtual void ApplyQueuedGeometryUpdates() = 0;

    virtual void RenderFrame(const std::vector<DrawVertex>& vertices,
                             const std::vector<DrawBatch>& batches) = 0;
    virtual bool PresentFrame() = 0;
    // width * height * 4 bytes RGBA, rows from the top.
    virtual void ReadFramePixels(std::vector<uint8_t>& out) = 0;
    // The size of the frame ReadFramePixels returns.
    virtual void GetFrameSize(int32_t& width, int32_t& height) = 0;
};

enum : int32_t {
    RENDERER_KIND_NONE = 0,     // no back-end started
    RENDERER_KIND_VULKAN = 1,
    RENDERER_KIND_OPENGL = 2,
};

struct RendererFacade {
    std::unique_ptr<RenderBackend> gl;      // when set, the OpenGL back-end is active
    std::unique_ptr<RenderBackend> vulkan;  // the Vulkan back-end once it started
};

// A texture as callers hold it.
struct TextureHandle {
    void (*release)(TextureHandle* handle);  // called when the handle is destroyed; may be null
    uint32_t id;                             // back-end texture id
    uint32_t width, height;
    uint8_t texelCoordinates;                // vertices carry u, v in texels
    uint8_t repeat;                          // draws wrap their texture coordinates
    int32_t references;                      // 1 at creation
};

// Construction and teardown. The back-end given here fills the Vulkan slot
// (tests put a back-end of their own there).
RendererFacade CreateRendererFacade(std::unique_ptr<RenderBackend> vulkan);
// Shuts down and frees both back-ends; clears gRenderer when it is this facade.
void DestroyRenderer(RendererFacade& facade);
// Installs the OpenGL back-end, which then receives every operation.
void InstallOpenGlBackend(RendererFacade& facade, std::unique_ptr<RenderBackend> gl);
RenderBackend& GetActiveBackend(RendererFacade& facade);

// Queries.
bool IsVulkanActive();                                   // gRenderer holds a Vulkan back-end and no OpenGL one
// OpenGL when its back-end is installed, else Vulkan when that slot holds one, else none.
int32_t GetRendererKind(const RendererFacade& facade);
const char* GetRendererDeviceName(RendererFacade& facade);
int32_t GetMaxMsaaSamples(RendererFacade& facade);
float GetMaxAnisotropy(RendererFacade& facade);
bool IsFxaaSupported(RendererFacade& facade);
// Mesa's software rasterisers (llvmpipe under OpenGL, lavapipe under Vulkan)
// filter anisotropically by walking each pixel's whole texel footprint: a
// surface seen edge-on, with a texture short of mip levels, takes seconds to
// minutes a frame and the game stands frozen. Their back-ends therefore offer
// no anisotropy, unless KESTRUNE_SOFTWARE_ANISOTROPY is set (for tests of the
// anisotropic sampling paths).
bool IsSoftwareAnisotropyAllowed();

// Settings.
void SetVsync(RendererFacade& facade, bool on);
void SetVirtualCanvasSize(RendererFacade& facade, float width, float height);
void ResizeRenderer(RendererFacade& facade, int32_t width, int32_t height);  // ignored when either is 0
void SetAntiAliasing(RendererFacade& facade, uint32_t samples, bool fxaa);
void SetTextureFiltering(RendererFacade& facade, bool trilinear, float anisotropy);
void SetFrameClearColour(RendererFacade& facade, uint32_t rgb);

// Textures.
uint32_t CreateRendererTexture(RendererFacade& facade, uint32_t width, uint32_t height,
                               const uint8_t* rgba, bool dynamic, bool alphaMipmaps);
// A new handle on gRenderer ("No renderer" without one) holding one reference.
TextureHandle* CreateTextureHandle(uint32_t width, uint32_t height, const uint8_t* rgba,
                                   bool texelCoordinates, bool alphaMipmaps);
// Drops one reference and returns the new count; at 0 calls release and frees
// the handle. A null handle returns 0.
int32_t ReleaseTextureHandle(TextureHandle* handle);
// Replaces all pixels of a dynamic texture on gRenderer.
void UpdateDynamicTexture(TextureHandle* handle, const uint8_t* rgba);

// Retained geometry on gRenderer ("No renderer" without one).
uint32_t CreateRetainedGeometry(const std::vector<DrawVertex>& vertices);
void UpdateRetainedGeometry(uint32_t id, const std::vector<DrawVertex>& vertices);
void ReleaseRetainedGeometry(uint32_t id);   // without a renderer nothing is released
void ResolveRetainedBatch(DrawBatch& batch);
void BuildRetainedDrawPackets(std::vector<DrawBatch>& batches);
void ApplyQueuedGeometryUpdates();

// Frames.
void RenderFrame(RendererFacade& facade, const std::vector<DrawVertex>& vertices,
                 const std::vector<DrawBatch>& batches);
bool PresentFrame(RendererFacade& facade);   // true when a frame was shown
std::vector<uint8_t>& ReadFramePixels(RendererFacade& facade, std::vector<uint8_t>& out);
// The active back-end's frame size.
void GetRenderFrameSize(RendererFacade& facade, int32_t& width, int32_t& height);
