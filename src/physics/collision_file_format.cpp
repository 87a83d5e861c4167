/*
 * Turns polygon, grid and hull records into bytes and back, and computes those records from plain
 * points. MakeCollPoly supplies the planes and box of a polygon, BuildCollisionGrid sorts polygons
 * into cells by those boxes, and WriteCollisionFile stores both. Readers and writers share no
 * layout table: their statement order is the format, so a change to one side needs the same change
 * on the other. A reader that returns false may leave its outputs partly filled.
 */
#include "physics/collision_file_format.h"

#include <algorithm>
#include <cmath>

static void WritePlane(ks::ByteWriter& w, const COLL_PLANE_RECORD& p)
{
    w.F32(p.n[0]); w.F32(p.n[1]); w.F32(p.n[2]); w.F32(p.d);
}

static COLL_PLANE_RECORD ReadPlane(ks::ByteReader& r)
{
    COLL_PLANE_RECORD p{};
    // Separate statements fix the order of the reads; as arguments of one call their order would
    // be unspecified.
    p.n[0] = r.F32(); p.n[1] = r.F32(); p.n[2] = r.F32(); p.d = r.F32();
    return p;
}

void WriteCollPoly(ks::ByteWriter& w, const COLL_POLY_RECORD& p)
{
    w.U32(p.flags);
    w.I32(p.material);
    WritePlane(w, p.plane);
    // All four edges are written even for a triangle, which keeps the record at 4 + 4 + 16 + 64 +
    // 24 = 112 bytes, the stride the reader counts with.
    for (const auto& e : p.edge) WritePlane(w, e);
    w.F32(p.box.xmin); w.F32(p.box.xmax); w.F32(p.box.ymin); w.F32(p.box.ymax); w.F32(p.box.zmin); w.F32(p.box.zmax);
}

COLL_POLY_RECORD ReadCollPoly(ks::ByteReader& r)
{
    COLL_POLY_RECORD p{};
    p.flags = r.U32();
    p.material = r.I32();
    p.plane = ReadPlane(r);
    for (auto& e : p.edge) e = ReadPlane(r);
    p.box.xmin = r.F32(); p.box.xmax = r.F32(); p.box.ymin = r.F32();
    p.box.ymax = r.F32(); p.box.zmin = r.F32(); p.box.zmax = r.F32();
    return p;
}

void WriteCollisionFile(ks::ByteWriter& w, const std::vector<COLL_POLY_RECORD>& polys, const COLL_GRID_DATA* grid)
{
    w.U16(uint16_t(polys.size()));
    for (const auto& p : polys) WriteCollPoly(w, p);
    // Ending right after the polygons is the only sign that there is no grid; no flag is stored.
    if (!grid) return;
    const COLL_GRID_HEADER& h = grid->header;
    w.F32(h.xOrigin); w.F32(h.zOrigin); w.F32(h.cellsX); w.F32(h.cellsZ); w.F32(h.cellSize);
    // The lists carry no total of their own, so there must be exactly cellsX x cellsZ of them.
    for (const auto& cell : grid->cells) {
        w.I32(int32_t(cell.size()));
        for (int32_t i : cell) w.I32(i);
    }
}

bool ReadCollisionFileData(ks::ByteReader& r, std::vector<COLL_POLY_RECORD>& polys, COLL_GRID_DATA& grid, bool& hasGrid)
{
    polys.clear();
    grid = {};
    hasGrid = false;
    uint16_t n = r.U16();
    // Checked before the resize: 10 polygons need 1120 bytes still to come.
    if (!r.ok || size_t(n) * 112 > r.Remaining()) return false;
    polys.resize(n);
    for (auto& p : polys) p = ReadCollPoly(r);
    if (r.AtEnd()) return r.ok;
    COLL_GRID_HEADER& h = grid.header;
    h.xOrigin = r.F32(); h.zOrigin = r.F32(); h.cellsX = r.F32(); h.cellsZ = r.F32(); h.cellSize = r.F32();
    if (!r.ok) return false;
    // The counts are stored as floats, so adding 0.5 rounds them: 11.9999 gives 12. Even an empty
    // cell takes 4 bytes for its count, which bounds the number of cells by the bytes left.
    long nx = long(h.cellsX + 0.5f), nz = long(h.cellsZ + 0.5f);
    if (nx < 0 || nz < 0 || size_t(nx) * size_t(nz) > r.Remaining() / 4) return false;
    grid.cells.resize(size_t(nx) * size_t(nz));
    for (auto& cell : grid.cells) {
        int32_t c = r.I32();
        if (!r.ok || c < 0 || size_t(c) > r.Remaining() / 4) return false;
        cell.resize(size_t(c));
        for (auto& i : cell) i = r.I32();
    }
    hasGrid = r.ok;
    return r.ok;
}

