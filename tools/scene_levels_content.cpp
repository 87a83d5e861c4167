// The levels that stress the scene and collision code, each small and
// playable: Glenhallow's cobbled market (a collision set past 32,767
// polygons), the Fairground's stalls and carousels (383 track instances and
// over a hundred animated horses), the Garden Pavilion (a mirror pool,
// polished steel, glass and ripple water in front of the start), the Museum
// (galleries hidden from the entrance hall by visibility zones), Corvelline
// and Ospel (circuits with texture pages 6 and 8, track-addressed on
// Corvelline only), Steamworks' puddle, the Roof Drop pad (its floor at world
// y 100) and the car Trail Skorrel (one hull of 48 planes and 19 spheres).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "content_generator.h"
#include "level/instance_file_format.h"
#include "level/object_file_format.h"
#include "level/visibox_file_format.h"
#include "level_builders.h"
#include "platform/maths.h"
#include "scene_levels_content.h"

namespace content {
namespace {

std::vector<uint8_t> ReadBack(const Output& out, const std::string& rel)
{
    std::ifstream in(out.Root() / rel, std::ios::binary);
    if (!in) throw std::runtime_error("scene levels: cannot read back " + rel);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadBackText(const Output& out, const std::string& rel)
{
    const std::vector<uint8_t> bytes = ReadBack(out, rel);
    return std::string(bytes.begin(), bytes.end());
}

// A page of soft stripes in two colours, for the extra texture pages.
Image StripePage(uint32_t a, uint32_t b, uint32_t seed)
{
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool band = ((x + y) / 32) % 2 != 0;
            img.Set(x, y, Shade(band ? a : b, 0.85f + 0.3f * ValueNoise(float(x) / 8, float(y) / 8, seed)));
        }
    return img;
}

// ---- Glenhallow ---------------------------------------------------------------------------

// A square market of cobbles, each its own polygon, walled on four sides:
// 181 x 181 cobbles and 33 wall panels a side make the world's collision set
// exactly kGlenhallowWorldPolys, past the 32,767 a 16-bit index could hold.
void AddGlenhallowMarket(LevelGeometry& geo)
{
    const float half = kGlenhallowCobbles * kGlenhallowCobble * 0.5f;
    for (int j = 0; j < kGlenhallowCobbles; ++j) {
        MeshBuilder& m = geo.Chunk();
        m.material = kSurfaceRoad;
        for (int i = 0; i < kGlenhallowCobbles; ++i) {
            const float x0 = -half + kGlenhallowCobble * float(i), z0 = -half + kGlenhallowCobble * float(j);
            const float x1 = x0 + kGlenhallowCobble, z1 = z0 + kGlenhallowCobble;
            const float n = HashUnit(uint32_t(i), uint32_t(j), 77);
            const uint32_t c = Shade(Argb(196, 188, 176), 0.82f + 0.3f * n);
            m.Quad({x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}, kUp, (i + j) % 7 == 0 ? kKerb : kAsphalt, c, 0);
        }
    }
    geo.Close();
    const Vec3 corners[4] = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    const Vec3 up{0, -kGlenhallowWallHeight, 0};
    for (int s = 0; s < 4; ++s) {
        MeshBuilder& m = geo.Chunk();
        m.material = kSurfaceWall;
        const Vec3 a = corners[s], b = corners[(s + 1) % 4];
        const Vec3 inward = Normalise((a + b) * -0.5f);
        for (int k = 0; k < kGlenhallowWallPanels; ++k) {
            const Vec3 p0 = a + (b - a) * (float(k) / kGlenhallowWallPanels);
            const Vec3 p1 = a + (b - a) * (float(k + 1) / kGlenhallowWallPanels);
            m.Quad(p0, p1, p1 + up, p0 + up, inward, kWall, Shade(Argb(200, 186, 160), k % 2 ? 0.92f : 1.0f), 0);
        }
        geo.Close();
    }
    if (geo.collision.size() != size_t(kGlenhallowWorldPolys))
        throw std::runtime_error("Glenhallow's collision set is not " + std::to_string(kGlenhallowWorldPolys));
}

void WriteGlenhallow(Output& out)
{
    const std::string f = "glenhallow", dir = "levels/" + f;
    const LevelTheme theme{Argb(120, 112, 104), Argb(96, 130, 70), Argb(200, 70, 50), Argb(236, 230, 220),
                           Argb(190, 176, 150), Argb(150, 104, 70), Argb(190, 200, 210)};
    LevelGeometry geo;
    AddGlenhallowMarket(geo);
    const float half = kGlenhallowCobbles * kGlenhallowCobble * 0.5f;
    AddGround(geo, -half - 4096, -half - 4096, half + 4096, half + 4096, Argb(140, 160, 130), 6.0f);
    // Small cells keep the cobbles a car tests to a few hundred.
    WriteWorldAndCollision(out, dir, f, geo, nullptr, 256.0f);
    const Vec3 start{0, -40, -half * 0.5f};
    out.Text(dir + "/" + f + ".inf",
             InfText("Glenhallow Market", start, 0.0f, 4, theme, 1, 12000, start, 0.5f) + LevelMusicLines(f));
    out.Bmp24(dir + "/" + f + "a.bmp", MakeLevelPage(theme, 720));
    // Tyre stacks round the market's middle, every one solid: their polygons
    // follow the world's in the collision grid.
    WriteTracksideModels(out, dir);
    std::vector<FIN_RECORD> props;
    for (int k = 0; k < 12; ++k) {
        const float a = 2 * kPi * float(k) / 12;
        const Vec3 side{std::cos(a), 0, std::sin(a)}, fwd{-std::sin(a), 0, std::cos(a)};
        props.push_back(Placement("TYRES", side * 1400.0f, side, fwd, 1));
    }
    props.push_back(Placement("TYRES", start + Vec3{0, 40, 700}, {1, 0, 0}, {0, 0, 1}, 1));
    ks::ByteWriter fin;
    WriteFinFile(fin, props);
    out.Bytes(dir + "/" + f + ".fin", fin);
    WriteLights(out, dir, f, {Lamp({0, -900, 0}, 6000, 120, 115, 100)});
    WriteLevelObjects(out, f, {}, ArenaPickupSpots(3000));
}

// ---- Fairground (track_21) ------------------------------------------------------------------

// Each carousel is one animation slot: its deck turns (bone 0) and twelve
// horses ride it (bones 1..12), each bobbing up and down on its pole.
std::string FairgroundAnimations()
{
    std::string text = "; Fairground: carousels of bobbing horses\nMODEL 1 \"deck\"\nMODEL 2 \"horse\"\n\n";
    char line[160];
    for (int slot = 1; slot <= kFairgroundCarousels; ++slot) {
        std::snprintf(line, sizeof line, "ANIMATION\nSlot %d\nMode 0\nBONE\nBoneID 0\nModelID 1\n}\n", slot);
        text += line;
        for (int h = 1; h <= kFairgroundHorses; ++h) {
            const float a = 2 * kPi * float(h - 1) / kFairgroundHorses;
            std::snprintf(line, sizeof line,
                          "BONE\nBoneID %d\nParent 0\nModelID 2\nOffsetTranslation %.1f -%d %.1f\n"
                          "OffsetRotationAxis 0 1 0\nOffsetRotationAmount %.1f\n}\n",
                          h, double(200 * std::cos(a)), 40 + 20 * (h % 2), double(200 * std::sin(a)),
                          double(-360.0f * float(h - 1) / kFairgroundHorses));
            text += line;
        }
        // Half a turn while every horse rises, half a turn while it sinks.
        for (int half = 0; half < 2; ++half) {
            std::snprintf(line, sizeof line, "KEYFRAME\nTime %.1f\nBoneID 0\nRotationAxis 0 1 0\nRotationAmount 180\n",
                          double(3.0f + 0.5f * float(slot % 3)));
            text += line;
            for (int h = 1; h <= kFairgroundHorses; ++h) {
                const int rise = (h % 2 == half) ? 40 : -40;
                std::snprintf(line, sizeof line, "BoneID %d\nTranslation 0 %d 0\n", h, -rise);
                text += line;
            }
        }
        text += "\n";
    }
    return text;
}

void WriteFairgroundModels(Output& out, const std::string& custom)
{
    MeshBuilder deck;
    const int sides = 12;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * kPi * float(i) / sides, a1 = 2 * kPi * float(i + 1) / sides;
        const Vec3 p0{260 * std::cos(a0), -20, 260 * std::sin(a0)}, p1{260 * std::cos(a1), -20, 260 * std::sin(a1)};
        Vec3 tri[3] = {p1, p0, Vec3{0, -20, 0}};
        const float uv[3][2] = {{kChecker.u0, kChecker.v0}, {kChecker.u1, kChecker.v0}, {kChecker.u0, kChecker.v1}};
        deck.Face(tri, 3, kUp, uv, i % 2 ? Argb(230, 60, 60) : Argb(245, 235, 220), 0, 0, false);
        deck.Quad(p0, p1, p1 + Vec3{0, 20, 0}, p0 + Vec3{0, 20, 0}, Normalise(p0 + p1), kWall, Argb(200, 160, 60), 0,
                  false);
    }
    deck.Box({-12, -260, -12}, {12, -20, 12}, kPlanks, Argb(230, 200, 90), 0, false);
    deck.Box({-240, -280, -240}, {240, -260, 240}, kChecker, Argb(220, 70, 70), 0, false);
    WriteCustomModel(out, custom + "deck", deck);
    MeshBuilder horse;
    horse.Box({-3, -200, -3}, {3, 0, 3}, kPlanks, Argb(240, 220, 120), 0, false);
    horse.Box({-12, -70, -34}, {12, -40, 34}, kPlanks, Argb(250, 250, 245), 0, false);
    horse.Box({-8, -100, 24}, {8, -60, 40}, kPlanks, Argb(250, 250, 245), 0, false);
    WriteCustomModel(out, custom + "horse", horse);
}

void WriteFairground(Output& out)
{
    const std::string f = "track_21", dir = "levels/" + f, custom = dir + "/custom/";
    out.Text(custom + "custom_animations.txt", FairgroundAnimations());
    WriteFairgroundModels(out, custom);

    // The carousels stand in the infield, a ring of them round its middle.
    std::vector<OBJECT_FILE_RECORD> records;
    {
        const std::vector<uint8_t> bytes = ReadBack(out, dir + "/" + f + ".fob");
        ks::ByteReader r(bytes);
        const char* error = nullptr;
        if (!ReadObjectFile(r, records, &error)) throw std::runtime_error("scene levels: track_21.fob");
    }
    std::vector<Vec3> carousels;
    for (int k = 0; k < kFairgroundCarousels; ++k) {
        const float a = 2 * kPi * float(k) / kFairgroundCarousels;
        const Vec3 at = k == 0 ? Vec3{0, 0, 0} : Vec3{1300 * std::cos(a), 0, 800 * std::sin(a)};
        carousels.push_back(at);
        OBJECT_FILE_RECORD r = LevelObject(76, at);
        r.params[0] = k + 1;
        r.params[1] = k * 3;   // tenths of a second late, so they turn out of step
        records.push_back(r);
    }
    ks::ByteWriter fob;
    WriteObjectFile(fob, records);
    out.Bytes(dir + "/" + f + ".fob", fob);

    // The circuit's trackside props, then bunting posts round every carousel
    // until the fairground holds kFairgroundInstances.
    std::vector<FIN_RECORD> props;
    {
        const std::vector<uint8_t> bytes = ReadBack(out, dir + "/" + f + ".fin");
        ks::ByteReader r(bytes);
        if (!ReadFinFile(r, props)) throw std::runtime_error("scene levels: track_21.fin");
    }
    for (int k = 0; props.size() < size_t(kFairgroundInstances); ++k) {
        const Vec3 c = carousels[size_t(k) % carousels.size()];
        const int ring = k / int(carousels.size());
        const float a = 2 * kPi * float(ring) / 44.0f;
        const Vec3 side{std::cos(a), 0, std::sin(a)}, fwd{-std::sin(a), 0, std::cos(a)};
        FIN_RECORD post = Placement("MARKER", c + side * 340.0f, side, fwd, 0);
        if (ring % 2) {
            post.flags = 0x10;
            post.red = int8_t(40 * ((ring / 2) % 3) - 40);
            post.green = -30;
            post.blue = int8_t(60 - 40 * ((ring / 2) % 3));
        }
        props.push_back(post);
    }
    ks::ByteWriter fin;
    WriteFinFile(fin, props);
    out.Bytes(dir + "/" + f + ".fin", fin);
}

// ---- Steamworks' puddle (track_22) ----------------------------------------------------------

// The road faces a car reaches first after the line (its first eighth of a
// lap) turn to the wet material whose dust row sprays water.
void WriteSteamworksPuddle(Output& out)
{
    const std::string rel = "levels/track_22/track_22.ncp";
    const std::vector<uint8_t> bytes = ReadBack(out, rel);
    ks::ByteReader r(bytes);
    std::vector<COLL_POLY_RECORD> polys;
    COLL_GRID_DATA grid;
    bool hasGrid = false;
    if (!ReadCollisionFileData(r, polys, grid, hasGrid) || !hasGrid) throw std::runtime_error("scene levels: " + rel);
    const Vec3 wet = FixtureCircuitPoint(0.06f);
    int turned = 0;
    for (COLL_POLY_RECORD& p : polys) {
        if (p.material != kSurfaceRoad || !(p.plane.n[1] < -0.99f)) continue;
        const float cx = (p.box.xmin + p.box.xmax) * 0.5f - wet.x, cz = (p.box.zmin + p.box.zmax) * 0.5f - wet.z;
        if (cx * cx + cz * cz > 700.0f * 700.0f) continue;
        p.material = kSurfaceWet;
        ++turned;
    }
    if (turned == 0) throw std::runtime_error("scene levels: no road for Steamworks' puddle");
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, &grid);
    out.Bytes(rel, w);
}

