// The frontend room's furniture models: the big and the small track screen,
// the clock with its two hands and its disc, and the four trophy cups; and
// where the room's object file places them.
//
// Models are in their object's frame: x right, y down (up is -y), z forward.
// The screens face -z (their picture corners are fixed by the game), the
// clock faces +z, the cups stand on their origin.
#include <cmath>
#include <string>
#include <vector>

#include "content_generator.h"
#include "frontend_props_content.h"
#include "level/world_file_format.h"
#include "mesh_builder.h"
#include "platform/maths.h"

namespace content {
namespace {

constexpr UvRect kPlain{0, 0, 1, 1};
// Polygons without the environment layer: the objects draw with a bright
// one, which would wash dark paint and black plinths out.
constexpr uint16_t kNoEnvironment = 0x400;

void KeepMatt(MeshBuilder& m, size_t firstPoly)
{
    for (size_t i = firstPoly; i < m.polys.size(); ++i) m.polys[i].flags |= kNoEnvironment;
}

void Write(Output& out, const std::string& path, const MeshBuilder& m)
{
    ks::ByteWriter w;
    WriteModelFile(w, {MODEL_LOD_DATA{m.polys, m.vertices}});
    out.Bytes(path, w);
}

// A box along three unit axes about a centre, half sizes along each.
void OrientedBox(MeshBuilder& m, Vec3 c, Vec3 ax, Vec3 ay, Vec3 az, Vec3 half, uint32_t colour)
{
    auto P = [&](float sx, float sy, float sz) { return c + ax * (sx * half.x) + ay * (sy * half.y) + az * (sz * half.z); };
    const struct { Vec3 n; Vec3 a, b, d, e; } faces[6] = {
        {ax, P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1)},
        {ax * -1.0f, P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1)},
        {ay, P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1)},
        {ay * -1.0f, P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1)},
        {az, P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1)},
        {az * -1.0f, P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1)},
    };
    for (const auto& f : faces) m.Quad(f.a, f.b, f.d, f.e, f.n, kPlain, colour, -1, false);
}

// A screen surface with a bezel, a casing behind it and a power light: the
// surface spans corner c0 (top left) along `across` and `down`; `front` is
// the unit normal towards the viewer.
void ScreenFace(MeshBuilder& m, Vec3 c0, Vec3 across, Vec3 down, Vec3 front, float bezel, float depth,
                uint32_t casing)
{
    const Vec3 ax = Normalise(across), ay = Normalise(down);
    const float w = Length(across), h = Length(down);
    const Vec3 centre = c0 + across * 0.5f + down * 0.5f;
    // The dark glass the picture lies on, one unit in front of it.
    m.Quad(c0, c0 + across, c0 + across + down, c0 + down, front, kPlain, Argb(18, 20, 26), -1, false);
    // The casing behind the glass.
    OrientedBox(m, centre - front * (depth * 0.5f + 0.5f), ax, ay, front, {w * 0.5f + bezel, h * 0.5f + bezel, depth * 0.5f},
                casing);
    // Bezel bars standing proud of the glass around its edge.
    const float proud = 10.0f;
    const Vec3 lift = front * (proud * 0.5f);
    const uint32_t rim = Shade(casing, 0.7f);
    OrientedBox(m, centre - ay * (h * 0.5f + bezel * 0.5f) + lift, ax, ay, front, {w * 0.5f + bezel, bezel * 0.5f, proud * 0.5f}, rim);
    OrientedBox(m, centre + ay * (h * 0.5f + bezel * 0.5f) + lift, ax, ay, front, {w * 0.5f + bezel, bezel * 0.5f, proud * 0.5f}, rim);
    OrientedBox(m, centre - ax * (w * 0.5f + bezel * 0.5f) + lift, ax, ay, front, {bezel * 0.5f, h * 0.5f, proud * 0.5f}, rim);
    OrientedBox(m, centre + ax * (w * 0.5f + bezel * 0.5f) + lift, ax, ay, front, {bezel * 0.5f, h * 0.5f, proud * 0.5f}, rim);
    // A green power light in the bottom bar, right of the middle.
    OrientedBox(m, centre + ay * (h * 0.5f + bezel * 0.5f) + ax * (w * 0.4f) + front * (proud + 1.5f), ax, ay, front,
                {bezel * 0.3f, bezel * 0.2f, 1.5f}, Argb(70, 235, 110));
}

