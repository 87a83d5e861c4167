/*
 * Builds the state between two recorded frames without touching any global state.
 * InterpolateReplayState starts from a copy of A, turns the playback time into a fraction and a
 * length in seconds, and blends the clocks. Players are then matched by slot and objects by id and
 * type, and their poses go through InterpolateBodyPose, which uses HermitePosition for the place
 * and SlerpMatrix for the orientation. Whatever has no partner in B keeps A's values.
 */
#include "replay/replay_interpolate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr float kJumpSlack = 100.0f;            // units a body may stray from its tangents' reach
constexpr float kFourOver27 = 0.14814815f;      // the Hermite curve's largest overshoot per unit of disagreement
constexpr float kNormaliseFloor = 0.00001f;
// About 0.032 radians between the quaternions; closer than that, the slerp would divide by a sine
// near zero, so linear weights are used.
constexpr float kLinearSlerpCosine = 0.9995f;
constexpr int32_t kStarType = 50;
constexpr int32_t kCloneType = 30;
constexpr size_t kCollectibleValues = 9;

VECTOR3 Vec(const float (&v)[3]) { return {v[0], v[1], v[2]}; }
void Put(float (&out)[3], VECTOR3 v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
float Length(VECTOR3 v) { return float(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z)); }
float Lerp(float a, float b, float f) { return a + (b - a) * f; }

float QuatLength(const QUAT& q) { return float(std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w)); }
// A quaternion of almost no length is left as it is, which avoids dividing by zero.
void NormaliseQuat(QUAT& q)
{
    const float length = QuatLength(q);
    if (length > kNormaliseFloor) q = {q.x / length, q.y / length, q.z / length, q.w / length};
}

MATRIX3 ToMatrix(const float (&m)[9])
{
    MATRIX3 out;
    std::memcpy(out.m, m, sizeof out.m);
    return out;
}
void Put(float (&out)[9], const MATRIX3& m) { std::memcpy(out, m.m, sizeof out); }

// Clock words run forward between frames: A plus the unsigned difference's share.
uint32_t ClockAt(uint32_t a, uint32_t b, float f) { return a + uint32_t(std::trunc(double(uint32_t(b - a)) * double(f))); }

// p enters as A's record and leaves as the blend; fields not written here, such as the lap count,
// hold A's value until the next frame.
void InterpolatePlayer(ReplayPlayerRecord& p, const ReplayPlayerRecord& q, float f, float dt)
{
    p.pose = InterpolateBodyPose(p.pose, q.pose, f, dt);
    p.steering = Lerp(p.steering, q.steering, f);
    p.c3 = Lerp(p.c3, q.c3, f);
    p.c4 = Lerp(p.c4, q.c4, f);
    p.stunTimer = Lerp(p.stunTimer, q.stunTimer, f);
    // Blended only while the countdown runs in both frames; when it starts or ends between them,
    // A's value stands.
    if (p.respawnCountdown > 0 && q.respawnCountdown > 0) p.respawnCountdown = Lerp(p.respawnCountdown, q.respawnCountdown, f);
    Put(p.c7to15, SlerpMatrix(ToMatrix(p.c7to15), ToMatrix(q.c7to15), f));
    for (int w = 0; w < 4; w++) {
        p.d1[w] = Lerp(p.d1[w], q.d1[w], f);
        // The angles alone cannot tell how many whole turns passed, so the average rate decides.
        // With rates of 100 over 0.1 s, 10 radians are expected; angles 1 and 5 record 4, the
        // nearest count is one turn, and the wheel advances 10.28 over the interval.
        const float expected = (p.wheelAngleRate[w] + q.wheelAngleRate[w]) * 0.5f * dt;
        const float recorded = std::fmod(q.wheelAngle[w] - p.wheelAngle[w], kTwoPi);
        const float turns = std::round((expected - recorded) / kTwoPi);
        p.wheelAngle[w] = p.wheelAngle[w] + (turns * kTwoPi + recorded) * f;
    }
}

} // namespace

