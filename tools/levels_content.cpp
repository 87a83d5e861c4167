// Levels: race circuits, arenas, the frontend room and the intro field.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "circuit_routes.h"
#include "level_builders.h"
#include "content_generator.h"
#include "frontend_props_content.h"
#include "frontend/intro/intro_keyframes.h"
#include "level/force_field_file_format.h"
#include "level/instance_file_format.h"
#include "level/light_file_format.h"
#include "level/object_file_format.h"
#include "level/visibox_file_format.h"
#include "level/world_file_format.h"
#include "frontend_stand_content.h"
#include "mesh_builder.h"
#include "physics/collision_file_format.h"
#include "platform/maths.h"
#include "scene/dynamic_lights.h"
#include "scene/mirror_region_file_format.h"
#include "animated_scenery_content.h"
#include "triggers_content.h"

namespace content {


Image MakeLevelPage(const LevelTheme& t, uint32_t seed)
{
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint32_t c;
            float n = ValueNoise(float(x) / 6, float(y) / 6, seed) * 0.5f + HashUnit(uint32_t(x), uint32_t(y), seed) * 0.5f;
            if (y < 128 && x < 128) c = Shade(t.asphalt, 0.85f + 0.3f * n);
            else if (y < 128) c = Shade(t.grass, 0.8f + 0.4f * ValueNoise(float(x) / 3, float(y) / 9, seed + 1));
            else if (x < 64) c = Shade(((y - 128) / 32) % 2 ? t.kerbA : t.kerbB, 0.92f + 0.1f * n);
            else if (x < 128) {
                bool joint = (y % 32) < 2 || ((x - 64 + ((y / 32) % 2) * 16) % 32) < 2;
                c = Shade(t.wall, joint ? 0.6f : 0.9f + 0.15f * n);
            } else if (x < 192) {
                bool black = (((x - 128) / 16) + ((y - 128) / 16)) % 2;
                c = black ? Argb(20, 20, 20) : Argb(235, 235, 235);
            } else {
                bool gap = (x - 192) % 16 == 0;
                c = Shade(t.planks, gap ? 0.5f : 0.8f + 0.3f * ValueNoise(float(x) / 2, float(y) / 24, seed + 2));
            }
            img.Set(x, y, c);
        }
    return img;
}

// ---- mirror floors ------------------------------------------------------------

constexpr MirrorFloor kMirrorFloors[] = {
    {"intro", -1800, 1800, -1800, 1800, 0},      // the intro field's polished disc
    {"track_17", -2400, 2400, -2400, 2400, 0},   // Tin Bowl's sheet-metal floor
    {"frontend", -3600, 3800, -5200, 2900, 0},   // the workshop's varnished plank floor
};

void MarkMirrorFloor(LevelGeometry& geo, const MirrorFloor& m)
{
    for (MeshBuilder& chunk : geo.chunks)
        for (WORLD_POLY_RECORD& p : chunk.polys) {
            const int n = (p.flags & WORLD_POLY_QUAD) ? 4 : 3;
            bool floor = true;
            for (int k = 0; k < n && floor; ++k) {
                const WORLD_VERTEX_RECORD& v = chunk.vertices[p.vertex[k]];
                floor = v.pos[1] == m.height && v.normal[1] < 0 && v.pos[0] >= m.xmin && v.pos[0] <= m.xmax &&
                        v.pos[2] >= m.zmin && v.pos[2] <= m.zmax;
            }
            if (!floor) continue;
            // The loader ORs the level's mirror opacity into the alpha bytes:
            // with alpha 0 here the floor lets its reflection show through.
            p.flags |= WORLD_POLY_MIRROR;
            for (uint32_t& c : p.colour) c &= 0x00FFFFFFu;
        }
}

void WriteMirrorRegions(Output& out, const std::string& dir, const std::string& f, const MirrorFloor& m)
{
    MIRROR_REGION_RECORD r{};
    r.xmin = m.xmin; r.xmax = m.xmax;
    r.ymin = m.height - 256; r.ymax = m.height;
    r.zmin = m.zmin; r.zmax = m.zmax;
    r.height = m.height;
    ks::ByteWriter w;
    WriteMirrorRegionFile(w, {r});
    out.Bytes(dir + "/" + f + ".rim", w);
}

void AddMirrorFloor(Output& out, const std::string& dir, const std::string& f, LevelGeometry& geo,
                    const MirrorFloor* own)
{
    for (const MirrorFloor& m : kMirrorFloors)
        if (f == m.folder) {
            MarkMirrorFloor(geo, m);
            WriteMirrorRegions(out, dir, f, m);
        }
    if (own) {
        MarkMirrorFloor(geo, *own);
        WriteMirrorRegions(out, dir, f, *own);
    }
}

// The environment colour of an environment-mapped polygon: a cool tint on
// glass, a plain grey on polished metal.
uint32_t EnvColour(const WORLD_POLY_RECORD& p)
{
    return (p.flags & WORLD_POLY_TRANSLUCENT) ? 0x00A8C8E0u : 0x00808080u;
}

void WriteWorldAndCollision(Output& out, const std::string& dir, const std::string& f, LevelGeometry& geo,
                            const MirrorFloor* ownMirror, float gridCell)
{
    AddMirrorFloor(out, dir, f, geo, ownMirror);
    WORLD_FILE_DATA world;
    for (auto& c : geo.chunks) {
        if (c.polys.empty()) continue;
        WORLD_MESH_DATA m;
        m.polys = c.polys;
        m.vertices = c.vertices;
        ComputeWorldMeshHeader(m);
        for (const WORLD_POLY_RECORD& p : m.polys)
            if (p.flags & WORLD_POLY_ENVMAP) world.envColours.push_back(EnvColour(p));
        world.meshes.push_back(std::move(m));
    }
    for (size_t i = 0; i < world.meshes.size(); i += 8) {
        WORLD_BIG_CUBE_DATA cube;
        float mn[3] = {3.4e38f, 3.4e38f, 3.4e38f}, mx[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
        for (size_t j = i; j < world.meshes.size() && j < i + 8; ++j) {
            const auto& h = world.meshes[j].header;
            cube.meshes.push_back(uint32_t(j));
            for (int k = 0; k < 3; ++k) {
                mn[k] = std::min(mn[k], h.centre[k] - h.radius);
                mx[k] = std::max(mx[k], h.centre[k] + h.radius);
            }
        }
        float r2 = 0;
        for (int k = 0; k < 3; ++k) {
            cube.centre[k] = (mn[k] + mx[k]) * 0.5f;
            r2 += (mx[k] - mn[k]) * (mx[k] - mn[k]) * 0.25f;
        }
        cube.radius = std::sqrt(r2);
        world.bigCubes.push_back(std::move(cube));
    }
    ks::ByteWriter w;
    WriteWorldFile(w, world);
    out.Bytes(dir + "/" + f + ".w", w);

    COLL_GRID_DATA grid = BuildCollisionGrid(geo.collision, gridCell, 128.0f);
    ks::ByteWriter c;
    WriteCollisionFile(c, geo.collision, &grid);
    out.Bytes(dir + "/" + f + ".ncp", c);
}

// Ground tiles under everything (drawn, not collided with). Under a mirror
// floor the ground sinks below the depth where reflections have faded out,
// so that it hides nothing reflected: the tiles are cut along the floor's
// rectangle and the pieces inside it lie 320 units below the mirror.
void AddGround(LevelGeometry& geo, float x0, float z0, float x1, float z1, uint32_t colour, float y,
               const MirrorFloor* mirror)
{
    const float tile = 2048, sunken = 320;
    auto cuts = [](float a, float b, float lo, float hi) {
        std::vector<float> c{a};
        for (float v : {lo, hi})
            if (v > a && v < b) c.push_back(v);
        c.push_back(b);
        return c;
    };
    for (float z = z0; z < z1; z += tile)
        for (float x = x0; x < x1; x += tile) {
            MeshBuilder& m = geo.Chunk();
            float xe = std::min(x + tile, x1), ze = std::min(z + tile, z1);
            const std::vector<float> xs = mirror ? cuts(x, xe, mirror->xmin, mirror->xmax) : std::vector<float>{x, xe};
            const std::vector<float> zs = mirror ? cuts(z, ze, mirror->zmin, mirror->zmax) : std::vector<float>{z, ze};
            for (size_t j = 0; j + 1 < zs.size(); ++j)
                for (size_t i = 0; i + 1 < xs.size(); ++i) {
                    const float ax = xs[i], bx = xs[i + 1], az = zs[j], bz = zs[j + 1];
                    const bool under = mirror && ax >= mirror->xmin && bx <= mirror->xmax && az >= mirror->zmin &&
                                       bz <= mirror->zmax;
                    const float h = under ? mirror->height + sunken : y;
                    m.Quad({ax, h, az}, {bx, h, az}, {bx, h, bz}, {ax, h, bz}, kUp, kGrass, colour, 0, false);
                }
        }
    geo.Close();
}

// The mirror floor of a level listed in kMirrorFloors, or null.
const MirrorFloor* ListedMirrorFloor(const std::string& f)
{
    for (const MirrorFloor& m : kMirrorFloors)
        if (f == m.folder) return &m;
    return nullptr;
}

// MIRRORS: no additive mirrors, floors at 75 % opacity, and reflections that
// start a quarter faded at the surface and are gone 256 units below it.
std::string InfText(const std::string& name, Vec3 start, float rotRevs, int grid, const LevelTheme& t,
                    int gameType, float farClip, Vec3 startRev, float rotRevsRev)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "; Kestrune level information\n"
                  "NAME '%s'\n"
                  "%s"
                  "STARTPOS %.1f %.1f %.1f\n"
                  "STARTROT %.6f\n"
                  "STARTGRID %d\n"
                  "STARTPOSREV %.1f %.1f %.1f\n"
                  "STARTROTREV %.6f\n"
                  "STARTGRIDREV %d\n"
                  "ENVSTILL 'gfx/envstill.bmp'\n"
                  "ENVROLL 'gfx/envroll.bmp'\n"
                  "FARCLIP %.1f\n"
                  "FOGSTART %.1f\n"
                  "FOGCOLOR %d %d %d\n"
                  "WORLDRGBPER 100\n"
                  "MODELRGBPER 100\n"
                  "INSTANCERGBPER 100\n"
                  "MIRRORS 0 0.75 0.25 256.0\n"
                  "SHADOWBOX -96\n",
                  name.c_str(), gameType ? ("GAMETYPE " + std::to_string(gameType) + "\n").c_str() : "",
                  double(start.x), double(start.y), double(start.z), double(rotRevs), grid,
                  double(startRev.x), double(startRev.y), double(startRev.z), double(rotRevsRev), grid,
                  double(farClip), double(farClip * 0.75f),
                  int((t.fog >> 16) & 255), int((t.fog >> 8) & 255), int(t.fog & 255));
    return buf;
}


// The level's music: a range of CD tracks (indices 0..13 of redbook/track02..15;
// 11 and 12 are kept for the podium), and Vorrow Stunt Bowl's own folder.
std::string LevelMusicLines(const std::string& f)
{
    int first = 2, last = 10;
    if (f == "frontend") first = 0, last = 1;
    else if (f == "intro") first = last = 0;
    else if (f == "stunts") first = 3, last = 6;
    else if (f.rfind("track_", 0) == 0 && f.size() == 8) {
        const int n = std::atoi(f.c_str() + 6);
        if (n <= 12 || n == 20) first = 2 + (n * 3) % 7, last = first + 2;
    }
    std::string lines = "REDBOOK " + std::to_string(first) + " " + std::to_string(last) + "\n";
    if (f == "vorrowstunt") lines += "MUSIC 'levels\\vorrowstunt\\custom\\music\\'\n";
    return lines;
}

// ---- visibility boxes, trackside props and force fields ------------------------

// Each end of a long circuit hides the far end: a camera box beyond +split on
// one axis pairs with a cube box beyond -split (and the other way round), so the
// two are always further apart than the far clip and nothing visible is hidden.
void WriteVisiboxes(Output& out, const std::string& dir, const std::string& f, float farClip)
{
    const float split = (farClip + 1000.0f) * 0.5f, far = 100000.0f;
    std::vector<VISIBOX_RECORD> boxes;
    auto add = [&](uint8_t flags, uint8_t id, float x0, float x1, float z0, float z1) {
        VISIBOX_RECORD b{};
        b.flags = flags;
        b.id = id;
        b.xmin = x0; b.xmax = x1; b.ymin = -far; b.ymax = far; b.zmin = z0; b.zmax = z1;
        boxes.push_back(b);
    };
    add(VISIBOX_CUBE, 0, -far, -split, -far, far);
    add(VISIBOX_CAMERA, 0, split, far, -far, far);
    add(VISIBOX_CUBE, 1, split, far, -far, far);
    add(VISIBOX_CAMERA, 1, -far, -split, -far, far);
    add(VISIBOX_CUBE, 2, -far, far, -far, -split);
    add(VISIBOX_CAMERA, 2, -far, far, split, far);
    add(VISIBOX_CUBE, 3, -far, far, split, far);
    add(VISIBOX_CAMERA, 3, -far, far, -far, -split);
    ks::ByteWriter w;
    WriteVisiboxFile(w, boxes);
    out.Bytes(dir + "/" + f + ".vis", w);
}

