// The animated scenery's models (+y down, origin as each object type expects
// it), the pond's ripple picture, and their places on the circuits.
#include "animated_scenery_content.h"

#include <cmath>

#include "level/world_file_format.h"
#include "mesh_builder.h"
#include "platform/maths.h"

namespace content {
namespace {

constexpr UvRect kNone{0, 0, 1, 1};

MeshBuilder Block(Vec3 lo, Vec3 hi, uint32_t colour)
{
    MeshBuilder m;
    m.Box(lo, hi, kNone, colour, -1, false);
    return m;
}

// A two-sided flat triangle (a sail, a fin).
void Sheet(MeshBuilder& m, Vec3 a, Vec3 b, Vec3 c, uint32_t colour)
{
    const Vec3 t[3] = {a, b, c};
    const Vec3 n = Normalise(Cross(b - a, c - a));
    const float uv[3][2] = {};
    m.Face(t, 3, n, uv, colour, -1, 0, false);
    m.Face(t, 3, n * -1.0f, uv, Shade(colour, 0.8f), -1, 0, false);
}

// ---- plane and helicopter ----------------------------------------------------

// The plane flies along +z with its propeller at (0, -120, 110): a red body
// round y = -120, white wings and tail.
MeshBuilder Plane()
{
    const uint32_t body = Argb(200, 40, 40), wing = Argb(240, 240, 235), glass = Argb(90, 140, 200);
    MeshBuilder m;
    m.Box({-24, -146, -250}, {24, -96, 100}, kNone, body, -1, false);
    m.Box({-16, -138, 100}, {16, -104, 108}, kNone, Shade(body, 0.7f), -1, false);   // the nose cap
    m.Box({-18, -170, -10}, {18, -146, 50}, kNone, glass, -1, false);                // the cockpit
    m.Box({-280, -128, -30}, {280, -118, 40}, kNone, wing, -1, false);
    m.Box({-290, -130, -30}, {-270, -116, 40}, kNone, body, -1, false);              // wing tips
    m.Box({270, -130, -30}, {290, -116, 40}, kNone, body, -1, false);
    m.Box({-100, -130, -250}, {100, -122, -205}, kNone, wing, -1, false);            // tailplane
    Sheet(m, {0, -146, -250}, {0, -146, -190}, {0, -220, -250}, body);              // fin
    m.Box({-30, -96, 10}, {-24, -60, 18}, kNone, Argb(50, 50, 50), -1, false);       // the wheels' legs
    m.Box({24, -96, 10}, {30, -60, 18}, kNone, Argb(50, 50, 50), -1, false);
    return m;
}

// Two blades in the xy plane round the origin (it turns about z) and a hub.
MeshBuilder Propeller()
{
    const uint32_t blade = Argb(60, 55, 50);
    MeshBuilder m;
    m.Box({-7, -75, -2}, {7, 75, 2}, kNone, blade, -1, false);
    m.Box({-75, -6, -2}, {75, 6, 2}, kNone, Shade(blade, 1.2f), -1, false);
    m.Box({-10, -10, -3}, {10, 10, 9}, kNone, Argb(220, 200, 60), -1, false);
    return m;
}

// Standing on its skids at the origin, nose along +z: the cabin, the tail boom
// back to the tail rotor at (28, -252, -200) and the mast up to the main rotor
// at (0, -340, 66).
MeshBuilder Helicopter()
{
    const uint32_t paint = Argb(240, 190, 40), dark = Argb(50, 50, 55), glass = Argb(110, 170, 220);
    MeshBuilder m;
    m.Box({-70, -215, -40}, {70, -60, 120}, kNone, paint, -1, false);
    m.Box({-60, -205, 120}, {60, -80, 170}, kNone, glass, -1, false);     // the windscreen
    m.Box({-16, -205, -215}, {16, -170, -40}, kNone, paint, -1, false);   // the boom
    Sheet(m, {0, -170, -215}, {0, -170, -175}, {0, -280, -215}, paint);    // the fin
    m.Box({-8, -335, 58}, {8, -215, 74}, kNone, dark, -1, false);          // the mast
    for (float x : {-58.0f, 58.0f}) {
        m.Box({x - 5, -8, -90}, {x + 5, 0, 150}, kNone, dark, -1, false);   // the skids
        m.Box({x - 3, -60, -10}, {x + 3, -8, 0}, kNone, dark, -1, false);
        m.Box({x - 3, -60, 90}, {x + 3, -8, 100}, kNone, dark, -1, false);
    }
    return m;
}

// Blades in the xz plane (it turns about y).
MeshBuilder MainRotor()
{
    const uint32_t blade = Argb(40, 40, 45);
    MeshBuilder m;
    m.Box({-320, -3, -12}, {320, 3, 12}, kNone, blade, -1, false);
    m.Box({-12, -3, -320}, {12, 3, 320}, kNone, Shade(blade, 1.3f), -1, false);
    m.Box({-14, -10, -14}, {14, 4, 14}, kNone, Argb(200, 200, 200), -1, false);
    return m;
}

// Blades in the yz plane (it turns about x).
MeshBuilder TailRotor()
{
    const uint32_t blade = Argb(40, 40, 45);
    MeshBuilder m;
    m.Box({-2, -50, -7}, {2, 50, 7}, kNone, blade, -1, false);
    m.Box({-2, -7, -50}, {2, 7, 50}, kNone, Shade(blade, 1.3f), -1, false);
    return m;
}

// ---- water and boats ------------------------------------------------------------

// The pond: a flat grid round its origin, 400 across x and 640 along z, its
// vertices shared by the triangles (the ripple moves each vertex once, the
// surface stays whole); every triangle faces up.
constexpr float kPondHalfX = 200, kPondHalfZ = 320, kPondCell = 40;

MeshBuilder Pond()
{
    const int nx = int(2 * kPondHalfX / kPondCell), nz = int(2 * kPondHalfZ / kPondCell);
    MeshBuilder m;
    for (int k = 0; k <= nz; ++k)
        for (int i = 0; i <= nx; ++i)
            m.vertices.push_back({{-kPondHalfX + kPondCell * i, 0, -kPondHalfZ + kPondCell * k}, {0, -1, 0}});
    auto at = [&](int i, int k) { return uint16_t(k * (nx + 1) + i); };
    auto tri = [&](uint16_t a, uint16_t b, uint16_t c) {
        WORLD_POLY_RECORD p{};
        p.texture = -1;
        p.vertex[0] = a, p.vertex[1] = b, p.vertex[2] = c;
        for (uint32_t& colour : p.colour) colour = Argb(60, 110, 170, 192);
        m.polys.push_back(p);
    };
    // Drawn A, B, C with (C - A) x (B - A) pointing up (-y): A, the next along z, the next along x.
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i) {
            tri(at(i, k), at(i, k + 1), at(i + 1, k));
            tri(at(i + 1, k), at(i, k + 1), at(i + 1, k + 1));
        }
    return m;
}

// The ripple picture (page 99): a blue sky-and-water gradient with bright
// wavy bands, wrapped by the environment co-ordinates of the ripples.
Image PondPicture()
{
    Image img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float u = float(x) / 128, v = float(y) / 128;
            const float band = 0.5f + 0.5f * std::sin(2 * kPi * (3 * u + 0.6f * std::sin(2 * kPi * 2 * v)));
            const float n = ValueNoise(u * 8, v * 8, 99);
            const int r = int(40 + 90 * band * band + 30 * n), g = int(90 + 90 * band * band + 30 * n);
            const int b = int(160 + 80 * band + 15 * n);
            img.Set(x, y, Argb(r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b));
        }
    return img;
}