// ---- Garden Pavilion and the Museum ----------------------------------------------------------

// A polished steel plinth (environment-mapped top and sides) with its collision.
void AddSteelPlinth(MeshBuilder& m, Vec3 c, float half, float height)
{
    const Vec3 a{c.x - half, -height, c.z - half}, b{c.x + half, 0, c.z + half};
    const uint16_t env = WORLD_POLY_ENVMAP;
    const uint32_t steel = Argb(200, 206, 214);
    m.material = kSurfaceWall;
    m.Quad({a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z}, kUp, kWall, steel, 0, true, env);
    m.Quad({a.x, 0, a.z}, {b.x, 0, a.z}, {b.x, a.y, a.z}, {a.x, a.y, a.z}, {0, 0, -1}, kWall, steel, 0, true, env);
    m.Quad({b.x, 0, b.z}, {a.x, 0, b.z}, {a.x, a.y, b.z}, {b.x, a.y, b.z}, {0, 0, 1}, kWall, steel, 0, true, env);
    m.Quad({a.x, 0, b.z}, {a.x, 0, a.z}, {a.x, a.y, a.z}, {a.x, a.y, b.z}, {-1, 0, 0}, kWall, steel, 0, true, env);
    m.Quad({b.x, 0, a.z}, {b.x, 0, b.z}, {b.x, a.y, b.z}, {b.x, a.y, a.z}, {1, 0, 0}, kWall, steel, 0, true, env);
}

