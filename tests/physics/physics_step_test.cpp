/*
 * Runs the fixed-step physics loop on hand-set globals and checks how many 8 ms steps a frame
 * yields, in which order object handlers run inside a step, and what the movement pass does to
 * flags and environment maps. Small handlers append to gCalls; a test sets gFrameMs, calls
 * RunPhysicsSteps and compares that log and the globals. The scheduler state is global, so the
 * fixture resets it around a test. The profiler tests run their steps in a child process, which
 * reports through its exit code and standard error.
 */
#include "physics/physics_step.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "replay/replay_services.h"

namespace {

// What the handlers saw: which handler ran on which object, and gFrameDt.
struct Call {
    char handler;   // 'm' move, 'p' post-collision, 'r' record
    int object;     // pool index
    float dt;
    int tick;
};
std::vector<Call> gCalls;

// gFrameDt is put back when the frame ends and gTick30Hz changes from step to step, so both are
// sampled during the call.
void Note(char handler, WORLD_OBJECT* o) { gCalls.push_back({handler, o->poolIndex, gFrameDt, gTick30Hz}); }
void NoteMove(WORLD_OBJECT* o) { Note('m', o); }
void NotePost(WORLD_OBJECT* o) { Note('p', o); }
void NoteRecord(WORLD_OBJECT* o) { Note('r', o); }
void MoveAndDestroy(WORLD_OBJECT* o)
{
    // Noted first, because poolIndex is read from the object that DestroyObject then gives up.
    Note('m', o);
    DestroyObject(o);
}
void PostAndDestroy(WORLD_OBJECT* o)
{
    Note('p', o);
    DestroyObject(o);
}
// Moves the body 100 units along x and 50 along z per step.
void Drive(WORLD_OBJECT* o)
{
    // prevPos has to take the old position before pos changes: the difference of the two is the
    // travel that rolls the environment map.
    o->body.prevPos = o->body.pos;
    o->body.pos = o->body.pos + VECTOR3{100, 0, 50};
}

class PhysicsStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitObjectPool();
        gCalls.clear();
        // Milliseconds or timer values left by an earlier test would shift the frame on which a
        // step or tick falls.
        gStepRemainderMs = 0;
        gRaceClockMs = 0;
        gAiThinkTimer = 0;
        gTick30Hz = 0;
    }
    void TearDown() override
    {
        DestroyAllObjects();
        gFrameDt = savedDt_;
        gFrameMs = savedMs_;
        gStepRemainderMs = 0;
        gRaceClockMs = 0;
        gAiThinkTimer = 0;
        gTick30Hz = 0;
        // HandlersSeeTheStepTime points the ring at an array on its own stack, so the old state
        // has to come back.
        gEventReplay = savedRing_;
        gRenderOptions = savedOptions_;
    }
    static WORLD_OBJECT* Object(OBJECT_HANDLER move, OBJECT_HANDLER post = nullptr)
    {
        WORLD_OBJECT* o = AllocObject();
        InitRigidBody(&o->body);
        o->passFlags = OBJECT_PASS_MOVE;
        o->onMove = move;
        o->onPostCollision = post;
        return o;
    }
    static void Frame(uint32_t ms)
    {
        gFrameMs = ms;
        RunPhysicsSteps();
    }
    static int Count(char handler)
    {
        int n = 0;
        for (const Call& c : gCalls) n += c.handler == handler;
        return n;
    }

    // These initializers run when the fixture is constructed, before SetUp, and so hold the values
    // from before the test.
    float savedDt_ = gFrameDt;
    uint32_t savedMs_ = gFrameMs;
    EVENT_REPLAY savedRing_ = gEventReplay;
    RENDER_OPTIONS savedOptions_ = gRenderOptions;
};

TEST_F(PhysicsStep, Scheduler)
{
    Object(nullptr, NotePost);
    // A step is 8 ms and at most 10 run in a frame. For {5, 20}, 25 ms give 3 steps, carry 1 ms
    // and move the clock by 24. For {0, 1000}, 125 steps are due and 10 run, yet the clock gains
    // all 1000 ms.
    struct Case { uint32_t remainder, frameMs, steps, remainderAfter, clockAfter; };
    const Case cases[] = {
        {0, 7, 0, 7, 0},
        {7, 1, 1, 0, 8},        // the carried 7 ms and 1 more make a step
        {0, 16, 2, 0, 16},
        {5, 20, 3, 1, 24},
        {0, 80, 10, 0, 80},
        {3, 100, 10, 7, 96},    // 12 steps due: 10 run, the clock skips the other 16 ms
        {0, 1000, 10, 0, 1000},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        gStepRemainderMs = c.remainder;
        gRaceClockMs = 0;
        Frame(c.frameMs);
        EXPECT_EQ(gStepsThisFrame, c.steps) << c.remainder << " + " << c.frameMs;
        EXPECT_EQ(Count('p'), int(c.steps));
        EXPECT_EQ(gStepRemainderMs, c.remainderAfter);
        EXPECT_EQ(gRaceClockMs, c.clockAfter);
    }
}

