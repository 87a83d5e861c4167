// The playback fidelity steps of weapons and effects: the aura swirls played
// forwards and backwards, every recorded effect type and the splash, the
// explosions and the fuse, and the corrections of particles and trails with
// the interpolation's own cases.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

#include "objects/bomb.h"
#include "objects/car_auras.h"
#include "objects/firework.h"
#include "objects/object_types.h"
#include "objects/sparks.h"
#include "objects/trails.h"
#include "objects/water_objects.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "replay/file/object_effect_state.h"
#include "replay/replay_apply.h"
#include "replay/replay_apply_guard.h"
#include "replay/replay_effect_models.h"
#include "replay/replay_interpolate.h"
#include "replay/replay_playback.h"
#include "replay/replay_private_images.h"
#include "replay/replay_services.h"
#include "replay/replay_test_frames.h"
#include "replay/replay_test_steps.h"
#include "replay/replay_viewer.h"

namespace {

// Checks that replayed weapons and effects look the same however playback reaches a moment: by
// seeking, stepping, pausing or rewinding. The step function at the end picks one check. Each
// check walks the recorded frames for suitable objects, moves playback to their times, then
// compares live objects with recorded data or with their own earlier state. Objects are looked up
// again by id after playback moves, because a pointer may not outlive a seek or step. A mismatch
// throws, so a PASS line is printed only when the whole check has held.
constexpr int32_t kRocketType = 19;
constexpr int32_t kReverseTypes[] = {kRocketType, OBJECT_TYPE_ELECTRO_PULSE, OBJECT_TYPE_TURBO, OBJECT_TYPE_ZAP,
                                     OBJECT_TYPE_BOMB_GLOW};
constexpr double kReverseStepMs = 4.0;
constexpr int32_t kReverseRepeats = 5;
constexpr float kAngleTolerance = 0.00001f;
constexpr float kUvTolerance = 0.00001f;
constexpr double kEffectStepSeconds = 0.008;
// Compared for equality with the number of distinct types seen, the splash included, so a
// recording with more types fails just as one with fewer does.
constexpr size_t kEffectTypesExpected = 11;
constexpr float kSplashTolerance = 0.01f;
constexpr size_t kBombExplodingValue = 5;   // 1.0 while exploding
constexpr size_t kBombBlastValue = 1;       // the blast age
// Blast ages that sort explosions between two checks: above 0.5 goes to the late explosion check,
// strictly between 0.1 and 0.5 to the scene check. An age of exactly 0.5 belongs to neither.
constexpr float kLateBlast = 0.5f, kEarlyBlast = 0.1f;
// Just below zero, so a bomb given this timer has already run out of fuse when its handler is next
// called.
constexpr float kFuseOut = -0.001f;
constexpr float kSmokeTimerProbe = 0.2f;
// The scene check moves 16 ms past a sample, once in one step and once as 8 + 8. Requiring at
// least 24 ms to the next sample keeps both routes inside one interval, where the effect has to
// move without new recorded data.
constexpr double kSceneStepMs = 16.0, kSceneHalfStepMs = 8.0, kSceneGapMs = 24.0;
constexpr float kTurboMinAge = 0.25f, kTurboEndMargin = 0.5f;
constexpr float kPrivateTolerance = 0.00001f;
constexpr double kTwoPi = 6.283185307179586;

// Leaves by exception, so code after a failed null test may use the pointer without testing it
// again.
void Fail(const char* message) { throw std::runtime_error(message); }

// An object found under the id but with another type counts as missing, so callers may cast its
// data by the recorded type.
WORLD_OBJECT* LiveOf(int32_t id, int32_t type)
{
    WORLD_OBJECT* o = FindObjectById(id);
    return o && o->type == type ? o : nullptr;
}

// One run of an object's per-frame handler at dt seconds, as playback runs it.
void RunHandler(WORLD_OBJECT* o, OBJECT_HANDLER handler, float dt)
{
    // The guard spans just this one call. The handler takes its time step from the global
    // gFrameDt, which keeps the value of dt afterwards. The handler may also remove the object, so
    // callers find it again by id instead of reusing their pointer.
    ReplayApplyGuard guard;
    gFrameDt = dt;
    handler(o);
}

// ---- the aura swirls forwards and backwards -----------------------------------------------

std::vector<float> Angles(WORLD_OBJECT* o)
{
    // The spins run parallel to the model's vertices, one for each. Without a mesh or spins the
    // list is empty, which the size comparisons in the reversal check report as a changed mesh.
    std::vector<float> angles;
    const MODEL* m = GetEffectModel(o);
    const SHELL_SPIN* spins = GetEffectSpins(o);
    if (m && spins)
        for (int32_t i = 0; i < m->vertexCount; i++) angles.push_back(spins[i].angle);
    return angles;
}

// Folds a difference of angles into the half turn either side of zero, so that crossing the
// full-turn mark does not look like a large error. For example 6.2 is above pi and becomes 6.2 -
// 6.2832, about -0.083.
float WrappedDifference(double d)
{
    d = std::fmod(d, kTwoPi);
    if (d > kTwoPi / 2) d -= kTwoPi;
    if (d < -kTwoPi / 2) d += kTwoPi;
    return float(d);
}

// Every corner of every polygon carries the swirl of its vertex now: u from
// the angle, v from the angle and the one centre the shell shares.
bool PolygonsCarryCurrentUvs(WORLD_OBJECT* o)
{
    const MODEL* m = GetEffectModel(o);
    const SHELL_SPIN* spins = GetEffectSpins(o);
    if (!m || !spins) return false;
    bool haveCentre = false;
    float centreV = 0.0f;
    for (int32_t i = 0; i < m->polyCount; i++) {
        const MODEL_POLY& poly = m->polys[i];
        // A null vertex pointer ends a polygon with fewer than four corners.
        for (int k = 0; k < 4 && poly.v[k]; k++) {
            float u = 0.0f, v = 0.0f;
            // The pointer difference gives the vertex index, which is also the index of its spin.
            // Passing a centre of 0 yields the bare v offset, so subtracting it from the stored v
            // below leaves the centre this corner was drawn with.
            ShellSpinUv(spins[poly.v[k] - m->vertices], 0.0f, &u, &v);
            if (!(std::fabs(poly.uv[k][0] - u) <= kUvTolerance)) return false;
            const float centre = poly.uv[k][1] - v;
            // The first corner sets the reference centre and later corners must match it. The
            // negated comparisons here also reject NaN, which a plain "greater than" test would
            // let through.
            if (!haveCentre) centreV = centre, haveCentre = true;
            if (!(std::fabs(centre - centreV) <= kUvTolerance)) return false;
        }
    }
    return true;
}

// Plays 4 ms forwards and seeks back five times, so a small phase error that builds up over
// repeated reversals has a chance to show. The caller has already made sure that the object is
// live.
void CheckAuraReversal(const ReplayObjectRecord& r, double t)
{
    WORLD_OBJECT* o = LiveOf(r.id, r.type);
    if (!PolygonsCarryCurrentUvs(o)) Fail("Replay render polygons have stale effect UVs");
    const std::vector<float> start = Angles(o);
    const SHELL_SPIN* spins = GetEffectSpins(o);
    std::vector<float> speeds;
    // Speeds are copied before playback moves, since the spin array belongs to the live object and
    // may be replaced by a step or seek.
    for (size_t i = 0; i < start.size(); i++) speeds.push_back(spins[i].speed);
    for (int32_t rep = 0; rep < kReverseRepeats; rep++) {
        StepReplayForTest(t + kReverseStepMs);
        o = LiveOf(r.id, r.type);
        if (!o) Fail("Reverse animation disappeared");
        const std::vector<float> ahead = Angles(o);
        if (ahead.size() != start.size()) Fail("Replay effect mesh changed");
        for (size_t i = 0; i < ahead.size(); i++) {
            // What remains after taking away the expected turn, speed times 0.004 s. A speed of
            // 2.5 should advance the angle by 0.01, so an angle going from 1.0 to 1.01 leaves
            // zero.
            const double advanced = double(ahead[i]) - double(start[i]) - double(speeds[i]) * kReverseStepMs * 0.001;
            if (!(std::fabs(WrappedDifference(advanced)) <= kAngleTolerance))
                Fail("Replay effect animation rate differs from replay time");
        }
        SeekReplayForTest(t);
        o = LiveOf(r.id, r.type);
        if (!o) Fail("Reverse animation disappeared");
        const std::vector<float> back = Angles(o);
        if (back.size() != start.size()) Fail("Replay effect mesh changed");
        for (size_t i = 0; i < back.size(); i++)
            if (!(std::fabs(WrappedDifference(double(back[i]) - double(start[i]))) <= kAngleTolerance))
                Fail("Replay effect phase changed after reversing");
    }
}

// A rocket's path has to come from the recording alone. Advancing the effects by 8 ms without
// moving replay time must therefore leave its position exactly equal, with no tolerance. It must
// also not hold a trail of its own.
void CheckRocket(const ReplayObjectRecord& r)
{
    WORLD_OBJECT* o = LiveOf(r.id, r.type);
    if (o->data && static_cast<FIREWORK*>(o->data)->trail) Fail("Replay rocket owns a recorded particle trail slot");
    const VECTOR3 before = o->body.pos;
    {
        ReplayApplyGuard guard;
        AdvanceReplayEffects(kEffectStepSeconds);
    }
    o = LiveOf(r.id, r.type);
    if (!o || o->body.pos.x != before.x || o->body.pos.y != before.y || o->body.pos.z != before.z)
        Fail("Replay rocket ran local flight physics");
}

void ReverseEffectCheck()
{
    ReplayViewRestore restore;
    ReplayTestFrames frames;
    struct Found {
        ReplayObjectRecord record;
        uint32_t timeMs;
        bool found = false;
    } found[std::size(kReverseTypes)];
    // Keeps the first record of each wanted type with its frame time. Records are copied because
    // the next read overwrites the frame, and the seeks wait until the walk is over.
    for (size_t i = 0; i < frames.Count(); i++) {
        const ReplayState& s = frames.Read(i);
        for (const ReplayObjectRecord& r : s.objects)
            for (size_t k = 0; k < std::size(kReverseTypes); k++)
                if (r.type == kReverseTypes[k] && !found[k].found) found[k] = {r, s.sampleTimeMs, true};
    }
    for (const Found& f : found)
        if (!f.found) Fail("Reverse effect fixture requires rocket, turbo, both electrical effects and bomb glow");
    for (const Found& f : found) {
        SeekReplayForTest(f.timeMs);
        if (!LiveOf(f.record.id, f.record.type)) Fail("Missing reverse effect fixture");
        if (f.record.type == kRocketType) CheckRocket(f.record);
        else CheckAuraReversal(f.record, f.timeMs);
    }
    std::printf("PASS replay reverse effects: rocket, turbo, pulse, zapped and bomb glow; polygon UVs, slow reverse "
                "rate and repeatable seeks\n");
}

// ---- every effect type and the splash ------------------------------------------------------

bool IsAuditedType(int32_t type) { return HasEffectState(type) || type == OBJECT_TYPE_SPLASH; }

// Both images must have the exact size of the splash data before they are copied into it; an empty
// image therefore fails. The live count must match exactly, and the particle array is then
// compared as one flat run of floats, each within 0.01.
bool SplashAgrees(const std::vector<uint8_t>& recorded, const std::vector<uint8_t>& live)
{
    if (recorded.size() != sizeof(ReplaySplashData) || live.size() != sizeof(ReplaySplashData)) return false;
    ReplaySplashData a, b;
    std::memcpy(&a, recorded.data(), sizeof a);
    std::memcpy(&b, live.data(), sizeof b);
    if (a.liveCount != b.liveCount) return false;
    const float* fa = &a.particles[0].points[0][0];
    const float* fb = &b.particles[0].points[0][0];
    for (size_t i = 0; i < (sizeof a.particles) / (sizeof(float)); i++)
        if (!(std::fabs(fa[i] - fb[i]) <= kSplashTolerance)) return false;
    return true;
}

std::vector<float> SplashAges(const WORLD_OBJECT* o)
{
    std::vector<float> ages;
    if (o && o->data)
        for (const SPLASH_PARTICLE& p : static_cast<const SPLASH_DATA*>(o->data)->particles) ages.push_back(p.age);
    return ages;
}

// A splash seen at its frame: drawn as a splash with the recorded sheets,
// moving in one run of its handler, and whole again after a forced seek.
void CheckSplash(const ReplayState& s, size_t j)
{
    const ReplayObjectRecord& r = s.objects[j];
    const std::vector<uint8_t> recorded = j < s.privateData.size() ? s.privateData[j] : std::vector<uint8_t>();
    WORLD_OBJECT* o = LiveOf(r.id, r.type);
    if (o->onDraw != DrawSplashParticles || !SplashAgrees(recorded, WriteReplayPrivateImage(o)))
        Fail("Replay splash geometry or animation was not restored");
    const std::vector<float> before = SplashAges(o);
    // The handler changes the live splash, which is why the seek below has to bring the recorded
    // one back. A splash that disappears during this run is accepted, but one still present with
    // the same ages is frozen.
    if (o->onFrame) RunHandler(o, o->onFrame, float(kEffectStepSeconds));
    o = LiveOf(r.id, r.type);
    if (o && SplashAges(o) == before) Fail("Replay splash animation is frozen");
    SeekReplayForTest(s.sampleTimeMs);
    o = LiveOf(r.id, r.type);
    if (!o || !SplashAgrees(recorded, WriteReplayPrivateImage(o))) Fail("Rewinding did not restore the splash");
}

// Seeks only to frames that show a type for the first time, which keeps the number of seeks small.
// Types join the seen set after the whole frame is done, so if the first splash frame holds three
// splashes, all three are checked.
void EffectAudit()
{
    ReplayViewRestore restore;
    ReplayTestFrames frames;
    std::set<int32_t> seen;
    size_t splashes = 0;
    for (size_t i = 0; i < frames.Count(); i++) {
        const ReplayState& s = frames.Read(i);
        std::set<int32_t> fresh;
        for (const ReplayObjectRecord& r : s.objects)
            if (IsAuditedType(r.type) && !seen.count(r.type)) fresh.insert(r.type);
        if (fresh.empty()) continue;
        const ReplayState frame = s;   // the walk's state is overwritten by the next read
        SeekReplayForTest(frame.sampleTimeMs);
        for (size_t j = 0; j < frame.objects.size(); j++)
            if (fresh.count(frame.objects[j].type) && !LiveOf(frame.objects[j].id, frame.objects[j].type))
                Fail("Recorded replay effect is missing");
        for (size_t j = 0; j < frame.objects.size(); j++) {
            if (frame.objects[j].type != OBJECT_TYPE_SPLASH || !fresh.count(OBJECT_TYPE_SPLASH)) continue;
            // Each splash starts from a fresh seek, because checking one runs a handler and so
            // disturbs the live world.
            SeekReplayForTest(frame.sampleTimeMs);
            if (!LiveOf(frame.objects[j].id, OBJECT_TYPE_SPLASH)) Fail("Recorded replay effect is missing");
            CheckSplash(frame, j);
            splashes++;
        }
        seen.insert(fresh.begin(), fresh.end());
    }
    if (seen.size() != kEffectTypesExpected || splashes == 0) Fail("Replay effect coverage is incomplete");
    // At the end of the recording no splash may be left in the object list. This expects a
    // recording whose last moment has no splash still playing.
    SeekReplayForTest(gReplayHeader.durationMs);
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == OBJECT_TYPE_SPLASH) Fail("Expired replay splash survived seeking");
    std::printf("PASS replay effects: %zu weapon/effect types, water splash geometry, animation, rewind and "
                "expiration\n", seen.size());
}

