#include "physics/collision_polys.h"

#include <cstdlib>
#include <cstring>

COLL_POLY* LoadCollisionPolys(FILE* file, int* count)
{
    *count = 0;
    uint8_t head[2];
    if (!file || std::fread(head, 1, 2, file) != 2) return nullptr;
    const int n = head[0] | (head[1] << 8);
    COLL_POLY* polys = static_cast<COLL_POLY*>(std::malloc(size_t(n ? n : 1) * sizeof(COLL_POLY)));
    if (!polys) return nullptr;
    int read = 0;
    for (; read < n; ++read) {
        uint8_t bytes[sizeof(COLL_POLY)];
        if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) break;
        ks::ByteReader r(bytes, sizeof bytes);
        COLL_POLY p = ReadCollPoly(r);
        p.box.xmin -= 2; p.box.ymin -= 2; p.box.zmin -= 2;
        p.box.xmax += 2; p.box.ymax += 2; p.box.zmax += 2;
        polys[read] = p;
    }
    *count = read;
    return polys;
}

static void RotatePlane(COLL_PLANE_RECORD& p, const MATRIX3* m, const VECTOR3* pos)
{
    VECTOR3 n = LocalToWorld(*m, {p.n[0], p.n[1], p.n[2]});
    p.n[0] = n.x; p.n[1] = n.y; p.n[2] = n.z;
    p.d -= DotProduct(n, *pos);
}

void TransformCollisionPolys(COLL_POLY* polys, int count, const MATRIX3* m, const VECTOR3* pos)
{
    for (int i = 0; i < count; ++i) {
        COLL_POLY& p = polys[i];
        RotatePlane(p.plane, m, pos);
        const int edges = (p.flags & COLL_POLY_QUAD) ? 4 : 3;
        for (int e = 0; e < edges; ++e) RotatePlane(p.edge[e], m, pos);
        BOUND_BOX box{p.box.xmin, p.box.xmax, p.box.ymin, p.box.ymax, p.box.zmin, p.box.zmax}, out;
        ModelBounds(&box, m, pos, &out);
        p.box = {out.xmin, out.xmax, out.ymin, out.ymax, out.zmin, out.zmax};
    }
}
