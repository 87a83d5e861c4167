// Capture on a running race: a recorded race decodes to the live poses frame
// by frame, two runs of one seeded race record the same states, and every
// object's captured state survives the file's quantisation and being put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "objects/object_types.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/skid_marks.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"
#include "replay/file/replay_stream.h"
#include "replay/replay_capture.h"
#include "replay/replay_private_images.h"
#include "replay/replay_session.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "physics/physics_step.h"
#include "race/race_session_setup.h"
#include "scene/dynamic_lights.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class ReplayCapture : public kstest::RaceFixture {
protected:
    void TearDown() override
    {
        gReplayDrainEachSample = false;
        kstest::RaceFixture::TearDown();
    }

    void StartRace()
    {
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        ASSERT_TRUE(gReplayRecording) << "a single race is recorded from its load";
        GiveCpuControlSource(gViewPlayer);
    }

    // Saves the recording to the scratch folder; the decoded states of its frames.
    std::vector<ReplayState> SaveAndDecode(const std::string& name, std::string* line = nullptr)
    {
        const std::string path = (scratch_ / name).string();
        testing::internal::CaptureStdout();
        SaveReplayRecording(path);
        const std::string output = testing::internal::GetCapturedStdout();
        if (line) *line = output;
        ReplayStream stream(path);
        std::vector<uint8_t> head(REPLAY_HEADER_SIZE);
        stream.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        ks::ByteReader in(head.data(), head.size());
        const ReplayHeader header = ReadReplayHeader(in);
        ReplayDecodeContext context;
        InitReplayDecodeContext(context);
        std::vector<ReplayState> states(header.frameCount);
        for (ReplayState& s : states) ReadReplayFrameState(s, stream, header, context);
        return states;
    }

    kstest::ScratchDir scratch_;
};

// Half a quantisation step of a field of the given scale, and a little for the f32 rounding.
void ExpectWithinHalfStep(const float* decoded, const float* live, int count, uint32_t scale, const char* what,
                          size_t frame)
{
    for (int i = 0; i < count; i++)
        ASSERT_LE(std::fabs(decoded[i] - live[i]), 0.5f / float(scale) + std::fabs(live[i]) * 1e-6f)
            << what << "[" << i << "] in frame " << frame;
}

TEST_F(ReplayCapture, ThirtySecondsOfEightCarsDecodeToTheirLivePoses)
{
    // The race runs faster than real time here: the writer is drained after
    // every sample so that none waits past its frame on a busy machine.
    gReplayDrainEachSample = true;
    StartRace();
    std::vector<std::vector<ReplayPose>> live;   // per sample, per player in slot order
    auto takeLive = [&] {
        std::vector<ReplayPose> poses;
        for (int32_t p = 0; p < gRaceSetup.entryCount; p++)
            if (gPlayerSlots[p].body) poses.push_back(CaptureReplayBodyPose(gPlayerSlots[p].body->body));
        live.push_back(poses);
    };
    takeLive();   // the load's sample
    ASSERT_EQ(gRecordingHeader.frameCount, 1u);
    while (gRecordingHeader.durationMs < 30000) {
        const uint32_t before = gRecordingHeader.frameCount;
        StepFrame();
        if (gRecordingHeader.frameCount != before) takeLive();
    }
    std::string line;
    const std::vector<ReplayState> states = SaveAndDecode("race.ktr", &line);
    ASSERT_EQ(states.size(), live.size());
    EXPECT_EQ(states.size(), gRecordingHeader.durationMs / 125 + 1) << "a frame per 125 ms";
    const std::string expected = "Replay recording: " + std::to_string(states.size()) + " frames, " +
                                 std::to_string(fs::file_size(scratch_ / "race.ktr")) + " bytes, main thread ";
    EXPECT_EQ(line.substr(0, expected.size()), expected);
    EXPECT_NE(line.find(" ms, 8 players\n"), std::string::npos) << line;
    for (size_t f = 0; f < states.size(); f++) {
        EXPECT_EQ(states[f].sampleTimeMs / 125, f) << "frame " << f << " at " << states[f].sampleTimeMs;
        ASSERT_EQ(states[f].players.size(), 8u);
        for (size_t p = 0; p < 8; p++) {
            const ReplayPose& d = states[f].players[p].pose;
            const ReplayPose& l = live[f][p];
            ExpectWithinHalfStep(d.position, l.position, 3, REPLAY_SCALE_POSITION, "position", f);
            ExpectWithinHalfStep(d.velocity, l.velocity, 3, REPLAY_SCALE_VELOCITY, "velocity", f);
            ExpectWithinHalfStep(d.angularVelocity, l.angularVelocity, 3, REPLAY_SCALE_ANGULAR_VELOCITY,
                                 "angular velocity", f);
            ExpectWithinHalfStep(d.orientation, l.orientation, 9, REPLAY_SCALE_ORIENTATION, "orientation", f);
        }
    }
}

