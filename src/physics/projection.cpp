/*
 * Turns world points into canvas x and y, a depth value and 1 / z, by a view transform followed by
 * a divide by view depth. Columns 0 and 1 of the view matrix already carry the focal lengths, so
 * neither projection function reads the focal variables. Screen centre and depth range are shared
 * state even when the caller passes its own view, so they must be set before points are projected.
 */
#include "physics/projection.h"

#include <cstddef>

#include "render/draw_list.h"

static_assert(offsetof(SCREEN_POINT, x) == offsetof(DrawVertex, x) &&
                  offsetof(SCREEN_POINT, y) == offsetof(DrawVertex, y) &&
                  offsetof(SCREEN_POINT, depth) == offsetof(DrawVertex, z) &&
                  offsetof(SCREEN_POINT, rhw) == offsetof(DrawVertex, w),
              "a projected point is written straight into the first four floats of a vertex");

// A view along +z from the origin over the whole canvas with zoom 0.
MATRIX3 gViewMatrix = {{{512, 0, 0}, {0, 512, 0}, {0, 0, 1}}};
VECTOR3 gViewTranslation = {0, 0, 0};
SCREEN_CENTRE gScreenCentre = {320.0f, 240.0f};
constinit DEPTH_RANGE gDepthRange = MakeDepthRange(4.0f, 10000.0f);
float gFocalLength = 512.0f;
AXIS_PAIR gViewScale = {1.0f, 1.0f};
AXIS_PAIR gFocalScale = {512.0f, 512.0f};

// View coordinates of a world point.
static inline VECTOR3 ToView(const MATRIX3& m, const VECTOR3& t, const VECTOR3& p)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + t.x,
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + t.y,
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + t.z};
}

void ProjectToScreen(const VECTOR3* world, SCREEN_POINT* out)
{
    const VECTOR3 v = ToView(gViewMatrix, gViewTranslation, *world);
    out->x = v.x / v.z + gScreenCentre.x;
    out->y = v.y / v.z + gScreenCentre.y;
    // Maps the near plane to 0 and the far plane to 1: with 4 and 10000, z = 4 gives 10000/9996 -
    // 40000/(4 * 9996) = 0.
    out->depth = gDepthRange.farRatio - gDepthRange.farNear / (v.z * gDepthRange.range);
    out->rhw = 1.0f / v.z;
}

void ProjectToScreenWithView(const MATRIX3* view, const VECTOR3* translation, const VECTOR3* world,
                             SCREEN_POINT* out, float extraDepth)
{
    VECTOR3 v = ToView(*view, *translation, *world);
    // Keeps the divides below finite for points at or behind the eye; x, y and rhw all use the
    // raised depth.
    if (v.z < 1.0f) v.z = 1.0f;
    out->x = v.x / v.z + gScreenCentre.x;
    out->y = v.y / v.z + gScreenCentre.y;
    out->depth = gDepthRange.farRatio - gDepthRange.farNear / ((v.z + extraDepth) * gDepthRange.range);
    out->rhw = 1.0f / v.z;
}
