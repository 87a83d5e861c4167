#include "props_content.h"

#include <cmath>

#include "level/world_file_format.h"
#include "mesh_builder.h"
#include "physics/collision_file_format.h"
#include "platform/maths.h"

namespace content {
namespace {

constexpr UvRect kNone{0, 0, 1, 1};

void WriteHulls(Output& out, const std::string& path, const std::vector<HULL_DATA>& hulls,
                const std::vector<HULL_SPHERE>& spheres)
{
    ks::ByteWriter w;
    WriteHullFile(w, hulls, spheres);
    out.Bytes(path + ".hul", w);
}

// A box hull from its corners (outward face planes, the corners as its vertices).
HULL_DATA BoxHull(Vec3 lo, Vec3 hi)
{
    HULL_DATA h;
    for (int i = 0; i < 8; ++i) {
        h.vertices.push_back((i & 1) ? hi.x : lo.x);
        h.vertices.push_back((i & 2) ? hi.y : lo.y);
        h.vertices.push_back((i & 4) ? hi.z : lo.z);
    }
    h.planes = {{{1, 0, 0}, -hi.x}, {{-1, 0, 0}, lo.x}, {{0, 1, 0}, -hi.y},
                {{0, -1, 0}, lo.y}, {{0, 0, 1}, -hi.z}, {{0, 0, -1}, lo.z}};
    return h;
}

// A sphere of radius r inside each corner of the box (the box's reach for the
// broad tests of the body).
std::vector<HULL_SPHERE> CornerSpheres(Vec3 lo, Vec3 hi, float r)
{
    std::vector<HULL_SPHERE> s;
    for (int i = 0; i < 8; ++i)
        s.push_back({(i & 1) ? hi.x - r : lo.x + r, (i & 2) ? hi.y - r : lo.y + r, (i & 4) ? hi.z - r : lo.z + r, r});
    return s;
}

void WriteBoxHull(Output& out, const std::string& path, Vec3 lo, Vec3 hi, float r)
{
    WriteHulls(out, path, {BoxHull(lo, hi)}, CornerSpheres(lo, hi, r));
}

// A traffic cone of height h standing on its base, centred on its middle.
MeshBuilder Cone(float h, float base, uint32_t colour, uint32_t band)
{
    const float y0 = h * 0.5f;
    MeshBuilder m;
    MeshBuilder foot;
    foot.Box({-base, y0 - 6, -base}, {base, y0, base}, kNone, Shade(colour, 0.7f), -1, false);
    Append(m, foot);
    Append(m, Lathe({{base * 0.8f, y0 - 6}, {base * 0.55f, y0 - h * 0.45f}, {base * 0.4f, y0 - h * 0.65f},
                     {base * 0.12f, -y0}},
                    colour, 12, band, 1));
    return m;
}

// A train wheel: a disc in the yz plane (it turns about x), 24 units thick.
MeshBuilder TrainWheel(float r, uint32_t colour)
{
    MeshBuilder m;
    float uv[3][2] = {};
    const int sides = 16;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * kPi * float(i) / sides, a1 = 2 * kPi * float(i + 1) / sides;
        const Vec3 p0{0, r * std::cos(a0), r * std::sin(a0)}, p1{0, r * std::cos(a1), r * std::sin(a1)};
        const Vec3 side{12, 0, 0};
        const Vec3 out = Normalise(Vec3{0, std::cos((a0 + a1) / 2), std::sin((a0 + a1) / 2)});
        m.Quad(p0 - side, p1 - side, p1 + side, p0 + side, out, kNone, Shade(colour, 0.8f), -1);
        for (float s : {-1.0f, 1.0f}) {
            const Vec3 t[3] = {side * s, p0 + side * s, p1 + side * s};
            // Spokes: every other sector of the face is darker.
            m.Face(t, 3, Vec3{s, 0, 0}, uv, (i % 2) ? colour : Shade(colour, 0.6f), -1);
        }
    }
    return m;
}

constexpr float kTrainHalfWidth = 110;

// The train standing on its rails (origin at rail level, +y down): a boiler
// to the front (-z, where it runs), the cab at the back, the chimney over
// (0, -550, -196). Its collision is the body's outer faces.
MeshBuilder TrainBody(std::vector<COLL_POLY_RECORD>* collision)
{
    const uint32_t green = Argb(40, 120, 70), black = Argb(40, 40, 45), red = Argb(190, 40, 35);
    MeshBuilder m;
    m.collision = collision;
    const float w = kTrainHalfWidth;
    m.Box({-w, -150, -420}, {w, -60, 440}, kNone, black, -1);           // the frame over the wheels
    m.Box({-w + 10, -330, -400}, {w - 10, -150, 200}, kNone, green, -1);   // the boiler
    m.Box({-w, -460, 200}, {w, -150, 440}, kNone, green, -1);           // the cab
    m.collision = nullptr;
    m.Box({-w - 10, -480, 190}, {w + 10, -460, 450}, kNone, red, -1, false);   // the cab roof
    MeshBuilder chimney = Lathe({{32, 0}, {26, -140}, {40, -220}}, black, 10);
    Append(m, chimney, {0, -330, -196});
    m.Box({-w - 4, -80, -440}, {w + 4, -40, -420}, kNone, red, -1, false);   // the buffer beam
    return m;
}

// The speed-up pad's post: a pillar 120 high from its base at the origin with
// a lamp cap; the pad tints every corner by its speed.
MeshBuilder PadPost()
{
    MeshBuilder m;
    m.Box({-10, -112, -10}, {10, 0, 10}, kNone, Argb(255, 255, 255), -1, false);
    m.Box({-16, -128, -16}, {16, -112, 16}, kNone, Argb(255, 255, 255), -1, false);
    m.Box({-18, -6, -18}, {18, 0, 18}, kNone, Argb(200, 200, 200), -1, false);
    return m;
}

// The sprinkler (origin at the ground, +y down): a squat base whose head
// pivot sits 38 units up, and the turning head with its nozzle pointing back
// (-z) and up, where the spray leaves. The base collides with its outer faces.
MeshBuilder SprinklerBase(uint32_t colour, std::vector<COLL_POLY_RECORD>* collision)
{
    MeshBuilder m;
    m.collision = collision;
    m.Box({-30, -12, -30}, {30, 0, 30}, kNone, colour, -1);
    m.collision = nullptr;
    Append(m, Lathe({{8, -12}, {6, -38}}, Argb(170, 170, 175), 8));
    return m;
}

MeshBuilder SprinklerHead(uint32_t colour)
{
    MeshBuilder m;
    m.Box({-10, -12, -10}, {10, 0, 10}, kNone, colour, -1, false);
    m.Box({-4, -16, -30}, {4, -8, -10}, kNone, Argb(200, 200, 205), -1, false);
    return m;
}

// The hose: a flat green strip 600 long along z, 30 wide, lying on the
// ground; cars touch its top face.
MeshBuilder Hose(std::vector<COLL_POLY_RECORD>* collision)
{
    MeshBuilder m;
    m.collision = collision;
    m.Box({-15, -6, -300}, {15, 0, 300}, kNone, Argb(60, 160, 70), -1);
    return m;
}

void WriteCollidingModel(Output& out, const std::string& path, MeshBuilder (*make)(std::vector<COLL_POLY_RECORD>*))
{
    std::vector<COLL_POLY_RECORD> polys;
    WriteModel(out, path, make(&polys));
    ks::ByteWriter ncp;
    WriteCollisionFile(ncp, polys, nullptr);
    out.Bytes(path + ".ncp", ncp);
}

struct BoxProp {
    const char* path;
    Vec3 lo, hi;
    uint32_t colour, trim;
    float sphere;
};

} // namespace

