// Shadows dropped onto the collision polygons, and the car shadows.
#include "scene/shadows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "level/custom_animations.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/player_slots.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

int32_t gPlatformShadowCount = 0;

// Every row 8 units above the car's origin; most pictures are one 32 x 64
// cell of page 84, several cars sharing a cell.
#define ROW(l, r, f, b, u, v) {l, r, f, b, -8.0f, u, v, 32.0f, 64.0f}
const SHADOW_RECT gCarShadowRows[CAR_SHADOW_ROW_COUNT + 1] = {
    ROW(-37, 37, 77, -70, 32, 0),      ROW(-37, 37, 81, -79, 224, 0),     ROW(-52, 52, 121, -138, 128, 0),
    ROW(-40, 40, 85, -90, 160, 0),     ROW(-44, 44, 94, -83, 128, 64),    ROW(-39, 39, 89, -86, 192, 0),
    ROW(-44, 44, 84, -97, 192, 64),    ROW(-35, 35, 76, -69, 32, 192),    ROW(-45, 45, 76, -92, 96, 0),
    ROW(-49, 49, 118, -97, 160, 64),   ROW(-51, 51, 107, -100, 0, 64),    ROW(-41, 41, 84, -81, 160, 128),
    ROW(-64, 64, 132, -119, 96, 64),   ROW(-40, 40, 82, -73, 64, 0),      ROW(-38, 38, 94, -67, 32, 128),
    ROW(-34, 34, 56, -74, 0, 0),       ROW(-38, 38, 74, -72, 192, 128),   ROW(-56, 56, 132, -108, 64, 64),
    ROW(-41, 41, 75, -85, 96, 128),    ROW(-34, 34, 75, -59, 224, 128),   ROW(-55, 55, 115, -110, 32, 64),
    ROW(-38, 38, 86, -77, 0, 128),     ROW(-70, 70, 72, -66, 32, 192),    ROW(-43, 43, 92, -86, 128, 128),
    ROW(-37, 37, 82, -68, 0, 192),     ROW(-38, 38, 70, -89, 224, 64),    ROW(-42, 42, 96, -81, 64, 128),
    ROW(-74, 74, 85, -86, 32, 192),    ROW(-82, 82, 198, -177, 64, 128),  ROW(-42, 42, 88, -84, 128, 192),
    ROW(-42, 42, 88, -84, 160, 192),   ROW(-42, 42, 88, -84, 192, 192),   ROW(-44, 44, 92, -88, 0, 192),
    // The saucer's round picture spans two cells.
    {-60, 60, 62, -62, -8.0f, 66, 194, 61, 62},
    ROW(-46, 46, 98, -90, 96, 64),
    // Spare: the footprint comes from the car's body model.
    {-40, 40, 80, -80, -8.0f, 225, 129, 30, 62},
};
#undef ROW

