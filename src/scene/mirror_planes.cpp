/*
 * Holds the current reflection plane for object drawing, tests which polygons turn their back to
 * the eye, and prepares the frontend and intro polygons. Facing works in two steps, triangle
 * normals from the corners and then a sign test against the eye, so stored normals can be tested
 * again for another eye. Polygon preparation runs in a fixed order: colours are restored and
 * scaled in the intro, lights are added, and the mirrored copies are taken last so that they carry
 * the lit colours. Lighting borrows the shared gathered-light list and leaves it empty.
 */
#include "scene/mirror_planes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "level/level_info.h"
#include "level/models.h"
#include "level/render_world.h"
#include "level/world_file.h"
#include "race/race_services.h"
#include "scene/dynamic_lights.h"
#include "scene/mirror_regions.h"
#include "scene/render_poly.h"
#include "scene/view_state.h"

MIRROR_PLANE gMirrorPlane = {};

constexpr int32_t kIntroGameMode = 11;

// ---- Object mirror plane -------------------------------------------------------

void PushMirrorPlane(MIRROR_PLANE* saved, const VECTOR3* normal, const VECTOR3* point)
{
    *saved = gMirrorPlane;
    gMirrorPlane.active = gSession.mirror ? 1 : 0;
    // The old normal and point stay in place here, so they mean nothing unless active is set.
    if (!gMirrorPlane.active) return;
    const float length = std::sqrt(DotProduct(*normal, *normal));
    // A zero-length normal is kept as it is to avoid dividing by zero; reflecting through it then
    // leaves a vector unchanged.
    gMirrorPlane.normal = length > 0.0f ? *normal * (1.0f / length) : *normal;
    gMirrorPlane.point = *point;
}

// Each push has its own saved record, so pushes can nest as long as they are popped in reverse
// order.
void PopMirrorPlane(const MIRROR_PLANE* saved)
{
    gMirrorPlane = *saved;
    gMirrorPlane.active = saved->active != 0 ? 1 : 0;
}

// Does not look at the active flag, so the caller tests it. With normal (0, 1, 0), the vector (3,
// 5, 2) has product 5 and becomes (3, -5, 2).
void ReflectThroughMirrorPlane(VECTOR3* v)
{
    const VECTOR3 n = gMirrorPlane.normal;
    *v = *v - n * (2.0f * DotProduct(*v, n));
}

// ---- Facing --------------------------------------------------------------------

static VECTOR3 Corner(const RenderPoly& poly, int k)
{
    return {poly.v[k].x, poly.v[k].y, poly.v[k].z};
}

void ComputeFaceNormals(const RenderPoly& poly, FACE_FACING* normals)
{
    const VECTOR3 p0 = Corner(poly, 0);
    const VECTOR3 e1 = Corner(poly, 1) - p0;
    const VECTOR3 e2 = Corner(poly, 2) - p0;
    normals->normalA = CrossProduct(e1, e2);
    // For a triangle normalB is left unwritten, so a caller must not read it unless the polygon is
    // a quad.
    if (poly.vertexCount == 4) normals->normalB = CrossProduct(e2, Corner(poly, 3) - p0);
}

FACE_FACING MakeFaceFacing(const RenderPoly& poly)
{
    FACE_FACING f{};
    f.origin = Corner(poly, 0);
    ComputeFaceNormals(poly, &f);
    return f;
}

bool FacesAwayFromEye(const VECTOR3& origin, const FACE_FACING& normals, bool isQuad, bool flip, const VECTOR3& eye)
{
    // Corner 0 lies on both triangles, so one difference vector serves both products. With normal
    // (0, 0, 1), origin zero and the eye at (0, 0, 5) the product is 5: culled without flip, kept
    // with it.
    const VECTOR3 d = eye - origin;
    const float a = DotProduct(d, normals.normalA);
    const float b = isQuad ? DotProduct(d, normals.normalB) : a;
    return flip ? (a < 0.0f && b < 0.0f) : (a > 0.0f && b > 0.0f);
}

bool IsRenderPolyFacingAway(const RenderPoly& poly)
{
    if (poly.flags & POLY_DOUBLE_SIDED) return false;
    FACE_FACING f{};
    ComputeFaceNormals(poly, &f);
    // A mirror copy, a winding flip and a mirrored track each reverse the facing, and two
    // reversals cancel: a mirror copy on a mirrored track is tested unflipped.
    const bool flip = (poly.mirrorCopy != poly.windingFlip) != (gSession.mirror != 0);
    return FacesAwayFromEye(Corner(poly, 0), f, poly.vertexCount == 4, flip, gViewEye);
}

// ---- Frontend and intro faces ---------------------------------------------------

