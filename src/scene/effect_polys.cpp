// The two effect queues and their drawing passes.
#include "scene/effect_polys.h"

#include <cmath>

#include "level/world_file.h"
#include "render/primitives.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

EFFECT_POLY gEffectPolys[EFFECT_POLY_LIMIT];
int32_t gEffectPolyCount = 0;
TRANSLUCENT_POLY gTranslucentPolys[TRANSLUCENT_POLY_LIMIT];
int32_t gTranslucentPolyCount = 0;
// Heads of lists linked through the polygons' next pointers. Bucket 0 is the farthest from the
// viewer and the last bucket the nearest.
EFFECT_POLY* gEffectDepthBuckets[EFFECT_DEPTH_BUCKETS];
DrawVertex gQuadBuffer[4];

void ClearEffectQueues()
{
    // Resetting the counts is enough: old records stay in the arrays but lie past the count.
    gEffectPolyCount = 0;
    gTranslucentPolyCount = 0;
}

// --- Draw state -----------------------------------------------------------------

void SelectTexturePage(int32_t page)
{
    gCurrentTexturePage = page;
    // A page outside the table, such as -1, selects no texture, while the number itself is still
    // remembered.
    gDrawState.texture = page >= 0 && page < TEXTURE_PAGE_COUNT ? gTexturePages[page].texture : nullptr;
}

void SwitchBlendPreset(int16_t preset)
{
    // Just the differences from the current preset are written, so gBlendPreset has to match the
    // draw state on entry.
    const int16_t from = gBlendPreset;
    if (preset == from) return;
    switch (preset) {
    case 0:
        gDrawState.blendEnable = 0;
        // Preset 2 is the one that turns on vertex alpha and lowers the alpha reference, so these
        // are put back when leaving it.
        if (from == 2) {
            gDrawState.useVertexAlpha = 0;
            gDrawState.alphaReference = 128;
        }
        break;
    case 1:
        // Coming from preset 2, blending is already on.
        if (from == 0) gDrawState.blendEnable = 1;
        if (from == 2) {
            gDrawState.useVertexAlpha = 0;
            gDrawState.alphaReference = 128;
        }
        break;
    case 2:
        gDrawState.blendEnable = 1;
        gDrawState.useVertexAlpha = 1;
        gDrawState.alphaReference = 0;
        break;
    // An unknown preset leaves both the draw state and the remembered preset as they were.
    default: return;
    }
    gBlendPreset = preset;
}

// --- Projection -----------------------------------------------------------------

void ProjectViewPoint(const VECTOR3& view, float depthBias, DrawVertex* out)
{
    const float z = view.z;
    // There is no clamp here, so the caller must keep the view depth away from 0.
    out->x = view.x / z + gScreenCentre.x;
    out->y = view.y / z + gScreenCentre.y;
    // The bias moves the stored depth alone; the screen position and w keep the true depth.
    out->z = gDepthRange.farRatio - gDepthRange.farNear / ((z + depthBias) * gDepthRange.range);
    out->w = 1.0f / z;
}

uint32_t FogWordForDepth(float z)
{
    // The fog value falls with distance and reaches 0 at the far plane. With far plane 10000 and
    // scale 0.064, depth 8000 gives 128, the word 0x80000000; depth 6000 gives 256, cut to 255.
    float amount = (gFarPlane - z) * gFogScale;
    amount = amount > 255.0f ? 255.0f : (amount > 0.0f ? amount : 0.0f);   // NaN gives 0
    return uint32_t(std::nearbyint(amount)) << 24;
}

// A world corner into the x, y, z and w of a vertex, the view depth raised to
// at least 1 (nothing is culled).
static void ProjectClamped(const VECTOR3& corner, DrawVertex* out)
{
    // Colour, texture coordinates and fog are not written, so callers can copy a template first
    // and project into it afterwards.
    SCREEN_POINT p;
    ProjectToScreenWithView(&gViewMatrix, &gViewTranslation, &corner, &p, 0.0f);
    out->x = p.x;
    out->y = p.y;
    out->z = p.depth;
    out->w = p.rhw;
}

// --- Translucent polygons -------------------------------------------------------------