// Trackside props: a stack of tyres (with collision) and a marker post. The
// files are lower case; the placements name them in upper case.
void WriteTracksideModels(Output& out, const std::string& dir)
{
    std::vector<COLL_POLY_RECORD> collision;
    MeshBuilder tyres;
    tyres.collision = &collision;
    tyres.material = kSurfaceTyres;
    const UvRect none{0, 0, 1, 1};
    for (int k = 0; k < 3; ++k) {
        float y0 = -40.0f * float(k);
        uint32_t c = k == 1 ? Argb(235, 235, 235) : Argb(45, 45, 50);
        tyres.Box({-55, y0 - 40, -55}, {55, y0, 55}, none, c, -1, true);
    }
    ks::ByteWriter tw;
    WriteModelFile(tw, {MODEL_LOD_DATA{tyres.polys, tyres.vertices}});
    out.Bytes(dir + "/tyres.prm", tw);
    ks::ByteWriter cw;
    WriteCollisionFile(cw, collision, nullptr);
    out.Bytes(dir + "/tyres.ncp", cw);

    MeshBuilder marker;
    marker.Box({-8, -150, -8}, {8, 0, 8}, none, Argb(240, 240, 240), -1, false);
    marker.Box({-14, -190, -14}, {14, -150, 14}, none, Argb(200, 60, 40), -1, false);
    ks::ByteWriter mw;
    WriteModelFile(mw, {MODEL_LOD_DATA{marker.polys, marker.vertices}});
    out.Bytes(dir + "/marker.prm", mw);
}

FIN_RECORD Placement(const char* model, Vec3 pos, Vec3 side, Vec3 fwd, uint8_t priority)
{
    FIN_RECORD r{};
    std::snprintf(r.model, sizeof r.model, "%s", model);
    r.priority = priority;
    r.lodBias = 1.0f;
    r.pos[0] = pos.x; r.pos[1] = pos.y; r.pos[2] = pos.z;
    const float m[9] = {side.x, side.y, side.z, 0, 1, 0, fwd.x, fwd.y, fwd.z};
    for (int k = 0; k < 9; ++k) r.matrix[k] = m[k];
    return r;
}

void WriteForceFields(Output& out, const std::string& dir, const std::string& f,
                      const std::vector<FORCE_FIELD_RECORD>& fields)
{
    ks::ByteWriter w;
    WriteForceFieldFile(w, fields);
    out.Bytes(dir + "/" + f + ".fld", w);
}

// ---- lights -----------------------------------------------------------------

// A lamp: an omni light that lights the faces turned toward it, on the world
// and on models. Colours are what the lamp adds at full weight (0..255 a
// channel).
LIGHT_FILE_RECORD Lamp(Vec3 p, float reach, float r, float g, float b, uint8_t extraFlags)
{
    LIGHT_FILE_RECORD l{};
    l.position[0] = p.x; l.position[1] = p.y; l.position[2] = p.z;
    l.reach = reach;
    l.matrix[0] = l.matrix[4] = l.matrix[8] = 1.0f;
    l.cone = 90.0f;
    l.red = r; l.green = g; l.blue = b;
    l.flags = uint8_t(LIGHT_WORLD | LIGHT_MODELS | extraFlags);
    l.kind = LIGHT_OMNI_FACING;
    l.flickerDivisor = extraFlags & LIGHT_FLICKER ? 6 : 0;
    return l;
}

// A shadow box: models inside the box (axes side, up, fwd with the given half
// extents) are darkened by the level's SHADOWBOX value.
LIGHT_FILE_RECORD ShadowBox(Vec3 centre, Vec3 side, Vec3 fwd, Vec3 halfExtent)
{
    LIGHT_FILE_RECORD l{};
    l.position[0] = centre.x; l.position[1] = centre.y; l.position[2] = centre.z;
    l.reach = Length(halfExtent);
    const float m[9] = {side.x, side.y, side.z, 0, 1, 0, fwd.x, fwd.y, fwd.z};
    for (int k = 0; k < 9; ++k) l.matrix[k] = m[k];
    l.cone = 90.0f;
    l.red = halfExtent.x; l.green = halfExtent.y; l.blue = halfExtent.z;
    l.flags = LIGHT_MODELS;
    l.kind = LIGHT_SHADOW_BOX;
    return l;
}

void WriteLights(Output& out, const std::string& dir, const std::string& f, const std::vector<LIGHT_FILE_RECORD>& lights)
{
    ks::ByteWriter w;
    WriteLightFile(w, lights);
    out.Bytes(dir + "/" + f + ".lit", w);
}

// ---- race circuits ---------------------------------------------------------

struct CircuitDef {
    const char* folder;
    const char* name;
    float rx, rz;                   // radii of the base ellipse
    float a2, p2, a3, p3, a4, p4;   // harmonic bends
    float roadWidth;
    LevelTheme theme;
};

// The closed centreline of a circuit, sampled for the road, its route files
// and its starting grids (circuit_routes.h).
std::vector<Sample> SampleCircuit(const CircuitDef& d)
{
    const int dense = 4096;
    std::vector<Vec3> pts(dense);
    for (int i = 0; i < dense; ++i) {
        float th = 2 * kPi * float(i) / dense;
        float r = 1 + d.a2 * std::cos(2 * th + d.p2) + d.a3 * std::cos(3 * th + d.p3) + d.a4 * std::cos(4 * th + d.p4);
        pts[i] = {d.rx * r * std::cos(th), 0, d.rz * r * std::sin(th)};
    }
    return ResampleCircuit(pts);
}


// Kettle Bend's pond: a square water volume on the verge beside the road,
// ten samples past the line on the right, from 100 units over the grass to
// 60 under it, and its surface: a grid of translucent quads 16 units over the
// grass, drawn but not collided with, that the volume's wobble moves (the
// wave sinks it by up to 12 units, never into the grass).
constexpr float kPondHalf = 150.0f;

Vec3 PondCentre(const std::vector<Sample>& S, float verge0, float verge1)
{
    const Sample& s = S[10];
    return s.c + s.s * ((verge0 + verge1) * 0.5f);
}

OBJECT_FILE_RECORD AddPond(LevelGeometry& geo, Vec3 centre)
{
    geo.Close();
    MeshBuilder& m = geo.Chunk();
    const int cells = 6;
    const float step = 2 * kPondHalf / cells;
    const uint32_t water = Argb(70, 130, 210, 150);
    for (int i = 0; i < cells; ++i)
        for (int k = 0; k < cells; ++k) {
            const float x0 = centre.x - kPondHalf + step * i, z0 = centre.z - kPondHalf + step * k;
            const float y = centre.y - 16;
            m.Quad({x0, y, z0}, {x0 + step, y, z0}, {x0 + step, y, z0 + step}, {x0, y, z0 + step}, kUp,
                   UvRect{0, 0, 1, 1}, water, -1, false, WORLD_POLY_TRANSLUCENT);
        }
    geo.Close();
    OBJECT_FILE_RECORD pond = LevelObject(68, centre + Vec3{0, -20, 0});
    pond.params[0] = int32_t(kPondHalf);
    pond.params[1] = 80;
    pond.params[2] = int32_t(kPondHalf);
    return pond;
}

// An object standing at a point, its look along `look` (level, +y down).
OBJECT_FILE_RECORD LevelObjectFacing(int32_t type, Vec3 p, Vec3 look, std::initializer_list<int32_t> params)
{
    OBJECT_FILE_RECORD r = LevelObject(type, p);
    r.look = {look.x, look.y, look.z};
    int k = 0;
    for (int32_t v : params) r.params[k++] = v;
    return r;
}

// ---- scenery fixtures: flags, flame lights, hanging lamps, sound emitters and
// the moving platform ------------------------------------------------------------

// The flag's cloth page (page 6, <level>g.bmp): a chequered racing flag in
// the window the flag samples, 73 x 49 texels at (64, 128), and again at
// (0, 198) where Tidewater's flag looks (level index 11).
void WriteFlagPage(Output& out, const std::string& dir, const std::string& f)
{
    Image img(256, 256);
    img.Fill(0, 0, 256, 256, Argb(120, 120, 130));
    const int windows[2][2] = {{64, 128}, {0, 198}};
    for (const auto& at : windows)
        for (int y = 0; y < 49; ++y)
            for (int x = 0; x < 73; ++x)
                img.Set(at[0] + x, at[1] + y, ((x / 9) + (y / 8)) % 2 ? Argb(25, 25, 25) : Argb(245, 245, 245));
    out.Bmp24(dir + "/" + f + "g.bmp", img);
}

// The top of the start flag's pole: on the right verge two samples past the
// line, 440 over the ground (the cloth hangs 270 from it along the object's up).
Vec3 StartFlagTop(const std::vector<Sample>& S, float edge)
{
    const Sample& s = S[2];
    return s.c + s.s * (edge + 120) + Vec3{0, -440, 0};
}

// The start flag's pole: a thin white post from the ground to the flag's top.
void AddStartFlagPole(LevelGeometry& geo, Vec3 top)
{
    MeshBuilder& m = geo.Chunk();
    m.material = kSurfaceWall;
    m.Box({top.x - 6, top.y - 10, top.z - 6}, {top.x + 6, top.y + 440, top.z + 6}, kWall, Argb(240, 240, 240), 0);
    geo.Close();
}

// A circuit's fixtures: the start flag (its cloth along the road, billowing
// across it), a flame light either side of the grid on the left verge, and a
// sound emitter half a lap round that plays its level sound every 10..30 s.
// Tidewater (level index 11) picks the flag's page 6 itself.
std::vector<OBJECT_FILE_RECORD> CircuitFixtures(const std::string& f, const std::vector<Sample>& S, float edge)
{
    const int n = int(S.size());
    std::vector<OBJECT_FILE_RECORD> r;
    r.push_back(LevelObjectFacing(70, StartFlagTop(S, edge), S[2].s, {0, 0, 0, f == "track_11" ? 0x4006 : 0}));
    for (int i : {1, n - 2}) r.push_back(LevelObject(54, S[i].c + S[i].s * -(edge + 140) + Vec3{0, -2, 0}));
    const Sample& half = S[n / 2];
    r.push_back(LevelObject(49, half.c + half.s * (edge + 200) + Vec3{0, -60, 0}));
    r.back().params[0] = 10;
    r.back().params[2] = 1;
    return r;
}

// The Stunt Yard's ferry: two wooden decks 150 high across the yard's middle,
// ramps up to them from the floor at their outer ends, and a gap of 1000
// between them that the moving platform crosses, its top flush with the decks:
// at home it meets the left deck, at the far end (400 along +x) the right one.
// Over each ramp's foot, on two posts beside it, a beam a lamp hangs from (far
// enough from the platform that their warm light does not wash it out).
constexpr float kDeckTop = -150.0f, kDeckHalfDepth = 250.0f, kGapHalf = 500.0f, kDeckOuter = 1300.0f;
constexpr float kRampFoot = 2000.0f, kBeamY = -900.0f, kBeamZ = -290.0f, kLampX = 2050.0f;

void AddPlatformCrossing(LevelGeometry& geo)
{
    MeshBuilder& m = geo.Chunk();
    m.material = kSurfaceWood;
    for (float side : {-1.0f, 1.0f}) {
        const float inner = side * kGapHalf, outer = side * kDeckOuter, foot = side * kRampFoot;
        m.Box({std::min(inner, outer), kDeckTop, -kDeckHalfDepth}, {std::max(inner, outer), 0, kDeckHalfDepth}, kPlanks,
              Argb(225, 205, 180), 0);
        const Vec3 a{foot, 0, -kDeckHalfDepth}, b{foot, 0, kDeckHalfDepth}, c{outer, kDeckTop, kDeckHalfDepth},
            d{outer, kDeckTop, -kDeckHalfDepth};
        m.Quad(a, b, c, d, Normalise(Vec3{side * 150.0f / 700.0f, -1, 0}), kPlanks, Argb(235, 220, 200), 0);
    }
    m.material = kSurfaceWall;
    for (float side : {-1.0f, 1.0f}) {
        const float x0 = side * (kLampX - 260), x1 = side * (kLampX + 260);
        for (float x : {x0, x1}) m.Box({x - 20, kBeamY, kBeamZ - 20}, {x + 20, 0, kBeamZ + 20}, kWall, Argb(200, 200, 205), 0);
        m.Box({std::min(x0, x1) - 20, kBeamY - 20, kBeamZ - 20}, {std::max(x0, x1) + 20, kBeamY, kBeamZ + 20}, kWall,
              Argb(200, 200, 205), 0, false);
    }
    geo.Close();
}

