// Putting recorded player records back into a running race: capture, apply
// and capture again give the same records; values that index a table are
// taken only inside it; the aerial is reset only after a jump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "objects/sparks.h"
#include "level/world_file.h"
#include "objects/trails.h"
#include "physics/skid_marks.h"
#include "physics/wheel_contacts.h"
#include "scene/dynamic_lights.h"
#include "platform/frame_clock.h"

#include "objects/world_object.h"
#include "physics/car_record.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/session_state.h"
#include "objects/car_auras.h"
#include "objects/pickups.h"
#include "replay/file/replay_header.h"
#include "replay/replay_apply.h"
#include "replay/replay_load.h"
#include "replay/replay_particle_cache.h"
#include "replay/replay_recording.h"
#include "replay/replay_session.h"
#include "race/race_setup.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_skins.h"
#include "replay/replay_apply_guard.h"
#include "replay/replay_effect_models.h"
#include "replay/replay_playback.h"
#include "replay/replay_capture.h"
#include "replay/replay_services.h"
#include "replay/replay_stars.h"
#include "replay/replay_viewer.h"
#include "replay/file/replay_folder.h"
#include "platform/local_input.h"
#include "objects/bomb.h"
#include "objects/star_pickup.h"
#include "audio/game_sound_system.h"
#include "audio/sound_events.h"

namespace {

// Base of the tests here: a loaded single race that has already run for 200 frames, so captured
// records hold moving cars and not the state of the grid.
class ReplayApply : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        SetUpRace(GAME_MODE_SINGLE_RACE);
        // LoadRace returns its error as text, empty on success. A failed assertion in SetUp keeps
        // googletest from running the test body on a half-loaded race.
        ASSERT_EQ(LoadRace(), "");
        for (PLAYER_SLOT* p : Players()) GiveCpuControlSource(p);
        StepFrames(200);   // under way: wheels turning, cars apart
    }
    // Compares the records byte for byte, so even a change in the last bit of a float counts. The
    // size check comes first because the loop indexes both lists; when it fails it leaves this
    // helper, not the calling test.
    static void ExpectSamePlayers(const ReplayState& a, const ReplayState& b)
    {
        ASSERT_EQ(a.players.size(), b.players.size());
        for (size_t i = 0; i < a.players.size(); i++)
            EXPECT_EQ(std::memcmp(&a.players[i], &b.players[i], sizeof a.players[i]), 0) << "player " << i;
    }
};

TEST_F(ReplayApply, CaptureApplyCaptureGivesTheSameRecords)
{
    const ReplayState recorded = CaptureReplayState();
    ASSERT_EQ(recorded.players.size(), 8u);
    StepFrames(90);   // the race moves on: every car somewhere else
    const ReplayState moved = CaptureReplayState();
    // Proves that the first car really moved. Without this, an apply that did nothing would pass
    // the comparison below.
    ASSERT_NE(std::memcmp(&moved.players[0].pose, &recorded.players[0].pose, sizeof(ReplayPose)), 0);

    ApplyReplayPlayers(recorded, false);
    ExpectSamePlayers(CaptureReplayState(), recorded);
    EXPECT_EQ(gRaceClockMs, recorded.raceClockMs);
    EXPECT_EQ(gRaceTimeMs, recorded.raceTimeMs);
    EXPECT_EQ(gReplayWallTimeMs, recorded.wallTimeMs);
    // The wheels stand where the recorded body and travel put them.
    const PLAYER_SLOT* slot = Players()[0];
    const WHEEL& wheel = slot->car.wheels[0];
    const RIGID_BODY& body = slot->body->body;
    const VECTOR3 rest = slot->car.wheelRest[0];
    // Suspension travel shifts the wheel along the body's own y axis, so it is added to the rest
    // height before the rotation.
    const float y = rest.y + wheel.suspPos;
    for (int k = 0; k < 3; k++) {
        // The matrix rows are the body's axes in world space. With an identity matrix, a body at
        // (10, 0, 0), a rest point (1, 2, 3) and a travel of 0.5, the centre is (11, 2.5, 3).
        // Indexing from the x member reads the vector as three consecutive floats.
        const float expected = (&body.pos.x)[k] + rest.x * body.matrix.m[0][k] + y * body.matrix.m[1][k] +
                               rest.z * body.matrix.m[2][k];
        EXPECT_NEAR((&wheel.centre.x)[k], expected, 1e-3) << k;
    }
}

