// The frontend room's car boxes and turntable.
#include "frontend_stand_content.h"

#include <cmath>
#include <string>

#include "level/world_file_format.h"
#include "physics/collision_file_format.h"
#include "platform/binary_io.h"
#include "platform/maths.h"

namespace content {
namespace {

// Viewpoints 2 (car list) and 3 (car dialog) of the frontend camera: eye and
// the point looked at.
constexpr Vec3 kListEye{863.5f, -1092.5f, 512.5f}, kListFocus{1491.2f, -561.9f, 1082.2f};
constexpr Vec3 kDialogEye{1355.5f, -166.2f, 864.4f}, kDialogFocus{2204.6f, 360.0f, 911.5f};
constexpr float kPlatformReach = 230.0f;
constexpr float kStandBesideBox = 20.0f;
constexpr float kTurntableRadius = 185.0f;
constexpr float kTurntableThickness = 24.0f;
constexpr int kTurntableSides = 16;
constexpr float kBoxSize = 140.0f;
constexpr int kBoxColumns = 6;
constexpr int kLastCarWithBox = 27;
constexpr int32_t kCarBoxType = 46;
constexpr int32_t kAnimatedType = 76;
constexpr int32_t kTurntableSlot = 1;
constexpr UvRect kFlat{0, 0, 1, 1};

constexpr char kFrontendAnimations[] =
    "; The frontend room: the car turntable turns once every 12 seconds\n"
    "MODEL 1 \"carturntable\"\n"
    "\n"
    "ANIMATION\n"
    "Slot 1\n"
    "Mode 0\n"
    "BONE\n"
    "BoneID 0\n"
    "ModelID 1\n"
    "}\n"
    "KEYFRAME\n"
    "Time 12.0\n"
    "BoneID 0\n"
    "RotationAxis 0 1 0\n"
    "RotationAmount 360\n";

// The horizontal part of a viewpoint's look, unit length.
Vec3 FlatLook(Vec3 eye, Vec3 focus) {
    const Vec3 d = focus - eye;
    return Normalise(Vec3{d.x, 0, d.z});
}

// The turntable: a disc of alternating light and dark sectors with a red
// stripe across it (so its turning shows), a dark rim, origin at the middle
// of its top face.
MeshBuilder Turntable(std::vector<COLL_POLY_RECORD>& collision) {
    MeshBuilder m;
    m.collision = &collision;
    const float r = kTurntableRadius, t = kTurntableThickness;
    float uv[3][2] = {};
    for (int i = 0; i < kTurntableSides; ++i) {
        const float a0 = 2 * kPi * float(i) / kTurntableSides, a1 = 2 * kPi * float(i + 1) / kTurntableSides;
        const Vec3 p0{r * std::cos(a0), 0, r * std::sin(a0)}, p1{r * std::cos(a1), 0, r * std::sin(a1)};
        const Vec3 top[3] = {p0, p1, Vec3{0, 0, 0}};
        const bool stripe = i == 0 || i == kTurntableSides / 2;
        const uint32_t colour = stripe ? Argb(200, 50, 40) : (i % 2 ? Argb(196, 198, 206) : Argb(150, 152, 162));
        m.Face(top, 3, kUp, uv, colour, -1);
        const Vec3 down{0, t, 0};
        m.Quad(p0, p1, p1 + down, p0 + down, Normalise((p0 + p1) * 0.5f), kFlat, Argb(60, 62, 70), -1);
    }
    return m;
}

// A picture cell of 84 x 84 at (x0, y0): a gradient background and a car in
// side view, or a question mark for the generic box.
void PaintBoxCell(Image& img, int x0, int y0, uint32_t body, bool question) {
    const int s = 84;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) img.Set(x0 + x, y0 + y, Shade(Argb(70, 60, 110), 0.6f + 0.7f * float(y) / s));
    img.Fill(x0 + 2, y0 + 2, x0 + s - 2, y0 + 6, Argb(240, 200, 40));
    img.Fill(x0 + 2, y0 + s - 6, x0 + s - 2, y0 + s - 2, Argb(240, 200, 40));
    if (question) {
        const uint32_t c = Argb(250, 250, 250);
        img.Fill(x0 + 28, y0 + 16, x0 + 56, y0 + 24, c);
        img.Fill(x0 + 50, y0 + 16, x0 + 58, y0 + 42, c);
        img.Fill(x0 + 36, y0 + 36, x0 + 58, y0 + 44, c);
        img.Fill(x0 + 36, y0 + 36, x0 + 44, y0 + 54, c);
        img.Fill(x0 + 36, y0 + 60, x0 + 44, y0 + 68, c);
        return;
    }
    img.Fill(x0 + 10, y0 + 46, x0 + 74, y0 + 62, body);
    img.Fill(x0 + 30, y0 + 34, x0 + 58, y0 + 46, Shade(body, 0.75f));
    img.Fill(x0 + 34, y0 + 37, x0 + 54, y0 + 44, Argb(120, 170, 220));
    for (int cx : {22, 62})
        for (int y = -9; y <= 9; ++y)
            for (int x = -9; x <= 9; ++x)
                if (x * x + y * y <= 81) img.Set(x0 + cx + x, y0 + 62 + y, Argb(30, 30, 34));
}

} // namespace

