/*
 * Records a frame as two shared lists, vertices and batches, and passes them to RenderFrame at its
 * end. Drawing code reserves vertices, fills them in and submits a batch that refers to them by
 * index; submission stamps the current viewport and canvas onto the batch, then appends it or
 * joins it to the previous one. Batches hold raw pointers to cameras and parameter records, so the
 * stores here keep those in place until BeginRenderFrame opens the next frame. Nothing is locked.
 */
#include "render/draw_list.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "render/primitives.h"
#include "render/renderer.h"

DrawState gDrawState{};
std::vector<DrawVertex> gFrameVertices;
std::vector<DrawBatch> gFrameBatches;
RendererFacade* gRenderer = nullptr;
float gViewportRect[4] = {};
float gViewportEdge[2] = {};
float gCanvasTransform[4] = {};
uint8_t gViewportFollowsCanvas = 0;
float gAspectScale = 1.0f;
uint8_t gUiPass = 0;
float gUiTransform[3] = {1.0f, 0.0f, 0.0f};
uint8_t gForceUiAspect = 0;
TriangleBatchHook gTriangleBatchHook = nullptr;
int16_t gBlendPreset = 0;

namespace {

// A reflection-mode parameter record and its camera words at submission.
struct REFLECTION_SNAPSHOT {
    const ks::VulkanModelParams* parameters;
    float words[7];
};

std::deque<CameraUniforms> sInternedCameras;   // a deque: stored records never move
std::vector<std::shared_ptr<void>> sKeepAlive;
std::vector<std::shared_ptr<ks::VulkanModelParams>> sParamPool;
size_t sParamPoolCursor = 0;
std::vector<REFLECTION_SNAPSHOT> sReflectionSnapshots;
uint64_t sProfileFrameCounter = 0;

// The environment is read on the first call only; setting the variable later has no effect.
bool ReflectionCheckOn() {
    static const bool on = std::getenv("KESTRUNE_TEST_ENV_SNAPSHOTS") != nullptr;
    return on;
}

// Compares by value: 0.0 equals -0.0, while a NaN equals nothing, so a batch stamped with one is
// not merged.
bool SameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// Merging needs equal state and adjoining vertices: a batch at 0 with 6 vertices can take one
// starting at 6, not 9. The new batch must carry no clear, because its clear has to run after the
// earlier triangles; the earlier batch may carry one, as that runs before its own draw.
bool CanMerge(const DrawBatch& last, const DrawBatch& b) {
    return last.drawPacket == 0 && b.drawPacket == 0 && b.clear == 0 &&
           last.geometry == b.geometry &&
           last.firstVertex + last.vertexCount == b.firstVertex &&
           last.texture == b.texture && last.blendMode == b.blendMode &&
           last.depthTest == b.depthTest && last.depthWrite == b.depthWrite &&
           last.useVertexAlpha == b.useVertexAlpha && last.cullMode == b.cullMode &&
           last.repeatUv == b.repeatUv && last.camera == b.camera &&
           last.parameters == b.parameters && last.alphaReference == b.alphaReference &&
           SameFloats(last.canvas, b.canvas, 4) && SameFloats(last.viewport, b.viewport, 4) &&
           SameFloats(last.viewportBevel, b.viewportBevel, 2);
}

}  // namespace

BLEND_FACTORS GetBlendFactors(int32_t blendMode) {
    switch (blendMode) {
    case BLEND_MODE_OPAQUE: return {false, BLEND_FACTOR_ONE, BLEND_FACTOR_ZERO};
    case BLEND_MODE_ADDITIVE: return {true, BLEND_FACTOR_ONE, BLEND_FACTOR_ONE};
    case BLEND_MODE_DARKEN: return {true, BLEND_FACTOR_ZERO, BLEND_FACTOR_ONE_MINUS_SRC_COLOUR};
    default: return {true, BLEND_FACTOR_SRC_ALPHA, BLEND_FACTOR_ONE_MINUS_SRC_ALPHA};
    }
}

// The reset wipes the whole struct, so the three fields the caller keeps are saved first and put
// back.
void InitBatchDescription(DrawBatch& batch) {
    const uint32_t first = batch.firstVertex, count = batch.vertexCount, texture = batch.texture;
    batch = DrawBatch{};
    batch.firstVertex = first;
    batch.vertexCount = count;
    batch.texture = texture;
    batch.blendMode = BLEND_MODE_ALPHA;
    batch.depthTest = 1;
    batch.depthWrite = 1;
    batch.alphaReference = -1.0f;
    batch.useVertexAlpha = 1;
}

