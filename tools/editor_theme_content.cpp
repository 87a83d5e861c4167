// The track editor's theme: edit/trackunit.qtu (units and modules),
// edit/reference-room.bin (the room around the track) and the eight texture
// pages edit/tpage_01.bmp .. tpage_08.bmp.
//
// A toy-car road set: a road 600 wide between kerbs and low walls, every
// module of the palette's catalogue shaped like its category, the ids the
// catalogue does not list as scenery blocks without sections. Layout rules
// the editor relies on:
// - module 0 has no placements; module 1, the start grid, is one cell with
//   one section from (0, 0, -500) to (0, 0, 500);
// - every section end lies on a cell-edge midpoint at a height of 125 k;
// - from id 3 upward the first one-cell flat straight is the plain straight
//   (155) and the first one-cell quarter corner the plain corner (105): the
//   banks, dips, humps, bridges, pipes and narrow sections before them all
//   span several cells;
// - every placeable module has a face in visible mesh 0 or 1.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "content_generator.h"
#include "editor/editor_assets.h"
#include "editor/module_catalogue.h"
#include "editor/theme_file.h"
#include "mesh_builder.h"

namespace content {
namespace {

using ks_editor::EditorAssets;
using ks_editor::Face;
using ks_editor::RouteSection;
using ks_editor::TrackModule;
using ks_editor::TrackUnit;
using ks_editor::UnitPlacement;
using ks_editor::UnitSkin;

// Texture pages (file tpage_0<page + 1>.bmp).
constexpr int kPageRoad = 0;
constexpr int kPageKerb = 1;
constexpr int kPageWall = 2;
constexpr int kPageRoadB = 3;   // the second style's road surface
constexpr int kPageGrid = 4;
constexpr int kPageBlock = 5;
constexpr int kPageFloor = 6;
constexpr int kPageRoom = 7;

// Surface rows of the collision polygons.
constexpr uint8_t kSurfaceRoad = 0;     // tarmac
constexpr uint8_t kSurfaceWall = 2;     // concrete
constexpr uint8_t kSurfaceKerb = 6;     // cobbles
constexpr uint8_t kSurfaceMetal = 7;
constexpr uint8_t kSurfaceWood = 13;
constexpr uint8_t kSurfaceRumble = 15;
constexpr uint8_t kSurfaceCarpet = 21;
constexpr uint8_t kSurfaceLine = 24;

constexpr float kRoadHalf = 300.0f;
constexpr float kKerbWidth = 60.0f;
constexpr float kWallWidth = 40.0f;
constexpr float kWallHeight = 80.0f;
constexpr float kPi = std::numbers::pi_v<float>;

VECTOR3 V3(Vec3 v) { return VECTOR3{v.x, v.y, v.z}; }

// ---------------------------------------------------------------------------
// Theme tables with shared vertices, UVs and colour lists.

class Theme {
public:
    EditorAssets a;