TEST_F(PhysicsStep, TickFiresAt30Hz)
{
    Object(NoteMove);
    // An 8 ms frame is one step, so entry i of gCalls is step i + 1. The expected list fits a 33
    // ms period: ticks 4 steps (32 ms) apart bring the timer 1 ms closer to zero each time, until
    // at step 33, after 8 x 33 = 264 ms, it is exactly 0 and the tick slips to step 34.
    for (int i = 0; i < 34; ++i) Frame(8);
    std::vector<int> ticks;
    for (size_t i = 0; i < gCalls.size(); ++i)
        if (gCalls[i].tick) ticks.push_back(int(i) + 1);
    // A timer of exactly 0 does not fire, so 33 steps hold 8 ticks.
    EXPECT_EQ(ticks, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 34}));
}

TEST_F(PhysicsStep, HandlersSeeTheStepTime)
{
    uint8_t ring[16];
    gEventReplay.base = ring;
    gEventReplay.active = 1;
    WORLD_OBJECT* o = Object(NoteMove, NotePost);
    o->onRecord = NoteRecord;
    gFrameDt = 0.0166f;
    Frame(24);
    // 24 ms make 3 steps with 3 handler calls each. Another count has to end the test here, since
    // order holds just 9 letters.
    ASSERT_EQ(gCalls.size(), 9u);
    const char order[] = "rmprmprmp";   // replay, movement, collisions in every step
    for (size_t i = 0; i < gCalls.size(); ++i) {
        EXPECT_EQ(gCalls[i].handler, order[i]);
        EXPECT_EQ(gCalls[i].dt, 0.008f);
    }
    EXPECT_EQ(gFrameDt, 0.0166f);
    Frame(0);
    EXPECT_EQ(gFrameDt, 0.0166f) << "restored also when no step ran";

    gCalls.clear();
    gEventReplay.active = 0;   // the record handlers run only while the ring records
    Frame(8);
    EXPECT_EQ(Count('r'), 0);
    gEventReplay.active = 1;
    gEventReplay.base = nullptr;
    Frame(8);
    EXPECT_EQ(Count('r'), 0);
    gEventReplay.active = 0;
}

TEST_F(PhysicsStep, AHandlerMayDestroyItsObject)
{
    WORLD_OBJECT* a = Object(NoteMove, NotePost);
    WORLD_OBJECT* b = Object(MoveAndDestroy, NotePost);
    WORLD_OBJECT* c = Object(NoteMove, PostAndDestroy);
    WORLD_OBJECT* d = Object(NoteMove, NotePost);
    // Two steps. b goes in the first movement pass and misses its collision handler; c goes in the
    // first collision pass. The objects after them still get their turn, and the second step sees
    // just a and d.
    Frame(16);
    const std::vector<std::pair<char, int>> expected = {
        {'m', a->poolIndex}, {'m', b->poolIndex}, {'m', c->poolIndex}, {'m', d->poolIndex},
        {'p', a->poolIndex}, {'p', c->poolIndex}, {'p', d->poolIndex},
        {'m', a->poolIndex}, {'m', d->poolIndex},
        {'p', a->poolIndex}, {'p', d->poolIndex}};
    ASSERT_EQ(gCalls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gCalls[i].handler, expected[i].first) << i;
        EXPECT_EQ(gCalls[i].object, expected[i].second) << i;
    }
    EXPECT_EQ(gObjectCount, 2);
}