// A pane of tinted glass standing on the floor, seen from both sides.
void AddGlassPane(MeshBuilder& m, Vec3 a, Vec3 b, float height)
{
    const uint16_t glass = WORLD_POLY_TRANSLUCENT | WORLD_POLY_ENVMAP | 0x2;
    const Vec3 up{0, -height, 0};
    const Vec3 normal = Normalise(Cross(b - a, up));
    m.Quad(a, b, b + up, a + up, normal, kWall, Argb(170, 205, 230, 110), 0, false, glass);
}

constexpr MirrorFloor kGardenPool{"garden", -900, 900, -700, 900, 0};

void WriteGarden(Output& out)
{
    const LevelTheme theme{Argb(110, 108, 100), Argb(84, 150, 76), Argb(230, 150, 190), Argb(250, 246, 240),
                           Argb(205, 200, 188), Argb(150, 116, 84), Argb(196, 222, 236)};
    ArenaExtras extras;
    extras.mirror = &kGardenPool;
    extras.addGeometry = [](LevelGeometry& geo) {
        MeshBuilder& m = geo.Chunk();
        for (int k = 0; k < 4; ++k) {
            const float x = -1200.0f + 800.0f * float(k);
            AddSteelPlinth(m, {x, 0, 1300}, 110, 180 + 60 * float(k % 2));
        }
        AddGlassPane(m, {-700, 0, -500}, {-200, 0, -300}, 260);
        AddGlassPane(m, {200, 0, -300}, {700, 0, -500}, 260);
        AddGlassPane(m, {-500, 0, 1000}, {500, 0, 1000}, 200);
    };
    WriteArena(out, "garden", "Garden Pavilion", 3000, 8, 1, theme, 730, 0, {}, &extras);
    // Ripple water (row 0) in front of the start, on the grass past the pool.
    WriteLevelObjects(out, "garden", {}, ArenaPickupSpots(3000),
                      {LevelObjectFacing(69, {0, -2, -1000}, {0, 0, 1}, {0})});
}