void BeginRenderFrame(RendererFacade& renderer) {
    std::memset(gCanvasTransform, 0, sizeof gCanvasTransform);
    gFrameVertices.clear();
    sReflectionSnapshots.clear();
    gFrameBatches.clear();
    ResetCanvasParameterTable();
    sKeepAlive.clear();
    // Rewinding makes last frame's records available again; AcquireModelParams skips those still
    // held elsewhere.
    sParamPoolCursor = 0;
    sInternedCameras.clear();
    std::memset(gViewportRect, 0, sizeof gViewportRect);
    std::memset(gViewportEdge, 0, sizeof gViewportEdge);
    gRenderer = &renderer;
    GetActiveBackend(renderer).ApplyQueuedGeometryUpdates();
    GetActiveBackend(renderer).SetFrameClearColour(0);
}

void EndRenderFrame() {
    if (!gRenderer) throw std::runtime_error("No renderer");
    if (std::getenv("KESTRUNE_PROFILE")) {
        if (sProfileFrameCounter++ % 600 == 0)
            std::printf("DRAW vertices=%zu batches=%zu\n", gFrameVertices.size(), gFrameBatches.size());
    }
    for (const REFLECTION_SNAPSHOT& s : sReflectionSnapshots) {
        // Identical bytes pass at once, even NaNs. Differing bytes get a second comparison by
        // value, so a change from 0.0 to -0.0 does not throw.
        if (std::memcmp(s.words, s.parameters->data + 20, sizeof s.words) != 0 &&
            !SameFloats(s.words, s.parameters->data + 20, 7))
            throw std::runtime_error("World reflection camera changed after viewport submission");
    }
    RenderFrame(*gRenderer, gFrameVertices, gFrameBatches);
}

void SubmitDrawBatch(const DrawBatch& batch) {
    if (batch.vertexCount == 0) return;
    if (batch.parameters && ReflectionCheckOn() &&
        batch.parameters->data[MODEL_PARAMS_MODE_WORD] == MODEL_PARAMS_MODE_REFLECTION) {
        REFLECTION_SNAPSHOT s;
        s.parameters = batch.parameters;
        std::memcpy(s.words, batch.parameters->data + 20, sizeof s.words);
        sReflectionSnapshots.push_back(s);
    }
    // Works on a copy because the stamps replace whatever viewport, canvas and bevel the caller
    // left in the batch.
    DrawBatch copy = batch;
    std::memcpy(copy.viewport, gViewportRect, sizeof copy.viewport);
    std::memcpy(copy.canvas, gCanvasTransform, sizeof copy.canvas);
    std::memcpy(copy.viewportBevel, gViewportEdge, sizeof copy.viewportBevel);
    if (!gFrameBatches.empty()) {
        // Only the newest batch is a merge candidate, which keeps the draw order unchanged.
        DrawBatch& last = gFrameBatches.back();
        if (CanMerge(last, copy)) {
            last.vertexCount += copy.vertexCount;
            // The vertex range has grown, so a retained record made for the old range no longer
            // describes this batch.
            last.retainedDraw = 0;
            return;
        }
    }
    gFrameBatches.push_back(copy);
}

// A batch taken by the hook is not added to the list, and it arrives without the viewport and
// canvas stamps. The range end is summed as size_t so that it cannot wrap at 32 bits.
void SubmitBatchWithHook(const DrawBatch& batch) {
    if (gTriangleBatchHook && !gUiPass && batch.blendMode != 0 && batch.depthTest &&
        !batch.depthWrite && batch.geometry == 0 && batch.vertexCount != 0 &&
        batch.vertexCount % 3 == 0 &&
        size_t(batch.firstVertex) + batch.vertexCount <= gFrameVertices.size()) {
        gTriangleBatchHook(gFrameVertices.data() + batch.firstVertex, &batch);
        return;
    }
    SubmitDrawBatch(batch);
}

DrawVertex* ReserveDrawVertices(uint32_t count, uint32_t* first) {
    const size_t start = gFrameVertices.size();
    if (first) *first = uint32_t(start);
    if (count == 0) return nullptr;
    gFrameVertices.resize(start + count);
    return gFrameVertices.data() + start;
}

