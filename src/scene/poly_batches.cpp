// Render polygons to draw batches: BuildPolyBatch and DrawRenderPolys.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "level/world_file.h"
#include "platform/env_switch.h"
#include "platform/parallel_chunks.h"
#include "render/renderer.h"
#include "scene/face_preparation.h"
#include "scene/mirror_regions.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_pass_state.h"

// Turns a list of scene polygons into draw batches and submits them in drawing order.
// DrawRenderPolys keeps opaque faces in list order and either hands see-through ones to the frame
// queue or sorts them behind the opaque ones. It reserves vertex space once, lets BuildPolyBatch
// fill one slot per face, on several threads when the list is long, and then submits from the
// calling thread. Both read the view, opacity, fade plane and overlay switches from globals, so
// these must be set beforehand and stay unchanged until the call returns.
FACE_PREPARATION_STATS gFacePreparationStats = {};

namespace {

constexpr float kModelAlphaReference = 128.0f / 255.0f;
constexpr float kSilhouetteAlphaReference = 1.0f / 255.0f;
constexpr size_t kChunk = 256;
constexpr size_t kParallelMinimum = 2048;

bool SerialGeometry()
{
    static const bool on = IsEnvSwitchSet("KESTRUNE_SERIAL_GEOMETRY");
    return on;
}

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
float Smooth(float f) { return (3.0f - 2.0f * f) * f * f; }

// A channel held to 0..255 and taken to the nearest integer, halves to even.
// Adding and removing 2^23 rounds exactly as nearbyint does in the default
// rounding mode, without the library call.
uint32_t ChannelByte(float c)
{
    // NaN colours draw as 0 instead of reaching the integer conversion.
    if (!(c > 0.0f)) return 0;
    // From 2^23 up to 2^24 neighbouring floats are 1 apart, so the sum drops the fraction: 126.5
    // becomes 126 and 127.5 becomes 128. Holding the value to 255 first keeps the sum in that
    // range.
    constexpr float kRoundingBias = 8388608.0f;
    const float held = std::min(c, 255.0f);
    return uint32_t((held + kRoundingBias) - kRoundingBias);
}

// Opacity of a corner under the fade plane.
float FadeAlpha(const RenderPoly& poly, const RenderPolyVertex& v)
{
    float a = gModelOpacity;
    if (gFadePlane.distance > 0.0f) {
        const VECTOR3 P = gFadePlane.point, N = gFadePlane.normal;
        // A mirror copy is flipped back across the mirror height, so it fades like the face it
        // reflects.
        const float y = poly.mirrorCopy ? 2.0f * gMirrorHeight - v.y : v.y;
        const float dist = -((v.x - P.x) * N.x + (y - P.y) * N.y + (v.z - P.z) * N.z);
        const float f1 = Clamp01((gFadePlane.distance + 4000.0f - dist) / 1000.0f);
        const float f2 = Clamp01((dist - 600.0f) / 1000.0f);
        // With a fade distance of 10000, the opacity rises from 0 at 600 to its full value at
        // 1600, holds to 13000 and is gone at 14000; at 13500 both f1 and its smoothed value are
        // 0.5.
        a = std::min(Smooth(f1), Smooth(f2)) * gModelOpacity;
    }
    return a;
}

// Keeps a textured face's sampling inside its part of an atlas page.
void ClampToAtlas(const RenderPoly& poly, DrawVertex* out, int corners)
{
    float umin = poly.v[0].u, umax = umin, vmin = poly.v[0].v, vmax = vmin;
    for (int k = 1; k < corners; ++k) {
        umin = std::min(umin, poly.v[k].u);
        umax = std::max(umax, poly.v[k].u);
        vmin = std::min(vmin, poly.v[k].v);
        vmax = std::max(vmax, poly.v[k].v);
    }
    if (!(umin >= 0.0f && vmin >= 0.0f && umax <= 1.0f && vmax <= 1.0f)) return;
    const float du = umax - umin, dv = vmax - vmin;
    if (!(float(poly.texture->width) * du >= 2.0f && float(poly.texture->height) * dv >= 2.0f)) return;
    // A 256 texel wide texture used from u 0.25 to 0.5 spans 64 texels and passes; a face covering
    // at least 0.95 of both axes counts as using the whole picture and gets no limits.
    if (!(du < 0.95f || dv < 0.95f)) return;
    for (int k = 0; k < corners; ++k) {
        out[k].atlas[0] = umin;
        out[k].atlas[1] = vmin;
        out[k].atlas[2] = umax;
        out[k].atlas[3] = vmax;
    }
}

} // namespace

