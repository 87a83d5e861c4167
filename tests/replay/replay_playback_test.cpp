// A recorded race viewed again through the queue, the race load and the
// playback clock: frame by frame each car stands where its record puts it
// (within half a quantisation step of where the live car was), every object
// record finds its live object, two viewings show the same world, the frame
// rate does not change what is shown, and a level's animated scenery moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "objects/object_types.h"
#include "objects/world_object.h"
#include "physics/car_record.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/camera_nodes.h"
#include "race/cameras.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_stream.h"
#include "replay/replay_capture.h"
#include "replay/replay_interpolate.h"
#include "replay/replay_load.h"
#include "replay/replay_particle_cache.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "replay/replay_viewer.h"
#include "replay/file/replay_folder.h"
#include "test_support.h"

namespace {

// What the live race had in a car when a sample was taken.
struct LiveCar {
    // Same capture and wheel fields as the viewing tests read, but from the running race, so these
    // values have not been through the file's quantisation.
    ReplayPose pose;
    float suspension[4];
    float wheelAngle[4];
};

// Record makes a replay file and keeps the live cars beside it, Decode reads the file without
// loading a race, and View plays it in a loaded race. A test then compares two of these three,
// pairing them by frame index and player slot.
class ReplayPlaybackRace : public kstest::RaceFixture {
protected:
    // Clears the drain flag although Record does so too, so a Record that ended early cannot leave
    // it on for the next test. The replay session ends before the base fixture takes the race
    // down.
    void TearDown() override
    {
        gReplayDrainEachSample = false;
        EndReplaySession();
        kstest::RaceFixture::TearDown();
    }

    // Records ms of the chosen race with every car driven by the CPU and
    // saves it at path; the live cars at each sample, per player slot.
    std::vector<std::vector<LiveCar>> Record(const kstest::RACE_CHOICE& choice, uint32_t ms, const std::string& path)
    {
        gReplayDrainEachSample = true;   // no sample waits past its frame on a busy machine
        kstest::ChooseRace(choice);
        SetUpRace(choice.mode);
        EXPECT_EQ(LoadRace(), "");
        EXPECT_TRUE(gReplayRecording);
        // Runs after the load, because the player slots are walked here to hand each car to the
        // CPU.
        for (PLAYER_SLOT* p : Players()) GiveCpuControlSource(p);
        std::vector<std::vector<LiveCar>> live;
        // Stores the cars by slot number, so that live[frame][slot] later matches the slot a
        // player record names. A slot without a body keeps its default entry, which holds its
        // place in the list.
        const auto takeLive = [&] {
            std::vector<LiveCar> cars(size_t(gRaceSetup.entryCount));
            for (int32_t p = 0; p < gRaceSetup.entryCount; p++) {
                if (!gPlayerSlots[p].body) continue;
                cars[size_t(p)].pose = CaptureReplayBodyPose(gPlayerSlots[p].body->body);
                for (int w = 0; w < 4; w++) {
                    cars[size_t(p)].suspension[w] = gPlayerSlots[p].car.wheels[w].suspPos;
                    cars[size_t(p)].wheelAngle[w] = gPlayerSlots[p].car.wheels[w].spinAngle;
                }
            }
            live.push_back(cars);
        };
        // The load has already recorded frame 0 before the first StepFrame. Without this call live
        // would be one entry short and each later entry would be paired with the wrong frame.
        takeLive();   // the load's sample
        // Runs on the recording's own clock, so the length of the race does not depend on how fast
        // the machine steps.
        while (gRecordingHeader.durationMs < ms) {
            // A step need not add a sample. The cars are taken only when the count has changed,
            // and straight after that step, while they still stand where the sample saw them.
            const uint32_t before = gRecordingHeader.frameCount;
            StepFrame();
            if (gRecordingHeader.frameCount != before) takeLive();
        }
        // Whatever the save prints is caught and dropped, to keep it out of the test output.
        testing::internal::CaptureStdout();
        SaveReplayRecording(path);
        testing::internal::GetCapturedStdout();
        gReplayDrainEachSample = false;
        FreeRace();
        return live;
    }

