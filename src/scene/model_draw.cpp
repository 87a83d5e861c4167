/*
 * Draws one model instance by the cheapest path that fits. DrawModelInstance gathers matrix,
 * flags, light snapshot, page table and parameter records in a MODEL_DRAW, then tries the model
 * GPU cache, the capture cache and last DrawImmediate, which builds the faces on the CPU and may
 * record them for replay. Parameter records are made once per draw and shared between the paths,
 * so a change to the snapshot must reach the records already made. The scratch lists are shared by
 * successive draws, and the light and environment values of the CPU path are written into the
 * model's own vertices.
 */
#include "scene/model_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "level/models.h"
#include "level/render_world.h"
#include "level/world_file.h"
#include "platform/env_switch.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "race/race_services.h"
#include "render/renderer.h"
#include "scene/dynamic_lights.h"
#include "scene/env_mapping.h"
#include "scene/face_preparation.h"
#include "scene/light_snapshots.h"
#include "scene/mesh_cache.h"
#include "scene/mirror_planes.h"
#include "scene/mirror_regions.h"
#include "scene/model_caches.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_pass_state.h"

// Cleared at the start of each DrawModelInstance and filled by the level's callbacks. Element 4
// decides whether the warp is on; the eight values are copied into the parameter record as they
// are.
float gModelWarp[8] = {};
float gModelScale = 1.0f;
int32_t gModelBrightness = 0;
// Element 0 is added to a vertex's z, element 2 is subtracted and element 1 multiplies the result.
// Parameter records store them in the order 0, 2, 1.
float gModelDissolve[3] = {0.0f, 0.0f, 0.0f};

MODEL_DRAW_SWITCHES& ModelDrawSwitches()
{
    // The environment is read once, on the first call. The reference lets later code change a
    // switch for the rest of the run.
    static MODEL_DRAW_SWITCHES switches = {
        IsEnvSwitchSet("KESTRUNE_STREAM_MODELS"),
        IsEnvSwitchSet("KESTRUNE_CPU_MODEL_MIRRORS"),
        IsEnvSwitchSet("KESTRUNE_RESCAN_MODEL_MATERIALS"),
        IsEnvSwitchSet("KESTRUNE_PROFILE_DETAIL"),
    };
    return switches;
}

