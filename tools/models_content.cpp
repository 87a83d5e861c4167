// Stock object models under models/.
#include <cmath>
#include <string>

#include "content_generator.h"
#include "frontend_props_content.h"
#include "level/world_file_format.h"
#include "mesh_builder.h"
#include "physics/collision_file_format.h"
#include "props_content.h"
#include "animated_scenery_content.h"
#include "scenery_content.h"
#include "platform/maths.h"

namespace content {
namespace {

constexpr UvRect kNone{0, 0, 1, 1};

void Write(Output& out, const std::string& path, const MeshBuilder& m)
{
    ks::ByteWriter w;
    WriteModelFile(w, {MODEL_LOD_DATA{m.polys, m.vertices}});
    out.Bytes(path, w);
}

MeshBuilder Sphere(float r, uint32_t colour, int slices = 10, int stacks = 6)
{
    MeshBuilder m;
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            auto P = [&](int a, int b) {
                float th = 2 * kPi * a / slices, ph = kPi * b / stacks;
                return Vec3{r * std::sin(ph) * std::cos(th), -r * std::cos(ph), r * std::sin(ph) * std::sin(th)};
            };
            Vec3 a = P(i, j), b = P(i + 1, j), c = P(i + 1, j + 1), d = P(i, j + 1);
            Vec3 mid = Normalise((a + b + c + d) * 0.25f);
            uint32_t col = ((i + j) % 2) ? colour : Shade(colour, 0.8f);
            if (j == 0) { Vec3 t[3] = {a, c, d}; float uv[3][2] = {}; m.Face(t, 3, mid, uv, col, -1); }
            else if (j == stacks - 1) { Vec3 t[3] = {a, b, c}; float uv[3][2] = {}; m.Face(t, 3, mid, uv, col, -1); }
            else m.Quad(a, b, c, d, mid, kNone, col, -1);
        }
    return m;
}

// The water bomb (stock model 40): a blue balloon of radius 45 round its
// origin, the knot on top; its drawer squashes and stretches it.
MeshBuilder WaterBalloon()
{
    MeshBuilder m = Sphere(45, Argb(70, 140, 235), 12, 8);
    m.Box({-5, -53, -5}, {5, -44, 5}, kNone, Argb(40, 90, 190), -1, false);
    return m;
}

MeshBuilder Cylinder(float r, float h, uint32_t colour, int sides = 12)
{
    MeshBuilder m;
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
        Vec3 p0{r * std::cos(a0), 0, r * std::sin(a0)}, p1{r * std::cos(a1), 0, r * std::sin(a1)};
        Vec3 up{0, -h, 0};
        Vec3 out = Normalise(Vec3{std::cos((a0 + a1) / 2), 0, std::sin((a0 + a1) / 2)});
        uint32_t c = (i % 2) ? colour : Shade(colour, 0.85f);
        m.Quad(p0, p1, p1 + up, p0 + up, out, kNone, c, -1);
        Vec3 t[3] = {Vec3{0, -h, 0}, p0 + up, p1 + up};
        float uv[3][2] = {};
        m.Face(t, 3, kUp, uv, Shade(colour, 1.1f), -1);
    }
    return m;
}

