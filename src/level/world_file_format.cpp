/*
 * Turns world and model records into bytes and back, one field at a time, so the order of the
 * calls is the file layout. Each record has a writer and a reader that must keep the same order.
 * The whole-file functions nest them: meshes, then big cubes, texture animations and environment
 * colours for a world, and bare blocks of polygons and vertices for a model. Before a reader sizes
 * an array, it checks the stored count against the bytes left, so a bad count fails instead of
 * causing a huge allocation.
 */
#include "level/world_file_format.h"

#include <algorithm>
#include <cmath>

// Writes 2 + 2 + 8 + 16 + 32 = 60 bytes, the polygon size that the readers' checks multiply by. A
// triangle still writes its fourth corner, which keeps the size fixed.
void WriteWorldPoly(ks::ByteWriter& w, const WORLD_POLY_RECORD& p)
{
    w.U16(p.flags);
    w.I16(p.texture);
    for (uint16_t v : p.vertex) w.U16(v);
    for (uint32_t c : p.colour) w.U32(c);
    for (const auto& uv : p.uv) { w.F32(uv[0]); w.F32(uv[1]); }
}

WORLD_POLY_RECORD ReadWorldPoly(ks::ByteReader& r)
{
    WORLD_POLY_RECORD p{};
    p.flags = r.U16();
    p.texture = r.I16();
    for (auto& v : p.vertex) v = r.U16();
    for (auto& c : p.colour) c = r.U32();
    for (auto& uv : p.uv) { uv[0] = r.F32(); uv[1] = r.F32(); }
    return p;
}

void WriteWorldVertex(ks::ByteWriter& w, const WORLD_VERTEX_RECORD& v)
{
    for (float f : v.pos) w.F32(f);
    for (float f : v.normal) w.F32(f);
}

WORLD_VERTEX_RECORD ReadWorldVertex(ks::ByteReader& r)
{
    WORLD_VERTEX_RECORD v{};
    for (auto& f : v.pos) f = r.F32();
    for (auto& f : v.normal) f = r.F32();
    return v;
}

void WriteWorldMeshHeader(ks::ByteWriter& w, const WORLD_MESH_HEADER& h)
{
    for (float f : h.centre) w.F32(f);
    w.F32(h.radius);
    w.F32(h.xmin); w.F32(h.xmax); w.F32(h.ymin); w.F32(h.ymax); w.F32(h.zmin); w.F32(h.zmax);
    w.I16(h.polyCount);
    w.I16(h.vertexCount);
}

WORLD_MESH_HEADER ReadWorldMeshHeader(ks::ByteReader& r)
{
    WORLD_MESH_HEADER h{};
    for (auto& f : h.centre) f = r.F32();
    h.radius = r.F32();
    h.xmin = r.F32(); h.xmax = r.F32(); h.ymin = r.F32(); h.ymax = r.F32(); h.zmin = r.F32(); h.zmax = r.F32();
    h.polyCount = r.I16();
    h.vertexCount = r.I16();
    return h;
}

void WriteTexAnimFrame(ks::ByteWriter& w, const WORLD_TEXANIM_FRAME& f)
{
    w.I32(f.texture);
    w.F32(f.duration);
    for (const auto& uv : f.uv) { w.F32(uv[0]); w.F32(uv[1]); }
}

WORLD_TEXANIM_FRAME ReadTexAnimFrame(ks::ByteReader& r)
{
    WORLD_TEXANIM_FRAME f{};
    f.texture = r.I32();
    f.duration = r.F32();
    for (auto& uv : f.uv) { uv[0] = r.F32(); uv[1] = r.F32(); }
    return f;
}

void WriteWorldFile(ks::ByteWriter& w, const WORLD_FILE_DATA& world)
{
    w.U32(uint32_t(world.meshes.size()));
    for (const auto& m : world.meshes) {
        // The header goes out as it stands and its counts are what the reader trusts, so they must
        // already equal the array sizes. ComputeWorldMeshHeader sets them.
        WriteWorldMeshHeader(w, m.header);
        for (const auto& p : m.polys) WriteWorldPoly(w, p);
        for (const auto& v : m.vertices) WriteWorldVertex(w, v);
    }
    w.U32(uint32_t(world.bigCubes.size()));
    for (const auto& c : world.bigCubes) {
        for (float f : c.centre) w.F32(f);
        w.F32(c.radius);
        w.I32(int32_t(c.meshes.size()));
        for (uint32_t i : c.meshes) w.U32(i);
    }
    w.U32(uint32_t(world.animations.size()));
    for (const auto& a : world.animations) {
        w.U32(uint32_t(a.size()));
        for (const auto& f : a) WriteTexAnimFrame(w, f);
    }
    // No count is stored here. The reader expects one colour for each polygon flagged
    // WORLD_POLY_ENVMAP, so the array must match that number.
    for (uint32_t c : world.envColours) w.U32(c);
}