// Equal cameras share one address, which is what lets CanMerge compare camera pointers. The match
// is by bytes, over a linear scan.
const CameraUniforms* InternCameraUniforms(const CameraUniforms& camera) {
    for (const CameraUniforms& stored : sInternedCameras)
        if (std::memcmp(&stored, &camera, sizeof camera) == 0) return &stored;
    sInternedCameras.push_back(camera);
    return &sInternedCameras.back();
}

void RetainFrameResource(std::shared_ptr<void> resource) {
    sKeepAlive.push_back(std::move(resource));
}

std::shared_ptr<ks::VulkanModelParams> AcquireModelParams() {
    while (sParamPoolCursor < sParamPool.size()) {
        std::shared_ptr<ks::VulkanModelParams>& entry = sParamPool[sParamPoolCursor++];
        // A count of 1 means only the pool still owns the record.
        if (entry && entry.use_count() == 1) {
            *entry = ks::VulkanModelParams{};
            return entry;
        }
    }
    sParamPool.push_back(std::make_shared<ks::VulkanModelParams>());
    // Steps past the new record, so it is not handed out twice in a frame even if the caller drops
    // its reference while a batch still points to it.
    sParamPoolCursor = sParamPool.size();
    return sParamPool.back();
}

// Canvas offsets are fractions of the 640 x 480 canvas: with offset x 0.25 and scale x 0.5, left
// 100 becomes 100 * 0.5 + 160 = 210. An all-zero canvas transform yields an all-zero rectangle,
// which means the whole drawable.
void SetViewport(float left, float top, float right, float bottom, float bevelX, float bevelY) {
    if (gViewportFollowsCanvas) {
        const float ox = gCanvasTransform[0], oy = gCanvasTransform[1];
        const float sx = gCanvasTransform[2], sy = gCanvasTransform[3];
        left = left * sx + ox * 640.0f;
        right = right * sx + ox * 640.0f;
        top = top * sy + oy * 480.0f;
        bottom = bottom * sy + oy * 480.0f;
        bevelX = bevelX * sx;
        bevelY = bevelY * sy;
    }
    gViewportRect[0] = left;
    gViewportRect[1] = top;
    gViewportRect[2] = right;
    gViewportRect[3] = bottom;
    gViewportEdge[0] = bevelX;
    gViewportEdge[1] = bevelY;
}

void ResetViewport() {
    std::memset(gViewportRect, 0, sizeof gViewportRect);
    std::memset(gViewportEdge, 0, sizeof gViewportEdge);
}

void ClearViewport(uint32_t rgb, bool clearColour) {
    uint32_t first = 0;
    DrawVertex* v = ReserveDrawVertices(3, &first);
    // The three vertices share one position and so cover no pixels; they exist because
    // SubmitDrawBatch drops empty batches.
    for (int i = 0; i < 3; ++i) v[i].w = 1.0f;
    DrawBatch b{};
    b.firstVertex = first;
    b.vertexCount = 3;
    b.blendMode = BLEND_MODE_ALPHA;
    b.alphaReference = -1.0f;
    b.useVertexAlpha = 1;
    // Masking the colour to 24 bits protects the flag bits: a depth-only clear with 0x102030 gives
    // 0xC0102030.
    b.clear = BATCH_CLEAR | (clearColour ? 0u : BATCH_CLEAR_DEPTH_ONLY) | (rgb & 0xFFFFFFu);
    SubmitDrawBatch(b);
}

void SetAspectScale(float aspect) {
    // A zero-height (minimised) window gives an infinite or NaN aspect: treat it
    // like a missing one rather than collapsing the UI with a scale of 0.
    gAspectScale = (aspect > 0.0f && std::isfinite(aspect)) ? 1.3333334f / aspect : 1.0f;
}

// A 16:9 window has scale 0.75: 640 / 0.75 is about 853.3, leaving about 106.7 on each side.
// Narrower windows than 4:3 would go negative and give 0.
float GetPillarboxWidth() {
    const float w = (640.0f / gAspectScale - 640.0f) * 0.5f;
    return w > 0.0f ? w : 0.0f;
}

// A 5:4 window has scale about 1.067: 512 - 480 leaves 16 above and below.
float GetLetterboxHeight() {
    const float h = (gAspectScale * 480.0f - 480.0f) * 0.5f;
    return h > 0.0f ? h : 0.0f;
}

void SetUiPass(bool on) { gUiPass = on ? 1 : 0; }