void GeneratePropModels(Output& out)
{
    // Balls: one sphere each (the props collide through their own radius).
    struct BallProp { const char* path; float r; uint32_t a, b; };
    const BallProp balls[] = {
        {"models/beachball", 100, Argb(230, 60, 50), Argb(245, 245, 240)},
        {"models/football", 30, Argb(245, 245, 245), Argb(40, 40, 40)},
        {"models/basketball", 48, Argb(225, 110, 30), Argb(190, 85, 20)},
        {"models/tumbleweed", 70, Argb(150, 115, 70), Argb(120, 90, 55)},
    };
    for (const BallProp& b : balls) {
        WriteModel(out, b.path, Ball(b.r, b.a, b.b));
        WriteHulls(out, b.path, {}, {{0, 0, 0, b.r}});
    }

    // Cones: the small cone and the two road cones (the second a yellow one).
    struct ConeProp { const char* path; float h, base; uint32_t colour, band; };
    const ConeProp cones[] = {
        {"models/cone", 80, 26, Argb(240, 120, 30), Argb(250, 250, 250)},
        {"models/roadcone1", 100, 32, Argb(245, 90, 20), Argb(250, 250, 250)},
        {"models/roadcone2", 100, 32, Argb(240, 200, 30), Argb(40, 40, 40)},
    };
    for (const ConeProp& c : cones) {
        WriteModel(out, c.path, Cone(c.h, c.base, c.colour, c.band));
        WriteHulls(out, c.path, {BoxHull({-c.base * 0.5f, -c.h * 0.5f, -c.base * 0.5f}, {c.base * 0.5f, c.h * 0.5f, c.base * 0.5f}),
                                 BoxHull({-c.base, c.h * 0.5f - 6, -c.base}, {c.base, c.h * 0.5f, c.base})},
                   CornerSpheres({-c.base, -c.h * 0.5f, -c.base}, {c.base, c.h * 0.5f, c.base}, c.base * 0.5f));
    }

    // The bottle and the bucket, turned on a lathe and centred on their middles.
    WriteModel(out, "models/bottle",
               Lathe({{18, 45}, {20, 40}, {20, -5}, {8, -25}, {7, -45}}, Argb(60, 150, 60), 10));
    WriteBoxHull(out, "models/bottle", {-18, -45, -18}, {18, 45, 18}, 8);
    WriteModel(out, "models/bucket", Lathe({{30, 30}, {40, -30}, {0, -30}}, Argb(70, 110, 200), 12));
    WriteBoxHull(out, "models/bucket", {-36, -30, -36}, {36, 30, 36}, 12);

    // Boxes: lanterns, packets, the toy block and the display model.
    const BoxProp boxes[] = {
        {"models/lantern1", {-15, -30, -15}, {15, 30, 15}, Argb(250, 220, 120), Argb(60, 50, 40), 8},
        {"models/lantern2", {-15, -30, -15}, {15, 30, 15}, Argb(240, 120, 60), Argb(60, 50, 40), 8},
        {"models/packet1", {-40, -30, -12}, {40, 30, 12}, Argb(220, 60, 60), Argb(250, 240, 200), 10},
        {"models/packet2", {-40, -30, -12}, {40, 30, 12}, Argb(60, 150, 220), Argb(250, 240, 200), 10},
        {"models/toyblock", {-20, -20, -20}, {20, 20, 20}, Argb(240, 200, 40), Argb(40, 120, 200), 8},
        // The display model is the intro's dropped logo: a plaque in the logo's
        // purple with a gold band.
        {"models/display", {-120, -60, -60}, {120, 60, 60}, Argb(52, 30, 84), Argb(200, 150, 40), 30},
    };
    for (const BoxProp& b : boxes) {
        MeshBuilder m;
        m.Box(b.lo, b.hi, kNone, b.colour, -1, false);
        // A band round the middle in the trim colour.
        const float midY = (b.lo.y + b.hi.y) * 0.5f, t = (b.hi.y - b.lo.y) * 0.1f;
        m.Box({b.lo.x - 1, midY - t, b.lo.z - 1}, {b.hi.x + 1, midY + t, b.hi.z + 1}, kNone, b.trim, -1, false);
        WriteModel(out, b.path, m);
        WriteBoxHull(out, b.path, b.lo, b.hi, b.sphere);
    }

    // Stock models 44 to 46 (the sprinkler's base, head and hose) and 82, 83
    // (the second sprinkler's base and head).
    WriteCollidingModel(out, "models/sprinkler1", [](std::vector<COLL_POLY_RECORD>* c) {
        return SprinklerBase(Argb(200, 60, 50), c);
    });
    WriteModel(out, "models/sprinklerhead1", SprinklerHead(Argb(220, 200, 60)));
    WriteCollidingModel(out, "models/hose", Hose);
    WriteCollidingModel(out, "models/sprinkler2", [](std::vector<COLL_POLY_RECORD>* c) {
        return SprinklerBase(Argb(60, 90, 200), c);
    });
    WriteModel(out, "models/sprinklerhead2", SprinklerHead(Argb(230, 230, 235)));

    WriteModel(out, "models/speedpad", PadPost());

    std::vector<COLL_POLY_RECORD> trainCollision;
    WriteModel(out, "models/train", TrainBody(&trainCollision));
    ks::ByteWriter ncp;
    WriteCollisionFile(ncp, trainCollision, nullptr);
    out.Bytes("models/train.ncp", ncp);
    WriteModel(out, "models/trainwheel1", TrainWheel(136, Argb(190, 40, 35)));   // front
    WriteModel(out, "models/trainwheel2", TrainWheel(92, Argb(190, 40, 35)));    // rear
}

} // namespace content
