/*
 * Computes rotation matrices, quaternions, planes, boxes and a distance fade from the arguments
 * alone. Vectors are rows, so in a matrix product the left factor acts first. To blend two
 * orientations, convert each with MatrixToQuaternion, pass the pair through AlignQuaternionSign,
 * then SlerpQuaternion, and return with QuaternionToMatrix; SlerpQuaternion does not pick the
 * shorter way itself.
 */
#include "platform/maths.h"

#include <cmath>

const MATRIX3 gIdentityMatrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// cos and sin of an f32 angle, taken in double and rounded back.
static inline float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
static inline float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
static inline float Sqrt(float a) { return static_cast<float>(std::sqrt(static_cast<double>(a))); }

float GuardedAcos(float x)
{
    if (!(x >= -1.0f && x <= 1.0f)) return 0.0f;   // NaN too
    return static_cast<float>(std::acos(static_cast<double>(x)));
}

// --- Rotation builders ----------------------------------------------------------

void RotationMatrixY(MATRIX3* out, float revolutions)
{
    const float t = revolutions * kRevolution;
    const float c = Cos(t), s = Sin(t);
    auto& m = out->m;
    m[0][0] = c;  m[0][1] = 0; m[0][2] = s;
    m[1][0] = 0;  m[1][1] = 1; m[1][2] = 0;
    m[2][0] = -s; m[2][1] = 0; m[2][2] = c;
}

void RotationMatrixZ(MATRIX3* out, float revolutions)
{
    const float t = revolutions * kRevolution;
    const float c = Cos(t), s = Sin(t);
    auto& m = out->m;
    m[0][0] = c; m[0][1] = -s; m[0][2] = 0;
    m[1][0] = s; m[1][1] = c;  m[1][2] = 0;
    m[2][0] = 0; m[2][1] = 0;  m[2][2] = 1;
}

// A local vector is turned about x first, then y, then z, because it multiplies the product from
// the left.
void RotationMatrixXYZ(MATRIX3* out, float ax, float ay, float az)
{
    const float tx = ax * kRevolution, ty = ay * kRevolution, tz = az * kRevolution;
    const float cx = Cos(tx), sx = Sin(tx), cy = Cos(ty), sy = Sin(ty), cz = Cos(tz), sz = Sin(tz);
    const float sxsy = sx * sy, cxsy = cx * sy;
    auto& m = out->m;
    m[0][0] = cy * cz;               m[0][1] = -(cy * sz);             m[0][2] = sy;
    m[1][0] = sxsy * cz + cx * sz;   m[1][1] = cx * cz - sxsy * sz;    m[1][2] = -(sx * cy);
    m[2][0] = sx * sz - cxsy * cz;   m[2][1] = cxsy * sz + sx * cz;    m[2][2] = cx * cy;
}

void AxisAngleMatrix(MATRIX3* out, float x, float y, float z, float angle)
{
    const float c = Cos(angle), s = Sin(angle), t = 1.0f - c;
    auto& m = out->m;
    m[0][0] = c + t * x * x;     m[0][1] = t * x * y - s * z; m[0][2] = t * x * z + s * y;
    m[1][0] = t * x * y + s * z; m[1][1] = c + t * y * y;     m[1][2] = t * y * z - s * x;
    m[2][0] = t * x * z - s * y; m[2][1] = t * y * z + s * x; m[2][2] = c + t * z * z;
}

// --- Matrix operations ------------------------------------------------------------

void MultiplyMatrix(const MATRIX3* a, const MATRIX3* b, MATRIX3* out)
{
    MATRIX3 r;   // through a copy, so that callers turning a matrix in place stay correct
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j];
    *out = r;
}

// A local vector passes through second, then first, so an orientation given as second is turned
// about the world axes by first.
void RotateMatrix(const MATRIX3* first, const MATRIX3* second, MATRIX3* out)
{
    MultiplyMatrix(second, first, out);
}

void CopyMatrix(const MATRIX3* source, MATRIX3* destination) { *destination = *source; }

void SetIdentityMatrix(MATRIX3* m) { *m = gIdentityMatrix; }

