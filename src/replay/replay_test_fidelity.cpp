// The playback fidelity steps of the restored world: the effect fixture the
// recorded race plants, the interpolation between two recorded frames, the
// players, wheels and particles of the shown frame, the car rotations of
// every interval and the environment objects.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "objects/object_frame.h"
#include "objects/sparks.h"
#include "objects/thrown_weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/skid_marks.h"
#include "platform/maths.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "replay/file/replay_header.h"
#include "replay/replay_apply_guard.h"
#include "replay/replay_interpolate.h"
#include "replay/replay_load.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "replay/replay_test_frames.h"
#include "replay/replay_test_steps.h"
#include "replay/replay_viewer.h"
#include "scene/ripple_water.h"
#include "vehicle/car_info.h"

namespace {

// An interval counts as moving when the car's two recorded positions lie between 1 and 50 units
// apart. Below that the blend is too small to test, and above it the pair is not taken as plain
// motion.
constexpr float kMinMove = 1.0f, kMaxMove = 50.0f;
constexpr float kMidpointTolerance = 0.001f;
constexpr float kWheelTolerance = 0.001f;
constexpr float kArcSlack = 0.0001f;
constexpr int32_t kWaterSurfaceType = 69;
// One effect step takes 0.008 s off the timer: 0.1 - 0.008 = 0.092. The start value, the expected
// value and kEffectStepSeconds must therefore change together.
constexpr float kWaterTimerStart = 0.1f, kWaterTimerAfter = 0.092f, kWaterTolerance = 0.00001f;
constexpr double kEffectStepSeconds = 0.008;
constexpr float kFixtureStun = 2.0f;
constexpr int32_t kFixtureTypes[] = {18, 19, 20, 21, 22, 23, 25, 27, 28, 35};
constexpr int32_t kWaterBombType = 21;

void Fail(const char* message) { throw std::runtime_error(message); }

VECTOR3 Vec(const float* v) { return {v[0], v[1], v[2]}; }

float Distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Players are searched by slot because their place in the list need not equal their slot number.
// The pointer returned points into the given state and goes stale once that state is overwritten;
// null means the slot is not in the frame.
const ReplayPlayerRecord* RecordOfSlot(const ReplayState& s, int32_t slot)
{
    for (const ReplayPlayerRecord& r : s.players)
        if (r.slot == slot) return &r;
    return nullptr;
}

// ---- the effect fixture, in the recorded race ------------------------------------------

int32_t FixtureWord(int32_t type) { return type == 20 ? 1 : type == 35 ? 128 : 0; }

WORLD_OBJECT* CreateAtCar(PLAYER_SLOT* p, int32_t type)
{
    // Each creation clears the stun time, so a caller that wants the car stunned must set it after
    // its last object.
    p->car.stunTime = 0.0f;
    const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, FixtureWord(type));
    return CreateObject(&p->body->body.pos, &p->body->body.matrix, type, &record);
}

void EffectFixture()
{
    const int32_t local = gRaceSetup.localEntry;
    // The entry is range-checked before it is used as an index. An entry outside the slots leaves
    // p null, and the next line turns that into the failure.
    PLAYER_SLOT* p = local >= 0 && local < PLAYER_SLOT_COUNT ? &gPlayerSlots[local] : nullptr;
    if (!p || !p->body || gReplayViewing) Fail("Cannot create replay effect fixture");
    for (const int32_t type : kFixtureTypes) {
        WORLD_OBJECT* o = CreateAtCar(p, type);
        if (!o) Fail("Cannot create replay effect fixture");
        // Other types stay as they were created; only the water balloon goes through the burst
        // below.
        if (type != kWaterBombType) continue;
        // The first balloon bursts where it stands: its splash is part of the fixture.
        static_cast<WATER_BOMB*>(o->data)->life = -1.0f;
        // Read as a normal and a distance, the plane passes through the balloon itself: at the
        // balloon's own height, -1 * y + pos.y is 0.
        o->body.impactPlane = PLANE{0.0f, -1.0f, 0.0f, o->body.pos.y};
        // The handler is called directly so that the burst happens now, ahead of the sample taken
        // at the end. The pointer o is not used again after it. The second balloon created next
        // stays whole, so the fixture has both a splash and an intact balloon.
        o->onFrame(o);
        if (!CreateAtCar(p, kWaterBombType)) Fail("Cannot create replay water balloon");
    }
    // This must follow the loop, since every CreateAtCar call sets the stun back to 0, and it must
    // come before the capture for the sample to see it.
    p->car.stunTime = kFixtureStun;
    gReplayNextSampleMs = 0.0;   // the sample is due now
    CaptureReplaySample();
}