    uint16_t Vertex(Vec3 p)
    {
        auto key = std::make_tuple(p.x, p.y, p.z);
        auto it = vertices_.find(key);
        if (it != vertices_.end()) return it->second;
        a.vertices.push_back(V3(p));
        return vertices_[key] = uint16_t(a.vertices.size() - 1);
    }
    uint16_t Uv(float u, float v)
    {
        auto key = std::make_pair(u, v);
        auto it = uvs_.find(key);
        if (it != uvs_.end()) return it->second;
        a.uvs.push_back(key);
        return uvs_[key] = uint16_t(a.uvs.size() - 1);
    }
    uint16_t UvList(const std::vector<uint16_t>& list)
    {
        auto it = uvLists_.find(list);
        if (it != uvLists_.end()) return it->second;
        a.polygonUvs.push_back(list);
        return uvLists_[list] = uint16_t(a.polygonUvs.size() - 1);
    }
    uint16_t Colours(const std::vector<uint32_t>& list)
    {
        auto it = colours_.find(list);
        if (it != colours_.end()) return it->second;
        a.colourLists.push_back(list);
        return colours_[list] = uint16_t(a.colourLists.size() - 1);
    }

private:
    std::map<std::tuple<float, float, float>, uint16_t> vertices_;
    std::map<std::pair<float, float>, uint16_t> uvs_;
    std::map<std::vector<uint16_t>, uint16_t> uvLists_;
    std::map<std::vector<uint32_t>, uint16_t> colours_;
};

// One unit being built: three meshes of polygon references with a surface
// material each, and the skins and colours of visible mesh 1.
struct UnitBuild {
    std::vector<uint16_t> mesh[3];
    std::vector<uint8_t> material[3];
    std::vector<UnitSkin> skins;
    std::vector<uint16_t> colours;
};

struct Surface {
    int page = -1;          // -1 untextured
    uint8_t material = 0;
    bool collide = true;
    uint32_t tint = 0xffffffff;
    int slot = 1;           // visible mesh 0 (plain grey) or 1 (skinned)
};

// A polygon of 3 or 4 points facing `outward`. The theme stores it so that
// (p1 - p0) x (p2 - p1) points outward; the face build reverses the first
// three points, which makes the editor face's normal point outward too.
void Poly(Theme& t, UnitBuild& u, const Vec3* pts, const float (*uv)[2], int n, Vec3 outward, const Surface& s)
{
    // Points that meet (a quad closing to a corner) leave a triangle.
    Vec3 p[4];
    float q[4][2];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (m > 0 && Length(pts[i] - p[m - 1]) < 0.5f) continue;
        if (i == n - 1 && m > 0 && Length(pts[i] - p[0]) < 0.5f) continue;
        p[m] = pts[i];
        q[m][0] = uv[i][0];
        q[m][1] = uv[i][1];
        ++m;
    }
    if (m < 3) return;
    n = m;
    int order[4] = {0, 1, 2, 3};
    const Vec3 nrm = Cross(p[1] - p[0], p[2] - p[1]);
    if (Length(nrm) < 1e-3f) return;
    if (Dot(nrm, outward) < 0)
        for (int i = 0; i < n; ++i) order[i] = n - 1 - i;
    std::vector<uint16_t> polygon, uvList;
    for (int i = 0; i < n; ++i) {
        polygon.push_back(t.Vertex(p[order[i]]));
        uvList.push_back(t.Uv(q[order[i]][0], q[order[i]][1]));
    }
    t.a.polygons.push_back(polygon);
    const uint16_t index = uint16_t(t.a.polygons.size() - 1);
    u.mesh[s.slot].push_back(index);
    u.material[s.slot].push_back(s.material);
    if (s.slot == 1) {
        UnitSkin skin;
        skin.page = uint8_t(s.page < 0 ? 0 : s.page + 1);
        skin.uvList = t.UvList(uvList);
        u.skins.push_back(skin);
        const uint32_t lit = Shade(s.tint, SunLight(Normalise(outward)));
        u.colours.push_back(t.Colours(std::vector<uint32_t>(size_t(n), lit)));
    }
    if (s.collide) {
        u.mesh[2].push_back(index);
        u.material[2].push_back(s.material);
    }
}

void Quad(Theme& t, UnitBuild& u, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward, UvRect r, const Surface& s)
{
    const Vec3 pts[4] = {a, b, c, d};
    const float uv[4][2] = {{r.u0, r.v0}, {r.u1, r.v0}, {r.u1, r.v1}, {r.u0, r.v1}};
    Poly(t, u, pts, uv, 4, outward, s);
}

// A face of the floor, its texture laid in world coordinates.
void FloorQuad(Theme& t, UnitBuild& u, Vec3 a, Vec3 b, Vec3 c, Vec3 d, const Surface& s)
{
    const Vec3 pts[4] = {a, b, c, d};
    float uv[4][2];
    for (int i = 0; i < 4; ++i) {
        uv[i][0] = pts[i].x / 1000;
        uv[i][1] = pts[i].z / 1000;
    }
    Poly(t, u, pts, uv, 4, kUp, s);
}

// Box from mn to mx without its bottom face.
void Block(Theme& t, UnitBuild& u, Vec3 mn, Vec3 mx, const Surface& s)
{
    Vec3 c[8];
    for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
    const float w = (mx.x - mn.x) / 500, h = (mx.y - mn.y) / 500, d = (mx.z - mn.z) / 500;
    Quad(t, u, c[0], c[1], c[5], c[4], {0, -1, 0}, {0, 0, w, d}, s);
    Quad(t, u, c[0], c[1], c[3], c[2], {0, 0, -1}, {0, 0, w, h}, s);
    Quad(t, u, c[4], c[5], c[7], c[6], {0, 0, 1}, {0, 0, w, h}, s);
    Quad(t, u, c[0], c[4], c[6], c[2], {-1, 0, 0}, {0, 0, d, h}, s);
    Quad(t, u, c[1], c[5], c[7], c[3], {1, 0, 0}, {0, 0, d, h}, s);
}

uint16_t FinishUnit(Theme& t, const UnitBuild& u)
{
    std::vector<uint16_t> set;
    for (int k = 0; k < 3; ++k) {
        t.a.meshes.push_back(u.mesh[k]);
        set.push_back(uint16_t(t.a.meshes.size() - 1));
    }
    t.a.meshSets.push_back(set);
    TrackUnit unit;
    unit.meshSet = uint16_t(t.a.meshSets.size() - 1);
    unit.skins = u.skins;
    unit.colourIndices = u.colours;
    for (int k = 0; k < 3; ++k) unit.polygonMaterials.insert(unit.polygonMaterials.end(), u.material[k].begin(), u.material[k].end());
    t.a.units.push_back(unit);
    return uint16_t(t.a.units.size() - 1);
}

// A unit sharing `from`'s geometry with other pages (and surfaces where a
// page changes), as the second style of a module is drawn.
uint16_t Restyle(Theme& t, uint16_t from, std::initializer_list<std::pair<int, int>> pages, uint8_t surfaceFor = 255,
                 uint8_t surface = 0)
{
    TrackUnit unit = t.a.units[from];
    const size_t mesh0 = t.a.meshes[t.a.meshSets[unit.meshSet][0]].size();
    const size_t mesh1 = t.a.meshes[t.a.meshSets[unit.meshSet][1]].size();
    for (size_t i = 0; i < unit.skins.size(); ++i) {
        UnitSkin& s = unit.skins[i];
        for (auto [fromPage, toPage] : pages)
            if (s.page == fromPage + 1) {
                s.page = uint8_t(toPage + 1);
                if (surfaceFor != 255 && fromPage == surfaceFor) unit.polygonMaterials[mesh0 + i] = surface;
                break;
            }
    }
    // The collision mesh takes the new surface wherever the visible one did.
    if (surfaceFor != 255) {
        const auto& m1 = t.a.meshes[t.a.meshSets[unit.meshSet][1]];
        const auto& m2 = t.a.meshes[t.a.meshSets[unit.meshSet][2]];
        for (size_t j = 0; j < m2.size(); ++j)
            for (size_t i = 0; i < m1.size(); ++i)
                if (m1[i] == m2[j] && t.a.units[from].skins[i].page == surfaceFor + 1)
                    unit.polygonMaterials[mesh0 + mesh1 + j] = surface;
    }
    t.a.units.push_back(unit);
    return uint16_t(t.a.units.size() - 1);
}

uint16_t EmptyUnit(Theme& t) { return FinishUnit(t, UnitBuild{}); }

// ---------------------------------------------------------------------------
// Road strips along a centre line.

struct Sample {
    Vec3 c;              // centre of the road surface
    Vec3 side;           // horizontal unit vector across the road (the outer side of a bend)
    float along = 0;     // distance along the road, for the texture
    float bank = 0;      // radians; the +side edge rises
    float half = kRoadHalf;
};

// The module's area in module-local x and z; the ground is filled up to it.
struct Area {
    float x0, z0, x1, z1;
};

// Where a ray from p (inside the area) along d leaves it.
Vec3 ExitPoint(const Area& r, Vec3 p, Vec3 d)
{
    float best = 1e9f;
    if (d.x > 1e-6f) best = std::min(best, (r.x1 - p.x) / d.x);
    if (d.x < -1e-6f) best = std::min(best, (r.x0 - p.x) / d.x);
    if (d.z > 1e-6f) best = std::min(best, (r.z1 - p.z) / d.z);
    if (d.z < -1e-6f) best = std::min(best, (r.z0 - p.z) / d.z);
    best = std::max(best, 0.0f);
    Vec3 q{p.x + d.x * best, p.y, p.z + d.z * best};
    q.x = std::clamp(q.x, r.x0, r.x1);
    q.z = std::clamp(q.z, r.z0, r.z1);
    return q;
}

struct StripStyle {
    int roadPage = kPageRoad;
    uint8_t roadSurface = kSurfaceRoad;
    bool walls = true;
    bool pipe = false;         // a closed tube over the road instead of walls
    float groundY = 0;         // the floor level beside the road
    bool ground = true;        // fill the ground to the area's edge
    uint32_t wallTint = 0xffffffff;
};

// The cross-section points of one sample: for each side the road edge, the
// kerb's outer edge, the wall's inner and outer tops, the wall's outer foot.
struct Ring {
    Vec3 p[2][5];
};

Ring MakeRing(const Sample& s)
{
    const Vec3 up = kUp;
    const float cb = std::cos(s.bank), sb = std::sin(s.bank);
    const Vec3 across = s.side * cb + up * sb;
    const Vec3 normal = up * cb - s.side * sb;
    Ring r;
    for (int k = 0; k < 2; ++k) {
        const float sg = k == 0 ? -1.0f : 1.0f;
        auto at = [&](float off, float h) { return s.c + across * (sg * off) + normal * h; };
        r.p[k][0] = at(s.half, 0);
        r.p[k][1] = at(s.half + kKerbWidth, 0);
        r.p[k][2] = at(s.half + kKerbWidth, kWallHeight);
        r.p[k][3] = at(s.half + kKerbWidth + kWallWidth, kWallHeight);
        r.p[k][4] = at(s.half + kKerbWidth + kWallWidth, 0);
    }
    return r;
}

void Strip(Theme& t, UnitBuild& u, const std::vector<Sample>& samples, const StripStyle& st, const Area& area)
{
    std::vector<Ring> rings;
    for (const Sample& s : samples) rings.push_back(MakeRing(s));
    const Surface road{st.roadPage, st.roadSurface};
    const Surface kerb{kPageKerb, kSurfaceKerb};
    const Surface wall{kPageWall, kSurfaceWall, true, st.wallTint};
    const Surface floor{kPageFloor, kSurfaceCarpet};
    const Surface pipe{kPageWall, kSurfaceMetal, true, 0xffd8e0f0};
    const Surface shell{-1, kSurfaceMetal, false, 0xffffffff, 0};
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        const Ring &a = rings[i], &b = rings[i + 1];
        const Sample &sa = samples[i], &sb = samples[i + 1];
        const float va = sa.along / 1000, vb = sb.along / 1000;
        const Vec3 surfaceUp = kUp;
        Quad(t, u, a.p[0][0], a.p[1][0], b.p[1][0], b.p[0][0], surfaceUp, {0, va, 1, vb}, road);
        for (int k = 0; k < 2; ++k) {
            const Vec3 out = k == 0 ? sa.side * -1.0f : sa.side;
            Quad(t, u, a.p[k][0], a.p[k][1], b.p[k][1], b.p[k][0], surfaceUp, {0, va * 2, 1, vb * 2}, kerb);
            const bool walls = st.walls && !st.pipe;
            if (walls) {
                Quad(t, u, a.p[k][1], a.p[k][2], b.p[k][2], b.p[k][1], out * -1.0f, {0, va, 0.1f, vb}, wall);
                Quad(t, u, a.p[k][2], a.p[k][3], b.p[k][3], b.p[k][2], surfaceUp, {0.1f, va, 0.15f, vb}, wall);
                Quad(t, u, a.p[k][3], a.p[k][4], b.p[k][4], b.p[k][3], out, {0.15f, va, 0.25f, vb}, wall);
            }
            // The side down (or up) to the floor beside the road.
            const int foot = walls ? 4 : 1;
            Vec3 fa = a.p[k][foot], fb = b.p[k][foot];
            Vec3 ga{fa.x, st.groundY, fa.z}, gb{fb.x, st.groundY, fb.z};
            if (std::fabs(fa.y - st.groundY) > 1 || std::fabs(fb.y - st.groundY) > 1) {
                const bool pit = fa.y > st.groundY;   // the road lies below the floor
                Quad(t, u, fa, ga, gb, fb, pit ? out * -1.0f : out, {0, va, std::fabs(fa.y - st.groundY) / 1000, vb}, wall);
            }
            if (st.ground) {
                const Vec3 outB = k == 0 ? sb.side * -1.0f : sb.side;
                const Vec3 ea = ExitPoint(area, ga, out), eb = ExitPoint(area, gb, outB);
                FloorQuad(t, u, ga, ea, eb, gb, floor);
            }
        }
        if (st.pipe) {
            // A tube from kerb to kerb, closing over the road.
            constexpr int kArc = 8;
            const float rx = sa.half + kKerbWidth, ry = 460.0f;
            auto arc = [&](const Sample& s, int j) {
                const float ang = kPi * float(j) / kArc;
                return s.c + s.side * (-rx * std::cos(ang)) + kUp * (ry * std::sin(ang));
            };
            for (int j = 0; j < kArc; ++j) {
                const Vec3 p0 = arc(sa, j), p1 = arc(sa, j + 1), q0 = arc(sb, j), q1 = arc(sb, j + 1);
                const Vec3 mid = (p0 + p1) * 0.5f;
                const Vec3 inward = Normalise(sa.c + kUp * (ry * 0.3f) - mid);
                const float ua = float(j) / kArc, ub = float(j + 1) / kArc;
                Quad(t, u, p0, p1, q1, q0, inward, {ua, va, ub, vb}, pipe);
                const Vec3 o0 = sa.c + (p0 - sa.c) * 1.06f, o1 = sa.c + (p1 - sa.c) * 1.06f;
                const Vec3 r0 = sb.c + (q0 - sb.c) * 1.06f, r1 = sb.c + (q1 - sb.c) * 1.06f;
                Quad(t, u, o0, o1, r1, r0, inward * -1.0f, {0, 0, 1, 1}, shell);
            }
        }
    }
}

