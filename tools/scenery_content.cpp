#include "scenery_content.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "level/world_file_format.h"
#include "mesh_builder.h"
#include "physics/collision_file_format.h"
#include "platform/maths.h"

namespace content {
namespace {

constexpr UvRect kWhole{0, 0, 1, 1};

void WriteModel(Output& out, const std::string& path, const std::vector<WORLD_POLY_RECORD>& polys,
                const std::vector<WORLD_VERTEX_RECORD>& vertices)
{
    ks::ByteWriter w;
    WriteModelFile(w, {MODEL_LOD_DATA{polys, vertices}});
    out.Bytes(path, w);
}

// A planet: a banded ball of radius r about its origin.
MeshBuilder Planet(float r, uint32_t a, uint32_t b)
{
    MeshBuilder m;
    const int slices = 14, stacks = 8;
    auto P = [&](int i, int j) {
        const float th = 2 * kPi * float(i) / float(slices), ph = kPi * float(j) / float(stacks);
        return Vec3{r * std::sin(ph) * std::cos(th), -r * std::cos(ph), r * std::sin(ph) * std::sin(th)};
    };
    float uv[3][2] = {};
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const Vec3 p0 = P(i, j), p1 = P(i + 1, j), p2 = P(i + 1, j + 1), p3 = P(i, j + 1);
            const Vec3 mid = Normalise((p0 + p1 + p2 + p3) * 0.25f);
            const uint32_t c = (j % 3 == 1) ? b : a;
            if (j == 0) { const Vec3 t[3] = {p0, p2, p3}; m.Face(t, 3, mid, uv, c, -1, 0, false); }
            else if (j == stacks - 1) { const Vec3 t[3] = {p0, p1, p2}; m.Face(t, 3, mid, uv, c, -1, 0, false); }
            else m.Quad(p0, p1, p2, p3, mid, kWhole, c, -1, false);
        }
    return m;
}

// The dragon's body on its belly, head to -x (+y is down; the feet stand
// 200 below the origin): a long trunk, four legs, a tail, a neck reaching
// down to the head, and a crest of plates. Textured with its skin, page 0
// (the init adds 98). Every face also collides.
MeshBuilder DragonBody(std::vector<COLL_POLY_RECORD>& collision)
{
    MeshBuilder m;
    m.collision = &collision;
    const uint32_t green = Argb(70, 150, 80), dark = Argb(40, 100, 60), belly = Argb(190, 170, 90);
    m.Box({-300, -560, -260}, {420, -160, 260}, kWhole, green, 0);           // trunk
    m.Box({-260, -160, -200}, {380, -100, 200}, kWhole, belly, 0);           // belly
    for (float x : {-220.0f, 280.0f})
        for (float z : {-240.0f, 170.0f}) m.Box({x, -200, z}, {x + 90, 200, z + 70}, kWhole, dark, 0);   // legs
    m.Box({420, -460, -110}, {620, -300, 110}, kWhole, green, 0);            // tail
    m.Box({620, -380, -60}, {750, -280, 60}, kWhole, dark, 0);
    m.Box({-420, -520, -110}, {-300, -180, 110}, kWhole, green, 0);          // neck
    m.Box({-480, -240, -100}, {-380, 120, 100}, kWhole, green, 0);           // neck down to the head
    for (int k = 0; k < 5; ++k) {                                              // crest
        const float x = -260 + 130 * float(k);
        m.Box({x, -800 + 40 * float(k % 2), -20}, {x + 80, -560, 20}, kWhole, dark, 0);
    }
    return m;
}

// The dragon's head as two frames of one mesh: the upper jaw and skull stay,
// the lower jaw hinges at its back; `open` 0 shut, 1 open. The mouth opens
// around (-494, 208, 96) in the head's axes (the fire starts there).
void DragonHead(float open, std::vector<WORLD_POLY_RECORD>& polys, std::vector<WORLD_VERTEX_RECORD>& vertices)
{
    MeshBuilder m;
    const uint32_t red = Argb(170, 60, 40), teeth = Argb(240, 235, 210), jaw = Argb(130, 45, 30);
    m.Box({-600, 90, -40}, {-400, 200, 230}, kWhole, red, 0, false);          // skull and upper jaw
    m.Box({-600, 200, -20}, {-580, 212, 210}, kWhole, teeth, -1, false);
    m.Box({-450, 40, -30}, {-420, 90, 10}, kWhole, red, -1, false);           // horns
    m.Box({-450, 40, 180}, {-420, 90, 220}, kWhole, red, -1, false);
    const size_t lowerFrom = m.vertices.size();
    m.Box({-600, 200, -30}, {-410, 250, 220}, kWhole, jaw, 0, false);         // lower jaw
    // Open: the lower jaw turns 25 degrees about its back edge (x -410, y 200).
    const float a = open * 25.0f * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
    for (size_t i = lowerFrom; i < m.vertices.size(); ++i) {
        WORLD_VERTEX_RECORD& v = m.vertices[i];
        const float dx = v.pos[0] + 410.0f, dy = v.pos[1] - 200.0f;
        v.pos[0] = -410.0f + dx * c + dy * s;
        v.pos[1] = 200.0f - dx * s + dy * c;
        const float nx = v.normal[0], ny = v.normal[1];
        v.normal[0] = nx * c + ny * s;
        v.normal[1] = -nx * s + ny * c;
    }
    polys = m.polys;
    vertices = m.vertices;
}

// A flat water surface of nx x nz quads over x0..x1, z0..z1 at height 0,
// its vertices shared so that the wave water bends it without cracks.
void WaterSurface(Output& out, const std::string& path, float x0, float z0, float x1, float z1, int nx, int nz)
{
    std::vector<WORLD_POLY_RECORD> polys;
    std::vector<WORLD_VERTEX_RECORD> vertices;
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i)
            vertices.push_back({{x0 + (x1 - x0) * float(i) / float(nx), 0.0f, z0 + (z1 - z0) * float(j) / float(nz)},
                                {0.0f, -1.0f, 0.0f}});
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            WORLD_POLY_RECORD p{};
            p.flags = WORLD_POLY_QUAD | WORLD_POLY_TRANSLUCENT;
            p.texture = -1;
            const int a = j * (nx + 1) + i;
            const int corners[4] = {a, a + 1, a + nx + 2, a + nx + 1};
            for (int k = 0; k < 4; ++k) {
                p.vertex[k] = uint16_t(corners[k]);
                p.colour[k] = Argb(70, 130, 210, 160);
                const WORLD_VERTEX_RECORD& v = vertices[size_t(corners[k])];
                p.uv[k][0] = (v.pos[0] - x0) / (x1 - x0);
                p.uv[k][1] = (v.pos[2] - z0) / (z1 - z0);
            }
            polys.push_back(p);
        }
    WriteModel(out, path, polys, vertices);
}

