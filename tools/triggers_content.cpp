#include "triggers_content.h"

#include <algorithm>
#include <cmath>

#include "objects/piano.h"
#include "platform/binary_io.h"
#include "platform/maths.h"

namespace content {
namespace {

constexpr int32_t kSplitGates = 3;       // parameters 0..2, at the quarter laps
constexpr int32_t kMaxSignGates = 4;
constexpr int kCornerReach = 5;          // samples either side of a corner's apex
constexpr int kSignLead = 10;            // samples (about 3000 units) before the apex
constexpr float kCornerMinTurn = 0.6f;   // radians over the reach
constexpr float kSharpTurn = 1.05f;
constexpr float kHairpinTurn = 1.75f;

// Sign rows of the HUD's sign table: the arrow pointing right, or mirrored.
constexpr int32_t kSignTurnRight = 5, kSignTurnLeft = 1;
constexpr int32_t kSignSharpRight = 4, kSignSharpLeft = 0;
constexpr int32_t kSignHairpinRight = 7, kSignHairpinLeft = 3;

VECTOR3 V(Vec3 v) { return {v.x, v.y, v.z}; }

// A box across the road at a sample: along its side, up and along the road.
TRIGGER_FILE_RECORD GateAt(int32_t kind, int32_t parameter, const Sample& s, float halfSurface)
{
    TRIGGER_FILE_RECORD r{};
    r.kind = kind;
    r.parameter = parameter;
    r.centre = V(s.c + Vec3{0, -200, 0});
    r.axes[0] = V(s.s);
    r.axes[1] = {0, 1, 0};
    r.axes[2] = V(s.t);
    r.halfSizes = {halfSurface + 100, 400, 150};
    return r;
}

TRIGGER_FILE_RECORD AxisBox(int32_t kind, int32_t parameter, Vec3 centre, Vec3 half)
{
    return AxisAlignedTriggerRecord(kind, parameter, V(centre), V(half));
}

// The signed turn of the road over the reach around sample i (right positive).
float TurnAt(const std::vector<Sample>& S, int i)
{
    const int n = int(S.size());
    const Sample& a = S[size_t((i - kCornerReach + n) % n)];
    const Sample& b = S[size_t((i + kCornerReach) % n)];
    return std::atan2(Dot(b.t, a.s), Dot(b.t, a.t));
}

int32_t SignFor(float turn)
{
    const float a = std::fabs(turn);
    const bool right = turn > 0;
    if (a >= kHairpinTurn) return right ? kSignHairpinRight : kSignHairpinLeft;
    if (a >= kSharpTurn) return right ? kSignSharpRight : kSignSharpLeft;
    return right ? kSignTurnRight : kSignTurnLeft;
}

void WriteTriggers(Output& out, const std::string& path, const std::vector<TRIGGER_FILE_RECORD>& records)
{
    ks::ByteWriter w;
    WriteTriggerFile(w, records);
    out.Bytes(path, w);
}

} // namespace

std::vector<TRIGGER_FILE_RECORD> CircuitGates(const std::vector<Sample>& S, float halfSurface)
{
    const int n = int(S.size());
    std::vector<TRIGGER_FILE_RECORD> gates;
    for (int32_t k = 0; k < kSplitGates; ++k)
        gates.push_back(GateAt(1, k, S[size_t(n * (k + 1) / (kSplitGates + 1))], halfSurface));

    // The sharpest corners: apexes where the turn is largest within the reach,
    // each sign gate well inside the lap so that the signs come in lap order.
    struct Corner {
        int apex;
        float turn;
    };
    std::vector<Corner> corners;
    for (int i = kSignLead + 2; i < n - kCornerReach; ++i) {
        const float t = TurnAt(S, i);
        if (std::fabs(t) < kCornerMinTurn) continue;
        bool peak = true;
        for (int j = i - kCornerReach; j <= i + kCornerReach && peak; ++j)
            if (j != i && std::fabs(TurnAt(S, j)) > std::fabs(t)) peak = false;
        if (peak && (corners.empty() || i - corners.back().apex > 2 * kCornerReach)) corners.push_back({i, t});
    }
    std::stable_sort(corners.begin(), corners.end(),
                     [](const Corner& a, const Corner& b) { return std::fabs(a.turn) > std::fabs(b.turn); });
    if (corners.size() > size_t(kMaxSignGates)) corners.resize(size_t(kMaxSignGates));
    std::sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) { return a.apex < b.apex; });
    int32_t sequence = 0;
    for (const Corner& c : corners) {
        const int32_t parameter = int32_t(uint32_t(sequence++) << 16) | SignFor(c.turn);
        gates.push_back(GateAt(2, parameter, S[size_t(c.apex - kSignLead)], halfSurface));
    }
    return gates;
}