constexpr MirrorFloor kMuseumHall{"museum", -2600, 2600, -2900, 200, 0};

void WriteMuseum(Output& out)
{
    const LevelTheme theme{Argb(150, 146, 140), Argb(120, 120, 110), Argb(180, 40, 40), Argb(235, 235, 230),
                           Argb(214, 206, 190), Argb(140, 96, 64), Argb(200, 196, 190)};
    ArenaExtras extras;
    extras.mirror = &kMuseumHall;
    extras.addGeometry = [](LevelGeometry& geo) {
        // The entrance hall's display cases: steel plinths under glass.
        {
            MeshBuilder& m = geo.Chunk();
            for (float x : {-1500.0f, 1500.0f}) {
                AddSteelPlinth(m, {x, 0, -1200}, 120, 150);
                AddGlassPane(m, {x - 140, -150, -1340}, {x + 140, -150, -1340}, 160);
                AddGlassPane(m, {x + 140, -150, -1060}, {x - 140, -150, -1060}, 160);
            }
        }
        geo.Close();
        // The partition between the hall and the galleries, a doorway in its middle.
        {
            MeshBuilder& m = geo.Chunk();
            m.material = kSurfaceWall;
            const Vec3 up{0, -420, 0};
            for (const auto& span : {std::pair<float, float>{-3400, -400}, std::pair<float, float>{400, 3400}}) {
                const Vec3 a{span.first, 0, kMuseumPartitionZ}, b{span.second, 0, kMuseumPartitionZ};
                m.Quad(a, b, b + up, a + up, {0, 0, -1}, kWall, Argb(225, 218, 200), 0);
                m.Quad(b + Vec3{0, 0, 40}, a + Vec3{0, 0, 40}, a + up + Vec3{0, 0, 40}, b + up + Vec3{0, 0, 40},
                       {0, 0, 1}, kWall, Argb(225, 218, 200), 0);
            }
        }
        geo.Close();
        // The galleries: rows of exhibits, each a chunk of its own inside the
        // hidden zone.
        for (int row = 0; row < 3; ++row) {
            MeshBuilder& m = geo.Chunk();
            m.material = kSurfaceWood;
            for (int k = 0; k < 5; ++k) {
                const float x = -2000.0f + 1000.0f * float(k), z = 1300.0f + 600.0f * float(row);
                m.Box({x - 120, -200 - 40 * float(k % 3), z - 120}, {x + 120, 0, z + 120}, kPlanks,
                      Shade(Argb(200, 170, 130), 0.8f + 0.1f * float(row)), 0);
            }
            geo.Close();
        }
    };
    WriteArena(out, "museum", "Museum Galleries", 3500, 8, 1, theme, 740, 0, {}, &extras);
    // The entrance hall (the camera zone) hides the galleries past the
    // partition (the cube zone), and they hide the hall.
    std::vector<VISIBOX_RECORD> boxes;
    const auto add = [&](uint8_t flags, uint8_t id, float z0, float z1) {
        VISIBOX_RECORD b{};
        b.flags = flags;
        b.id = id;
        b.xmin = -4000; b.xmax = 4000; b.ymin = -5000; b.ymax = 5000; b.zmin = z0; b.zmax = z1;
        boxes.push_back(b);
    };
    add(VISIBOX_CAMERA, 0, -4000, kMuseumPartitionZ - 300);
    add(VISIBOX_CUBE, 0, kMuseumPartitionZ + 200, 4000);
    ks::ByteWriter w;
    WriteVisiboxFile(w, boxes);
    out.Bytes("levels/museum/museum.vis", w);
}