// A big start-light digit as a flat slab of segments.
MeshBuilder Digit(int d, uint32_t colour)
{
    static const uint8_t seg[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    MeshBuilder m;
    const float w = 60, h = 100, t = 14;
    struct R { float x0, y0, x1, y1; } r[7] = {
        {-w / 2, -h, w / 2, -h + t}, {w / 2 - t, -h, w / 2, -h / 2}, {w / 2 - t, -h / 2, w / 2, 0},
        {-w / 2, -t, w / 2, 0}, {-w / 2, -h / 2, -w / 2 + t, 0}, {-w / 2, -h, -w / 2 + t, -h / 2},
        {-w / 2, -h / 2 - t / 2, w / 2, -h / 2 + t / 2}};
    for (int i = 0; i < 7; ++i)
        if (seg[d] & (1 << i)) m.Box({r[i].x0, r[i].y0, -6}, {r[i].x1, r[i].y1, 6}, kNone, colour, -1, false);
    return m;
}

// The weapon pickup box: a yellow crate in a blue frame, 40 units across and
// centred on its origin (it spins about its middle).
MeshBuilder PickupBox()
{
    const float h = 20, e = 3;
    const uint32_t crate = Argb(250, 200, 40), frame = Argb(40, 90, 220);
    MeshBuilder m;
    m.Box({-h, -h, -h}, {h, h, h}, kNone, crate, -1, false);
    // Four bars along each axis on the cube's edges.
    for (int axis = 0; axis < 3; ++axis)
        for (int corner = 0; corner < 4; ++corner) {
            float lo[3], hi[3];
            const float u = (corner & 1) ? h : -h, v = (corner & 2) ? h : -h;
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            lo[axis] = -h - e, hi[axis] = h + e;
            lo[a] = u - e, hi[a] = u + e;
            lo[b] = v - e, hi[b] = v + e;
            m.Box({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, kNone, frame, -1, false);
        }
    return m;
}

// A five-pointed star standing upright in the xy plane, 80 units from tip to
// tip and 12 thick: gold faces, darker sides.
MeshBuilder Star()
{
    const float outer = 40, inner = 17, half = 6;
    const uint32_t gold = Argb(255, 205, 40), side = Argb(215, 150, 25);
    Vec3 rim[10];
    for (int i = 0; i < 10; ++i) {
        const float a = kPi * float(i) / 5, r = (i % 2) ? inner : outer;
        rim[i] = {r * std::sin(a), -r * std::cos(a), 0};   // the first tip points up (-y)
    }
    MeshBuilder m;
    float uv[3][2] = {};
    for (int i = 0; i < 10; ++i) {
        const Vec3 a = rim[i], b = rim[(i + 1) % 10];
        for (float z : {-half, half}) {
            const Vec3 t[3] = {Vec3{0, 0, z * 1.4f}, a + Vec3{0, 0, z}, b + Vec3{0, 0, z}};
            m.Face(t, 3, Vec3{0, 0, z}, uv, gold, -1);
        }
        const Vec3 out = Normalise(Cross(b - a, Vec3{0, 0, 1})) * -1.0f;
        const Vec3 mid = (a + b) * 0.5f;
        m.Quad(a + Vec3{0, 0, -half}, b + Vec3{0, 0, -half}, b + Vec3{0, 0, half}, a + Vec3{0, 0, half},
               Dot(out, mid) < 0 ? out * -1.0f : out, kNone, side, -1);
    }
    return m;
}

// The name wheel's stand: a foot on the floor, a post behind the wheel and an
// axle forward to the wheel's hub, which turns 490 units up and 80 in front
// of the stand's origin.
constexpr float kNameWheelOuter = 230;

MeshBuilder WheelStand()
{
    const uint32_t wood = Argb(150, 100, 60), dark = Argb(90, 60, 40);
    MeshBuilder m;
    m.Box({-160, -30, -60}, {160, 0, 140}, kNone, dark, -1, false);
    m.Box({-30, -500, 40}, {30, -30, 100}, kNone, wood, -1, false);
    m.Box({-20, -510, -100}, {20, -470, 40}, kNone, dark, -1, false);   // the axle to the hub
    // A yellow pointer under the wheel's rim marks the character it shows.
    const float tip = -490 + kNameWheelOuter - 4, z = -80 - 16;
    const Vec3 t[3] = {Vec3{0, tip, z}, Vec3{-22, tip + 36, z}, Vec3{22, tip + 36, z}};
    float uv[3][2] = {};
    m.Face(t, 3, {0, 0, -1}, uv, Argb(250, 200, 40), -1);
    m.Box({-6, tip + 36, z}, {6, -30, z + 8}, kNone, dark, -1, false);
    return m;
}

// The name wheel: 30 sectors round a hub in the xy plane, facing -z, each
// showing one cell of the set's picture (texture page 3, 8 x 4 cells of 64 x
// 64 texels on 512 x 256). Sector k is centred at the bottom, below the name
// row, when the wheel has turned k / 30 of a turn; the cell's top is towards
// the hub, so that the character there reads upright.
MeshBuilder NameWheel()
{
    constexpr int kSectors = 30;
    const float outer = kNameWheelOuter, inner = 170, half = 12;
    MeshBuilder m;
    for (int k = 0; k < kSectors; ++k) {
        const float a = kPi / 2 + 2 * kPi * float(k) / kSectors, d = kPi / kSectors;
        auto P = [&](float r, float angle, float z) { return Vec3{r * std::cos(angle), r * std::sin(angle), z}; };
        const float u0 = float(k % 8) / 8, v0 = float(k / 8) / 4;
        const UvRect cell{u0 + 0.004f, v0 + 0.008f, u0 + 0.125f - 0.004f, v0 + 0.25f - 0.008f};
        m.Quad(P(inner, a + d, -half), P(inner, a - d, -half), P(outer, a - d, -half), P(outer, a + d, -half),
               {0, 0, -1}, cell, Argb(255, 255, 255), 3, false);
        // The back and the rim.
        m.Quad(P(outer, a - d, half), P(outer, a + d, half), P(inner, a + d, half), P(inner, a - d, half), {0, 0, 1},
               kNone, Argb(200, 60, 50), -1, false);
        const Vec3 out = P(1, a, 0);
        m.Quad(P(outer, a - d, -half), P(outer, a + d, -half), P(outer, a + d, half), P(outer, a - d, half), out, kNone,
               (k % 2) ? Argb(230, 190, 40) : Argb(200, 60, 50), -1, false);
    }
    // The hub.
    MeshBuilder hub = Cylinder(inner, 2 * half + 8, Argb(40, 60, 130), 15);
    // Turned so that its axis runs along z and its cap faces -z: (x, y, z) -> (x, -z, y).
    for (auto v : hub.vertices) {
        const float y = v.pos[1], ny = v.normal[1];
        v.pos[1] = -v.pos[2];
        v.pos[2] = y + half + 4;
        v.normal[1] = -v.normal[2];
        v.normal[2] = ny;
        m.vertices.push_back(v);
    }
    const uint16_t base = uint16_t(m.vertices.size() - hub.vertices.size());
    for (auto p : hub.polys) {
        for (auto& i : p.vertex) i = uint16_t(i + base);
        m.polys.push_back(p);
    }
    return m;
}

// The car box (stock model 53): a cardboard box 140 units square and 70 deep,
// centred on its origin, whose front (-z, towards a camera whose look is the
// box's z axis) is the car's picture: polygon flag 0x800 marks it, and its
// corners run top right, bottom right, bottom left, top left as the box
// drawing maps the picture cell onto them.
constexpr uint16_t kPictureFace = 0x800;
constexpr float kBoxHalf = 70, kBoxHalfDepth = 35;

MeshBuilder CarBox()
{
    const float h = kBoxHalf, d = kBoxHalfDepth;
    const uint32_t card = Argb(214, 176, 120), band = Argb(200, 60, 40);
    MeshBuilder m;
    // Back, sides, top and bottom; a red band round the box's waist.
    m.Quad({h, -h, d}, {-h, -h, d}, {-h, h, d}, {h, h, d}, {0, 0, 1}, kNone, card, -1, false);
    m.Quad({-h, -h, -d}, {-h, -h, d}, {-h, h, d}, {-h, h, -d}, {-1, 0, 0}, kNone, card, -1, false);
    m.Quad({h, -h, d}, {h, -h, -d}, {h, h, -d}, {h, h, d}, {1, 0, 0}, kNone, card, -1, false);
    m.Quad({-h, -h, -d}, {h, -h, -d}, {h, -h, d}, {-h, -h, d}, kUp, kNone, Shade(card, 1.1f), -1, false);
    m.Quad({-h, h, d}, {h, h, d}, {h, h, -d}, {-h, h, -d}, {0, 1, 0}, kNone, Shade(card, 0.8f), -1, false);
    m.Box({-h - 1, 30, -d - 1}, {h + 1, 42, d + 1}, kNone, band, -1, false);
    // The picture, given in the order whose drawn corners run top right,
    // bottom right, bottom left, top left.
    const Vec3 face[4] = {{-h, -h, -d - 1.5f}, {-h, h, -d - 1.5f}, {h, h, -d - 1.5f}, {h, -h, -d - 1.5f}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    m.Face(face, 4, {0, 0, -1}, uv, Argb(255, 255, 255), 85, kPictureFace, false);
    return m;
}

// The locked car box (stock model 54): the same box in grey, closed by a
// padlock on its front.
MeshBuilder LockedCarBox()
{
    const float h = kBoxHalf, d = kBoxHalfDepth;
    MeshBuilder m;
    m.Box({-h, -h, -d}, {h, h, d}, kNone, Argb(92, 96, 104), -1, false);
    m.Box({-h - 1, -6, -d - 1}, {h + 1, 6, d + 1}, kNone, Argb(60, 62, 70), -1, false);
    const uint32_t brass = Argb(230, 180, 50);
    m.Box({-30, -5, -d - 12}, {30, 45, -d}, kNone, brass, -1, false);
    m.Box({-24, -40, -d - 9}, {-14, -5, -d - 3}, kNone, Shade(brass, 0.85f), -1, false);
    m.Box({14, -40, -d - 9}, {24, -5, -d - 3}, kNone, Shade(brass, 0.85f), -1, false);
    m.Box({-24, -48, -d - 9}, {24, -38, -d - 3}, kNone, Shade(brass, 0.85f), -1, false);
    m.Box({-5, 8, -d - 14}, {5, 28, -d - 12}, kNone, Argb(40, 30, 20), -1, false);
    return m;
}

// The firework rocket (stock model 38): a red tube along the model's y axis
// with a yellow nose cone at -y (its nose: the rocket flies along -up) and
// four blue fins at the tail. The hull file holds one box round the tube and
// two spheres along it.
constexpr float kRocketRadius = 6, kRocketTail = 20, kRocketShoulder = -20, kRocketTip = -34;

MeshBuilder Firework()
{
    const uint32_t tube = Argb(210, 40, 40), nose = Argb(250, 210, 40), fin = Argb(40, 90, 220);
    const int sides = 8;
    MeshBuilder m;
    float uv[3][2] = {};
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
        const Vec3 r0{kRocketRadius * std::cos(a0), 0, kRocketRadius * std::sin(a0)};
        const Vec3 r1{kRocketRadius * std::cos(a1), 0, kRocketRadius * std::sin(a1)};
        const Vec3 out = Normalise(Vec3{std::cos((a0 + a1) / 2), 0, std::sin((a0 + a1) / 2)});
        const Vec3 tail{0, kRocketTail, 0}, shoulder{0, kRocketShoulder, 0}, tip{0, kRocketTip, 0};
        m.Quad(r0 + tail, r1 + tail, r1 + shoulder, r0 + shoulder, out, kNone, (i % 2) ? tube : Shade(tube, 0.85f), -1);
        const Vec3 cone[3] = {tip, r1 + shoulder, r0 + shoulder};
        m.Face(cone, 3, Normalise(out + Vec3{0, -0.5f, 0}), uv, nose, -1);
        const Vec3 base[3] = {tail, r0 + tail, r1 + tail};
        m.Face(base, 3, Vec3{0, 1, 0}, uv, Shade(tube, 0.6f), -1);
    }
    for (int k = 0; k < 4; ++k) {
        const float a = kPi / 2 * k, c = std::cos(a), sn = std::sin(a);
        const Vec3 root{kRocketRadius * c, 0, kRocketRadius * sn}, reach{(kRocketRadius + 9) * c, 0, (kRocketRadius + 9) * sn};
        const Vec3 side{-sn, 0, c};
        m.Quad(root + Vec3{0, kRocketTail, 0}, reach + Vec3{0, kRocketTail + 4, 0}, reach + Vec3{0, kRocketTail - 6, 0},
               root + Vec3{0, kRocketTail - 14, 0}, side, kNone, fin, -1, true);
        m.Quad(root + Vec3{0, kRocketTail - 14, 0}, reach + Vec3{0, kRocketTail - 6, 0},
               reach + Vec3{0, kRocketTail + 4, 0}, root + Vec3{0, kRocketTail, 0}, side * -1.0f, kNone, fin, -1, true);
    }
    return m;
}

void WriteFireworkHull(Output& out, const std::string& path)
{
    const float w = kRocketRadius, lo = kRocketTip, hi = kRocketTail;
    HULL_DATA hull;
    for (int i = 0; i < 8; ++i) {
        hull.vertices.push_back((i & 1) ? w : -w);
        hull.vertices.push_back((i & 2) ? hi : lo);
        hull.vertices.push_back((i & 4) ? w : -w);
    }
    hull.planes = {{{1, 0, 0}, -w}, {{-1, 0, 0}, -w}, {{0, 1, 0}, -hi}, {{0, -1, 0}, lo},
                   {{0, 0, 1}, -w}, {{0, 0, -1}, -w}};
    const std::vector<HULL_SPHERE> spheres = {{0, -16, 0, 9}, {0, 8, 0, 9}};
    ks::ByteWriter w2;
    WriteHullFile(w2, {hull}, spheres);
    out.Bytes(path, w2);
}

// ---- scenery fixtures: the flame light (65), the moving platform (66) and
// the hanging lamp (78) ---------------------------------------------------------

// A cone of triangles from a ring of radius r at `base` to a tip h above it,
// its sides alternating between two colours.
MeshBuilder Cone(float r, float h, uint32_t a, uint32_t b, int sides = 8)
{
    MeshBuilder m;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
        const Vec3 p0{r * std::cos(a0), 0, r * std::sin(a0)}, p1{r * std::cos(a1), 0, r * std::sin(a1)};
        const Vec3 t[3] = {p0, p1, Vec3{0, -h, 0}};
        const Vec3 out = Normalise(Vec3{std::cos((a0 + a1) / 2), -0.4f, std::sin((a0 + a1) / 2)});
        float uv[3][2] = {};
        m.Face(t, 3, out, uv, (i % 2) ? a : b, -1);
    }
    return m;
}

// The flame light: an iron bowl 30 high on the ground at its origin with a
// flame rising 45 above its rim; the light's glow sits 40 over the origin.
MeshBuilder FlameBowl()
{
    MeshBuilder m = Cylinder(18, 30, Argb(60, 55, 50), 10);
    Append(m, Cone(14, 45, Argb(255, 150, 40), Argb(255, 210, 70)), {0, -30, 0});
    Append(m, Cone(8, 28, Argb(255, 240, 150), Argb(255, 220, 110), 6), {0, -30, 0});
    return m;
}

// The moving platform: a steel deck 600 along its right axis and 500 deep,
// its top at the origin and 40 thick below it, with hazard bands along the
// ends it meets the decks with. Its top and sides collide.
MeshBuilder PlatformDeck(std::vector<COLL_POLY_RECORD>* collision)
{
    MeshBuilder m;
    m.collision = collision;
    m.material = 13;   // planks: the decks it joins are wooden
    m.Box({-300, 0, -250}, {300, 40, 250}, kNone, Argb(70, 85, 105), -1);
    m.collision = nullptr;
    for (float x : {-300.0f, 270.0f})
        for (int k = 0; k < 5; ++k) {
            const float z0 = -250 + 100 * float(k);
            m.Quad({x, -0.5f, z0}, {x + 30, -0.5f, z0}, {x + 30, -0.5f, z0 + 50}, {x, -0.5f, z0 + 50}, kUp, kNone,
                   Argb(235, 200, 40), -1, false);
            m.Quad({x, -0.5f, z0 + 50}, {x + 30, -0.5f, z0 + 50}, {x + 30, -0.5f, z0 + 100}, {x, -0.5f, z0 + 100},
                   kUp, kNone, Argb(30, 30, 30), -1, false);
        }
    return m;
}

// The hanging lamp: a rod 45 long down from its hook at the origin, a shade
// below it and the bulb at its rim, 80 below the hook, where the glow sits.
MeshBuilder HangingLamp()
{
    MeshBuilder m;
    m.Box({-2, 0, -2}, {2, 45, 2}, kNone, Argb(50, 50, 55), -1, false);
    Append(m, Cone(26, 30, Argb(40, 90, 60), Argb(50, 110, 75), 10), {0, 75, 0});
    m.Box({-7, 70, -7}, {7, 80, 7}, kNone, Argb(255, 235, 170), -1, false);
    return m;
}

void WriteSceneryFixtureModels(Output& out)
{
    Write(out, "models/flame.m", FlameBowl());              // stock model 65
    std::vector<COLL_POLY_RECORD> deck;
    Write(out, "models/platform.m", PlatformDeck(&deck));   // stock model 66
    ks::ByteWriter ncp;
    WriteCollisionFile(ncp, deck, nullptr);
    out.Bytes("models/platform.ncp", ncp);
    Write(out, "models/hanginglamp.m", HangingLamp());      // stock model 78
}

} // namespace

