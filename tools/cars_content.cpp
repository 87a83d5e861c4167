// Cars car00..car48: body and wheel models, texture page, hull, car box and a
// complete parameters.txt each, plus the shared car-box atlases and the page
// of car 28 in track 10's folder.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "content_generator.h"
#include "level/world_file_format.h"
#include "mesh_builder.h"
#include "physics/collision_file_format.h"
#include "platform/maths.h"

namespace content {
namespace {

constexpr uint16_t kSoftPoly = 0x1000;   // a body polygon of the soft-bodied car
constexpr int kSoftBodyCar = 34;
constexpr int kFinCar = 27;              // its spinner follows the steering

struct BodyShape {
    const char* kind;
    float halfWidth, length, height, cabinStart, cabinEnd, cabinHeight, wheelRadius, clearance;
};

// Four original body shapes: buggy, truck, racer, van.
const BodyShape kShapes[] = {
    {"buggy", 36, 150, 26, 0.35f, 0.70f, 22, 17, 12},
    {"truck", 42, 165, 40, 0.20f, 0.55f, 26, 22, 20},
    {"racer", 38, 160, 20, 0.40f, 0.72f, 14, 15, 8},
    {"van", 40, 155, 44, 0.10f, 0.85f, 12, 16, 12},
};

const char* kNames[49] = {
    "Sprocket", "Dasher", "Pebble", "Tumbler", "Whirl", "Nettle", "Cobble", "Kestrel",
    "Marlin", "Bramble", "Quill", "Thistle", "Pip", "Volta", "Fennec", "Gadget",
    "Zephyr", "Rook", "Tinder", "Juniper", "Ember", "Mallard", "Ironbark", "Sable",
    "Wisp", "Corvid", "Hopper", "Lumen", "Brisk", "Tindrel One", "Tindrel Two", "Tindrel Three",
    "Tindrel", "Saucer", "Glimmer", "Gorvane", "Rivet", "Morrow", "Skiff", "Halcyon",
    "Ombra", "Drift", "Clover", "Pylon", "Nimbus", "Fathom", "Jolt", "Bracken", "Cinder"};

uint32_t CarColour(int id)
{
    static const uint32_t palette[] = {
        Argb(220, 40, 40), Argb(40, 110, 220), Argb(250, 190, 30), Argb(40, 170, 80), Argb(240, 120, 20),
        Argb(150, 60, 200), Argb(30, 190, 200), Argb(235, 235, 235), Argb(60, 60, 70), Argb(200, 60, 130)};
    uint32_t base = palette[id % 10];
    float f = 0.8f + 0.4f * HashUnit(uint32_t(id), 11);
    return Shade(base, std::min(f, 1.15f));
}

Image MakeCarPage(int id)
{
    Image img(256, 256);
    uint32_t body = CarColour(id), trim = Shade(CarColour(id * 7 + 3), 0.8f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint32_t c;
            float n = HashUnit(uint32_t(x), uint32_t(y), uint32_t(id));
            if (y < 128) {  // body panel with racing stripes and a number plate
                bool stripe = std::abs(x - 128) < 14 && std::abs(x - 128) > 6;
                c = Shade(stripe ? trim : body, 0.92f + 0.08f * n);
                if (x > 88 && x < 168 && y > 40 && y < 88) c = Argb(245, 245, 240);
            } else if (x < 128) {  // windows
                c = Argb(int(40 + 60 * (y - 128) / 128.0f), 60, 90);
            } else if (y < 192) {  // tyre tread
                c = ((x / 8) % 2) ? Argb(30, 30, 30) : Argb(50, 50, 50);
            } else {  // hub
                int dx = x - 192, dy = y - 224;
                c = dx * dx + dy * dy < 24 * 24 ? Argb(200, 200, 205) : Argb(40, 40, 40);
            }
            img.Set(x, y, c);
        }
    // Car number in a simple seven-segment style on the plate.
    static const uint8_t seg[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    int digits[2] = {id / 10, id % 10};
    for (int d = 0; d < 2; ++d) {
        int ox = 100 + d * 30, oy = 46;
        uint8_t s = seg[digits[d]];
        uint32_t k = Argb(20, 20, 20);
        if (s & 1) img.Fill(ox, oy, ox + 20, oy + 4, k);
        if (s & 2) img.Fill(ox + 16, oy, ox + 20, oy + 18, k);
        if (s & 4) img.Fill(ox + 16, oy + 18, ox + 20, oy + 36, k);
        if (s & 8) img.Fill(ox, oy + 32, ox + 20, oy + 36, k);
        if (s & 16) img.Fill(ox, oy + 18, ox + 4, oy + 36, k);
        if (s & 32) img.Fill(ox, oy, ox + 4, oy + 18, k);
        if (s & 64) img.Fill(ox, oy + 16, ox + 20, oy + 20, k);
    }
    return img;
}

constexpr UvRect kBodyUv{0.5f / 256, 0.5f / 256, 255.5f / 256, 127.5f / 256};
constexpr UvRect kGlassUv{0.5f / 256, 128.5f / 256, 127.5f / 256, 255.5f / 256};
constexpr UvRect kTreadUv{128.5f / 256, 128.5f / 256, 255.5f / 256, 191.5f / 256};
constexpr UvRect kHubUv{168.5f / 256, 200.5f / 256, 215.5f / 256, 247.5f / 256};

MODEL_LOD_DATA BodyModel(const BodyShape& s, float scale)
{
    MeshBuilder m;
    float w = s.halfWidth * scale, L = s.length * 0.5f * scale, h = s.height * scale, base = -s.clearance * scale * 0.3f;
    // Chassis: a box with a tapered nose.
    Vec3 b0{-w, base, -L}, b1{w, base, -L}, b2{w, base, L}, b3{-w, base, L};
    float nose = L * 0.75f;
    Vec3 t0{-w, base - h, -L}, t1{w, base - h, -L}, t2{w * 0.8f, base - h * 0.6f, L}, t3{-w * 0.8f, base - h * 0.6f, L};
    Vec3 m2{w, base - h, nose}, m3{-w, base - h, nose};
    uint32_t white = Argb(255, 255, 255);
    m.Quad(b0, b1, b2, b3, {0, 1, 0}, kBodyUv, white, 0);
    m.Quad(t0, t1, m2, m3, kUp, kBodyUv, white, 0);
    m.Quad(m3, m2, t2, t3, Normalise({0, -1, 0.6f}), kBodyUv, white, 0);
    m.Quad(b0, b1, t1, t0, {0, 0, -1}, kBodyUv, white, 0);
    m.Quad(b3, b2, t2, t3, {0, 0, 1}, kBodyUv, white, 0);
    m.Quad(b0, b3, t3, t0, {-1, 0, 0}, kBodyUv, white, 0);
    m.Quad(b1, b2, t2, t1, {1, 0, 0}, kBodyUv, white, 0);
    // Cabin.
    float z0 = -L + 2 * L * s.cabinStart, z1 = -L + 2 * L * s.cabinEnd, ch = s.cabinHeight * scale;
    float cw = w * 0.8f, top = base - h;
    Vec3 c0{-cw, top, z0}, c1{cw, top, z0}, c2{cw, top, z1}, c3{-cw, top, z1};
    Vec3 r0{-cw * 0.85f, top - ch, z0 + (z1 - z0) * 0.2f}, r1{cw * 0.85f, top - ch, z0 + (z1 - z0) * 0.2f};
    Vec3 r2{cw * 0.85f, top - ch, z1 - (z1 - z0) * 0.15f}, r3{-cw * 0.85f, top - ch, z1 - (z1 - z0) * 0.15f};
    m.Quad(r0, r1, r2, r3, kUp, kBodyUv, white, 0);
    m.Quad(c0, c1, r1, r0, Normalise({0, -0.5f, -1}), kGlassUv, white, 0);
    m.Quad(c3, c2, r2, r3, Normalise({0, -0.5f, 1}), kGlassUv, white, 0);
    m.Quad(c0, c3, r3, r0, {-1, -0.2f, 0}, kGlassUv, white, 0);
    m.Quad(c1, c2, r2, r1, {1, -0.2f, 0}, kGlassUv, white, 0);
    return {m.polys, m.vertices};
}

MODEL_LOD_DATA WheelModel(float radius, float width)
{
    MeshBuilder m;
    const int sides = 10;
    uint32_t white = Argb(255, 255, 255);
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
        Vec3 p0{-width / 2, radius * std::sin(a0), radius * std::cos(a0)};
        Vec3 p1{-width / 2, radius * std::sin(a1), radius * std::cos(a1)};
        Vec3 q0 = p0 + Vec3{width, 0, 0}, q1 = p1 + Vec3{width, 0, 0};
        Vec3 out = Normalise({0, std::sin((a0 + a1) / 2), std::cos((a0 + a1) / 2)});
        m.Quad(p0, p1, q1, q0, out, kTreadUv, white, 0);
        float uv[3][2] = {{(kHubUv.u0 + kHubUv.u1) / 2, (kHubUv.v0 + kHubUv.v1) / 2},
                          {kHubUv.u0 + (kHubUv.u1 - kHubUv.u0) * (0.5f + 0.5f * std::cos(a0)), kHubUv.v0 + (kHubUv.v1 - kHubUv.v0) * (0.5f + 0.5f * std::sin(a0))},
                          {kHubUv.u0 + (kHubUv.u1 - kHubUv.u0) * (0.5f + 0.5f * std::cos(a1)), kHubUv.v0 + (kHubUv.v1 - kHubUv.v0) * (0.5f + 0.5f * std::sin(a1))}};
        Vec3 outer[3] = {{width / 2, 0, 0}, q0, q1};
        m.Face(outer, 3, {1, 0, 0}, uv, white, 0);
        Vec3 inner[3] = {{-width / 2, 0, 0}, p0, p1};
        m.Face(inner, 3, {-1, 0, 0}, uv, white, 0);
    }
    return {m.polys, m.vertices};
}

// One piece of the aerial: a pole of unit height up from its foot (along -y).
// Its drawers stretch the up axis over the piece they draw (the race over each
// bend of the whip, the car preview over a fifth of its length), so the
// height is 1 and only the width is in world units.
MODEL_LOD_DATA AerialModel(bool tip)
{
    MeshBuilder m;
    uint32_t c = tip ? Argb(255, 60, 60) : Argb(40, 40, 40);
    float s = tip ? 1.6f : 0.8f;
    m.Box({-s, -1.0f, -s}, {s, 0, s}, kHubUv, c, -1);
    return {m.polys, m.vertices};
}

// Car 27's roof fin, a spinner that turns with the steering and slides with
// the speed: a thin upright blade on a short stem.
MODEL_LOD_DATA FinModel(float height, float length)
{
    MeshBuilder m;
    const uint32_t fin = Argb(250, 210, 40), stem = Argb(40, 40, 40);
    m.Box({-1.0f, -height * 0.3f, -1.5f}, {1.0f, 0.0f, 1.5f}, kHubUv, stem, -1);
    m.Box({-0.8f, -height, -length * 0.5f}, {0.8f, -height * 0.3f, length * 0.5f}, kHubUv, fin, -1);
    return {m.polys, m.vertices};
}

// The soft-bodied car's body (car 34): every polygon flagged soft, and the
// corners that polygons share welded into one vertex, so that the wobbling
// body keeps closed (their normals averaged).
void SoftenBody(MODEL_LOD_DATA& lod)
{
    std::vector<WORLD_VERTEX_RECORD> welded;
    std::vector<uint16_t> remap(lod.vertices.size());
    for (size_t i = 0; i < lod.vertices.size(); ++i) {
        const WORLD_VERTEX_RECORD& v = lod.vertices[i];
        size_t k = 0;
        while (k < welded.size() && std::memcmp(welded[k].pos, v.pos, sizeof v.pos) != 0) ++k;
        if (k == welded.size()) {
            welded.push_back(v);
        } else {
            for (int c = 0; c < 3; ++c) welded[k].normal[c] += v.normal[c];
        }
        remap[i] = uint16_t(k);
    }
    for (WORLD_VERTEX_RECORD& v : welded) {
        const Vec3 n = Normalise({v.normal[0], v.normal[1], v.normal[2]});
        v.normal[0] = n.x;
        v.normal[1] = n.y;
        v.normal[2] = n.z;
    }
    for (WORLD_POLY_RECORD& p : lod.polys) {
        p.flags = uint16_t(p.flags | kSoftPoly);
        for (int c = 0; c < ((p.flags & WORLD_POLY_QUAD) ? 4 : 3); ++c) p.vertex[c] = remap[p.vertex[c]];
    }
    lod.vertices = welded;
}

void WriteModel(Output& out, const std::string& path, const MODEL_LOD_DATA& lod)
{
    ks::ByteWriter w;
    WriteModelFile(w, {lod});
    out.Bytes(path, w);
}

// Car hull: one box hull and four spheres along the chassis.
void WriteCarHull(Output& out, const std::string& path, const BodyShape& s, float scale)
{
    float w = s.halfWidth * scale, L = s.length * 0.5f * scale, h = (s.height + s.cabinHeight * 0.5f) * scale;
    float base = -s.clearance * scale * 0.3f;
    HULL_DATA hull;
    float ymin = base - h, ymax = base;
    for (int i = 0; i < 8; ++i) {
        hull.vertices.push_back((i & 1) ? w : -w);
        hull.vertices.push_back((i & 2) ? ymax : ymin);
        hull.vertices.push_back((i & 4) ? L : -L);
    }
    hull.planes = {{{1, 0, 0}, -w}, {{-1, 0, 0}, -w}, {{0, 1, 0}, -ymax}, {{0, -1, 0}, ymin},
                   {{0, 0, 1}, -L}, {{0, 0, -1}, -L}};
    std::vector<HULL_SPHERE> spheres;
    float r = std::min(w, h * 0.5f + 4);
    for (int i = 0; i < 4; ++i) {
        float z = -L + r + (2 * L - 2 * r) * float(i) / 3;
        spheres.push_back({0, base - r * 0.9f, z, r});
    }
    ks::ByteWriter wr;
    WriteHullFile(wr, {hull}, spheres);
    out.Bytes(path, wr);
}

// OBTAIN and RATING by stock id (see the catalogue rules in the generator header).
void CarRules(int id, int& obtain, int& rating, int& cls)
{
    cls = id % 3 == 2 ? 1 : 0;
    if (id <= 7) { obtain = 0; rating = id / 2; return; }
    switch (id) {
    case 9: obtain = 1; rating = 1; return;
    case 10: obtain = 2; rating = 1; return;
    case 12: obtain = 3; rating = 1; return;
    case 23: obtain = 1; rating = 3; return;
    case 33: obtain = -1; rating = 4; cls = 2; return;
    case 36: obtain = 1; rating = 2; return;
    case 40: obtain = 2; rating = 2; return;
    default: break;
    }
    if (id >= 29 && id <= 32) { obtain = 1; rating = 4; cls = 2; return; }
    obtain = 1 + id % 4;
    rating = 1 + (id * 3) % 4;
}

// The car parameters reader scales TOPSPEED by this into world units per second.
constexpr float kTopSpeedScale = 89.445435f;

// Engine ratio of each powered wheel. A wheel's drive impulse per step is
// ENGINERATIO x dt / RADIUS, fading to nothing at the top speed, so the car's
// speed closes on it with the time constant top x radius x mass / (powered
// wheels x ratio): about 0.75 s for the slowest rating, 0.6 s for the
// quickest. A two-wheel drive spins its wheels off the line and gets there a
// little later.
float EngineRatio(float topSpeedUnits, float radius, float mass, int powered, int rating)
{
    const float seconds = 0.75f - 0.04f * float(rating);
    return topSpeedUnits * radius * mass / (float(powered) * seconds);
}

std::string Parameters(int id, const BodyShape& s, float scale)
{
    int obtain, rating, cls;
    CarRules(id, obtain, rating, cls);
    char folder[16];
    std::snprintf(folder, sizeof folder, "car%02d", id);
    std::string p = "cars/" + std::string(folder) + "/";
    float wr = s.wheelRadius * scale;
    float wx = s.halfWidth * scale + 2, wz = s.length * 0.5f * scale * 0.68f;
    float mass = 1.2f + 0.15f * float(rating) + 0.4f * (s.height / 44.0f);
    float top = 26 + 3.0f * float(rating) + 2.0f * HashUnit(uint32_t(id), 3);
    int trans = id % 3;   // 0 four-wheel drive, 1 rear, 2 front
    const float engineRatio = EngineRatio(top * kTopSpeedScale, wr, mass, trans == 0 ? 4 : 2, rating);
    uint32_t env = CarColour(id);
    const std::string middleModels =
        id == kFinCar ? "MODEL 3 \"" + p + "fin.m\"\nMODEL 4-16 NONE\n" : std::string("MODEL 3-16 NONE\n");
    // The menu statistics on the scales of the car list's bars: TOPEND in the
    // speed units of TOPSPEED, ACC from 12 (slowest) down, WEIGHT the mass.
    char b[8192];
    int n = std::snprintf(b, sizeof b,
        "{\n"
        ";==== Kestrune car %d: %s (%s body) ====\n"
        "MODEL 0 \"%sbody.m\"\n"
        "MODEL 1 \"%swheel_l.m\"\n"
        "MODEL 2 \"%swheel_r.m\"\n"
        "%s"
        "MODEL 17 \"%saerial.m\"\n"
        "MODEL 18 \"%saerialtop.m\"\n"
        "TPAGE \"%scar.bmp\"\n"
        "TCARBOX \"%scarbox.bmp\"\n"
        "COLL \"%shull.hul\"\n"
        "SHADOWINDEX %d\n"
        "ENVRGB %d %d %d\n"
        "NAME \"%s\"\n"
        "BESTTIME TRUE\n"
        "SELECTABLE %s\n"
        "CPUSELECTABLE TRUE\n"
        "STATISTICS %s\n"
        "CLASS %d\nRATING %d\nOBTAIN %d\nTRANS %d\n"
        "TOPEND %.1f\nACC %.2f\nHandling %.1f\nWEIGHT %.2f\n"
        "STEERRATE 3.0\nSTEERMOD 0.4\nENGINERATE %.1f\nTOPSPEED %.1f\nMAXREVS 0.5\nDOWNFORCEMOD 2.0\n"
        "COM 0.0 %.1f 0.0\n"
        "WEAPON 0.0 %.1f %.1f\n"
        "BODY {\n"
        "  MODELNUM 0\n  OFFSET 0.0 0.0 0.0\n  MASS %.2f\n"
        "  INERTIA %.1f 0.0 0.0\n          0.0 %.1f 0.0\n          0.0 0.0 %.1f\n"
        "  GRAVITY 2200\n  HARDNESS 0.0\n  RESISTANCE 0.001\n  ANGRES 0.001\n  RESMOD 25.0\n"
        "  GRIP 0.01\n  STATICFRICTION 0.8\n  KINETICFRICTION 0.4\n"
        "}\n",
        id, kNames[id], s.kind, p.c_str(), p.c_str(), p.c_str(), middleModels.c_str(), p.c_str(), p.c_str(),
        p.c_str(), p.c_str(),
        p.c_str(), id % 28,
        int((env >> 16) & 255), int((env >> 8) & 255), int(env & 255), kNames[id],
        obtain == 0 ? "TRUE" : "FALSE", id <= 26 ? "TRUE" : "FALSE", cls, rating, obtain, trans,
        double(top * kTopSpeedScale), double(11.0f - 1.5f * float(rating) - HashUnit(uint32_t(id), 5)),
        double(3 + rating % 3), double(mass),
        double(4.5f + 0.4f * float(rating)), double(top), double(-2.0f * scale),
        double(-s.height * scale - 4), double(s.length * 0.25f * scale), double(mass),
        double(1000 * mass), double(1500 * mass), double(600 * mass));
    std::string t(b, size_t(n));
    const int wheelModel[4] = {1, 2, 1, 2};
    for (int w = 0; w < 4; ++w) {
        bool front = w < 2;
        bool left = w % 2 == 0;
        bool powered = trans == 0 || (trans == 1 && !front) || (trans == 2 && front);
        n = std::snprintf(b, sizeof b,
            "WHEEL %d {\n"
            "  ISPRESENT TRUE\n  ISPOWERED %s\n  ISTURNABLE %s\n  MODELNUM %d\n"
            "  OFFSET1 %.1f %.1f %.1f\n  OFFSET2 %.1f 0.0 0.0\n"
            "  RADIUS %.1f\n  MASS 0.15\n  GRAVITY 2200\n  MAXPOS %.1f\n  GRIP 0.016\n"
            "  STATICFRICTION %.2f\n  KINETICFRICTION %.2f\n  AXLEFRICTION 0.02\n"
            "  STEERRATIO %.2f\n  ENGINERATIO %.1f\n  SKIDWIDTH %.1f\n  TOEIN 0.0\n"
            "}\n"
            "SPRING %d {\n  MODELNUM -1\n  OFFSET 0.0 0.0 0.0\n  LENGTH %.1f\n  STIFFNESS 450.0\n  DAMPING 12.0\n  RESTITUTION -0.85\n}\n"
            "AXLE %d {\n  MODELNUM -1\n  OFFSET 0.0 0.0 0.0\n  LENGTH 0.0\n}\n"
            "PIN %d {\n  MODELNUM -1\n  OFFSET 0.0 0.0 0.0\n  LENGTH 0.0\n}\n",
            w, powered ? "TRUE" : "FALSE", front ? "TRUE" : "FALSE", wheelModel[w],
            double(left ? -wx : wx), double(s.clearance * scale * 0.5f), double(front ? wz : -wz),
            double(left ? -4.0f : 4.0f), double(wr), double(wr * 0.5f),
            double(front ? 1.9f : 2.0f), double(front ? 1.7f : 1.8f), double(front ? -0.45f : 0.0f),
            double(powered ? engineRatio : 0.0f), double(wr * 0.7f),
            w, double(wr * 0.6f), w, w);
        t.append(b, size_t(n));
    }
    if (id == kFinCar) {
        // A roof fin at the back of the cabin: it turns with the steering and
        // slides back as the car speeds up.
        const float roof = -s.clearance * scale * 0.3f - (s.height + s.cabinHeight) * scale;
        const float z = s.length * scale * (s.cabinEnd - 0.5f) - 8.0f * scale;
        n = std::snprintf(b, sizeof b,
            "SPINNER {\n  MODELNUM 3\n  OFFSET 0.0 %.1f %.1f\n  AXIS 0.0 1.0 0.0\n  ANGVEL 0.0\n  TYPE 6\n"
            "  TRANS 0.0 0.0 -6.0\n  TRANSVEL 0.0005\n}\n",
            double(roof), double(z));
    } else {
        n = std::snprintf(b, sizeof b,
            "SPINNER {\n  MODELNUM -1\n  OFFSET 0.0 0.0 0.0\n  AXIS 0.0 1.0 0.0\n  ANGVEL 0.0\n}\n");
    }
    t.append(b, size_t(n));
    n = std::snprintf(b, sizeof b,
        "AERIAL {\n  SECMODELNUM 17\n  TOPMODELNUM 18\n  OFFSET %.1f %.1f %.1f\n  DIRECTION 0.0 -1.0 0.0\n"
        "  LENGTH 40.0\n  STIFFNESS 2000.0\n  DAMPING 5.5\n}\n"
        "AI {\n"
        "  UNDERTHRESH 250.0\n  UNDERRANGE 1500.0\n  UNDERFRONT 400.0\n  UNDERREAR 350.0\n  UNDERMAX 0.6\n"
        "  OVERTHRESH 1200.0\n  OVERRANGE 1400.0\n  OVERMAX 0.8\n  OVERACCTHRESH 200.0\n  OVERACCRANGE 500.0\n"
        "  PICKUPBIAS %d\n  BLOCKBIAS %d\n  OVERTAKEBIAS %d\n  SUSPENSION %d\n  AGGRESSION %d\n"
        "}\n"
        "}\n",
        double(-s.halfWidth * scale * 0.6f), double(-s.height * scale), double(-s.length * 0.35f * scale),
        3000 + 500 * (id % 4), 4000 + 400 * (id % 5), 5000 + 700 * (id % 3), 10000 + 1000 * rating, id % 4);
    t.append(b, size_t(n));
    return t;
}

Image MakeCarBox(int id, int size)
{
    Image img(size, size);
    uint32_t body = CarColour(id);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float fy = float(y) / size;
            img.Set(x, y, Shade(Argb(60, 70, 95), 0.7f + 0.6f * fy));
        }
    // A side view: body, cabin, two wheels.
    int s = size;
    img.Fill(s / 8, s * 9 / 16, s * 7 / 8, s * 3 / 4, body);
    img.Fill(s * 3 / 8, s * 7 / 16, s * 11 / 16, s * 9 / 16, Shade(body, 0.75f));
    img.Fill(s * 13 / 32, s * 15 / 32, s * 21 / 32, s * 17 / 32, Argb(120, 170, 220));
    for (int w = 0; w < 2; ++w) {
        int cx = w ? s * 3 / 4 : s / 4, cy = s * 3 / 4, r = s / 8;
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x) {
                int d = x * x + y * y;
                if (d <= r * r) img.Set(cx + x, cy + y, d < r * r / 4 ? Argb(200, 200, 205) : Argb(30, 30, 30));
            }
    }
    return img;
}

} // namespace