// A boat afloat at its origin, bow along +z: the hull below and above the water line.
MeshBuilder Boat(bool sail)
{
    const uint32_t hull = sail ? Argb(245, 245, 240) : Argb(150, 95, 55), trim = Argb(40, 70, 150);
    const float len = sail ? 110 : 80;
    MeshBuilder m;
    m.Box({-38, -22, -len}, {38, 12, len - 20}, kNone, hull, -1, false);
    // The bow: a wedge of two slanted sides and a deck.
    const Vec3 l0{-38, -22, len - 20}, r0{38, -22, len - 20}, l1{-38, 12, len - 20}, r1{38, 12, len - 20};
    const Vec3 tipTop{0, -24, len + 20}, tipLow{0, 12, len};
    m.Quad(l0, tipTop, tipLow, l1, Normalise(Vec3{-1, 0, 1}), kNone, hull, -1, false);
    m.Quad(tipTop, r0, r1, tipLow, Normalise(Vec3{1, 0, 1}), kNone, hull, -1, false);
    const Vec3 deck[3] = {l0, r0, tipTop};
    const float uv[3][2] = {};
    m.Face(deck, 3, kUp, uv, Shade(hull, 1.05f), -1, 0, false);
    m.Box({-40, -26, -len}, {40, -22, len - 20}, kNone, trim, -1, false);   // the gunwale
    if (sail) {
        m.Box({-3, -260, 8}, {3, -26, 14}, kNone, Argb(120, 90, 60), -1, false);
        Sheet(m, {0, -250, 6}, {0, -40, 6}, {0, -40, -90}, Argb(230, 70, 60));
        Sheet(m, {0, -230, 16}, {0, -40, 16}, {0, -40, 80}, Argb(250, 240, 200));
    } else {
        m.Box({-36, -30, -10}, {36, -24, 14}, kNone, Shade(hull, 0.8f), -1, false);   // a seat
        m.Box({-70, -32, -4}, {70, -28, 4}, kNone, Argb(190, 160, 110), -1, false);   // oars
    }
    return m;
}

