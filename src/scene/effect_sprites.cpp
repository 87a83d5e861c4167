// The sprite writers of the effect list: billboards, clipped quads, sprites
// turned toward the camera with their mirror copies, and the flat quads of
// the sparks.
#include <cmath>

#include "level/world_file.h"
#include "race/race_services.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"
#include "scene/mirror_regions.h"
#include "scene/view_state.h"

namespace {

// World point to view space with the current view.
VECTOR3 ToView(const VECTOR3& p)
{
    // The point is a row vector multiplied from the left, so each sum runs down a column of the
    // matrix. Rows 0 to 2 are therefore the view-space images of the world's x, y and z axes.
    const MATRIX3& m = gViewMatrix;
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + gViewTranslation.x,
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + gViewTranslation.y,
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + gViewTranslation.z};
}

// The texture coordinates of corner i (0..3) of a sprite's rectangle.
float CornerU(const EFFECT_SPRITE& s, int i) { return (i == 1 || i == 2) ? s.u + s.du : s.u; }
// Corners run top-left, top-right, bottom-right, bottom-left. Each writer below lists its
// positions in this order, so changing it here or there alone would twist the texture on the quad.
float CornerV(const EFFECT_SPRITE& s, int i) { return (i == 2 || i == 3) ? s.v + s.dv : s.v; }

// Counts the slot as used at once, so a caller that gets a polygon must fill vertexCount vertices;
// until then they hold whatever was queued there earlier. Callers do their rejecting before they
// ask for a slot.
EFFECT_POLY* NextEffectPoly(int32_t vertexCount, int32_t page, int32_t fogFlag, int32_t mode)
{
    if (gEffectPolyCount >= EFFECT_POLY_LIMIT) return nullptr;
    EFFECT_POLY* poly = &gEffectPolys[gEffectPolyCount++];
    poly->vertexCount = vertexCount;
    poly->texturePage = int16_t(page);
    poly->fogFlag = fogFlag;
    poly->effectMode = mode;
    // The bias passed to the writers goes into the depth value of the projected vertices, not into
    // this field, so it adds nothing to the mean depth used for sorting.
    poly->depthBias = 0.0f;
    poly->next = nullptr;
    return poly;
}

// A point of the clipped polygon.
struct CLIP_POINT {
    float x, y, z, u, v;
};

// Keeps the part of the polygon on the inside of the plane z = plane (above
// it when keepAbove, else below). Returns the new point count; 0 when nothing
// is inside. At most one point is added per plane.
int ClipToPlane(const CLIP_POINT* in, int n, CLIP_POINT* out, float plane, bool keepAbove)
{
    // A point exactly on the plane counts as inside for either direction.
    auto inside = [&](const CLIP_POINT& p) { return keepAbove ? p.z >= plane : p.z <= plane; };
    int insideCount = 0;
    for (int i = 0; i < n; ++i) insideCount += inside(in[i]) ? 1 : 0;
    if (insideCount == 0) return 0;
    if (insideCount == n) {
        for (int i = 0; i < n; ++i) out[i] = in[i];
        return n;
    }
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const CLIP_POINT& cur = in[i];
        // Each step handles the edge from the previous point to this one. For i = 0 the index
        // wraps to n - 1, which covers the closing edge.
        const CLIP_POINT& prev = in[(i + n - 1) % n];
        const bool curIn = inside(cur), prevIn = inside(prev);
        if (curIn != prevIn) {
            // The two ends lie on different sides, so their depths differ and the divisor is not
            // zero. With the plane at 10, an edge from z = 5 to z = 20 gives s = 5 / 15 = 1/3. The
            // same s serves position and texture, which are still linear here because the
            // perspective division comes later.
            const float s = (plane - prev.z) / (cur.z - prev.z);
            out[m++] = {prev.x + s * (cur.x - prev.x), prev.y + s * (cur.y - prev.y), plane,
                        prev.u + s * (cur.u - prev.u), prev.v + s * (cur.v - prev.v)};
        }
        // The crossing goes out before the point itself, which keeps the points in order around
        // the outline. One corner outside is thus replaced by two crossings, making five points of
        // four.
        if (curIn) out[m++] = cur;
    }
    return m;
}

// Reflected copies of oriented sprites fade with their height d above the
// mirror: the fog byte loses max(0, d * slope + offset).
uint32_t MirrorFogWord(float w, float fade)
{
    // The view depth is recovered from w = 1 / depth. The clamp to 255 has to come before the
    // fade: 400 with a fade of 55 gives 200, while subtracting first would leave 345, clamp to 255
    // and lose the fade.
    float amount = (gFarPlane - 1.0f / w) * gFogScale;
    amount = amount > 255.0f ? 255.0f : (amount > 0.0f ? amount : 0.0f);
    amount -= fade;
    if (!(amount > 0.0f)) amount = 0.0f;
    return uint32_t(std::nearbyint(amount)) << 24;
}