// The parts of a decoded state that the race decides.
void ExpectSameRace(const ReplayState& a, const ReplayState& b, size_t frame)
{
    EXPECT_EQ(a.wallTimeMs, b.wallTimeMs) << frame;
    auto same = [](const auto& x, const auto& y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
    };
    EXPECT_EQ(a.sampleTimeMs, b.sampleTimeMs) << frame;
    EXPECT_EQ(a.raceTimeMs, b.raceTimeMs) << frame;
    EXPECT_TRUE(same(a.players, b.players)) << "players of frame " << frame;
    EXPECT_TRUE(same(a.objects, b.objects)) << "objects of frame " << frame;
    EXPECT_EQ(a.effectStates, b.effectStates) << frame;
    EXPECT_EQ(a.privateData, b.privateData) << frame;
    EXPECT_TRUE(same(a.pickups, b.pickups)) << "pickups of frame " << frame;
    EXPECT_TRUE(same(a.skidRefs, b.skidRefs)) << "skid marks of frame " << frame;
}

TEST_F(ReplayCapture, ASeededRaceRecordsTheSameStatesTwice)
{
    gReplayDrainEachSample = true;   // every sample written before the race goes on
    std::vector<ReplayState> runs[2];
    for (int run = 0; run < 2; run++) {
        // The same start for both: the menu choice, both random streams and the clocks.
        kstest::ChooseRace(kstest::RACE_CHOICE{});
        ks::gGameplayRandom.Seed(118);
        ks::gPresentationRandom.Seed(811);
        gWallTimeMs = 100000;
        gRaceClockMs = 0;
        StartRace();
        StepFrames(400);
        runs[run] = SaveAndDecode("run" + std::to_string(run) + ".ktr");
        FreeRace();
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    ASSERT_GT(runs[0].size(), 40u);
    for (size_t f = 0; f < runs[0].size(); f++) ExpectSameRace(runs[0][f], runs[1][f], f);
}

// Codes of the objects' sections of a state as the file stores them.
ReplayState Quantised(ReplayState state)
{
    QuantizeReplayState(state, true);
    return state;
}

TEST_F(ReplayCapture, EveryObjectsStateSurvivesTheFileAndBeingPutBack)
{
    StartRace();
    // One of every type the table builds, beside the level's own objects.
    VECTOR3 at = gViewPlayer->body->body.pos;
    at.y -= 40.0f;
    const MATRIX3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    int made = 0;
    for (int32_t type = 0; type < OBJECT_TYPE_COUNT; type++) {
        const OBJECT_INIT_RECORD record = gBuiltinObjectTypes[type].takes == OBJECT_TAKES_PLAYER
                                              ? PlayerObjectRecord(&gPlayerSlots[1], 0)
                                              : LevelObjectRecord(0, 0, 0, 0);
        if (CreateObject(&at, &identity, type, &record)) made++;
    }
    EXPECT_GT(made, 20);
    StepFrames(40);   // states in motion: timers, fuses, flames

    // The objects stand on the file's grid first, as played-back objects do:
    // the idle bomb writes its position, which the file gives back on the grid.
    {
        ReplayState grid = Quantised(CaptureReplayState());
        QuantizeReplayState(grid, false);
        size_t k = 0;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type != OBJECT_TYPE_CAR_BODY) ApplyReplayBodyPose(&o->body, grid.objects[k++].pose);
    }
    ReplayState captured = CaptureReplayState();
    const ReplayState codes = Quantised(captured);
    ReplayState decoded = codes;
    QuantizeReplayState(decoded, false);
    size_t i = 0;
    std::vector<int32_t> types;
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        if (o->type == OBJECT_TYPE_CAR_BODY) continue;
        ASSERT_LT(i, decoded.objects.size());
        ASSERT_EQ(decoded.objects[i].id, o->id);
        ApplyReplayBodyPose(&o->body, decoded.objects[i].pose);
        ApplyObjectEffectState(o, decoded.effectStates[i]);
        ApplyReplayPrivateImage(o, decoded.privateData[i]);
        types.push_back(o->type);
        i++;
    }
    const ReplayState again = Quantised(CaptureReplayState());
    ASSERT_EQ(again.objects.size(), codes.objects.size());
    for (size_t k = 0; k < codes.objects.size(); k++) {
        EXPECT_EQ(std::memcmp(&again.objects[k], &codes.objects[k], sizeof(ReplayObjectRecord)), 0)
            << "record of type " << types[k];
        EXPECT_EQ(again.effectStates[k], codes.effectStates[k]) << "effect state of type " << types[k];
        EXPECT_EQ(again.privateData[k], codes.privateData[k]) << "private image of type " << types[k];
    }
}