// The ends of a run lie exactly on cell-edge midpoints, where the next
// module's road starts.
std::vector<Sample> SnapEnds(std::vector<Sample> samples)
{
    for (Sample* s : {&samples.front(), &samples.back()}) {
        s->c = {std::round(s->c.x), std::round(s->c.y) + 0.0f, std::round(s->c.z)};
        s->side = {std::round(s->side.x), 0, std::round(s->side.z)};
        s->bank = 0;
    }
    return samples;
}

// Samples of a straight run along +z from z0 to z1 at x = 0.
std::vector<Sample> StraightSamples(float z0, float z1, int segments, std::function<float(float)> height = nullptr,
                                    std::function<float(float)> half = nullptr)
{
    std::vector<Sample> out;
    for (int i = 0; i <= segments; ++i) {
        const float f = float(i) / float(segments);
        Sample s;
        s.c = {0, height ? height(f) : 0.0f, z0 + (z1 - z0) * f};
        s.side = {1, 0, 0};
        s.along = s.c.z - z0;
        if (half) s.half = half(f);
        out.push_back(s);
    }
    return SnapEnds(out);
}

// A quarter bend from (0, 0, -500) heading +z round to the east edge of a
// module of n x n cells, radius 1000 n - 500, banked up to `bank` in its middle.
std::vector<Sample> BendSamples(int n, float bank, int segments)
{
    const float size = 1000.0f * float(n), radius = size - 500.0f;
    const Vec3 centre{-500.0f + size, 0, -500.0f};
    std::vector<Sample> out;
    for (int i = 0; i <= segments; ++i) {
        const float f = float(i) / float(segments);
        const float ang = kPi - f * kPi / 2;
        Sample s;
        s.side = {std::cos(ang), 0, std::sin(ang)};
        s.c = centre + s.side * radius;
        s.along = f * radius * kPi / 2;
        s.bank = bank * std::sin(kPi * f);
        // Banked about the inner wall's foot, which stays on the floor.
        s.c.y = -(kRoadHalf + kKerbWidth + kWallWidth) * std::sin(s.bank);
        out.push_back(s);
    }
    return SnapEnds(out);
}