    // Every frame of the replay at path, decoded on its own.
    static std::vector<ReplayState> Decode(const std::string& path)
    {
        // The stream is left just past the header, where the frames begin, so the header has to be
        // read first.
        ReplayStream stream(path);
        std::vector<uint8_t> head(REPLAY_HEADER_SIZE);
        stream.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        ks::ByteReader in(head.data(), head.size());
        const ReplayHeader header = ReadReplayHeader(in);
        // One context serves all frames and is set up once, so the frames must be read in file
        // order from the first; a frame cannot be decoded by jumping to it.
        ReplayDecodeContext context;
        InitReplayDecodeContext(context);
        // The header's count decides how many frames are read. The tests that also have the live
        // samples check it against their number.
        std::vector<ReplayState> states(header.frameCount);
        for (ReplayState& s : states) ReadReplayFrameState(s, stream, header, context);
        return states;
    }

    // Queues the replay as the browser does, starts it at full black and
    // loads its race.
    void View(const std::string& path)
    {
        // Record and an earlier View can leave a race loaded; it has to go before LoadRace builds
        // the replay's own.
        if (gRaceLoaded) FreeRace();
        LoadReplayFile(path, true);
        // A failed ASSERT ends View alone and marks the test as failed; control then returns to
        // the test that called.
        ASSERT_TRUE(StartQueuedReplay());
        ASSERT_TRUE(gReplayViewing);
        ASSERT_EQ(LoadRace(), "");
        // -1 means that no frame has been applied yet, so the first time shown is what puts frame
        // 0 into the world.
        ASSERT_EQ(gReplayFrameIndex, -1);
    }

    // The thirty seconds of eight CPU cars on track_00, recorded once for the
    // tests of this file.
    const std::string& RaceReplay()
    {
        // Static, so the folder and file outlive the fixture object, which is built anew for each
        // test.
        static const kstest::ScratchDir folder;   // removed when the test program ends
        static const std::string path = (folder / "race.ktr").string();
        static std::vector<std::vector<LiveCar>> live;
        // The first test to ask pays for the recording. If the file has gone, the race is recorded
        // again and live replaced with it, so the two still belong together.
        if (live.empty() || !std::filesystem::exists(path)) live = Record(kstest::RACE_CHOICE{}, 30000, path);
        live_ = &live;
        return path;
    }

