// A back-end without a device: it keeps everything handed to it (the last
// rendered frame's lists, textures, retained geometry, settings) for inspection,
// so that drawing code can be tested and measured without a GPU. Tests and
// benchmarks only: the game never holds one.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "render/renderer.h"

struct RECORDED_TEXTURE {
    uint32_t width, height;
    bool dynamic;
    bool alphaMipmaps;
    uint32_t updates;             // UpdateDynamicTexture calls
    std::vector<uint8_t> pixels;  // width * height * 4, empty when created without pixels
};

struct RECORDED_GEOMETRY {
    std::vector<DrawVertex> vertices;  // empty = free id
    uint32_t updates;                  // creation counts as the first
};

class RecordingBackend : public RenderBackend {
public:
    RecordingBackend();

    void Shutdown() override { shutDown = true; }
    const char* DeviceName() override { return "Recording renderer"; }
    int32_t MaxMsaaSamples() override { return 1; }
    float MaxAnisotropy() override { return 1.0f; }
    bool FxaaSupported() override { return false; }

    void SetVsync(bool on) override { vsync = on; }
    void SetVirtualCanvasSize(float w, float h) override { canvasWidth = w; canvasHeight = h; }
    void Resize(int32_t w, int32_t h) override { width = w; height = h; }
    void SetAntiAliasing(uint32_t samples, bool fxaa) override { msaaSamples = samples; fxaaRequested = fxaa; }
    void SetTextureFiltering(bool tri, float aniso) override { trilinear = tri; anisotropy = aniso; }
    void SetFrameClearColour(uint32_t rgb) override { clearColour = rgb; }

    uint32_t CreateTexture(uint32_t w, uint32_t h, const uint8_t* rgba, bool dynamic, bool alphaMipmaps) override;
    // "Invalid dynamic texture" for an unknown id, a texture that is not dynamic or no pixels.
    void UpdateDynamicTexture(uint32_t id, uint32_t w, uint32_t h, const uint8_t* rgba) override;

    // Ids from 1; the first free id is reused; an empty list gives 0.
    uint32_t CreateRetainedGeometry(const std::vector<DrawVertex>& vertices) override;
    // "Invalid geometry update" for id 0, an unknown id or an empty list.
    void UpdateRetainedGeometry(uint32_t id, const std::vector<DrawVertex>& vertices) override;
    void ReleaseRetainedGeometry(uint32_t id) override;
    // "Invalid retained batch geometry" / "Invalid retained batch range"; clears
    // retainedDraw and drawPacket.
    void ResolveRetainedBatch(DrawBatch& batch) override;
    void BuildRetainedDrawPackets(std::vector<DrawBatch>&) override {}
    void ApplyQueuedGeometryUpdates() override;

    // Copies the lists (camera and parameter pointers stay valid only until the
    // next BeginRenderFrame).
    void RenderFrame(const std::vector<DrawVertex>& vertices, const std::vector<DrawBatch>& batches) override;
    bool PresentFrame() override { ++framesPresented; return true; }
    // The frame's clear colour, opaque, at the current size.
    void ReadFramePixels(std::vector<uint8_t>& out) override;
    void GetFrameSize(int32_t& w, int32_t& h) override {
        w = width > 0 ? width : 0;
        h = height > 0 ? height : 0;
    }

    std::vector<RECORDED_TEXTURE> textures;   // id 0: the 1x1 white texture
    std::vector<RECORDED_GEOMETRY> geometry;  // id 0 never used
    std::vector<uint32_t> releaseQueue;
    std::vector<DrawVertex> vertices;         // last rendered frame
    std::vector<DrawBatch> batches;
    uint32_t framesRendered = 0;
    uint32_t framesPresented = 0;
    uint32_t clearColour = 0;
    bool vsync = false;
    float canvasWidth = 0.0f, canvasHeight = 0.0f;
    int32_t width = 640, height = 480;
    uint32_t msaaSamples = 1;
    bool fxaaRequested = false;
    bool trilinear = false;
    float anisotropy = 1.0f;
    bool shutDown = false;
};

std::unique_ptr<RenderBackend> CreateRecordingBackend();
// The facade's active back-end as a recording back-end, or null.
RecordingBackend* GetRecordingBackend(RendererFacade& facade);