// The recording captures into states the writer hands back, emptied but with
// their room kept: such a state, full of an earlier sample, captures exactly
// what a fresh one does, and the skid marks come oldest first across the
// ring's wrap.
TEST_F(ReplayCapture, ARecycledStateCapturesWhatAFreshOneDoes)
{
    StartRace();
    StepFrames(90);
    SKID_POINT a{}, b{};
    a.dir = b.dir = VECTOR3{0, 0, 1};
    a.normal = b.normal = VECTOR3{0, -1, 0};
    a.halfWidth = b.halfWidth = 4;
    const auto layMarks = [&](int count, float height) {
        for (int k = 0; k < count; k++) {
            a.point = VECTOR3{float(k % 97), height, float(k)};
            b.point = a.point + VECTOR3{0, 0, 10};
            AddSkidMark(&a, &b, 0xFF404040u + uint32_t(k % 50));
        }
    };
    gSkidMarks.next = 0;
    gSkidMarks.count = 0;
    layMarks(3000, 90);
    ReplayState used = CaptureReplayState();
    ASSERT_EQ(used.skidMarks.size(), 3000u);
    ASSERT_FALSE(used.players.empty());
    gSkidMarks.next = 0;
    gSkidMarks.count = 0;
    layMarks(SKID_MARK_COUNT + 123, 100);

    const std::vector<ReplaySoundEvent> sounds = gReplaySoundEvents;
    CaptureReplayStateInto(used);
    gReplaySoundEvents = sounds;   // the capture empties them: the fresh one sees the same
    const ReplayState fresh = CaptureReplayState();
    EXPECT_EQ(SerializeReplayState(used), SerializeReplayState(fresh));
    ASSERT_EQ(used.skidMarks.size(), fresh.skidMarks.size());
    EXPECT_EQ(std::memcmp(used.skidMarks.data(), fresh.skidMarks.data(), used.skidMarks.size() * sizeof(ReplaySkidMark)), 0);
    EXPECT_EQ(used.particleGenerations, fresh.particleGenerations);

    // The ring wrapped 123 marks ago: slot 123 is the oldest live mark (the
    // faded ones before it are left out), slot 122 the newest.
    const SKID_MARK& newest = gSkidMarks.marks[122];
    EXPECT_EQ(fresh.skidMarks.back().corners[0][2], newest.corner[0].z);
    EXPECT_EQ(fresh.skidMarks.back().intensity[0], newest.colour[0]);
    int32_t firstLive = 123;
    while ((gSkidMarks.marks[firstLive].colour[0] | gSkidMarks.marks[firstLive].colour[1] |
            gSkidMarks.marks[firstLive].colour[2] | gSkidMarks.marks[firstLive].colour[3]) == 0)
        firstLive = (firstLive + 1) % SKID_MARK_COUNT;
    EXPECT_EQ(fresh.skidMarks.front().corners[0][2], gSkidMarks.marks[firstLive].corner[0].z);
}