// ---- explosions ------------------------------------------------------------------------------

bool IsExploding(const ReplayState& s, size_t j)
{
    // The type is tested first, because value 5 is read as the exploding mark only for bombs.
    return s.objects[j].type == OBJECT_TYPE_BOMB && ReplayEffectValue(s, j, kBombExplodingValue) != 0.0f;
}

// Forces the fuse to run out while the recording still says countdown, then runs one frame. The
// handlers must stay as they were, since an explosion in a replay may start only from recorded
// data.
void CheckCountdown(const ReplayObjectRecord& r, uint32_t timeMs)
{
    SeekReplayForTest(timeMs);
    WORLD_OBJECT* o = LiveOf(r.id, r.type);
    if (!o || !o->owner || !o->owner->body || !o->data) Fail("Missing replay bomb owner");
    const OBJECT_HANDLER frame = o->onFrame, draw = o->onDraw;
    static_cast<BOMB*>(o->data)->blast.timer = kFuseOut;
    if (frame) RunHandler(o, frame, float(kEffectStepSeconds));
    o = LiveOf(r.id, r.type);
    // The recorded countdown is not exploding: neither the seek nor the fuse may make it.
    if (!o || o->onFrame != frame || o->onDraw != draw || draw == DrawBombBlast || frame == UpdateBombBlast)
        Fail("Replay countdown triggered an unrecorded explosion");
}