namespace {

constexpr int kGlintPage = 85;
constexpr float kGlintEpsilon = 0.00001f;
constexpr uint16_t kEnvFlags = MODEL_DRAW_ENV_CAMERA | MODEL_DRAW_ENV_STATIC;

// Scratch lists of the immediate path; they keep their capacity.
std::vector<RenderPoly> sMainFaces;
std::vector<RenderPoly> sMirrorFaces;
std::vector<RenderPoly> sEnvFaces;
std::vector<RenderPoly> sEnvCapture;
std::vector<RenderPoly> sGlintFaces;
std::vector<VECTOR3> sWorldPositions;
std::vector<int32_t> sCornerVertices;   // four per polygon: vertex number, -1 unused
std::vector<int32_t> sGlintCorners;

uint32_t Byte(uint32_t word, int k) { return (word >> (8 * k)) & 0xFFu; }

VECTOR3 Position(const float* p) { return {p[0], p[1], p[2]}; }

// Row k of M dotted with v: v in the model's own frame.
VECTOR3 IntoModelFrame(const MATRIX3& m, VECTOR3 v)
{
    // The rows are the model's axes as seen in the world, and DrawImmediate builds positions as p
    // + r0 * x + r1 * y + r2 * z. For a pure rotation these dot products undo that sum.
    return {DotProduct(MatrixRow(m, 0), v), DotProduct(MatrixRow(m, 1), v), DotProduct(MatrixRow(m, 2), v)};
}

// The vertex numbers of every polygon's corners (see ModelPolyCorners).
void ResolveCorners(const MODEL& model, std::vector<int32_t>& out)
{
    const int32_t polyCount = model.polys ? std::max<int32_t>(model.polyCount, 0) : 0;
    out.resize(size_t(polyCount) * 4);
    for (int32_t i = 0; i < polyCount; ++i) ModelPolyCorners(model, model.polys[i], &out[size_t(i) * 4]);
}

uint32_t CornerColour(const MODEL& model, int32_t poly, int k)
{
    return model.colours ? model.colours[poly][k] : 0xFFFFFFFFu;
}

// Adds in 64 bits, so a large light sum cannot overflow before the clamp: 200 + 100 gives 255, 20
// - 50 gives 0.
float Channel(uint32_t byte, int32_t add) { return float(std::clamp<int64_t>(int64_t(byte) + add, 0, 255)); }

// The vertex environment values of the CPU environment layer.
void ComputeCpuEnvironment(MODEL& model, const MATRIX3& m, const VECTOR3& position, uint16_t flags)
{
    const bool lit = (flags & MODEL_DRAW_LIT) != 0;
    if (flags & MODEL_DRAW_ENV_STATIC) {
        // The static mapping works in the model's frame, so the eye and the camera's up row are
        // brought there, and the normals can be used as they are stored.
        const VECTOR3 eye = IntoModelFrame(m, gViewEye - position);
        const VECTOR3 up = IntoModelFrame(m, MatrixRow(gViewCameraMatrix, 1));
        if (lit) EnvMapModelStaticLit(&model, &eye, &up);
        else EnvMapModelStatic(&model, &eye, &up);
        return;
    }
    // Columns 0 and 1 of the environment matrix, the same values that DrawModelInstance writes to
    // its record, so that the CPU and shader layers agree.
    const VECTOR3 c0{gEnvMatrix.m[0][0], gEnvMatrix.m[1][0], gEnvMatrix.m[2][0]};
    const VECTOR3 c1{gEnvMatrix.m[0][1], gEnvMatrix.m[1][1], gEnvMatrix.m[2][1]};
    for (int32_t k = 0; k < model.vertexCount; ++k) {
        MODEL_VERTEX& v = model.vertices[k];
        const VECTOR3 n = Position(v.normal);
        v.envU = DotProduct(n, c0) + gEnvOffsetU;
        v.envV = DotProduct(n, c1) + gEnvOffsetV;
        v.colour = gEnvColour;
        if (lit) {
            // Light is added channel by channel to the environment colour, red on byte 2 and blue
            // on byte 0; the top byte passes through unchanged.
            v.colour = (gEnvColour & 0xFF000000u) | (uint32_t(Channel(Byte(gEnvColour, 2), v.lightRed)) << 16) |
                       (uint32_t(Channel(Byte(gEnvColour, 1), v.lightGreen)) << 8) |
                       uint32_t(Channel(Byte(gEnvColour, 0), v.lightBlue));
        }
    }
}

// The immediate path: the model's faces built on the CPU and drawn at once,
// captured into `entry` when it is given.
void DrawImmediate(MODEL_DRAW& d, ModelCaptureCache* entry)
{
    MODEL& model = *d.model;
    const uint16_t flags = d.flags;
    const MATRIX3& m = d.matrix;
    const VECTOR3& p = d.position;
    const bool warp = ModelWarpEnabled();
    const bool dissolve = (flags & MODEL_DRAW_DISSOLVE) != 0;
    const bool deformed = (flags & MODEL_DRAW_DEFORMED) != 0;
    const int32_t polyCount = model.polys ? std::max<int32_t>(model.polyCount, 0) : 0;
    const int32_t vertexCount = model.vertices ? std::max<int32_t>(model.vertexCount, 0) : 0;

    // 1. Parameters and vertex attributes. Only the attributes a capture keeps
    // for its replays are marked as unchanging for the back-end.
    if (!d.base) d.base = MakeModelParams(m, p, flags, d.snapshot);
    BuildModelVertexAttributes(d.base.get(), &model, flags, d.capture);
    // A draw that is not captured has attributes good for this draw alone, whatever
    // BuildModelVertexAttributes decided.
    if (!entry) d.base->staticLighting = 0;
    if (d.environment) {
        d.environment->vertexLights = d.base->vertexLights;
        d.environment->staticLighting = d.base->staticLighting;
    }
    if (entry) entry->attributes = d.base->vertexLights;

    // 2. 3. Lists and world positions.
    ResolveCorners(model, sCornerVertices);
    // resize keeps the faces of the previous model, which is why the loop resets each one before
    // filling it. Every polygon has a slot, so face i and polygon i stay paired in the later
    // loops.
    sMainFaces.resize(size_t(polyCount));
    gLitPolyVertices.resize(size_t(polyCount) * 4);
    sWorldPositions.resize(size_t(vertexCount));
    const float scale = (flags & MODEL_DRAW_SCALED) ? gModelScale : 1.0f;
    const VECTOR3 r0 = MatrixRow(m, 0), r1 = MatrixRow(m, 1), r2 = MatrixRow(m, 2);
    for (int32_t k = 0; k < vertexCount; ++k) {
        const MODEL_VERTEX& v = model.vertices[k];
        const float* l = deformed ? v.altPos : v.pos;
        sWorldPositions[size_t(k)] = p + r0 * (l[0] * scale) + r1 * (l[1] * scale) + r2 * (l[2] * scale);
    }

    // 4. The faces.
    const bool attach = gModelOpacity == 1.0f && (d.snapshot || !d.capture || warp);
    // The CPU adds light and brightness when no record does it, and also for a floor reflection,
    // whose faces are copied from these and lose their record.
    const bool cpuColours = (flags & (MODEL_DRAW_LIT | MODEL_DRAW_BRIGHTNESS)) && (!attach || d.mirrorRefl);
    const int32_t lightOn = (flags & MODEL_DRAW_LIT) ? 1 : 0;
    const int32_t brightness = (flags & MODEL_DRAW_BRIGHTNESS) ? gModelBrightness : 0;
    for (int32_t i = 0; i < polyCount; ++i) {
        const MODEL_POLY& poly = model.polys[i];
        RenderPoly& f = sMainFaces[size_t(i)];
        f = RenderPoly{};
        const int32_t* corners = &sCornerVertices[size_t(i) * 4];
        LIT_POLY_VERTEX* lit = &gLitPolyVertices[size_t(i) * 4];
        std::memset(lit, 0, 4 * sizeof(LIT_POLY_VERTEX));
        // An unresolved polygon stays in the list with no corners, so it draws nothing but the
        // numbering holds.
        if (corners[0] < 0) continue;
        const int n = (poly.flags & POLY_QUAD) ? 4 : 3;
        const bool translucent = (poly.flags & POLY_TRANSLUCENT) != 0;
        f.vertexCount = n;
        f.flags = poly.flags;
        f.windingFlip = gMirrorPlane.active ? 1 : 0;
        f.sourceIndex = i;
        f.page = poly.texture;
        f.texture = ModelPageTexture(d.pageTable, poly.texture);
        if (attach) f.params = d.base;
        for (int k = 0; k < n; ++k) {
            const MODEL_VERTEX& v = model.vertices[corners[k]];
            const VECTOR3 w = sWorldPositions[size_t(corners[k])];
            const uint32_t word = CornerColour(model, i, k);
            const uint32_t b0 = Byte(word, 0), b1 = Byte(word, 1), b2 = Byte(word, 2), b3 = Byte(word, 3);
            RenderPolyVertex& c = f.v[k];
            c.x = w.x;
            c.y = w.y;
            c.z = w.z;
            c.nx = v.normal[0];
            c.ny = v.normal[1];
            c.nz = v.normal[2];
            c.u = poly.uv[k][0];
            c.v = poly.uv[k][1];
            // A warped model passes its undeformed position even when the deformed flag is set;
            // otherwise the deformed one is used, to match the world position above.
            const float* local = deformed && !warp ? v.altPos : v.pos;
            lit[k] = {local[0], local[1], local[2],
                      (translucent ? b3 << 24 : 0xFF000000u) | (b0 << 16) | (b1 << 8) | b2, uint32_t(corners[k])};
            if (cpuColours) {
                // Byte 0 of the colour word takes the blue sum and byte 2 the red one.
                c.colour[0] = Channel(b0, lightOn * v.lightBlue + brightness);
                c.colour[1] = Channel(b1, lightOn * v.lightGreen + brightness);
                c.colour[2] = Channel(b2, lightOn * v.lightRed + brightness);
            } else {
                c.colour[0] = float(b0);
                c.colour[1] = float(b1);
                c.colour[2] = float(b2);
            }
            float alpha = translucent ? float(b3) : 255.0f;
            if (dissolve) {
                // Alpha falls with the scaled distance along z. With z = 10, offsets 0 and 4 and
                // factor 10, t is 60 and an alpha of 255 becomes 195; from t = 255 on it is 0.
                const float t = std::fabs((v.pos[2] + gModelDissolve[0] - gModelDissolve[2]) * gModelDissolve[1]);
                alpha = alpha * std::max(0.0f, 255.0f - std::nearbyint(t)) / 255.0f;
            }
            c.colour[3] = alpha;
        }
        // A dissolving face must blend to show its alpha, so it is made translucent and loses the
        // additive mode, even if the model is opaque.
        if (dissolve) f.flags = (f.flags | POLY_TRANSLUCENT) & ~POLY_ADDITIVE;
    }

    // 5. The model's own faces.
    if (!(flags & MODEL_DRAW_REFLECTION_ONLY)) {
        DrawRenderPolys(sMainFaces, false, dissolve, true);
        if (entry) CaptureFacesIntoCache(*entry, entry->main, sMainFaces);
    }

    // 6. The CPU mirror copy, reflected about the mirror height.
    if (d.mirrorRefl) {
        const float h = gMirrorHeight, slope = gWorldMirror.fadeFactor, start = gWorldMirror.fadeStart256;
        // Copied after the main faces are complete, since position, colour and alpha are taken
        // over from them.
        sMirrorFaces.assign(sMainFaces.begin(), sMainFaces.end());
        for (RenderPoly& f : sMirrorFaces) {
            // The record holds the unreflected transform, so the copy drops it and relies on its
            // own world positions and CPU colours.
            f.params.reset();
            f.mirrorCopy = 1;
            for (int k = 0; k < f.vertexCount; ++k) {
                RenderPolyVertex& c = f.v[k];
                // Computed from the height before reflection, so it must come before y is changed.
                // With h = 100 and y = 130 the fog is -30 * slope + start and y becomes 70.
                c.fog = (h - c.y) * slope + start;
                c.y = 2.0f * h - c.y;
            }
        }
        DrawRenderPolys(sMirrorFaces, false, dissolve, true);
        if (entry) CaptureFacesIntoCache(*entry, entry->mirror, sMirrorFaces);
    }

    // 7. Glints.
    if ((flags & MODEL_DRAW_GLINTS) && !(flags & MODEL_DRAW_REFLECTION_ONLY))
        DrawModelGlints(&model, &m, &p, flags);

    // 8. The environment layer.
    if (!gRenderOptions.envMapping || !(flags & kEnvFlags)) return;
    // The shader derives the layer from the undeformed vertices. A deformed model without warp, or
    // one with changed opacity, needs the CPU values.
    const bool shaderEnv = gModelOpacity == 1.0f && (!deformed || warp);
    if (!shaderEnv) ComputeCpuEnvironment(model, m, p, flags);
    TextureHandle* const envTexture =
        (gEnvPage >= 0 && gEnvPage < TEXTURE_PAGE_COUNT) ? gTexturePages[gEnvPage].texture : nullptr;
    const bool queueTranslucent = (gWorldDataPresent || gFaceQueueOpen) && gModelOpacity == 1.0f;
    sEnvFaces.clear();
    sEnvCapture.clear();
    for (int32_t i = 0; i < polyCount; ++i) {
        const RenderPoly& f = sMainFaces[size_t(i)];
        if (f.vertexCount == 0 || (model.polys[i].flags & MODEL_POLY_NO_ENV)) continue;
        const bool translucent = (f.flags & POLY_TRANSLUCENT) != 0;
        // For a face that blends by alpha, the added reflection has to fade with it: at alpha 128
        // about half of the environment colour remains. Additive faces keep the full colour.
        const bool scaledByAlpha = translucent && !(f.flags & POLY_ADDITIVE);
        RenderPoly e = f;
        e.flags &= ~POLY_TRANSLUCENT;
        e.envLayer = 1;
        e.keepAlpha = shaderEnv && scaledByAlpha ? 1 : 0;
        e.texture = envTexture;
        e.page = gEnvPage;
        // d.environment exists here, since DrawModelInstance makes it under the same condition
        // that let this function get past its return above.
        e.params = shaderEnv ? d.environment : nullptr;
        const int32_t* corners = &sCornerVertices[size_t(i) * 4];
        for (int k = 0; k < f.vertexCount; ++k) {
            const MODEL_VERTEX& v = model.vertices[corners[k]];
            RenderPolyVertex& c = e.v[k];
            c.u = v.envU;
            c.v = v.envV;
            for (int ch = 0; ch < 4; ++ch) c.colour[ch] = float(Byte(v.colour, ch));
            if (scaledByAlpha)
                for (int ch = 0; ch < 3; ++ch) c.colour[ch] *= f.v[k].colour[3] / 255.0f;
        }
        // A translucent face's reflection is queued with the frame's translucent faces instead of
        // being drawn at once. The queue call comes before the move below, which empties e.
        if (translucent && queueTranslucent) {
            e.flags |= POLY_TRANSLUCENT | POLY_ADDITIVE;
            QueueFrameFace(e, false);
            // The replay must show it too: it joins the captured layer.
            if (entry) sEnvCapture.push_back(std::move(e));
        } else {
            sEnvFaces.push_back(std::move(e));
        }
    }
    DrawRenderPolys(sEnvFaces, true, false, true);
    if (entry) {
        // Faces drawn at once go in front of the queued ones, so the replay shows the opaque part
        // of the layer first.
        sEnvCapture.insert(sEnvCapture.begin(), sEnvFaces.begin(), sEnvFaces.end());
        CaptureFacesIntoCache(*entry, entry->environment, sEnvCapture);
    }
}

} // namespace