// ---- the rest -------------------------------------------------------------------

// A barrel lying along x round its origin (it rolls about x), with two hoops.
MeshBuilder Barrel()
{
    const uint32_t wood = Argb(60, 120, 190), hoop = Argb(200, 200, 210);
    MeshBuilder m = Lathe({{31, 45}, {36, 30}, {38, 12}, {38, -12}, {36, -30}, {31, -45}}, wood, 14, hoop, 1);
    for (auto& v : m.vertices) {   // the axis turned from y to x
        const float x = v.pos[0], nx = v.normal[0];
        v.pos[0] = -v.pos[1];
        v.pos[1] = x;
        v.normal[0] = -v.normal[1];
        v.normal[1] = nx;
    }
    return m;
}

// A post, the base of a turning dish 230 up (it turns about y).
MeshBuilder Radar()
{
    const uint32_t grey = Argb(170, 175, 180), red = Argb(200, 50, 40);
    MeshBuilder m = Lathe({{30, 0}, {18, -20}, {14, -170}, {22, -185}}, grey, 10);
    m.Box({-100, -285, 10}, {100, -185, 20}, kNone, Argb(225, 228, 232), -1, false);   // the dish
    m.Box({-104, -290, 6}, {-96, -180, 24}, kNone, red, -1, false);
    m.Box({96, -290, 6}, {104, -180, 24}, kNone, red, -1, false);
    m.Box({-6, -245, -60}, {6, -233, 10}, kNone, grey, -1, false);                     // the feed arm
    m.Box({-12, -251, -72}, {12, -227, -60}, kNone, red, -1, false);
    return m;
}

// A striped envelope over a wicker basket hanging on ropes; the basket's
// floor at the origin.
MeshBuilder Balloon()
{
    MeshBuilder m = Block({-40, -60, -40}, {40, 0, 40}, Argb(150, 110, 60));
    Append(m, Ball(140, Argb(230, 60, 50), Argb(250, 210, 60), 16, 10), {0, -330, 0});
    m.Box({-44, -62, -44}, {44, -56, 44}, kNone, Argb(110, 80, 45), -1, false);
    for (float x : {-36.0f, 36.0f})
        for (float z : {-36.0f, 36.0f}) m.Box({x - 2, -205, z - 2}, {x + 2, -60, z + 2}, kNone, Argb(80, 70, 60), -1, false);
    return m;
}