void DrawTranslucentPolys()
{
    if (gTranslucentPolyCount <= 0) return;
    // The count may run past the array, so it is cut to the limit before indexing.
    const int32_t count = gTranslucentPolyCount < TRANSLUCENT_POLY_LIMIT ? gTranslucentPolyCount
                                                                         : TRANSLUCENT_POLY_LIMIT;
    for (int32_t i = 0; i < count; ++i) {
        TRANSLUCENT_POLY& poly = gTranslucentPolys[i];
        const int32_t corners = poly.vertexCount;
        if (corners < 1 || corners > 4) continue;
        // The low 16 bits are read as signed, so 65535 becomes -1, the untextured page.
        const int32_t page = int16_t(poly.texturePage);
        if (poly.drawNow) {
            DrawVertex vertices[4];
            for (int32_t k = 0; k < corners; ++k) {
                vertices[k] = poly.templates[k];
                ProjectClamped(poly.corners[k], &vertices[k]);
            }
            // This branch changes many switches, so the whole draw state is saved and put back
            // after the one polygon.
            const DrawState saved = gDrawState;
            SelectTexturePage(page);
            gDrawState.blendEnable = 1;
            gDrawState.depthTest = 1;
            gDrawState.depthWrite = 0;
            gDrawState.fogEnable = poly.fogFlag ? 1 : 0;
            gDrawState.alphaTest = 0;
            gDrawState.useVertexAlpha = 1;
            gDrawState.blendFunction = 2;
            DrawPrimitives(vertices, PRIM_FAN, uint32_t(corners), nullptr);
            gDrawState = saved;
        } else if (poly.effectMode == EFFECT_DRAW_NOW) {
            // The projection goes straight into the queued templates, and apart from texture and
            // fog the polygon is drawn with whatever state is current.
            for (int32_t k = 0; k < corners; ++k) ProjectClamped(poly.corners[k], &poly.templates[k]);
            SelectTexturePage(page);
            gDrawState.fogEnable = poly.fogFlag ? 1 : 0;
            DrawPrimitives(poly.templates, PRIM_FAN, uint32_t(corners), nullptr);
        } else {
            // A full queue drops this polygon but the loop goes on, since later ones may be drawn
            // at once and need no room. Queued polygons appear when DrawSortedEffectPolys runs,
            // which therefore has to come after this pass.
            if (gEffectPolyCount >= EFFECT_POLY_LIMIT) continue;
            EFFECT_POLY& out = gEffectPolys[gEffectPolyCount++];
            out.vertexCount = corners;
            out.texturePage = page;
            out.fogFlag = poly.fogFlag;
            out.effectMode = poly.effectMode;
            out.depthBias = 0.0f;
            out.next = nullptr;
            for (int32_t k = 0; k < corners; ++k) {
                DrawVertex& v = out.vertices[k];
                // The slot may hold an older polygon. Clearing must precede the projection, or it
                // would wipe the new coordinates.
                v = DrawVertex{};
                ProjectClamped(poly.corners[k], &v);
                v.colour = poly.templates[k].colour;
                v.u = poly.templates[k].u;
                v.v = poly.templates[k].v;
                v.fog = poly.templates[k].fog;
            }
        }
    }
    gDrawState.fogEnable = 0;
}

int32_t CountTranslucentPolysOfKind5()
{
    int32_t n = 0;
    for (int32_t i = 0; i < gTranslucentPolyCount && i < TRANSLUCENT_POLY_LIMIT; ++i) {
        const TRANSLUCENT_POLY& poly = gTranslucentPolys[i];
        // The top byte of the first corner's colour must be non-zero, so a polygon whose first
        // corner has faded out is not counted.
        if (int16_t(poly.texturePage) == 5 && (poly.templates[0].colour >> 24) != 0) ++n;
    }
    return n;
}

// --- Sorted effect polygons -------------------------------------------------------------