// A lane change of one column over n rows: from (0, 0, -500) to
// (1000 side, 0, 1000 n - 500), heading +z at both ends.
std::vector<Sample> DiagonalSamples(int n, float side, int segments)
{
    const float length = 1000.0f * float(n);
    std::vector<Sample> out;
    float along = 0;
    Vec3 last{};
    for (int i = 0; i <= segments; ++i) {
        const float f = float(i) / float(segments);
        const float x = 1000.0f * side * (3 * f * f - 2 * f * f * f);
        const float dx = 1000.0f * side * (6 * f - 6 * f * f), dz = length;
        Sample s;
        s.c = {x, 0, -500.0f + length * f};
        const Vec3 heading = Normalise(Vec3{dx, 0, dz});
        s.side = {heading.z, 0, -heading.x};
        if (i > 0) along += Length(s.c - last);
        last = s.c;
        s.along = along;
        out.push_back(s);
    }
    return SnapEnds(out);
}

Area CellsArea(int x0, int z0, int x1, int z1)
{
    return {-500.0f + 1000.0f * float(x0), -500.0f + 1000.0f * float(z0), 500.0f + 1000.0f * float(x1),
            500.0f + 1000.0f * float(z1)};
}

// ---------------------------------------------------------------------------
// Modules.

RouteSection MakeSection(Vec3 a, Vec3 b, Vec3 lo, Vec3 hi)
{
    RouteSection s;
    s.centre = V3((lo + hi) * 0.5f);
    s.size = V3(hi - lo);
    s.endA = V3(a);
    s.endB = V3(b);
    return s;
}

// A section over the road between two ends, boxed round the given samples.
RouteSection SectionOver(const std::vector<Sample>& samples, Vec3 a, Vec3 b)
{
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Sample& s : samples)
        for (float sg : {-1.0f, 1.0f}) {
            const Vec3 p = s.c + s.side * (sg * s.half);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y - 125), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    return MakeSection(a, b, lo, hi);
}

// A straight section through one cell along z, at the given end heights.
RouteSection CellSection(int dx, int dz, float ya, float yb)
{
    const float cx = 1000.0f * float(dx), cz = 1000.0f * float(dz);
    return MakeSection({cx, ya, cz - 500}, {cx, yb, cz + 500}, {cx - kRoadHalf, std::min(ya, yb) - 125, cz - 500},
                       {cx + kRoadHalf, std::max(ya, yb), cz + 500});
}

UnitPlacement Place(uint16_t unit, int dx, int dz, int rotation = 0, int elevation = 0)
{
    UnitPlacement p;
    p.unit = unit;
    p.rotation = uint16_t(rotation);
    p.dx = int16_t(dx);
    p.dz = int16_t(dz);
    p.elevation = int16_t(elevation);
    return p;
}

// The geometry unit at the anchor and the filler unit on every other cell of
// the rectangle of columns x0..x1 and rows 0..rows-1.
void FillPlacements(TrackModule& m, uint16_t unit, uint16_t filler, int x0, int x1, int rows)
{
    m.placements.push_back(Place(unit, 0, 0));
    for (int z = 0; z < rows; ++z)
        for (int x = x0; x <= x1; ++x)
            if (x != 0 || z != 0) m.placements.push_back(Place(filler, x, z));
}

class SetBuilder {
public:
    Theme t;
    std::vector<TrackModule> modules = std::vector<TrackModule>(ks_editor::kModuleIdCount);
    uint16_t filler = 0;

    void Build();

private:
    // One geometry per shape, drawn in the first style; the second style is
    // the same mesh set with its own road page.
    std::map<std::pair<int, float>, uint16_t> bends_, dips_;
    uint16_t Styled(uint16_t unit, int page) { return page == kPageRoad ? unit : Restyle(t, unit, {{kPageRoad, page}}); }

    uint16_t StraightUnit(const StripStyle& st, int page);
    void Straights(const std::vector<int32_t>& ids, uint16_t unit);
    void Bends(const std::vector<int32_t>& ids, int firstSize, float bank, int page);
    void Banks(const std::vector<int32_t>& ids, int page);
    void Dips(const std::vector<int32_t>& ids, float depth, int page);
    void Diagonals(const std::vector<int32_t>& ids, float side, int page);
    void Bridges(const std::vector<int32_t>& ids, int page);
    void Narrows(const std::vector<int32_t>& ids);
    void Pipes(const std::vector<int32_t>& ids);
    void Crossroad(int32_t id);
    void Jump(int32_t id);
    void Chicane(int32_t id, float side, int page);
    void SceneryBlocks();
};

uint16_t SetBuilder::StraightUnit(const StripStyle& st, int page)
{
    UnitBuild u;
    StripStyle s = st;
    s.roadPage = page;
    Strip(t, u, StraightSamples(-500, 500, 1), s, CellsArea(0, 0, 0, 0));
    return FinishUnit(t, u);
}

void SetBuilder::Straights(const std::vector<int32_t>& ids, uint16_t unit)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        TrackModule& m = modules[size_t(ids[i])];
        for (int z = 0; z <= int(i); ++z) {
            m.placements.push_back(Place(unit, 0, z));
            m.sections.push_back(CellSection(0, z, 0, 0));
        }
    }
}

void SetBuilder::Bends(const std::vector<int32_t>& ids, int firstSize, float bank, int page)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        const int n = firstSize + int(i);
        const auto samples = BendSamples(n, bank, 6 + 2 * n);
        auto known = bends_.find({n, bank});
        if (known == bends_.end()) {
            UnitBuild u;
            Strip(t, u, samples, StripStyle{}, CellsArea(0, 0, n - 1, n - 1));
            known = bends_.emplace(std::make_pair(n, bank), FinishUnit(t, u)).first;
        }
        const uint16_t unit = Styled(known->second, page);
        TrackModule& m = modules[size_t(ids[i])];
        FillPlacements(m, unit, filler, 0, n - 1, n);
        m.sections.push_back(SectionOver(samples, samples.front().c, samples.back().c));
    }
}