// The placing matrix of a sprite turned toward the eye: orientation, then the
// turn from `from` toward the eye, then the view.
MATRIX3 FacingMatrix(const MATRIX3& orientation, const VECTOR3& from)
{
    // With row vectors the leftmost matrix acts first. The look matrix is built from world
    // positions, so the view has to be multiplied in last. The result turns but does not move;
    // callers add the centre in view space.
    MATRIX3 look, turned, placed;
    BuildLookMatrix(&from, &gViewEye, &look);
    MultiplyMatrix(&orientation, &look, &turned);
    MultiplyMatrix(&turned, &gViewMatrix, &placed);
    return placed;
}

} // namespace

void AddBillboardSprite(const VECTOR3* position, const EFFECT_SPRITE* sprite, int32_t mode, float depthBias)
{
    const VECTOR3 view = ToView(*position);
    const float z = view.z;
    // The centre alone decides: the quad is dropped or kept whole, without clipping. Passing this
    // test also comes before the divisions by z below.
    if (z < gNearPlane || z >= gFarPlane) return;
    DrawVertex centre{};
    ProjectViewPoint(view, depthBias, &centre);

    DrawVertex* vertices = gQuadBuffer;
    if (mode != EFFECT_DRAW_NOW) {
        EFFECT_POLY* poly = NextEffectPoly(4, sprite->texturePage, 1, mode);
        if (!poly) return;
        vertices = poly->vertices;
    }
    // The half size is added on the screen and does not pass through gViewMatrix, so the focal
    // scale is applied here. A sizeX of 8 with a focal scale of 512 at depth 1024 gives 4, a quad
    // 8 units wide.
    const float hx = sprite->sizeX * gFocalScale.x / z;
    const float hy = sprite->sizeY * gFocalScale.y / z;
    const float dx[4] = {-hx, hx, hx, -hx};
    const float dy[4] = {-hy, -hy, hy, hy};
    // The quad is parallel to the screen, so one depth, one w and one fog word serve all four
    // corners.
    const uint32_t fog = FogWordForDepth(z);
    for (int i = 0; i < 4; ++i) {
        DrawVertex& v = vertices[i];
        if (mode != EFFECT_DRAW_NOW) v = DrawVertex{};   // gQuadBuffer's atlas rectangles are never written
        v.x = centre.x + dx[i];
        v.y = centre.y + dy[i];
        v.z = centre.z;
        v.w = centre.w;
        v.colour = sprite->colour;
        v.u = CornerU(*sprite, i);
        v.v = CornerV(*sprite, i);
        v.fog = fog;
    }
    if (mode == EFFECT_DRAW_NOW) {
        SelectTexturePage(sprite->texturePage);
        DrawPrimitives(gQuadBuffer, PRIM_FAN, 4, nullptr);
    }
}

void AddClippedEffectQuad(const VECTOR3 corners[4], const MATRIX3* matrix, const VECTOR3* centre,
                          const EFFECT_SPRITE* sprite, int32_t mode, float depthBias, int32_t fogFlag)
{
    // A quad clipped by one plane keeps up to five points, by both up to six.
    CLIP_POINT a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        const VECTOR3 p = LocalToWorld(*matrix, corners[i]) + *centre;
        a[i] = {p.x, p.y, p.z, CornerU(*sprite, i), CornerV(*sprite, i)};
    }
    // The near plane comes first and the projection after both, so no point in front of the near
    // plane reaches the division by depth. The two buffers swap roles: a to b for the near plane,
    // b back to a for the far one.
    int n = ClipToPlane(a, 4, b, gNearPlane, true);
    if (n < 3) return;
    n = ClipToPlane(b, n, a, gFarPlane, false);
    if (n < 3) return;

    DrawVertex points[8];
    for (int i = 0; i < n; ++i) {
        DrawVertex& v = points[i];
        v = DrawVertex{};
        ProjectViewPoint({a[i].x, a[i].y, a[i].z}, depthBias, &v);
        v.colour = sprite->colour;
        v.u = a[i].u;
        v.v = a[i].v;
        v.fog = FogWordForDepth(a[i].z);
    }
    if (mode == EFFECT_DRAW_NOW) {
        SelectTexturePage(sprite->texturePage);
        DrawPrimitives(points, PRIM_FAN, uint32_t(n), nullptr);
        return;
    }
    // An effect polygon holds at most four vertices but the clipped outline can have six, so the
    // fan is split into n - 2 triangles around point 0: four points give (0,1,2) and (0,2,3).
    // Shared corners are copies of one projected vertex, so neighbouring triangles meet exactly.
    for (int i = 1; i + 1 < n; ++i) {
        EFFECT_POLY* poly = NextEffectPoly(3, sprite->texturePage, fogFlag, mode);
        if (!poly) return;
        poly->vertices[0] = points[0];
        poly->vertices[1] = points[i];
        poly->vertices[2] = points[i + 1];
    }
}

