#include "physics/collision_polys.h"

#include <algorithm>

#include "physics/collision_file_format.h"
#include "platform/binary_io.h"

bool LoadCollisionPolys(FILE* file, std::vector<COLL_POLY>& out)
{
    out.clear();
    uint8_t head[2];
    if (!file || std::fread(head, 1, 2, file) != 2) return false;
    const size_t count = size_t(head[0]) | (size_t(head[1]) << 8);
    std::vector<uint8_t> bytes(count * sizeof(COLL_POLY_RECORD));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    ks::ByteReader r(bytes);
    out.resize(count);
    for (COLL_POLY& p : out) {
        COLL_POLY_RECORD rec = ReadCollPoly(r);
        p.flags = rec.flags;
        p.material = rec.material;
        p.plane = {{rec.plane.n[0], rec.plane.n[1], rec.plane.n[2]}, rec.plane.d};
        for (int k = 0; k < 4; ++k)
            p.edge[k] = {{rec.edge[k].n[0], rec.edge[k].n[1], rec.edge[k].n[2]}, rec.edge[k].d};
        const COLL_BOX_RECORD& b = rec.box;
        const float m = COLL_POLY_BOX_MARGIN;
        p.box = {b.xmin - m, b.xmax + m, b.ymin - m, b.ymax + m, b.zmin - m, b.zmax + m};
    }
    return r.ok;
}

static void TransformPlane(PLANE& p, const MATRIX3& matrix, const VECTOR3& position)
{
    p.n = RotateVector(matrix, p.n);
    p.d -= p.n.x * position.x + p.n.y * position.y + p.n.z * position.z;
}

void TransformCollisionPolys(COLL_POLY* polys, size_t count, const MATRIX3& matrix, const VECTOR3& position)
{
    for (size_t i = 0; i < count; ++i) {
        COLL_POLY& p = polys[i];
        TransformPlane(p.plane, matrix, position);
        const int edges = (p.flags & COLL_QUAD) ? 4 : 3;
        for (int k = 0; k < edges; ++k) TransformPlane(p.edge[k], matrix, position);
        const BOUND_BOX b = p.box;
        BOUND_BOX out{3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f};
        for (int c = 0; c < 8; ++c) {
            VECTOR3 corner{(c & 1) ? b.xmax : b.xmin, (c & 2) ? b.ymax : b.ymin, (c & 4) ? b.zmax : b.zmin};
            VECTOR3 w = TransformPoint(matrix, position, corner);
            out.xmin = std::min(out.xmin, w.x); out.xmax = std::max(out.xmax, w.x);
            out.ymin = std::min(out.ymin, w.y); out.ymax = std::max(out.ymax, w.y);
            out.zmin = std::min(out.zmin, w.z); out.zmax = std::max(out.zmax, w.z);
        }
        p.box = out;
    }
}