// Banked bends: four groups of three (steeper from group to group), each
// group bends of 2, 3 and 4 cells.
void SetBuilder::Banks(const std::vector<int32_t>& ids, int page)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        const float bank = (0.12f + 0.09f * float(i / 3)) * 1.0f;
        Bends({ids[i]}, 2 + int(i % 3), bank, page);
    }
}

// Dips (depth > 0, the road sinks below the floor) and humps (depth < 0) of
// 2, 3 and 4 cells.
void SetBuilder::Dips(const std::vector<int32_t>& ids, float depth, int page)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        const int n = 2 + int(i);
        const float d = depth * (0.8f + 0.2f * float(i));
        const auto samples = StraightSamples(-500, 1000.0f * float(n) - 500, 4 * n,
                                             [d](float f) { return d * 0.5f * (1 - std::cos(2 * kPi * f)); });
        auto known = dips_.find({n, d});
        if (known == dips_.end()) {
            UnitBuild u;
            Strip(t, u, samples, StripStyle{}, CellsArea(0, 0, 0, n - 1));
            known = dips_.emplace(std::make_pair(n, d), FinishUnit(t, u)).first;
        }
        const uint16_t unit = Styled(known->second, page);
        TrackModule& m = modules[size_t(ids[i])];
        FillPlacements(m, unit, filler, 0, 0, n);
        m.sections.push_back(SectionOver(samples, samples.front().c, samples.back().c));
    }
}

void SetBuilder::Diagonals(const std::vector<int32_t>& ids, float side, int page)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        const int n = 2 + int(i);
        const auto samples = DiagonalSamples(n, side, 6 + 2 * n);
        UnitBuild u;
        StripStyle st;
        st.roadPage = page;
        const int x0 = side > 0 ? 0 : -1, x1 = side > 0 ? 1 : 0;
        Strip(t, u, samples, st, CellsArea(x0, 0, x1, n - 1));
        const uint16_t unit = FinishUnit(t, u);
        TrackModule& m = modules[size_t(ids[i])];
        FillPlacements(m, unit, filler, x0, x1, n);
        m.sections.push_back(SectionOver(samples, samples.front().c, samples.back().c));
    }
}

// Bridges: a ramp up, a deck on piers, a ramp down. Variant b rises to
// 2 (1 + b / 5) levels over as many ramp cells as half that, with a deck of
// 1 + b % 5 cells. Ramp cells are one unit rising two levels, stacked on
// raised cells (their sides closed down to the floor); decks stand on piers.
void SetBuilder::Bridges(const std::vector<int32_t>& ids, int page)
{
    StripStyle st;
    st.roadPage = page;
    UnitBuild rampBuild;
    {
        StripStyle ramp = st;
        ramp.groundY = 0;
        Strip(t, rampBuild, StraightSamples(-500, 500, 4, [](float f) { return -250.0f * f; }), ramp,
              CellsArea(0, 0, 0, 0));
    }
    const uint16_t rampUnit = FinishUnit(t, rampBuild);
    uint16_t deckUnits[3];
    for (int h = 0; h < 3; ++h) {
        const float y = -250.0f * float(h + 1);
        UnitBuild u;
        StripStyle deck = st;
        deck.ground = false;
        deck.groundY = y + 60;   // the deck slab's underside
        Strip(t, u, StraightSamples(-500, 500, 1, [y](float) { return y; }), deck, CellsArea(0, 0, 0, 0));
        const float w = kRoadHalf + kKerbWidth + kWallWidth;
        const Surface under{-1, kSurfaceWood, true, 0xffffffff, 0};
        Quad(t, u, {-w, y + 60, -500}, {w, y + 60, -500}, {w, y + 60, 500}, {-w, y + 60, 500}, {0, 1, 0},
             {0, 0, 1, 1}, under);
        Block(t, u, {-90, y + 60, -90}, {90, 0, 90}, Surface{kPageBlock, kSurfaceWall});
        FloorQuad(t, u, {-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500},
                  Surface{kPageFloor, kSurfaceCarpet});
        deckUnits[h] = FinishUnit(t, u);
    }
    for (size_t b = 0; b < ids.size(); ++b) {
        const int levels = 2 * (1 + int(b) / 5), rampCells = levels / 2, deckCells = 1 + int(b) % 5;
        TrackModule& m = modules[size_t(ids[b])];
        int z = 0;
        for (int k = 0; k < rampCells; ++k, ++z) {
            m.placements.push_back(Place(rampUnit, 0, z, 0, 2 * k));
            m.sections.push_back(CellSection(0, z, -250.0f * float(k), -250.0f * float(k + 1)));
        }
        for (int k = 0; k < deckCells; ++k, ++z) {
            m.placements.push_back(Place(deckUnits[levels / 2 - 1], 0, z));
            m.sections.push_back(CellSection(0, z, -125.0f * float(levels), -125.0f * float(levels)));
        }
        for (int k = rampCells - 1; k >= 0; --k, ++z) {
            m.placements.push_back(Place(rampUnit, 0, z, 2, 2 * k));
            m.sections.push_back(CellSection(0, z, -250.0f * float(k + 1), -250.0f * float(k)));
        }
    }
}

// Narrow sections of 2 and 3 cells: the road closes to half its width and
// opens again.
void SetBuilder::Narrows(const std::vector<int32_t>& ids)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        const int n = 2 + int(i);
        const float ramp = 0.5f / float(n);
        auto half = [ramp](float f) {
            const float g = std::min({f / ramp, (1 - f) / ramp, 1.0f});
            return kRoadHalf - 150.0f * (0.5f - 0.5f * std::cos(kPi * g));
        };
        const auto samples = StraightSamples(-500, 1000.0f * float(n) - 500, 4 * n, nullptr, half);
        UnitBuild u;
        Strip(t, u, samples, StripStyle{}, CellsArea(0, 0, 0, n - 1));
        const uint16_t unit = FinishUnit(t, u);
        TrackModule& m = modules[size_t(ids[i])];
        FillPlacements(m, unit, filler, 0, 0, n);
        m.sections.push_back(SectionOver(samples, samples.front().c, samples.back().c));
    }
}

void SetBuilder::Pipes(const std::vector<int32_t>& ids)
{
    StripStyle st;
    st.pipe = true;
    UnitBuild u;
    Strip(t, u, StraightSamples(-500, 500, 1), st, CellsArea(0, 0, 0, 0));
    const uint16_t unit = FinishUnit(t, u);
    for (size_t i = 0; i < ids.size(); ++i) {
        TrackModule& m = modules[size_t(ids[i])];
        for (int z = 0; z < 2 + int(i); ++z) {
            m.placements.push_back(Place(unit, 0, z));
            m.sections.push_back(CellSection(0, z, 0, 0));
        }
    }
}