namespace {

// Adds one light to the corners of every loaded face through the model lighting
// routine, one corner per scratch vertex.
void BakeLight(std::vector<RenderPoly>& polys, LIGHT* light)
{
    MODEL_VERTEX vertices[4] = {};
    MODEL scratch{};
    scratch.vertices = vertices;
    const VECTOR3 origin{0.0f, 0.0f, 0.0f};
    const bool worldLight = (light->flags & LIGHT_WORLD) != 0;
    for (RenderPoly& poly : polys) {
        // Polygons that belong to no instance take only lights flagged for the world.
        if (!poly.loaded || !(poly.instance || worldLight)) continue;
        const int count = std::clamp(poly.vertexCount, 0, 4);
        scratch.vertexCount = int16_t(count);
        for (int k = 0; k < count; ++k) {
            MODEL_VERTEX& v = vertices[k];
            // The scratch vertices are reused, so each starts again with zero light sums.
            v = MODEL_VERTEX{};
            v.pos[0] = poly.v[k].x;
            v.pos[1] = poly.v[k].y;
            v.pos[2] = poly.v[k].z;
            v.normal[0] = poly.v[k].nx;
            v.normal[1] = poly.v[k].ny;
            v.normal[2] = poly.v[k].nz;
        }
        // One light in the gathered list. Its whole-sphere-inside byte is 0, so
        // a shadow box darkens only the corners that lie inside it.
        gGatheredLights[0] = light;
        gGatheredLightInside[0] = 0;
        gGatheredLightCount = 1;
        // The corners are already world positions, hence the zero origin and identity matrix.
        LightModelVertices(&scratch, &origin, &gIdentityMatrix);
        gGatheredLightCount = 0;
        for (int k = 0; k < count; ++k) {
            float* c = poly.v[k].colour;
            // The sums are listed blue, green, red to match the channel order of the polygon
            // colour.
            const int32_t sums[3] = {vertices[k].lightBlue, vertices[k].lightGreen, vertices[k].lightRed};
            for (int ch = 0; ch < 3; ++ch) {
                // The colour loses its fraction before the sum, and 64 bits keep the addition from
                // overflowing: 200.7 plus 90 gives 290, held to 255.
                const int64_t value = int64_t(int32_t(c[ch])) + sums[ch];
                c[ch] = float(std::clamp<int64_t>(value, 0, 255));
            }
        }
    }
}

} // namespace

void BuildFrontendMirrorFaces(RenderWorldHolder& holder)
{
    RenderWorld* world = holder.World();
    if (!world) return;
    const bool intro = gSession.gameMode == kIntroGameMode;
    std::vector<RenderPoly>& polys = world->polygons;

    if (intro) {
        // An empty saved list marks the first intro call. Later calls restore from it, otherwise
        // the scaling and lights below would pile up with every call.
        if (world->savedPolygons.empty()) world->savedPolygons = polys;
        else polys = world->savedPolygons;
        const float worldScale = float(gLevelInfo.WORLDRGBPER) / 100.0f;
        const float instanceScale = float(gLevelInfo.INSTANCERGBPER) / 100.0f;
        for (RenderPoly& poly : polys) {
            const float p = poly.instance ? instanceScale : worldScale;
            for (RenderPolyVertex& v : poly.v)
                for (int ch = 0; ch < 3; ++ch) v.colour[ch] *= p;
        }
    }

    // Lights in slot order: each is added to every face before the next one, and
    // the sums are held to 0..255 after every light.
    for (LIGHT& light : gLights) {
        if (light.flags == 0 || (light.flags & LIGHT_OFF)) continue;
        // Outside the intro the colours are not restored, so a flickering light would stay baked
        // in at its brightness of the moment.
        if (!intro && (light.flags & LIGHT_FLICKER)) continue;
        BakeLight(polys, &light);
    }

    world->mirrorPolygons.clear();
    const float fadeDepth = gWorldMirror.fadeLength;
    const float fadeSlope = gWorldMirror.fadeFactor;
    const float fadeStart = gWorldMirror.fadeStart256;
    for (const RenderPoly& poly : polys) {
        if ((poly.flags & POLY_MIRROR_SURFACE) || poly.noMirror) continue;
        const int count = std::clamp(poly.vertexCount, 0, 4);
        for (const MIRROR_REGION& region : gMirrorRegions) {
            const float h = region.height;
            bool below = false, inside = false;
            for (int k = 0; k < count; ++k) {
                const RenderPolyVertex& v = poly.v[k];
                // Y points down, so a corner at least 2 units under the surface rules out this
                // region for the whole polygon.
                if (v.y >= h + 2.0f) below = true;
                // One corner in the box is enough. With height 100 and fade depth 50, its y must
                // lie between 50 and 102, both excluded.
                if (v.y > h - fadeDepth && v.y < h + 2.0f && v.x >= region.xmin && v.x <= region.xmax &&
                    v.z >= region.zmin && v.z <= region.zmax)
                    inside = true;
            }
            if (!inside || below) continue;
            RenderPoly copy = poly;
            copy.mirrorCopy = 1;
            copy.noMirror = 0;
            copy.mirrorHeight = h;
            for (int k = 0; k < count; ++k) {
                RenderPolyVertex& v = copy.v[k];
                // The fog needs the original height, so it is set before y is reflected. With
                // height 100, y 80 gives a distance of 20 and a mirrored y of 120.
                v.fog = (h - v.y) * fadeSlope + fadeStart;
                v.y = 2.0f * h - v.y;
            }
            world->mirrorPolygons.push_back(std::move(copy));
            // The first matching region wins, so overlapping regions do not produce a second copy.
            break;
        }
    }

    if (!intro)
        std::printf("Frontend mirror planes=%ld reflected faces=%zu\n", long(gMirrorRegions.size()),
                    world->mirrorPolygons.size());
}