// ---- interpolation between two frames --------------------------------------------------

void Midpoint()
{
    // Looks for the first moving interval and leaves the viewer paused at its middle. Nothing is
    // shown here: only the pause flag and the position are set, and CheckMidpoint tests the result
    // as a separate step. The search begins with the pair of frames 1 and 2, which is why at least
    // three frames are needed.
    ReplayTestFrames frames;
    if (frames.Count() < 3) Fail("No moving interval to test interpolation");
    // A copy, not a reference: Read returns the same state object each time, so the next call
    // would overwrite the earlier frame.
    ReplayState previous = frames.Read(1);
    for (size_t i = 2; i < frames.Count(); i++) {
        const ReplayState& s = frames.Read(i);
        if (!previous.players.empty() && !s.players.empty()) {
            const float moved = Distance(previous.players[0].pose.position, s.players[0].pose.position);
            if (moved >= kMinMove && moved <= kMaxMove) {
                gReplayPaused = true;
                // Samples at 1000 and 1101 ms give 1050.5 ms; working in double keeps the half and
                // cannot overflow the 32-bit sum.
                gReplayPositionMs = 0.5 * (double(previous.sampleTimeMs) + double(s.sampleTimeMs));
                return;
            }
        }
        previous = s;
    }
    Fail("No moving interval to test interpolation");
}

// Recomputes the halfway position from the two frames around the shown time and compares it with
// the car's body. The fixed factor 0.5 is right only while the position still stands where
// Midpoint put it.
void CheckMidpoint()
{
    const ReplayState& a = gReplayFrameA;
    const ReplayState& b = gReplayFrameB;
    if (a.players.empty() || b.players.empty() || !gPlayerSlots[0].body)
        Fail("Replay did not interpolate between recorded frames");
    const ReplayPlayerRecord* ra = RecordOfSlot(a, a.players[0].slot);
    // Frame B is searched for the slot taken from frame A, because the two frames may list their
    // players in a different order or number.
    const ReplayPlayerRecord* rb = RecordOfSlot(b, a.players[0].slot);
    if (!ra || !rb) Fail("Replay did not interpolate between recorded frames");
    // Milliseconds become seconds for the velocity terms of the curve: frames 100 ms apart give
    // 0.1.
    const float dt = float(double(b.sampleTimeMs) - double(a.sampleTimeMs)) * 0.001f;
    const VECTOR3 expected = HermitePosition(Vec(ra->pose.position), Vec(ra->pose.velocity), Vec(rb->pose.position),
                                             Vec(rb->pose.velocity), 0.5f, dt);
    const VECTOR3 at = gPlayerSlots[0].body->body.pos;
    // The comparison is written as not-within rather than greater-than, so a NaN coordinate fails
    // too.
    if (!(std::fabs(at.x - expected.x) <= kMidpointTolerance && std::fabs(at.y - expected.y) <= kMidpointTolerance &&
          std::fabs(at.z - expected.z) <= kMidpointTolerance))
        Fail("Replay did not interpolate between recorded frames");
}

// ---- the shown frame -------------------------------------------------------------------

bool SameName(const char* a, const char* b, size_t size) { return std::strncmp(a, b, size) == 0; }

// A wheel's centre must equal its rest offset, with the suspension travel added to y, turned by
// the car's matrix and moved to the car's position. With an unrotated car at (10, 2, 5), a rest
// offset of (1, -0.5, 2) and a travel of 0.1, the centre belongs at (11, 1.6, 7).
void CheckWheels(const PLAYER_SLOT& slot)
{
    const RIGID_BODY& body = slot.body->body;
    for (int w = 0; w < CAR_WHEEL_COUNT; w++) {
        const WHEEL& wheel = slot.car.wheels[w];
        const VECTOR3 rest = slot.car.wheelRest[w];
        const float y = rest.y + wheel.suspPos;
        for (int k = 0; k < 3; k++) {
            // The matrix rows act as the car's axes in world space. Indexing from the address of x
            // relies on x, y and z lying next to each other in that order.
            const float expected = (&body.pos.x)[k] + rest.x * body.matrix.m[0][k] + y * body.matrix.m[1][k] +
                                   rest.z * body.matrix.m[2][k];
            if (!(std::fabs((&wheel.centre.x)[k] - expected) <= kWheelTolerance)) Fail("Replay wheel detached from car");
        }
    }
}

