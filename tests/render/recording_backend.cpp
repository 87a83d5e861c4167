/*
 * Stands in for a GPU back-end by storing what it is given in plain vectors. Textures and geometry
 * are addressed by their index, and a geometry slot without vertices is free. Releasing geometry
 * only queues the id; the slot is emptied, and can be reused, once ApplyQueuedGeometryUpdates
 * runs.
 */
#include "render/recording_backend.h"

#include <cstring>
#include <stdexcept>

RecordingBackend::RecordingBackend() {
    const uint8_t white[4] = {255, 255, 255, 255};
    CreateTexture(1, 1, white, false, false);
    // Slot 0 is reserved, since id 0 means no geometry.
    geometry.resize(1);
}

uint32_t RecordingBackend::CreateTexture(uint32_t w, uint32_t h, const uint8_t* rgba, bool dynamic,
                                         bool alphaMipmaps) {
    RECORDED_TEXTURE t{w, h, dynamic, alphaMipmaps, 0, {}};
    if (rgba) t.pixels.assign(rgba, rgba + size_t(w) * h * 4);
    textures.push_back(std::move(t));
    return uint32_t(textures.size() - 1);
}

void RecordingBackend::UpdateDynamicTexture(uint32_t id, uint32_t, uint32_t, const uint8_t* rgba) {
    if (id >= textures.size() || !rgba || !textures[id].dynamic)
        throw std::runtime_error("Invalid dynamic texture");
    RECORDED_TEXTURE& t = textures[id];
    // The size passed in is ignored: the caller must supply pixels for the size given at creation.
    t.pixels.assign(rgba, rgba + size_t(t.width) * t.height * 4);
    ++t.updates;
}

uint32_t RecordingBackend::CreateRetainedGeometry(const std::vector<DrawVertex>& list) {
    if (list.empty()) return 0;
    uint32_t id = 1;
    while (id < geometry.size() && !geometry[id].vertices.empty()) ++id;
    if (id == geometry.size()) geometry.emplace_back();
    // The update below raises this to 1, also for a reused slot.
    geometry[id].updates = 0;
    UpdateRetainedGeometry(id, list);
    return id;
}

void RecordingBackend::UpdateRetainedGeometry(uint32_t id, const std::vector<DrawVertex>& list) {
    if (id == 0 || id >= geometry.size() || list.empty())
        throw std::runtime_error("Invalid geometry update");
    geometry[id].vertices = list;
    ++geometry[id].updates;
}

void RecordingBackend::ReleaseRetainedGeometry(uint32_t id) {
    if (id != 0) releaseQueue.push_back(id);
}

void RecordingBackend::ApplyQueuedGeometryUpdates() {
    for (uint32_t id : releaseQueue) {
        // Ids are not checked when queued, so unknown ones are skipped here.
        if (id < geometry.size()) geometry[id] = RECORDED_GEOMETRY{};
    }
    releaseQueue.clear();
}

void RecordingBackend::ResolveRetainedBatch(DrawBatch& batch) {
    batch.retainedDraw = 0;
    batch.drawPacket = 0;
    // An empty batch passes even with an unknown id.
    if (batch.geometry == 0 || batch.vertexCount == 0) return;
    if (batch.geometry >= geometry.size()) throw std::runtime_error("Invalid retained batch geometry");
    // Added in 64 bits, because 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass.
    if (uint64_t(batch.firstVertex) + batch.vertexCount > geometry[batch.geometry].vertices.size())
        throw std::runtime_error("Invalid retained batch range");
}

void RecordingBackend::RenderFrame(const std::vector<DrawVertex>& v, const std::vector<DrawBatch>& b) {
    vertices = v;
    batches = b;
    ++framesRendered;
}

void RecordingBackend::ReadFramePixels(std::vector<uint8_t>& out) {
    // A negative size counts as zero and gives no pixels.
    const size_t pixels = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0);
    out.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        // Colour 0x112233 is written as bytes 0x11, 0x22, 0x33, 255.
        out[i * 4 + 0] = uint8_t(clearColour >> 16);
        out[i * 4 + 1] = uint8_t(clearColour >> 8);
        out[i * 4 + 2] = uint8_t(clearColour);
        out[i * 4 + 3] = 255;
    }
}

std::unique_ptr<RenderBackend> CreateRecordingBackend() { return std::make_unique<RecordingBackend>(); }

RecordingBackend* GetRecordingBackend(RendererFacade& facade) {
    // A facade without a back-end has nothing to cast.
    if (!facade.gl && !facade.vulkan) return nullptr;
    return dynamic_cast<RecordingBackend*>(&GetActiveBackend(facade));
}