TEST_F(ReplayApply, ValuesOutsideTheirTablesKeepTheLiveField)
{
    PLAYER_SLOT* slot = Players()[2];
    // The live values are set before the capture, so the undamaged record agrees with them and a
    // difference found below can come only from the damaged field.
    slot->heldWeapon = 3;
    slot->ammo = 2;
    slot->car.wheels[1].materialIndex = 4;
    const uint32_t liveFlags = slot->car.wheels[1].flags;
    ReplayState state = CaptureReplayState();
    // Points into state, while the loop below damages copies, so the record stays intact for the
    // accepted values at the end. It is found by its slot, as its place in the list need not be
    // the slot's number.
    ReplayPlayerRecord* record = nullptr;
    for (ReplayPlayerRecord& r : state.players)
        if (r.slot == slot->index) record = &r;
    ASSERT_NE(record, nullptr);
    // Each entry damages one field, mostly just past a limit: weapon 11 and ammunition 100 are
    // refused where 10 and 99 are accepted below. The steering bit is flipped, not set, so the
    // record differs whatever the live wheel has.
    const struct {
        const char* what;
        void (*damage)(ReplayPlayerRecord&);
    } cases[] = {
        {"weapon 11", [](ReplayPlayerRecord& r) { r.heldWeapon = 11; }},
        {"weapon -2", [](ReplayPlayerRecord& r) { r.heldWeapon = -2; }},
        {"ammunition 100", [](ReplayPlayerRecord& r) { r.ammunition = 100; }},
        {"ammunition -1", [](ReplayPlayerRecord& r) { r.ammunition = -1; }},
        {"unknown wheel bits", [](ReplayPlayerRecord& r) { r.wheelFlags[1] |= 0x80000000u; }},
        {"a wheel made steered", [](ReplayPlayerRecord& r) { r.wheelFlags[1] ^= 0x2u; }},
        {"surface material 27", [](ReplayPlayerRecord& r) { r.d4[1] = 27; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next.
        ReplayState damaged = state;
        for (ReplayPlayerRecord& r : damaged.players)
            if (r.slot == slot->index) c.damage(r);
        ApplyReplayPlayers(damaged, false);
        EXPECT_EQ(slot->heldWeapon, 3) << c.what;
        EXPECT_EQ(slot->ammo, 2) << c.what;
        EXPECT_EQ(slot->car.wheels[1].flags, liveFlags) << c.what;
        EXPECT_EQ(slot->car.wheels[1].materialIndex, 4) << c.what;
    }
    // The edges of the ranges are accepted: weapon 10, ammunition 99 and material -1.
    record->heldWeapon = 10;
    record->ammunition = 99;
    // The record's field is unsigned, so -1 is stored as 0xFFFFFFFF and has to come back as a
    // signed -1 and not be refused as a huge index.
    record->d4[1] = uint32_t(-1);
    ApplyReplayPlayers(state, false);
    EXPECT_EQ(slot->heldWeapon, 10);
    EXPECT_EQ(slot->ammo, 99);
    EXPECT_EQ(slot->car.wheels[1].materialIndex, -1);
}

TEST_F(ReplayApply, TheAerialIsResetOnlyAfterAJump)
{
    PLAYER_SLOT* slot = nullptr;
    // Keeps the last car that has an aerial. The model set is tested for null before its flags are
    // read.
    for (PLAYER_SLOT* p : Players())
        if (p->car.modelSet && (p->car.modelSet->flags & CAR_HAS_AERIAL)) slot = p;
    if (!slot) GTEST_SKIP() << "no car of the grid has an aerial";
    ReplayState state = CaptureReplayState();
    ReplayPlayerRecord* record = nullptr;
    for (ReplayPlayerRecord& r : state.players)
        if (r.slot == slot->index) record = &r;
    ASSERT_NE(record, nullptr);
    // A move of 5 leaves the aerial alone unless the apply is forced, and a move of 2000 resets it
    // by itself. The threshold lies somewhere between the two.
    const struct {
        float shift;
        bool forced, reset;
    } cases[] = {{5, false, false}, {5, true, true}, {2000, false, true}};
    for (const auto& c : cases) {
        ReplayState moved = state;
        for (ReplayPlayerRecord& r : moved.players)
            if (r.slot == slot->index) r.pose.position[0] += c.shift;
        // Primed anew in each round, because the apply that ended the previous round may have
        // cleared it.
        slot->car.aerial.blurPrimed = 1;
        ApplyReplayPlayers(moved, c.forced);
        EXPECT_EQ(slot->car.aerial.blurPrimed == 0, c.reset) << c.shift << (c.forced ? " forced" : "");
        // Puts the car back so that each shift is measured from the recorded place. Without it the
        // second case would not move the car at all, and the third would move it 1995 instead of
        // 2000.
        ApplyReplayPlayers(state, false);
    }
}

TEST_F(ReplayApply, PickupsBetweenTwoFrames)
{
    ReplayState a = CaptureReplayState(), b = a;
    ASSERT_EQ(a.pickups.size(), 256u);
    // The frames are 125 ms apart and the first apply is at 1062.5, exactly halfway: the timer
    // goes from 0.2 to 0.4 and reads 0.3, x goes from 0 to 40 and reads 20.
    a.sampleTimeMs = 1000, b.sampleTimeMs = 1125;
    a.pulseFlashTimer = 0.5f;
    ReplayPickupRecord& moving = a.pickups[10];
    moving.state = PICKUP_COLLECTED, moving.stateTimer = 0.2f;
    moving.position[0] = 0, moving.position[1] = 50, moving.position[2] = 100;
    // Copies A's record first, so the two frames differ just in the timer and x set below. The
    // other coordinates must come out unchanged.
    b.pickups[10] = moving;
    b.pickups[10].stateTimer = 0.4f;
    b.pickups[10].position[0] = 40;
    a.pickups[11].state = PICKUP_ACTIVE, a.pickups[11].stateTimer = 3;
    b.pickups[11].state = PICKUP_COLLECTED, b.pickups[11].stateTimer = 0;   // changes state: A's values
    a.pickups[12].state = 5;                                                 // no such state
    // The live state that has to survive, since A's state 5 for this pickup is refused.
    gPickups[12].state = PICKUP_DORMANT;
    // The function called next is given a time alone; it reads both frames from these globals, so
    // they must be in place first.
    gReplayFrameA = a;
    gReplayFrameB = b;
    ApplyReplayPickupsAndTimers(1062.5);
    EXPECT_EQ(gPickups[10].state, PICKUP_COLLECTED);
    EXPECT_FLOAT_EQ(gPickups[10].timer, 0.3f);
    EXPECT_FLOAT_EQ(gPickups[10].position.x, 20);
    EXPECT_FLOAT_EQ(gPickups[10].position.z, 100);
    EXPECT_EQ(gPickups[11].state, PICKUP_ACTIVE);
    EXPECT_FLOAT_EQ(gPickups[11].timer, 3);
    EXPECT_EQ(gPickups[12].state, PICKUP_DORMANT);
    // The flash timer runs down from A's value by the time passed: 0.5 - 0.0625 = 0.4375. It is
    // not blended with B's.
    EXPECT_FLOAT_EQ(gPulseFlashTime, 0.4375f);
    // 1000 ms after A, the flash timer would be -0.5 and stops at 0. The blend stops at B as well:
    // carried on, x would be 40 * 8 = 320.
    ApplyReplayPickupsAndTimers(2000);
    EXPECT_EQ(gPulseFlashTime, 0);
    EXPECT_FLOAT_EQ(gPickups[10].position.x, 40) << "held at B past the interval";
}

TEST_F(ReplayApply, TheGuardRestoresWhatItRaised)
{
    gFrameDt = 0.016f;
    gWallTimeMs = 777;
    gReplayApplyingState = false;
    gSparksFrozen = false;
    try {
        // The guard lives inside the try block, so the throw destroys it during unwinding, before
        // the catch body runs. The test depends on that order: all four values must be back by the
        // checks after the block.
        ReplayApplyGuard guard;
        EXPECT_TRUE(gReplayApplyingState);
        EXPECT_TRUE(gSparksFrozen);
        // Changed after the guard was made, as code that applies a frame may do. The values to
        // restore are the ones from before its construction.
        gFrameDt = 0;
        gWallTimeMs = 5;
        throw std::runtime_error("a frame that failed to decode");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(gFrameDt, 0.016f);
    EXPECT_EQ(gWallTimeMs, 777u);
    EXPECT_FALSE(gReplayApplyingState);
    EXPECT_FALSE(gSparksFrozen);
}

TEST_F(ReplayApply, AuraSwirlsFollowTheIdAndThePlaybackTime)
{
    PLAYER_SLOT* owner = Players()[1];
    OBJECT_INIT_RECORD record{};
    record.kind = OBJECT_RECORD_PLAYER;
    record.player = owner;
    const VECTOR3 at = owner->body->body.pos;
    std::vector<WORLD_OBJECT*> auras;
    // The order counts further down: the bomb glow is the last of the four, so first[3] is its
    // swirl.
    for (int32_t type : {OBJECT_TYPE_ELECTRO_PULSE, OBJECT_TYPE_TURBO, OBJECT_TYPE_ZAP, OBJECT_TYPE_BOMB_GLOW}) {
        WORLD_OBJECT* o = CreateObject(&at, &gIdentityMatrix, type, &record);
        ASSERT_NE(o, nullptr) << type;
        ASSERT_NE(GetEffectModel(o), nullptr) << type;
        ASSERT_GT(GetEffectModel(o)->vertexCount, 0) << type;
        auras.push_back(o);
    }
    owner->car.stunTime = 2;   // the zap lasts while its car is stunned
    EXPECT_EQ(GetEffectModel(Players()[0]->body), nullptr);

    // Steps back from the model to the CAR_SHELL that holds it, which is valid only for models
    // embedded in such a shell. It returns a copy, one spin for each vertex, so later animation
    // can't change what was noted.
    const auto spins = [](WORLD_OBJECT* o) {
        const CAR_SHELL* shell = reinterpret_cast<const CAR_SHELL*>(
            reinterpret_cast<const char*>(GetEffectModel(o)) - offsetof(CAR_SHELL, model));
        return std::vector<SHELL_SPIN>(shell->spins, shell->spins + shell->model.vertexCount);
    };
    AnimateReplayEffectModels(4000);
    std::vector<std::vector<SHELL_SPIN>> first;
    for (WORLD_OBJECT* o : auras) first.push_back(spins(o));
    // The swirl must be a function of the id and the time. If angles were summed up call by call,
    // the detour to 9000 would leave them different, and the exact comparison below would fail.
    AnimateReplayEffectModels(9000);   // a seek away and back
    AnimateReplayEffectModels(4000);
    for (size_t k = 0; k < auras.size(); k++) {
        const std::vector<SHELL_SPIN> again = spins(auras[k]);
        ASSERT_EQ(again.size(), first[k].size());
        for (size_t i = 0; i < again.size(); i++) {
            EXPECT_EQ(again[i].angle, first[k][i].angle) << k << " " << i;
            EXPECT_EQ(again[i].speed, first[k][i].speed) << k << " " << i;
        }
    }
    AnimateReplayEffectModels(4250);
    for (size_t k = 0; k < auras.size(); k++) {
        // Speed limits in radians per second: up to 3 for the turbo and 6 for the others, with at
        // least 1 in either direction. No vertex stands still, so the sign below tells the
        // direction.
        const float most = auras[k]->type == OBJECT_TYPE_TURBO ? 3.0f : 6.0f;
        const std::vector<SHELL_SPIN> later = spins(auras[k]);
        bool signs[2] = {false, false};
        for (size_t i = 0; i < later.size(); i++) {
            const float speed = later[i].speed;
            EXPECT_GE(std::fabs(speed), 1.0f);
            EXPECT_LE(std::fabs(speed), most);
            signs[speed > 0] = true;
            EXPECT_GT(later[i].angle, -6.2831855f);
            EXPECT_LT(later[i].angle, 6.2831855f);
            // 250 ms at the vertex's speed, with whole turns removed because angles wrap. A speed
            // of 4 turns it by 1: from 6.0 it arrives at 7.0, stored as about 0.717, and the
            // remainder of -6.283 by a full turn is 0.
            const double turned = std::remainder(double(later[i].angle) - first[k][i].angle - speed * 0.25, 6.283185307);
            EXPECT_NEAR(turned, 0, 1e-3) << k << " " << i;
        }
        EXPECT_TRUE(signs[0] && signs[1]) << "speeds of both signs";
    }
    // Another id swirls otherwise.
    WORLD_OBJECT* other = CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_BOMB_GLOW, &record);
    ASSERT_NE(other, nullptr);
    AnimateReplayEffectModels(4000);
    // Type, owner and time are the same as for the first glow, so the id is what sets the two
    // swirls apart.
    EXPECT_NE(spins(other)[0].angle, first[3][0].angle);
}

TEST_F(ReplayApply, LightsTakeTheRecordsExceptValuesOutsideTheirTables)
{
    ReplayState state = CaptureReplayState();
    ASSERT_EQ(state.lights.size(), 1024u);
    // Kind and cone are judged separately: an unknown kind keeps the live kind while the recorded
    // cone is still taken, and a cone of 0 keeps the live 30.
    const struct {
        const char* what;
        uint8_t kind;
        float cone;
        uint8_t expectedKind;
        float expectedCone;
    } cases[] = {
        {"a spot light", LIGHT_SPOT_FACING, 45, LIGHT_SPOT_FACING, 45},
        {"a shadow box", LIGHT_SHADOW_BOX, 45, LIGHT_SHADOW_BOX, 45},
        {"kind 5", 5, 45, LIGHT_SPOT, 45},
        {"kind 255", 255, 60, LIGHT_SPOT, 60},
        {"a cone of 0", LIGHT_SPOT, 0, LIGHT_SPOT, 30},
    };
    for (const auto& c : cases) {
        // Live values are reset for each case, so a field that was kept shows these and not the
        // previous case's result. The factor goes with the width: 180 / 30 = 6.
        gLights[5].kind = LIGHT_SPOT;
        gLights[5].coneWidth = 30;
        gLights[5].coneFactor = 6;
        ReplayLightRecord& r = state.lights[5];
        r.kind = c.kind;
        r.coneWidth = c.cone;
        // Width and factor belong together: 45 gives 4 and 60 gives 3. The test avoids dividing by
        // zero here, and the check below expects the pair to stay consistent when the width is
        // refused.
        r.coneFactor = c.cone ? 180 / c.cone : 0;
        r.flags = LIGHT_WORLD;
        r.red = 77;
        ApplyReplayLights(state);
        EXPECT_EQ(gLights[5].kind, c.expectedKind) << c.what;
        EXPECT_EQ(gLights[5].coneWidth, c.expectedCone) << c.what;
        EXPECT_EQ(gLights[5].coneFactor, 180 / c.expectedCone) << c.what;
        EXPECT_EQ(gLights[5].red, 77) << c.what;
    }
    // With 1023 entries the whole list is refused, and no light is changed, not even those whose
    // records are well formed.
    state.lights.pop_back();
    gLights[5].red = 1;
    ApplyReplayLights(state);
    EXPECT_EQ(gLights[5].red, 1) << "a list of another length is not a light table";
}

TEST_F(ReplayApply, TheSkidRingHoldsExactlyTheRecordedMarks)
{
    ReplayState state;
    for (int k = 0; k < 3; k++) {
        ReplaySkidMark m{};
        for (int c = 0; c < 4; c++) {
            // Mark, corner and value are tied together: corner 3 of mark 2 has x = 2 * 10 + 3 =
            // 23, so a mixed-up index shows in the number.
            m.corners[c][0] = float(k * 10 + c);
            m.intensity[c] = 0xFF000000u | uint32_t(k);
        }
        m.centre[2] = float(k);
        // The two words form one 64-bit mask, w the low half and x the high half: 0x22 and 0x11
        // become 0x2200000011.
        m.w = 0x11, m.x = 0x22;
        state.skidMarks.push_back(m);
    }
    // An almost arbitrary older ring. Its count and write position must be replaced, not added to;
    // otherwise old marks would stay visible among the recorded ones.
    gSkidMarks.count = 700;
    gSkidMarks.next = 12;
    ApplyReplaySkidMarks(state);
    EXPECT_EQ(gSkidMarks.count, 3);
    EXPECT_EQ(gSkidMarks.next, 3);
    EXPECT_EQ(gSkidMarks.marks[2].corner[3].x, 23);
    EXPECT_EQ(gSkidMarks.marks[2].centre.z, 2);
    EXPECT_EQ(gSkidMarks.marks[1].colour[0], 0xFF000001u);
    EXPECT_EQ(gSkidMarks.marks[0].visiboxMask, 0x2200000011ull);
    EXPECT_EQ(gSkidMarks.marks[0].object, nullptr);
    // Captured again, the ring gives the same marks back.
    const ReplayState again = CaptureReplayState();
    ASSERT_EQ(again.skidMarks.size(), 3u);
    EXPECT_EQ(std::memcmp(again.skidMarks.data(), state.skidMarks.data(), 3 * sizeof(ReplaySkidMark)), 0);
}

TEST_F(ReplayApply, ParticlesRunOnUnlessRebornOrForced)
{
    ReplayState state;
    ReplayParticleRecord p{};
    // The record is reused for slot 9 below, which keeps type and age but has no trail. Trails are
    // linked by slot number, so trail 2 has to become a pointer to gTrails[2].
    p.slot = 5, p.type = 3, p.trail = 2, p.position[0] = 100, p.age = 0.5f;
    state.particles.push_back(p);
    p.slot = 9, p.trail = -1, p.position[0] = 200;
    state.particles.push_back(p);
    ReplayTrailRecord t{};
    t.slot = 2, t.type = 1, t.head = 3, t.capacity = 8, t.used = 4;
    t.points[3][0] = 100;
    state.trails.push_back(t);

    gSparks[100].free = 0;   // live here, not in the frame
    // A forced apply makes the pool match the frame: the live spark 100, which the frame doesn't
    // list, is freed, and the counts are those of the frame's two particles and one trail.
    ApplyReplayParticles(state, true);
    EXPECT_EQ(gSparks[100].free, 1);
    EXPECT_EQ(gSparkCount, 2);
    EXPECT_EQ(gTrailCount, 1);
    EXPECT_EQ(gSparks[5].trail, &gTrails[2]);
    EXPECT_EQ(gSparks[9].trail, nullptr);
    EXPECT_EQ(gSparks[5].position.x, 100);
    EXPECT_EQ(gTrails[2].head, 3);

    // A particle that is already live keeps its simulated place, since pulling it back at each
    // frame would make it jump. A rebirth or a seek breaks that continuity, and then the record
    // wins.
    const struct {
        const char* what;
        bool refreshed, forced, reset;
    } cases[] = {
        {"simulated on", false, false, false},
        {"reborn in its slot", true, false, true},
        {"a seek", false, true, true},
    };
    for (const auto& c : cases) {
        // Moved away from the recorded 100 before each case, so 150 afterwards means left alone
        // and 100 means reset.
        gSparks[5].position.x = 150;   // where the simulation took it
        gTrails[2].points[3].x = 150;
        ReplayState frame = state;
        // Bit 5 of the first refresh word stands for slot 5, so slot 9 isn't marked as reborn.
        if (c.refreshed) frame.particleRefresh[0] |= 1u << 5;
        ApplyReplayParticles(frame, c.forced);
        EXPECT_EQ(gSparks[5].position.x, c.reset ? 100 : 150) << c.what;
        EXPECT_EQ(gTrails[2].points[3].x, c.reset ? 100 : 150) << c.what << ": its trail goes with it";
        EXPECT_EQ(gSparks[9].position.x, 200) << c.what;
        EXPECT_EQ(gSparks[5].free, 0) << c.what;
    }
    // A slot that is free here takes its record even unforced.
    gSparks[9].free = 1;
    // Cleared so that the 200 below can come only from the record and not from what the slot held
    // before.
    gSparks[9].position.x = 0;
    ApplyReplayParticles(state, false);
    EXPECT_EQ(gSparks[9].free, 0);
    EXPECT_EQ(gSparks[9].position.x, 200);
    // Forcing an empty state empties both pools; an empty list is not taken as nothing to do.
    ApplyReplayParticles(ReplayState{}, true);
    EXPECT_EQ(gSparkCount, 0);
    EXPECT_EQ(gTrailCount, 0);
}

TEST_F(ReplayApply, ObjectsFollowTheFrameByIdentity)
{
    // A turbo on car 1: a transient effect the frames make and end.
    OBJECT_INIT_RECORD record{};
    record.kind = OBJECT_RECORD_PLAYER;
    record.player = Players()[1];
    const VECTOR3 at = Players()[1]->body->body.pos;
    WORLD_OBJECT* turbo = CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_TURBO, &record);
    ASSERT_NE(turbo, nullptr);
    const int32_t turboId = turbo->id;
    WORLD_OBJECT* level = nullptr;   // a level object that is drawn
    // Keeps the last object that is drawn and is neither a car body nor a turbo. It must start out
    // drawn, or hiding it could not be seen.
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type != OBJECT_TYPE_CAR_BODY && o->type != OBJECT_TYPE_TURBO && (o->passFlags & OBJECT_PASS_DRAW))
            level = o;
    ASSERT_NE(level, nullptr);
    const int32_t levelId = level->id;
    const ReplayState recorded = CaptureReplayState();

    // Seeking back to before the turbo: it goes, the level object is hidden
    // while the frame does not list it, and nothing else changes.
    ReplayState before = recorded;
    // Runs backwards so that an erase doesn't shift entries still to be visited; the test before
    // the decrement also ends the unsigned index correctly at zero. The three lists are parallel
    // by index, so the same entry has to go from each.
    for (size_t j = before.objects.size(); j-- > 0;)
        if (before.objects[j].id == turboId || before.objects[j].id == levelId) {
            before.objects.erase(before.objects.begin() + std::ptrdiff_t(j));
            before.effectStates.erase(before.effectStates.begin() + std::ptrdiff_t(j));
            before.privateData.erase(before.privateData.begin() + std::ptrdiff_t(j));
        }
    ApplyReplayObjects(before);
    EXPECT_EQ(FindObjectById(turboId), nullptr);
    // Unlike the turbo, the level object stays in the list as the same object, and just its draw
    // flag is cleared. Pointers to it therefore stay good across a seek.
    ASSERT_EQ(FindObjectById(levelId), level);
    EXPECT_EQ(level->passFlags & OBJECT_PASS_DRAW, 0u);

    // Forward again: the turbo is made anew under its recorded id, the level
    // object shown.
    ApplyReplayObjects(recorded);
    WORLD_OBJECT* again = FindObjectById(turboId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->type, OBJECT_TYPE_TURBO);
    // The owner has to be found again from the recorded state, because the first turbo and its
    // pointer are gone.
    EXPECT_EQ(again->owner, Players()[1]);
    EXPECT_NE(level->passFlags & OBJECT_PASS_DRAW, 0u);
    const ReplayState captured = CaptureReplayState();
    ASSERT_EQ(captured.objects.size(), recorded.objects.size());
    // Searched by id and type instead of by position, since an object that was made anew may stand
    // elsewhere in the list.
    for (size_t j = 0; j < recorded.objects.size(); j++) {
        bool found = false;
        for (const ReplayObjectRecord& o : captured.objects)
            found |= o.id == recorded.objects[j].id && o.type == recorded.objects[j].type;
        EXPECT_TRUE(found) << recorded.objects[j].id;
    }
    // A record whose id names a live object of another type leaves it alone.
    ReplayState wrong = recorded;
    // The three assignments are joined by commas, so they all hang on the one if. Moved by 500 and
    // marked as not drawn, the record would visibly change the level object if it were applied.
    for (ReplayObjectRecord& o : wrong.objects)
        if (o.id == levelId) o.type = OBJECT_TYPE_TURBO, o.pose.position[0] += 500, o.drawn = 0;
    const float x = level->body.pos.x;
    ApplyReplayObjects(wrong);
    EXPECT_EQ(level->body.pos.x, x);
    EXPECT_NE(level->passFlags & OBJECT_PASS_DRAW, 0u);
}