// The crossing's objects: the platform (home at the left deck, sliding along
// +x), a flame light at each ramp's foot, a lamp hanging over each and a level
// sound looping beside the gap.
std::vector<OBJECT_FILE_RECORD> PlatformCrossingObjects()
{
    std::vector<OBJECT_FILE_RECORD> r;
    r.push_back(LevelObjectFacing(56, {-kGapHalf + 300, kDeckTop, 0}, {0, 0, 1}, {1}));
    for (float side : {-1.0f, 1.0f}) r.push_back(LevelObject(54, {side * (kRampFoot + 120), -2, kDeckHalfDepth + 60}));
    for (float side : {-1.0f, 1.0f}) r.push_back(LevelObject(65, {side * kLampX, kBeamY, kBeamZ}));
    r.push_back(LevelObject(49, {0, -80, kDeckHalfDepth + 150}));
    r.back().params[0] = 38;
    return r;
}

// The props of a circuit: cones and balls beside the road after the line,
// bottles, a bucket, lanterns, packets, a toy block, a tumbleweed and the
// display model on the verge at a third of the lap, a parked car on the
// verge half a lap round and, on Orchard Run, a train running beside the
// circuit. (No speed-up pad: a circuit raced in reverse would meet it head on,
// and a pad throws such a car back.) Each stands on the ground by its own half height.
std::vector<OBJECT_FILE_RECORD> CircuitProps(const std::string& f, const std::vector<Sample>& S, float edge,
                                             float verge, float xmax)
{
    const int n = int(S.size());
    std::vector<OBJECT_FILE_RECORD> r;
    // `out` beyond the road's edge on the right (negative: on the left).
    auto beside = [&](int i, float out, float along, float halfHeight) {
        const Sample& s = S[((i % n) + n) % n];
        const float across = out < 0 ? out - edge : out + edge;
        return s.c + s.s * across + s.t * along + Vec3{0, -halfHeight - 2, 0};
    };
    // Road cones in a row on both verges after the pad, and two small cones
    // (these never sleep, so there are few of them).
    for (int k = 0; k < 5; ++k) {
        const float side = (k % 2) ? 1.0f : -1.0f;
        r.push_back(LevelObject(59, beside(n / 8 + 1, side * 220, 110.0f * float(k), 50)));
        if (k < 2) r.push_back(LevelObject(36, beside(n / 8, side * 140, 90.0f * float(k), 40)));
    }
    // Balls.
    r.push_back(LevelObject(1, beside(n / 4, 300, 0, 100)));
    r.push_back(LevelObject(43, beside(n / 4, 200, 260, 48)));
    r.push_back(LevelObject(15, beside(n / 4, 150, -200, 30)));
    // Bottles and the rest on the verge at a third of the lap.
    const int third = n / 3;
    for (int k = 0; k < 3; ++k) r.push_back(LevelObject(57, beside(third, 150 + 60 * float(k), 40.0f * float(k), 45)));
    r.push_back(LevelObject(58, beside(third, 300, 150, 30)));
    r.push_back(LevelObject(60, beside(third + 1, 150, 0, 30)));
    r.push_back(LevelObject(61, beside(third + 1, 250, 60, 30)));
    r.push_back(LevelObject(66, beside(third + 2, 160, 0, 30)));
    r.push_back(LevelObject(67, beside(third + 2, 260, 80, 20)));
    r.push_back(LevelObject(52, beside(third + 3, 250, 0, 70)));
    r.push_back(LevelObject(37, beside(third + 4, verge - 180, 0, 60)));
    // The parked car, side on to the road.
    const Sample& park = S[n / 2];
    r.push_back(LevelObjectFacing(7, park.c + park.s * (edge + verge * 0.5f) + Vec3{0, -40, 0}, park.s));
    // Orchard Run's train runs along -z well outside the circuit, on a path
    // of 2000 units.
    if (f == "track_04") r.push_back(LevelObjectFacing(13, {xmax + 1500, 0, 0}, {0, 0, 1}, {2000, 0, 0, 21586}));
    // Lantern Lane's dragon stands beyond the wall at three fifths of the
    // lap, unturned (its collision polygons are moved with it, never turned),
    // far enough out that no part of it reaches the wall. Pinewood Hook has a
    // ripple pond (row 0) on the verge at two fifths of the lap, where cars
    // that run wide leave wakes.
    if (f == "track_06") r.push_back(LevelObject(5, beside(n * 3 / 5, verge + 900, 0, 200)));
    if (f == "track_07") {
        // Row 0's surface is 400 across and 300 along the road: its look
        // runs along the road, so it lies within the verge.
        r.push_back(LevelObjectFacing(69, beside(n * 2 / 5, verge * 0.5f, 0, 1), S[n * 2 / 5].t, {0}));
    }
    // Sky and weather: every circuit lies in the open, under a sky (the
    // night sky over Glimvale, else one of the four day skies) and clouds,
    // the feature cloud ahead of the grid. Marsh Chicane has rain and
    // lightning; Pinewood Hook a sprinkler on the verge with its hose
    // across the verge before it; Quarry Ring a laser across the road,
    // from just inside the left wall to the right wall, that cars cut.
    const int32_t track = std::atoi(f.c_str() + 6);
    r.push_back(LevelObjectFacing(55, S[0].c, S[0].t, {f == "track_20" ? 4 : track % 4}));
    r.push_back(LevelObjectFacing(38, S[0].c, S[0].t));
    if (f == "track_09") {
        r.push_back(LevelObject(63, S[0].c));
        r.push_back(LevelObject(64, S[0].c));
    }
    if (f == "track_07") {
        const Sample& s = S[n / 6];
        r.push_back(LevelObjectFacing(40, s.c + s.s * (edge + verge * 0.5f), s.t, {1}));
        r.push_back(LevelObjectFacing(41, s.c + s.s * (edge + verge * 0.5f - 100.0f) - s.t * 320.0f, s.s, {1}));
    }
    if (f == "track_05") {
        const Sample& s = S[n / 5];
        r.push_back(LevelObjectFacing(33, s.c - s.s * (edge + verge - 60.0f) + Vec3{0, -60, 0}, s.s, {4, 2, 1}));
    }
    // The animated scenery: lamps, a plane, boats, a balloon, a helicopter.
    for (const OBJECT_FILE_RECORD& o : CircuitScenery(f, S, edge, verge)) r.push_back(o);
    return r;
}

void WriteCircuit(Output& out, const CircuitDef& d, uint32_t seed)
{
    const std::string f = d.folder;
    const std::string dir = "levels/" + f;
    std::vector<Sample> S = SampleCircuit(d);
    // The piano level's road lies at the keyboard's height.
    const float lift = f == kPianoLevel ? kPianoRoadY : 0.0f;
    for (Sample& s : S) s.c.y += lift;
    const int n = int(S.size());
    const float half = d.roadWidth * 0.5f, kerb = 90, verge = 450, wallH = 160;
    const float offs[6] = {-half - kerb - verge, -half - kerb, -half, half, half + kerb, half + kerb + verge};

    LevelGeometry geo;
    float xmin = 1e9f, xmax = -1e9f, zmin = 1e9f, zmax = -1e9f;
    for (int i = 0; i < n; ++i) {
        const Sample& a = S[i];
        const Sample& b = S[(i + 1) % n];
        Vec3 pa[6], pb[6];
        for (int k = 0; k < 6; ++k) { pa[k] = a.c + a.s * offs[k]; pb[k] = b.c + b.s * offs[k]; }
        for (int k = 0; k < 6; ++k) {
            xmin = std::min(xmin, pa[k].x); xmax = std::max(xmax, pa[k].x);
            zmin = std::min(zmin, pa[k].z); zmax = std::max(zmax, pa[k].z);
        }
        MeshBuilder& m = geo.Chunk();
        m.material = i == 0 ? kSurfaceLine : kSurfaceRoad;
        m.Quad(pa[2], pa[3], pb[3], pb[2], kUp, i == 0 ? kChecker : kAsphalt, Argb(235, 235, 235), 0);
        uint32_t kc = Argb(240, 240, 240);
        m.material = kSurfaceKerb;
        m.Quad(pa[1], pa[2], pb[2], pb[1], kUp, kKerb, kc, 0);
        m.Quad(pa[3], pa[4], pb[4], pb[3], kUp, kKerb, kc, 0);
        m.material = kSurfaceVerge;
        m.Quad(pa[0], pa[1], pb[1], pb[0], kUp, kGrass, Argb(225, 225, 225), 0);
        m.Quad(pa[4], pa[5], pb[5], pb[4], kUp, kGrass, Argb(225, 225, 225), 0);
        // Walls: inner faces toward the road, plus caps and backs for looks.
        Vec3 up{0, -wallH, 0};
        Vec3 thick0 = a.s * 40.0f, thick1 = b.s * 40.0f;
        m.material = kSurfaceWall;
        m.Quad(pa[0], pb[0], pb[0] + up, pa[0] + up, a.s, kWall, Argb(230, 230, 230), 0);
        m.Quad(pa[5], pb[5], pb[5] + up, pa[5] + up, a.s * -1.0f, kWall, Argb(230, 230, 230), 0);
        // Every fourth segment's wall caps are polished metal (environment-mapped).
        const uint16_t capFlags = (i % 4 == 2) ? WORLD_POLY_ENVMAP : 0;
        m.Quad(pa[0] + up, pb[0] + up, pb[0] + up - thick1, pa[0] + up - thick0, kUp, kPlanks, Argb(200, 200, 200), 0,
               false, capFlags);
        m.Quad(pa[5] + up, pb[5] + up, pb[5] + up + thick1, pa[5] + up + thick0, kUp, kPlanks, Argb(200, 200, 200), 0,
               false, capFlags);
        // Every eighth segment a glass screen stands on both walls: translucent,
        // environment-mapped and seen from both sides.
        if (i % 8 == 4) {
            const Vec3 screen{0, -wallH - 120, 0};
            const uint16_t glass = WORLD_POLY_TRANSLUCENT | WORLD_POLY_ENVMAP | 0x2;
            const uint32_t tint = Argb(170, 205, 230, 120);
            m.Quad(pa[0] + up, pb[0] + up, pb[0] + screen, pa[0] + screen, a.s, kWall, tint, 0, false, glass);
            m.Quad(pa[5] + up, pb[5] + up, pb[5] + screen, pa[5] + screen, a.s * -1.0f, kWall, tint, 0, false, glass);
        }
        m.Quad(pa[0] - thick0, pb[0] - thick1, pb[0] - thick1 + up, pa[0] - thick0 + up, a.s * -1.0f, kWall, Argb(170, 170, 170), 0, false);
        m.Quad(pa[5] + thick0, pb[5] + thick1, pb[5] + thick1 + up, pa[5] + thick0 + up, a.s, kWall, Argb(170, 170, 170), 0, false);
        if ((i + 1) % 8 == 0) geo.Close();
    }
    geo.Close();
    if (f == kPianoLevel) {
        AddPianoKeys(geo.Chunk());
        geo.Close();
    }
    std::vector<OBJECT_FILE_RECORD> objects;
    if (f == "track_02") objects.push_back(AddPond(geo, PondCentre(S, half + kerb, half + kerb + verge)));
    // Brickyard Oval's start straight is polished: a mirror floor around the line.
    const MirrorFloor startStraight{f.c_str(), S[0].c.x - 1500, S[0].c.x + 1500, S[0].c.z - 1500, S[0].c.z + 1500,
                                    S[0].c.y};
    const MirrorFloor* mirror = f == "track_01" ? &startStraight : nullptr;
    AddStartFlagPole(geo, StartFlagTop(S, half + kerb));
    AddGround(geo, std::floor((xmin - 4096) / 2048) * 2048, std::floor((zmin - 4096) / 2048) * 2048, xmax + 4096,
              zmax + 4096, Argb(150, 170, 150), 4.0f + lift, mirror);
    WriteWorldAndCollision(out, dir, f, geo, mirror);

    // Route files both ways, and the two starting grids they were made for.
    StartGrid grid, gridRev;
    WriteCircuitRoutes(out, f, S, half, half + kerb + verge, &grid, &gridRev);
    WriteCircuitTriggers(out, f, S, half + kerb + verge,
                         f == kPianoLevel ? std::vector<TRIGGER_FILE_RECORD>{PianoTrigger()} : std::vector<TRIGGER_FILE_RECORD>{});
    out.Text(dir + "/" + f + ".inf", InfText(d.name, grid.pos, grid.heading, kCircuitGridType, d.theme, 0, 12000,
                                             gridRev.pos, gridRev.heading) + LevelMusicLines(f));
    out.Bmp24(dir + "/" + f + "a.bmp", MakeLevelPage(d.theme, seed));
    WriteVisiboxes(out, dir, f, 12000);

    // Tyre stacks on the outside of every eighth segment, alternating sides,
    // and marker posts at the kerbs between them; the odd markers are tinted.
    WriteTracksideModels(out, dir);
    std::vector<FIN_RECORD> props;
    for (int i = 4, k = 0; i + 4 < n - 4; i += 8, ++k) {
        const Sample& s = S[i];
        float side = (k % 2) ? 1.0f : -1.0f;
        props.push_back(Placement("TYRES", s.c + s.s * (side * (half + kerb + 220)), s.s, s.t, 1));
        const Sample& m = S[i + 4];
        FIN_RECORD marker = Placement("MARKER", m.c + m.s * (-side * (half + kerb + 40)), m.s, m.t, 0);
        if (k % 2) {
            marker.flags = 0x10;
            marker.red = 60; marker.green = -40; marker.blue = -40;
        }
        props.push_back(marker);
    }
    ks::ByteWriter fin;
    WriteFinFile(fin, props);
    out.Bytes(dir + "/" + f + ".fin", fin);

    // Lamps on the wall tops, alternating sides, warm white (Lantern Lane's
    // closer together, every third one guttering); a shadow box over the road
    // a little past the line, where the start gantry would stand.
    const bool lanterns = f == "track_06";
    std::vector<LIGHT_FILE_RECORD> lights;
    for (int i = 12, k = 0; i + 12 < n; i += lanterns ? 12 : 24, ++k) {
        const Sample& s = S[i];
        const float side = (k % 2) ? 1.0f : -1.0f;
        const Vec3 p = s.c + s.s * (side * (half + kerb + verge)) + Vec3{0, -wallH - 140, 0};
        if (lanterns) lights.push_back(Lamp(p, 1300, 150, 105, 45, k % 3 == 2 ? LIGHT_FLICKER : 0));
        else lights.push_back(Lamp(p, 1600, 120, 110, 90));
    }
    const Sample& gantry = S[8];
    lights.push_back(ShadowBox(gantry.c + Vec3{0, -120, 0}, gantry.s, gantry.t, {half + kerb, 160, 250}));
    WriteLights(out, dir, f, lights);

    // Pickup spots: a pair across the road every 24 samples (about 7 km
    // apart), a third of the road's half width either side of the centreline.
    std::vector<Vec3> pickups;
    for (int i = 18; i + 6 < n; i += 24) {
        const Sample& s = S[i];
        for (float side : {-1.0f, 1.0f}) pickups.push_back(s.c + s.s * (side * half / 3) + Vec3{0, -40, 0});
    }
    // A cup level's practice star (a star whose first parameter is 1) waits on
    // the verge five eighths of a lap from the line, off the racing line.
    if (f.rfind("track_", 0) == 0) {
        const Sample& s = S[n * 5 / 8];
        objects.push_back(LevelObject(50, s.c + s.s * (half + kerb + verge * 0.5f) + Vec3{0, -50, 0}));
        objects.back().params[0] = 1;
    }
    for (const OBJECT_FILE_RECORD& prop : CircuitProps(f, S, half + kerb, verge, xmax)) objects.push_back(prop);
    for (const OBJECT_FILE_RECORD& fixture : CircuitFixtures(f, S, half + kerb)) objects.push_back(fixture);
    WriteFlagPage(out, dir, f);
    WriteLevelObjects(out, f, {}, pickups, objects);

    // A boost strip on Brickyard Oval's back straight (half a lap from the line,
    // which lies on the straightest stretch); a gusting wind on Sandpit Sprint.
    if (f == "track_01") {
        const Sample& s = S[n / 2];
        FORCE_FIELD_RECORD boost{};
        boost.kind = FORCE_FIELD_LINEAR_BOX;
        boost.pos[0] = s.c.x; boost.pos[1] = s.c.y - 100; boost.pos[2] = s.c.z;
        const float m[9] = {s.s.x, s.s.y, s.s.z, 0, 1, 0, s.t.x, s.t.y, s.t.z};
        for (int k = 0; k < 9; ++k) boost.matrix[k] = m[k];
        boost.halfSize[0] = half; boost.halfSize[1] = 150; boost.halfSize[2] = 400;
        boost.direction[0] = s.t.x; boost.direction[1] = 0; boost.direction[2] = s.t.z;
        boost.strength = 600;
        boost.damping = 0.2f;
        WriteForceFields(out, dir, f, {boost});
    } else if (f == "track_03") {
        FORCE_FIELD_RECORD wind{};
        wind.kind = FORCE_FIELD_WIND;
        wind.matrix[0] = wind.matrix[4] = wind.matrix[8] = 1;
        wind.direction[0] = 0.8f; wind.direction[2] = 0.6f;
        wind.strength = 250;
        wind.damping = 0.1f;
        WriteForceFields(out, dir, f, {wind});
    }
}