bool ModelPolyCorners(const MODEL& model, const MODEL_POLY& poly, int32_t corners[4])
{
    const int n = (poly.flags & POLY_QUAD) ? 4 : 3;
    const int32_t vertexCount = std::max<int32_t>(model.vertexCount, 0);
    // Marks the fourth corner of a triangle as unused; a quad overwrites it below.
    corners[3] = -1;
    for (int k = 0; k < n; ++k) {
        const MODEL_VERTEX* v = poly.v[k];
        const ptrdiff_t index = v && model.vertices ? v - model.vertices : -1;
        // With 8 vertices the indices 0 to 7 pass. One bad corner marks the whole polygon with -1,
        // so callers need to test just corners[0].
        if (index < 0 || index >= vertexCount) {
            corners[0] = corners[1] = corners[2] = corners[3] = -1;
            return false;
        }
        corners[k] = int32_t(index);
    }
    return true;
}

bool ModelWarpEnabled()
{
    return gModelWarp[4] != 0.0f;
}

TextureHandle* ModelPageTexture(TextureHandle* const* table, int32_t page)
{
    // An entry of the given table is returned even when it is null; the global pages serve just
    // for a missing table or a page outside its range.
    if (table && page >= 0 && page < RENDER_WORLD_PAGES) return table[page];
    if (page >= 0 && page < TEXTURE_PAGE_COUNT) return gTexturePages[page].texture;
    return nullptr;
}