// ---- Corvelline and Ospel --------------------------------------------------------------------

void WriteTrackPages(Output& out)
{
    WriteFixtureCircuit(out, "corvelline", "Corvelline", 750);
    WriteFixtureCircuit(out, "ospel", "Ospel", 751);
    for (const char* f : {"corvelline", "ospel"}) {
        const std::string dir = std::string("levels/") + f + "/" + f;
        out.Bmp24(dir + "i.bmp", StripePage(Argb(90, 120, 200), Argb(230, 230, 240), 752));
    }
    // Corvelline's pages 6 and 8 are addressed as track textures (they repeat).
    const std::string inf = "levels/corvelline/corvelline.inf";
    out.Text(inf, ReadBackText(out, inf) + "TEXTUREPROPS 6 0 1 0\nTEXTUREPROPS 8 0 1 0\n");
}

// ---- Roof Drop and Trail Skorrel --------------------------------------------------------------

void WriteRoofDrop(Output& out)
{
    const LevelTheme theme{Argb(96, 96, 100), Argb(100, 120, 90), Argb(240, 200, 40), Argb(30, 30, 30),
                           Argb(170, 170, 175), Argb(130, 110, 90), Argb(180, 190, 200)};
    WriteArena(out, "roofdrop", "Roof Drop Pad", 2500, 8, 1, theme, 760, 0, {0, kRoofDropFloorY, 0});
}