// The big screen: 598 x 435 glass leaning back on a post with a foot.
MeshBuilder BigScreen()
{
    MeshBuilder m;
    const Vec3 c0{-299, -726.4f, -75.2f}, c1{299, -726.4f, -75.2f}, c3{-299, -291.6f, 5};
    const Vec3 front = Normalise(Cross(c3 - c0, c1 - c0));   // towards -z and a little down
    ScreenFace(m, c0, c1 - c0, c3 - c0, front, 30, 50, Argb(52, 56, 66));
    const uint32_t metal = Argb(128, 132, 140);
    m.Box({-36, -520, 40}, {36, 0, 100}, kPlain, metal, -1, false);
    m.Box({-210, -22, -110}, {210, 0, 230}, kPlain, Argb(60, 62, 70), -1, false);
    return m;
}

// The small screen: a 261 x 193 monitor on a neck and a foot.
MeshBuilder SmallScreen()
{
    MeshBuilder m;
    const Vec3 c0{-129, -326.6f, -23.1f}, c1{132, -326.6f, -23.1f}, c3{-129, -133.5f, -23.1f};
    ScreenFace(m, c0, c1 - c0, c3 - c0, {0, 0, -1}, 16, 40, Argb(200, 200, 206));
    m.Box({-18, -140, 0}, {22, 0, 28}, kPlain, Argb(150, 152, 160), -1, false);
    m.Box({-110, -12, -70}, {114, 0, 80}, kPlain, Argb(170, 172, 180), -1, false);
    return m;
}

// A flat ring or disc in the plane z = `z` facing +z about (cx, cy): radii
// r0 (inner, 0 for a full disc) to r1, `segments` pieces coloured in turn.
void FlatRing(MeshBuilder& m, float cx, float cy, float z, float r0, float r1, int segments,
              const std::vector<uint32_t>& colours)
{
    const float uv[4][2] = {};
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * float(i) / segments, a1 = 2 * kPi * float(i + 1) / segments;
        const Vec3 o0{cx + r1 * std::cos(a0), cy + r1 * std::sin(a0), z}, o1{cx + r1 * std::cos(a1), cy + r1 * std::sin(a1), z};
        const uint32_t c = colours[size_t(i) % colours.size()];
        if (r0 <= 0) {
            const Vec3 t[3] = {{cx, cy, z}, o0, o1};
            m.Face(t, 3, {0, 0, 1}, uv, c, -1, 0, false);
        } else {
            const Vec3 i0{cx + r0 * std::cos(a0), cy + r0 * std::sin(a0), z}, i1{cx + r0 * std::cos(a1), cy + r0 * std::sin(a1), z};
            m.Quad(i0, o0, o1, i1, {0, 0, 1}, kPlain, c, -1, false);
        }
    }
}

// The clock body: a cream face in a deep red rim, twelve hour marks (the
// twelve o'clock one gold and long), a wall plate behind. Face centre at
// (-1.7, -500), facing +z.
MeshBuilder ClockBody()
{
    MeshBuilder m;
    const float cx = -1.7f, cy = -500, R = 360;
    FlatRing(m, cx, cy, 24, 0, R, 36, {Argb(246, 240, 222)});
    // The rim: an outer wall and a lip; it and the marks are matt.
    const size_t matt = m.polys.size();
    const uint32_t rim = Argb(160, 30, 30);
    for (int i = 0; i < 36; ++i) {
        const float a0 = 2 * kPi * float(i) / 36, a1 = 2 * kPi * float(i + 1) / 36;
        const float am = (a0 + a1) * 0.5f;
        const Vec3 p0{cx + (R + 26) * std::cos(a0), cy + (R + 26) * std::sin(a0), 0};
        const Vec3 p1{cx + (R + 26) * std::cos(a1), cy + (R + 26) * std::sin(a1), 0};
        const Vec3 dz{0, 0, 40};
        m.Quad(p0, p1, p1 + dz, p0 + dz, {std::cos(am), std::sin(am), 0}, kPlain, i % 2 ? rim : Shade(rim, 0.9f), -1, false);
    }
    FlatRing(m, cx, cy, 40, R - 4, R + 26, 36, {rim, Shade(rim, 1.1f)});
    // Hour marks.
    for (int h = 0; h < 12; ++h) {
        const float a = 2 * kPi * float(h) / 12;
        const Vec3 dir{std::sin(a), -std::cos(a), 0}, side{std::cos(a), std::sin(a), 0};
        const bool top = h == 0, quarter = h % 3 == 0;
        const float len = top ? 60.0f : quarter ? 46.0f : 28.0f, half = top ? 12.0f : quarter ? 9.0f : 5.0f;
        const Vec3 mid = Vec3{cx, cy, 27} + dir * (R - 22 - len * 0.5f);
        OrientedBox(m, mid, side, dir, {0, 0, 1}, {half, len * 0.5f, 3}, top ? Argb(230, 180, 40) : Argb(40, 40, 48));
    }
    KeepMatt(m, matt);
    return m;
}