void CheckLateExplosion(const ReplayObjectRecord& r, uint32_t timeMs)
{
    SeekReplayForTest(timeMs);
    WORLD_OBJECT* o = LiveOf(r.id, r.type);
    if (!o || !o->data) Fail("Restored explosion is missing");
    BOMB* b = static_cast<BOMB*>(o->data);
    // The timer is set to a known value and the handler runs with a time step of 0, so passing
    // time cannot explain a difference. A changed timer or particle count then means that the
    // handler emitted smoke itself.
    b->smokeTimer = kSmokeTimerProbe;
    const int32_t particles = gSparkCount;
    RunHandler(o, UpdateBombBlast, 0.0f);
    o = LiveOf(r.id, r.type);
    if (!o || static_cast<BOMB*>(o->data)->smokeTimer != kSmokeTimerProbe || gSparkCount != particles)
        Fail("Replay explosion ran native smoke emission");
    StepReplayForTest(timeMs + kSceneStepMs);
}

void ExplosionCheck()
{
    ReplayViewRestore restore;
    ReplayTestFrames frames;
    bool countdown = false;
    uint32_t late = 0;
    for (size_t i = 0; i < frames.Count(); i++) {
        // Copied in full because the checks below seek while still using this frame and its
        // records.
        const ReplayState frame = frames.Read(i);
        for (size_t j = 0; j < frame.objects.size(); j++) {
            const ReplayObjectRecord& r = frame.objects[j];
            if (r.type != OBJECT_TYPE_BOMB) continue;
            // One countdown is enough, but each recorded explosion past the late age is checked. A
            // blast age of 0.6 is taken and 0.4 is skipped.
            if (!IsExploding(frame, j) && !countdown) {
                CheckCountdown(r, frame.sampleTimeMs);
                countdown = true;
            } else if (IsExploding(frame, j) && ReplayEffectValue(frame, j, kBombBlastValue) > kLateBlast) {
                CheckLateExplosion(r, frame.sampleTimeMs);
                late++;
            }
        }
    }
    if (!countdown) Fail("Replay fixture has no bomb countdown");
    if (late == 0) Fail("Replay fixture has no late explosions");
    std::printf("PASS replay explosions: %u late explosion seeks and native smoke suppression\n", late);
}

