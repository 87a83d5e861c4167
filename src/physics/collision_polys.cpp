#include "physics/collision_polys.h"

#include <cstdlib>
#include <cstring>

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
        p = ReadCollPoly(r);
        const float m = COLL_POLY_BOX_MARGIN;
        p.box.xmin -= m; p.box.ymin -= m; p.box.zmin -= m;
        p.box.xmax += m; p.box.ymax += m; p.box.zmax += m;
    }
    if (!r.ok) out.clear();
    return r.ok;
}

COLL_POLY* LoadCollisionPolys(FILE* file, int* count)
{
    *count = 0;
    std::vector<COLL_POLY> polys;
    if (!LoadCollisionPolys(file, polys)) return nullptr;
    COLL_POLY* array = static_cast<COLL_POLY*>(std::malloc((polys.empty() ? 1 : polys.size()) * sizeof(COLL_POLY)));
    if (!array) return nullptr;
    if (!polys.empty()) std::memcpy(array, polys.data(), polys.size() * sizeof(COLL_POLY));
    *count = int(polys.size());
    return array;
}

static void TransformPlane(COLL_PLANE_RECORD& p, const MATRIX3& m, const VECTOR3& position)
{
    VECTOR3 n = LocalToWorld(m, {p.n[0], p.n[1], p.n[2]});
    p.n[0] = n.x; p.n[1] = n.y; p.n[2] = n.z;
    p.d -= DotProduct(n, position);
}

void TransformCollisionPolys(COLL_POLY* polys, size_t count, const MATRIX3& matrix, const VECTOR3& position)
{
    for (size_t i = 0; i < count; ++i) {
        COLL_POLY& p = polys[i];
        TransformPlane(p.plane, matrix, position);
        const int edges = (p.flags & COLL_POLY_QUAD) ? 4 : 3;
        for (int e = 0; e < edges; ++e) TransformPlane(p.edge[e], matrix, position);
        BOUND_BOX box{p.box.xmin, p.box.xmax, p.box.ymin, p.box.ymax, p.box.zmin, p.box.zmax}, out;
        ModelBounds(&box, &matrix, &position, &out);
        p.box = {out.xmin, out.xmax, out.ymin, out.ymax, out.zmin, out.zmax};
    }
}