namespace {

constexpr float kFar = 1000000.0f;
constexpr float kLiftProbe = 256.0f;     // the corners are carried down from this far above
constexpr float kAboveSkip = 64.0f;
constexpr float kEdgeTolerance = 2.0f;
constexpr float kUpFacing = -0.1f;       // normal y at most this: the polygon faces up (+y is down)

// The polygons considered for one quad.
struct SHADOW_CANDIDATE {
    const COLL_POLY* poly;
    bool animated;
};

// Clipping storage: a pool of points and two index lists used in turn.
struct CLIP_POINT {
    float x, y, z, u, v;
};
constexpr int kPoolSize = 12;
constexpr int kListSize = 8;
CLIP_POINT sPool[kPoolSize];
int sLists[2][kListSize];
DrawVertex sOut[kListSize];
std::vector<SHADOW_CANDIDATE> sCandidates;

// Height of a point above the polygon's plane, negative above it (+y down):
// h(p) = -(n . p + d).
inline float Height(const COLL_POLY& p, const VECTOR3& q)
{
    return -(p.plane.n[0] * q.x + p.plane.n[1] * q.y + p.plane.n[2] * q.z + p.plane.d);
}

inline float EdgeValue(const COLL_PLANE_RECORD& e, float x, float y, float z)
{
    return e.n[0] * x + e.n[1] * y + e.n[2] * z + e.d;
}

inline int EdgeCount(const COLL_POLY& p) { return (p.flags & COLL_POLY_QUAD) ? 4 : 3; }

// The point of the polygon's plane on the vertical line through p, reached
// from `lifted` (p raised by kLiftProbe).
inline VECTOR3 OntoPlane(const COLL_POLY& poly, const VECTOR3& p, const VECTOR3& lifted)
{
    const float hp = Height(poly, p), hq = Height(poly, lifted);
    const float s = -hq / (hp - hq);
    return lifted + (p - lifted) * s;
}

inline bool OverlapsXZ(const COLL_BOX_RECORD& b, float xmin, float xmax, float zmin, float zmax)
{
    return b.xmin <= xmax && b.xmax >= xmin && b.zmin <= zmax && b.zmax >= zmin;
}

inline bool InsideEdges(const COLL_POLY& poly, const VECTOR3& p, float tolerance)
{
    for (int e = 0; e < EdgeCount(poly); ++e)
        if (EdgeValue(poly.edge[e], p.x, p.y, p.z) > tolerance) return false;
    return true;
}

// The view depth of a world point with the current view.
inline float ViewDepth(const VECTOR3& p)
{
    return p.x * gViewMatrix.m[0][2] + p.y * gViewMatrix.m[1][2] + p.z * gViewMatrix.m[2][2] + gViewTranslation.z;
}

// Every candidate of the quad: the polygons of its centre's grid cell, then
// those of every enabled moving platform whose box meets the quad's.
void GatherCandidates(const VECTOR3& centre, float xmin, float xmax, float zmin, float zmax)
{
    sCandidates.clear();
    const int32_t cell = GridCellIndex(&centre);
    if (cell >= 0 && cell < gCollisionGrid.cellCount && gCollisionGrid.cells) {
        const COLL_GRID_CELL& c = gCollisionGrid.cells[cell];
        for (int32_t i = 0; i < c.count; ++i) sCandidates.push_back({CellEntryPoly(c.entries[i]), false});
    }
    for (WORLD_OBJECT* object : gAnimatedObjects) {
        if (!object || !object->body.bodyCollide) continue;
        const HULL_SET& shape = object->body.shape;
        if (!shape.worldPolys || shape.polyCount <= 0) continue;
        const BOUND_BOX& b = shape.worldBox;
        if (b.xmin > xmax || b.xmax < xmin || b.zmin > zmax || b.zmax < zmin) continue;
        for (int32_t i = 0; i < shape.polyCount; ++i) sCandidates.push_back({&shape.worldPolys[i], true});
    }
}

// Every corner lies above some other candidate nearer below it than `poly`.
bool CoveredByNearerGround(const COLL_POLY& poly, const VECTOR3 corners[4], const VECTOR3 lifted[4],
                           const float h[4], float top, float xmin, float xmax, float zmin, float zmax)
{
    for (int k = 0; k < 4; ++k) {
        bool covered = false;
        for (const SHADOW_CANDIDATE& other : sCandidates) {
            const COLL_POLY& o = *other.poly;
            if (&o == &poly || o.plane.n[1] > kUpFacing) continue;
            if (!OverlapsXZ(o.box, xmin, xmax, zmin, zmax)) continue;
            if (top > o.box.ymax || o.box.ymin > poly.box.ymax) continue;
            if (!(Height(o, corners[k]) > h[k])) continue;
            if (!InsideEdges(o, OntoPlane(o, corners[k], lifted[k]), kEdgeTolerance)) continue;
            covered = true;
            break;
        }
        if (!covered) return false;
    }
    return true;
}

// Clips the points of list `from` (n of them) against one edge plane into the
// other list; returns the new count. New points come from the pool.
int ClipAgainstEdge(const COLL_PLANE_RECORD& edge, int from, int n, int* poolUsed)
{
    const int to = 1 - from;
    int out = 0;
    for (int i = 0; i < n; ++i) {
        const CLIP_POINT& cur = sPool[sLists[from][i]];
        const CLIP_POINT& prev = sPool[sLists[from][(i + n - 1) % n]];
        const float ec = EdgeValue(edge, cur.x, cur.y, cur.z);
        const float ep = EdgeValue(edge, prev.x, prev.y, prev.z);
        if ((ec <= 0.0f) != (ep <= 0.0f)) {
            if (*poolUsed >= kPoolSize || out >= kListSize) return 0;
            const float s = ep / (ep - ec);
            CLIP_POINT& m = sPool[(*poolUsed)++];
            m.x = prev.x + (cur.x - prev.x) * s;
            m.y = prev.y + (cur.y - prev.y) * s;
            m.z = prev.z + (cur.z - prev.z) * s;
            m.u = prev.u + (cur.u - prev.u) * s;
            m.v = prev.v + (cur.v - prev.v) * s;
            sLists[to][out++] = *poolUsed - 1;
        }
        if (ec <= 0.0f) {
            if (out >= kListSize) return 0;
            sLists[to][out++] = sLists[from][i];
        }
    }
    return out;
}

// The colour of one shadow point: faded toward the far plane (the colour in
// mode 2, else the alpha), then weakened with the drop below the quad.
uint32_t PointColour(uint32_t colour, int32_t mode, float fade, float meanHeight, float liftedY)
{
    uint32_t bytes[4] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24};
    if (mode == 2) {
        for (int i = 0; i < 3; ++i) bytes[i] = uint32_t(float(bytes[i]) * fade);
    } else {
        bytes[3] = uint32_t(float(bytes[3]) * fade);
    }
    const float weak = std::nearbyint((meanHeight - liftedY) * 0.2f + 100.0f);
    const int32_t k = weak >= 100.0f ? 100 : (weak > 0.0f ? int32_t(weak) : 0);   // NaN gives 0
    if (k != 100)
        for (uint32_t& b : bytes) b = ((b + 1) * uint32_t(k)) / 100;
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24);
}

} // namespace