// The sun's flare: a soft disc with rays, black (transparent) around it.
Image SunFlare()
{
    Image img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float dx = (float(x) - 63.5f) / 64.0f, dy = (float(y) - 63.5f) / 64.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float angle = std::atan2(dy, dx);
            float glow = std::max(0.0f, 1.0f - r);
            glow = glow * glow + 0.25f * std::max(0.0f, 1.0f - r * 1.3f) * std::pow(std::fabs(std::cos(4 * angle)), 8.0f);
            const float v = std::min(1.0f, glow * 1.4f);
            img.Set(x, y, Argb(int(255 * v), int(230 * v), int(160 * v)));
        }
    return img;
}

// The dragon's skin: scales in two greens with darker rims.
Image DragonSkin()
{
    Image img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const int row = y / 12;
            const float fx = std::fmod(float(x) + (row % 2 ? 8.0f : 0.0f), 16.0f) - 8.0f;
            const float fy = float(y % 12) - 4.0f;
            const float d = std::sqrt(fx * fx + fy * fy * 1.6f) / 8.0f;
            const float shade = d > 0.85f ? 0.55f : 0.8f + 0.2f * HashUnit(uint32_t(x / 16), uint32_t(row));
            img.Set(x, y, Shade(Argb(90, 170, 80), shade));
        }
    return img;
}