std::shared_ptr<ks::VulkanModelParams> MakeModelParams(const MATRIX3& matrix, const VECTOR3& position,
                                                       uint16_t flags,
                                                       const std::shared_ptr<std::vector<float>>& snapshot)
{
    std::shared_ptr<ks::VulkanModelParams> params = AcquireModelParams();
    float* d = params->data;
    const float at[3] = {position.x, position.y, position.z};
    for (int r = 0; r < 3; ++r) {
        // The matrix is stored transposed, as three rows of four with the position in the last
        // column: d[1] is m[1][0] and d[3] is position.x.
        d[4 * r + 0] = matrix.m[0][r];
        d[4 * r + 1] = matrix.m[1][r];
        d[4 * r + 2] = matrix.m[2][r];
        d[4 * r + 3] = at[r];
    }
    d[32] = 1.0f;
    d[33] = (flags & MODEL_DRAW_BRIGHTNESS) ? float(gModelBrightness) : 0.0f;
    d[34] = (flags & MODEL_DRAW_SCALED) ? gModelScale : 1.0f;
    d[36] = gModelDissolve[0];
    d[37] = gModelDissolve[2];
    d[38] = gModelDissolve[1];
    d[39] = (flags & MODEL_DRAW_DISSOLVE) ? 1.0f : 0.0f;
    std::memcpy(d + 40, gModelWarp, sizeof gModelWarp);
    params->lights = snapshot;
    // Batches refer to the record by bare pointer, so the frame holds a reference to it beyond the
    // end of this draw.
    RetainFrameResource(params);
    return params;
}