namespace {

const BodyShape& DesignShape(int id) { return kShapes[(id * 5 + id / 7) % 4]; }
float DesignScale(int id) { return 0.9f + 0.2f * HashUnit(uint32_t(id), 1); }

} // namespace

// One car folder of car design `id`: models, texture page, car box, hull and
// the parameters text (returned so a copy can be renamed before writing).
static std::string WriteCarFolder(Output& out, const std::string& dir, int id)
{
    const BodyShape& s = DesignShape(id);
    float scale = DesignScale(id);
    MODEL_LOD_DATA body = BodyModel(s, scale);
    if (id == kSoftBodyCar) SoftenBody(body);
    WriteModel(out, dir + "body.m", body);
    if (id == kFinCar) WriteModel(out, dir + "fin.m", FinModel(14.0f * scale, 22.0f * scale));
    float wr = s.wheelRadius * scale;
    WriteModel(out, dir + "wheel_l.m", WheelModel(wr, 12 * scale));
    WriteModel(out, dir + "wheel_r.m", WheelModel(wr, 12 * scale));
    WriteModel(out, dir + "aerial.m", AerialModel(false));
    WriteModel(out, dir + "aerialtop.m", AerialModel(true));
    out.Bmp24(dir + "car.bmp", MakeCarPage(id));
    out.Bmp24(dir + "carbox.bmp", MakeCarBox(id, 128));
    WriteCarHull(out, dir + "hull.hul", s, scale);
    return Parameters(id, s, scale);
}