COLL_POLY_RECORD MakeCollPoly(const float (*pt)[3], int count, int32_t material, uint32_t flags)
{
    COLL_POLY_RECORD p{};
    // The quad bit follows the point count, whatever the caller passed; the other flags are kept.
    p.flags = (flags & ~COLL_POLY_QUAD) | (count == 4 ? COLL_POLY_QUAD : 0);
    p.material = material;
    double e1[3], e2[3], n[3];
    for (int k = 0; k < 3; ++k) { e1[k] = pt[1][k] - pt[0][k]; e2[k] = pt[2][k] - pt[0][k]; }
    // The winding decides the side: (0,0,0), (0,0,1), (1,0,0) give the normal (0,1,0). Only the
    // first three points count, so a fourth has to lie in their plane.
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Points without area keep a zero normal, which makes the edge planes zero too; the box is
    // still valid.
    if (len > 0) for (double& v : n) v /= len;
    for (int k = 0; k < 3; ++k) p.plane.n[k] = float(n[k]);
    p.plane.d = float(-(n[0] * pt[0][0] + n[1] * pt[0][1] + n[2] * pt[0][2]));
    double c[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) for (int k = 0; k < 3; ++k) c[k] += pt[i][k] / count;
    for (int i = 0; i < count; ++i) {
        const float* a = pt[i];
        const float* b = pt[(i + 1) % count];
        double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        // Edge x face normal lies in the face and is square to the edge. In the example above the
        // first edge gives (-1,0,0).
        double m[3] = {e[1] * n[2] - e[2] * n[1], e[2] * n[0] - e[0] * n[2], e[0] * n[1] - e[1] * n[0]};
        double ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        if (ml > 0) for (double& v : m) v /= ml;
        double d = -(m[0] * a[0] + m[1] * a[1] + m[2] * a[2]);
        // The mean of the points must be on the negative side of each edge plane; a positive
        // distance flips the plane, normal and d together.
        if (m[0] * c[0] + m[1] * c[1] + m[2] * c[2] + d > 0) {  // make it point outwards
            for (double& v : m) v = -v;
            d = -d;
        }
        for (int k = 0; k < 3; ++k) p.edge[i].n[k] = float(m[k]);
        p.edge[i].d = float(d);
    }
    p.box = {3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f};
    for (int i = 0; i < count; ++i) {
        p.box.xmin = std::min(p.box.xmin, pt[i][0]); p.box.xmax = std::max(p.box.xmax, pt[i][0]);
        p.box.ymin = std::min(p.box.ymin, pt[i][1]); p.box.ymax = std::max(p.box.ymax, pt[i][1]);
        p.box.zmin = std::min(p.box.zmin, pt[i][2]); p.box.zmax = std::max(p.box.zmax, pt[i][2]);
    }
    return p;
}