std::shared_ptr<ks::VulkanModelParams> MakeMirrorParams(const ks::VulkanModelParams& base)
{
    std::shared_ptr<ks::VulkanModelParams> params = AcquireModelParams();
    CopyModelParams(params.get(), &base);
    // Reuses the four dissolve slots, which are free because dissolving models do not take the GPU
    // cache. The sign of slot 39 tells the two uses apart: 0 or 1 for a dissolve, -1 or -2 for a
    // mirror.
    params->data[36] = gMirrorHeight;
    params->data[37] = gWorldMirror.fadeFactor;
    params->data[38] = gWorldMirror.fadeStart256;
    params->data[39] = gWorldDataPresent ? -1.0f : -2.0f;
    RetainFrameResource(params);
    return params;
}

void BuildModelVertexAttributes(ks::VulkanModelParams* params, const MODEL* model, uint16_t flags, bool capture)
{
    auto table = std::make_shared<std::vector<float>>();
    const bool pending = params->lights != nullptr;
    // The table stays empty for a capture whose light is already in the colours and which has
    // neither environment nor warp, as nothing would read it.
    const bool needed = pending || !capture || (flags & kEnvFlags) || ModelWarpEnabled();
    const int32_t count = model->vertices ? std::max<int32_t>(model->vertexCount, 0) : 0;
    if (needed) {
        table->resize(size_t(count) * 8);
        const bool lights = (flags & MODEL_DRAW_LIT) && !pending;
        for (int32_t k = 0; k < count; ++k) {
            const MODEL_VERTEX& v = model->vertices[k];
            // Eight floats per vertex, so vertex 2 starts at float 16. The resize zeroed them, and
            // the light fields stay 0 when a snapshot supplies the light, which keeps it from
            // being added twice.
            float* e = table->data() + size_t(k) * 8;
            e[0] = v.normal[0];
            e[1] = v.normal[1];
            e[2] = v.normal[2];
            e[3] = v.pos[2];
            if (lights) {
                e[4] = float(v.lightRed);
                e[5] = float(v.lightGreen);
                e[6] = float(v.lightBlue);
            }
        }
    }
    params->vertexLights = std::move(table);
    params->staticLighting = capture && !(flags & MODEL_DRAW_DEFORMED) ? 1 : 0;
}

