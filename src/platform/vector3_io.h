// Three little-endian floats, x y z, as the binary files store a vector.
#pragma once
#include "platform/binary_io.h"
#include "platform/vector3.h"

namespace ks {

inline void WriteVector3(ByteWriter& w, const VECTOR3& v)
{
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
}

inline VECTOR3 ReadVector3(ByteReader& r)
{
    VECTOR3 v;
    v.x = r.F32();
    v.y = r.F32();
    v.z = r.F32();
    return v;
}

} // namespace ks