// ---- arenas, frontend room, intro field --------------------------------------

// Moves everything built so far by t: vertices, collision planes and boxes.
void ShiftGeometry(LevelGeometry& geo, Vec3 t)
{
    for (MeshBuilder& m : geo.chunks)
        for (WORLD_VERTEX_RECORD& v : m.vertices) {
            v.pos[0] += t.x; v.pos[1] += t.y; v.pos[2] += t.z;
        }
    auto shiftPlane = [t](COLL_PLANE_RECORD& p) { p.d -= p.n[0] * t.x + p.n[1] * t.y + p.n[2] * t.z; };
    for (COLL_POLY_RECORD& p : geo.collision) {
        shiftPlane(p.plane);
        for (COLL_PLANE_RECORD& e : p.edge) shiftPlane(e);
        p.box.xmin += t.x; p.box.xmax += t.x;
        p.box.ymin += t.y; p.box.ymax += t.y;
        p.box.zmin += t.z; p.box.zmax += t.z;
    }
}

std::vector<Vec3> Shifted(std::vector<Vec3> points, Vec3 t)
{
    for (Vec3& p : points) p = p + t;
    return points;
}

// The information file's line that starts with `key` replaced by `line`, or
// `line` added at the end without one.
std::string WithInfLine(std::string text, const std::string& key, const std::string& line)
{
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (text.compare(at, key.size() + 1, key + " ") == 0) return text.replace(at, stop - at, line);
        at = stop + 1;
    }
    return text + line + "\n";
}

// Hollendune's floor around its turntable and lift (defined with the level).
void AddHollenduneFloor(LevelGeometry& geo);

// An arena around `centre` (its floor at centre.y); its start lies 60 % of the
// radius towards -z from the centre (half the radius in a battle arena, whose
// 16-car grid of rows 300 apart must stay inside the walls), 40 units above
// the floor.
void WriteArena(Output& out, const std::string& f, const std::string& name, float radius, int sides, int gameType,
                const LevelTheme& theme, uint32_t seed, int obstacles, Vec3 centre, const ArenaExtras* extras)
{
    const std::string dir = "levels/" + f;
    LevelGeometry geo;
    std::vector<Vec3> ring(sides);
    for (int i = 0; i < sides; ++i) {
        float a = 2 * kPi * (float(i) + 0.5f) / sides;
        ring[i] = {radius * std::cos(a), 0, radius * std::sin(a)};
    }
    // Floor as a fan of quads split into tiles so no polygon is huge.
    const int rings = 6;
    for (int i = 0; i < sides; ++i) {
        MeshBuilder& m = geo.Chunk();
        for (int r = 0; r < rings; ++r) {
            float f0 = float(r) / rings, f1 = float(r + 1) / rings;
            Vec3 a0 = ring[i] * f0, b0 = ring[(i + 1) % sides] * f0;
            Vec3 a1 = ring[i] * f1, b1 = ring[(i + 1) % sides] * f1;
            m.material = (r % 2) ? kSurfaceRoad : kSurfaceWood;
            if (r == 0) {
                Vec3 tri[3] = {a1, b1, Vec3{0, 0, 0}};
                float uv[3][2] = {{kAsphalt.u0, kAsphalt.v0}, {kAsphalt.u1, kAsphalt.v0}, {kAsphalt.u0, kAsphalt.v1}};
                m.Face(tri, 3, kUp, uv, Argb(235, 235, 235), 0);
            } else {
                m.Quad(a0, b0, b1, a1, kUp, (r % 2) ? kAsphalt : kPlanks, Argb(235, 235, 235), 0);
            }
        }
        Vec3 up{0, -400, 0};
        Vec3 a = ring[i], b = ring[(i + 1) % sides];
        Vec3 inward = Normalise((a + b) * -0.5f);
        m.material = kSurfaceWall;
        m.Quad(a, b, b + up, a + up, inward, kWall, Argb(230, 230, 230), 0);
    }
    geo.Close();
    for (const ArenaCrate& crate : ArenaCrates(radius, seed, obstacles)) {
        const Vec3 c = crate.centre;
        const float s = crate.half;
        MeshBuilder& m = geo.Chunk();
        m.material = kSurfaceWood;
        m.Box({c.x - s, -s * 0.8f, c.z - s}, {c.x + s, 0, c.z + s}, kPlanks, Argb(220, 200, 180), 0);
    }
    if (f == "stunts") AddPlatformCrossing(geo);
    if (f == "hollendune") AddHollenduneFloor(geo);
    // Stunt arena: two ramps.
    if (gameType == 2) {
        for (int k = 0; k < 2; ++k) {
            float z = k == 0 ? -radius * 0.3f : radius * 0.3f;
            float dir = k == 0 ? 1.0f : -1.0f;
            MeshBuilder& m = geo.Chunk();
            Vec3 a{-300, 0, z}, b{300, 0, z}, c{300, -250, z + dir * 900}, d{-300, -250, z + dir * 900};
            m.material = kSurfaceWood;
            m.Quad(a, b, c, d, kUp, kPlanks, Argb(235, 220, 200), 0);
            m.material = kSurfaceWall;
            m.Quad(d, c, c + Vec3{0, 250, 0}, d + Vec3{0, 250, 0}, {0, 0, dir}, kWall, Argb(200, 200, 200), 0);
        }
    }
    geo.Close();
    if (extras && extras->addGeometry) {
        extras->addGeometry(geo);
        geo.Close();
    }
    const MirrorFloor* ownMirror = extras ? extras->mirror : nullptr;
    AddGround(geo, -radius - 4096, -radius - 4096, radius + 4096, radius + 4096, Argb(150, 170, 150), 6.0f,
              ownMirror ? ownMirror : ListedMirrorFloor(f));
    ShiftGeometry(geo, centre);
    WriteWorldAndCollision(out, dir, f, geo, ownMirror);
    const Vec3 start = centre + Vec3{0, -40, -radius * (gameType == 1 ? 0.5f : 0.6f)};
    out.Text(dir + "/" + f + ".inf", InfText(name, start, 0.0f, 4, theme, gameType, 10000, start, 0.5f) + LevelMusicLines(f));
    out.Bmp24(dir + "/" + f + "a.bmp", MakeLevelPage(theme, seed));

    // Lamps high on every other wall panel, and a shadow box along one wall
    // (the covered side of the arena).
    std::vector<LIGHT_FILE_RECORD> lights;
    for (int i = 0; i < sides; i += 2) {
        const Vec3 mid = (ring[i] + ring[(i + 1) % sides]) * 0.5f;
        lights.push_back(Lamp(centre + mid * 0.9f + Vec3{0, -360, 0}, radius * 0.6f, 110, 110, 120));
    }
    const Vec3 wallMid = (ring[sides / 2] + ring[(sides / 2 + 1) % sides]) * 0.5f;
    const Vec3 in = Normalise(wallMid * -1.0f);
    const Vec3 along = Normalise(ring[(sides / 2 + 1) % sides] - ring[sides / 2]);
    lights.push_back(
        ShadowBox(centre + wallMid + in * 250.0f + Vec3{0, -150, 0}, along, in, {radius * 0.3f, 200, 250}));
    WriteLights(out, dir, f, lights);
}