TEST_F(ReplayApply, ABombExplodingBetweenTwoFramesStaysOneObject)
{
    PLAYER_SLOT* carrier = Players()[1];
    OBJECT_INIT_RECORD record{};
    record.kind = OBJECT_RECORD_PLAYER;
    record.player = carrier;
    WORLD_OBJECT* bomb = CreateObject(&carrier->body->body.pos, &gIdentityMatrix, OBJECT_TYPE_BOMB, &record);
    ASSERT_NE(bomb, nullptr);
    const int32_t id = bomb->id;
    const ReplayState fuse = CaptureReplayState();   // frame A: stuck to the car, burning
    // While the bomb burns, this timer is its fuse. With 0.001 left it runs out within the one
    // frame stepped below.
    static_cast<BOMB*>(bomb->data)->blast.timer = 0.001f;
    carrier->car.bombPhase = 1;                       // past its glow
    StepFrame();
    // Going off changes the handlers of the same object under the same id, which is why frames A
    // and B can be matched by id at all.
    ASSERT_EQ(FindObjectById(id), bomb);
    ASSERT_TRUE(bomb->onDraw == DrawBombBlast) << "the bomb went off";
    const ReplayState blast = CaptureReplayState();   // frame B: exploding

    const auto bombs = [] {
        int n = 0;
        for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) n += o->type == OBJECT_TYPE_BOMB;
        return n;
    };
    // Making an object uses up an id, so an unchanged counter shows that none was made, even one
    // destroyed again at once.
    const int32_t nextId = gNextObjectId;
    ReplayApplyGuard guard;
    ApplyReplayObjects(fuse);   // back to A: the same object, burning again
    EXPECT_EQ(FindObjectById(id), bomb);
    // A's state must undo the explosion fully: no drawer, and the fuse as the frame handler. With
    // the blast handler left in, the bomb would go on exploding in a frame where it still burns.
    EXPECT_TRUE(bomb->onDraw == nullptr);
    EXPECT_TRUE(bomb->onFrame == UpdateBombFuse);
    ApplyReplayObjects(blast);   // A to B: nothing made, the blast's handlers from its state
    EXPECT_EQ(FindObjectById(id), bomb);
    EXPECT_EQ(bombs(), 1);
    EXPECT_EQ(gNextObjectId, nextId) << "no object was made anew";
    EXPECT_TRUE(bomb->onDraw == DrawBombBlast);
    EXPECT_TRUE(bomb->onFrame == UpdateBombBlast);
}

