// Rotation matrices, quaternions and boxes shared by the physics and by every
// record that stores an orientation. +Y points down; rows of a MATRIX3 are the
// object's right, up and look axes in world coordinates.
#pragma once
#include "physics/vector3.h"

// 9 floats, row-major. A local vector v maps to world as
// v.x*row0 + v.y*row1 + v.z*row2; a world vector w to local as the three dot
// products (row0.w, row1.w, row2.w).
struct MATRIX3 {
    float m[3][3];
};

struct QUAT {
    float x, y, z, w;
};

// Min/max per axis. Empty: every minimum +1e6, every maximum -1e6.
struct BOUND_BOX {
    float xmin, xmax, ymin, ymax, zmin, zmax;
};

extern const MATRIX3 gIdentityMatrix;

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

// World vector -> the matrix's axes (dot products with the rows).
VECTOR3 WorldToLocal(const MATRIX3& m, VECTOR3 w);
// Local vector -> world (the rows weighted by the components).
VECTOR3 LocalToWorld(const MATRIX3& m, VECTOR3 v);
// Local point -> world: the rotated vector plus the position.
inline VECTOR3 TransformPoint(const MATRIX3& m, const VECTOR3& position, const VECTOR3& v) {
    return LocalToWorld(m, v) + position;
}

// first x second.
void MultiplyMatrix(const MATRIX3* first, const MATRIX3* second, MATRIX3* out);
// Rotation about a unit axis by an angle in radians: the rows are the unit
// axes turned by that rotation.
void AxisAngleMatrix(MATRIX3* out, float x, float y, float z, float angle);
void MatrixToQuaternion(const MATRIX3* m, QUAT* q);
void QuaternionToMatrix(const QUAT* q, MATRIX3* m);

// The box of the eight corners of `box` mapped by c.x*row0 + c.y*row1 + c.z*row2 + pos.
void ModelBounds(const BOUND_BOX* box, const MATRIX3* m, const VECTOR3* pos, BOUND_BOX* out);
