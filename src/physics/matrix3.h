// The 3 x 3 orientation of the physics and of every file record that stores
// one: three rows, the local right, up and look axes in world space.
#pragma once
#include "physics/vector3.h"

struct MATRIX3 {
    VECTOR3 right, up, look;
};

constexpr MATRIX3 kIdentityMatrix3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Local to world direction: v.x * right + v.y * up + v.z * look.
inline VECTOR3 RotateVector(const MATRIX3& m, const VECTOR3& v)
{
    return {v.x * m.right.x + v.y * m.up.x + v.z * m.look.x,
            v.x * m.right.y + v.y * m.up.y + v.z * m.look.y,
            v.x * m.right.z + v.y * m.up.z + v.z * m.look.z};
}

// Local to world point: the rotated vector plus the position.
inline VECTOR3 TransformPoint(const MATRIX3& m, const VECTOR3& position, const VECTOR3& v)
{
    VECTOR3 r = RotateVector(m, v);
    return {r.x + position.x, r.y + position.y, r.z + position.z};
}

// A matrix from nine floats in file order (right, up, look).
inline MATRIX3 Matrix3FromFloats(const float* f)
{
    return {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
}