TEST_F(ReplayApply, StarCollectionsFollowTheFrameAndAgeBetweenFrames)
{
    // Notes the globals when it is constructed and puts them back in its destructor, so they are
    // restored on every way out of the test, including a failed ASSERT.
    struct Restore {
        int32_t stars = gStarCount;
        int32_t mode = gSavedRaceSetup.gameMode;
        ~Restore()
        {
            gStarCount = stars;
            gSavedRaceSetup.gameMode = mode;
            gReplayViewing = false;
            gStarCollections.clear();
            FreeReplayState(gReplayFrameA);
            FreeReplayState(gReplayFrameB);
        }
    } restore;
    // Three stars make 0 to 2 the valid numbers, so star 2 is the last one accepted and star 3 the
    // first one refused.
    gStarCount = 3;
    ReplayState a = CaptureReplayState();
    a.stars = {{1, 2, 0.25f, {4, -64, 6}},
               {0, 3, 0.5f, {0, -64, 0}},     // a star the arena does not have
               {0, -1, 0.5f, {0, -64, 0}},
               {30, 0, 0.5f, {0, -64, 0}}};   // no such player slot
    gReplayViewing = true;
    gSavedRaceSetup.gameMode = GAME_MODE_STUNT_ARENA;   // a replay of a Stunt Arena race
    ApplyReplayWorld(a, true);
    // Of the four records, just the first passes: the others name star 3, star -1 and player slot
    // 30. Each bad record is dropped by itself and doesn't cost the good one.
    ASSERT_EQ(gStarCollections.size(), 1u);
    VECTOR3 v{};
    // Returns the age of the collection and fills in its position, or gives -1 when this player
    // has no collection of this star. The position pointer may be null, as the calls below show.
    EXPECT_EQ(GetStarCollectInfo(&gPlayerSlots[1], 2, &v), 0.25f);
    EXPECT_EQ(v.x, 4.0f);
    EXPECT_EQ(v.y, -64.0f);
    EXPECT_EQ(v.z, 6.0f);
    EXPECT_EQ(GetStarCollectInfo(&gPlayerSlots[2], 2, nullptr), -1.0f) << "another car has not taken it";
    EXPECT_EQ(GetStarCollectInfo(&gPlayerSlots[0], 3, nullptr), -1.0f);

    // Between frames A's records run on by the time since A.
    ReplayState b = a;
    b.sampleTimeMs = a.sampleTimeMs + 125;
    // B lists no stars, yet A's record still counts between the frames. Its age 100 ms after A is
    // 0.25 + 0.1 = 0.35.
    b.stars.clear();
    gReplayFrameA = a;
    gReplayFrameB = b;
    ApplyReplayPickupsAndTimers(a.sampleTimeMs + 100.0);
    EXPECT_FLOAT_EQ(GetStarCollectInfo(&gPlayerSlots[1], 2, nullptr), 0.35f);
    gReplayViewing = false;
    EXPECT_EQ(GetStarCollectInfo(&gPlayerSlots[1], 2, nullptr), -1.0f) << "only a viewed replay reads them";
}