// One convex hull round the stock box: 4 bands of 12 planes, each through
// the corner of the box farthest along its normal, so that the whole box
// (and every sphere centre in it) lies inside.
HULL_DATA SkorrelHull(float w, float ymin, float ymax, float L)
{
    HULL_DATA hull;
    for (int i = 0; i < 8; ++i) {
        hull.vertices.push_back((i & 1) ? w : -w);
        hull.vertices.push_back((i & 2) ? ymax : ymin);
        hull.vertices.push_back((i & 4) ? L : -L);
    }
    const float cy = (ymin + ymax) * 0.5f, h = (ymax - ymin) * 0.5f;
    const float bands[4] = {-1.05f, -0.35f, 0.35f, 1.05f};
    for (float lat : bands)
        for (int k = 0; k < 12; ++k) {
            const float lon = 2 * kPi * (float(k) + 0.5f) / 12;
            const float n[3] = {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            const float support = w * std::fabs(n[0]) + h * std::fabs(n[1]) + L * std::fabs(n[2]);
            hull.planes.push_back({{n[0], n[1], n[2]}, -(n[1] * cy + support)});
        }
    return hull;
}

// Eight spheres under the chassis, two at the bumpers and nine on the roof,
// on which it rests upside down.
std::vector<HULL_SPHERE> SkorrelSpheres(float w, float ymin, float ymax, float L)
{
    std::vector<HULL_SPHERE> spheres;
    const float r = std::min(w * 0.45f, 12.0f);
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 4; ++k)
            spheres.push_back({(side ? 1 : -1) * w * 0.5f, ymax - r * 0.9f, -L + r + (2 * L - 2 * r) * float(k) / 3, r});
    spheres.push_back({0, (ymin + ymax) * 0.5f, L - r, r});
    spheres.push_back({0, (ymin + ymax) * 0.5f, -L + r, r});
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            spheres.push_back({w * 0.5f * float(i - 1), ymin + r * 1.25f, L * 0.5f * float(k - 1), r});
    return spheres;
}

void WriteSkorrel(Output& out)
{
    const std::string dir = "cars/skorrel/";
    std::string text = WriteCustomCarFolder(out, dir, 0, "Trail Skorrel");
    std::vector<HULL_DATA> hulls;
    std::vector<HULL_SPHERE> spheres;
    {
        const std::vector<uint8_t> bytes = ReadBack(out, dir + "hull.hul");
        ks::ByteReader r(bytes);
        if (!ReadHullFileData(r, hulls, spheres) || hulls.size() != 1) throw std::runtime_error("scene levels: hull");
    }
    // The stock box hull's planes: +x at -w, +y (down) at -ymax, -y at ymin, +z at -L.
    float w = 0, ymin = 0, ymax = 0, L = 0;
    for (const COLL_PLANE_RECORD& p : hulls[0].planes) {
        if (p.n[0] > 0.5f) w = -p.d;
        if (p.n[1] > 0.5f) ymax = -p.d;
        if (p.n[1] < -0.5f) ymin = p.d;
        if (p.n[2] > 0.5f) L = -p.d;
    }
    ks::ByteWriter hw;
    WriteHullFile(hw, {SkorrelHull(w, ymin, ymax, L)}, SkorrelSpheres(w, ymin, ymax, L));
    out.Bytes(dir + "hull.hul", hw);
    const size_t at = text.find("CPUSELECTABLE");
    if (at == std::string::npos) throw std::runtime_error("scene levels: car parameters without CPUSELECTABLE");
    text.replace(at, text.find('\n', at) - at + 1, "CPUSELECTABLE FALSE\n");
    out.Text(dir + "parameters.txt", text);
}

} // namespace

void WriteSceneLevels(Output& out)
{
    WriteGlenhallow(out);
    WriteFairground(out);
    WriteSteamworksPuddle(out);
    WriteGarden(out);
    WriteMuseum(out);
    WriteTrackPages(out);
    WriteRoofDrop(out);
    WriteSkorrel(out);
}

} // namespace content
