/*
 * Moves vectors between an object's axes and the world, and orientations between matrix and
 * quaternion form, with the object's axes held as matrix rows throughout. The two quaternion
 * conversions share one sign convention, so changing a sign in one means changing the other.
 */
#include "physics/maths.h"

#include <cmath>

const MATRIX3 gIdentityMatrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Undoes LocalToWorld only while the rows are unit length and at right angles.
VECTOR3 WorldToLocal(const MATRIX3& m, VECTOR3 w)
{
    return {DotProduct(MatrixRow(m, 0), w), DotProduct(MatrixRow(m, 1), w), DotProduct(MatrixRow(m, 2), w)};
}

VECTOR3 LocalToWorld(const MATRIX3& m, VECTOR3 v)
{
    return MatrixRow(m, 0) * v.x + MatrixRow(m, 1) * v.y + MatrixRow(m, 2) * v.z;
}

void MultiplyMatrix(const MATRIX3* a, const MATRIX3* b, MATRIX3* out)
{
    // Built in a local so that out may be a or b.
    MATRIX3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j];
    *out = r;
}

void AxisAngleMatrix(MATRIX3* out, float x, float y, float z, float angle)
{
    // Rodrigues' formula; row i is the unit axis i turned about (x, y, z).
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    // A quarter turn about z (c = 0, s = 1) makes row 0 (0, 1, 0).
    out->m[0][0] = t * x * x + c;     out->m[0][1] = t * x * y + s * z; out->m[0][2] = t * x * z - s * y;
    out->m[1][0] = t * x * y - s * z; out->m[1][1] = t * y * y + c;     out->m[1][2] = t * y * z + s * x;
    out->m[2][0] = t * x * z + s * y; out->m[2][1] = t * y * z - s * x; out->m[2][2] = t * z * z + c;
}

void MatrixToQuaternion(const MATRIX3* mat, QUAT* q)
{
    const auto& m = mat->m;
    const float t = m[0][0] + m[1][1] + m[2][2];
    // Here the root exceeds 1, so the division is well conditioned: identity has t = 3, s = 2, w =
    // 1.
    if (t > 0.0f) {
        float s = std::sqrt(t + 1.0f);
        q->w = s * 0.5f;
        float k = 0.5f / s;
        q->x = (m[1][2] - m[2][1]) * k;
        q->y = (m[2][0] - m[0][2]) * k;
        q->z = (m[0][1] - m[1][0]) * k;
        return;
    }
    static const int next[3] = {1, 2, 0};
    // Otherwise w may be near zero, so the largest diagonal element picks the component to divide
    // by. A half turn about x has t = -1, i = 0, s = 2, giving x = 1 and w = 0.
    int i = 0;
    if (m[1][1] > m[0][0]) i = 1;
    if (m[2][2] > m[i][i]) i = 2;
    const int j = next[i], k = next[j];
    float v[3];
    float s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
    v[i] = s * 0.5f;
    if (s != 0.0f) s = 0.5f / s;
    q->w = (m[j][k] - m[k][j]) * s;
    v[j] = (m[i][j] + m[j][i]) * s;
    v[k] = (m[i][k] + m[k][i]) * s;
    q->x = v[0];
    q->y = v[1];
    q->z = v[2];
}

void QuaternionToMatrix(const QUAT* q, MATRIX3* out)
{
    // Nothing is normalised here: q must have unit length or the rows come out scaled and skewed.
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    auto& m = out->m;
    m[0][0] = 1 - 2 * (y * y + z * z); m[0][1] = 2 * (x * y + w * z);     m[0][2] = 2 * (x * z - w * y);
    m[1][0] = 2 * (x * y - w * z);     m[1][1] = 1 - 2 * (x * x + z * z); m[1][2] = 2 * (y * z + w * x);
    m[2][0] = 2 * (x * z + w * y);     m[2][1] = 2 * (y * z - w * x);     m[2][2] = 1 - 2 * (x * x + y * y);
}

void ModelBounds(const BOUND_BOX* box, const MATRIX3* m, const VECTOR3* pos, BOUND_BOX* out)
{
    BOUND_BOX r{1e6f, -1e6f, 1e6f, -1e6f, 1e6f, -1e6f};
    // Bits 0, 1 and 2 of c choose the x, y and z side: c = 5 is xmax, ymin, zmax.
    for (int c = 0; c < 8; ++c) {
        VECTOR3 corner{(c & 1) ? box->xmax : box->xmin, (c & 2) ? box->ymax : box->ymin,
                       (c & 4) ? box->zmax : box->zmin};
        VECTOR3 p = LocalToWorld(*m, corner) + *pos;
        if (p.x < r.xmin) r.xmin = p.x;
        if (p.x > r.xmax) r.xmax = p.x;
        if (p.y < r.ymin) r.ymin = p.y;
        if (p.y > r.ymax) r.ymax = p.y;
        if (p.z < r.zmin) r.zmin = p.z;
        if (p.z > r.zmax) r.zmax = p.z;
    }
    *out = r;
}