TEST_F(ReplayApply, TextureAnimationsTakeOnlyAListOfTheirLength)
{
    // Two animations of three frames (no frame data) in place of the track's.
    const std::vector<TEXTURE_ANIM> trackAnims = gTextureAnims;
    // Three frames allow indexes 0 to 2, which makes frameCount itself the first index refused
    // below.
    gTextureAnims.assign(2, TEXTURE_ANIM{nullptr, nullptr, 3, 0, 0});
    const size_t n = gTextureAnims.size();
    const float half = 0.5f;
    uint32_t halfBits;
    std::memcpy(&halfBits, &half, 4);
    // Two words for each animation: the frame index, then the bits of its time as a float. The
    // list is therefore four words long here, and the fifth one added below makes it unacceptable
    // as a whole.
    std::vector<uint32_t> words(n * 2, 0);
    words[0] = 1, words[1] = halfBits;
    ReplayState state;
    state.textureAnimation = words;
    state.textureAnimation.push_back(0);   // one word too many
    ApplyReplayTextureAnimations(state);
    EXPECT_EQ(gTextureAnims[0].frameIndex, 0);
    state.textureAnimation = words;
    state.textureAnimation[0] = uint32_t(gTextureAnims[0].frameCount);   // past the last frame
    ApplyReplayTextureAnimations(state);
    EXPECT_EQ(gTextureAnims[0].frameIndex, 0);
    state.textureAnimation = words;
    ApplyReplayTextureAnimations(state);
    EXPECT_EQ(gTextureAnims[0].frameIndex, 1);
    EXPECT_EQ(gTextureAnims[0].time, 0.5f);
    // The checks above are all EXPECTs, which carry on after a failure, so the track's own
    // animations are put back in either case.
    gTextureAnims = trackAnims;
}