// A rocking horse on two rockers curved along z (it rocks about x), the
// rockers touching the ground at the origin.
MeshBuilder RockingHorse()
{
    const uint32_t coat = Argb(245, 240, 230), rocker = Argb(180, 40, 40), mane = Argb(60, 40, 30);
    MeshBuilder m;
    for (float x : {-24.0f, 24.0f})
        for (int k = 0; k < 8; ++k) {
            const float a0 = (float(k) / 8 - 0.5f) * 1.4f, a1 = (float(k + 1) / 8 - 0.5f) * 1.4f, r = 160;
            const Vec3 p0{x, -r + r * std::cos(a0), r * std::sin(a0)}, p1{x, -r + r * std::cos(a1), r * std::sin(a1)};
            const Vec3 mid = (p0 + p1) * 0.5f;
            m.Box({x - 5, mid.y - 6, std::fmin(p0.z, p1.z)}, {x + 5, mid.y, std::fmax(p0.z, p1.z)}, kNone, rocker, -1,
                  false);
        }
    for (float x : {-22.0f, 22.0f})
        for (float z : {-40.0f, 40.0f}) m.Box({x - 5, -80, z - 5}, {x + 5, -12, z + 5}, kNone, coat, -1, false);
    m.Box({-22, -120, -55}, {22, -80, 55}, kNone, coat, -1, false);          // the body
    m.Box({-12, -175, 40}, {12, -115, 62}, kNone, coat, -1, false);          // the neck
    m.Box({-14, -190, 50}, {14, -162, 100}, kNone, coat, -1, false);         // the head
    m.Box({-4, -195, 30}, {4, -130, 48}, kNone, mane, -1, false);            // the mane
    m.Box({-6, -118, -75}, {6, -70, -55}, kNone, mane, -1, false);           // the tail
    m.Box({-23, -124, -10}, {23, -118, 20}, kNone, rocker, -1, false);       // the saddle
    return m;
}

// A lamp on a post 150 high; kind 0's glass round the origin, kinds 1 and 2
// (whose glow sits 12 below the origin) under a cap.
MeshBuilder Lamp(int kind)
{
    const uint32_t glass[3] = {Argb(120, 240, 240), Argb(240, 70, 60), Argb(250, 170, 50)};
    const float bulbY = kind == 0 ? 0.0f : 12.0f;
    MeshBuilder m = Ball(10, glass[kind], Shade(glass[kind], 0.85f), 10, 6);
    for (auto& v : m.vertices) v.pos[1] += bulbY;
    const uint32_t metal = Argb(60, 62, 70);
    if (kind != 0) m.Box({-12, -4, -12}, {12, 3, 12}, kNone, metal, -1, false);
    m.Box({-3, bulbY + 9, -3}, {3, 150, 3}, kNone, metal, -1, false);
    m.Box({-12, 144, -12}, {12, 150, 12}, kNone, metal, -1, false);
    return m;
}

// A spaceman round his middle (he tumbles about it): white suit, gold visor,
// a backpack.
MeshBuilder Spaceman()
{
    const uint32_t suit = Argb(240, 240, 245), dark = Argb(120, 120, 130);
    MeshBuilder m = Block({-22, -30, -13}, {22, 25, 13}, suit);
    Append(m, Ball(21, suit, Shade(suit, 0.9f), 12, 8), {0, -52, 0});
    m.Box({-13, -62, 14}, {13, -44, 21}, kNone, Argb(240, 190, 60), -1, false);   // the visor
    m.Box({-18, -28, -26}, {18, 15, -13}, kNone, dark, -1, false);               // the backpack
    m.Box({-38, -28, -7}, {-22, 10, 7}, kNone, suit, -1, false);
    m.Box({22, -28, -7}, {38, -5, 7}, kNone, suit, -1, false);
    m.Box({22, -40, -7}, {34, -28, 26}, kNone, suit, -1, false);                 // a waving arm
    m.Box({-20, 25, -8}, {-4, 75, 8}, kNone, suit, -1, false);
    m.Box({4, 25, -8}, {20, 70, 8}, kNone, suit, -1, false);
    m.Box({-22, 70, -10}, {-2, 80, 14}, kNone, dark, -1, false);
    m.Box({2, 65, -10}, {22, 75, 14}, kNone, dark, -1, false);
    return m;
}

// ---- placement --------------------------------------------------------------------

OBJECT_FILE_RECORD Record(int32_t type, Vec3 p, Vec3 look, std::initializer_list<int32_t> params = {},
                          Vec3 up = {0, 1, 0})
{
    OBJECT_FILE_RECORD r{};
    r.type = type;
    r.position = {p.x, p.y, p.z};
    r.up = {up.x, up.y, up.z};
    r.look = {look.x, look.y, look.z};
    int k = 0;
    for (int32_t v : params) r.params[k++] = v;
    return r;
}

} // namespace