// Each row operation that reduces a to the identity is repeated on b, which starts as the identity
// and so ends as the inverse.
void InvertMatrix(MATRIX3* matrix)
{
    float a[3][3], b[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            a[i][j] = matrix->m[i][j];
            b[i][j] = i == j ? 1.0f : 0.0f;
        }
    for (int i = 0; i < 3; ++i) {
        // The largest entry on or below the diagonal limits rounding error and avoids a zero
        // pivot, as when a matrix swaps two axes.
        int pivot = i;
        if (i < 2)
            for (int r = i + 1; r < 3; ++r)
                if (std::fabs(a[r][i]) > std::fabs(a[pivot][i])) pivot = r;
        if (pivot != i)
            for (int j = 0; j < 3; ++j) {
                float t = a[i][j]; a[i][j] = a[pivot][j]; a[pivot][j] = t;
                t = b[i][j]; b[i][j] = b[pivot][j]; b[pivot][j] = t;
            }
        const float p = a[i][i];
        if (p == 0.0f) {
            *matrix = MATRIX3{};
            return;
        }
        for (int j = 0; j < 3; ++j) {
            a[i][j] /= p;
            b[i][j] /= p;
        }
        for (int r = 0; r < 3; ++r) {
            if (r == i) continue;
            // Read before the loop, whose pass at j == i clears a[r][i] and would leave later
            // columns nothing to subtract.
            const float f = a[r][i];
            for (int j = 0; j < 3; ++j) {
                a[r][j] -= f * a[i][j];
                b[r][j] -= f * b[i][j];
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) matrix->m[i][j] = b[i][j];
}

void BuildLookMatrix(const VECTOR3* eye, const VECTOR3* target, MATRIX3* out)
{
    const VECTOR3 look = NormalizeVector(*target - *eye);
    // Scales the horizontal perpendicular to unit length; when look is vertical, x and z are 0,
    // inv is infinite and the row turns into NaN.
    const float inv = 1.0f / Sqrt(look.z * look.z + look.x * look.x);
    const VECTOR3 right{look.z * inv, 0.0f, -look.x * inv};
    SetMatrixRow(*out, 0, right);
    SetMatrixRow(*out, 1, CrossProduct(look, right));
    SetMatrixRow(*out, 2, look);
}

void BuildLookMatrixMirrored(const VECTOR3* eye, const VECTOR3* target, MATRIX3* out)
{
    const VECTOR3 look = NormalizeVector(*target - *eye);
    const float inv = 1.0f / Sqrt(look.z * look.z + look.x * look.x);
    const VECTOR3 right{-look.z * inv, 0.0f, look.x * inv};
    SetMatrixRow(*out, 0, right);
    SetMatrixRow(*out, 1, look);
    SetMatrixRow(*out, 2, CrossProduct(right, look));
}

// Leaving out the smallest component keeps r at least about 0.8 long before it is normalised. The
// heading is arbitrary: up (0, 1, 0) gives right (-1, 0, 0) and look (0, 0, -1).
void CompleteMatrixFromUp(MATRIX3* m)
{
    const VECTOR3 u = MatrixRow(*m, 1);
    const float ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    VECTOR3 r;
    if (ay > ax) r = az > ax ? VECTOR3{0.0f, u.z, -u.y} : VECTOR3{-u.y, u.x, 0.0f};
    else r = az > ay ? VECTOR3{u.z, 0.0f, -u.x} : VECTOR3{u.y, -u.x, 0.0f};
    r = NormalizeVector(r);
    SetMatrixRow(*m, 0, r);
    SetMatrixRow(*m, 2, CrossProduct(r, u));
}

// --- Planes, quaternions ---------------------------------------------------------

void PlaneFromPoints(const VECTOR3* p0, const VECTOR3* p1, const VECTOR3* p2, PLANE* out)
{
    const VECTOR3 n = NormalizeVector(CrossProduct(*p1 - *p0, *p2 - *p0));
    out->nx = n.x;
    out->ny = n.y;
    out->nz = n.z;
    // Averages over the three points to even out rounding: with n = (0, 1, 0) and every y = 5, the
    // dot product is 15 and d is -5.
    out->d = -DotProduct(n, *p0 + *p1 + *p2) / 3.0f;
}

void MatrixToQuaternion(const MATRIX3* mat, QUAT* q)
{
    const auto& m = mat->m;
    const float t = m[0][0] + m[1][1] + m[2][2];
    // For a rotation matrix the trace is 4*w*w - 1, so s is 2*w; this branch divides by it only
    // while w exceeds 0.5.
    if (t > 0.0f) {
        float s = Sqrt(t + 1.0f);
        q->w = s * 0.5f;
        float k = 0.5f / s;
        q->x = (m[1][2] - m[2][1]) * k;
        q->y = (m[2][0] - m[0][2]) * k;
        q->z = (m[0][1] - m[1][0]) * k;
        return;
    }
    static const int next[3] = {1, 2, 0};
    // The largest diagonal entry marks the largest of x, y and z, and s becomes twice that
    // component. A half turn about x has the diagonal (1, -1, -1), giving s = 2, x = 1 and w = 0.
    int i = 0;
    if (m[1][1] > m[0][0]) i = 1;
    if (m[2][2] > m[i][i]) i = 2;
    const int j = next[i], k = next[j];
    float v[3];
    float s = Sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
    v[i] = s * 0.5f;
    if (s != 0.0f) s = 0.5f / s;
    q->w = (m[j][k] - m[k][j]) * s;
    v[j] = (m[i][j] + m[j][i]) * s;
    v[k] = (m[i][k] + m[k][i]) * s;
    q->x = v[0];
    q->y = v[1];
    q->z = v[2];
}

// Expects a unit quaternion. The sense matches MatrixToQuaternion: (0, 0.7071, 0, 0.7071) gives
// row 0 = (0, 0, -1), the transpose of RotationMatrixY at 0.25.
void QuaternionToMatrix(const QUAT* q, MATRIX3* out)
{
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    auto& m = out->m;
    m[0][0] = 1 - 2 * (y * y + z * z); m[0][1] = 2 * (x * y + w * z);     m[0][2] = 2 * (x * z - w * y);
    m[1][0] = 2 * (x * y - w * z);     m[1][1] = 1 - 2 * (x * x + z * z); m[1][2] = 2 * (y * z + w * x);
    m[2][0] = 2 * (x * z + w * y);     m[2][1] = 2 * (y * z - w * x);     m[2][2] = 1 - 2 * (x * x + y * y);
}

static inline float QuatDot(const QUAT* a, const QUAT* b) { return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w; }

// q and -q are the same rotation, so flipping b changes only the path a blend takes, making it the
// shorter one.
void AlignQuaternionSign(const QUAT* a, QUAT* b)
{
    if (QuatDot(a, b) < 0.0f) {
        b->x = -b->x;
        b->y = -b->y;
        b->z = -b->z;
        b->w = -b->w;
    }
}

void SlerpQuaternion(const QUAT* a, const QUAT* b, float t, QUAT* out)
{
    const float theta = GuardedAcos(QuatDot(a, b));
    const float s = Sin(theta);
    float wa, wb;
    // Near 0 or near half a turn sin theta vanishes: the weights would divide
    // by almost nothing, so they are the linear ones there.
    if (std::fabs(theta) < 0.01f || std::fabs(s) < kSlerpLinearSine) {
        wa = 1.0f - t;
        wb = t;
    } else {
        // With theta at 60 degrees and t = 0.5 both weights are 0.5 / 0.866 = 0.577, which keeps a
        // blend of unit quaternions at unit length.
        wa = Sin((1.0f - t) * theta) / s;
        wb = Sin(t * theta) / s;
    }
    out->x = wa * a->x + wb * b->x;
    out->y = wa * a->y + wb * b->y;
    out->z = wa * a->z + wb * b->z;
    out->w = wa * a->w + wb * b->w;
}

// --- Boxes and small helpers ---------------------------------------------------------

void ModelBounds(const BOUND_BOX* box, const MATRIX3* m, const VECTOR3* pos, BOUND_BOX* out)
{
    BOUND_BOX r{1e6f, -1e6f, 1e6f, -1e6f, 1e6f, -1e6f};
    for (int c = 0; c < 8; ++c) {
        // Bits 0, 1 and 2 of c choose the x, y and z side: c = 5 is xmax, ymin, zmax.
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

static inline float SmoothStep01(float t)
{
    // Clamping comes first because the cubic leaves 0..1 outside that range: t = 2 would give -4.
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return t * t * (3.0f - 2.0f * t);
}

float DistanceFade(float x, float limit)
{
    // With limit 5000, near is 0.5 at x = 1100 and far is 0.5 at x = 8500; the smaller ramp wins,
    // so either end can fade the result.
    const float far = SmoothStep01((limit + 4000.0f - x) / 1000.0f);
    const float near = SmoothStep01((x - 600.0f) / 1000.0f);
    return far < near ? far : near;
}