// The frontend room: a model-maker's workshop that the menus are seen in. The
// 24 viewpoints of the frontend camera all lie inside it and look at its
// walls, floor and ceiling, so the room fills every view: a plank floor with
// a race mat in the middle, block walls, a window over the workbench on the
// far wall, shelves of boxes on the left, a pinboard of track maps on the
// right, the car turntable, the podium steps and a beamed ceiling with lamps.
void WriteFrontendRoom(Output& out)
{
    const std::string f = "frontend", dir = "levels/" + f;
    const LevelTheme theme{Argb(70, 74, 80), Argb(60, 120, 90), Argb(200, 50, 40), Argb(240, 240, 240),
                           Argb(214, 200, 178), Argb(176, 124, 78), Argb(150, 140, 125)};
    const float X0 = -3600, X1 = 3800, Z0 = -5200, Z1 = 2900, H = -3400;
    const UvRect none{0, 0, 1, 1};
    LevelGeometry geo;
    // A grid of quads over a rectangle in one plane: corner + u * du + v * dv.
    auto panel = [&](Vec3 corner, Vec3 du, Vec3 dv, int nu, int nv, Vec3 outward, UvRect r, uint32_t colour,
                     int16_t texture, bool collide) {
        for (int j = 0; j < nv; ++j) {
            MeshBuilder& m = geo.Chunk();
            for (int i = 0; i < nu; ++i) {
                const Vec3 a = corner + du * float(i) + dv * float(j);
                m.Quad(a, a + du, a + du + dv, a + dv, outward, r, colour, texture, collide);
            }
        }
    };
    // Floor (with the turntable's pit cut out of its cell), walls and ceiling.
    {
        const Vec3 pit = FrontendTurntableCentre();
        const float ph = kTurntablePitHalf, cw = (X1 - X0) / 8, cd = (Z1 - Z0) / 9;
        const uint32_t planks = Argb(205, 160, 115);
        auto floorRect = [&](MeshBuilder& m, float x0, float z0, float x1, float z1) {
            m.Quad({x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}, kUp, kPlanks, planks, 0, true);
        };
        for (int j = 0; j < 9; ++j) {
            MeshBuilder& m = geo.Chunk();
            for (int i = 0; i < 8; ++i) {
                const float x0 = X0 + cw * float(i), x1 = x0 + cw, z0 = Z0 + cd * float(j), z1 = z0 + cd;
                const float px0 = pit.x - ph, px1 = pit.x + ph, pz0 = pit.z - ph, pz1 = pit.z + ph;
                if (px0 <= x0 || px1 >= x1 || pz0 <= z0 || pz1 >= z1) {
                    floorRect(m, x0, z0, x1, z1);
                    continue;
                }
                floorRect(m, x0, z0, px0, z1);
                floorRect(m, px1, z0, x1, z1);
                floorRect(m, px0, z0, px1, pz0);
                floorRect(m, px0, pz1, px1, z1);
                AddTurntablePit(m);
            }
        }
    }
    geo.Chunk().material = kSurfaceWall;
    panel({X0, 0, Z1}, {(X1 - X0) / 8, 0, 0}, {0, H / 4, 0}, 8, 4, {0, 0, -1}, kWall, theme.wall, 0, true);
    panel({X1, 0, Z0}, {-(X1 - X0) / 8, 0, 0}, {0, H / 4, 0}, 8, 4, {0, 0, 1}, kWall, theme.wall, 0, true);
    panel({X0, 0, Z0}, {0, 0, (Z1 - Z0) / 9}, {0, H / 4, 0}, 9, 4, {1, 0, 0}, kWall, theme.wall, 0, true);
    panel({X1, 0, Z1}, {0, 0, -(Z1 - Z0) / 9}, {0, H / 4, 0}, 9, 4, {-1, 0, 0}, kWall, theme.wall, 0, true);
    panel({X0, H, Z0}, {(X1 - X0) / 8, 0, 0}, {0, 0, (Z1 - Z0) / 9}, 8, 9, {0, 1, 0}, none, Argb(232, 226, 214), -1,
          false);
    geo.Close();
    MeshBuilder* m = &geo.Chunk();
    m->material = kSurfaceWood;
    // Skirting boards and ceiling beams.
    const uint32_t darkWood = Argb(120, 80, 50);
    m->Box({X0, -110, Z1 - 24}, {X1, 0, Z1}, kPlanks, darkWood, 0);
    m->Box({X0, -110, Z0}, {X1, 0, Z0 + 24}, kPlanks, darkWood, 0);
    m->Box({X0, -110, Z0}, {X0 + 24, 0, Z1}, kPlanks, darkWood, 0);
    m->Box({X1 - 24, -110, Z0}, {X1, 0, Z1}, kPlanks, darkWood, 0);
    for (float x = X0 + 900; x < X1; x += 1500) m->Box({x - 90, H, Z0}, {x + 90, H + 220, Z1}, kPlanks, darkWood, 0, false);
    geo.Close();

    // The race mat on the floor: asphalt tiles inside a kerb border, a
    // chequered start line across its near side.
    m = &geo.Chunk();
    const float matX = 1200, matZ = 1200, kerbW = 110;   // clear of the turntable's pit
    for (float z = -matZ; z < matZ; z += 400)
        for (float x = -matX; x < matX; x += 400)
            m->Quad({x, -2, z}, {x + 400, -2, z}, {x + 400, -2, z + 400}, {x, -2, z + 400}, kUp, kAsphalt,
                    Argb(150, 150, 155), 0, false);
    for (float x = -matX - kerbW; x < matX + kerbW; x += 200) {
        m->Quad({x, -3, -matZ - kerbW}, {x + 200, -3, -matZ - kerbW}, {x + 200, -3, -matZ}, {x, -3, -matZ}, kUp, kKerb,
                Argb(255, 255, 255), 0, false);
        m->Quad({x, -3, matZ}, {x + 200, -3, matZ}, {x + 200, -3, matZ + kerbW}, {x, -3, matZ + kerbW}, kUp, kKerb,
                Argb(255, 255, 255), 0, false);
    }
    for (float z = -matZ; z < matZ; z += 200) {
        m->Quad({-matX - kerbW, -3, z}, {-matX, -3, z}, {-matX, -3, z + 200}, {-matX - kerbW, -3, z + 200}, kUp, kKerb,
                Argb(255, 255, 255), 0, false);
        m->Quad({matX, -3, z}, {matX + kerbW, -3, z}, {matX + kerbW, -3, z + 200}, {matX, -3, z + 200}, kUp, kKerb,
                Argb(255, 255, 255), 0, false);
    }
    for (float x = -matX; x < matX; x += 200)
        m->Quad({x, -4, -700}, {x + 200, -4, -700}, {x + 200, -4, -560}, {x, -4, -560}, kUp, kChecker,
                Argb(255, 255, 255), 0, false);
    geo.Close();

    // The window over the workbench: sky bands lighter towards the horizon,
    // a frame and a cross of mullions.
    m = &geo.Chunk();
    const float wx0 = -1500, wx1 = 1700, wy0 = -2950, wy1 = -1250, wz = Z1 - 4;
    const uint32_t sky[5] = {Argb(110, 160, 225), Argb(135, 180, 232), Argb(160, 198, 238), Argb(190, 216, 242),
                             Argb(222, 234, 246)};
    for (int b = 0; b < 5; ++b) {
        const float y0 = wy0 + (wy1 - wy0) * float(b) / 5, y1 = wy0 + (wy1 - wy0) * float(b + 1) / 5;
        m->Quad({wx0, y0, wz}, {wx1, y0, wz}, {wx1, y1, wz}, {wx0, y1, wz}, {0, 0, -1}, none, sky[b], -1, false);
    }
    const uint32_t frame = Argb(235, 232, 225);
    m->Box({wx0 - 80, wy0 - 80, wz - 40}, {wx1 + 80, wy0, Z1}, none, frame, -1, false);
    m->Box({wx0 - 80, wy1, wz - 90}, {wx1 + 80, wy1 + 70, Z1}, none, frame, -1, false);
    m->Box({wx0 - 80, wy0, wz - 40}, {wx0, wy1, Z1}, none, frame, -1, false);
    m->Box({wx1, wy0, wz - 40}, {wx1 + 80, wy1, Z1}, none, frame, -1, false);
    m->Box({(wx0 + wx1) / 2 - 30, wy0, wz - 30}, {(wx0 + wx1) / 2 + 30, wy1, Z1}, none, frame, -1, false);
    m->Box({wx0, (wy0 + wy1) / 2 - 25, wz - 30}, {wx1, (wy0 + wy1) / 2 + 25, Z1}, none, frame, -1, false);
    geo.Close();

    // The workbench under the window, with a tool chest and parts trays on it.
    m = &geo.Chunk();
    m->material = kSurfaceWood;
    const float bx0 = -2100, bx1 = 2300, bz0 = 2250, top = -760;
    m->Box({bx0, top, bz0}, {bx1, top + 60, Z1}, kPlanks, Argb(190, 140, 90), 0);
    for (float x : {bx0 + 40, bx1 - 120})
        for (float z : {bz0 + 40, Z1 - 120}) m->Box({x, top + 60, z}, {x + 80, 0, z + 80}, kPlanks, darkWood, 0);
    m->Box({bx0 + 60, -160, bz0 + 60}, {bx1 - 60, -120, Z1 - 60}, kPlanks, Argb(170, 125, 80), 0);
    m->Box({-1800, top - 320, 2450}, {-1200, top, 2850}, none, Argb(200, 40, 35), -1);
    m->Box({-1780, top - 340, 2440}, {-1220, top - 320, 2860}, none, Argb(60, 60, 66), -1);
    for (int k = 0; k < 4; ++k) {
        const float x = -700 + 520 * float(k);
        const uint32_t c = k % 2 ? Argb(60, 110, 190) : Argb(230, 180, 40);
        m->Box({x, top - 90, 2420}, {x + 380, top, 2760}, none, c, -1);
    }
    geo.Close();

    // Shelves on the left wall with boxes on every board.
    m = &geo.Chunk();
    m->material = kSurfaceWood;
    const float sx1 = X0 + 480, sz0 = -3400, sz1 = 1800;
    for (float z = sz0; z <= sz1; z += (sz1 - sz0) / 4) m->Box({X0, -2900, z - 30}, {sx1, 0, z + 30}, kPlanks, darkWood, 0);
    uint32_t k = 0;
    for (float y : {-450.0f, -1150.0f, -1850.0f, -2550.0f}) {
        m->Box({X0, y - 40, sz0}, {sx1, y, sz1}, kPlanks, Argb(185, 135, 85), 0);
        for (float z = sz0 + 60; z + 200 < sz1; k++) {
            const float w = 220 + 260 * HashUnit(600, k), h = 180 + 300 * HashUnit(601, k), d = 280 + 120 * HashUnit(602, k);
            const uint32_t c = Argb(int(90 + 150 * HashUnit(603, k)), int(70 + 140 * HashUnit(604, k)),
                                    int(60 + 150 * HashUnit(605, k)));
            if (z + w < sz1 - 60) m->Box({X0 + 30, y - 40 - h, z}, {X0 + 30 + d, y - 40, z + w}, none, c, -1, false);
            z += w + 40 + 120 * HashUnit(606, k);
        }
    }
    geo.Close();

    // The pinboard of track maps on the right wall.
    m = &geo.Chunk();
    const float px = X1 - 12;
    m->Box({px - 30, -1900, -2800}, {X1, -500, -100}, none, Argb(175, 125, 75), -1, false);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col) {
            const float z0 = -2650 + 640 * float(col), y0 = -1780 + 640 * float(row);
            const uint32_t c = Argb(int(60 + 40 * col), int(140 + 30 * row), int(200 - 30 * col));
            m->Quad({px - 32, y0, z0 + 540}, {px - 32, y0, z0}, {px - 32, y0 + 520, z0}, {px - 32, y0 + 520, z0 + 540},
                    {-1, 0, 0}, none, Argb(245, 242, 232), -1, false);
            m->Quad({px - 34, y0 + 90, z0 + 450}, {px - 34, y0 + 90, z0 + 90}, {px - 34, y0 + 430, z0 + 90},
                    {px - 34, y0 + 430, z0 + 450}, {-1, 0, 0}, kAsphalt, c, 0, false);
        }
    geo.Close();

    // The podium stage and a stack of car boxes (the car turntable turns in
    // its pit, an animated object of the room's object file). The ceremony
    // drops its cars onto the stage: a low plinth under all four of its spots
    // (the player's car lands on the plinth itself) with the gold, silver and
    // bronze steps under the spots of places 1, 2 and 3.
    m = &geo.Chunk();
    m->material = kSurfaceWood;
    for (const PodiumStep& st : FrontendPodiumSteps())
        m->Box({st.x0, -st.height, st.z0}, {st.x1, 0, st.z1}, none, st.colour, -1);
    for (int b = 0; b < 5; ++b) {
        const float x = 2750 + 40 * float(b % 2), y = -260 * float(b);
        m->Box({x, y - 260, 1800}, {x + 560, y, 2300}, none, Argb(196, 160, 110), -1);
    }
    geo.Close();

    // Lamps hanging from the ceiling.
    m = &geo.Chunk();
    std::vector<LIGHT_FILE_RECORD> lights;
    for (float x : {-1800.0f, 1200.0f})
        for (float z : {-3200.0f, -700.0f, 1800.0f}) {
            m->Box({x - 10, H, z - 10}, {x + 10, H + 300, z + 10}, none, Argb(50, 50, 50), -1, false);
            m->Box({x - 120, H + 300, z - 120}, {x + 120, H + 380, z + 120}, none, Argb(255, 236, 180), -1, false);
            lights.push_back(Lamp({x, H + 450, z}, 3200, 120, 110, 90));
        }
    // The rods of the small screens hung about the Mode screen's eye.
    for (const Vec3& at : kHungScreens) {
        const float top = at.y - SMALL_SCREEN_HEIGHT;
        m->Box({at.x - 6, H, at.z - 6}, {at.x + 6, top, at.z + 6}, none, Argb(50, 50, 50), -1, false);
    }
    geo.Close();

    WriteWorldAndCollision(out, dir, f, geo);
    // The demo cars start on the race mat, in front of the main menu's view.
    const Vec3 start{0, -40, 200};
    out.Text(dir + "/" + f + ".inf", InfText("FrontEnd", start, 0.0f, 4, theme, 3, 10000, start, 0.5f) + LevelMusicLines(f));
    out.Bmp24(dir + "/" + f + "a.bmp", MakeLevelPage(theme, 400));
    WriteLights(out, dir, f, lights);

    // The name wheel (object type 39) where the name entry's camera
    // (viewpoint 12) looks: its wheel, 490 up and 80 in front of the stand,
    // faces the camera across the room.
    const Vec3 towardsView = Normalise(Vec3{-578.4f, 0, -599.8f});
    OBJECT_FILE_RECORD wheel = LevelObject(39, Vec3{986.3f, 0, 1798.5f} - towardsView * 80.0f);
    wheel.look = {-towardsView.x, 0, -towardsView.z};
    std::vector<OBJECT_FILE_RECORD> objects = WriteFrontendCarStand(out);
    for (const OBJECT_FILE_RECORD& r : FrontendScreenClockAndCupObjects()) objects.push_back(r);
    objects.push_back(wheel);
    WriteLevelObjects(out, f, {}, {}, objects);
}