void GenerateSceneryModels(Output& out)
{
    WriteModel(out, "models/barrel", Barrel());           // 0
    WriteModel(out, "models/plane", Plane());             // 13
    WriteModel(out, "models/propeller", Propeller());     // 14
    WriteModel(out, "models/helicopter", Helicopter());   // 15
    WriteModel(out, "models/rotor", MainRotor());         // 16
    WriteModel(out, "models/tailrotor", TailRotor());     // 17
    WriteModel(out, "models/pond", Pond());               // 20
    WriteModel(out, "models/boat1", Boat(false));         // 21
    WriteModel(out, "models/boat2", Boat(true));          // 22
    WriteModel(out, "models/radar", Radar());             // 24
    WriteModel(out, "models/balloon", Balloon());         // 25
    WriteModel(out, "models/horse", RockingHorse());      // 26
    for (int kind = 0; kind < 3; ++kind) WriteModel(out, "models/lamp" + std::to_string(kind + 1), Lamp(kind));   // 30..32
    WriteModel(out, "models/spaceman", Spaceman());       // 34
    out.Bmp24("levels/track_04/water.bmp", PondPicture());
}

std::vector<OBJECT_FILE_RECORD> CircuitScenery(const std::string& f, const std::vector<Sample>& S, float edge,
                                               float verge)
{
    const int n = int(S.size());
    std::vector<OBJECT_FILE_RECORD> r;
    auto at = [&](int i) -> const Sample& { return S[((i % n) + n) % n]; };
    // On the verge at sample i: `out` beyond the road's edge (negative: on the left), `up` above the ground.
    auto verge_ = [&](int i, float out, float along = 0, float up = 0) {
        const Sample& s = at(i);
        return s.c + s.s * (out < 0 ? out - edge : out + edge) + s.t * along + Vec3{0, -up, 0};
    };
    if (f == "track_00") {
        // Harbour Loop: a plane circling high over the start, banked into its turn.
        const Sample& s = at(0);
        r.push_back(Record(3, s.c + s.t * 1500.0f + Vec3{0, -900, 0}, {0, 0, 1}, {40, 1800, 40}));
    } else if (f == "track_01") {
        // Brickyard Oval: red and amber lamps along both verges of the start
        // straight, each a fifth of a second behind the one before, so the
        // light chases down the straight once every 0.8 s.
        for (int k = 0; k < 10; ++k) {
            const int32_t phase = (4 * k) % 40;
            r.push_back(Record(14, verge_(k + 1, -60, 0, 150), at(k + 1).t, {1, phase, 40}));
            r.push_back(Record(14, verge_(k + 1, 60, 0, 150), at(k + 1).t, {2, phase, 40}));
        }
        r.push_back(Record(10, verge_(n - 4, verge * 0.5f), at(n - 4).t));   // the radar by the line
    } else if (f == "track_02") {
        // Kettle Bend's pond (ten samples past the line on the right verge):
        // a rowing boat on it, the balloon over the verge beyond, a rocking
        // horse and a rolling barrel on the other side of the road.
        r.push_back(Record(8, verge_(10, verge * 0.5f, 0, 18), at(10).s, {0}));
        r.push_back(Record(11, verge_(13, verge * 0.5f, 0, 500), at(13).t));
        r.push_back(Record(12, verge_(9, -verge * 0.5f), at(9).s * -1.0f));
        r.push_back(Record(0, verge_(7, -verge * 0.4f, 0, 38), at(7).s, {200}));
        r.push_back(Record(17, verge_(16, 0, 0, 900), at(16).t));   // a spaceman drifting high above the road
    } else if (f == "track_04") {
        // Orchard Run: a rippling pond on the right verge just past the line
        // with a sailing boat and a fountain, the helicopter roaming above
        // it, and a second balloon.
        const Vec3 pond = verge_(5, verge * 0.5f, 0, 8);   // clear of the grass as it ripples
        r.push_back(Record(6, pond, at(5).t));
        r.push_back(Record(8, pond + at(5).t * 150.0f + Vec3{0, -10, 0}, at(5).t, {1}));
        r.push_back(Record(16, pond + at(5).t * -160.0f, {0, -1, 0}, {4, 45, 8, 150}, {0, 0, -1}));
        r.push_back(Record(4, verge_(7, 0, 0, 900), at(7).t * -1.0f, {80, 10, 80}));
        r.push_back(Record(11, verge_(9, -verge * 0.5f, 0, 600), at(9).t));
    }
    return r;
}

} // namespace content