void Check()
{
    // The DIRTY_RENDER step flips these three switches away from the configured values, so this
    // comparison passes only if they have been set back since.
    const MENU_RACE_OPTIONS& configured = gMenuRaceOptions;
    if (gRenderOptions.envMapping != configured.envMapping || gRenderOptions.mirrors != configured.mirrors ||
        gRenderOptions.trackInstances != configured.trackInstances)
        Fail("Replay inherited stale render settings");
    // The grid as the replay recorded it.
    const RACE_SETUP grid = GetReplayHeaderSetup(gReplayHeader, gCarCount);
    // The entry count is tested before entries[0] is read, so an empty grid fails here without its
    // first name being compared.
    if (gReplayFrameIndex < 0 || grid.entryCount < 1 ||
        !SameName(gPlayerSlots[0].playerName, grid.entries[0].name, GRID_NAME_SIZE))
        Fail("Replay did not restore players");
    const ReplayState& shown = gReplayDisplayState;
    for (const ReplayPlayerRecord& r : shown.players) {
        // The slot number comes from the recording, so both bounds are tested before it indexes
        // the player slots and, below, the grid entries.
        if (r.slot < 0 || r.slot >= PLAYER_SLOT_COUNT || r.slot >= grid.entryCount || !gPlayerSlots[r.slot].body)
            Fail("Replay did not restore players");
        const PLAYER_SLOT& slot = gPlayerSlots[r.slot];
        CheckWheels(slot);
        const GRID_ENTRY& entry = grid.entries[r.slot];
        if (slot.car.carInfoIndex != entry.car || !SameName(slot.playerName, entry.name, GRID_NAME_SIZE))
            Fail("Replay state does not match recording");
        const VECTOR3 at = slot.body->body.pos;
        // Positions are compared exactly, because the body should hold the very values of the
        // display state. A negative lap count is taken as 0, since a plain cast would turn -1 into
        // 4294967295. Of the finish time only its presence is compared, not its value.
        if (at.x != r.pose.position[0] || at.y != r.pose.position[1] || at.z != r.pose.position[2] ||
            uint32_t(slot.car.lapsDone < 0 ? 0 : slot.car.lapsDone) != r.laps ||
            (slot.finishTimeMs != 0) != (r.finishTimeMs != 0) || slot.ammo != r.ammunition)
            Fail("Replay state does not match recording");
    }
    // The used entries are counted afresh so that the running total in gSparkCount can be checked
    // against the array itself.
    int32_t live = 0;
    for (const SPARK& s : gSparks) {
        if (s.free) continue;
        live++;
        if (!std::isfinite(s.age) || s.age < 0.0f || !std::isfinite(s.position.x) || !std::isfinite(s.position.y) ||
            !std::isfinite(s.position.z))
            Fail("Invalid simulated replay particle");
    }
    // Skid marks are compared by count with frame A, the recorded frame, while the players above
    // are compared with the display state.
    if (live != gSparkCount || size_t(gSkidMarks.count) != gReplayFrameA.skidMarks.size())
        Fail("Replay effects bookkeeping does not match scene");
    std::printf("PASS replay: %zu players, frame %zu/%zu, %zu objects, %d particles\n", shown.players.size(),
                size_t(gReplayFrameIndex), gReplayFrameOffsets.size(), shown.objects.size(), gSparkCount);
}

// ---- rotations and the environment -----------------------------------------------------

MATRIX3 MatrixOf(const ReplayPlayerRecord& r)
{
    MATRIX3 m;
    // The whole matrix is copied as raw floats, so the record must hold its elements in the same
    // row order and be at least as large.
    std::memcpy(m.m, r.pose.orientation, sizeof m.m);
    return m;
}

QUAT QuatOf(const MATRIX3& m)
{
    QUAT q;
    MatrixToQuaternion(&m, &q);
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Unit length makes the dot product of two results the cosine of half the angle between them.
    // A zero length is left alone to avoid dividing by zero, and a NaN length also skips the
    // division and is caught by the caller's finite test.
    if (n > 0.0f) q = {q.x / n, q.y / n, q.z / n, q.w / n};
    return q;
}