void GenerateCars(Output& out)
{
    for (int id = 0; id < 49; ++id) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "cars/car%02d/", id);
        std::string dir = folder;
        out.Text(dir + "parameters.txt", WriteCarFolder(out, dir, id));
    }
    // Car 28 stands on track 10 as a prop and takes its page from there.
    out.Bmp24("levels/track_10/car28.bmp", MakeCarPage(28));
    // A custom car (id 49) with a second skin beside its texture page: car 5's
    // design in its own folder. The second skin is the page of a design whose
    // body colour is the palette's teal, as its name says.
    // It draws its shadow from a picture of its own.
    {
        const int id = 5;
        const std::string dir = "cars/plovast/";
        std::string text = WriteCustomCarFolder(out, dir, id, "Plovast");
        out.Bmp24(dir + "car_teal.bmp", MakeCarSkinPage(id + 11));
        GiveCarOwnShadow(out, dir, id, 0, text);
        out.Text(dir + "parameters.txt", text);
    }
    // Box atlases: 256 x 256 pages of 85-pixel cells (the special cars' fallbacks use 4 and 5).
    for (int a = 1; a <= 5; ++a) {
        Image img(256, 256);
        img.Fill(0, 0, 256, 256, Argb(25, 30, 45));
        for (int cell = 0; cell < 9; ++cell) {
            Image box = MakeCarBox(a * 9 + cell, 84);
            int ox = (cell % 3) * 85 + 1, oy = (cell / 3) * 85 + 1;
            for (int y = 0; y < 84; ++y)
                for (int x = 0; x < 84; ++x) {
                    uint8_t* p = box.At(x, y);
                    img.Set(ox + x, oy + y, Argb(p[0], p[1], p[2]));
                }
        }
        out.Bmp24("cars/misc/carbox" + std::to_string(a) + ".bmp", img);
    }
}