// The curve equals the straight chord plus each tangent's difference from the chord, weighted by
// at most 4/27. That bounds how far it can bulge, which is what the test below measures.
VECTOR3 HermitePosition(VECTOR3 pa, VECTOR3 va, VECTOR3 pb, VECTOR3 vb, float f, float dt)
{
    const VECTOR3 chord = pb - pa;
    const float disagreement = Length(vb * dt - chord) + Length(va * dt - chord);
    // With a chord of 8 and both tangents 40 along it, the disagreement is 64 and the bound 9.5,
    // over the allowed 3, so the straight line is used. The added 1 keeps tiny movements from
    // failing the test.
    if (disagreement * kFourOver27 > 0.25f * Length(chord) + 1.0f) return pa + chord * f;
    const float f2 = f * f, f3 = f2 * f;
    // At f = 0 only h00 is nonzero and at f = 1 only h01, so the curve meets both samples exactly.
    // The tangent weights carry dt because velocities are per second.
    const float h00 = 2 * f3 - 3 * f2 + 1;
    const float h10 = (f3 - 2 * f2 + f) * dt;
    const float h01 = 3 * f2 - 2 * f3;
    const float h11 = (f3 - f2) * dt;
    return pa * h00 + va * h10 + pb * h01 + vb * h11;
}

MATRIX3 SlerpMatrix(const MATRIX3& ma, const MATRIX3& mb, float f)
{
    // At the two samples the recorded matrices themselves, not their
    // re-orthonormalised quaternions: a frame shown at its own time is the record.
    if (f <= 0) return ma;
    if (f >= 1) return mb;
    QUAT qa, qb;
    MatrixToQuaternion(&ma, &qa);
    MatrixToQuaternion(&mb, &qb);
    NormaliseQuat(qa);
    NormaliseQuat(qb);
    float dot = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    // A quaternion and its negative are the same rotation; flipping one makes the blend take the
    // shorter way round.
    if (dot < 0) {
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
        dot = -dot;
    }
    // Rounding can push the dot product just above 1, where acos would return NaN.
    const float c = std::clamp(dot, 0.0f, 1.0f);
    float wa = 1 - f, wb = f;
    if (c <= kLinearSlerpCosine) {
        const float theta = std::acos(c), sine = std::sin(theta);
        wa = std::sin((1 - f) * theta) / sine;
        wb = std::sin(f * theta) / sine;
    }
    QUAT q = {qa.x * wa + qb.x * wb, qa.y * wa + qb.y * wb, qa.z * wa + qb.z * wb, qa.w * wa + qb.w * wb};
    // Needed above all after the linear weights, which leave the sum slightly shorter than one.
    NormaliseQuat(q);
    MATRIX3 out;
    QuaternionToMatrix(&q, &out);
    return out;
}

ReplayPose InterpolateBodyPose(const ReplayPose& a, const ReplayPose& b, float f, float dt)
{
    const float distance = Length(Vec(b.position) - Vec(a.position));
    // With both speeds 1000 and dt 0.05 the reach is 100, so a body found more than 300 units away
    // counts as having jumped. The slack lets a body recorded at rest still move up to 100 units.
    const float reach = (Length(Vec(a.velocity)) + Length(Vec(b.velocity))) * dt;
    if (distance > 2 * reach + kJumpSlack) return a;   // jumped: A until B takes over
    ReplayPose out = a;
    Put(out.position, HermitePosition(Vec(a.position), Vec(a.velocity), Vec(b.position), Vec(b.velocity), f, dt));
    for (int i = 0; i < 3; i++) {
        out.velocity[i] = Lerp(a.velocity[i], b.velocity[i], f);
        out.angularVelocity[i] = Lerp(a.angularVelocity[i], b.angularVelocity[i], f);
    }
    Put(out.orientation, SlerpMatrix(ToMatrix(a.orientation), ToMatrix(b.orientation), f));
    return out;
}

