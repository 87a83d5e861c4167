// Vectors, rotation matrices, quaternions, planes and boxes shared by the
// physics, the cameras and every record that stores an orientation.
//
// World units, +Y pointing down, right-handed with x right, y down and z
// forward (x cross y = z). The rows of a MATRIX3 are the object's right, up
// and look axes in world coordinates, and every constructor here keeps
// row2 = row0 x row1. Angles of the Rotation... routines are in revolutions;
// AxisAngleMatrix takes radians.
//
// Everything is 32-bit float and allocation-free; results are written through
// an output pointer, which may not be one of the inputs unless the comment
// says "in place". Square roots and the cosines and sines of the rotation
// builders are taken in double precision and rounded back to float.
#pragma once
#include <cmath>
#include <cstdint>

#include "platform/vector3.h"

// 9 floats, row-major. A local vector v maps to world as
// v.x*row0 + v.y*row1 + v.z*row2; a world vector w to local as the three dot
// products (row0.w, row1.w, row2.w).
struct MATRIX3 {
    float m[3][3];
};

struct QUAT {
    float x, y, z, w;
};

// Unit normal and distance: the signed distance of p is n.p + d.
struct PLANE {
    float nx, ny, nz, d;
};

// Min/max per axis. Empty: every minimum +1e6, every maximum -1e6, so that the
// first point included sets it.
struct BOUND_BOX {
    float xmin, xmax, ymin, ymax, zmin, zmax;
};

// A projected point: screen x and y in 640 x 480 canvas units, depth (0 at the
// near plane, 1 at the far plane) and the reciprocal of the view depth; laid
// out as the first four floats of a DrawVertex.
struct SCREEN_POINT {
    float x, y, depth, rhw;
};

extern const MATRIX3 gIdentityMatrix;

constexpr float kPi = 3.14159265f;        // pi as a float
constexpr float kTwoPi = 6.2831855f;     // 2 pi as a float
constexpr float kRevolution = kTwoPi;    // revolutions to radians

// "Rounded" to the nearest integer, halves to even.
inline int32_t RoundHalfEven(float v) { return int32_t(std::lrint(v)); }