void SetBuilder::Crossroad(int32_t id)
{
    UnitBuild u;
    const float r = kRoadHalf;
    const Surface road{kPageRoad, kSurfaceRoad};
    Quad(t, u, {-r, 0, -500}, {r, 0, -500}, {r, 0, 500}, {-r, 0, 500}, {0, -1, 0}, {0, 0, 1, 1}, road);
    Quad(t, u, {-500, 0, -r}, {-r, 0, -r}, {-r, 0, r}, {-500, 0, r}, {0, -1, 0}, {0, 0, 0.2f, 0.6f}, road);
    Quad(t, u, {r, 0, -r}, {500, 0, -r}, {500, 0, r}, {r, 0, r}, {0, -1, 0}, {0, 0, 0.2f, 0.6f}, road);
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
            const Vec3 a{sx * r, 0, sz * r}, b{sx * 500, 0, sz * 500};
            Block(t, u, {std::min(a.x, b.x), -kWallHeight, std::min(a.z, b.z)},
                  {std::max(a.x, b.x), 0, std::max(a.z, b.z)}, Surface{kPageKerb, kSurfaceKerb});
        }
    TrackModule& m = modules[size_t(id)];
    m.placements.push_back(Place(FinishUnit(t, u), 0, 0));
    m.sections.push_back(CellSection(0, 0, 0, 0));
    m.sections.push_back(MakeSection({-500, 0, 0}, {500, 0, 0}, {-500, -125, -r}, {500, 0, r}));
}

// A take-off ramp with a lip, a gap cell and a landing ramp, along z.
void SetBuilder::Jump(int32_t id)
{
    UnitBuild u;
    StripStyle st;
    const auto takeOff = StraightSamples(-500, 500, 6, [](float f) {
        return f < 0.8f ? -240.0f * f / 0.8f * (f / 0.8f) : -240.0f - 110.0f * (f - 0.8f) / 0.2f;
    });
    const auto landing = StraightSamples(1500, 2500, 4, [](float f) { return -220.0f * (1 - f); });
    Strip(t, u, takeOff, st, CellsArea(0, 0, 0, 0));
    Strip(t, u, landing, st, CellsArea(0, 2, 0, 2));
    const Surface wall{kPageWall, kSurfaceWall};
    const float w = kRoadHalf + kKerbWidth + kWallWidth;
    // The ramps' steep faces toward the gap.
    Quad(t, u, {-w, -350, 500}, {w, -350, 500}, {w, 0, 500}, {-w, 0, 500}, {0, 0, 1}, {0, 0, 1, 0.35f}, wall);
    Quad(t, u, {-w, -220, 1500}, {w, -220, 1500}, {w, 0, 1500}, {-w, 0, 1500}, {0, 0, -1}, {0, 0, 1, 0.22f}, wall);
    FloorQuad(t, u, {-500, 0, 500}, {500, 0, 500}, {500, 0, 1500}, {-500, 0, 1500}, Surface{kPageFloor, kSurfaceCarpet});
    TrackModule& m = modules[size_t(id)];
    FillPlacements(m, FinishUnit(t, u), filler, 0, 0, 3);
    m.sections.push_back(MakeSection({0, 0, -500}, {0, 0, 2500}, {-kRoadHalf, -475, -500}, {kRoadHalf, 0, 2500}));
}

// Two cells of road with a barrier on alternate sides to weave round.
void SetBuilder::Chicane(int32_t id, float side, int page)
{
    UnitBuild u;
    StripStyle st;
    st.roadPage = page;
    Strip(t, u, StraightSamples(-500, 1500, 2), st, CellsArea(0, 0, 0, 1));
    const Surface barrier{kPageKerb, kSurfaceWall, true, 0xffffffff};
    const float inner = 20.0f * side;
    const float outer = (kRoadHalf + kKerbWidth) * side;
    Block(t, u, {std::min(-outer, -inner), -kWallHeight, -100}, {std::max(-outer, -inner), 0, 100}, barrier);
    Block(t, u, {std::min(outer, inner), -kWallHeight, 900}, {std::max(outer, inner), 0, 1100}, barrier);
    TrackModule& m = modules[size_t(id)];
    FillPlacements(m, FinishUnit(t, u), filler, 0, 0, 2);
    m.sections.push_back(MakeSection({0, 0, -500}, {0, 0, 1500}, {-kRoadHalf, -125, -500}, {kRoadHalf, 0, 1500}));
}

// Every id the catalogue does not list (but 0) is a toy block on the floor.
void SetBuilder::SceneryBlocks()
{
    uint16_t blocks[3];
    const uint32_t tints[3] = {0xffe04040, 0xff40a0e0, 0xfff0c030};
    for (int k = 0; k < 3; ++k) {
        UnitBuild u;
        FloorQuad(t, u, {-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500},
                  Surface{kPageFloor, kSurfaceCarpet});
        const float h = 250.0f * float(k + 1), s = 300.0f + 50.0f * float(k);
        Block(t, u, {-s, -h, -s}, {s, 0, s}, Surface{kPageBlock, kSurfaceWood, true, tints[k]});
        blocks[k] = FinishUnit(t, u);
    }
    for (int id = 2; id < ks_editor::kModuleIdCount; ++id) {
        if (ks_editor::CollectModuleVariants(id).size() > 1) continue;
        TrackModule& m = modules[size_t(id)];
        if (!m.placements.empty()) continue;
        bool listed = false;
        for (const auto& c : ks_editor::kModuleCategories)
            listed = listed || c.firstStyleDefault == id || c.secondStyleDefault == id;
        if (listed) continue;
        m.placements.push_back(Place(blocks[id % 3], 0, 0));
    }
}