// The flying car's path after the banner: in from high and far behind the
// banner, down past the drop point towards the camera into a hover in the
// middle of its view, its exhaust glowing over the last part of the way.
// 21 keys over 3 seconds on a Catmull-Rom curve through the control points;
// its rotation keys turn it about the recording's vertical axis.
void WriteIntroPath(Output& out)
{
    struct Control {
        int frame;
        Vec3 at;
    };
    const Control controls[] = {
        {0, {900, -700, 2200}},      {30, {400, -450, 900}}, {60, {0, -250, 0}}, {75, {-180, -170, -350}},
        {90, {-250, -130, -500}},
    };
    const int n = int(sizeof controls / sizeof controls[0]);
    KEY_ANIMATION anim;
    const int frames = 90;
    anim.endFrame = frames;
    const int keys = 21;
    for (int k = 0; k < keys; ++k) {
        const int frame = k * frames / (keys - 1);
        int seg = 0;
        while (seg < n - 2 && controls[seg + 1].frame <= frame) ++seg;
        const float t = float(frame - controls[seg].frame) / float(controls[seg + 1].frame - controls[seg].frame);
        const Vec3 p0 = controls[seg > 0 ? seg - 1 : 0].at, p1 = controls[seg].at, p2 = controls[seg + 1].at;
        const Vec3 p3 = controls[seg + 2 < n ? seg + 2 : n - 1].at;
        const float t2 = t * t, t3 = t2 * t;
        const Vec3 at = (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5f;
        anim.positionKeys.push_back({frame, {at.x, at.y, at.z}});
        const float yaw = kPi * 0.75f * float(k) / float(keys - 1);
        anim.rotationKeys.push_back({frame, {0, std::sin(yaw * 0.5f), 0, std::cos(yaw * 0.5f)}});
    }
    for (int k = 0; k < 2; ++k) anim.scaleKeys.push_back({k * frames, {1, 1, 1}});
    ks::ByteWriter w;
    WriteAnimKeyframes(w, anim);
    out.Bytes("levels/intro/ufopath.pth", w);
}

const LevelTheme kThemes[4] = {
    {Argb(88, 88, 92), Argb(70, 140, 60), Argb(210, 40, 40), Argb(240, 240, 240), Argb(180, 175, 165), Argb(150, 110, 70), Argb(170, 200, 230)},
    {Argb(105, 98, 90), Argb(120, 150, 70), Argb(230, 200, 40), Argb(40, 40, 40), Argb(200, 190, 170), Argb(170, 130, 80), Argb(230, 210, 170)},
    {Argb(70, 75, 85), Argb(60, 120, 90), Argb(40, 90, 210), Argb(240, 240, 240), Argb(150, 160, 175), Argb(120, 100, 80), Argb(120, 140, 170)},
    {Argb(95, 85, 85), Argb(150, 130, 80), Argb(220, 110, 30), Argb(250, 250, 250), Argb(190, 160, 140), Argb(140, 90, 60), Argb(240, 190, 150)},
};

// Glimvale by night: dark verges, pale kerbs, a deep blue fog that meets the
// night sky's horizon.
const LevelTheme kNightTheme = {Argb(58, 60, 70), Argb(34, 58, 44), Argb(180, 60, 60), Argb(200, 204, 214),
                                Argb(96, 98, 110), Argb(86, 70, 58), Argb(24, 32, 58)};

// ---- level objects --------------------------------------------------------------

// An upright level object record of a type at a point.
OBJECT_FILE_RECORD LevelObject(int32_t type, Vec3 p)
{
    OBJECT_FILE_RECORD r{};
    r.type = type;
    r.position = {p.x, p.y, p.z};
    r.up = {0, 1, 0};
    r.look = {0, 0, 1};
    return r;
}

// Pickup spots (object type 30, first parameter 0) floating 40 units over a
// ring of an arena's floor: eight of them, three quarters of the way to the
// wall, outside the ring where the crates stand.
std::vector<Vec3> ArenaPickupSpots(float radius)
{
    std::vector<Vec3> spots;
    for (int k = 0; k < 8; ++k) {
        const float a = 2 * kPi * (float(k) + 0.25f) / 8;
        spots.push_back({radius * 0.75f * std::cos(a), -40, radius * 0.75f * std::sin(a)});
    }
    return spots;
}

std::vector<ArenaCrate> ArenaCrates(float radius, uint32_t seed, int obstacles)
{
    std::vector<ArenaCrate> crates;
    for (int k = 0; k < obstacles; ++k) {
        const float a = 2 * kPi * float(k) / float(obstacles) + 0.3f;
        const float r = radius * (0.35f + 0.25f * HashUnit(seed, uint32_t(k)));
        crates.push_back({{r * std::cos(a), 0, r * std::sin(a)}, 150 + 100 * HashUnit(seed, uint32_t(k), 7)});
    }
    return crates;
}

namespace {

// The start grid of a battle arena's information file (grid type 4 at the
// start half the radius towards -z, heading +z): sixteen places, three a row
// 256 apart towards +x, rows 300 back, the middle column 40 further.
bool NearBattleGrid(Vec3 p, float radius, float gap)
{
    const float front = -0.5f * radius, back = front - 300 * 5 - 40;
    return p.x > -gap && p.x < 512 + gap && p.z < front + gap && p.z > back - gap;
}

} // namespace

std::vector<Vec3> BattleArenaPickupSpots(float radius, uint32_t seed, int obstacles)
{
    const std::vector<ArenaCrate> crates = ArenaCrates(radius, seed, obstacles);
    const auto clear = [&](Vec3 p) {
        if (NearBattleGrid(p, radius, kPickupGridGap)) return false;
        for (const ArenaCrate& c : crates)
            if (std::max(std::fabs(p.x - c.centre.x), std::fabs(p.z - c.centre.z)) < c.half + kPickupCrateGap)
                return false;
        return true;
    };
    std::vector<Vec3> spots;
    for (const float ring : {0.75f * radius, kInnerPickupRing * radius}) {
        for (int k = 0; k < 8; ++k) {
            const float a = 2 * kPi * (float(k) + 0.25f) / 8;
            // The nearest clear place along the ring, by whole degrees, this side first.
            Vec3 spot{ring * std::cos(a), -40, ring * std::sin(a)};
            for (int step = 0; step <= 40; ++step) {
                const float turn = float((step + 1) / 2) * (step % 2 ? 1.0f : -1.0f) * (kPi / 180);
                const Vec3 p{ring * std::cos(a + turn), -40, ring * std::sin(a + turn)};
                if (!clear(p)) continue;
                spot = p;
                break;
            }
            spots.push_back(spot);
        }
    }
    return spots;
}

// The level's object file: stars (type 50, an ordinary star: first parameter
// 0) standing upright at the given points, then the pickup spots.
void WriteLevelObjects(Output& out, const std::string& f, const std::vector<Vec3>& stars,
                       const std::vector<Vec3>& pickups, std::vector<OBJECT_FILE_RECORD> records)
{
    for (const Vec3& p : stars) records.push_back(LevelObject(50, p));
    for (const Vec3& p : pickups) records.push_back(LevelObject(30, p));
    ks::ByteWriter w;
    WriteObjectFile(w, records);
    out.Bytes("levels/" + f + "/" + f + ".fob", w);
}

// The stunt arena's stars: one in the air beyond each ramp, to be jumped for,
// and two on the floor near the wall, clear of the crates.
std::vector<Vec3> StuntArenaStars(float radius)
{
    const float beyondRamp = radius * 0.3f + 1400;
    return {{0, -350, -beyondRamp}, {0, -350, beyondRamp}, {radius * 0.8f, -50, 0}, {-radius * 0.8f, -50, 0}};
}

// The stock stunt arena's twenty stars: the four of every stunt arena; one in
// each gap between the six crates, half way to the wall; one in the air over
// the landing beyond each ramp's lip; four on the floor near the wall between
// the others, and four around the middle, clear of the ramps.
std::vector<Vec3> StockStuntArenaStars(float radius)
{
    std::vector<Vec3> stars = StuntArenaStars(radius);
    for (int k = 0; k < 6; ++k) {
        const float a = 2 * kPi * float(k) / 6 + 0.3f + kPi / 6;   // the crates stand at 2 pi k / 6 + 0.3
        stars.push_back({radius * 0.475f * std::cos(a), -50, radius * 0.475f * std::sin(a)});
    }
    stars.push_back({0, -330, -radius * 0.3f + 1500});
    stars.push_back({0, -330, radius * 0.3f - 1500});
    for (int k = 0; k < 4; ++k) {
        const float a = kPi / 4 + float(k) * kPi / 2;
        stars.push_back({radius * 0.8f * std::cos(a), -50, radius * 0.8f * std::sin(a)});
        stars.push_back({radius * 0.2f * std::cos(a), -50, radius * 0.2f * std::sin(a)});
    }
    return stars;
}

// ---- Hollendune: a garden arena with custom animated scenery -------------------

void WriteCustomModel(Output& out, const std::string& stem, const MeshBuilder& m)
{
    ks::ByteWriter w;
    WriteModelFile(w, {MODEL_LOD_DATA{m.polys, m.vertices}});
    out.Bytes(stem + ".m", w);
}

void WriteCustomCollision(Output& out, const std::string& stem, const std::vector<COLL_POLY_RECORD>& polys)
{
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, nullptr);
    out.Bytes(stem + ".ncp", w);
}