// Only the marks with some colour left are captured, oldest first, each with
// its corners, centre, corner colours and both halves of its visibility mask:
// a faded mark is left out on either side of the ring's wrap, and the first
// and last slot of the ring are captured like any other.
TEST_F(ReplayCapture, TheLiveSkidMarksAreCapturedInRingOrderWithEveryField)
{
    StartRace();
    StepFrames(2);
    struct Case {
        const char* name;
        int32_t next, count;
        std::vector<int32_t> faded;   // slots whose colour is cleared
    };
    const Case cases[] = {
        {"no marks", 0, 0, {}},
        {"one run, none faded", 40, 40, {}},
        {"one run, faded at both ends and inside", 40, 40, {0, 17, 39}},
        {"wrapped, none faded", 30, 100, {}},
        {"wrapped, faded on either side", 30, 100, {SKID_MARK_COUNT - 70, SKID_MARK_COUNT - 1, 0, 29}},
        {"full ring, the last slot faded", 5, SKID_MARK_COUNT, {SKID_MARK_COUNT - 1, 4}},
        {"full ring, all faded", 0, SKID_MARK_COUNT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool allFaded = c.count == SKID_MARK_COUNT && c.next == 0;
        for (int32_t i = 0; i < SKID_MARK_COUNT; i++) {
            SKID_MARK& m = gSkidMarks.marks[i];
            for (int k = 0; k < 4; k++) {
                m.corner[k] = VECTOR3{float(i), float(k), float(i + k)};
                m.colour[k] = allFaded ? 0u : 0x01000000u * uint32_t(k + 1) + uint32_t(i);
            }
            m.centre = VECTOR3{float(i) + 0.5f, -1.0f, 2.0f};
            m.visiboxMask = (uint64_t(i + 1) << 40) | uint64_t(0x9000u + i);
        }
        for (int32_t slot : c.faded)
            for (int k = 0; k < 4; k++) gSkidMarks.marks[slot].colour[k] = 0;
        gSkidMarks.next = c.next;
        gSkidMarks.count = c.count;

        std::vector<int32_t> expected;
        for (int32_t n = 0; n < c.count && !allFaded; n++) {
            const int32_t slot = ((c.next - c.count + n) % SKID_MARK_COUNT + SKID_MARK_COUNT) % SKID_MARK_COUNT;
            if (std::find(c.faded.begin(), c.faded.end(), slot) == c.faded.end()) expected.push_back(slot);
        }
        ReplayState recycled = CaptureReplayState();
        for (ReplaySkidMark& r : recycled.skidMarks) std::memset(&r, 0x5A, sizeof r);
        CaptureReplayStateInto(recycled);
        const ReplayState fresh = CaptureReplayState();
        for (const ReplayState* state : {&fresh, static_cast<const ReplayState*>(&recycled)}) {
            ASSERT_EQ(state->skidMarks.size(), expected.size());
            for (size_t n = 0; n < expected.size(); n++) {
                const SKID_MARK& m = gSkidMarks.marks[expected[n]];
                const ReplaySkidMark& r = state->skidMarks[n];
                for (int k = 0; k < 4; k++) {
                    EXPECT_EQ(r.corners[k][0], m.corner[k].x) << "mark " << n;
                    EXPECT_EQ(r.corners[k][1], m.corner[k].y) << "mark " << n;
                    EXPECT_EQ(r.corners[k][2], m.corner[k].z) << "mark " << n;
                    EXPECT_EQ(r.intensity[k], m.colour[k]) << "mark " << n;
                }
                EXPECT_EQ(r.centre[0], m.centre.x) << "mark " << n;
                EXPECT_EQ(r.centre[1], m.centre.y) << "mark " << n;
                EXPECT_EQ(r.centre[2], m.centre.z) << "mark " << n;
                EXPECT_EQ(r.w, uint32_t(m.visiboxMask)) << "mark " << n;
                EXPECT_EQ(r.x, uint32_t(m.visiboxMask >> 32)) << "mark " << n;
            }
        }
    }
    std::memset(&gSkidMarks, 0, sizeof gSkidMarks);
}

// Each field of a light reaches its record, in a fresh state and in a
// recycled one whose old records are still there; every slot is captured.
TEST_F(ReplayCapture, EveryFieldOfALightIsCapturedIntoItsSlot)
{
    StartRace();
    StepFrames(2);
    const LIGHT saved = gLights[7];
    LIGHT& l = gLights[7];
    l.position = {11.5f, -12.25f, 13.0f};
    l.reach = 140.0f;
    l.reachSq = 19600.0f;
    for (int i = 0; i < 6; i++) l.bounds[i] = 100.0f + float(i);
    for (int i = 0; i < 9; i++) l.axes.m[i / 3][i % 3] = 0.125f * float(i + 1);
    l.coneWidth = 33.0f;
    l.coneFactor = 180.0f / 33.0f;
    l.red = 201;
    l.green = -202;
    l.blue = 203;
    l.flags = LIGHT_WORLD | LIGHT_MODELS;
    l.kind = LIGHT_SPOT;
    l.flickerDivisor = 9;

    ReplayState recycled = CaptureReplayState();
    for (ReplayLightRecord& r : recycled.lights) std::memset(&r, 0x5A, sizeof r);
    CaptureReplayStateInto(recycled);
    const ReplayState fresh = CaptureReplayState();
    for (const ReplayState* state : {&fresh, static_cast<const ReplayState*>(&recycled)}) {
        SCOPED_TRACE(state == &fresh ? "fresh" : "recycled");
        ASSERT_EQ(state->lights.size(), size_t(LIGHT_COUNT));
        const ReplayLightRecord& r = state->lights[7];
        EXPECT_EQ(r.position[0], 11.5f);
        EXPECT_EQ(r.position[1], -12.25f);
        EXPECT_EQ(r.position[2], 13.0f);
        EXPECT_EQ(r.reach, 140.0f);
        EXPECT_EQ(r.reachSq, 19600.0f);
        for (int i = 0; i < 6; i++) EXPECT_EQ(r.bounds[i], 100.0f + float(i)) << "bound " << i;
        for (int i = 0; i < 9; i++) EXPECT_EQ(r.axes[i], 0.125f * float(i + 1)) << "axis " << i;
        EXPECT_EQ(r.coneWidth, 33.0f);
        EXPECT_EQ(r.coneFactor, 180.0f / 33.0f);
        EXPECT_EQ(r.red, 201);
        EXPECT_EQ(r.green, -202);
        EXPECT_EQ(r.blue, 203);
        EXPECT_EQ(r.flags, LIGHT_WORLD | LIGHT_MODELS);
        EXPECT_EQ(r.kind, LIGHT_SPOT);
        EXPECT_EQ(r.flickerDivisor, 9);
        EXPECT_EQ(r.pad, 0);
    }
    EXPECT_EQ(std::memcmp(recycled.lights.data(), fresh.lights.data(), fresh.lights.size() * sizeof(ReplayLightRecord)), 0);
    gLights[7] = saved;
}

} // namespace