float ShadowFarFade(float z)
{
    const float far = gFarPlane;
    if (!(far > 0.0f) || z >= far) return 0.0f;
    if (z <= 0.9f * far) return 1.0f;
    const float t = (z - 0.9f * far) / (0.1f * far);
    return 1.0f - (3.0f - 2.0f * t) * t * t;
}

void ProjectShadowQuad(const VECTOR3* a, const VECTOR3* b, const VECTOR3* c, const VECTOR3* d, float u, float v,
                       float du, float dv, uint32_t colour, float lift, float depthLimit, int32_t mode,
                       int32_t texturePage, BOUND_BOX* outBox)
{
    // 1. The quad's box, its mean height and the lifted corners.
    const VECTOR3 corners[4] = {*a, *b, *c, *d};
    float xmin = kFar, xmax = -kFar, zmin = kFar, zmax = -kFar, top = kFar, mean = 0.0f;
    VECTOR3 lifted[4];
    for (int k = 0; k < 4; ++k) {
        const VECTOR3& p = corners[k];
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        zmin = std::min(zmin, p.z);
        zmax = std::max(zmax, p.z);
        top = std::min(top, p.y);
        mean += p.y * 0.25f;
        lifted[k] = {p.x, p.y - kLiftProbe, p.z};
    }
    const float cutoff = depthLimit != 0.0f ? top + depthLimit : kFar;
    if (outBox) *outBox = {kFar, -kFar, kFar, -kFar, kFar, -kFar};

    // 2. The candidates.
    const VECTOR3 centre = (corners[0] + corners[2]) * 0.5f;
    GatherCandidates(centre, xmin, xmax, zmin, zmax);

    const float cornerU[4] = {u, u + du, u + du, u};
    const float cornerV[4] = {v, v, v + dv, v + dv};
    for (const SHADOW_CANDIDATE& candidate : sCandidates) {
        const COLL_POLY& poly = *candidate.poly;
        // 3. Up-facing, under the quad, reaching up to it, above the cut-off.
        if (poly.plane.n[1] > kUpFacing) continue;
        if (!OverlapsXZ(poly.box, xmin, xmax, zmin, zmax)) continue;
        if (top > poly.box.ymax || poly.box.ymin > cutoff) continue;

        // 4. Some corner must lie above the plane; carry every corner onto it.
        float h[4];
        bool anyAbove = false, allHigh = true;
        for (int k = 0; k < 4; ++k) {
            h[k] = Height(poly, corners[k]);
            anyAbove = anyAbove || h[k] < 0.0f;
            allHigh = allHigh && h[k] < -kAboveSkip;
        }
        if (!anyAbove) continue;

        // 5. Ground far below that nearer ground covers at every corner.
        if (allHigh && CoveredByNearerGround(poly, corners, lifted, h, top, xmin, xmax, zmin, zmax)) continue;

        // 6. The carried quad clipped to the polygon's edges.
        for (int k = 0; k < 4; ++k) {
            const VECTOR3 p = OntoPlane(poly, corners[k], lifted[k]);
            sPool[k] = {p.x, p.y, p.z, cornerU[k], cornerV[k]};
            sLists[0][k] = k;
        }
        int poolUsed = 4, list = 0, n = 4;
        for (int e = 0; e < EdgeCount(poly) && n >= 3; ++e) {
            n = ClipAgainstEdge(poly.edge[e], list, n, &poolUsed);
            list = 1 - list;
        }
        if (n < 3) continue;

        // 7. Nothing that climbs well above the quad (walls, steep banks).
        bool tooHigh = false;
        for (int i = 0; i < n; ++i) tooHigh = tooHigh || sPool[sLists[list][i]].y < top - kAboveSkip;
        if (tooHigh) continue;

        // 8. - 11. The screen points.
        for (int i = 0; i < n; ++i) {
            const CLIP_POINT& p = sPool[sLists[list][i]];
            if (outBox) {
                outBox->xmin = std::min(outBox->xmin, p.x);
                outBox->xmax = std::max(outBox->xmax, p.x);
                outBox->ymin = std::min(outBox->ymin, p.y);
                outBox->ymax = std::max(outBox->ymax, p.y);
                outBox->zmin = std::min(outBox->zmin, p.z);
                outBox->zmax = std::max(outBox->zmax, p.z);
            }
            const VECTOR3 world{p.x, p.y + lift, p.z};
            SCREEN_POINT s;
            ProjectToScreenWithView(&gViewMatrix, &gViewTranslation, &world, &s, 0.0f);
            DrawVertex& out = sOut[i];
            out = DrawVertex{};
            out.x = s.x - 0.5f;
            out.y = s.y - 0.5f;
            out.z = s.depth > 0.0f ? std::nextafter(s.depth, 0.0f) : s.depth;
            out.w = s.rhw;
            out.u = p.u;
            out.v = p.v;
            out.fog = 0;
            out.colour = PointColour(colour, mode, ShadowFarFade(ViewDepth(world)), mean, world.y);
        }

        // 12.
        if (candidate.animated) ++gPlatformShadowCount;

        // 13. At once as one fan, or queued triangle by triangle.
        if (mode == EFFECT_DRAW_NOW) {
            DrawPrimitives(sOut, PRIM_FAN, uint32_t(n), nullptr);
            continue;
        }
        for (int i = 1; i + 1 < n && gEffectPolyCount < EFFECT_POLY_LIMIT; ++i) {
            EFFECT_POLY& e = gEffectPolys[gEffectPolyCount++];
            e.vertexCount = 3;
            e.texturePage = int16_t(texturePage);
            e.fogFlag = 0;
            e.effectMode = mode;
            e.depthBias = SHADOW_DEPTH_BIAS;
            e.next = nullptr;
            e.vertices[0] = sOut[0];
            e.vertices[1] = sOut[i];
            e.vertices[2] = sOut[i + 1];
            e.vertices[3] = DrawVertex{};
        }
    }
}