// The clock over an installed replay of the fixture's race: 40 frames of
// eight cars, 125 ms apart from 500 ms.
class ReplayClock : public ReplayApply {
protected:
    void SetUp() override
    {
        ReplayApply::SetUp();
        // The replay names the same cars and skins as the race the fixture has loaded, so playback
        // finds the grid it expects.
        ReplayHeader header;
        InitReplayHeader(header);
        SetReplayHeaderSetup(header, gRaceSetup);
        for (int32_t i = 0; i < gRaceSetup.entryCount; i++) {
            const GRID_ENTRY& e = gRaceSetup.entries[i];
            std::snprintf(header.carPaths[i], REPLAY_PATH_SIZE, "%s", GetCarCataloguePath(e.car));
            std::snprintf(header.skinPaths[i], REPLAY_PATH_SIZE, "%s", GetCarSkinImagePath(e.car, e.skin));
        }
        std::vector<ReplayState> samples = kstest::MakeRecordingSamples(40, 8, 11);
        for (ReplayState& f : samples) {
            // Frame k is then at 500 + 125 * k ms: frame 5 at 1125, frame 8 at 1500 and the last,
            // frame 39, at 5375. The tests below count on these times.
            f.sampleTimeMs += 500;
            // The effect states and private data run parallel to the objects, so all three are
            // emptied together.
            f.objects.clear(), f.effectStates.clear(), f.privateData.clear();
            f.sounds = {{SoundOf(f), 22050, 100, 0, 0, 0, -1, 0}};   // one flat sound a frame
        }
        const kstest::Recording recording = kstest::RecordReplay(std::move(samples), header);
        ASSERT_FALSE(recording.failed);
        const std::string path =
            scratch_.write("clock.ktr", std::string(recording.file.begin(), recording.file.end())).string();
        LoadReplayFile(path, false);
        gReplayPending = false;
    }
    void TearDown() override
    {
        // Playback is closed while the race it plays in still exists; the base class then takes
        // the race down.
        CloseReplayPlayback();
        ReplayApply::TearDown();
    }
    // The sound tells the frame: 1125 ms gives 9 % 8 = 1 and so sound 31, 1500 ms gives 12 % 8 = 4
    // and so sound 34. Eight frames in a row all sound different.
    static int32_t SoundOf(const ReplayState& f) { return 30 + int32_t(f.sampleTimeMs / 125 % 8); }   // game sounds 30-37
    kstest::ScratchDir scratch_;
};