void GenerateModels(Output& out)
{
    // Placeholder model: a magenta cube.
    MeshBuilder err;
    err.Box({-20, -40, -20}, {20, 0, 20}, kNone, Argb(255, 0, 255), -1, false);
    Write(out, "models/error.mdl", err);
    Write(out, "models/ball.m", Sphere(40, Argb(240, 200, 40)));
    Write(out, "models/waterbomb.m", WaterBalloon());   // stock model 40
    Write(out, "models/pickup.m", PickupBox());   // stock model 35
    Write(out, "models/star.m", Star());          // stock model 62: stars and the practice star
    Write(out, "models/go1.m", Digit(1, Argb(60, 220, 60)));
    Write(out, "models/go2.m", Digit(2, Argb(240, 200, 40)));
    Write(out, "models/go3.m", Digit(3, Argb(230, 50, 40)));
    // "GO": the G as a six segment shape, the O as a zero, side by side.
    MeshBuilder go = Digit(6, Argb(60, 220, 60));
    MeshBuilder o = Digit(0, Argb(60, 220, 60));
    uint16_t base = uint16_t(go.vertices.size());
    for (auto v : o.vertices) { v.pos[0] += 80; go.vertices.push_back(v); }
    for (auto p : o.polys) { for (auto& i : p.vertex) i = uint16_t(i + base); go.polys.push_back(p); }
    for (auto& v : go.vertices) v.pos[0] -= 40;
    Write(out, "models/gogo.m", go);
    GenerateFrontendPropModels(out);
    Write(out, "models/wheelstand.m", WheelStand());   // stock model 55
    Write(out, "models/namewheel.m", NameWheel());     // stock model 56
    Write(out, "models/carbox.m", CarBox());               // stock model 53
    Write(out, "models/carboxlocked.m", LockedCarBox());   // stock model 54
    Write(out, "models/firework.m", Firework());           // stock model 38
    WriteFireworkHull(out, "models/firework.hul");
    // The bomb's fireball (stock model 41): a plain sphere of radius 64; the
    // bomb puts it on the effect page, swirls its texture co-ordinates and
    // scales it to the blast's radius.
    Write(out, "models/bomb.m", Sphere(64, Argb(255, 255, 255), 12, 8));
    GeneratePropModels(out);
    GenerateSceneryContent(out);
    WriteSceneryFixtureModels(out);
    GenerateSceneryModels(out);   // the barrel, aircraft, boats, lamps and the rest of the animated scenery
}

} // namespace content