void CurrentViewDepthRow(float row[4])
{
    row[0] = gViewMatrix.m[0][2];
    row[1] = gViewMatrix.m[1][2];
    row[2] = gViewMatrix.m[2][2];
    row[3] = gViewTranslation.z;
}

void FillCameraUniforms(CameraUniforms* out, float environment)
{
    *out = CameraUniforms{};
    float* rows[3] = {out->rowX, out->rowY, out->rowZ};
    const float translation[3] = {gViewTranslation.x, gViewTranslation.y, gViewTranslation.z};
    // Column k of the matrix and component k of the translation become row k, so a dot product
    // with (x, y, z, 1) gives view coordinate k.
    for (int k = 0; k < 3; ++k) {
        rows[k][0] = gViewMatrix.m[0][k];
        rows[k][1] = gViewMatrix.m[1][k];
        rows[k][2] = gViewMatrix.m[2][k];
        rows[k][3] = translation[k];
    }
    out->projection[0] = gScreenCentre.x;
    out->projection[1] = gScreenCentre.y;
    out->projection[2] = gDepthRange.farRatio;
    out->projection[3] = gDepthRange.range != 0.0f ? gDepthRange.farNear / gDepthRange.range : 0.0f;
    out->fogParams[0] = gFogScale;
    out->fogParams[1] = gFarPlane;
    out->fogParams[2] = environment;
    out->fogParams[3] = gWorldDataPresent ? 1.0f : 0.0f;
}

VECTOR3 PolyCentroid(const RenderPoly& poly)
{
    const int n = std::clamp(poly.vertexCount, 1, 4);
    VECTOR3 sum{0.0f, 0.0f, 0.0f};
    for (int k = 0; k < n; ++k) sum = sum + VECTOR3{poly.v[k].x, poly.v[k].y, poly.v[k].z};
    return sum * (1.0f / float(n));
}