TEST_F(ReplayClock, EachFramePassedPlaysItsSoundsOnce)
{
    kstest::ScopedGameSound sound;
    // Returns the sounds logged since the last call and empties the log, so each check sees just
    // its own step.
    const auto played = [] {
        std::vector<uint32_t> sounds;
        for (const SoundEventRecord& e : gSoundEventLog) sounds.push_back(e.sound);
        ResetSoundEventLog();
        return sounds;
    };
    const uint32_t frame5 = 30 + (500 + 5 * 125) / 125 % 8;
    const uint32_t frame8 = 30 + (500 + 8 * 125) / 125 % 8;
    ShowReplayTime(true, 1000);
    EXPECT_TRUE(played().empty()) << "a re-seek plays nothing";
    ShowReplayTime(false, 1130);   // passes frame 5 at 1125
    EXPECT_EQ(played(), std::vector<uint32_t>{frame5});
    ShowReplayTime(false, 1140);
    EXPECT_TRUE(played().empty()) << "a frame plays once";
    gReplayPaused = true;
    ShowReplayTime(false, 1260);   // frame 6
    gReplayPaused = false;
    EXPECT_TRUE(played().empty()) << "paused";
    gReplayScrubbing = true;
    ShowReplayTime(false, 1380);   // frame 7: the viewer plays scrubbed frames itself
    gReplayScrubbing = false;
    EXPECT_TRUE(played().empty()) << "scrubbing";
    // Frames 6 and 7 were passed while paused and while scrubbing. They are not made up for now:
    // frame 8 is the one sound heard.
    ShowReplayTime(false, 1505);   // frame 8
    EXPECT_EQ(played(), std::vector<uint32_t>{frame8});
    // From 1505 to 1800 is 295 ms, more than the clock plays through, though the call doesn't ask
    // for a re-seek.
    ShowReplayTime(false, 1800);   // past 250 ms: a re-seek, frames 9 and 10 not heard
    EXPECT_TRUE(played().empty());
}

// Scrubbing a paused replay in the viewer (its scripted rate): each frame
// passed plays its sounds once, in time order forwards and in reverse order
// when rewinding.
TEST_F(ReplayClock, TheViewerPlaysScrubbedFramesOnceInTheDirectionOfTheScrub)
{
    kstest::ScopedGameSound sound;
    // The recorded one-shots (volume 100), not the engines the viewer keeps running.
    const auto played = [] {
        std::vector<uint32_t> sounds;
        for (const SoundEventRecord& e : gSoundEventLog)
            if (e.volume == 100 && !e.loop) sounds.push_back(e.sound);
        ResetSoundEventLog();
        return sounds;
    };
    const bool testMode = gReplayTestMode;
    const float frameDt = gFrameDt;
    gReplayTestMode = true;
    gLocalInputs[0].menuAction = -1;
    ShowReplayTime(true, 1500);
    gReplayPositionMs = 1500;
    gReplayPaused = true;
    // Empties the log of whatever the seek left there, so the first check starts from nothing.
    played();
    gFrameDt = 0.1f;
    // The rate times the frame time gives the distance: -4 * 0.1 s = -400 ms, from 1500 to 1100.
    // The frame at the starting point, 1500, is heard too, as sound 34 before 33, 32 and 31.
    gReplayScriptedRate = -4.0f;   // 400 ms back: the frames of 1500, 1375, 1250 and 1125
    UpdateReplayViewer();
    EXPECT_NEAR(gReplayPositionMs, 1100.0, 1e-3);
    EXPECT_EQ(played(), (std::vector<uint32_t>{34, 33, 32, 31}));
    // Forward from 1100 to 1500, the frame exactly at the end is played as well, so the list is
    // the mirror image of the rewind.
    gReplayScriptedRate = 4.0f;    // and forward over the same frames
    UpdateReplayViewer();
    EXPECT_EQ(played(), (std::vector<uint32_t>{31, 32, 33, 34}));
    gReplayScriptedRate = 0.0f;    // paused and still: nothing
    UpdateReplayViewer();
    EXPECT_TRUE(played().empty());
    EXPECT_TRUE(gReplayPaused);
    gFrameDt = frameDt;
    gReplayTestMode = testMode;
}

