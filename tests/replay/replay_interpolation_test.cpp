// Interpolation between two replay frames: the ends of the interval, frames
// of one time, a body that jumped, straight lines and tangents that disagree
// with the chord, wheel turns, quaternions of opposite sign, the clocks and a
// star that changed hands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/maths.h"
#include "replay/file/replay_state.h"
#include "replay/replay_interpolate.h"

namespace {

void SetMatrix(float (&out)[9], const MATRIX3& m) { std::memcpy(out, m.m, sizeof out); }

MATRIX3 YawMatrix(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return MATRIX3{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}

ReplayPose Pose(VECTOR3 position, VECTOR3 velocity, float yaw = 0)
{
    ReplayPose p{};
    p.position[0] = position.x, p.position[1] = position.y, p.position[2] = position.z;
    p.velocity[0] = velocity.x, p.velocity[1] = velocity.y, p.velocity[2] = velocity.z;
    SetMatrix(p.orientation, YawMatrix(yaw));
    return p;
}

ReplayState Frame(uint32_t time, const ReplayPose& pose)
{
    ReplayState s;
    s.sampleTimeMs = time;
    ReplayPlayerRecord p = MakeReplayPlayerRecord();
    p.pose = pose;
    p.slot = 0;
    SetMatrix(p.c7to15, gIdentityMatrix);
    s.players.push_back(p);
    return s;
}

void ExpectPosition(const ReplayPose& pose, VECTOR3 expected, float tolerance, const char* what)
{
    EXPECT_NEAR(pose.position[0], expected.x, tolerance) << what;
    EXPECT_NEAR(pose.position[1], expected.y, tolerance) << what;
    EXPECT_NEAR(pose.position[2], expected.z, tolerance) << what;
}

TEST(ReplayInterpolation, PosesAcrossTheInterval)
{
    const struct {
        const char* what;
        ReplayPose a, b;
        double t;             // between 1000 and 1125
        VECTOR3 expected;
        float tolerance;
    } cases[] = {
        {"t at A", Pose({0, 0, 0}, {80, 0, 0}), Pose({10, 0, 0}, {80, 0, 0}), 1000, {0, 0, 0}, 0},
        {"t at B", Pose({0, 0, 0}, {80, 0, 0}), Pose({10, 0, 0}, {80, 0, 0}), 1125, {10, 0, 0}, 1e-5f},
        {"a straight line at constant speed", Pose({5, 2, 1}, {80, 0, 40}), Pose({15, 2, 6}, {80, 0, 40}), 1050,
         {9, 2, 3}, 1e-4f},
        {"a respawn 2,000 units away stays at A", Pose({0, 0, 0}, {20, 0, 0}), Pose({2000, 0, 0}, {20, 0, 0}), 1100,
         {0, 0, 0}, 0},
        {"... also at B", Pose({0, 0, 0}, {20, 0, 0}), Pose({2000, 0, 0}, {20, 0, 0}), 1125, {0, 0, 0}, 0},
        {"velocities against the chord give the chord", Pose({0, 0, 0}, {-400, 0, 0}), Pose({10, 0, 0}, {-400, 0, 0}),
         1025, {2, 0, 0}, 1e-5f},
    };
    for (const auto& c : cases) {
        const ReplayState out = InterpolateReplayState(Frame(1000, c.a), Frame(1125, c.b), true, c.t);
        ASSERT_EQ(out.players.size(), 1u);
        ExpectPosition(out.players[0].pose, c.expected, c.tolerance, c.what);
    }
}

TEST(ReplayInterpolation, TheHermiteCurveFollowsAgreeingTangents)
{
    // A car turning: leaving along x, arriving along z. The curve bulges off
    // the chord at the middle, and the velocity is blended linearly.
    const ReplayPose a = Pose({0, 0, 0}, {80, 0, 0}), b = Pose({10, 0, 10}, {0, 0, 80});
    const ReplayPose mid = InterpolateBodyPose(a, b, 0.5f, 0.125f);
    EXPECT_NEAR(mid.position[0], 5 + 1.25f, 1e-4);    // 0.5 a.p + 0.5 b.p + 0.125 dt (va - vb)
    EXPECT_NEAR(mid.position[2], 5 - 1.25f, 1e-4);
    EXPECT_FLOAT_EQ(mid.velocity[0], 40);
    EXPECT_FLOAT_EQ(mid.velocity[2], 40);
}

TEST(ReplayInterpolation, FramesOfOneTimeGiveA)
{
    ReplayState a = Frame(5000, Pose({1, 2, 3}, {4, 0, 0}));
    a.wallTimeMs = 70;
    a.players[0].steering = 0.5f;
    ReplayState b = Frame(5000, Pose({9, 9, 9}, {0, 0, 0}));
    b.wallTimeMs = 90;
    b.players[0].steering = -1;
    const ReplayState out = InterpolateReplayState(a, b, false, 5100);
    EXPECT_EQ(std::memcmp(&out.players[0], &a.players[0], sizeof a.players[0]), 0);
    EXPECT_EQ(out.wallTimeMs, 70u);
}

TEST(ReplayInterpolation, ClocksAndNonInterpolatedFields)
{
    ReplayState a = Frame(1000, Pose({0, 0, 0}, {0, 0, 0})), b = Frame(1125, Pose({0, 0, 0}, {0, 0, 0}));
    a.wallTimeMs = 0xFFFFFFF0u, b.wallTimeMs = 0x70;   // the wall clock wrapped between them
    a.raceClockMs = 4000, b.raceClockMs = 4125;
    a.raceTimeMs = 100, b.raceTimeMs = 225;
    a.countdownMs = 250, b.countdownMs = 125;
    a.pulseFlashTimer = 3;
    a.players[0].heldWeapon = 4, b.players[0].heldWeapon = 6;
    a.players[0].steering = 0, b.players[0].steering = 1;
    a.players[0].respawnCountdown = 2, b.players[0].respawnCountdown = 0;
    const ReplayState out = InterpolateReplayState(a, b, true, 1062.5);   // f = 0.5
    EXPECT_EQ(out.sampleTimeMs, 1000u);
    EXPECT_EQ(out.wallTimeMs, 0xFFFFFFF0u + 0x40u);
    EXPECT_EQ(out.raceClockMs, 4062u);   // 62.5 truncated
    EXPECT_EQ(out.raceTimeMs, 162u);
    EXPECT_EQ(out.countdownMs, 187);
    EXPECT_EQ(out.pulseFlashTimer, 0);
    EXPECT_EQ(out.players[0].heldWeapon, 4);
    EXPECT_FLOAT_EQ(out.players[0].steering, 0.5f);
    EXPECT_EQ(out.players[0].respawnCountdown, 2);   // only blended while both count down
}

TEST(ReplayInterpolation, WheelAnglesTakeTheTurnsTheSpinRateImplies)
{
    ReplayState a = Frame(1000, Pose({0, 0, 0}, {0, 0, 0})), b = Frame(1125, Pose({0, 0, 0}, {0, 0, 0}));
    const struct {
        float rate, from, to, gained;
    } wheels[] = {
        {40, 0.1f, 0.1f + 5.0f - kTwoPi, 5.0f},     // the recorded angles wrapped once
        {-40, 0.1f, 0.1f - 5.0f + kTwoPi, -5.0f},   // spinning backwards
        {0, 1.0f, 1.5f, 0.5f},                      // no spin: the plain difference
        {120, 0.0f, 15.0f - 2 * kTwoPi, 15.0f},     // two whole turns
    };
    for (int w = 0; w < 4; w++) {
        a.players[0].wheelAngleRate[w] = b.players[0].wheelAngleRate[w] = wheels[w].rate;
        a.players[0].wheelAngle[w] = wheels[w].from;
        b.players[0].wheelAngle[w] = wheels[w].to;
    }
    const ReplayState end = InterpolateReplayState(a, b, true, 1125);
    const ReplayState half = InterpolateReplayState(a, b, true, 1062.5);
    for (int w = 0; w < 4; w++) {
        EXPECT_NEAR(end.players[0].wheelAngle[w] - wheels[w].from, wheels[w].gained, 1e-4) << w;
        EXPECT_NEAR(half.players[0].wheelAngle[w] - wheels[w].from, wheels[w].gained / 2, 1e-4) << w;
    }
}

TEST(ReplayInterpolation, SlerpTakesTheShortArc)
{
    // Yaw pairs whose quaternions come out of the conversion with either
    // sign; the blend must always turn the short way.
    const struct {
        float from, to, f, expected;   // degrees
    } cases[] = {
        {0, 90, 0.5f, 45},      {20, -140, 0.5f, -60},   {170, -170, 0.5f, 180}, {-100, 100, 0.5f, 180},
        {30, -140, 0.25f, -12.5f}, {-140, 20, 0.75f, -20},  {135, -135, 0.5f, 180}, {10, 10, 0.3f, 10},
        {150, -60, 0.5f, -135}, {-170, 170, 0.25f, -175},
    };
    constexpr float kDegree = kPi / 180;
    for (const auto& c : cases) {
        const MATRIX3 out = SlerpMatrix(YawMatrix(c.from * kDegree), YawMatrix(c.to * kDegree), c.f);
        const MATRIX3 expected = YawMatrix(c.expected * kDegree);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(out.m[r][k], expected.m[r][k], 1e-4) << c.from << " to " << c.to << " at " << c.f;
    }
    // One orientation on both sides stays that orientation for every f.
    const MATRIX3 m = YawMatrix(2.5f);
    for (float f : {0.0f, 0.3f, 1.0f}) {
        const MATRIX3 out = SlerpMatrix(m, m, f);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) EXPECT_NEAR(out.m[r][k], m.m[r][k], 1e-5) << f;
    }
    // At the samples themselves the recorded matrices come back bit for bit,
    // though a quantised record is not quite orthonormal.
    MATRIX3 a = YawMatrix(0.4f), b = YawMatrix(1.1f);
    for (MATRIX3* q : {&a, &b})
        for (auto& row : q->m)
            for (float& v : row) v = std::round(v * 4096) / 4096;
    const MATRIX3 atA = SlerpMatrix(a, b, 0), atB = SlerpMatrix(a, b, 1);
    EXPECT_EQ(std::memcmp(&atA, &a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&atB, &b, sizeof b), 0);
}

TEST(ReplayInterpolation, ObjectsAndCollectibles)
{
    ReplayState a = Frame(1000, Pose({0, 0, 0}, {0, 0, 0})), b = Frame(1125, Pose({0, 0, 0}, {0, 0, 0}));
    const auto object = [](int32_t id, int32_t type, float x) {
        ReplayObjectRecord o = MakeReplayObjectRecord();
        o.id = id, o.type = type;
        o.pose = Pose({x, 0, 0}, {0, 0, 0});
        return o;
    };
    // 1: moves; 2: a different type under the id in B; 3: a star that keeps its
    // holder; 4: a star that changed hands; 5: gone in B.
    a.objects = {object(1, 2, 0), object(2, 7, 0), object(3, 50, 0), object(4, 50, 0), object(5, 2, 0)};
    b.objects = {object(4, 50, 0), object(3, 50, 0), object(2, 8, 10), object(1, 2, 10)};
    const std::vector<float> held = {1, 0, 0, 0, 0, 0, 0, 0, 10};
    std::vector<float> moved = held;
    for (size_t k = 2; k < 9; k++) moved[k] += 4;
    std::vector<float> handedOver = moved;
    handedOver[0] = 2;
    a.effectStates = {{}, {}, held, held, {}};
    b.effectStates = {handedOver, moved, {}, {}};

    const ReplayState out = InterpolateReplayState(a, b, false, 1062.5);
    ASSERT_EQ(out.objects.size(), 5u);
    EXPECT_NEAR(out.objects[0].pose.position[0], 5, 1e-4);
    EXPECT_EQ(out.objects[1].pose.position[0], 0);
    EXPECT_EQ(out.effectStates[2][2], 2);
    EXPECT_EQ(out.effectStates[2][8], 12);
    EXPECT_EQ(out.effectStates[2][0], 1);
    EXPECT_EQ(out.effectStates[3], held);
    EXPECT_EQ(out.objects[4].pose.position[0], 0);
    EXPECT_TRUE(InterpolateReplayState(a, b, true, 1062.5).objects.empty());
    EXPECT_TRUE(out.particles.empty() && out.lights.empty() && out.pickups.empty());
}

} // namespace