void DrawModelInstance(MODEL* model, const MATRIX3* matrix, const VECTOR3* position, uint16_t flags)
{
    if (!model || !matrix || !position) return;

    // 1. 2. Warp, capture and static mesh.
    std::fill(std::begin(gModelWarp), std::end(gModelWarp), 0.0f);
    MODEL_DRAW d{};
    d.model = model;
    // Draws inside an object mirror plane are not captured.
    d.capture = !gMirrorPlane.active && ((flags & MODEL_DRAW_CAPTURE) || gInstancePageTable);
    d.staticMesh = (flags & MODEL_DRAW_STATIC_MESH) && !gRenderTestMode && !gEditorSceneOpen;
    // Both flags have been turned into fields of d; taken out here, they reach neither the
    // callbacks nor the signatures.
    flags &= uint16_t(~(MODEL_DRAW_CAPTURE | MODEL_DRAW_STATIC_MESH));
    MATRIX3 m = *matrix;
    VECTOR3 p = *position;

    // 3. The level's world render callbacks may change the flags and fill the warp.
    if (gWorldPassHooks.runWorldRenderCallbacks) gWorldPassHooks.runWorldRenderCallbacks(model, &m, &p, &flags);

    // 4. The object mirror plane.
    if (gMirrorPlane.active) {
        for (int k = 0; k < 3; ++k) {
            VECTOR3 row = MatrixRow(m, k);
            ReflectThroughMirrorPlane(&row);
            SetMatrixRow(m, k, row);
        }
        const VECTOR3 n = gMirrorPlane.normal;
        // Moves the point twice its distance back through the plane: with the plane at y = 0 and
        // the normal pointing up, y = 3 becomes -3.
        p = p - n * (2.0f * DotProduct(p - gMirrorPlane.point, n));
    }
    d.matrix = m;
    d.position = p;
    d.flags = flags;

    // 5. A deformed model is lit on the CPU.
    d.snapshot = gLightSnapshot;
    // Must be read after the callbacks, which may have switched the warp on.
    const bool warp = ModelWarpEnabled();
    if (d.snapshot && (flags & MODEL_DRAW_DEFORMED) && !warp) {
        LightModelVertices(model, &p, &m);
        // The light is now in the vertices. Keeping the snapshot as well would have the shader
        // light the model a second time.
        d.snapshot.reset();
    }

    // 6. The page table.
    if (gInstancePageTable) d.pageTable = gInstancePageTable;
    else if (IsDynamicModel(model)) d.pageTable = gCurrentTexturePages;

    // 7. Environment parameters.
    if (gRenderOptions.envMapping && (flags & kEnvFlags)) {
        // Made before the copy, so that the environment record starts with the same transform,
        // effects and lights. The paths below find d.base set and do not make another.
        d.base = MakeModelParams(m, p, flags, d.snapshot);
        d.environment = AcquireModelParams();
        CopyModelParams(d.environment.get(), d.base.get());
        float* e = d.environment->data;
        for (int k = 0; k < 3; ++k) {
            e[12 + k] = gEnvMatrix.m[k][0];
            e[16 + k] = gEnvMatrix.m[k][1];
        }
        e[15] = gEnvOffsetU;
        e[19] = gEnvOffsetV;
        // The shader needs the eye and the up direction in the model's frame, taken from the
        // reflected matrix and position if a mirror plane is active.
        const VECTOR3 eye = IntoModelFrame(m, gViewEye - p);
        const VECTOR3 up = IntoModelFrame(m, MatrixRow(gViewCameraMatrix, 1));
        e[20] = eye.x;
        e[21] = eye.y;
        e[22] = eye.z;
        e[23] = gEnvScale;
        e[24] = up.x;
        e[25] = up.y;
        e[26] = up.z;
        e[27] = (flags & MODEL_DRAW_ENV_STATIC) ? 2.0f : 1.0f;
        e[28] = float(Byte(gEnvColour, 2));
        e[29] = float(Byte(gEnvColour, 1));
        e[30] = float(Byte(gEnvColour, 0));
        e[31] = 100.0f;
        RetainFrameResource(d.environment);
    }

    // 8. The reflection below a floor mirror.
    d.mirrorRefl = (flags & MODEL_DRAW_MIRRORED) && gRenderOptions.mirrors && (gMirrorHeight - p.y) > -2.0f;
    d.gpuMirror = !ModelDrawSwitches().cpuModelMirrors && IsVulkanActive() && !(gFadePlane.distance > 0.0f) &&
                  !gSilhouetteMode;

    // 9. The model GPU cache.
    if (DrawModelFromGpuCache(d)) return;

    // 10. The CPU mirror copy needs the light in the vertices.
    if (d.mirrorRefl && d.snapshot) {
        LightModelVertices(model, &p, &m);
        d.snapshot.reset();
        // The records made in step 7 hold their own reference to the snapshot and must lose it
        // too, or the light would be counted both in the vertices and in the shader.
        if (d.base) d.base->lights.reset();
        if (d.environment) d.environment->lights.reset();
    }

    // 11. 12. The capture cache, else the immediate path.
    ModelCaptureCache* entry = nullptr;
    const CaptureResult capture = DrawModelFromCaptureCache(d, &entry);
    if (capture == CaptureResult::Replayed) return;
    if (capture == CaptureResult::Plain) {
        DrawImmediate(d, nullptr);
        return;
    }
    try {
        DrawImmediate(d, entry);
    } catch (...) {
        FinishCapture(*entry);
        throw;
    }
    FinishCapture(*entry);
}