TEST_F(ReplayClock, BeforeTheFirstFrameAndPastTheLast)
{
    ShowReplayTime(true, 100);
    EXPECT_EQ(gReplayFrameIndex, 0);
    // A time before the recording is held at the first frame, 500, and not simulated backwards.
    EXPECT_EQ(gReplayAppliedMs, 500);
    EXPECT_EQ(gStepsThisFrame, 0u);
    // Before the first frame there is nothing to blend, so the displayed pose has to be frame A's
    // exactly.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(gReplayDisplayState.players[0].pose.position[i], gReplayFrameA.players[0].pose.position[i]);
        EXPECT_EQ(gReplayDisplayState.players[0].pose.velocity[i], gReplayFrameA.players[0].pose.velocity[i]);
    }
    ShowReplayTime(true, 500 + 39 * 125 + 3000);
    EXPECT_EQ(gReplayFrameIndex, 39);
    // The last frame has no successor, so it stands in as its own B. Code that divides by the
    // distance between A and B must allow for zero here.
    EXPECT_EQ(gReplayFrameB.sampleTimeMs, gReplayFrameA.sampleTimeMs);
    const double applied = gReplayAppliedMs;
    // Just 100 ms further on, which is an ordinary forward step and not a re-seek, and still
    // nothing may be stepped.
    ShowReplayTime(false, 500 + 39 * 125 + 3100);
    EXPECT_EQ(gStepsThisFrame, 0u) << "nothing is simulated past the last frame";
    EXPECT_EQ(gReplayAppliedMs, applied);
}

TEST_F(ReplayClock, ForwardStepsReseeksAndFrameBoundaries)
{
    ShowReplayTime(true, 1000);
    const uint64_t seeks = gReplaySeekCount;
    gSlickRegionCount = 3;   // left by the frame before
    ShowReplayTime(false, 1016);
    EXPECT_EQ(gSlickRegionCount, 0) << "each step gathers its special-surface regions afresh";
    // Steps are 8 ms long, so 16 ms take two of them.
    EXPECT_EQ(gStepsThisFrame, 2u);
    EXPECT_EQ(gReplaySeekCount, seeks);
    EXPECT_EQ(gReplayAppliedMs, 1016);

    // A frame boundary (1125) inside the interval: that frame is applied first.
    ShowReplayTime(true, 1120);
    // The boundary at 1125 falls inside the first of the two steps. Frame 5 must have become frame
    // A by the end, without costing or adding a step.
    ShowReplayTime(false, 1136);
    EXPECT_EQ(gStepsThisFrame, 2u);
    EXPECT_EQ(gReplayFrameIndex, 5);
    EXPECT_EQ(gReplayFrameA.sampleTimeMs, 1125u);

    // Going back by even 1 ms re-seeks, since simulation runs only forward. Going forward, 250 ms
    // are still simulated and 300 ms are not.
    const struct {
        double from, to;
        bool reseeks;
    } cases[] = {{1000, 1300, true}, {1000, 1200, false}, {1000, 999, true}, {2000, 2250, false}};
    for (const auto& c : cases) {
        ShowReplayTime(true, c.from);
        // The seek that sets the starting time counts too, so the counter is read after it and
        // just the difference is judged.
        const uint64_t before = gReplaySeekCount;
        ShowReplayTime(false, c.to);
        EXPECT_EQ(gReplaySeekCount - before, c.reseeks ? 1u : 0u) << c.from << " -> " << c.to;
        EXPECT_LE(gReplayAppliedMs, c.to) << c.from << " -> " << c.to;   // the last whole step before it
        EXPECT_GT(gReplayAppliedMs, c.to - 8) << c.from << " -> " << c.to;
    }
}

TEST_F(ReplayClock, ASeekWithoutACachedFrameStartsAtItsGroupOfEight)
{
    ClearReplayParticleCache();
    SeekReplayFrame(13);
    // Without cached particles the start is the group's first frame: 13 rounds down to 8, at 500 +
    // 8 * 125 = 1500 ms.
    EXPECT_EQ(gReplayFrameIndex, 8);
    EXPECT_EQ(gReplayAppliedMs, 500 + 8 * 125);
    // The target is 2165 ms, between frame 13 at 2125 and frame 14 at 2250, so frame 13 is passed
    // and cached on the way.
    ShowReplayTime(false, 500 + 13 * 125 + 40);   // simulates forward to the target
    EXPECT_EQ(gReplayFrameIndex, 13);
    ASSERT_EQ(gReplayParticleCache.count(13), 1u) << "passing a frame caches its particles";
    // The same seek again, now with frame 13 in the cache: it starts right there instead of at
    // frame 8.
    SeekReplayFrame(13);
    EXPECT_EQ(gReplayFrameIndex, 13);
}

TEST_F(ReplayClock, TwoSeeksToOneTimeGiveTheSameParticles)
{
    // 2345 ms lies 95 ms after frame 14, so the particles come from simulation on top of a
    // recorded frame, not from a record alone. The second seek may start from a cached frame that
    // the first one left, and that must make no difference.
    const auto particlesAt = [](double t) {
        ShowReplayTime(true, t);
        ReplayState live;
        CaptureReplayParticles(live);
        return live;
    };
    const ReplayState first = particlesAt(2345);
    const ReplayState second = particlesAt(2345);
    // Comparing two empty lists would prove nothing, so there have to be particles at this time.
    ASSERT_FALSE(first.particles.empty());
    ASSERT_EQ(first.particles.size(), second.particles.size());
    EXPECT_EQ(std::memcmp(first.particles.data(), second.particles.data(),
                          first.particles.size() * sizeof(ReplayParticleRecord)), 0);
    ASSERT_EQ(first.trails.size(), second.trails.size());
    // There may be no trails at all, and memcmp must not be given the null pointer that an empty
    // vector may return.
    if (!first.trails.empty()) {
        EXPECT_EQ(std::memcmp(first.trails.data(), second.trails.data(), first.trails.size() * sizeof(ReplayTrailRecord)),
                  0);
    }
}

} // namespace