// Water: blue with soft light streaks, never black (black is transparent).
Image Water(uint32_t seed, uint32_t base)
{
    Image img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float n = ValueNoise(float(x) / 16.0f, float(y) / 16.0f, seed);
            const float streak = 0.5f + 0.5f * std::sin(float(x) * 0.2f + n * 6.0f);
            img.Set(x, y, Shade(base, 0.7f + 0.3f * streak));
        }
    return img;
}

} // namespace

void GenerateSceneryContent(Output& out)
{
    // Planets 01..11 (stock rows 2..12): growing sizes, each in its own colours.
    const uint32_t colours[11][2] = {
        {Argb(200, 90, 60), Argb(160, 70, 50)},   {Argb(90, 140, 220), Argb(220, 230, 240)},
        {Argb(210, 180, 120), Argb(170, 140, 90)}, {Argb(120, 200, 140), Argb(80, 150, 110)},
        {Argb(230, 210, 170), Argb(200, 160, 110)}, {Argb(150, 150, 160), Argb(110, 110, 120)},
        {Argb(240, 160, 80), Argb(200, 110, 60)},  {Argb(100, 110, 200), Argb(70, 80, 160)},
        {Argb(200, 120, 180), Argb(150, 90, 140)}, {Argb(170, 220, 220), Argb(120, 180, 190)},
        {Argb(230, 230, 200), Argb(180, 180, 150)},
    };
    for (int k = 0; k < 11; ++k) {
        char path[40];
        std::snprintf(path, sizeof path, "models/planet%02d.m", k + 1);
        const MeshBuilder planet = Planet(120.0f + 45.0f * float(k), colours[k][0], colours[k][1]);
        WriteModel(out, path, planet.polys, planet.vertices);
    }

    std::vector<COLL_POLY_RECORD> collision;
    const MeshBuilder body = DragonBody(collision);
    WriteModel(out, "models/dragon.m", body.polys, body.vertices);
    ks::ByteWriter coll;
    WriteCollisionFile(coll, collision, nullptr);
    out.Bytes("models/dragon.ncp", coll);
    std::vector<WORLD_POLY_RECORD> polys;
    std::vector<WORLD_VERTEX_RECORD> shut, open;
    DragonHead(0.0f, polys, shut);
    WriteModel(out, "models/dragonhead.m", polys, shut);
    // The head's frame files: the closed and the open mouth, in the model layout.
    WriteModel(out, "models/dragonhead_shut.m", polys, shut);
    DragonHead(1.0f, polys, open);
    WriteModel(out, "models/dragonhead_open.m", polys, open);

    // Water surfaces. Each fits the ripple rows that use it: row 3 (water4)
    // at most 33 cells high, row 4 (water5) at most 65 wide; row 2's model
    // (water3) holds the fountain's cell (17, 63).
    WaterSurface(out, "models/water1.m", -200, -150, 200, 150, 8, 6);     // 128 x 96
    WaterSurface(out, "models/water2.m", -300, -300, 300, 300, 10, 10);   // 128 x 128
    WaterSurface(out, "models/water3.m", -500, -300, 500, 300, 12, 8);    // 128 x 76
    WaterSurface(out, "models/water4.m", -600, -150, 600, 150, 12, 4);    // 128 x 32
    WaterSurface(out, "models/water5.m", -250, -500, 250, 500, 6, 12);    // 64 x 128
    WaterSurface(out, "models/water6.m", -300, -200, 300, 200, 9, 6);     // 128 x 85

    out.Bmp24("levels/track_02/sun.bmp", SunFlare());
    out.Bmp24("levels/track_06/dragon.bmp", DragonSkin());
    out.Bmp24("levels/track_07/water.bmp", Water(7, Argb(40, 90, 150)));
    out.Bmp24("levels/track_08/water.bmp", Water(8, Argb(50, 110, 140)));
}

} // namespace content