bool ReadWorldFileData(ks::ByteReader& r, WORLD_FILE_DATA& out)
{
    // The output is cleared first; after a false return it may hold a partly read world.
    out = {};
    uint32_t n = r.U32();
    // 44 bytes is a mesh header alone, the smallest possible mesh: with 100 bytes left, a count
    // above 2 is refused.
    if (!r.ok || n > r.Remaining() / 44) return false;
    out.meshes.resize(n);
    size_t envPolys = 0;
    for (auto& m : out.meshes) {
        m.header = ReadWorldMeshHeader(r);
        if (!r.ok || m.header.polyCount < 0 || m.header.vertexCount < 0) return false;
        // 10 polygons and 12 vertices need 600 + 288 = 888 bytes. The counts are known not to be
        // negative here, so the casts cannot wrap.
        if (size_t(m.header.polyCount) * 60 + size_t(m.header.vertexCount) * 24 > r.Remaining()) return false;
        m.polys.resize(size_t(m.header.polyCount));
        for (auto& p : m.polys) {
            p = ReadWorldPoly(r);
            if (p.flags & WORLD_POLY_ENVMAP) envPolys++;
        }
        m.vertices.resize(size_t(m.header.vertexCount));
        for (auto& v : m.vertices) v = ReadWorldVertex(r);
    }
    uint32_t b = r.U32();
    // 20 bytes is a cube with no meshes: centre 12, radius 4, count 4.
    if (!r.ok || b > r.Remaining() / 20) return false;
    out.bigCubes.resize(b);
    for (auto& c : out.bigCubes) {
        for (auto& f : c.centre) f = r.F32();
        c.radius = r.F32();
        int32_t count = r.I32();
        if (!r.ok || count < 0 || size_t(count) > r.Remaining() / 4) return false;
        c.meshes.resize(size_t(count));
        for (auto& i : c.meshes) i = r.U32();
    }
    // A file may stop after the big cubes; animations and environment colours then stay empty.
    if (r.AtEnd()) return r.ok;
    uint32_t t = r.U32();
    if (!r.ok || t > r.Remaining() / 4) return false;
    out.animations.resize(t);
    for (auto& a : out.animations) {
        uint32_t f = r.U32();
        // An animation needs at least one frame, and each frame takes 40 bytes.
        if (!r.ok || f == 0 || f > r.Remaining() / 40) return false;
        a.resize(f);
        for (auto& fr : a) fr = ReadTexAnimFrame(r);
    }
    if (envPolys > r.Remaining() / 4) return false;
    out.envColours.resize(envPolys);
    for (auto& c : out.envColours) c = r.U32();
    return r.ok;
}

void ComputeWorldMeshHeader(WORLD_MESH_DATA& mesh)
{
    WORLD_MESH_HEADER& h = mesh.header;
    h = {};
    h.polyCount = int16_t(mesh.polys.size());
    h.vertexCount = int16_t(mesh.vertices.size());
    // A mesh with no vertices keeps an all-zero box and sphere instead of the inverted seeds
    // below.
    if (mesh.vertices.empty()) return;
    h.xmin = h.ymin = h.zmin = 3.4e38f;
    h.xmax = h.ymax = h.zmax = -3.4e38f;
    for (const auto& v : mesh.vertices) {
        h.xmin = std::min(h.xmin, v.pos[0]); h.xmax = std::max(h.xmax, v.pos[0]);
        h.ymin = std::min(h.ymin, v.pos[1]); h.ymax = std::max(h.ymax, v.pos[1]);
        h.zmin = std::min(h.zmin, v.pos[2]); h.zmax = std::max(h.zmax, v.pos[2]);
    }
    h.centre[0] = (h.xmin + h.xmax) * 0.5f;
    h.centre[1] = (h.ymin + h.ymax) * 0.5f;
    h.centre[2] = (h.zmin + h.zmax) * 0.5f;
    // The radius reaches from the box centre to the farthest vertex. Vertices (0,0,0) and (6,8,0)
    // give centre (3,4,0) and radius 5.
    double r2 = 0;
    for (const auto& v : mesh.vertices) {
        double dx = v.pos[0] - h.centre[0], dy = v.pos[1] - h.centre[1], dz = v.pos[2] - h.centre[2];
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    h.radius = float(std::sqrt(r2));
}

void WriteModelFile(ks::ByteWriter& w, const std::vector<MODEL_LOD_DATA>& lods)
{
    // No level count is written; the reader takes blocks until the data ends, so nothing may
    // follow the last one.
    for (const auto& l : lods) {
        w.I16(int16_t(l.polys.size()));
        w.I16(int16_t(l.vertices.size()));
        for (const auto& p : l.polys) WriteWorldPoly(w, p);
        for (const auto& v : l.vertices) WriteWorldVertex(w, v);
    }
}

bool ReadModelFileData(ks::ByteReader& r, std::vector<MODEL_LOD_DATA>& out)
{
    out.clear();
    while (!r.AtEnd()) {
        int16_t p = r.I16();
        int16_t v = r.I16();
        if (!r.ok || p < 0 || v < 0) return false;
        if (size_t(p) * 60 + size_t(v) * 24 > r.Remaining()) return false;
        MODEL_LOD_DATA l;
        l.polys.resize(size_t(p));
        for (auto& q : l.polys) q = ReadWorldPoly(r);
        l.vertices.resize(size_t(v));
        for (auto& x : l.vertices) x = ReadWorldVertex(r);
        // A level is added once its arrays are filled, so a later failure leaves the earlier
        // levels in the output.
        out.push_back(std::move(l));
    }
    return r.ok;
}