// The bucket of a polygon: 999 - trunc((mean view depth + bias) * 1000 / far),
// at most 999; -1 (not drawn) at or beyond the far plane. A polygon whose
// depth is not a number is not drawn either.
static int32_t EffectBucket(const EFFECT_POLY& poly)
{
    const int32_t n = poly.vertexCount;
    float sum = 0.0f;
    // w holds 1 / view depth, so its inverse gives the depth back.
    for (int32_t k = 0; k < n; ++k) sum += 1.0f / poly.vertices[k].w;
    // With far plane 5000, mean depth 2000 and no bias, q is 400 and the bucket 599.
    const float q = (sum / float(n) + poly.depthBias) * 1000.0f / gFarPlane;
    // NaN needs its own test because it passes the comparison, and converting it to an integer is
    // undefined.
    if (std::isnan(q) || q >= 1000.0f) return -1;
    // A negative bias can pull a polygon in front of the viewer's depth 0; it joins the nearest
    // bucket instead of indexing past the array.
    if (q < 0.0f) return EFFECT_DEPTH_BUCKETS - 1;
    return EFFECT_DEPTH_BUCKETS - 1 - int32_t(q);
}

void DrawSortedEffectPolys()
{
    if (gEffectPolyCount <= 0) return;
    SwitchBlendPreset(1);
    // Blended polygons must not write depth, or they could hide others drawn after them.
    gDrawState.depthWrite = 0;
    for (EFFECT_POLY*& head : gEffectDepthBuckets) head = nullptr;

    const int32_t count = gEffectPolyCount < EFFECT_POLY_LIMIT ? gEffectPolyCount : EFFECT_POLY_LIMIT;
    for (int32_t i = 0; i < count; ++i) {
        EFFECT_POLY& poly = gEffectPolys[i];
        if (poly.vertexCount < 3 || poly.vertexCount > 4) continue;
        const int32_t k = EffectBucket(poly);
        if (k < 0) continue;
        // Pushing at the head means that within one bucket the polygon queued last is drawn first.
        poly.next = gEffectDepthBuckets[k];
        gEffectDepthBuckets[k] = &poly;
    }

    // Walking the buckets upwards draws from far to near, the order that blending needs.
    for (EFFECT_POLY* head : gEffectDepthBuckets) {
        for (EFFECT_POLY* poly = head; poly; poly = poly->next) {
            SelectTexturePage(poly->texturePage);
            // Each polygon sets the fog switch for itself: a bolt (fog flag 0,
            // fog word 0) drawn after a fogged sprite would otherwise be all fog.
            gDrawState.fogEnable = poly->fogFlag ? 1 : 0;
            if (poly->effectMode == EFFECT_ALPHA) {
                SwitchBlendPreset(2);
                // The presets leave the blend function alone, so it is set for each polygon.
                gDrawState.blendFunction = 2;
            } else {
                SwitchBlendPreset(1);
                gDrawState.blendFunction = poly->effectMode == EFFECT_ADDITIVE ? 1 : 0;
            }
            const bool untextured = poly->texturePage == -1;
            if (untextured) gDrawState.alphaTest = 0;
            DrawPrimitives(poly->vertices, PRIM_FAN, uint32_t(poly->vertexCount), nullptr);
            // Switched back on at once, so that the next textured polygon is tested again.
            if (untextured) gDrawState.alphaTest = 1;
        }
    }
    gDrawState.fogEnable = 0;
}

// --- Fog ------------------------------------------------------------------------------

void SetFogRange(float start, float low, float high)
{
    gFogStart = start;
    const float range = gFarPlane - start;
    // A start at or beyond the far plane would divide by zero or give a negative scale, so a fixed
    // scale is used and the start is pushed far out.
    if (range <= 0.0f) {
        gFogScale = 256.0f;
        gFogStart = start + 65535.0f;
    } else {
        // Far plane 10000 and start 6000 give 256 / 4000 = 0.064. The result depends on gFarPlane,
        // so a changed far plane needs a new call.
        gFogScale = 256.0f / range;
    }
    gWorldMirror.vertFogStart = low;
    // Equal limits give scale 0, which avoids the division and means no vertical fog.
    gWorldMirror.vertFogScale = low == high ? 0.0f : 256.0f / (high - low);
    // Comes last because it overrides the start chosen above whenever the vertical scale is in
    // use.
    if (gWorldMirror.vertFogScale != 0.0f) gFogStart = 0.0f;
}