// ---- particles, trails and the interpolation's own cases ---------------------------------------

void SetFlag(ReplayState& s, int32_t slot, bool on)
{
    // One bit for each particle slot, eight to a byte: slot 10 is bit 2 of byte 1.
    const uint8_t bit = uint8_t(1u << (slot % 8));
    if (on) s.particleRefresh[slot / 8] |= bit;
    else s.particleRefresh[slot / 8] &= uint8_t(~bit);
}

const VECTOR3& NewestPoint(const TRAIL& t) { return t.points[t.head]; }

bool Same(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Tests that an emitter and its trail are corrected together or not at all, using the first
// recorded particle that has a trail and a slot in range. The same state is applied with that
// slot's refresh bit cleared, then set, after both have been moved away.
void CheckTrailCorrection()
{
    ReplayTestFrames frames;
    for (size_t i = 0; i < frames.Count(); i++) {
        const ReplayState& s = frames.Read(i);
        const ReplayParticleRecord* withTrail = nullptr;
        for (const ReplayParticleRecord& p : s.particles)
            if (p.trail >= 0 && p.slot >= 0 && p.slot < SPARK_LIMIT) {
                withTrail = &p;
                break;
            }
        if (!withTrail) continue;
        ReplayState state = s;
        const ReplayParticleRecord p = *withTrail;
        ReplayApplyGuard guard;
        ApplyReplayWorld(state, true);
        SPARK& spark = gSparks[p.slot];
        if (spark.free || !spark.trail) Fail("Replay did not correct emitter and trail together");
        // A shift of 1000 units puts emitter and newest trail point far from the recorded place,
        // so a correction cannot be mistaken for a small simulated movement.
        spark.position.x += 1000.0f;
        spark.trail->points[spark.trail->head] = spark.position;
        const VECTOR3 moved = spark.position;
        // With the bit cleared the newest trail point must stay where it was moved. Once the bit
        // is set below, the emitter must return exactly to its recorded position and the trail
        // must leave the moved point as well.
        SetFlag(state, p.slot, false);
        ApplyReplayWorld(state, false);
        if (spark.free || !spark.trail || !Same(NewestPoint(*spark.trail), moved))
            Fail("Replay mixed recorded trails with simulated emitters");
        SetFlag(state, p.slot, true);
        ApplyReplayWorld(state, false);
        const VECTOR3 recorded{p.position[0], p.position[1], p.position[2]};
        if (spark.free || !spark.trail || !Same(spark.position, recorded) || Same(NewestPoint(*spark.trail), moved))
            Fail("Replay did not correct emitter and trail together");
        return;
    }
    Fail("Replay fixture has no particle trails");
}

void CheckFrozenParticles()
{
    ReplayApplyGuard guard;
    // The count is taken before room for a full pool is requested, so particles evicted by the
    // reservation are noticed as well as any created by the call after it.
    const int32_t live = gSparkCount;
    ReserveSparks(SPARK_LIMIT);
    const VECTOR3 at{0.0f, 0.0f, 0.0f}, still{0.0f, 0.0f, 0.0f};
    if (CreateSpark(0, &at, 0.0f, &still, 0) != nullptr || gSparkCount != live)
        Fail("Replay emitted duplicate particles or evicted recorded ones");
}

void CheckInterpolationCases()
{
    // From rest at 2 units/s^2 for 1 s: half way it has gone a quarter unit.
    const VECTOR3 middle = HermitePosition({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.5f, 1.0f);
    // Straight blending of the two positions would give 0.5 here, so 0.25 shows that the speeds at
    // both ends are taken into account.
    if (!(std::fabs(middle.x - 0.25f) <= 0.0001f) || middle.y != 0.0f || middle.z != 0.0f)
        Fail("Replay acceleration is not continuous");
    // A car stopped by a wall: the same place at both samples, recorded at 100 units/s.
    const float dt = 0.125f;
    VECTOR3 last = HermitePosition({5, 0, 0}, {100, 0, 0}, {5, 0, 0}, {100, 0, 0}, 0.0f, dt);
    for (int i = 1; i <= 1000; i++) {
        const VECTOR3 p = HermitePosition({5, 0, 0}, {100, 0, 0}, {5, 0, 0}, {100, 0, 0}, float(i) / 1000.0f, dt);
        // At 100 units/s for 0.125 s the speed stands for 12.5 units, or about 0.0125 in the first
        // thousandth of the interval. That is over the 0.01 allowed, so the recorded speed must
        // not be used at full strength when the position did not change.
        if (!(VectorLength(p - last) <= 0.01f)) Fail("Replay collision interpolation jumps within a sample interval");
        last = p;
    }
    // A wheel at 135.66 rad/s turns more than twice round in 100 ms.
    ReplayState a, b;
    a.players.push_back(MakeReplayPlayerRecord());
    a.players[0].wheelAngleRate[0] = 135.66f;
    b = a;
    b.sampleTimeMs = 100;
    b.players[0].wheelAngle[0] = 1.0f;
    // At the recorded rate the wheel turns 13.566 rad in 100 ms, which is two full turns plus the
    // recorded end angle of 1. Half way is therefore 6.783; blending the angles from 0 to 1
    // directly would give 0.5 and lose both turns.
    const ReplayState half = InterpolateReplayState(a, b, true, 50.0);
    if (half.players.size() != 1 || !(std::fabs(half.players[0].wheelAngle[0] - 6.7831855f) <= 0.001f))
        Fail("Fast replay wheels alias backwards");
}

// Holds a copy of the record with its frame time, so the target stays valid while further frames
// are read.
struct SceneTarget {
    ReplayObjectRecord record;
    uint32_t timeMs = 0;
    bool found = false;
};

// Reads the first float of the object's private data whatever its type, as a simple measure of how
// far the effect has advanced. A missing object or missing data gives 0.
float FirstPrivateValue(const WORLD_OBJECT* o)
{
    float v = 0.0f;
    if (o && o->data) std::memcpy(&v, o->data, sizeof v);
    return v;
}

// Adds u and v of the first corner so that a scroll along either axis changes the result. Without
// a mesh it returns 0 both times, which the caller reports as frozen.
float TurboUv(WORLD_OBJECT* o)
{
    const MODEL* m = GetEffectModel(o);
    return m && m->polyCount > 0 ? m->polys[0].uv[0][0] + m->polys[0].uv[0][1] : 0.0f;
}

// Compares three ways of spending the same time: one step of 16 ms, a second step to the same time
// as during a pause, and a rewind followed by two steps of 8 ms. The pause must change nothing at
// all, while the split steps may differ by rounding.
void CheckNativeEffect(const SceneTarget& target)
{
    const ReplayObjectRecord& r = target.record;
    const double t = target.timeMs;
    SeekReplayForTest(t);
    WORLD_OBJECT* o = LiveOf(r.id, r.type);
    if (!o) Fail("Replay effect creation event was lost");
    if (r.type == OBJECT_TYPE_BOMB && o->onFrame != UpdateBombBlast) Fail("Replay explosion kept countdown handler");
    const float uv = TurboUv(o);
    StepReplayForTest(t + kSceneStepMs);
    o = LiveOf(r.id, r.type);
    if (!o) Fail("Replay effect vanished between samples");
    if (r.type == OBJECT_TYPE_TURBO && TurboUv(o) == uv) Fail("Native replay effect UV animation is frozen");
    const float stepped = FirstPrivateValue(o);
    const int32_t particles = gSparkCount;
    StepReplayForTest(t + kSceneStepMs);
    o = LiveOf(r.id, r.type);
    if (!o || FirstPrivateValue(o) != stepped || gSparkCount != particles) Fail("Paused replay effects keep advancing");
    SeekReplayForTest(t);
    StepReplayForTest(t + kSceneHalfStepMs);
    StepReplayForTest(t + kSceneStepMs);
    o = LiveOf(r.id, r.type);
    if (!o) Fail("Rewinding lost a replay effect");
    if (!(std::fabs(FirstPrivateValue(o) - stepped) <= kPrivateTolerance)) Fail("Effect timing depends on render FPS");
}

void CheckNativeEffects()
{
    ReplayTestFrames frames;
    SceneTarget turbo, bomb;
    for (size_t i = 0; i + 1 < frames.Count() && !(turbo.found && bomb.found); i++) {
        // The next sample has to be far enough away that the 16 ms step ends before it. Samples at
        // 1000 and 1033 qualify, and the step to 1016 falls between them.
        if (double(frames.TimeOf(i + 1)) - double(frames.TimeOf(i)) < kSceneGapMs) continue;
        const ReplayState& s = frames.Read(i);
        for (size_t j = 0; j < s.objects.size(); j++) {
            const ReplayObjectRecord& r = s.objects[j];
            const float v0 = ReplayEffectValue(s, j, 0), v1 = ReplayEffectValue(s, j, 1);
            // Picks a turbo well under way and not about to end, so it is still there after the
            // step. With value 0 at 0.3, a value 1 of 1.0 qualifies and 0.7 does not.
            if (!turbo.found && r.type == OBJECT_TYPE_TURBO && v0 > kTurboMinAge && v0 <= v1 - kTurboEndMargin)
                turbo = {r, s.sampleTimeMs, true};
            const float blast = ReplayEffectValue(s, j, kBombBlastValue);
            if (!bomb.found && IsExploding(s, j) && blast > kEarlyBlast && blast < kLateBlast)
                bomb = {r, s.sampleTimeMs, true};
        }
    }
    if (!turbo.found || !bomb.found) Fail("Replay fixture did not cover turbo and explosion");
    CheckNativeEffect(turbo);
    CheckNativeEffect(bomb);
}

void SceneCheck()
{
    ReplayViewRestore restore;
    CheckTrailCorrection();
    // The trail check moves a particle and applies states by hand, so the world is set again from
    // the current replay position before the particle pool is tested.
    SeekReplayForTest(gReplayPositionMs);
    CheckFrozenParticles();
    CheckInterpolationCases();
    CheckNativeEffects();
    std::printf("PASS replay scene: acceleration, wheel revolutions, native animated turbo, explosion, pause and seek\n");
}

} // namespace

// Entry point for these steps. It needs a replay being viewed and throws otherwise, even for a
// step it does not handle; such a step is ignored during playback.
void RunReplayEffectStep(const REPLAY_TEST_CALL& call)
{
    if (!gReplayViewing) throw std::runtime_error("Replay viewer step requires playback");
    switch (call.step) {
    case REPLAY_STEP_REVERSE_EFFECT_CHECK: ReverseEffectCheck(); break;
    case REPLAY_STEP_EFFECT_AUDIT: EffectAudit(); break;
    case REPLAY_STEP_EXPLOSION_CHECK: ExplosionCheck(); break;
    case REPLAY_STEP_SCENE_CHECK: SceneCheck(); break;
    default: break;
    }
    std::fflush(stdout);
}