// A hand pointing up (-y) from its pivot at the origin, lying in front of it (+z).
MeshBuilder ClockHand(float length, float width, float tail, float z, uint32_t colour, uint32_t cap)
{
    MeshBuilder m;
    m.Box({-width * 0.5f, -length, z}, {width * 0.5f, tail, z + 4}, kPlain, colour, -1, false);
    // A pointed tip.
    const float uv[3][2] = {};
    const Vec3 tip[3] = {{-width * 0.5f, -length, z + 4}, {width * 0.5f, -length, z + 4}, {0, -length - width * 1.4f, z + 4}};
    m.Face(tip, 3, {0, 0, 1}, uv, colour, -1, 0, false);
    m.Box({-width, -width, z + 4}, {width, width, z + 7}, kPlain, cap, -1, false);
    KeepMatt(m, 0);
    return m;
}

// The disc behind the hands: a ring of eight alternating blue and yellow
// sectors about the pivot, so that its backward turn shows.
MeshBuilder ClockDisc()
{
    MeshBuilder m;
    FlatRing(m, 0, 0, 2, 80, 190, 8, {Argb(50, 110, 200), Argb(245, 205, 60)});
    FlatRing(m, 0, 0, 1, 0, 80, 16, {Argb(235, 232, 220)});
    KeepMatt(m, 0);
    return m;
}

// A solid of revolution about the y axis: profile points (radius, y) from
// bottom to top, `sides` around, with flat caps where the profile ends away
// from the axis. A profile that turns back down the inside (a bowl) faces
// its inner side towards the axis.
void Lathe(MeshBuilder& m, const std::vector<std::pair<float, float>>& profile, int sides, uint32_t colour)
{
    const size_t first = m.polys.size();
    const float uv[3][2] = {};
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        const auto [r0, y0] = profile[k];
        const auto [r1, y1] = profile[k + 1];
        for (int i = 0; i < sides; ++i) {
            const float a0 = 2 * kPi * float(i) / sides, a1 = 2 * kPi * float(i + 1) / sides, am = (a0 + a1) / 2;
            const Vec3 p00{r0 * std::cos(a0), y0, r0 * std::sin(a0)}, p01{r0 * std::cos(a1), y0, r0 * std::sin(a1)};
            const Vec3 p10{r1 * std::cos(a0), y1, r1 * std::sin(a0)}, p11{r1 * std::cos(a1), y1, r1 * std::sin(a1)};
            // Outward: away from the axis, tilted by the profile's slope.
            const Vec3 radial{std::cos(am), 0, std::sin(am)};
            const float dr = r1 - r0, dy = y1 - y0;
            Vec3 out = Normalise(radial * (-dy) + Vec3{0, dr, 0});
            const uint32_t c = i % 2 ? colour : Shade(colour, 0.9f);
            if (r0 <= 0.01f) {
                const Vec3 t[3] = {p00, p11, p10};
                m.Face(t, 3, out, uv, c, -1, 0, false);
            } else if (r1 <= 0.01f) {
                const Vec3 t[3] = {p00, p01, p10};
                m.Face(t, 3, out, uv, c, -1, 0, false);
            } else {
                m.Quad(p00, p01, p11, p10, out, kPlain, c, -1, false);
            }
        }
    }
    for (const auto& end : {profile.front(), profile.back()}) {
        if (end.first <= 0.01f) continue;
        const Vec3 facing = &end == &profile.front() ? Vec3{0, 1, 0} : kUp;
        for (int i = 0; i < sides; ++i) {
            const float a0 = 2 * kPi * float(i) / sides, a1 = 2 * kPi * float(i + 1) / sides;
            const Vec3 t[3] = {{0, end.second, 0}, {end.first * std::cos(a0), end.second, end.first * std::sin(a0)},
                               {end.first * std::cos(a1), end.second, end.first * std::sin(a1)}};
            m.Face(t, 3, facing, uv, Shade(colour, 0.8f), -1, 0, false);
        }
    }
    KeepMatt(m, first);   // the bodies keep their colour; handles and stars shine
}