    // Null until RaceReplay has run in the same test, so call that before reading it. It points at
    // static data and owns nothing.
    const std::vector<std::vector<LiveCar>>* live_ = nullptr;
};

// Half a quantisation step of a field of the given scale, and a little for the f32 rounding.
void ExpectWithinHalfStep(const float* decoded, const float* live, int count, float scale, const char* what,
                          size_t frame, int32_t slot)
{
    // A scale of 32 stores steps of 1/32, so rounding is off by at most 0.5 / 32 = 0.015625. The
    // second term grows with the value: a live 1000 adds 0.001.
    for (int i = 0; i < count; i++)
        ASSERT_LE(std::fabs(decoded[i] - live[i]), 0.5f / scale + std::fabs(live[i]) * 1e-6f)
            << what << "[" << i << "] of slot " << slot << " in frame " << frame;
}

void ExpectEqual(const float* world, const float* record, int count, const char* what, size_t frame, int32_t slot)
{
    // Exact on purpose: the world is expected to hold the very floats that were decoded, with no
    // further arithmetic on them.
    for (int i = 0; i < count; i++)
        ASSERT_EQ(world[i], record[i]) << what << "[" << i << "] of slot " << slot << " in frame " << frame;
}

// Compares bytes, so T must be plain data, and order counts: the same records in another order are
// different. Two empty lists are equal without calling memcmp, which must not be given the null
// pointer an empty vector may return.
template <typename T>
bool SameRecords(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

TEST_F(ReplayPlaybackRace, EveryFrameShowsTheRecordedCarsAndObjects)
{
    const std::string path = RaceReplay();
    const std::vector<ReplayState> states = Decode(path);
    // One live entry for each frame is what lets the index f address both lists below.
    ASSERT_EQ(states.size(), live_->size());
    ASSERT_GE(states.back().sampleTimeMs, 30000u);
    View(path);
    for (size_t f = 0; f < states.size(); f++) {
        const ReplayState& s = states[f];
        // Asks for exactly the sample's own time, where nothing is blended in from the next frame;
        // the exact comparisons below rely on that.
        ShowReplayTime(false, s.sampleTimeMs);
        ASSERT_EQ(gReplayFrameIndex, int32_t(f)) << "at " << s.sampleTimeMs << " ms";
        ASSERT_EQ(s.players.size(), 8u);
        for (const ReplayPlayerRecord& r : s.players) {
            const PLAYER_SLOT& slot = gPlayerSlots[r.slot];
            ASSERT_NE(slot.body, nullptr);
            // Uses the function that took the live pose, so both sides describe the body in the
            // same form.
            const ReplayPose world = CaptureReplayBodyPose(slot.body->body);
            ExpectEqual(world.position, r.pose.position, 3, "position", f, r.slot);
            ExpectEqual(world.orientation, r.pose.orientation, 9, "orientation", f, r.slot);
            ExpectEqual(world.velocity, r.pose.velocity, 3, "velocity", f, r.slot);
            ExpectEqual(world.angularVelocity, r.pose.angularVelocity, 3, "angular velocity", f, r.slot);
            // The wheel values lie in four separate wheel structures; they are gathered here
            // because the helpers take contiguous arrays.
            float suspension[4], angle[4];
            for (int w = 0; w < 4; w++) {
                suspension[w] = slot.car.wheels[w].suspPos;
                angle[w] = slot.car.wheels[w].spinAngle;
            }
            ExpectEqual(suspension, r.d1, 4, "wheel travel", f, r.slot);
            ExpectEqual(angle, r.wheelAngle, 4, "wheel angle", f, r.slot);

            // The world was just shown equal to the record. Comparing it with the live car now
            // measures what recording and decoding lost.
            const LiveCar& l = (*live_)[f][size_t(r.slot)];
            ExpectWithinHalfStep(world.position, l.pose.position, 3, REPLAY_SCALE_POSITION, "position", f, r.slot);
            ExpectWithinHalfStep(world.orientation, l.pose.orientation, 9, REPLAY_SCALE_ORIENTATION, "orientation",
                                 f, r.slot);
            ExpectWithinHalfStep(world.velocity, l.pose.velocity, 3, REPLAY_SCALE_VELOCITY, "velocity", f, r.slot);
            ExpectWithinHalfStep(world.angularVelocity, l.pose.angularVelocity, 3, REPLAY_SCALE_ANGULAR_VELOCITY,
                                 "angular velocity", f, r.slot);
            // Wheel travel has 32 steps to a unit and wheel angle 1024, so the allowed errors are
            // about 0.0156 and 0.0005.
            ExpectWithinHalfStep(suspension, l.suspension, 4, 32, "wheel travel", f, r.slot);
            ExpectWithinHalfStep(angle, l.wheelAngle, 4, 1024, "wheel angle", f, r.slot);
        }
        // Only presence and type are checked here; the positions of animated objects are compared
        // in the scenery test at the end.
        for (const ReplayObjectRecord& r : s.objects) {
            const WORLD_OBJECT* o = FindObjectById(r.id);
            ASSERT_NE(o, nullptr) << "object " << r.id << " of type " << r.type << " in frame " << f;
            ASSERT_EQ(o->type, r.type) << "object " << r.id << " in frame " << f;
        }
    }
}

// What a viewing shows at one moment: the cars, the objects, the lights and
// the skid marks, and (after a seek there) the particles and trails.
struct Shown {
    // Has its particle and trail lists emptied by CaptureShownWorld; those are compared through
    // the second member.
    ReplayState world;
    ReplayState particles;
};

// Reads the world with the function that captures a replay state, so a viewing is compared in the
// terms of the file.
ReplayState CaptureShownWorld()
{
    ReplayState s = CaptureReplayState();
    s.particles.clear(), s.trails.clear(), s.particleGenerations.clear();
    // SameRecords looks at every byte, so values left over in a free light would otherwise count
    // as a difference.
    for (ReplayLightRecord& l : s.lights)
        if (l.flags == 0) l = ReplayLightRecord{};   // a free light is nothing, as the file keeps it
    return s;
}

// Uses EXPECT throughout, so one failing moment reports all the lists that differ and not just the
// first.
void ExpectSameWorld(const ReplayState& a, const ReplayState& b, const std::string& at)
{
    EXPECT_TRUE(SameRecords(a.players, b.players)) << "players " << at;
    EXPECT_TRUE(SameRecords(a.objects, b.objects)) << "objects " << at;
    EXPECT_EQ(a.effectStates, b.effectStates) << at;
    EXPECT_TRUE(SameRecords(a.lights, b.lights)) << "lights " << at;
    EXPECT_TRUE(SameRecords(a.skidMarks, b.skidMarks)) << "skid marks " << at;
}

// Kept apart from ExpectSameWorld because particles are captured by a call of their own, and the
// seek checks compare nothing else.
void ExpectSameParticles(const ReplayState& a, const ReplayState& b, const std::string& at)
{
    EXPECT_TRUE(SameRecords(a.particles, b.particles)) << "particles " << at;
    EXPECT_TRUE(SameRecords(a.trails, b.trails)) << "trails " << at;
}

// The scripted "ARCHIVE_AT:" on the viewed replay: a time past the end seeks
// to the end, a negative one to the start, each shown paused.
TEST_F(ReplayPlaybackRace, ArchiveAtSeeksWithinTheReplay)
{
    const std::string path = RaceReplay();
    View(path);
    const bool testMode = gReplayTestMode;
    struct Case {
        const char* step;
        double position;
        // A negative value stands for at1000, which is worked out below because it depends on the
        // recording's sample times.
        int32_t frame;
    };
    const Case cases[] = {
        {"ARCHIVE_AT:99999999", double(gReplayHeader.durationMs), int32_t(gReplayHeader.frameCount) - 1},
        {"ARCHIVE_AT:-5", 0.0, 0},
        {"ARCHIVE_AT:1000", 1000.0, -1},   // the latest frame sampled by then
    };
    // Steps on while the next sample is not later than 1000 ms. With samples at 0, 400, 800 and
    // 1200 it would stop at index 2, the one at 800.
    int32_t at1000 = 0;
    while (size_t(at1000 + 1) < gReplayFrameTimes.size() && gReplayFrameTimes[size_t(at1000 + 1)] <= 1000) at1000++;
    for (const Case& c : cases) {
        // Cleared before each case, so that the pause found afterwards comes from this step and
        // not from the one before.
        gReplayPaused = false;
        RunReplayTests(c.step);
        EXPECT_DOUBLE_EQ(gReplayPositionMs, c.position) << c.step;
        EXPECT_TRUE(gReplayPaused) << c.step;
        EXPECT_EQ(gReplayFrameIndex, c.frame < 0 ? at1000 : c.frame) << c.step;
        // The clock's position alone is not enough: the time applied to the world must have
        // reached the same value.
        EXPECT_DOUBLE_EQ(gReplayAppliedMs, c.position) << c.step;
    }
    gReplayTestMode = testMode;
}

// The viewer's camera after a jump, paused as "ARCHIVE_AT:" leaves it (the
// paused viewer does not step its camera): whichever car is followed and
// whichever camera is chosen, the view stands on that car where the car is at
// the new time, forwards and backwards, and stays there while paused. The
// first frame shown is the track-side camera the race load put up, on the
// node nearest the car.
TEST_F(ReplayPlaybackRace, ASeekShowsTheFollowedCarFromTheChosenCamera)
{
    const std::string path = RaceReplay();
    View(path);
    ASSERT_GT(gCameraNodeCount, 0) << "track_00 has track-side cameras";
    const bool testMode = gReplayTestMode;
    const float frameDt = gFrameDt;
    gReplayTestMode = true;
    gReplayScriptedRate = 0.0f;
    gLocalInputs[0].menuAction = -1;
    // UpdateReplayViewer is called here without StepFrame, so the test sets the frame time itself;
    // the old value is put back at the end.
    gFrameDt = 1.0f / 60.0f;

    // mode is an index into kViews and must be 0 to 3. A failed ASSERT leaves only this lambda,
    // and the loop goes on to its next check.
    const auto expectOnCar = [](int32_t mode, int32_t entry, const std::string& at) {
        const CAMERA* c = gCurrentCamera;
        ASSERT_NE(c, nullptr) << at;
        const WORLD_OBJECT* car = gPlayerSlots[entry].body;
        ASSERT_NE(car, nullptr) << at;
        ASSERT_EQ(c->target, car) << at;
        EXPECT_EQ(gViewPlayer, &gPlayerSlots[entry]) << at;
        const VECTOR3 toCar = car->body.pos - c->pos;
        const float distance = VectorLength(toCar);
        // The third matrix row is taken as the forward direction, for the camera and the car
        // alike.
        const VECTOR3 look = {c->matrix.m[2][0], c->matrix.m[2][1], c->matrix.m[2][2]};
        const VECTOR3 ahead = {car->body.matrix.m[2][0], car->body.matrix.m[2][1], car->body.matrix.m[2][2]};
        struct View {
            int32_t cameraMode, row;
            float nearest, farthest;   // eye to car
        };
        // The order follows gReplayCameraMode. The ranges of the far and near chase views overlap
        // between 150 and 260, so the row tells them apart and the distance only shows that the
        // eye is in a sensible place. A track-side node can be at any distance, hence no real
        // limit there.
        static const View kViews[4] = {
            {CAMERA_MODE_FOLLOW, FOLLOW_ROW_FAR, 150.0f, 500.0f},
            {CAMERA_MODE_ATTACHED, ATTACHED_ROW_BONNET, 0.0f, 60.0f},
            {CAMERA_MODE_FOLLOW, FOLLOW_ROW_NEAR, 60.0f, 260.0f},
            {CAMERA_MODE_NODE, 0, 0.0f, 1e9f},
        };
        const View& v = kViews[mode];
        EXPECT_EQ(c->mode, v.cameraMode) << at;
        EXPECT_EQ(c->subType, v.row) << at;
        EXPECT_GE(distance, v.nearest) << at;
        EXPECT_LE(distance, v.farthest) << at;
        if (c->mode == CAMERA_MODE_FOLLOW) {
            // Dividing by the distance gives a unit vector, so the product is the cosine of the
            // angle: above 0.9 means within about 26 degrees.
            EXPECT_GT(DotProduct(look, toCar * (1.0f / distance)), 0.9f) << "the chase view looks at the car " << at;
        } else if (c->mode == CAMERA_MODE_ATTACHED) {
            // y grows downwards in this world, so an eye above the car has the smaller y.
            EXPECT_LT(c->pos.y, car->body.pos.y) << "the bonnet eye is above the car " << at;
            EXPECT_GT(DotProduct(look, ahead), 0.9f) << "the bonnet view looks ahead " << at;
        } else if (c->mode == CAMERA_MODE_NODE) {
            // Looks up the nearest node afresh from the car's present position. A camera still on
            // the node it had before the seek fails here, unless that node is still the nearest.
            const CAMERA_NODE* node = FindNearestCameraNode(CAMERA_NODE_KIND_CUT, car->body.pos);
            ASSERT_NE(node, nullptr) << at;
            EXPECT_EQ(VectorLength(c->pos - node->pos), 0.0f) << "the track-side camera nearest the car " << at;
        }
    };

    // No time has been shown since View, so this update brings up the first frame. Mode 3 is the
    // track-side view.
    UpdateReplayViewer();
    expectOnCar(3, gRaceSetup.localEntry, "on the first frame shown");

    // The second entry is a car other than the local one: with eight entries and local entry 7 it
    // is (7 + 5) % 8 = 4.
    const int32_t entries[] = {gRaceSetup.localEntry, (gRaceSetup.localEntry + 5) % gRaceSetup.entryCount};
    // Goes forwards twice, back from 21000 to 7000 and forwards again; the next camera then starts
    // with a jump back from 27500 to 4000.
    const int32_t times[] = {4000, 12500, 21000, 7000, 27500};
    for (int32_t entry : entries)
        for (int32_t mode = 0; mode < 4; mode++) {
            gReplayFollowedEntry = entry;
            gReplayCameraMode = mode;
            // The followed entry and the mode are set first, because this call makes the camera
            // from them.
            ApplyReplayCamera();
            for (int32_t t : times) {
                const std::string at = "camera mode " + std::to_string(mode) + ", entry " + std::to_string(entry) +
                                       ", at " + std::to_string(t) + " ms";
                RunReplayTests("ARCHIVE_AT:" + std::to_string(t));
                expectOnCar(mode, entry, at);
                // Remembers the eye after the seek. Exact equality after three updates rules out
                // even a slow drift towards the car.
                const VECTOR3 eye = gCurrentCamera->pos;
                for (int frame = 0; frame < 3; frame++) UpdateReplayViewer();
                EXPECT_TRUE(gReplayPaused) << at;
                expectOnCar(mode, entry, at + ", paused three frames");
                EXPECT_EQ(VectorLength(gCurrentCamera->pos - eye), 0.0f) << "a paused camera stays " << at;
            }
        }
    gFrameDt = frameDt;
    gReplayTestMode = testMode;
}

TEST_F(ReplayPlaybackRace, TwoViewingsShowTheSameRace)
{
    const std::string path = RaceReplay();
    std::vector<ReplayState> seen[2];
    ReplayState seekedParticles[2];
    for (int viewing = 0; viewing < 2; viewing++) {
        View(path);
        for (size_t f = 0; f < gReplayFrameTimes.size(); f += 3) {
            // Asks for 40 ms past each third sample, so the times compared are not simply the
            // recorded ones.
            ShowReplayTime(false, gReplayFrameTimes[f] + 40.0);
            seen[viewing].push_back(CaptureShownWorld());
        }
        // Seeks to one time, far back, and to the same time again. The particles must depend on
        // the time shown and not on the way there.
        ShowReplayTime(true, 17345);
        CaptureReplayParticles(seekedParticles[viewing]);
        ShowReplayTime(true, 4321);
        ReplayState early;
        CaptureReplayParticles(early);
        ShowReplayTime(true, 17345);
        ReplayState again;
        CaptureReplayParticles(again);
        ExpectSameParticles(seekedParticles[viewing], again, "after seeking back and forth");
        // Unloads the race and ends the session, so the second viewing starts from the file and
        // not from what the first left behind.
        FreeRace();
        EndReplaySession();
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size(); i++) ExpectSameWorld(seen[0][i], seen[1][i], "sample " + std::to_string(i));
    // Two empty lists would compare equal and prove nothing, so there must be particles at the
    // chosen time.
    ASSERT_FALSE(seekedParticles[0].particles.empty()) << "the race left sparks to compare";
    ExpectSameParticles(seekedParticles[0], seekedParticles[1], "at 17345 ms");
}

TEST_F(ReplayPlaybackRace, ThirtySixtyAndHundredFortyFourFramesASecondAgree)
{
    const std::string path = RaceReplay();
    View(path);
    const double end = gReplayFrameTimes.back();
    // Every eighth frame's sample time: where all three rates stop to compare.
    std::vector<double> checks;
    // Starts at frame 8: a replay of 100 frames gives frames 8, 16 and so on to 96, twelve checks.
    for (size_t f = 8; f < gReplayFrameTimes.size(); f += 8) checks.push_back(gReplayFrameTimes[f]);
    std::map<int, std::vector<Shown>> shown;
    for (int fps : {30, 60, 144}) {
        // Clears the cache and seeks to the start, so that each rate builds its own particles and
        // does not get those an earlier rate produced.
        ClearReplayParticleCache();
        ShowReplayTime(true, 0);
        size_t next = 0;
        for (int n = 1;; n++) {
            // Worked out from n and not summed up, so rounding does not build up over the run. The
            // minimum makes the last step land exactly on the end.
            const double t = std::min(n * 1000.0 / fps, end);
            // Shows the checks this step passes before its own time, so time never runs backwards.
            // At 30 fps the step from 100 to 133.3 ms would first stop at a check at 120. A long
            // step may pass more than one.
            while (next < checks.size() && checks[next] <= t) {
                ShowReplayTime(false, checks[next]);
                Shown s{CaptureShownWorld(), {}};
                // Taken while playing on, without a seek, so this holds the particles as the
                // stepping at this rate left them.
                CaptureReplayParticles(s.particles);
                shown[fps].push_back(std::move(s));
                next++;
            }
            ShowReplayTime(false, t);
            if (t >= end) break;
        }
        ASSERT_EQ(shown[fps].size(), checks.size());
    }
    // 30 fps is the reference for the other two. Index i is the same check time in each list.
    for (int fps : {60, 144})
        for (size_t i = 0; i < checks.size(); i++) {
            const std::string at = std::to_string(fps) + " fps at " + std::to_string(checks[i]) + " ms";
            ExpectSameWorld(shown[30][i].world, shown[fps][i].world, at);
            ExpectSameParticles(shown[30][i].particles, shown[fps][i].particles, at);
        }
}

TEST_F(ReplayPlaybackRace, HollenduneScenerySwingsAsRecorded)
{
    kstest::ScratchDir scratch;
    const std::string path = (scratch.path() / "hollendune.ktr").string();
    kstest::RACE_CHOICE choice;
    choice.track = "hollendune";
    // The live samples are not kept: this test compares the world with the decoded records alone.
    Record(choice, 4000, path);
    const std::vector<ReplayState> states = Decode(path);
    View(path);
    // The position at which each animated object was first shown, by object id.
    std::map<int32_t, VECTOR3> first;
    int moved = 0, between = 0;
    for (size_t f = 0; f < states.size(); f++) {
        ShowReplayTime(false, states[f].sampleTimeMs);
        for (const ReplayObjectRecord& r : states[f].objects) {
            if (r.type != OBJECT_TYPE_CUSTOM_ANIMATED) continue;
            const WORLD_OBJECT* o = FindObjectById(r.id);
            ASSERT_NE(o, nullptr);
            ASSERT_EQ(o->type, OBJECT_TYPE_CUSTOM_ANIMATED);
            EXPECT_EQ(o->body.pos.x, r.pose.position[0]) << r.id << " in frame " << f;
            EXPECT_EQ(o->body.pos.y, r.pose.position[1]) << r.id << " in frame " << f;
            EXPECT_EQ(o->body.pos.z, r.pose.position[2]) << r.id << " in frame " << f;
            // emplace stores the position only for a new id. Later it leaves the entry alone and
            // returns the first position in at, with fresh false.
            const auto [at, fresh] = first.emplace(r.id, o->body.pos);
            if (!fresh && f + 1 == states.size()) {
                const VECTOR3 d = o->body.pos - at->second;
                // Compares squared lengths, so an object counts when it ends more than one unit
                // from its first position. One that has swung back does not count, which is why
                // the test asks for just one.
                moved += DotProduct(d, d) > 1.0f;
            }
        }
        if (f + 1 == states.size()) break;
        // Between two frames each stands on the way from one record to the next.
        const ReplayState& b = states[f + 1];
        // Halfway between the samples: for 1000 and 1100 ms this is 1050, a weight of 0.5 over 0.1
        // seconds.
        const double t = states[f].sampleTimeMs + 0.5 * (b.sampleTimeMs - states[f].sampleTimeMs);
        ShowReplayTime(false, t);
        for (const ReplayObjectRecord& r : states[f].objects) {
            if (r.type != OBJECT_TYPE_CUSTOM_ANIMATED) continue;
            for (const ReplayObjectRecord& q : b.objects) {
                // Pairs records by id because the two frames need not list them in the same order.
                // An object missing from the next frame has nothing to blend towards and is passed
                // over.
                if (q.id != r.id) continue;
                const ReplayPose expected = InterpolateBodyPose(
                    r.pose, q.pose, float((t - states[f].sampleTimeMs) / (b.sampleTimeMs - states[f].sampleTimeMs)),
                    float(b.sampleTimeMs - states[f].sampleTimeMs) * 0.001f);
                const WORLD_OBJECT* o = FindObjectById(r.id);
                ASSERT_NE(o, nullptr);
                EXPECT_EQ(o->body.pos.x, expected.position[0]) << r.id << " after frame " << f;
                EXPECT_EQ(o->body.pos.z, expected.position[2]) << r.id << " after frame " << f;
                // Counts only pairs whose x or z differ. For an object at rest the halfway check
                // would hold without any interpolation, so the test needs at least one that moves.
                between += r.pose.position[0] != q.pose.position[0] || r.pose.position[2] != q.pose.position[2];
            }
        }
    }
    EXPECT_GT(between, 0) << "frames in which an animated object moved";
    EXPECT_FALSE(first.empty()) << "the recording lists Hollendune's animated objects";
    EXPECT_GT(moved, 0) << "an animated object moved while the replay ran";
}

} // namespace