// Slot 1: the blossom tree (bone 0) sheds four petals (bones 1..4) once: they
// stay hidden for half a second, fall 480 units spinning in two seconds,
// vanish and drift back to the branches unseen, then show again.
// Slot 2: a turntable that turns once every 8 seconds. Slot 3: a lift that
// rises 250 units and comes back down.
constexpr char kHollenduneAnimations[] =
    "; Hollendune: blossom petals, a turntable, a lift and a sliding shuttle deck\n"
    "MODEL 1 \"petal\"\n"
    "MODEL 2 \"blossom\"\n"
    "MODEL 3 \"turntable\"\n"
    "MODEL 4 \"lift\"\n"
    "MODEL 5 \"shuttle\"\n"
    "\n"
    "ANIMATION\n"
    "Slot 1\n"
    "Mode 1\n"
    "BONE\n"
    "BoneID 0\n"
    "ModelID 2\n"
    "}\n"
    "BONE\n"
    "BoneID 1\n"
    "Parent 0\n"
    "ModelID 1\n"
    "OffsetTranslation 90 -480 0\n"
    "}\n"
    "BONE\n"
    "BoneID 2\n"
    "Parent 0\n"
    "ModelID 1\n"
    "OffsetTranslation -80 -500 40\n"
    "OffsetRotationAxis 0 1 0\n"
    "OffsetRotationAmount 70\n"
    "}\n"
    "BONE\n"
    "BoneID 3\n"
    "Parent 0\n"
    "ModelID 1\n"
    "OffsetTranslation 20 -470 -100\n"
    "OffsetRotationAxis 0 1 0\n"
    "OffsetRotationAmount 160\n"
    "}\n"
    "BONE\n"
    "BoneID 4\n"
    "Parent 0\n"
    "ModelID 1\n"
    "OffsetTranslation -10 -520 90\n"
    "OffsetRotationAxis 0 1 0\n"
    "OffsetRotationAmount 250\n"
    "}\n"
    "KEYFRAME ; reset: the petals are on the tree, unseen\n"
    "Time 0.5\n"
    "BoneID 1\nVisible false\nBoneID 2\nVisible false\nBoneID 3\nVisible false\nBoneID 4\nVisible false\n"
    "KEYFRAME ; fall\n"
    "Time 2.0\n"
    "BoneID 1\nVisible true\nTranslation 0 480 0\nRotationAxis 0 1 0\nRotationAmount 360\n"
    "BoneID 2\nVisible true\nTranslation 0 500 0\nRotationAxis 0 1 0\nRotationAmount -300\n"
    "BoneID 3\nVisible true\nTranslation 0 470 0\nRotationAxis 0 1 0\nRotationAmount 420\n"
    "BoneID 4\nVisible true\nTranslation 0 520 0\nRotationAxis 0 1 0\nRotationAmount -360\n"
    "KEYFRAME ; back to the branches, unseen\n"
    "Time 2.0\n"
    "BoneID 1\nVisible false\nTranslation 0 -480 0\n"
    "BoneID 2\nVisible false\nTranslation 0 -500 0\n"
    "BoneID 3\nVisible false\nTranslation 0 -470 0\n"
    "BoneID 4\nVisible false\nTranslation 0 -520 0\n"
    "KEYFRAME ; in bloom again\n"
    "Time 0.5\n"
    "BoneID 1\nVisible true\nBoneID 2\nVisible true\nBoneID 3\nVisible true\nBoneID 4\nVisible true\n"
    "\n"
    "ANIMATION\n"
    "Slot 2\n"
    "Mode 0\n"
    "BONE\n"
    "BoneID 0\n"
    "ModelID 3\n"
    "}\n"
    "KEYFRAME\n"
    "Time 8.0\n"
    "BoneID 0\n"
    "RotationAxis 0 1 0\n"
    "RotationAmount 360\n"
    "\n"
    "ANIMATION\n"
    "Slot 3\n"
    "Mode 2\n"
    "BONE\n"
    "BoneID 0\n"
    "ModelID 4\n"
    "}\n"
    "KEYFRAME ; wait at the bottom\n"
    "Time 1.0\n"
    "KEYFRAME ; rise\n"
    "Time 3.0\n"
    "Type 3\n"
    "BoneID 0\n"
    "Translation 0 -250 0\n"
    "\n"
    "ANIMATION\n"
    "Slot 4\n"
    "Mode 2\n"
    "BONE\n"
    "BoneID 0\n"
    "ModelID 5\n"
    "}\n"
    "KEYFRAME ; rest at one end\n"
    "Time 1.5\n"
    "KEYFRAME ; slide across\n"
    "Time 4.0\n"
    "Type 3\n"
    "BoneID 0\n"
    "Translation 500 0 0\n";

// One placement per animation slot, in the gaps between the arena's crates:
// the tree, the turntable, the lift (which starts a second late) and the
// shuttle deck that slides to and fro inside the tree.
struct HollendunePlace { int32_t slot; float angle, radius; int32_t delayTenths; };
constexpr HollendunePlace kHollendunePlaces[] = {{1, 1.35f, 2400, 0}, {2, 3.44f, 2000, 0}, {3, 5.54f, 2200, 10},
                                                 {4, 1.35f, 1200, 0}};
Vec3 HollendunePlaceAt(const HollendunePlace& p) { return {p.radius * std::cos(p.angle), 0, p.radius * std::sin(p.angle)}; }

// The turntable: a 16-sided disc of this radius and height. The lift: a
// slab of these half extents and height.
constexpr float kTurntableRadius = 600, kTurntableHeight = 40;
constexpr int kTurntableSides = 16;
constexpr float kLiftHalfX = 300, kLiftHalfZ = 400, kLiftHeight = 30;
// Their floors: a deck level with the platform's top round a gap of this
// width, this wide, then a ramp this long down to the arena floor.
constexpr float kPlatformGap = 15, kPlatformDeck = 280, kPlatformRamp = 220;

// A ring of decks and ramps between two outlines of the same point count
// (inner, at the platform's top, to outer on the floor), with the deck edge
// between them and the wall of the gap under the inner outline.
void AddPlatformApron(MeshBuilder& m, const std::vector<Vec3>& hole, const std::vector<Vec3>& deckEdge,
                      const std::vector<Vec3>& foot, float top)
{
    const size_t n = hole.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const Vec3 h0 = hole[i] + Vec3{0, top, 0}, h1 = hole[j] + Vec3{0, top, 0};
        const Vec3 d0 = deckEdge[i] + Vec3{0, top, 0}, d1 = deckEdge[j] + Vec3{0, top, 0};
        const Vec3 mid = (hole[i] + hole[j]) * 0.5f, out = Normalise((deckEdge[i] + deckEdge[j]) * 0.5f - mid);
        m.material = kSurfaceWood;
        m.Quad(h0, h1, d1, d0, kUp, kPlanks, Argb(225, 205, 180), 0);
        const float slope = -top / kPlatformRamp;   // top is negative: up is -y
        m.Quad(d0, d1, foot[j], foot[i], Normalise(Vec3{out.x * slope, -1, out.z * slope}), kPlanks, Argb(235, 220, 200), 0);
        m.material = kSurfaceWall;
        m.Quad(hole[i], hole[j], h1, h0, out * -1.0f, kWall, Argb(200, 195, 185), 0);
    }
}

// Decks level with the tops of the turntable and of the lift at rest, with a
// ramp up from the arena floor on every side, so that a car drives onto
// either platform and off it again.
void AddHollenduneFloor(LevelGeometry& geo)
{
    MeshBuilder& m = geo.Chunk();
    {
        const Vec3 c = HollendunePlaceAt(kHollendunePlaces[1]);
        // The gap's outline stays clear of the disc however it turns.
        const int n = 2 * kTurntableSides;
        const float inner = (kTurntableRadius + kPlatformGap) / std::cos(kPi / float(n));
        std::vector<Vec3> hole, edge, foot;
        for (int i = 0; i < n; ++i) {
            const float a = 2 * kPi * float(i) / float(n);
            const Vec3 d{std::cos(a), 0, std::sin(a)};
            hole.push_back(c + d * inner);
            edge.push_back(c + d * (inner + kPlatformDeck));
            foot.push_back(c + d * (inner + kPlatformDeck + kPlatformRamp));
        }
        AddPlatformApron(m, hole, edge, foot, -kTurntableHeight);
    }
    {
        const Vec3 c = HollendunePlaceAt(kHollendunePlaces[2]);
        const auto rect = [&](float grow) {
            const float x = kLiftHalfX + kPlatformGap + grow, z = kLiftHalfZ + kPlatformGap + grow;
            return std::vector<Vec3>{c + Vec3{-x, 0, -z}, c + Vec3{x, 0, -z}, c + Vec3{x, 0, z}, c + Vec3{-x, 0, z}};
        };
        AddPlatformApron(m, rect(0), rect(kPlatformDeck), rect(kPlatformDeck + kPlatformRamp), -kLiftHeight);
    }
    geo.Close();
}

// The turntable's slab: a 16-sided disc whose top (and bottom) is a square
// with a quad and a triangle on each side, so that its largest top face is
// the square in the middle.
void AddTurntableDisc(MeshBuilder& m, UvRect r, uint32_t colour)
{
    const int n = kTurntableSides;
    std::vector<Vec3> rim;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * (float(i) + 2.0f) / float(n);   // vertex 0 at 45 degrees
        rim.push_back({kTurntableRadius * std::cos(a), 0, kTurntableRadius * std::sin(a)});
    }
    const auto uvOf = [&](const Vec3& p, float (&uv)[2]) {
        uv[0] = r.u0 + (r.u1 - r.u0) * (p.x / (2 * kTurntableRadius) + 0.5f);
        uv[1] = r.v0 + (r.v1 - r.v0) * (p.z / (2 * kTurntableRadius) + 0.5f);
    };
    for (float y : {-kTurntableHeight, 0.0f}) {
        const Vec3 normal = y < 0 ? kUp : Vec3{0, 1, 0};
        const Vec3 lift{0, y, 0};
        const auto face = [&](std::vector<int> idx) {
            Vec3 pts[4];
            float uv[4][2];
            for (size_t k = 0; k < idx.size(); ++k) {
                pts[k] = rim[size_t(idx[k] % n)] + lift;
                uvOf(pts[k], uv[k]);
            }
            m.Face(pts, int(idx.size()), normal, uv, colour, -1);
        };
        face({0, 4, 8, 12});
        for (int q = 0; q < 4; ++q) {
            const int s = 4 * q;
            face({s, s + 1, s + 3, s + 4});
            face({s + 1, s + 2, s + 3});
        }
    }
    for (int i = 0; i < n; ++i) {
        const Vec3 a = rim[size_t(i)], b = rim[size_t((i + 1) % n)];
        const Vec3 out = Normalise((a + b) * 0.5f);
        m.Quad(a, b, b + Vec3{0, -kTurntableHeight, 0}, a + Vec3{0, -kTurntableHeight, 0}, out, r, colour, -1);
    }
}

void WriteHollendune(Output& out)
{
    const LevelTheme garden{Argb(120, 110, 100), Argb(90, 160, 80), Argb(230, 140, 180), Argb(250, 240, 245),
                            Argb(200, 190, 175), Argb(160, 120, 90), Argb(200, 220, 235)};
    WriteArena(out, "hollendune", "Hollendune Gardens", 4200, 10, 1, garden, 600, 3);
    const std::string custom = "levels/hollendune/custom/";
    out.Text(custom + "custom_animations.txt", kHollenduneAnimations);

    MeshBuilder petal;
    const Vec3 p[4] = {{-14, 0, -8}, {0, 0, -20}, {14, 0, -8}, {0, 0, 16}};
    petal.Quad(p[0], p[1], p[2], p[3], kUp, kGrass, Argb(250, 170, 200), -1, false);
    petal.Quad(p[3], p[2], p[1], p[0], Vec3{0, 1, 0}, kGrass, Argb(230, 140, 180), -1, false);
    WriteCustomModel(out, custom + "petal", petal);

    MeshBuilder tree;
    tree.Box({-30, -420, -30}, {30, 0, 30}, kPlanks, Argb(120, 85, 60), -1, false);
    tree.Box({-160, -600, -160}, {160, -400, 160}, kGrass, Argb(245, 180, 210), -1, false);
    WriteCustomModel(out, custom + "blossom", tree);

    // The platforms: a slab each, with its collision.
    const auto writePlatform = [&](const char* name, Vec3 mn, Vec3 mx, UvRect texture, uint32_t colour) {
        std::vector<COLL_POLY_RECORD> collision;
        MeshBuilder slab;
        slab.collision = &collision;
        slab.Box(mn, mx, texture, colour, -1);
        WriteCustomModel(out, custom + name, slab);
        WriteCustomCollision(out, custom + name, collision);
    };
    {
        std::vector<COLL_POLY_RECORD> collision;
        MeshBuilder disc;
        disc.collision = &collision;
        AddTurntableDisc(disc, kChecker, Argb(230, 230, 230));
        WriteCustomModel(out, custom + "turntable", disc);
        WriteCustomCollision(out, custom + "turntable", collision);
    }
    writePlatform("lift", {-kLiftHalfX, -kLiftHeight, -kLiftHalfZ}, {kLiftHalfX, 0, kLiftHalfZ}, kPlanks,
                  Argb(210, 190, 160));
    writePlatform("shuttle", {-250, -20, -250}, {250, 0, 250}, kChecker, Argb(200, 210, 230));

    std::vector<OBJECT_FILE_RECORD> records;
    for (const HollendunePlace& p : kHollendunePlaces) {
        OBJECT_FILE_RECORD r{};
        r.type = 76;
        r.params[0] = p.slot;
        r.params[1] = p.delayTenths;
        const Vec3 at = HollendunePlaceAt(p);
        r.position = {at.x, at.y, at.z};
        r.up = {0, 1, 0};
        r.look = {0, 0, 1};
        records.push_back(r);
    }
    WriteLevelObjects(out, "hollendune", {}, ArenaPickupSpots(4200), records);
}