void SetBuilder::Build()
{
    filler = EmptyUnit(t);
    StripStyle plain;
    const uint16_t straight = StraightUnit(plain, kPageRoad);
    const uint16_t straightB = Restyle(t, straight, {{kPageRoad, kPageRoadB}});
    const uint16_t grid = Restyle(t, straight, {{kPageRoad, kPageGrid}});
    const uint16_t rumble = Restyle(t, straight, {{kPageRoad, kPageKerb}}, kPageRoad, kSurfaceRumble);
    const uint16_t rumbleB = Restyle(t, straight, {{kPageRoad, kPageKerb}, {kPageWall, kPageBlock}}, kPageRoad,
                                     kSurfaceRumble);

    modules[1].placements.push_back(Place(grid, 0, 0));
    modules[1].sections.push_back(CellSection(0, 0, 0, 0));
    Straights({155, 156, 157, 158, 159, 160, 161}, straight);
    Straights({197, 175, 176, 177, 178, 179, 180}, straightB);
    Straights({189, 190}, rumble);
    Straights({191}, rumbleB);
    Dips({125, 126, 127}, 200, kPageRoad);
    Dips({128, 129, 130}, 200, kPageRoadB);
    Dips({131, 132, 133}, -250, kPageRoad);
    Dips({134, 135, 136}, -250, kPageRoadB);
    Bends({105}, 1, 0, kPageRoad);
    Bends({106}, 1, 0, kPageRoadB);
    Bends({111, 117, 123}, 2, 0, kPageRoad);
    Bends({112, 118, 124}, 2, 0, kPageRoadB);
    Diagonals({186, 185, 181, 182}, 1, kPageRoad);
    Diagonals({188, 187, 183, 184}, -1, kPageRoadB);
    Banks({21, 22, 23, 3, 4, 5, 27, 28, 29, 15, 16, 17}, kPageRoad);
    Banks({39, 40, 41, 12, 13, 14, 42, 43, 44, 18, 19, 20}, kPageRoadB);
    Narrows({137, 138});
    Pipes({154, 142, 150, 146});
    std::vector<int32_t> bridges, bridgesB;
    for (int32_t id = 45; id <= 59; ++id) bridges.push_back(id);
    for (int32_t id = 90; id <= 104; ++id) bridgesB.push_back(id);
    Bridges(bridges, kPageRoad);
    Bridges(bridgesB, kPageRoadB);
    Crossroad(193);
    Jump(196);
    Chicane(194, 1, kPageRoad);
    Chicane(195, -1, kPageRoadB);
    SceneryBlocks();
    t.a.modules = std::move(modules);
    const EditorAssets& a = t.a;
    for (size_t n : {a.vertices.size(), a.polygons.size(), a.colourLists.size(), a.meshes.size(), a.meshSets.size(),
                     a.uvs.size(), a.polygonUvs.size()})
        if (n > ks_editor::kThemeTableLimit) throw std::runtime_error("editor theme: a table outgrew its limit");
}

// ---------------------------------------------------------------------------
// The room: a floor tile for every empty cell, the floor round the grid,
// four papered walls with a window in the far one, one ceiling tile, and the
// room's collision. Laid out for a 16 x 16 grid (x and z -500 .. 15500).

// An editor face facing `outward`: (p0 - p1) x (p2 - p1) points along it.
Face RoomFace(std::initializer_list<Vec3> pts, Vec3 outward, int page, uint32_t colour, uint8_t material,
              float uvScale = 0.001f, bool wallUv = false)
{
    Face f;
    f.count = int32_t(pts.size());
    int i = 0;
    for (Vec3 p : pts) f.positions[i++] = V3(p);
    const Vec3 a{f.positions[0].x, f.positions[0].y, f.positions[0].z};
    const Vec3 b{f.positions[1].x, f.positions[1].y, f.positions[1].z};
    const Vec3 c{f.positions[2].x, f.positions[2].y, f.positions[2].z};
    if (Dot(Cross(a - b, c - b), outward) < 0) std::swap(f.positions[0], f.positions[2]);
    for (int k = 0; k < f.count; ++k) {
        const VECTOR3& p = f.positions[k];
        if (wallUv) {
            f.uvs[k][0] = (std::fabs(outward.x) > 0.5f ? p.z : p.x) * uvScale;
            f.uvs[k][1] = -p.y * uvScale;
        } else {
            f.uvs[k][0] = p.x * uvScale;
            f.uvs[k][1] = p.z * uvScale;
        }
        f.colours[k] = Shade(colour, SunLight(outward));
    }
    f.texturePage = page;
    f.material = material;
    return f;
}

void BuildRoom(EditorAssets& a)
{
    constexpr float kLeft = -2500, kRight = 17500, kFront = -2500, kBack = 17000, kCeiling = -3000;
    const Vec3 up{0, -1, 0};
    const uint32_t white = 0xffffffff;
    a.cellFaces = {RoomFace({{-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}}, up, kPageFloor, white,
                            kSurfaceCarpet)};

    auto floorBand = [&](float x0, float z0, float x1, float z1, int page) {
        return RoomFace({{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}}, up, page, white, kSurfaceCarpet);
    };
    std::vector<Face> floor = {
        floorBand(kLeft, kFront, kRight, -500, kPageFloor),
        floorBand(kLeft, 15500, kRight, kBack, kPageFloor),
        floorBand(kLeft, -500, -500, 15500, kPageFloor),
        floorBand(15500, -500, kRight, 15500, kPageFloor),
    };
    auto wall = [&](Vec3 a0, Vec3 a1, Vec3 inward, int page, uint32_t colour) {
        return RoomFace({{a0.x, 0, a0.z}, {a1.x, 0, a1.z}, {a1.x, kCeiling, a1.z}, {a0.x, kCeiling, a0.z}}, inward, page,
                        colour, kSurfaceWall, 0.001f, true);
    };
    const Vec3 fl{kLeft, 0, kFront}, fr{kRight, 0, kFront}, bl{kLeft, 0, kBack}, br{kRight, 0, kBack};
    std::vector<Face> leftWall = {wall(fl, bl, {1, 0, 0}, kPageRoom, white)};
    std::vector<Face> walls = {wall(fr, br, {-1, 0, 0}, kPageRoom, white), wall(fl, fr, {0, 0, 1}, kPageRoom, white),
                               wall(bl, br, {0, 0, -1}, kPageRoom, white)};
    // The window: a pane of sky in a frame, just in front of the far wall.
    const float wz = kBack - 20, x0 = 6000, x1 = 10000, y0 = -2400, y1 = -900, bar = 120;
    const Vec3 toRoom{0, 0, -1};
    auto pane = [&](float ax, float ay, float bx, float by, int page, uint32_t colour, float z) {
        return RoomFace({{ax, ay, z}, {bx, ay, z}, {bx, by, z}, {ax, by, z}}, toRoom, page, colour, kSurfaceWall,
                        0.001f, true);
    };
    std::vector<Face> window = {
        pane(x0, y0, x1, y1, -1, 0xff9cc8f0, wz),
        pane(x0 - bar, y0 - bar, x1 + bar, y0, kPageBlock, white, wz - 10),
        pane(x0 - bar, y1, x1 + bar, y1 + bar, kPageBlock, white, wz - 10),
        pane(x0 - bar, y0, x0, y1, kPageBlock, white, wz - 10),
        pane(x1, y0, x1 + bar, y1, kPageBlock, white, wz - 10),
        pane((x0 + x1) / 2 - bar / 2, y0, (x0 + x1) / 2 + bar / 2, y1, kPageBlock, white, wz - 10),
    };
    std::vector<Face> ceiling = {RoomFace({{5500, kCeiling, 5500}, {9500, kCeiling, 5500}, {9500, kCeiling, 9500},
                                           {5500, kCeiling, 9500}},
                                          {0, 1, 0}, -1, 0xfff4f0e8, kSurfaceWall)};
    // A low cabinet standing against the left wall.
    std::vector<Face> cabinet;
    {
        const float cx0 = -2400, cx1 = -1600, cz0 = 4000, cz1 = 7000, top = -700;
        const uint32_t wood = 0xffc09060;
        cabinet.push_back(RoomFace({{cx0, top, cz0}, {cx1, top, cz0}, {cx1, top, cz1}, {cx0, top, cz1}}, up, kPageBlock,
                                   wood, kSurfaceWood));
        cabinet.push_back(RoomFace({{cx1, 0, cz0}, {cx1, 0, cz1}, {cx1, top, cz1}, {cx1, top, cz0}}, {1, 0, 0},
                                   kPageBlock, wood, kSurfaceWood, 0.001f, true));
        cabinet.push_back(RoomFace({{cx0, 0, cz0}, {cx1, 0, cz0}, {cx1, top, cz0}, {cx0, top, cz0}}, {0, 0, -1},
                                   kPageBlock, wood, kSurfaceWood, 0.001f, true));
        cabinet.push_back(RoomFace({{cx0, 0, cz1}, {cx1, 0, cz1}, {cx1, top, cz1}, {cx0, top, cz1}}, {0, 0, 1},
                                   kPageBlock, wood, kSurfaceWood, 0.001f, true));
    }
    a.sceneryGroups = {floor, leftWall, walls, window, ceiling, cabinet};

    std::vector<Face> collision = floor;
    for (const auto* group : {&leftWall, &walls, &cabinet})
        for (Face f : *group) {
            f.texturePage = -1;
            collision.push_back(f);
        }
    for (Face& f : collision) f.texturePage = -1;
    a.roomCollisionFaces = collision;
    a.fogFar = 40000.0f;
    a.fogNear = 16000.0f;
    a.fogColour = 0x00b8c4d0;
}