// Fills the batch description from the polygon and the global state, then the vertices unless
// `vertices` is null, as for retained geometry. A quad needs room for six vertices, a triangle for
// three. Shader-lit polygons also read gLitPolyVertices, and a bad index there throws after the
// description is already filled in.
void BuildPolyBatch(const RenderPoly& poly, bool blended, DrawBatch* batch, DrawVertex* vertices, bool additive,
                    bool forceTranslucent, const CameraUniforms* uniforms)
{
    const bool translucent = (poly.flags & POLY_TRANSLUCENT) != 0;
    const bool translucentLook =
        forceTranslucent || (!additive && !poly.envLayer && (translucent || gModelOpacity < 1.0f));
    const bool glow = gSilhouetteMode || additive || poly.envLayer || (blended && (poly.flags & POLY_ADDITIVE));
    const bool quad = poly.vertexCount == 4;

    DrawBatch& b = *batch;
    InitBatchDescription(b);
    b.texture = poly.texture ? poly.texture->id : 0;
    b.repeatUv = poly.textureFlag | (poly.texture ? poly.texture->repeat : 0);
    b.blendMode = glow ? BLEND_MODE_ADDITIVE : blended ? BLEND_MODE_ALPHA : BLEND_MODE_OPAQUE;
    b.depthTest = gOverlayNoDepth ? 0 : 1;
    b.depthWrite = (!blended && !glow) ? 1 : 0;
    b.alphaReference = translucentLook ? 0.0f : kModelAlphaReference;
    b.useVertexAlpha = translucentLook ? 1 : 0;
    // Silhouettes already count as glow, which switched depth writing off above; this block turns
    // it back on and lets vertex alpha take part.
    if (gSilhouetteMode) {
        b.blendMode = BLEND_MODE_ADDITIVE;
        b.depthWrite = 1;
        b.alphaReference = kSilhouetteAlphaReference;
        b.useVertexAlpha = 1;
    }
    // A reflection reverses the winding, so the cull side changes when exactly one of mirrorCopy
    // and windingFlip is set and stays put when both are.
    b.cullMode = (poly.flags & POLY_DOUBLE_SIDED) ? 0 : (poly.mirrorCopy == poly.windingFlip ? 1 : 2);
    b.camera = uniforms;
    b.parameters = poly.params.get();
    b.vertexCount = quad ? 6 : 3;
    b.geometry = poly.geometry;
    b.firstVertex = poly.firstRetainedVertex;
    if (!vertices) return;

    const int corners = quad ? 4 : 3;
    DrawVertex out[4] = {};
    // Red and blue change places, so 0x112233 becomes 0x332211. Glowing faces get black, because
    // additive blending would add any other fog colour to the background.
    const uint32_t fogColour = glow ? 0u
                                    : ((gDrawState.fogColour >> 16) & 0xFFu) | (gDrawState.fogColour & 0xFF00u) |
                                          ((gDrawState.fogColour & 0xFFu) << 16);
    const bool darkenByFog = translucentLook && !gWorldDataPresent;
    const bool litByShader = poly.params && !poly.shaderEnv;
    for (int k = 0; k < corners; ++k) {
        const RenderPolyVertex& src = poly.v[k];
        DrawVertex& v = out[k];
        v.x = src.x;
        v.y = src.y;
        v.z = src.z;
        v.w = 0.0f;
        v.u = src.u;
        v.v = src.v;

        float c[4] = {src.colour[0], src.colour[1], src.colour[2], src.colour[3]};
        if (darkenByFog) {
            const float keep = 1.0f - Clamp01(src.fog / 255.0f);
            for (int ch = 0; ch < 3; ++ch) c[ch] *= keep;
        }
        const float a = FadeAlpha(poly, src);
        if (gSilhouetteMode) {
            c[0] = c[1] = c[2] = 0.0f;
            c[3] *= a;
        } else if (glow) {
            // Additive blending fades a face by dimming its colour, so the opacity goes into red,
            // green and blue and not into alpha.
            for (int ch = 0; ch < 3; ++ch) c[ch] *= a;
        } else {
            c[3] *= a;
        }
        // Bytes in channel order with red and blue exchanged: red, green, blue, alpha.
        v.colour = ChannelByte(c[2]) | (ChannelByte(c[1]) << 8) | (ChannelByte(c[0]) << 16) | (ChannelByte(c[3]) << 24);

        if (poly.shaderEnv) {
            v.u = src.nx;
            v.v = src.ny;
            v.atlas[0] = src.nz;
            v.w = -1.0f;
        } else if (litByShader) {
            // Four entries are set aside per source polygon, triangles included, so polygon 10
            // corner 2 reads entry 42. The position and colour worked out above are replaced.
            const size_t index = size_t(poly.sourceIndex) * 4 + size_t(k);
            if (poly.sourceIndex < 0 || index >= gLitPolyVertices.size())
                throw std::runtime_error("Invalid lit polygon vertex");
            const LIT_POLY_VERTEX& lit = gLitPolyVertices[index];
            v.x = lit.x;
            v.y = lit.y;
            v.z = lit.z;
            v.colour = lit.colour;
            // Vertex 0 gives -1 and vertex 7 gives -8, so the value stays negative and apart from
            // the 0 of ordinary vertices.
            v.w = -1.0f - float(lit.vertex);
            if (poly.envLayer && !poly.keepAlpha) {
                v.atlas[3] = -1.0f;
                v.colour |= 0xFF000000u;
            }
        }

        // A mirror copy's y is reflected and would give the wrong height fog, so its stored value
        // is used. ChannelByte holds either result to 0..255.
        const float fogAmount =
            poly.mirrorCopy ? src.fog : (src.y - gWorldMirror.vertFogStart) * gWorldMirror.vertFogScale;
        v.fog = (ChannelByte(fogAmount) << 24) | fogColour;
    }

    // Environment layers stay out because their atlas fields may already carry a normal component
    // or the -1 marker.
    if (poly.texture && b.repeatUv == 0 && !additive && !poly.envLayer) ClampToAtlas(poly, out, corners);

    vertices[0] = out[0];
    vertices[1] = out[1];
    vertices[2] = out[2];
    if (quad) {
        vertices[3] = out[0];
        vertices[4] = out[2];
        vertices[5] = out[3];
    }
}

// ---- DrawRenderPolys ----------------------------------------------------------------

namespace {

struct PolySlot {
    DrawBatch batch;
    uint32_t offset;          // first vertex in the reserved range
};

// Scratch lists; they keep their capacity between calls.
std::vector<const RenderPoly*> sDrawList;
std::vector<TRANSPARENT_KEY> sDepthKeys;
std::vector<TRANSPARENT_KEY> sDepthScratch;
std::vector<const RenderPoly*> sDepthPolys;
std::vector<PolySlot> sSlots;

void LeaveSharedState()
{
    gDrawState.blendFunction = 2;
    gDrawState.stateMode = 3;
    gDrawState.useVertexAlpha = 0;
    gDrawState.alphaReference = 128;
    gDrawState.blendEnable = 0;
    gDrawState.depthWrite = 1;
    gDrawState.fogEnable = 0;
    gBlendPreset = 0;
    gCurrentTexturePage = -2;
}

} // namespace