// A handle on the x axis side `side` (+1 or -1): a square loop of three bars.
void Handle(MeshBuilder& m, float side, float yTop, float yBottom, float reachIn, float reachOut, float bar, uint32_t colour)
{
    const float x0 = side * reachIn, x1 = side * reachOut;
    const float lo = std::fmin(x0, x1), hi = std::fmax(x0, x1);
    m.Box({lo, yTop - bar, -bar * 0.5f}, {hi, yTop, bar * 0.5f}, kPlain, colour, -1, false);
    m.Box({lo, yBottom - bar, -bar * 0.5f}, {hi, yBottom, bar * 0.5f}, kPlain, colour, -1, false);
    const float xo = side > 0 ? hi - bar : lo;
    m.Box({xo, yTop - bar, -bar * 0.5f}, {xo + bar, yBottom, bar * 0.5f}, kPlain, colour, -1, false);
}

// The black plinth every cup stands on.
void Plinth(MeshBuilder& m, float half, float height)
{
    const size_t first = m.polys.size();
    m.Box({-half, -height, -half}, {half, 0, half}, kPlain, Argb(34, 30, 30), -1, false);
    m.Box({-half - 4, -height - 6, -half - 4}, {half + 4, -height, half + 4}, kPlain, Argb(150, 110, 60), -1, false);
    KeepMatt(m, first);
}

// Cup 1: the gold championship cup, a wide bowl with two square handles.
MeshBuilder Cup1()
{
    MeshBuilder m;
    Plinth(m, 55, 40);
    const uint32_t gold = Argb(235, 180, 40);
    Lathe(m, {{40, -46}, {18, -60}, {10, -90}, {14, -110}, {40, -130}, {70, -170}, {78, -215}, {72, -222}, {64, -214}, {40, -160}, {0.0f, -150}}, 16, gold);
    Handle(m, 1, -205, -150, 62, 104, 9, gold);
    Handle(m, -1, -205, -150, 62, 104, 9, gold);
    return m;
}

// Cup 2: the silver goblet, tall and slim with a lid and a ball on top.
MeshBuilder Cup2()
{
    MeshBuilder m;
    Plinth(m, 45, 34);
    const uint32_t silver = Argb(190, 198, 212);
    Lathe(m, {{34, -40}, {12, -52}, {7, -120}, {16, -135}, {40, -170}, {44, -250}, {38, -262}, {10, -280}}, 16, silver);
    Lathe(m, {{0.0f, -276}, {10, -284}, {16, -300}, {12, -318}, {0.0f, -326}}, 10, Shade(silver, 1.05f));
    return m;
}

// Cup 3: the bronze bowl, wide and shallow on a short stem.
MeshBuilder Cup3()
{
    MeshBuilder m;
    Plinth(m, 60, 30);
    const uint32_t bronze = Argb(190, 105, 45);
    Lathe(m, {{48, -36}, {20, -48}, {12, -70}, {30, -84}, {96, -104}, {110, -126}, {104, -130}, {96, -122}, {40, -100}, {0.0f, -96}}, 18, bronze);
    return m;
}

// Cup 4: the ruby urn: a round red body with handles and a lid on a gold
// foot, a gold star on top.
MeshBuilder Cup4()
{
    MeshBuilder m;
    Plinth(m, 52, 38);
    const uint32_t ruby = Argb(185, 20, 50), gold = Argb(235, 180, 40);
    Lathe(m, {{36, -44}, {14, -56}, {12, -80}}, 14, gold);
    Lathe(m, {{12, -80}, {45, -100}, {62, -140}, {56, -185}, {30, -205}, {24, -222}}, 16, ruby);
    Lathe(m, {{30, -222}, {30, -230}, {8, -246}, {0.0f, -250}}, 14, ruby);
    Handle(m, 1, -200, -120, 50, 88, 8, ruby);
    Handle(m, -1, -200, -120, 50, 88, 8, ruby);
    // The star: a flat five-pointed star standing on the lid.
    const float uv[3][2] = {};
    for (int i = 0; i < 10; ++i) {
        const float a0 = kPi * float(i) / 5, a1 = kPi * float(i + 1) / 5;
        const float r0 = i % 2 ? 9.0f : 24.0f, r1 = i % 2 ? 24.0f : 9.0f;
        const Vec3 c{0, -276, 0};
        const Vec3 t[3] = {c, c + Vec3{r0 * std::sin(a0), -r0 * std::cos(a0), 0}, c + Vec3{r1 * std::sin(a1), -r1 * std::cos(a1), 0}};
        for (float facing : {1.0f, -1.0f}) m.Face(t, 3, {0, 0, facing}, uv, gold, -1, 0, false);
    }
    m.Box({-3, -254, -3}, {3, -246, 3}, kPlain, gold, -1, false);
    return m;
}

