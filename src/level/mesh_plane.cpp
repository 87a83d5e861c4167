/*
 * Computes a plane by crossing two edges of a triangle and averaging the distance over its three
 * corners.
 */
#include "level/mesh_plane.h"

#include <cmath>
#include <utility>

void PlaneFromPoints(const float* a, const float* b, const float* c, bool reverse, float plane[4])
{
    float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    if (reverse) std::swap(e1, e2);
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A length that is zero, infinite or NaN gives a zero normal, which avoids a division that
    // would put NaN into the plane.
    if (len > 0.0f && std::isfinite(len)) {
        n[0] /= len; n[1] /= len; n[2] /= len;
    } else {
        n[0] = n[1] = n[2] = 0.0f;
    }
    plane[0] = n[0]; plane[1] = n[1]; plane[2] = n[2];
    plane[3] = -(n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2])) / 3.0f;
}