int32_t CarShadowGrey(const CAR& car)
{
    const float t = car.respawnTime;
    float g = 128.0f;
    if (t != 0.0f) g = (car.respawnPlaced != 0.0f ? 1.0f - t : t - 1.0f) * 128.0f;
    g = std::nearbyint(g);
    return g >= 128.0f ? 128 : (g > 0.0f ? int32_t(g) : 0);
}

SHADOW_RECT CarShadowRow(const CAR& car)
{
    const int32_t index = car.carInfoIndex;
    if (index >= 0 && index < CAR_SHADOW_ROW_COUNT) return gCarShadowRows[index];
    SHADOW_RECT row = gCarShadowRows[CAR_SHADOW_SPARE_ROW];
    if (car.modelSet && car.modelSet->bodyModel) {
        const MODEL& body = car.modelSet->bodyModel[0];
        row.left = body.xmin;
        row.right = body.xmax;
        row.front = body.zmax;
        row.back = body.zmin;
    }
    return row;
}

namespace {

// The view is taken from the car itself: the first attached position, at
// rest within 4 units on every axis.
bool ViewFromCar(const CAR& car)
{
    const CAMERA* cam = gCurrentCamera;
    if (!cam || cam->mode != CAMERA_MODE_ATTACHED || cam->subType != ATTACHED_ROW_BONNET) return false;
    if (!car.body || cam->target != car.body) return false;
    return std::fabs(cam->offset.x - cam->targetOffset.x) < 4.0f &&
           std::fabs(cam->offset.y - cam->targetOffset.y) < 4.0f &&
           std::fabs(cam->offset.z - cam->targetOffset.z) < 4.0f;
}

constexpr int32_t kFrontendLevel = 13;

} // namespace