OBJECT_FILE_RECORD Placed(int32_t type, Vec3 at, Vec3 look, int32_t p0 = 0)
{
    OBJECT_FILE_RECORD r{};
    r.type = type;
    r.params[0] = p0;
    r.position = {at.x, at.y, at.z};
    r.up = {0, 1, 0};
    r.look = {look.x, look.y, look.z};
    return r;
}

// A horizontal unit vector from a point towards another.
Vec3 Towards(Vec3 from, Vec3 to)
{
    return Normalise(Vec3{to.x - from.x, 0, to.z - from.z});
}

} // namespace

// About the Mode screen's eye, (146.4, -919.2, -206.2).
const Vec3 kHungScreens[HUNG_SCREEN_COUNT] = {{146.4f - 70, -700, -206.2f + 30}, {146.4f + 80, -740, -206.2f - 20}};

void GenerateFrontendPropModels(Output& out)
{
    Write(out, "models/bigscreen.m", BigScreen());       // stock model 48
    Write(out, "models/clock.m", ClockBody());           // 49
    Write(out, "models/clockhand1.m", ClockHand(300, 9, 44, 6, Argb(210, 40, 40), Argb(210, 40, 40)));    // 50, hand B
    Write(out, "models/clockhand2.m", ClockHand(210, 22, 30, 0, Argb(36, 36, 44), Argb(36, 36, 44)));    // 51, hand A
    Write(out, "models/clockdisc.m", ClockDisc());       // 52
    Write(out, "models/cup1.m", Cup1());                 // 58..61
    Write(out, "models/cup2.m", Cup2());
    Write(out, "models/cup3.m", Cup3());
    Write(out, "models/cup4.m", Cup4());
    Write(out, "models/smallscreen.m", SmallScreen());   // 64
}

std::vector<OBJECT_FILE_RECORD> FrontendScreenClockAndCupObjects()
{
    std::vector<OBJECT_FILE_RECORD> records;
    // The track screens stand before the pinboard, where the track selection's
    // view (viewpoint 4, from (1589.6, -81.8, -1743.8)) looks; their faces
    // (-z of the object) turn to that eye.
    const Vec3 eye4{1589.6f, -81.8f, -1743.8f};
    const Vec3 big{2880, 0, -1090}, small{2250, 0, -990};
    records.push_back(Placed(44, big, Towards(eye4, big)));
    records.push_back(Placed(53, small, Towards(eye4, small)));
    // A second small screen further along the pinboard, and two hung from
    // the ceiling about the Mode screen's eye (viewpoint 14, (146.4, -919.2,
    // -206.2)): the eye stands inside their boxes, so the camera fade must
    // hide them while that view is held.
    const Vec3 small2{2560, 0, -820};
    records.push_back(Placed(53, small2, Towards(eye4, small2)));
    for (const Vec3& at : kHungScreens) records.push_back(Placed(53, at, {0, 0, 1}));
    // The clock hangs on the far wall right of the window, facing into the
    // room (its face is +z of the object), seen from the main menu's views.
    records.push_back(Placed(45, {2330, -1150, 2890}, {0, 0, -1}));
    // The cups stand where the championship views (viewpoints 6 to 9) look,
    // on the floor before the shelves, facing the middle of the room.
    const Vec3 cups[4] = {{-2640, 0, -560}, {-2420, 0, -110}, {-2500, 0, 270}, {-2570, 0, 570}};
    for (int k = 0; k < 4; ++k) records.push_back(Placed(48, cups[k], {1, 0, 0}, k));
    return records;
}

} // namespace content
