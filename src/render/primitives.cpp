/*
 * Turns primitives of seven kinds into plain triangles at the end of gFrameVertices and describes
 * each call's output as one batch built from gDrawState. Vertices are read through the optional
 * indices and the UI transform, then expanded by kind. Texture, aspect, fog and depth settings
 * become eight canvas values, and equal sets share one parameter record. The batch goes to the
 * triangle hook or to SubmitDrawBatch. The record table outlives a call, so
 * ResetCanvasParameterTable must empty it when the frame's retained resources are released.
 */
#include "render/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "render/renderer.h"

namespace {

// Canvas parameters (the first eight words of a primitive batch's parameter
// record): texel scale u, v; aspect scale x, y; fog red, green, blue; flags.
struct CANVAS_PARAMS_ENTRY {
    float values[8];
    // Not owned: the pointer is good only while the reference passed to RetainFrameResource, or
    // another one, keeps the object alive.
    ks::VulkanModelParams* record;
};

std::vector<CANVAS_PARAMS_ENTRY> sCanvasParams;
size_t sLastCanvasParams = 0;  // most callers repeat the previous call's parameters

// Compares by value, so 0 matches -0, while a NaN matches nothing and gets a new entry on each
// call.
bool SameCanvasParams(const float* a, const float* b) {
    for (int i = 0; i < 8; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// Equal parameters share one record, so that batches with equal state can merge.
ks::VulkanModelParams* GetCanvasParameters(const float values[8]) {
    // Entries are unique, so trying the last one first finds the same record as
    // an in-order search.
    if (sLastCanvasParams < sCanvasParams.size() &&
        SameCanvasParams(sCanvasParams[sLastCanvasParams].values, values))
        return sCanvasParams[sLastCanvasParams].record;
    for (size_t i = 0; i < sCanvasParams.size(); ++i) {
        if (SameCanvasParams(sCanvasParams[i].values, values)) {
            sLastCanvasParams = i;
            return sCanvasParams[i].record;
        }
    }
    std::shared_ptr<ks::VulkanModelParams> record = AcquireModelParams();
    std::memcpy(record->data, values, 8 * sizeof(float));
    record->data[MODEL_PARAMS_MODE_WORD] = MODEL_PARAMS_MODE_CANVAS;
    CANVAS_PARAMS_ENTRY entry;
    std::memcpy(entry.values, values, sizeof entry.values);
    entry.record = record.get();
    RetainFrameResource(std::move(record));
    sCanvasParams.push_back(entry);
    sLastCanvasParams = sCanvasParams.size() - 1;
    return entry.record;
}

// Reads input vertex k (after index mapping) with the UI transform applied.
struct InputReader {
    const DrawVertex* vertices;
    const uint16_t* indices;
    float scale, offsetX, offsetY;

    const DrawVertex& Raw(uint32_t k) const { return indices ? vertices[indices[k]] : vertices[k]; }
    DrawVertex operator()(uint32_t k) const {
        DrawVertex v = Raw(k);
        v.x = v.x * scale + offsetX;
        v.y = v.y * scale + offsetY;
        return v;
    }
};

// Keeps everything of the source vertex but x and y, and moves the caller's pointer on. The output
// count worked out in DrawPrimitives must cover every vertex written this way.
inline void EmitAt(DrawVertex*& out, const DrawVertex& src, float x, float y) {
    *out = src;
    out->x = x;
    out->y = y;
    ++out;
}

// A one-pixel-wide band from a to b; nothing for a segment of zero length.
inline void EmitSegment(DrawVertex*& out, const DrawVertex& a, const DrawVertex& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return;
    // The offset is the segment's normal, half a unit long. From (0,0) to (10,0) it is (0,0.5), so
    // the band runs from y -0.5 to 0.5.
    const float ox = -dy * 0.5f / length, oy = dx * 0.5f / length;
    EmitAt(out, a, a.x + ox, a.y + oy);
    EmitAt(out, b, b.x + ox, b.y + oy);
    EmitAt(out, b, b.x - ox, b.y - oy);
    EmitAt(out, a, a.x + ox, a.y + oy);
    EmitAt(out, b, b.x - ox, b.y - oy);
    EmitAt(out, a, a.x - ox, a.y - oy);
}

}  // namespace

void ResetCanvasParameterTable() {
    sCanvasParams.clear();
    sLastCanvasParams = 0;
}

void DrawPrimitives(const DrawVertex* vertices, uint32_t type, uint32_t count, const uint16_t* indices) {
    if (count == 0) return;

    // 1. Count check and output size.
    size_t outputCount = 0;
    // The counts are upper bounds found before anything is written, so a throw here leaves the
    // vertex list untouched. Five strip vertices give 9, eight quad vertices 12, and two line
    // vertices one segment of 6.
    switch (type) {
    case PRIM_TRIANGLES:
        if (count % 3 != 0) throw std::runtime_error("Incomplete triangles");
        outputCount = count;
        break;
    case PRIM_FAN:
    case PRIM_STRIP:
        if (count < 3) return;
        outputCount = 3 * size_t(count - 2);
        break;
    case PRIM_QUADS:
        if (count % 4 != 0) throw std::runtime_error("Incomplete quads");
        outputCount = size_t(count) / 4 * 6;
        break;
    case PRIM_POINTS: outputCount = 6 * size_t(count); break;
    case PRIM_LINES:
        if (count % 2 != 0) throw std::runtime_error("Incomplete lines");
        outputCount = 3 * size_t(count);
        break;
    case PRIM_LINE_LOOP: outputCount = 6 * size_t(count); break;
    default: return;
    }

    const DrawState& state = gDrawState;
    const TextureHandle* texture = state.texture;
    const InputReader in{vertices, indices, gUiTransform[0], gUiTransform[1], gUiTransform[2]};

    // 2. Canvas parameters.
    float params[8];
    if (texture && texture->texelCoordinates) {
        params[0] = 1.0f / float(texture->width);
        params[1] = 1.0f / float(texture->height);
    } else {
        params[0] = 1.0f;
        params[1] = 1.0f;
    }
    params[2] = 1.0f;
    params[3] = 1.0f;
    if (gUiPass && gAspectScale != 1.0f) {
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (uint32_t k = 0; k < count; ++k) {
            const DrawVertex& v = in.Raw(k);
            // The bounds use untransformed positions, in the 640 x 480 canvas. With the half
            // added, a draw spanning x 0 to 639 and y 0 to 479 already counts as the whole canvas.
            const float x = v.x + 0.5f, y = v.y + 0.5f;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        const bool wholeCanvas = minX <= 0.5f && maxX >= 639.5f && minY <= 0.5f && maxY >= 479.5f;
        if (gForceUiAspect || !wholeCanvas) {
            // Only one axis shrinks: a scale of 0.75 gives 0.75 and 1, a scale of 1.5 gives 1 and
            // about 0.67. Draws covering the whole canvas keep 1 and 1 unless gForceUiAspect is
            // set.
            params[2] = std::min(gAspectScale, 1.0f);
            params[3] = std::min(1.0f / gAspectScale, 1.0f);
        }
    }
    // Additive blending adds the fogged colour to what is behind, so only black fog lets a distant
    // surface fade out instead of brightening the picture.
    const bool blackFog = state.blendEnable && (state.blendFunction == 0 || state.blendFunction == 1);
    const uint32_t fog = blackFog ? 0u : state.fogColour;
    params[4] = float((fog >> 16) & 0xFF) / 255.0f;
    params[5] = float((fog >> 8) & 0xFF) / 255.0f;
    params[6] = float(fog & 0xFF) / 255.0f;
    params[7] = float((state.depthTest ? 2 : 0) + (state.fogEnable ? 1 : 0));

    // 3-4. Grow the list and expand straight into it.
    const size_t first = gFrameVertices.size();
    // Growing the list can move its storage, so `base` is taken afterwards, and `vertices` must
    // not point into gFrameVertices.
    gFrameVertices.resize(first + outputCount);
    DrawVertex* const base = gFrameVertices.data() + first;
    DrawVertex* out = base;
    switch (type) {
    case PRIM_TRIANGLES:
        for (uint32_t k = 0; k < count; ++k) *out++ = in(k);
        break;
    case PRIM_FAN: {
        const DrawVertex v0 = in(0);
        DrawVertex previous = in(1);
        for (uint32_t j = 2; j < count; ++j) {
            const DrawVertex current = in(j);
            *out++ = v0;
            *out++ = previous;
            *out++ = current;
            previous = current;
        }
        break;
    }
    case PRIM_STRIP: {
        DrawVertex a = in(0), b = in(1);
        for (uint32_t j = 2; j < count; ++j) {
            const DrawVertex c = in(j);
            *out++ = a;
            *out++ = b;
            *out++ = c;
            a = b;
            b = c;
        }
        break;
    }
    case PRIM_QUADS:
        for (uint32_t q = 0; q < count; q += 4) {
            // The corners must run round the edge, as the quad is split along the a-c diagonal.
            const DrawVertex a = in(q), b = in(q + 1), c = in(q + 2), d = in(q + 3);
            *out++ = a;
            *out++ = b;
            *out++ = c;
            *out++ = a;
            *out++ = c;
            *out++ = d;
        }
        break;
    case PRIM_POINTS:
        for (uint32_t k = 0; k < count; ++k) {
            const DrawVertex p = in(k);
            // A point becomes a unit square centred on its transformed position, so the UI scale
            // moves it but does not enlarge it.
            EmitAt(out, p, p.x - 0.5f, p.y - 0.5f);
            EmitAt(out, p, p.x + 0.5f, p.y - 0.5f);
            EmitAt(out, p, p.x + 0.5f, p.y + 0.5f);
            EmitAt(out, p, p.x - 0.5f, p.y - 0.5f);
            EmitAt(out, p, p.x + 0.5f, p.y + 0.5f);
            EmitAt(out, p, p.x - 0.5f, p.y + 0.5f);
        }
        break;
    case PRIM_LINES:
        for (uint32_t l = 0; l < count; l += 2) EmitSegment(out, in(l), in(l + 1));
        break;
    case PRIM_LINE_LOOP:
        // The remainder closes the loop: with four vertices the last segment runs from 3 to 0. A
        // single vertex gives a zero-length segment and no output.
        for (uint32_t l = 0; l < count; ++l) EmitSegment(out, in(l), in((l + 1) % count));
        break;
    }

    // Zero-length segments write nothing: give their unwritten slots back so that
    // no zeroed vertices stay in the list.
    const size_t written = size_t(out - base);
    if (written != outputCount) gFrameVertices.resize(first + written);
    if (written == 0) return;

    // 5. The batch.
    DrawBatch batch{};
    batch.firstVertex = uint32_t(first);
    batch.vertexCount = uint32_t(written);
    batch.texture = texture ? texture->id : 0;
    if (!state.blendEnable) batch.blendMode = BLEND_MODE_OPAQUE;
    else if (state.blendFunction == 0) batch.blendMode = BLEND_MODE_DARKEN;
    else if (state.blendFunction == 1) batch.blendMode = BLEND_MODE_ADDITIVE;
    else batch.blendMode = BLEND_MODE_ALPHA;
    batch.depthTest = state.depthTest;
    batch.depthWrite = state.depthWrite;
    batch.useVertexAlpha = state.useVertexAlpha;
    // Alpha blending overrides the alpha test with 0. Otherwise a reference of 128 gives about
    // 0.5, and -1, below any alpha in 0..1, stands for no test.
    if (batch.blendMode == BLEND_MODE_ALPHA) batch.alphaReference = 0.0f;
    else if (state.alphaTest) batch.alphaReference = float(state.alphaReference) / 255.0f;
    else batch.alphaReference = -1.0f;
    batch.repeatUv = (state.repeatUv || (texture && texture->repeat)) ? 1 : 0;

    // 6. Shared canvas parameters.
    batch.parameters = GetCanvasParameters(params);

    // 7. Hand-off.
    if (gTriangleBatchHook && !gUiPass && batch.blendMode != 0 && batch.depthTest &&
        !batch.depthWrite && batch.vertexCount % 3 == 0) {
        // The hook takes the place of submission for blended triangles outside the UI pass that
        // test depth without writing it. Both pointers are for use during the call only: `batch`
        // is local, and the vertices can move when the list grows.
        gTriangleBatchHook(gFrameVertices.data() + first, &batch);
        return;
    }
    SubmitDrawBatch(batch);
}
