/*
 * Keeps a fixed pool of position rings and draws each as a ribbon of quads built in screen space.
 * A trail taken with CreateTrail grows through PushTrailPoint, and DrawTrails walks the pool for
 * the current view, projecting the points anew. The free flags and gTrailCount must change
 * together, because a count of zero skips all drawing.
 */
#include "objects/trails.h"

#include <cmath>

#include "physics/projection.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

TRAIL gTrails[TRAIL_LIMIT];
int32_t gTrailCount = 0;

namespace {

// A point of the ring with the current view: screen position, depth value and
// 1 / depth, the depth clamped to at least 1.
struct TRAIL_POINT {
    DrawVertex vertex;
    float depth;
};

TRAIL_POINT ProjectTrailPoint(const VECTOR3& p)
{
    const MATRIX3& m = gViewMatrix;
    VECTOR3 view{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + gViewTranslation.x,
                 p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + gViewTranslation.y,
                 p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + gViewTranslation.z};
    // The negated test also catches a depth that is not a number. Points behind the camera land at
    // depth 1, which keeps the divisions in DrawTrail finite.
    if (!(view.z >= 1.0f)) view.z = 1.0f;
    TRAIL_POINT out{};
    ProjectViewPoint(view, 0.0f, &out.vertex);
    out.depth = view.z;
    return out;
}

// Applied to both sides of the centre line, so this is half the ribbon's width. Step 0 is the
// newest point: with n = 4, shrinking gives 1, 0.75, 0.5 and 0.25 of the width, and expanding ends
// at 1 + 9/8 = 2.125 times it. Shrinking wins if both flags are set.
float WidthAtStep(const TRAIL_TYPE& t, int i, int n)
{
    if (t.flags & TRAIL_SHRINKS) return t.width * (1.0f - float(i) / float(n));
    if (t.flags & TRAIL_EXPANDS) return t.width + t.width * float(3 * i) / float(2 * n);
    return t.width;
}

uint32_t ColourAtStep(const TRAIL_TYPE& t, int i, int n)
{
    int32_t r = t.red, g = t.green, b = t.blue;
    // The integer division comes first: red 200 over 16 points loses 12 a step and ends at 20,
    // while a channel below n does not fade.
    if (t.flags & TRAIL_FADES) {
        r -= i * (r / n);
        g -= i * (g / n);
        b -= i * (b / n);
    }
    return 0xFF000000u | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}

} // namespace

TRAIL* CreateTrail(int32_t type)
{
    if (type < 0 || type >= TRAIL_TYPE_COUNT) return nullptr;
    const TRAIL_TYPE& t = gTrailTypes[type];
    // A longer ring would overrun the points array.
    if (t.length < 2 || t.length > TRAIL_MAX_POINTS || !(t.lifetime > 0.0f)) return nullptr;
    for (TRAIL& trail : gTrails) {
        if (!trail.free) continue;
        trail.free = 0;
        trail.type = &t;
        trail.head = 0;
        trail.used = 0;
        trail.capacity = t.length;
        ++gTrailCount;
        return &trail;
    }
    return nullptr;
}

void ReleaseTrail(TRAIL* trail)
{
    // Ignoring a free trail keeps a second release from lowering the count twice.
    if (!trail || trail->free) return;
    trail->free = 1;
    --gTrailCount;
}

void ResetTrails()
{
    for (TRAIL& trail : gTrails) {
        trail = TRAIL{};
        trail.free = 1;
    }
    gTrailCount = 0;
}

void PushTrailPoint(TRAIL* trail, const VECTOR3* position)
{
    // The head moves before the store, so with capacity 4 a new trail fills slots 1, 2, 3, then 0;
    // after that each push overwrites the oldest point.
    if (++trail->head >= trail->capacity) trail->head = 0;
    if (trail->used < trail->capacity) ++trail->used;
    trail->points[trail->head] = *position;
}

void SetTrailHead(TRAIL* trail, const VECTOR3* position)
{
    trail->points[trail->head] = *position;
}

void DrawTrail(const TRAIL* trail)
{
    const int n = trail->used;
    if (n < 2) return;
    const TRAIL_TYPE& t = *trail->type;
    SelectTexturePage(t.texturePage);
    gDrawState.depthWrite = 0;
    gDrawState.blendEnable = 1;
    gDrawState.blendFunction = 1;
    gDrawState.stateMode = 1;

    auto pointAt = [&](int step) {
        int k = trail->head - step;
        // Head 1, step 3 and capacity 4 give -2, which wraps to slot 2.
        if (k < 0) k += trail->capacity;
        return ProjectTrailPoint(trail->points[k]);
    };
    TRAIL_POINT a = pointAt(0);
    for (int i = 0; i + 1 < n; ++i) {
        const TRAIL_POINT b = pointAt(i + 1);
        float dx = b.vertex.x - a.vertex.x, dy = b.vertex.y - a.vertex.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Across the segment's screen direction; a segment seen end-on has none.
        float px = 0.0f, py = 0.0f;
        if (length > 0.0f) {
            px = dy / length;
            py = -dx / length;
        }
        const float wa = WidthAtStep(t, i, n), wb = WidthAtStep(t, i + 1, n);
        const float ax = px * wa * gFocalScale.x / a.depth, ay = py * wa * gFocalScale.y / a.depth;
        const float bx = px * wb * gFocalScale.x / b.depth, by = py * wb * gFocalScale.y / b.depth;
        const uint32_t ca = ColourAtStep(t, i, n), cb = ColourAtStep(t, i + 1, n);
        const bool oldest = i + 2 == n;
        const float u = oldest ? t.uvEnd[0] : t.uv[0], v = oldest ? t.uvEnd[1] : t.uv[1];

        DrawVertex q[4] = {a.vertex, a.vertex, b.vertex, b.vertex};
        const float ox[4] = {-ax, ax, bx, -bx}, oy[4] = {-ay, ay, by, -by};
        const float qu[4] = {u, u, u + t.uvSize[0], u + t.uvSize[0]};
        const float qv[4] = {v, v + t.uvSize[1], v + t.uvSize[1], v};
        for (int k = 0; k < 4; ++k) {
            q[k].x += ox[k];
            q[k].y += oy[k];
            q[k].colour = k < 2 ? ca : cb;
            q[k].u = qu[k];
            q[k].v = qv[k];
            q[k].fog = 0xFF000000u;
        }
        DrawPrimitives(q, PRIM_FAN, 4, nullptr);
        a = b;
    }
}

void DrawTrails()
{
    if (gTrailCount <= 0) return;
    const DrawState saved = gDrawState;
    for (const TRAIL& trail : gTrails)
        if (!trail.free) DrawTrail(&trail);
    gDrawState = saved;
    gCurrentTexturePage = -2;
}

// Every trail starts free.
static const bool kTrailsFreed = [] {
    // Zero-filled storage would read as in use, and CreateTrail would find no free entry.
    ResetTrails();
    return true;
}();