void WriteCircuitTriggers(Output& out, const std::string& f, const std::vector<Sample>& S, float halfSurface,
                          const std::vector<TRIGGER_FILE_RECORD>& extra)
{
    std::vector<TRIGGER_FILE_RECORD> forward = CircuitGates(S, halfSurface);
    forward.insert(forward.end(), extra.begin(), extra.end());
    WriteTriggers(out, "levels/" + f + "/" + f + ".tri", forward);
    std::vector<TRIGGER_FILE_RECORD> reversed = CircuitGates(ReverseCircuit(S), halfSurface);
    reversed.insert(reversed.end(), extra.begin(), extra.end());
    WriteTriggers(out, "levels/" + f + "/reversed/" + f + ".tri", reversed);
}

void AddPianoKeys(MeshBuilder& m)
{
    const UvRect plain{0, 0, 1, 1};
    const float W = PIANO_KEY_WIDTH, x0 = PIANO_X, z0 = PIANO_Z, z1 = PIANO_Z + PIANO_DEPTH;
    const float base = kPianoRoadY - 0.5f, white = kPianoRoadY - 1.5f, black = kPianoRoadY - 2.0f;
    // The case, showing between the keys.
    m.Quad({x0 - 20, base, z0 - 20}, {x0 + PIANO_LENGTH + 20, base, z0 - 20}, {x0 + PIANO_LENGTH + 20, base, z1 + 20},
           {x0 - 20, base, z1 + 20}, kUp, plain, Argb(70, 40, 28), -1, false);
    for (int i = 0; i < PIANO_WHITE_KEYS; ++i) {
        const float a = x0 + W * float(i) + (i == 0 ? W * 0.5f : 0.0f) + 2, b = x0 + W * float(i + 1) - 2;
        m.Quad({a, white, z0 + 2}, {b, white, z0 + 2}, {b, white, z1 - 2}, {a, white, z1 - 2}, kUp, plain,
               Argb(246, 244, 236), -1, false);
    }
    for (int k = 0; k < PIANO_BLACK_KEYS; ++k) {
        const float a = x0 + W * float(kPianoBlackPositions[k] - 1) + 53.554688f, b = a + 35.703125f;
        m.Quad({a, black, z0 + PIANO_BLACK_FROM}, {b, black, z0 + PIANO_BLACK_FROM}, {b, black, z1 - 2},
               {a, black, z1 - 2}, kUp, plain, Argb(28, 28, 32), -1, false);
    }
}

TRIGGER_FILE_RECORD PianoTrigger()
{
    // A little beyond the keyboard, so that a car with its wheels on the
    // outer keys is inside; its wheels decide which keys sound.
    return AxisBox(0, 0, {PIANO_X + PIANO_LENGTH * 0.5f, kPianoRoadY - 150, PIANO_Z + PIANO_DEPTH * 0.5f},
                   {PIANO_LENGTH * 0.5f + 80, 250, PIANO_DEPTH * 0.5f + 80});
}

// The first ramp of a stunt arena rises toward +z from z = -0.3 radius to its
// lip 900 further on, 250 above the floor.
OBJECT_FILE_RECORD StuntBallSpawner(float radius)
{
    OBJECT_FILE_RECORD r{};
    r.type = 42;
    r.params[0] = kBallSpawnerId;
    r.params[1] = 1;   // a beach ball
    r.params[2] = 6;   // thrown at 300 units a second
    r.position = {0, -700, -radius * 0.3f + 1000};
    r.up = {0, 1, 0};
    r.look = {0, 0, 1};
    return r;
}

TRIGGER_FILE_RECORD StuntReleaseGate(float radius)
{
    return AxisBox(6, kBallSpawnerId, {0, -250, -radius * 0.3f + 720}, {300, 200, 180});
}

std::vector<TRIGGER_FILE_RECORD> StuntPutBackBoxes(float radius, int sides)
{
    // The arena is convex: everything beyond a wall panel's plane is outside it.
    std::vector<TRIGGER_FILE_RECORD> boxes;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * kPi * (float(i) + 0.5f) / float(sides), a1 = 2 * kPi * (float(i) + 1.5f) / float(sides);
        const Vec3 p0{radius * std::cos(a0), 0, radius * std::sin(a0)}, p1{radius * std::cos(a1), 0, radius * std::sin(a1)};
        const Vec3 mid = (p0 + p1) * 0.5f;
        const Vec3 outward = Normalise(mid), along = Normalise(p1 - p0);
        TRIGGER_FILE_RECORD r{};
        r.kind = 8;
        r.centre = V(mid + outward * 1600.0f);
        r.axes[0] = V(along);
        r.axes[1] = {0, 1, 0};
        r.axes[2] = V(outward);
        r.halfSizes = {Length(p1 - p0) * 0.5f + 400, 4000, 1500};
        boxes.push_back(r);
    }
    return boxes;
}

} // namespace content