// ---- fixtures the menu scripts name --------------------------------------------

// The courtyard's 24 viewpoints: around the yard from inside its wall, each
// looking across the middle, higher and lower by turns.
std::string WrenhoodViewpoints(Vec3 centre)
{
    std::string text =
        "; Wrenhood courtyard: the menu cameras\n"
        "; CAMPOS { ID n  Eye x y z  Focus x y z }, world units, +y down\n\n";
    char block[256];
    for (int i = 0; i < 24; ++i) {
        const float a = 2 * kPi * float(i) / 24;
        const float reach = 2200.0f - 300.0f * float(i % 3);
        const float height = -520.0f - 160.0f * float(i % 4);
        const Vec3 eye = centre + Vec3{reach * std::cos(a), height, reach * std::sin(a)};
        const Vec3 focus = centre + Vec3{-500.0f * std::cos(a), -60.0f, -500.0f * std::sin(a)};
        std::snprintf(block, sizeof block, "%s {\n  ID %d\n  Eye %.1f %.1f %.1f\n  Focus %.1f %.1f %.1f\n}\n",
                      i % 2 ? "campos" : "CAMPOS", i, double(eye.x), double(eye.y), double(eye.z),
                      double(focus.x), double(focus.y), double(focus.z));
        text += block;
    }
    return text;
}

// The courtyard's soft shadow picture: a paletted PNG (under a .bmp name, as
// pictures are often renamed) whose black entries fade from opaque in the
// middle to clear at the rim.
void WriteCourtyardShadow(Output& out, const std::string& path)
{
    const int size = 64;
    std::vector<uint32_t> palette;
    for (int level = 0; level < 16; ++level) palette.push_back(uint32_t(255 - level * 17) << 24);
    std::vector<uint8_t> indices(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f) / size * 2 - 1, dy = (float(y) + 0.5f) / size * 2 - 1;
            const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            indices[size_t(y) * size + size_t(x)] = uint8_t(std::lround(r * 15.0f));
        }
    out.PalettedPng(path, size, size, indices, palette);
}

// Two custom frontend worlds for the options menu's choice of backdrop: the
// Wrenhood courtyard in autumn (track_24) and in spring (track_25).
void WriteWrenhoodFrontends(Output& out)
{
    const LevelTheme autumn{Argb(92, 84, 80), Argb(176, 112, 48), Argb(200, 80, 30), Argb(240, 220, 180),
                            Argb(170, 140, 120), Argb(130, 80, 50), Argb(220, 180, 140)};
    const LevelTheme spring{Argb(96, 98, 100), Argb(110, 180, 90), Argb(240, 160, 200), Argb(250, 250, 240),
                            Argb(190, 195, 185), Argb(150, 120, 90), Argb(190, 220, 240)};
    const Vec3 centre{5500, 0, 1800};   // the start line lies at x 5500, z 0
    const struct {
        const char* folder;
        const char* name;
        const LevelTheme& theme;
        uint32_t seed;
    } worlds[] = {{"track_24", "Wrenhood Autumn", autumn, 410}, {"track_25", "Wrenhood Spring", spring, 411}};
    for (const auto& w : worlds) {
        const std::string f = w.folder, dir = "levels/" + f;
        WriteArena(out, f, w.name, 3000, 8, 3, w.theme, w.seed, 3, centre);
        // A backdrop sees far: the courtyard's fog starts beyond it.
        std::string inf = InfText(w.name, centre + Vec3{0, -40, -1800}, 0.0f, 4, w.theme, 3, 70000,
                                  centre + Vec3{0, -40, -1800}, 0.5f) + LevelMusicLines(f);
        inf = WithInfLine(inf, "NAME", "NAME \"" + std::string(w.name) + "\"");
        inf = WithInfLine(inf, "FOGSTART", "FOGSTART 65000.0");
        inf = WithInfLine(inf, "MUSIC", "MUSIC \"levels\\" + f + "\\custom\\music\\\"");
        out.Text(dir + "/" + f + ".inf", inf);
        out.Text(dir + "/frontend.txt", WrenhoodViewpoints(centre));
    }
    WriteCourtyardShadow(out, "levels/track_25/track_25g.bmp");
    // Autumn rain has flooded the north of the yard: a water volume over the
    // floor there, whose floor the water moves.
    OBJECT_FILE_RECORD pond = LevelObject(68, centre + Vec3{0, 0, 900});
    pond.params[0] = 700;
    pond.params[1] = 200;
    pond.params[2] = 500;
    WriteLevelObjects(out, "track_24", {}, {}, {pond});
}

// A custom race track that the track menu offers beside the stock circuits.
void WriteMarlowisk(Output& out)
{
    const CircuitDef marlowisk{"marlowisk", "Marlowisk", 7200, 4800, 0.11f, 0.9f, 0.09f, 2.2f, 0.03f, 1.1f, 1000,
                               kThemes[1]};
    WriteCircuit(out, marlowisk, 130);
}

// A custom stunt arena beside the stock one, with its stars.
void WriteVorrowStunt(Output& out)
{
    const LevelTheme vorrow{Argb(80, 86, 96), Argb(90, 120, 150), Argb(230, 190, 40), Argb(30, 30, 30),
                            Argb(160, 170, 185), Argb(120, 110, 100), Argb(150, 180, 220)};
    const Vec3 centre{8900, 440, 8550};   // the start: (8900, 400, 5550), a quarter turn
    const std::string f = "vorrowstunt", dir = "levels/" + f;
    WriteArena(out, f, "Vorrow's Stunts!", 5000, 10, 2, vorrow, 210, 4, centre);
    const Vec3 start = centre + Vec3{0, -40, -3000};
    std::string inf = InfText("Vorrow's Stunts!", start, 0.25f, 4, vorrow, 2, 10000, start, 0.75f) + LevelMusicLines(f);
    inf = WithInfLine(inf, "NAME", "NAME \"Vorrow's Stunts!\"");
    inf = WithInfLine(inf, "MUSIC", "MUSIC \"levels\\vorrowstunt\\custom\\music\\\"");
    out.Text(dir + "/" + f + ".inf", inf);
    WriteLevelObjects(out, f, Shifted(StuntArenaStars(5000), centre), Shifted(ArenaPickupSpots(5000), centre));
}

// The race track of the custom-only data folder.
void WriteCustomOnlyTrack(Output& out)
{
    const CircuitDef fenmoor{"fenmoor", "Fenmoor Ring", 6800, 4400, 0.08f, 1.4f, 0.07f, 0.2f, 0.02f, 2.4f, 1000,
                             kThemes[0]};
    WriteCircuit(out, fenmoor, 140);
}

// A small custom circuit of the fixture levels (particle_fixture_levels.cpp).
const CircuitDef FixtureCircuit(const char* folder, const char* name, uint32_t seed)
{
    return CircuitDef{folder, name, 5200, 3600, 0.07f, 0.6f, 0.05f, 1.3f, 0.02f, 2.0f, 1000, kThemes[seed % 4]};
}

void WriteFixtureCircuit(Output& out, const char* folder, const char* name, uint32_t seed)
{
    WriteCircuit(out, FixtureCircuit(folder, name, seed), seed);
}

Vec3 FixtureCircuitPoint(float lapFraction)
{
    const std::vector<Sample> S = SampleCircuit(FixtureCircuit("", "", 0));
    return S[size_t(lapFraction * float(S.size())) % S.size()].c;
}

void GenerateLevels(Output& out)
{
    const CircuitDef circuits[] = {
        {"track_00", "Harbour Loop", 7000, 4500, 0.10f, 0.4f, 0.06f, 1.1f, 0.00f, 0.0f, 1000, kThemes[0]},
        {"track_01", "Brickyard Oval", 6000, 3200, 0.00f, 0.0f, 0.00f, 0.0f, 0.04f, 0.0f, 1000, kThemes[1]},
        {"track_02", "Kettle Bend", 7500, 5200, 0.12f, 1.3f, 0.08f, 0.3f, 0.03f, 2.0f, 1000, kThemes[2]},
        {"track_03", "Sandpit Sprint", 6500, 4000, 0.05f, 2.2f, 0.10f, 0.9f, 0.00f, 0.0f, 1050, kThemes[3]},
        {"track_04", "Orchard Run", 8500, 5000, 0.14f, 0.0f, 0.05f, 2.5f, 0.03f, 1.0f, 1000, kThemes[0]},
        {"track_05", "Quarry Ring", 7800, 6200, 0.06f, 0.8f, 0.11f, 1.8f, 0.02f, 0.5f, 1000, kThemes[3]},
        {"track_06", "Lantern Lane", 9000, 4600, 0.16f, 2.8f, 0.04f, 0.2f, 0.04f, 1.5f, 1000, kThemes[2]},
        {"track_07", "Pinewood Hook", 9500, 6500, 0.10f, 1.0f, 0.12f, 2.4f, 0.03f, 0.7f, 1000, kThemes[1]},
        {"track_08", "Cinder Works", 10500, 7000, 0.15f, 0.3f, 0.07f, 1.4f, 0.04f, 2.8f, 1000, kThemes[3]},
        {"track_09", "Marsh Chicane", 11000, 7500, 0.08f, 2.0f, 0.12f, 0.6f, 0.05f, 1.2f, 1000, kThemes[0]},
        {"track_10", "Copper Hill", 9000, 7000, 0.18f, 1.6f, 0.05f, 2.9f, 0.03f, 0.4f, 1000, kThemes[2]},
        {"track_11", "Tidewater", 10000, 6000, 0.07f, 0.5f, 0.10f, 2.1f, 0.06f, 1.9f, 1000, kThemes[1]},
        {"track_12", "Foundry Gate", 11500, 8000, 0.12f, 2.6f, 0.09f, 1.0f, 0.05f, 0.1f, 1000, kThemes[3]},
        {"track_20", "Glimvale", 18000, 11000, 0.12f, 0.7f, 0.08f, 1.7f, 0.04f, 2.3f, 1100, kNightTheme},
        // A custom track (level 21): the player settings scenario selects it.
        {"velmorin", "Velmorin", 8000, 5500, 0.09f, 1.9f, 0.07f, 0.4f, 0.03f, 2.6f, 1000, kThemes[2]},
    };
    uint32_t seed = 100;
    for (const auto& c : circuits) WriteCircuit(out, c, seed++);

    WriteArena(out, "stunts", "Stunt Yard", 7000, 12, 2, kThemes[1], 200, 6);
    // A speed-up pad across the yard's middle, 600 wide, giving 40 or 48
    // speed units turn about every 4 s.
    WriteLevelObjects(out, "stunts", StockStuntArenaStars(7000), ArenaPickupSpots(7000),
                      [] {
                          std::vector<OBJECT_FILE_RECORD> r = {StuntBallSpawner(7000),
                                                               LevelObjectFacing(9, {0, 0, -1500}, {0, 0, 1}, {60, 40, 48, 4})};
                          for (const OBJECT_FILE_RECORD& o : PlatformCrossingObjects()) r.push_back(o);
                          return r;
                      }());
    {
        std::vector<TRIGGER_FILE_RECORD> stuntTriggers = {StuntReleaseGate(7000)};
        for (const TRIGGER_FILE_RECORD& box : StuntPutBackBoxes(7000, 12)) stuntTriggers.push_back(box);
        ks::ByteWriter w;
        WriteTriggerFile(w, stuntTriggers);
        out.Bytes("levels/stunts/stunts.tri", w);
    }
    const char* arenas[4][2] = {{"track_16", "Crate Pit"}, {"track_17", "Tin Bowl"}, {"track_18", "Garden Court"}, {"track_19", "Boiler Room"}};
    for (int i = 0; i < 4; ++i) {
        WriteArena(out, arenas[i][0], arenas[i][1], 4000 + 600 * float(i), 8 + 2 * i, 1, kThemes[i], 300 + uint32_t(i), 4 + i);
        // The battle star starts in the middle, ringed by pickups.
        WriteLevelObjects(out, arenas[i][0], {{0, -50, 0}},
                          BattleArenaPickupSpots(4000 + 600 * float(i), 300 + uint32_t(i), 4 + i));
    }
    WriteFrontendRoom(out);
    WriteArena(out, "intro", "Intro Sequence", 5000, 16, 0, kThemes[0], 500, 0);
    WriteIntroPath(out);
    WriteHollendune(out);
    WriteWrenhoodFrontends(out);
    WriteMarlowisk(out);
    WriteVorrowStunt(out);
}

} // namespace content