COLL_GRID_DATA BuildCollisionGrid(const std::vector<COLL_POLY_RECORD>& polys, float cellSize, float margin)
{
    COLL_GRID_DATA g;
    if (polys.empty()) {
        // Zero counts make LoadCollisionGrid build a single cell with every world polygon.
        g.header = {0, 0, 0, 0, 1000000.0f};
        return g;
    }
    float xmin = 3.4e38f, xmax = -3.4e38f, zmin = 3.4e38f, zmax = -3.4e38f;
    for (const auto& p : polys) {
        xmin = std::min(xmin, p.box.xmin); xmax = std::max(xmax, p.box.xmax);
        zmin = std::min(zmin, p.box.zmin); zmax = std::max(zmax, p.box.zmax);
    }
    // The origin falls on a multiple of the cell size, at least one cell before the extent. With
    // size 10 and an extent of 25..42 it is 10, and nx is ceil(4.2) = 5.
    xmin = std::floor((xmin - cellSize) / cellSize) * cellSize;
    zmin = std::floor((zmin - cellSize) / cellSize) * cellSize;
    int nx = int(std::ceil((xmax + cellSize - xmin) / cellSize));
    int nz = int(std::ceil((zmax + cellSize - zmin) / cellSize));
    g.header = {xmin, zmin, float(nx), float(nz), cellSize};
    g.cells.resize(size_t(nx) * size_t(nz));
    for (size_t i = 0; i < polys.size(); ++i) {
        const auto& b = polys[i].box;
        // With margin 2 the box 25..42 covers columns floor(1.3) = 1 to floor(3.4) = 3. The clamps
        // matter when the margin reaches past the spare cells.
        int x0 = std::max(0, int(std::floor((b.xmin - margin - xmin) / cellSize)));
        int x1 = std::min(nx - 1, int(std::floor((b.xmax + margin - xmin) / cellSize)));
        int z0 = std::max(0, int(std::floor((b.zmin - margin - zmin) / cellSize)));
        int z1 = std::min(nz - 1, int(std::floor((b.zmax + margin - zmin) / cellSize)));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) g.cells[size_t(z) * nx + x].push_back(int32_t(i));
    }
    return g;
}

void WriteHullFile(ks::ByteWriter& w, const std::vector<HULL_DATA>& hulls, const std::vector<HULL_SPHERE>& spheres)
{
    w.I16(int16_t(hulls.size()));
    for (const auto& h : hulls) {
        // Vertices are a flat list of floats, so its length must be a multiple of 3: all floats
        // are written, but only whole triples are counted.
        int16_t v = int16_t(h.vertices.size() / 3);
        w.I16(v);
        w.I16(int16_t(h.edges.size() / 2));
        w.I16(int16_t(h.planes.size()));
        float box[6] = {3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f};
        for (size_t i = 0; i + 2 < h.vertices.size(); i += 3)
            for (int k = 0; k < 3; ++k) {
                box[k * 2] = std::min(box[k * 2], h.vertices[i + k]);
                box[k * 2 + 1] = std::max(box[k * 2 + 1], h.vertices[i + k]);
            }
        // Without vertices the box would keep its inverted start values.
        if (h.vertices.empty()) for (float& b : box) b = 0;
        for (float b : box) w.F32(b);
        w.F32(0); w.F32(0); w.F32(0);
        for (float f : h.vertices) w.F32(f);
        for (int16_t e : h.edges) w.I16(e);
        for (const auto& p : h.planes) WritePlane(w, p);
    }
    w.I16(int16_t(spheres.size()));
    for (const auto& s : spheres) { w.F32(s.x); w.F32(s.y); w.F32(s.z); w.F32(s.radius); }
}

bool ReadHullFileData(ks::ByteReader& r, std::vector<HULL_DATA>& hulls, std::vector<HULL_SPHERE>& spheres)
{
    hulls.clear();
    spheres.clear();
    int16_t h = r.I16();
    if (!r.ok || h < 0) return false;
    for (int i = 0; i < h; ++i) {
        HULL_DATA hull;
        int16_t v = r.I16(), e = r.I16(), p = r.I16();
        if (!r.ok || v < 0 || e < 0 || p < 0) return false;
        // The box and the three floats after it have no place in HULL_DATA; WriteHullFile works
        // the box out again from the vertices.
        r.Skip(24 + 12);
        hull.vertices.resize(size_t(v) * 3);
        for (auto& f : hull.vertices) f = r.F32();
        hull.edges.resize(size_t(e) * 2);
        for (auto& x : hull.edges) x = r.I16();
        hull.planes.resize(size_t(p));
        for (auto& pl : hull.planes) pl = ReadPlane(r);
        // Tested before the hull is added, so a truncated one is dropped while the hulls before it
        // stay in the list.
        if (!r.ok) return false;
        hulls.push_back(std::move(hull));
    }
    int16_t s = r.I16();
    if (!r.ok || s < 0) return false;
    spheres.resize(size_t(s));
    for (auto& sp : spheres) { sp.x = r.F32(); sp.y = r.F32(); sp.z = r.F32(); sp.radius = r.F32(); }
    return r.ok;
}