// ---------------------------------------------------------------------------
// Texture pages, 256 x 256.

Image RoadPage(uint32_t base, uint32_t line, bool centreLine, uint32_t seed)
{
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float n = 0.85f + 0.15f * ValueNoise(float(x) / 5, float(y) / 5, seed) +
                            0.1f * (HashUnit(uint32_t(x), uint32_t(y), seed) - 0.5f);
            uint32_t c = Shade(base, n);
            if (x < 10 || x >= 246) c = line;
            if (centreLine && x >= 124 && x < 132 && (y / 32) % 2 == 0) c = line;
            img.Set(x, y, c);
        }
    return img;
}

Image GridPage()
{
    Image img = RoadPage(Argb(70, 72, 76), Argb(235, 235, 235), false, 41);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // A chequered start line across the top, two grid boxes below it.
            if (y < 24) img.Set(x, y, ((x / 16 + y / 12) % 2) ? Argb(20, 20, 20) : Argb(240, 240, 240));
            const bool box = (y >= 60 && y < 200) &&
                             ((x >= 30 && x < 110) || (x >= 146 && x < 226)) &&
                             (y < 66 || x < 36 || (x >= 104 && x < 110) || (x >= 146 && x < 152) || x >= 220);
            if (box && !(y >= 66 && x >= 36 && x < 104) && !(y >= 66 && x >= 152 && x < 220))
                img.Set(x, y, Argb(240, 240, 240));
        }
    return img;
}

Image KerbPage()
{
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool red = (y / 32) % 2 == 0;
            const float n = 0.9f + 0.1f * HashUnit(uint32_t(x), uint32_t(y), 7);
            img.Set(x, y, Shade(red ? Argb(210, 40, 36) : Argb(240, 240, 236), n));
        }
    return img;
}

Image BrickPage(uint32_t brick, uint32_t mortar, int rowHeight, uint32_t seed)
{
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int row = y / rowHeight;
            const int bx = (x + (row % 2) * 32) % 64;
            const bool seam = (y % rowHeight) < 3 || bx < 3;
            const float n = 0.8f + 0.2f * ValueNoise(float(x) / 4, float(y) / 4, seed) +
                            0.15f * HashUnit(uint32_t((x + (row % 2) * 32) / 64), uint32_t(row), seed);
            img.Set(x, y, seam ? mortar : Shade(brick, n));
        }
    return img;
}

Image FloorPage()
{
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int plank = x / 32;
            const int offset = int(HashUnit(uint32_t(plank), 0, 5) * 256);
            const bool gap = x % 32 < 2 || (y + offset) % 256 < 2;
            const float grain = 0.8f + 0.2f * ValueNoise(float(x) / 2, float(y) / 30, uint32_t(plank) + 11);
            img.Set(x, y, gap ? Argb(70, 45, 25) : Shade(Argb(176, 124, 76), grain));
        }
    return img;
}

Image WallpaperPage()
{
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint32_t c = (x / 16) % 2 ? Argb(214, 206, 180) : Argb(200, 190, 160);
            if (y >= 232) c = Argb(236, 236, 230);   // skirting board
            if (y >= 232 && y < 236) c = Argb(150, 150, 140);
            const float n = 0.95f + 0.05f * HashUnit(uint32_t(x), uint32_t(y), 13);
            img.Set(x, y, Shade(c, n));
        }
    return img;
}

} // namespace

void GenerateEditorTheme(Output& out)
{
    SetBuilder set;
    set.Build();
    BuildRoom(set.t.a);
    out.Bytes("edit/trackunit.qtu", ks_editor::WriteEditorTheme(set.t.a));
    out.Bytes("edit/reference-room.bin", ks_editor::WriteEditorRoom(set.t.a));
    const Image pages[8] = {
        RoadPage(Argb(78, 80, 86), Argb(236, 236, 236), true, 31),
        KerbPage(),
        BrickPage(Argb(170, 168, 160), Argb(110, 108, 104), 32, 17),
        RoadPage(Argb(70, 90, 120), Argb(240, 200, 40), false, 37),
        GridPage(),
        BrickPage(Argb(200, 170, 120), Argb(120, 96, 70), 64, 23),
        FloorPage(),
        WallpaperPage(),
    };
    for (int i = 0; i < 8; ++i) out.Bmp24("edit/tpage_0" + std::to_string(i + 1) + ".bmp", pages[i]);
}

} // namespace content