float Dot(const QUAT& a, const QUAT& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

bool Finite(const MATRIX3& m)
{
    for (const auto& row : m.m)
        for (const float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// Blends each player's rotation at a quarter, a half and three quarters of every interval between
// neighbouring frames. Non-finite results and turns the long way round fail; the two counters are
// only printed.
void AuditRotations()
{
    ReplayTestFrames frames;
    uint32_t flips = 0, outOfRange = 0;
    ReplayState previous;
    for (size_t i = 0; i < frames.Count(); i++) {
        const ReplayState& s = frames.Read(i);
        if (i > 0) {
            for (const ReplayPlayerRecord& b : s.players) {
                const ReplayPlayerRecord* a = RecordOfSlot(previous, b.slot);
                // A player who is not in the previous frame has no interval to blend over.
                if (!a) continue;
                const MATRIX3 ma = MatrixOf(*a), mb = MatrixOf(b);
                const QUAT q0 = QuatOf(ma), q1 = QuatOf(mb);
                const float d = Dot(q0, q1);
                // A quaternion and its negative describe the same rotation, so a negative dot is
                // legitimate. It marks an interval where the blend has to flip one end to take the
                // short way.
                if (d < 0.0f) flips++;
                // Rounding can push the dot of two unit quaternions slightly past 1, which is
                // outside the domain of acos.
                if (std::fabs(d) > 1.0f) outOfRange++;
                for (const float f : {0.25f, 0.5f, 0.75f}) {
                    const MATRIX3 m = SlerpMatrix(ma, mb, f);
                    if (!Finite(m)) Fail("Replay rotation became non-finite");
                    const QUAT q = QuatOf(m);
                    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
                        Fail("Replay rotation became non-finite");
                    // On the short arc no blended rotation is further from the start than the end
                    // is, so its dot with q0 cannot be smaller than d. For a 90 degree turn d is
                    // 0.707: halfway along the short arc gives 0.924 and passes, while halfway
                    // along the 270 degree arc gives 0.383 and fails.
                    if (!(std::fabs(d) <= std::fabs(Dot(q0, q)) + kArcSlack)) Fail("Replay rotation took the long arc");
                }
            }
        }
        previous = s;
    }
    std::printf("REPLAY rotation audit: %u hemisphere flips, %u out-of-range dots\n", flips, outOfRange);
}

void AuditWater()
{
    uint32_t surfaces = 0;
    // The verdict is kept until the block has closed, so the view is already restored when the
    // failure is thrown.
    bool failed = false;
    {
        // Declared before the timers are changed, so its forced seek runs after they have been
        // read back.
        ReplayViewRestore restore;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
            if (o->type != kWaterSurfaceType || !o->data) continue;
            static_cast<RIPPLE*>(o->data)->stepTimer = kWaterTimerStart;
            o->renderFlags |= OBJECT_RENDER_DRAWN;   // a surface steps only while it is seen
        }
        {
            // The guard covers the effect step alone and is released before the timers are
            // inspected.
            ReplayApplyGuard guard;
            AdvanceReplayEffects(kEffectStepSeconds);
        }
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
            if (o->type != kWaterSurfaceType || !o->data) continue;
            surfaces++;
            if (!(std::fabs(static_cast<RIPPLE*>(o->data)->stepTimer - kWaterTimerAfter) <= kWaterTolerance))
                failed = true;
        }
    }
    if (failed) Fail("Replay did not advance the native water animation");
    // A track without water surfaces passes silently, as there is nothing to measure.
    if (surfaces > 0)
        std::printf("PASS replay environment: %u native water surfaces update at replay timestep\n", surfaces);
}

void ObjectAudit()
{
    AuditRotations();
    for (const ReplayObjectRecord& r : gReplayFrameA.objects) {
        const WORLD_OBJECT* o = FindObjectById(r.id);
        if (!o || o->type != r.type) Fail("Replay environment object is missing or has the wrong type");
    }
    std::printf("PASS replay archive audit: all car rotation intervals finite and shortest arc, environment "
                "objects present\n");
    // Runs last because it changes the surfaces' timers and advances the effects, while the checks
    // above want the world as shown.
    AuditWater();
}

} // namespace

void RunReplayFidelityStep(const REPLAY_TEST_CALL& call)
{
    // The fixture belongs to the race being recorded, so it is handled before the playback test
    // below; EffectFixture itself fails while a replay is being viewed.
    if (call.step == REPLAY_STEP_EFFECT_FIXTURE) {
        EffectFixture();
        return;
    }
    if (!gReplayViewing) throw std::runtime_error("Replay viewer step requires playback");
    switch (call.step) {
    case REPLAY_STEP_MIDPOINT: Midpoint(); break;
    case REPLAY_STEP_CHECK_MIDPOINT: CheckMidpoint(); break;
    case REPLAY_STEP_CHECK: Check(); break;
    case REPLAY_STEP_OBJECT_AUDIT: ObjectAudit(); break;
    default: break;
    }
    std::fflush(stdout);
}