void DrawRenderPolys(const std::vector<RenderPoly>& polys, bool additive, bool forceTranslucent, bool allowQueue)
{
    if (gModelOpacity <= 0.0f) return;
    gDrawState.blendFunction = additive ? 1 : 2;
    gDrawState.stateMode = additive ? 1 : 3;
    gDrawState.depthTest = gOverlayNoDepth ? 0 : 1;
    if (polys.empty()) {
        LeaveSharedState();
        return;
    }
    gDrawState.fogEnable = gWorldDataPresent;
    gDrawState.blendEnable = additive ? 1 : 0;
    gDrawState.depthWrite = additive ? 0 : 1;
    sDrawList.clear();
    sDepthKeys.clear();
    sDepthPolys.clear();
    CameraUniforms camera;
    FillCameraUniforms(&camera, additive ? 1.0f : 0.0f);
    const CameraUniforms* uniforms = InternCameraUniforms(camera);
    float depthRow[4];
    CurrentViewDepthRow(depthRow);

    const bool mayQueue = (gWorldDataPresent || gFaceQueueOpen) && allowQueue && !additive && gModelOpacity == 1.0f;
    for (const RenderPoly& poly : polys) {
        if (poly.vertexCount == 0 || IsRenderPolyFacingAway(poly)) continue;
        // PushFadePlane's cap just below 1 makes even solid faces fail this test; it also rules
        // out queueing, so they are depth-sorted and blended here.
        if (!(poly.flags & POLY_TRANSLUCENT) && gModelOpacity >= 1.0f) {
            sDrawList.push_back(&poly);
        } else if (mayQueue) {
            QueueFrameFace(poly, true);
        } else {
            sDepthKeys.push_back({ViewDepth(PolyCentroid(poly), depthRow), int32_t(sDepthPolys.size())});
            sDepthPolys.push_back(&poly);
        }
    }
    // Farthest first; equal depths keep their list order.
    SortKeysDescending(sDepthKeys, sDepthScratch);
    // Taken before the see-through faces are appended: an index at or past it means a blended
    // face.
    const size_t opaqueCount = sDrawList.size();
    for (const TRANSPARENT_KEY& k : sDepthKeys) sDrawList.push_back(sDepthPolys[size_t(k.face)]);

    const size_t n = sDrawList.size();
    sSlots.resize(n);
    uint32_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        const RenderPoly& poly = *sDrawList[i];
        sSlots[i].offset = total;
        // A quad, a retained face and a triangle get offsets 0, 6 and 6, with 9 vertices in total.
        if (poly.geometry == 0) total += poly.vertexCount == 4 ? 6 : 3;
    }
    uint32_t base = 0;
    DrawVertex* const vertices = ReserveDrawVertices(total, &base);

    // Each chunk writes only its own slots and vertex ranges, so chunks need no lock and can
    // finish in any order. With 2100 faces, chunk 8 covers 2048 to 2099.
    auto build = [&](size_t chunk) {
        const size_t end = std::min(n, (chunk + 1) * kChunk);
        for (size_t i = chunk * kChunk; i < end; ++i) {
            const RenderPoly& poly = *sDrawList[i];
            DrawVertex* out = poly.geometry == 0 ? vertices + sSlots[i].offset : nullptr;
            BuildPolyBatch(poly, i >= opaqueCount, &sSlots[i].batch, out, additive, forceTranslucent, uniforms);
        }
    };
    const size_t chunks = (n + kChunk - 1) / kChunk;
    if (n < kParallelMinimum || SerialGeometry() || chunks == 1) {
        for (size_t c = 0; c < chunks; ++c) build(c);
    } else {
        ++gFacePreparationStats.parallelGeometry;
        RunParallelChunks(chunks, build);
    }

    // Submission stays serial and in list order, since blended faces must follow the opaque ones
    // from far to near, and the counters are plain globals.
    for (size_t i = 0; i < n; ++i) {
        const RenderPoly& poly = *sDrawList[i];
        DrawBatch& b = sSlots[i].batch;
        if (poly.geometry == 0) b.firstVertex = base + sSlots[i].offset;
        SubmitBatchWithHook(b);
        if (poly.mirrorCopy) ++gReflectedFaceCount;
        if (poly.flags & POLY_TRANSLUCENT) ++gTransparentFaceCount;
    }
    LeaveSharedState();
}