// The one car of the custom-only data folder: car 11's design in a folder of its own.
void WriteCustomOnlyCar(Output& out)
{
    out.Text("cars/quillet/parameters.txt", WriteCustomCarFolder(out, "cars/quillet/", 11, "Quillet"));
}

std::string WriteCustomCarFolder(Output& out, const std::string& dir, int design, const char* name)
{
    std::string text = WriteCarFolder(out, dir, design);
    char stock[16];
    std::snprintf(stock, sizeof stock, "cars/car%02d/", design);
    for (size_t at; (at = text.find(stock)) != std::string::npos;) text.replace(at, std::strlen(stock), dir);
    for (size_t at; (at = text.find(kNames[design])) != std::string::npos;)
        text.replace(at, std::strlen(kNames[design]), name);
    return text;
}

void CarDesignFootprint(int design, float& halfWidth, float& halfLength)
{
    const BodyShape& s = DesignShape(design);
    const float scale = DesignScale(design);
    halfWidth = s.halfWidth * scale;
    halfLength = s.length * 0.5f * scale;
}

Image MakeCarSkinPage(int design) { return MakeCarPage(design); }

void GiveCarSteeredFin(Output& out, const std::string& dir, int design, std::string& parameters)
{
    const BodyShape& s = DesignShape(design);
    const float scale = DesignScale(design);
    WriteModel(out, dir + "fin.m", FinModel(14.0f * scale, 22.0f * scale));
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = parameters.find(from);
        if (at == std::string::npos) throw std::runtime_error("car parameters without " + from);
        parameters.replace(at, from.size(), to);
    };
    replace("MODEL 3-16 NONE\n", "MODEL 3 \"" + dir + "fin.m\"\nMODEL 4-16 NONE\n");
    const float roof = -s.clearance * scale * 0.3f - (s.height + s.cabinHeight) * scale;
    const float z = s.length * scale * (s.cabinEnd - 0.5f) - 8.0f * scale;
    char block[256];
    std::snprintf(block, sizeof block,
                  "SPINNER {\n  MODELNUM 3\n  OFFSET 0.0 %.1f %.1f\n  AXIS 0.0 1.0 0.0\n  ANGVEL 1.2\n  TYPE 2\n}\n",
                  double(roof), double(z));
    replace("SPINNER {\n  MODELNUM -1\n  OFFSET 0.0 0.0 0.0\n  AXIS 0.0 1.0 0.0\n  ANGVEL 0.0\n}\n", block);
}

} // namespace content