void DrawModelGlints(MODEL* model, const MATRIX3* matrix, const VECTOR3* position, uint16_t flags)
{
    if (!model || !model->polys || !model->vertices) return;
    const MATRIX3& m = *matrix;
    const VECTOR3 look = MatrixRow(gViewCameraMatrix, 2);
    VECTOR3 view = IntoModelFrame(m, look);
    const float length = VectorLength(view);
    // The view axis can shrink to nothing under a degenerate matrix, and the next line divides by
    // its length.
    if (length < kGlintEpsilon) return;
    view = view * (1.0f / length);
    const float t = float(gWallTimeMs) / 1000.0f;
    const bool deformed = (flags & MODEL_DRAW_DEFORMED) != 0;
    const float scale = (flags & MODEL_DRAW_SCALED) ? gModelScale : 1.0f;
    const VECTOR3 r0 = MatrixRow(m, 0), r1 = MatrixRow(m, 1), r2 = MatrixRow(m, 2);
    TextureHandle* const texture = gTexturePages[kGlintPage].texture;

    ResolveCorners(*model, sGlintCorners);
    sGlintFaces.clear();
    for (int32_t i = 0; i < model->polyCount; ++i) {
        const MODEL_POLY& poly = model->polys[i];
        const int32_t* corners = &sGlintCorners[size_t(i) * 4];
        if (!(poly.flags & MODEL_POLY_GLINTS) || corners[0] < 0) continue;
        const int n = (poly.flags & POLY_QUAD) ? 4 : 3;
        for (int k = 0; k < n; ++k) {
            const MODEL_VERTEX& A = model->vertices[corners[k]];
            // The edge runs to the next corner and wraps round, so the last edge of a triangle
            // goes from 2 to 0.
            const MODEL_VERTEX& B = model->vertices[corners[(k + 1) % n]];
            const VECTOR3 a = Position(deformed ? A.altPos : A.pos), b = Position(deformed ? B.altPos : B.pos);
            const VECTOR3 edge = b - a;
            const float edgeLength = VectorLength(edge);
            if (edgeLength < kGlintEpsilon) continue;
            // Places the glint along the edge by how far the edge points along the view: a dot
            // product of 0 gives the midpoint, 0.4 gives 0.8, and 0.8 gives 1.1, which lies off
            // the edge and is skipped.
            const float s = 0.75f * DotProduct(edge * (1.0f / edgeLength), view) + 0.5f;
            // Written as a negated range test, so that a NaN is skipped as well.
            if (!(s >= 0.0f && s <= 1.0f)) continue;
            const VECTOR3 nA = Position(A.normal);
            const VECTOR3 N = nA + (Position(B.normal) - nA) * s;
            const float normalLength = VectorLength(N);
            if (normalLength < kGlintEpsilon) continue;
            // The strength depends on how squarely the blended normal faces the viewer: nothing up
            // to 0.8, half at 0.9, full at 1.
            const float g = std::clamp((-DotProduct(N * (1.0f / normalLength), view) - 0.8f) * 5.0f, 0.0f, 1.0f);
            if (g == 0.0f) continue;

            const VECTOR3 local = (a + edge * s) * scale;
            VECTOR3 at = *position + r0 * local.x + r1 * local.y + r2 * local.z;
            MATRIX3 facing;
            BuildLookMatrix(&at, &gViewEye, &facing);
            // Pulls the glint 24 units towards the viewer, off the surface it sits on. The facing
            // matrix was built from the unmoved point.
            at = at - look * 24.0f;
            const float size = 9.6f * g;
            const VECTOR3 side = MatrixRow(facing, 0), up = MatrixRow(facing, 1);
            static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            static const float kUv[4][2] = {{0.75f, 0.25f}, {1.0f, 0.25f}, {1.0f, 0.5f}, {0.75f, 0.5f}};
            // Two quads turn at different speeds on the same spot, at 0.2 and 0.4 turns per
            // second: after 1.25 seconds they stand at a quarter and a half turn.
            for (const float rate : {0.2f, 0.4f}) {
                const float angle = rate * t * kTwoPi;
                const float c = std::cos(angle), sn = std::sin(angle);
                RenderPoly q{};
                q.vertexCount = 4;
                q.flags = POLY_QUAD | POLY_DOUBLE_SIDED | POLY_TRANSLUCENT | POLY_ADDITIVE;
                q.page = kGlintPage;
                q.texture = texture;
                q.sourceIndex = -1;
                for (int j = 0; j < 4; ++j) {
                    const float x = kCorners[j][0] * size, y = kCorners[j][1] * size;
                    const VECTOR3 corner = at + side * (x * c - y * sn) + up * (x * sn + y * c);
                    RenderPolyVertex& v = q.v[j];
                    v.x = corner.x;
                    v.y = corner.y;
                    v.z = corner.z;
                    v.u = kUv[j][0];
                    v.v = kUv[j][1];
                    // Strength scales the colour as well as the size. The quads are additive, so a
                    // weak glint fades out instead of darkening what lies behind it.
                    for (int ch = 0; ch < 3; ++ch) v.colour[ch] = float(Byte(gEnvColour, ch)) * g;
                    v.colour[3] = 255.0f;
                }
                sGlintFaces.push_back(q);
            }
        }
    }
    DrawRenderPolys(sGlintFaces, false, false, true);
}