void DrawCarShadows()
{
    if (!gRenderOptions.shadows) return;
    SwitchBlendPreset(1);
    gDrawState.blendFunction = 0;
    gDrawState.depthWrite = 0;
    SelectTexturePage(SHADOW_PAGE);

    for (PLAYER_SLOT* player = gPlayerList; player; player = player->next) {
        if (player->type == PLAYER_NONE) continue;
        CAR& car = player->car;
        if (!car.body || ViewFromCar(car)) continue;
        // The frontend's display cars stand on their own plinths.
        if (gSession.levelIndex == kFrontendLevel && car.carInfoIndex >= 29 && car.carInfoIndex <= 31) continue;

        // A copy: the car's own shadow settings may change it.
        SHADOW_RECT row = CarShadowRow(car);
        const TEXTURE_PAGE saved = gTexturePages[SHADOW_PAGE];
        if (car.inView) {
            GetCarShadowTexture(car.carInfoIndex, &row);
            SelectTexturePage(SHADOW_PAGE);

            const MATRIX3& m = car.body->body.matrix;
            const VECTOR3& pos = car.body->body.pos;
            const float s = car.scale;
            auto place = [&](float x, float z) {
                return TransformPoint(m, pos, VECTOR3{x * s, row.heightOffset * s, z * s});
            };
            const VECTOR3 qa = place(row.left, row.front), qb = place(row.right, row.front);
            const VECTOR3 qc = place(row.right, row.back), qd = place(row.left, row.back);
            const uint32_t g = uint32_t(CarShadowGrey(car));
            const uint32_t colour = g | (g << 8) | (g << 16);
            ProjectShadowQuad(&qa, &qb, &qc, &qd, row.u / 256.0f, row.v / 256.0f, row.width / 256.0f,
                              row.height / 256.0f, colour, -2.0f, 0.0f, EFFECT_DRAW_NOW, SHADOW_PAGE, nullptr);
        }
        gTexturePages[SHADOW_PAGE] = saved;
        gCurrentTexturePage = -2;
    }
}