TEST_F(PhysicsStep, MovementPass)
{
    gRenderOptions.envMapping = 1;
    PLAYER_SLOT player{};
    WORLD_OBJECT* car = Object(Drive);
    car->owner = &player;
    player.car.body = car;
    player.car.controlState = 1;
    // Starting from a turned matrix makes the order of the multiplication matter; from the
    // identity both orders would give the same result.
    MATRIX3 start;
    RotationMatrixY(&start, 0.1f);
    player.car.envMatrix = start;
    car->renderFlags = 0x81;
    WORLD_OBJECT* still = Object(NoteMove);
    still->passFlags = OBJECT_PASS_DRAW;   // moving off: the move handler is not called
    still->renderFlags = 0x80;

    Frame(8);
    MATRIX3 roll, expected;
    // The roll is the travel divided by 16384: 100 along x gives about 0.0061, 50 along z about
    // 0.0031.
    RotationMatrixXYZ(&roll, 100.0f / 16384, 0, 50.0f / 16384);
    RotateMatrix(&start, &roll, &expected);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(player.car.envMatrix.m[i][j], expected.m[i][j]);
    EXPECT_EQ(car->renderFlags, 0x01u) << "the drawn mark is cleared";
    EXPECT_EQ(still->renderFlags, 0u);
    // Drive writes no note, so an 'm' could only come from the object whose move flag is off.
    EXPECT_EQ(Count('m'), 0);

    // No roll while the car counts down a respawn or without environment mapping.
    const MATRIX3 before = player.car.envMatrix;
    auto expectUnrolled = [&](const char* what) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(player.car.envMatrix.m[i][j], before.m[i][j]) << what;
    };
    player.car.controlState = 2;
    Frame(8);
    expectUnrolled("respawning");
    player.car.controlState = 1;
    gRenderOptions.envMapping = 0;
    Frame(8);
    expectUnrolled("environment mapping off");
    // A placement is no travel: the one move after it does not roll, the next does.
    gRenderOptions.envMapping = 1;
    car->body.teleported = 1;
    Frame(8);
    expectUnrolled("teleported");
    EXPECT_EQ(car->body.teleported, 0) << "the placement mark is consumed by its move";
    Frame(8);
    EXPECT_NE(player.car.envMatrix.m[0][1], before.m[0][1]) << "travel after the placement rolls";
    // A rocket the player fired moves on its own: the car's map stays.
    car->onMove = nullptr;
    const MATRIX3 rolled = player.car.envMatrix;
    // The car has no move handler now, so a changed map would come from the rocket, which has the
    // same owner.
    WORLD_OBJECT* rocket = Object(Drive);
    rocket->owner = &player;
    Frame(8);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(player.car.envMatrix.m[i][j], rolled.m[i][j]) << "rocket";
}

// Runs 1200 steps in this process with the profile switches of its
// environment and exits 0 when standard output held `detailLines` physicsStep
// detail lines and nothing else of the step profiler.
[[noreturn]] void RunProfiledSteps(int detailLines)
{
    InitObjectPool();
    WORLD_OBJECT* o = AllocObject();
    o->passFlags = OBJECT_PASS_MOVE;
    o->onMove = Drive;
    testing::internal::CaptureStdout();
    // 80 ms are exactly 10 steps, the most a frame runs, so 120 frames give 1200 steps and drop
    // none.
    for (int i = 0; i < 120; ++i) {
        gFrameMs = 80;
        RunPhysicsSteps();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::regex detail("CPU_DETAIL physicsStep controls=[0-9]+\\.[0-9]{4} replay=[0-9]+\\.[0-9]{4} "
                            "movement=[0-9]+\\.[0-9]{4} collisions=[0-9]+\\.[0-9]{4} ms/frame");
    int found = 0, other = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The pattern must cover the whole line. A line that names physicsStep in another form
        // fails the run; other kinds of detail lines are ignored.
        if (std::regex_match(line, detail)) found++;
        else if (line.find("physicsStep") != std::string::npos) other++;
    }
    // EXPECT_EXIT matches its pattern against standard error, so the captured text is passed on
    // there. _Exit need not flush streams, hence the explicit fflush.
    std::fprintf(stderr, "%s", out.c_str());
    std::fflush(stderr);
    std::_Exit(found == detailLines && other == 0 ? 0 : 1);
}

class PhysicsStepProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");   // a fresh process reads the switches
        for (const char* name : kSwitches) {
            const char* v = std::getenv(name);
            // The string "\x01" marks a variable that was not set, to tell it from one set to an
            // empty value.
            saved_.push_back(v ? std::string(v) : std::string("\x01"));
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i] == "\x01") unsetenv(kSwitches[i]);
            else setenv(kSwitches[i], saved_[i].c_str(), 1);
        }
    }
    static constexpr const char* kSwitches[] = {"KESTRUNE_PROFILE_DETAIL", "KESTRUNE_PROFILE_SPIKE_MS",
                                                "KESTRUNE_PROFILE_THREAD_TIME"};
    std::vector<std::string> saved_;
};

TEST_F(PhysicsStepProfile, DetailPrintsEvery600Steps)
{
    // The threadsafe style starts the test binary again, and the child runs SetUp and this line
    // itself before it reaches the steps.
    setenv("KESTRUNE_PROFILE_DETAIL", "1", 1);
    EXPECT_EXIT(RunProfiledSteps(2), testing::ExitedWithCode(0), "CPU_DETAIL movement cars=");
}

TEST_F(PhysicsStepProfile, ThreadTimeAlonePrintsNothing)
{
    setenv("KESTRUNE_PROFILE_THREAD_TIME", "1", 1);
    // The pattern accepts only an empty standard error, so the steps must have printed nothing at
    // all, not just nothing about physicsStep.
    EXPECT_EXIT(RunProfiledSteps(0), testing::ExitedWithCode(0), "^$");
}

} // namespace