Vec3 FrontendTurntableCentre() {
    const Vec3 d = Normalise(kDialogFocus - kDialogEye);
    return Vec3{kDialogEye.x + kPlatformReach * d.x + kStandBesideBox, 0, kDialogEye.z + kPlatformReach * d.z};
}

void AddTurntablePit(MeshBuilder& m) {
    const Vec3 c = FrontendTurntableCentre();
    const float h = kTurntablePitHalf, depth = kTurntablePitDepth;
    const Vec3 a{c.x - h, 0, c.z - h}, b{c.x + h, 0, c.z - h}, e{c.x + h, 0, c.z + h}, f{c.x - h, 0, c.z + h};
    const Vec3 down{0, depth, 0};
    const uint32_t wall = Argb(90, 84, 78);
    m.Quad(a, b, b + down, a + down, {0, 0, 1}, kFlat, wall, -1);
    m.Quad(b, e, e + down, b + down, {-1, 0, 0}, kFlat, wall, -1);
    m.Quad(e, f, f + down, e + down, {0, 0, -1}, kFlat, wall, -1);
    m.Quad(f, a, a + down, f + down, {1, 0, 0}, kFlat, wall, -1);
    m.Quad(a + down, b + down, e + down, f + down, kUp, kFlat, Argb(40, 40, 44), -1);
}

std::vector<OBJECT_FILE_RECORD> WriteFrontendCarStand(Output& out) {
    // The animation file lies beside the level's files rather than in its
    // custom folder: every file there overrides its namesakes in other
    // folders while the frontend is the level in use, and the animations of
    // other levels are read then too. The model's name is the room's own.
    const std::string custom = "levels/frontend/custom/";
    out.Text("levels/frontend/custom_animations.txt", kFrontendAnimations);
    std::vector<COLL_POLY_RECORD> collision;
    const MeshBuilder turntable = Turntable(collision);
    ks::ByteWriter model;
    WriteModelFile(model, {MODEL_LOD_DATA{turntable.polys, turntable.vertices}});
    out.Bytes(custom + "carturntable.m", model);
    ks::ByteWriter coll;
    WriteCollisionFile(coll, collision, nullptr);
    out.Bytes(custom + "carturntable.ncp", coll);

    // Pages 4 and 6 of the frontend: car 27's box picture at (171, 73) and
    // the generic box's at (0, 171).
    Image pageE(256, 256), pageG(256, 256);
    pageE.Fill(0, 0, 256, 256, Argb(40, 44, 52));
    pageG.Fill(0, 0, 256, 256, Argb(40, 44, 52));
    PaintBoxCell(pageE, 171, 73, Argb(40, 170, 90), false);
    PaintBoxCell(pageG, 0, 171, 0, true);
    out.Bmp24("levels/frontend/frontende.bmp", pageE);
    out.Bmp24("levels/frontend/frontendg.bmp", pageG);

    std::vector<OBJECT_FILE_RECORD> records;
    // The boxes: a wall of six columns standing where viewpoint 2's look meets
    // the floor, each box's picture facing that camera.
    const Vec3 look = Normalise(kListFocus - kListEye);
    const float reach = -kListEye.y / look.y;
    const Vec3 base{kListEye.x + look.x * reach, 0, kListEye.z + look.z * reach};
    const Vec3 flat = FlatLook(kListEye, kListFocus);
    const Vec3 right{flat.z, 0, -flat.x};
    for (int i = 0; i <= kLastCarWithBox + 1; ++i) {
        const int column = i % kBoxColumns, row = i / kBoxColumns;
        const float across = (float(column) - (kBoxColumns - 1) * 0.5f) * (kBoxSize + 10);
        OBJECT_FILE_RECORD r{};
        r.type = kCarBoxType;
        r.params[0] = i <= kLastCarWithBox ? i : -1;
        const Vec3 p = base + right * across + Vec3{0, -kBoxSize * 0.5f - kBoxSize * float(row), 0};
        r.position = {p.x, p.y, p.z};
        r.up = {0, 1, 0};
        r.look = {flat.x, 0, flat.z};
        records.push_back(r);
    }
    // The turntable, its top below the room's floor in its pit.
    const Vec3 c = FrontendTurntableCentre();
    OBJECT_FILE_RECORD table{};
    table.type = kAnimatedType;
    table.params[0] = kTurntableSlot;
    table.position = {c.x, kTurntableTop, c.z};
    table.up = {0, 1, 0};
    table.look = {0, 0, 1};
    records.push_back(table);
    return records;
}

std::vector<PodiumStep> FrontendPodiumSteps()
{
    // Spots (x, z) of places 1, 2 and 3; the plinth reaches past all of them
    // and the player's spot at (-1515, 1665).
    const struct { float x, z, height; uint32_t colour; } spots[3] = {
        {-1628, 1763, 360, Argb(230, 190, 60)}, {-1801, 1588, 240, Argb(200, 200, 210)},
        {-1448, 1950, 160, Argb(200, 120, 60)}};
    std::vector<PodiumStep> steps = {{-1990, 1400, -1260, 2140, 40, Argb(120, 40, 40)}};
    for (const auto& s : spots) steps.push_back({s.x - 84, s.z - 84, s.x + 84, s.z + 84, s.height, s.colour});
    return steps;
}

} // namespace content