inline VECTOR3 operator+(VECTOR3 a, VECTOR3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VECTOR3 operator-(VECTOR3 a, VECTOR3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VECTOR3 operator*(VECTOR3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float DotProduct(VECTOR3 a, VECTOR3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VECTOR3 CrossProduct(VECTOR3 a, VECTOR3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline VECTOR3 MatrixRow(const MATRIX3& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }
inline void SetMatrixRow(MATRIX3& m, int i, VECTOR3 v) { m.m[i][0] = v.x; m.m[i][1] = v.y; m.m[i][2] = v.z; }

// A matrix from nine floats in file order (right, up, look).
inline MATRIX3 Matrix3FromFloats(const float* f) {
    return {{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}}};
}

// Length with the square root in double; v times the float reciprocal of it.
inline float VectorLength(VECTOR3 v) { return static_cast<float>(std::sqrt(static_cast<double>(DotProduct(v, v)))); }
inline VECTOR3 NormalizeVector(VECTOR3 v) { return v * (1.0f / VectorLength(v)); }

// The arc cosine every caller uses: 0 for an argument outside -1..1 (a dot
// product that rounding pushed past 1 or -1) or not a number, never an error
// or a NaN.
float GuardedAcos(float x);

// World vector -> the matrix's axes (dot products with the rows).
inline VECTOR3 WorldToLocal(const MATRIX3& m, VECTOR3 w) {
    return {DotProduct(MatrixRow(m, 0), w), DotProduct(MatrixRow(m, 1), w), DotProduct(MatrixRow(m, 2), w)};
}
// Local vector -> world (the rows weighted by the components).
inline VECTOR3 LocalToWorld(const MATRIX3& m, VECTOR3 v) {
    return MatrixRow(m, 0) * v.x + MatrixRow(m, 1) * v.y + MatrixRow(m, 2) * v.z;
}
// Local point -> world: the rotated vector plus the position.
inline VECTOR3 TransformPoint(const MATRIX3& m, const VECTOR3& position, const VECTOR3& v) {
    return LocalToWorld(m, v) + position;
}

// --- Rotation builders ----------------------------------------------------------
// Ry = [[c, 0, s], [0, 1, 0], [-s, 0, c]] of 2 pi a.
void RotationMatrixY(MATRIX3* out, float revolutions);
// Rz = [[c, -s, 0], [s, c, 0], [0, 0, 1]] of 2 pi a.
void RotationMatrixZ(MATRIX3* out, float revolutions);
// Rx(ax) x Ry(ay) x Rz(az), built directly from the three cosines and sines.
void RotationMatrixXYZ(MATRIX3* out, float ax, float ay, float az);
// Rotation about a unit axis by an angle in radians (the same convention as
// RotationMatrixY: about (0, 1, 0) it equals Ry).
void AxisAngleMatrix(MATRIX3* out, float x, float y, float z, float angle);

// --- Matrix operations ------------------------------------------------------------
// first x second.
void MultiplyMatrix(const MATRIX3* first, const MATRIX3* second, MATRIX3* out);
// second x first: the rows of the second expressed through the first.
void RotateMatrix(const MATRIX3* first, const MATRIX3* second, MATRIX3* out);
void CopyMatrix(const MATRIX3* source, MATRIX3* destination);
void SetIdentityMatrix(MATRIX3* m);
// In place: Gauss-Jordan with partial pivoting on the first two columns; all
// zero when a pivot is exactly 0.
void InvertMatrix(MATRIX3* m);

// Look from eye to target: row 2 the look direction, row 0 horizontal. A
// vertical look direction is outside the domain.
void BuildLookMatrix(const VECTOR3* eye, const VECTOR3* target, MATRIX3* out);
// The car preview's mirrored look matrix: row 0 the negated horizontal right,
// row 1 the look direction, row 2 = row 0 x row 1.
void BuildLookMatrixMirrored(const VECTOR3* eye, const VECTOR3* target, MATRIX3* out);
// In place: rows 0 and 2 from row 1 (taken as unit), r perpendicular to it
// from its two largest components.
void CompleteMatrixFromUp(MATRIX3* m);

// --- Planes, quaternions ---------------------------------------------------------
// n = normalise((p1 - p0) x (p2 - p0)); d = -(n.(p0 + p1 + p2)) / 3.
void PlaneFromPoints(const VECTOR3* p0, const VECTOR3* p1, const VECTOR3* p2, PLANE* out);
void MatrixToQuaternion(const MATRIX3* m, QUAT* q);
void QuaternionToMatrix(const QUAT* q, MATRIX3* m);
// b (in place) negated when the four-component a.b is negative.
void AlignQuaternionSign(const QUAT* a, QUAT* b);
// wa a + wb b, not renormalised; linear weights when the angle is below 0.01
// or its sine below kSlerpLinearSine (a and b nearly opposite). A dot product
// that rounding pushed past 1 or -1 counts as angle 0.
constexpr float kSlerpLinearSine = 1e-4f;
void SlerpQuaternion(const QUAT* a, const QUAT* b, float t, QUAT* out);

// --- Boxes and small helpers ---------------------------------------------------------
// The box of the eight corners of `box` mapped by c.x*row0 + c.y*row1 + c.z*row2 + pos.
void ModelBounds(const BOUND_BOX* box, const MATRIX3* m, const VECTOR3* pos, BOUND_BOX* out);

// Per component, c = s*b: pushes of opposite sign add up (the sign of 0 counts
// as its own), pushes of the same sign keep the larger magnitude.
inline void MergePush(float& a, float c)
{
    const int signA = a > 0.0f ? 1 : (a < 0.0f ? -1 : 0), signC = c > 0.0f ? 1 : (c < 0.0f ? -1 : 0);
    if (signA != signC) a += c;
    else if (std::fabs(c) > std::fabs(a)) a = c;
}
inline void MergePushVector(VECTOR3* a, const VECTOR3* b, float s)
{
    MergePush(a->x, s * b->x);
    MergePush(a->y, s * b->y);
    MergePush(a->z, s * b->z);
}

// Smoothstep fade by distance: 0 below 600, 1 from 1600 to limit + 3000, 0
// again from limit + 4000.
float DistanceFade(float x, float limit);
