/*
 * Reads polygon records into a vector, rejecting the whole set when one record is unusable, and
 * can hand them on as a malloc'ed array. The transform and translate routines then rewrite planes
 * and boxes in place, so that n.p + d stays 0 for points of the moved face. Loading and moving
 * both leave the fourth edge plane of a triangle alone.
 */
#include "physics/collision_polys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "physics/file_reader.h"
#include "physics/surface_tables.h"
#include "platform/binary_io.h"

COLL_POLY* gWorldPolys = nullptr;
int32_t gWorldPolyCount = 0;

void FreeWorldPolys()
{
    // Freeing null does nothing, so this may run with no polygons loaded.
    std::free(gWorldPolys);
    gWorldPolys = nullptr;
    gWorldPolyCount = 0;
}

static bool FinitePlane(const COLL_PLANE_RECORD& p)
{
    return std::isfinite(p.n[0]) && std::isfinite(p.n[1]) && std::isfinite(p.n[2]) && std::isfinite(p.d);
}

// What the collision code may rely on: a material row of the surface table and
// finite planes (the unused fourth edge plane of a triangle is never read).
static bool UsablePoly(const COLL_POLY& p)
{
    if (p.material < 0 || p.material >= SURFACE_MATERIAL_COUNT || !FinitePlane(p.plane)) return false;
    const int edges = (p.flags & COLL_POLY_QUAD) ? 4 : 3;
    for (int e = 0; e < edges; ++e)
        if (!FinitePlane(p.edge[e])) return false;
    return true;
}

bool LoadCollisionPolys(FILE* file, std::vector<COLL_POLY>& out)
{
    out.clear();
    uint8_t head[2];
    if (!file || std::fread(head, 1, 2, file) != 2) return false;
    // Low byte first on any host: bytes 0x02, 0x01 give 258.
    const size_t count = size_t(head[0]) | (size_t(head[1]) << 8);
    // Checked before the allocation, so a count the file cannot hold reserves no memory.
    if (!ks::FitsInFile(ks::BytesLeft(file), (long long)count, sizeof(COLL_POLY_RECORD))) return false;
    std::vector<uint8_t> bytes(count * sizeof(COLL_POLY_RECORD));
    // A count of 0 skips the read and succeeds with an empty vector.
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    ks::ByteReader r(bytes);
    out.resize(count);
    for (COLL_POLY& p : out) {
        p = ReadCollPoly(r);
        if (!UsablePoly(p)) {
            out.clear();
            return false;
        }
        // An x range of 10 to 30 becomes 8 to 32; a level floor gets a box 4 units high.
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
    // At least one element is allocated, so an empty set still returns a pointer and null means
    // failure.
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
    // Needs the rotated normal, so it follows the rotation. With n = (0,1,0) and d = -5 (y = 5),
    // moving up 10 gives d = -15 (y = 15).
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

static void TranslatePlane(COLL_PLANE_RECORD& p, const VECTOR3& t)
{
    // A pure move leaves the normal as it is; only d changes.
    p.d -= p.n[0] * t.x + p.n[1] * t.y + p.n[2] * t.z;
}

void TranslateCollisionPolys(COLL_POLY* polys, int count, const VECTOR3* t)
{
    for (int i = 0; i < count; ++i) {
        COLL_POLY& p = polys[i];
        TranslatePlane(p.plane, *t);
        const int edges = (p.flags & COLL_POLY_QUAD) ? 4 : 3;
        for (int e = 0; e < edges; ++e) TranslatePlane(p.edge[e], *t);
        p.box.xmin += t->x; p.box.xmax += t->x;
        p.box.ymin += t->y; p.box.ymax += t->y;
        p.box.zmin += t->z; p.box.zmax += t->z;
    }
}