ReplayState InterpolateReplayState(const ReplayState& a, const ReplayState& b, bool playersOnly, double t)
{
    ReplayState out;
    out.sampleTimeMs = a.sampleTimeMs;
    out.raceTimeMs = a.raceTimeMs;
    out.countdownMs = a.countdownMs;
    out.wallTimeMs = a.wallTimeMs;
    out.raceClockMs = a.raceClockMs;
    out.players = a.players;
    if (!playersOnly) {
        out.objects = a.objects;
        out.effectStates = a.effectStates;
    }
    // Also covers B being a copy of A. Past this point the unsigned difference is positive, so it
    // can neither wrap nor become a zero divisor.
    if (a.sampleTimeMs >= b.sampleTimeMs) return out;

    const double span = double(b.sampleTimeMs - a.sampleTimeMs);
    // Clamped, so a time outside the pair holds the nearer frame instead of extrapolating.
    const float f = std::clamp(float((t - double(a.sampleTimeMs)) / span), 0.0f, 1.0f);
    const float dt = float(b.sampleTimeMs - a.sampleTimeMs) * 0.001f;
    // The unsigned difference survives a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms, and halfway gives
    // 0.
    out.wallTimeMs = ClockAt(a.wallTimeMs, b.wallTimeMs, f);
    out.raceClockMs = ClockAt(a.raceClockMs, b.raceClockMs, f);
    out.raceTimeMs = ClockAt(a.raceTimeMs, b.raceTimeMs, f);
    // Signed and free to fall, so it is blended directly rather than through ClockAt, which would
    // read a decrease as a huge step forward.
    out.countdownMs = int32_t(std::trunc(float(a.countdownMs) * (1 - f) + float(b.countdownMs) * f));

    for (ReplayPlayerRecord& p : out.players) {
        const auto q = std::find_if(b.players.begin(), b.players.end(),
                                    [&](const ReplayPlayerRecord& r) { return r.slot == p.slot; });
        if (q != b.players.end()) InterpolatePlayer(p, *q, f, dt);
    }
    if (playersOnly) return out;

    // The two frames may list different objects in a different order, so B's are found through a
    // sorted index. Searching for the id with position 0 lands on its first entry.
    std::vector<std::pair<int32_t, size_t>> byId;
    byId.reserve(b.objects.size());
    for (size_t i = 0; i < b.objects.size(); i++) byId.emplace_back(b.objects[i].id, i);
    std::sort(byId.begin(), byId.end());
    for (size_t i = 0; i < out.objects.size(); i++) {
        ReplayObjectRecord& r = out.objects[i];
        const auto found = std::lower_bound(byId.begin(), byId.end(), std::pair<int32_t, size_t>(r.id, 0));
        if (found == byId.end() || found->first != r.id) continue;
        const ReplayObjectRecord& s = b.objects[found->second];
        // An id now held by an object of another type is not the same object, so A's pose stays.
        if (s.type != r.type) continue;
        r.pose = InterpolateBodyPose(r.pose, s.pose, f, dt);
        if (r.type != kStarType && r.type != kCloneType) continue;
        // Effect values run parallel to the object list by position, so each side is checked
        // against its own list before indexing.
        if (i >= out.effectStates.size() || found->second >= b.effectStates.size()) continue;
        std::vector<float>& va = out.effectStates[i];
        const std::vector<float>& vb = b.effectStates[found->second];
        if (va.size() != kCollectibleValues || vb.size() != kCollectibleValues || va[0] != vb[0] || va[1] != vb[1])
            continue;   // it changed hands: A's values until the next frame
        // The first two values were just found equal in both frames; only the remaining seven are
        // blended.
        for (size_t k = 2; k < kCollectibleValues; k++) va[k] = Lerp(va[k], vb[k], f);
    }
    return out;
}