void AddOrientedSprite(const VECTOR3* position, const MATRIX3* orientation, const EFFECT_SPRITE* sprite,
                       int32_t mode, float depthBias)
{
    // The centre is moved to view space here, while the turn toward the eye needs the world
    // position, since gViewEye is a world point.
    const VECTOR3 centre = ToView(*position);
    const MATRIX3 placing = FacingMatrix(*orientation, *position);
    const VECTOR3 corners[4] = {{-sprite->sizeX, -sprite->sizeY, 0.0f},
                                {sprite->sizeX, -sprite->sizeY, 0.0f},
                                {sprite->sizeX, sprite->sizeY, 0.0f},
                                {-sprite->sizeX, sprite->sizeY, 0.0f}};
    AddClippedEffectQuad(corners, &placing, &centre, sprite, mode, depthBias, 1);
}

void AddSpriteWithReflection(const VECTOR3* position, const MATRIX3* orientation, const EFFECT_SPRITE* sprite,
                             float depthBias)
{
    AddOrientedSprite(position, orientation, sprite, EFFECT_ADDITIVE, depthBias);
    // gMirrorHeight is read only after FindMirrorHeight has succeeded for this position.
    if (!gRenderOptions.mirrors || !FindMirrorHeight(position)) return;
    const float mirror = gMirrorHeight;
    if (!(gViewEye.y < mirror)) return;   // +y points down: the eye must be above the mirror
    // Since +y points down, d is positive above the mirror. With the mirror at 100 and the sprite
    // at 70, d is 30 and the copy's centre lies at 130.
    const float d = mirror - position->y;
    if (d <= -2.0f) return;

    const VECTOR3 reflected{position->x, mirror + d, position->z};
    const VECTOR3 centre = ToView(reflected);
    // This copy is queued as one quad without clipping. Its centre is tested with a margin of 128
    // units at either plane, and before a slot is taken.
    if (centre.z < gNearPlane - 128.0f || centre.z >= gFarPlane + 128.0f) return;
    EFFECT_POLY* poly = NextEffectPoly(4, sprite->texturePage, 1, EFFECT_ADDITIVE);
    if (!poly) return;

    MATRIX3 flipped = *orientation;
    // Corner y multiplies row 1, so negating that row turns the sprite upside down about its own
    // centre. The turn toward the eye below still uses the real position; the reflected one sets
    // just the centre.
    SetMatrixRow(flipped, 1, MatrixRow(flipped, 1) * -1.0f);
    const MATRIX3 placing = FacingMatrix(flipped, *position);
    const VECTOR3 corners[4] = {{-sprite->sizeX, -sprite->sizeY, 0.0f},
                                {sprite->sizeX, -sprite->sizeY, 0.0f},
                                {sprite->sizeX, sprite->sizeY, 0.0f},
                                {-sprite->sizeX, sprite->sizeY, 0.0f}};
    float fade = d * gWorldMirror.fadeFactor + gWorldMirror.fadeStart256;
    // A negative fade would raise the fog byte instead of lowering it, so near the mirror it is
    // held at zero.
    if (!(fade > 0.0f)) fade = 0.0f;
    for (int i = 0; i < 4; ++i) {
        DrawVertex& v = poly->vertices[i];
        v = DrawVertex{};
        SCREEN_POINT p;
        ProjectToScreenWithView(&placing, &centre, &corners[i], &p, depthBias);
        v.x = p.x;
        v.y = p.y;
        v.z = p.depth;
        v.w = p.rhw;
        v.colour = sprite->colour;
        v.u = CornerU(*sprite, i);
        v.v = CornerV(*sprite, i);
        // Needs v.w from above, since the fog depth is derived from it.
        v.fog = MirrorFogWord(v.w, fade);
    }
}

void ProjectBillboardQuad(const VECTOR3* position, const EFFECT_SPRITE* sprite)
{
    // Here the sizes are full extents, unlike in the other writers, so they are halved: a sizeX of
    // 6 reaches 3 units to each side.
    const float a = sprite->sizeX * 0.5f, b = sprite->sizeY * 0.5f;
    const float x = position->x, y = position->y, z = position->z;
    const VECTOR3 corners[4] = {{x - a, y, z + b}, {x + a, y, z + b}, {x + a, y, z - b}, {x - a, y, z - b}};
    for (int i = 0; i < 4; ++i) {
        DrawVertex& v = gQuadBuffer[i];
        SCREEN_POINT p;
        ProjectToScreenWithView(&gViewMatrix, &gViewTranslation, &corners[i], &p, 0.0f);
        v.x = p.x;
        v.y = p.y;
        v.z = p.depth;
        v.w = p.rhw;
        v.colour = sprite->colour;
        v.u = CornerU(*sprite, i);
        v.v = CornerV(*sprite, i);
        v.fog = 0;
    }
    SelectTexturePage(sprite->texturePage);
    DrawPrimitives(gQuadBuffer, PRIM_FAN, 4, nullptr);
}
