/*
 * Checks the per-frame work on player cars: race ranking, the pass over the object list, the table
 * of steps behind the frame handlers, and the steps themselves, among them stopwatches, timers,
 * the weapon roulette with lock-on, car sounds and the wheel flip of car 22. A test creates
 * players, sets car, body and global state by hand, calls a function once per simulated frame and
 * reads the state back. Sounds are read from the sound event log or from the live instances. Most
 * of this state is global, so the fixture prepares it and puts it back, and gFrameDt decides how
 * much time a call stands for.
 */
#include "physics/player_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/route_data.h"
#include "audio/audio_services.h"
#include "audio/game_sound_system.h"
#include "audio/sound_events.h"
#include "car_test_world.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "physics/water_volumes.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"

namespace {

// Both are indices into the 30 equal car records of the fixture. Car 22 is the one for which the
// sampled handler adds the flip step.
constexpr int32_t kCar = 3;
constexpr int32_t kFlipCar = 22;

class PlayerFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // gCarInfo points into this vector, so cars_ must not be resized later, and TearDown has
        // to restore the old pointer before the fixture is destroyed.
        cars_.assign(30, cartest::TestCar());
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        InitObjectPool();
        InitPlayerSlots();
        gSession = SESSION_STATE{};
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.levelIndex = 0;
        gSplitRaceActive = 0;
        gViewPlayer = nullptr;
        gLapLength = 1000.0f;
        gFrameDt = 1.0f / 60.0f;
        gCountdownMs = 0;
        gEventReplay.playing = 0;
        gObjectWorldBox = {-5000, 5000, -5000, 5000, -5000, 5000};
        for (int i = 0; i < PLAYER_SLOT_COUNT; ++i) gRaceOrder[i] = nullptr;
    }
    void TearDown() override
    {
        InitPlayerSlots();
        DestroyAllObjects();
        // Sounds are stopped while the audio system still exists; only then is it destroyed and
        // the earlier pointer put back.
        StopAllSounds();
        if (gAudio) DestroyAudioSystem(gAudio);
        gAudio = savedAudio_;
        gSoundEventLogging = false;
        // EachHandlerRunsItsRowOfStepsInOrder swaps in logging functions, while other tests, such
        // as the one for car 22, need the real steps.
        gPlayerFrameSteps = kDefaultPlayerFrameSteps;
        gCarInfo = savedInfo_;
        gCarCount = savedCount_;
        gSession = savedSession_;
        gLapLength = savedLapLength_;
        gFrameDt = savedDt_;
        gCountdownMs = 0;
        gObjectWorldBox = savedWorldBox_;
        gViewPlayer = nullptr;
    }

    static PLAYER_SLOT* Create(int32_t type = PLAYER_LOCAL, VECTOR3 at = {0, 0, 0}, int32_t car = kCar)
    {
        PLAYER_SLOT* s = CreatePlayer(type, type == PLAYER_CPU ? 2 : 1, car, &at, &gIdentityMatrix);
        // ASSERT_NE cannot be used in a function that returns a value, so after a failure the
        // caller still receives the null pointer.
        EXPECT_NE(s, nullptr);
        return s;
    }
    static void StartAudio()
    {
        gAudio = kstest::CreateGameSoundSystem();
        ResetSoundEventLog();
    }
    // Score (laps - backward) x 1000 - remaining.
    static void SetProgress(PLAYER_SLOT* p, int32_t laps, int32_t backward, float remaining)
    {
        p->car.lapsDone = laps;
        p->progress.backwardCrossing = backward;
        p->progress.remaining = remaining;
    }
    static std::vector<PLAYER_SLOT*> Order()
    {
        std::vector<PLAYER_SLOT*> out;
        // Null entries are dropped wherever they stand, so a gap does not show in the result;
        // EntriesPastThePlayersAreNull looks at the array itself.
        for (PLAYER_SLOT* p : gRaceOrder)
            if (p) out.push_back(p);
        return out;
    }

    // The saved values are taken at construction, before SetUp overwrites the globals.
    std::vector<CAR_INFO> cars_;
    CAR_INFO* savedInfo_ = gCarInfo;
    int32_t savedCount_ = gCarCount;
    SESSION_STATE savedSession_ = gSession;
    float savedLapLength_ = gLapLength;
    float savedDt_ = gFrameDt;
    BOUND_BOX savedWorldBox_ = gObjectWorldBox;
    AudioSystem* savedAudio_ = gAudio;
};

// ---- Race order ----------------------------------------------------------------------------

TEST_F(PlayerFrame, EqualScoresKeepLastFramesOrder)
{
    PLAYER_SLOT* a = Create();
    PLAYER_SLOT* b = Create();
    // Both score 1 x 1000 - 500 = 500, so the place from the last frame has to decide. It is set
    // against the order of creation, which a ranking by slot would give.
    SetProgress(a, 1, 0, 500);
    SetProgress(b, 1, 0, 500);
    a->progress.racePlace = 1;
    b->progress.racePlace = 0;
    RankRaceOrder();
    EXPECT_EQ(Order(), (std::vector<PLAYER_SLOT*>{b, a}));
    EXPECT_EQ(b->progress.racePlace, 0);
    EXPECT_EQ(a->progress.racePlace, 1);
    // Nothing changed: the next frame keeps the order.
    RankRaceOrder();
    EXPECT_EQ(Order(), (std::vector<PLAYER_SLOT*>{b, a}));
    // a moves ahead by one unit.
    SetProgress(a, 1, 0, 499);
    // With 499 to go a scores 501 against 500, and a better score outweighs the old place.
    RankRaceOrder();
    EXPECT_EQ(Order(), (std::vector<PLAYER_SLOT*>{a, b}));
}

TEST_F(PlayerFrame, ACarBehindTheStartLineRanksBehindOneALapDown)
{
    PLAYER_SLOT* notStarted = Create();
    PLAYER_SLOT* lapDown = Create();
    PLAYER_SLOT* leader = Create();
    // By distance left alone this car would lead with 10 to go. The backward crossing takes off a
    // whole lap: (0 - 1) x 1000 - 10 = -1010, which is below the -990 of the car that has crossed.
    SetProgress(notStarted, 0, 1, 10);   // just behind the line, not crossed yet
    SetProgress(lapDown, 0, 0, 990);     // crossed, 990 to go on its first lap
    SetProgress(leader, 1, 0, 990);
    RankRaceOrder();
    EXPECT_EQ(Order(), (std::vector<PLAYER_SLOT*>{leader, lapDown, notStarted}));
    EXPECT_EQ(notStarted->progress.raceScore, -1010);
    EXPECT_EQ(lapDown->progress.raceScore, -990);
    EXPECT_EQ(leader->progress.raceScore, 10);
}

TEST_F(PlayerFrame, EntriesPastThePlayersAreNull)
{
    PLAYER_SLOT* a = Create();
    PLAYER_SLOT* b = Create();
    PLAYER_SLOT* c = Create();
    RankRaceOrder();
    ASSERT_EQ(Order().size(), 3u);
    // A valid pointer in the unused places makes the null checks below fail if the ranking writes
    // just the places in use.
    for (int i = 3; i < PLAYER_SLOT_COUNT; ++i) gRaceOrder[i] = a;   // stale entries
    RemovePlayer(c);
    RankRaceOrder();
    EXPECT_EQ(Order().size(), 2u);
    for (int i = 2; i < PLAYER_SLOT_COUNT; ++i) EXPECT_EQ(gRaceOrder[i], nullptr) << i;
    // a and b have equal progress, and their order is not what this test pins down.
    EXPECT_TRUE((gRaceOrder[0] == a && gRaceOrder[1] == b) || (gRaceOrder[0] == b && gRaceOrder[1] == a));
}

// ---- The frame pass --------------------------------------------------------------------------

TEST_F(PlayerFrame, ABodyOutsideTheWorldAsksForARepositionAndAPropIsDestroyed)
{
    PLAYER_SLOT* p = Create();
    WORLD_OBJECT* prop = AllocObject();
    ASSERT_NE(prop, nullptr);
    prop->type = 7;
    prop->body.pos = {0, 6000, 0};
    // Both objects lie 1000 units past the limit of 5000. The same condition has two outcomes: a
    // player's body stays and its controls get the reposition button, the other object is
    // destroyed.
    p->body->body.pos = {6000, 0, 0};
    p->controls.buttons = 0;
    const int32_t before = gObjectCount;
    UpdateRaceOrderAndObjects();
    EXPECT_NE(p->controls.buttons & CONTROL_REPOSITION, 0);
    EXPECT_EQ(gObjectCount, before - 1);
    bool bodyActive = false, propActive = false;
    // prop has been given back by now, so it is compared by address and not read.
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        bodyActive |= o == p->body;
        propActive |= o == prop;
    }
    EXPECT_TRUE(bodyActive);
    EXPECT_FALSE(propActive);
}

TEST_F(PlayerFrame, EnteringWaterSplashesOnce)
{
    StartAudio();
    PLAYER_SLOT* p = Create(PLAYER_CPU, {0, 0, 0});
    WORLD_OBJECT* water = AllocObject();
    ASSERT_NE(water, nullptr);
    water->type = OBJECT_TYPE_WATER_VOLUME;
    water->onFrame = UpdateWaterVolume;
    // The x range from 100 to 200 is what matters: the car is outside at x = 0 and inside at x =
    // 150. The block is handed to the water object, and the test does not free it.
    auto* box = static_cast<WATER_VOLUME_DATA*>(std::malloc(sizeof(WATER_VOLUME_DATA)));
    *box = {0, 100, 200, -100, 100, -100, 100};
    water->data = box;

    // Counts over the whole log, which is not cleared between frames. A count still at 1 after the
    // third frame means that staying in the water adds no second splash.
    auto splashes = [] {
        int n = 0;
        for (const SoundEventRecord& e : gSoundEventLog)
            if (e.sound == uint32_t(SOUND_SPLASH)) {
                EXPECT_EQ(e.rateHz, 22050);
                EXPECT_EQ(e.volume, 127);
                EXPECT_EQ(e.loop, 0);
                ++n;
            }
        return n;
    };
    UpdateRaceOrderAndObjects();
    EXPECT_EQ(splashes(), 0);
    p->body->body.pos = {150, 0, 0};
    UpdateRaceOrderAndObjects();
    EXPECT_EQ(splashes(), 1);
    EXPECT_EQ(p->car.inWater, 1);
    UpdateRaceOrderAndObjects();
    EXPECT_EQ(splashes(), 1);
}

// ---- Which steps each handler runs ------------------------------------------------------------

std::vector<std::string> gSteps;
// These functions take the places of the real steps and write down just their names, so gSteps
// shows which steps ran and in which order.
void LogStopwatches(PLAYER_SLOT*) { gSteps.push_back("stopwatches"); }
void LogSounds(PLAYER_SLOT*) { gSteps.push_back("sounds"); }
void LogReset(PLAYER_SLOT*) { gSteps.push_back("reset"); }
void LogTimers(PLAYER_SLOT*) { gSteps.push_back("timers"); }
void LogRoulette(PLAYER_SLOT*) { gSteps.push_back("roulette"); }
void LogTracking(PLAYER_SLOT*) { gSteps.push_back("tracking"); }
void LogFlip(CAR*) { gSteps.push_back("flip"); }
void LogJiggle(CAR*, float) { gSteps.push_back("jiggle"); }

TEST_F(PlayerFrame, EachHandlerRunsItsRowOfStepsInOrder)
{
    // The list is positional: the functions have to stand in the member order of the table, or the
    // names in gSteps would not fit the steps.
    gPlayerFrameSteps = {LogStopwatches, LogSounds, LogReset, LogTimers, LogRoulette, LogTracking, LogFlip, LogJiggle};
    using Steps = std::vector<std::string>;
    struct Row {
        const char* handler;
        int32_t type;            // 0: the handler is called directly
        OBJECT_HANDLER direct;
        int32_t car;
        Steps steps;
    };
    const Row rows[] = {
        {"local", PLAYER_LOCAL, nullptr, kCar,
         {"stopwatches", "sounds", "reset", "timers", "roulette", "tracking", "jiggle"}},
        {"demo", PLAYER_DEMO, nullptr, kCar,
         {"stopwatches", "sounds", "reset", "timers", "roulette", "tracking", "jiggle"}},
        {"CPU", PLAYER_CPU, nullptr, kCar, {"sounds", "reset", "timers", "roulette", "jiggle"}},
        {"remote", 0, UpdateRemotePlayerFrame, kCar, {"sounds", "timers", "roulette", "tracking", "jiggle"}},
        {"ghost", PLAYER_GHOST, nullptr, kCar, {"sounds", "timers", "roulette", "jiggle"}},
        {"sampled", PLAYER_SAMPLED, nullptr, kCar, {"sounds", "timers", "roulette", "jiggle"}},
        {"sampled car 22", PLAYER_SAMPLED, nullptr, kFlipCar, {"sounds", "timers", "roulette", "flip", "jiggle"}},
    };
    for (const Row& row : rows) {
        // The remote row has no type here, so a CPU player supplies the body and the handler is
        // called on it directly.
        PLAYER_SLOT* p = Create(row.type ? row.type : PLAYER_CPU, {0, 0, 0}, row.car);
        ASSERT_NE(p, nullptr);
        // Both values differ from the expected results, to show that the handler moves cameraNode
        // into previousCameraNode, leaves -1 behind and sets the factor back to 1.
        p->cameraNode = 4;
        p->body->cameraFactor = 2.5f;
        gSteps.clear();
        OBJECT_HANDLER handler = row.type ? p->body->onFrame : row.direct;
        ASSERT_NE(handler, nullptr) << row.handler;
        handler(p->body);
        EXPECT_EQ(gSteps, row.steps) << row.handler;
        EXPECT_EQ(p->previousCameraNode, 4) << row.handler;
        EXPECT_EQ(p->cameraNode, -1) << row.handler;
        EXPECT_EQ(p->body->cameraFactor, 1.0f) << row.handler;
        RemovePlayer(p);
    }
}

// ---- Stopwatches -------------------------------------------------------------------------------

TEST_F(PlayerFrame, StopwatchesArmAtAStandstillAndKeepTheBestTime)
{
    PLAYER_SLOT* p = Create();
    CAR& car = p->car;
    // -1 says that there is no best time yet, so the first time is taken whatever it is; 0.5 is an
    // old best that has to be beaten.
    car.accelBest15 = -1.0f;
    car.accelBest25 = 0.5f;
    // At rest the call arms both watches and counts no time, as the next two calls bring
    // accelTime15 to exactly two frames.
    UpdateCarStopwatches(p);
    EXPECT_EQ(car.accelArmed15, 1);
    EXPECT_EQ(car.accelArmed25, 1);
    // One unit on the scale of the 15 and 25 marks is about 89.45 velocity units, so a speed of 10
    // is about 894.5 and lies below both marks.
    const float perUnit = 1.0f / 0.01118f;
    p->body->body.vel = {0, 0, 10 * perUnit};
    UpdateCarStopwatches(p);
    UpdateCarStopwatches(p);
    EXPECT_FLOAT_EQ(car.accelTime15, 2 * gFrameDt);
    // 20 is past the first mark. This third frame is still counted before the watch stops, while
    // the second watch runs on and stops in the fourth frame, at about 0.067 s.
    p->body->body.vel = {0, 0, 20 * perUnit};
    UpdateCarStopwatches(p);
    EXPECT_FLOAT_EQ(car.accelBest15, 3 * gFrameDt);   // no best yet: taken
    EXPECT_EQ(car.accelArmed15, 0);
    p->body->body.vel = {0, 0, 30 * perUnit};
    UpdateCarStopwatches(p);
    EXPECT_EQ(car.accelArmed25, 0);
    EXPECT_FLOAT_EQ(car.accelBest25, 4 * gFrameDt);   // lower than 0.5
    UpdateCarStopwatches(p);
    EXPECT_FLOAT_EQ(car.accelTime15, 3 * gFrameDt);   // disarmed: stopped
}

// ---- Timers, impact and the perfect start ------------------------------------------------------

TEST_F(PlayerFrame, TimersRunDownToTheirLimits)
{
    PLAYER_SLOT* p = Create();
    CAR& car = p->car;
    // Chosen just short of the limit: a frame of 0.05 s would take stunTime to -3.04, and it has
    // to stop at exactly -3. In the same way aerialGrowth has to end at exactly 1.
    car.stunTime = -2.99f;
    car.flashLevel = 40;
    car.starTimer = 1.0f;
    car.upTimer = 0.0f;
    car.aerialGrowth = 0.99f;
    gFrameDt = 0.05f;
    UpdatePlayerTimers(p);
    EXPECT_EQ(car.stunTime, -3.0f);
    EXPECT_EQ(car.flashLevel, 0);
    EXPECT_FLOAT_EQ(car.starTimer, 0.95f);
    EXPECT_FLOAT_EQ(car.upTimer, 0.05f);
    EXPECT_EQ(car.aerialGrowth, 1.0f);
    // The level moves toward zero by 100 in this call and does not cross it: 40 above ended at 0,
    // and -150 ends at -50.
    car.flashLevel = -150;
    UpdatePlayerTimers(p);
    EXPECT_EQ(car.flashLevel, -50);
}

TEST_F(PlayerFrame, AnImpactAbove500PlaysSound14AndIsCleared)
{
    StartAudio();
    PLAYER_SLOT* p = Create();
    struct Case {
        float strength;
        int played;
        int32_t volume;
    };
    // The volume is a tenth of the strength without its fraction, at most 127: 501 gives 50 and
    // 1279 gives 127. The last strength is beyond the int32 range and still has to give 127. At
    // exactly 500 nothing plays, but strength and flag are cleared all the same.
    const Case cases[] = {{500.0f, 0, 0}, {501.0f, 1, 50}, {1279.0f, 1, 127}, {5.0e9f, 1, 127}};
    for (const Case& c : cases) {
        gSoundEventLog.clear();
        p->body->body.impactStrength = c.strength;
        p->body->body.impactFlag = 1;
        UpdatePlayerTimers(p);
        int played = 0;
        for (const SoundEventRecord& e : gSoundEventLog)
            if (e.sound == uint32_t(SOUND_IMPACT)) {
                ++played;
                EXPECT_EQ(e.volume, c.volume) << c.strength;
                EXPECT_EQ(e.rateHz, 22050);
                EXPECT_EQ(e.loop, 0);
            }
        EXPECT_EQ(played, c.played) << c.strength;
        EXPECT_EQ(p->body->body.impactStrength, 0.0f);
        EXPECT_EQ(p->body->body.impactFlag, 0);
    }
}

TEST_F(PlayerFrame, PerfectStartMarks)
{
    struct Case {
        int32_t mark;
        bool boost;
    };
    // The window leaves out both of its ends: 801 to 899 give a boost, 800 and 900 do not. A mark
    // outside the window is used up as well.
    const Case cases[] = {{800, false}, {801, true}, {850, true}, {899, true}, {900, false}, {1500, false}};
    for (const Case& c : cases) {
        PLAYER_SLOT* p = Create();
        // Facing along +x.
        MATRIX3 m = gIdentityMatrix;
        SetMatrixRow(m, 0, {0, 0, -1});
        SetMatrixRow(m, 2, {1, 0, 0});
        p->body->body.matrix = m;
        p->body->body.impulse = {0, 0, 0};
        p->startBoostMark = c.mark;
        UpdatePlayerTimers(p);
        // Row 2 of the matrix is the look axis, hence the push along x. An impulse is mass times
        // change of speed, here about 447.2 velocity units, which is 5 on the scale of the
        // stopwatch marks. The push has no turning part, so angImpulse.y stays 0.
        const float expected = c.boost ? p->body->body.mass * 89.4454345703125f * 5.0f : 0.0f;
        EXPECT_EQ(p->body->body.impulse.x, expected) << c.mark;
        EXPECT_EQ(p->body->body.impulse.y, 0.0f) << c.mark;
        EXPECT_EQ(p->body->body.impulse.z, 0.0f) << c.mark;
        EXPECT_EQ(p->body->body.angImpulse.y, 0.0f) << c.mark;
        EXPECT_EQ(p->startBoostMark, 0) << c.mark;
        RemovePlayer(p);
    }
}

TEST_F(PlayerFrame, TheStartMarkIsTakenAtTheFirstForwardThrottleOfALocalPlayer)
{
    PLAYER_SLOT* local = Create(PLAYER_LOCAL);
    PLAYER_SLOT* cpu = Create(PLAYER_CPU);
    gCountdownMs = 1200;
    local->controls.previousThrottle = 0;
    UpdatePlayerTimers(local);
    EXPECT_EQ(local->startBoostMark, 0);
    // Forward throttle is negative. The first call that sees it stores the 850 ms left on the
    // countdown, and the later call at 700 must not replace that. The CPU player presses at the
    // same moment and gets no mark.
    local->controls.previousThrottle = -80;
    cpu->controls.previousThrottle = -80;
    gCountdownMs = 850;
    UpdatePlayerTimers(local);
    UpdatePlayerTimers(cpu);
    gCountdownMs = 700;
    UpdatePlayerTimers(local);
    EXPECT_EQ(local->startBoostMark, 850);
    EXPECT_EQ(cpu->startBoostMark, 0);
    // Once the countdown is at 0 the mark is spent: 850 lies inside the window, so the boost is
    // given and the mark returns to 0.
    gCountdownMs = 0;
    local->body->body.impulse = {0, 0, 0};
    UpdatePlayerTimers(local);
    EXPECT_GT(local->body->body.impulse.z, 0.0f);   // identity: look axis +z
    EXPECT_EQ(local->startBoostMark, 0);
}

// ---- Roulette and lock-on ---------------------------------------------------------------------

TEST_F(PlayerFrame, TheRouletteLandsOnItsTargetAsItsTimeReachesZero)
{
    PLAYER_SLOT* p = Create();
    // Two frames of 0.3 s use up 0.5 s: the first leaves 0.2, and the second stops at 0 instead of
    // -0.1. The targets 0 to 10 cover all 11 places.
    gFrameDt = 0.3f;
    for (int target = 0; target <= 10; ++target) {
        p->rouletteTarget = float(target);
        p->rouletteTime = 0.5f;
        // The 4 has to survive while the roulette spins and drop to 0 in the frame in which it
        // lands.
        p->ai.aiWeaponTimer = 4.0f;
        UpdateWeaponRoulette(p);
        EXPECT_FLOAT_EQ(p->rouletteTime, 0.2f);
        EXPECT_GE(p->rouletteItem, 0.0f);
        EXPECT_LT(p->rouletteItem, 11.0f);
        EXPECT_EQ(p->ai.aiWeaponTimer, 4.0f);
        UpdateWeaponRoulette(p);
        EXPECT_EQ(p->rouletteTime, 0.0f);
        EXPECT_EQ(p->rouletteItem, float(target)) << target;
        EXPECT_EQ(p->ai.aiWeaponTimer, 0.0f) << target;
    }
}

TEST_F(PlayerFrame, TheRouletteStandsStillInReplaysAndGivesNothingInReplayMode)
{
    PLAYER_SLOT* p = Create();
    p->rouletteTarget = 3.0f;
    // Less than one frame of 1/60 s, so a single call that is not held back makes the roulette
    // land.
    p->rouletteTime = 0.01f;
    p->ai.aiWeaponTimer = 4.0f;
    gEventReplay.playing = 1;
    UpdateWeaponRoulette(p);
    gEventReplay.playing = 0;
    EXPECT_EQ(p->rouletteTime, 0.01f);
    // In replay mode the time still runs out, but the landing leaves aiWeaponTimer alone.
    gSession.gameMode = GAME_MODE_REPLAY;
    UpdateWeaponRoulette(p);
    EXPECT_EQ(p->rouletteTime, 0.0f);
    EXPECT_EQ(p->ai.aiWeaponTimer, 4.0f);
}

TEST_F(PlayerFrame, TheRoulettePositionWrapsInOneStep)
{
    struct Case {
        float target, time;
    };
    // A time from a peer may be anything: the position stays in range at once.
    const Case cases[] = {{3, 0.0f}, {3, 1.0f}, {3, 5.0f}, {10, 2.5f}, {3, 1.0e12f}, {3, 3.0e38f},
                          {-1.0e30f, 0.0f}, {3, NAN}, {NAN, 1.0f}};
    for (const Case& c : cases) {
        const float x = RoulettePosition(c.target, c.time);
        // NaN compares false with every number, so these two checks also fail if a NaN target or
        // time gets through to the result.
        EXPECT_GE(x, 0.0f) << c.target << " " << c.time;
        EXPECT_LT(x, 11.0f) << c.target << " " << c.time;
    }
    EXPECT_FLOAT_EQ(RoulettePosition(3, 1.0f), 2.65625f);   // 3 + 22 - 0.34375, less 22
    PLAYER_SLOT* p = Create();
    p->rouletteTarget = 3.0f;
    // Taking one frame from 1e30 does not change a float of that size. The roulette therefore does
    // not land, and rouletteItem comes from the wrapped position.
    p->rouletteTime = 1.0e30f;
    UpdateWeaponRoulette(p);
    EXPECT_GE(p->rouletteItem, 0.0f);
    EXPECT_LT(p->rouletteItem, 11.0f);
}

TEST_F(PlayerFrame, LockOnPicksTheBestScoredCarInItsConeAndCountsItsTime)
{
    PLAYER_SLOT* self = Create(PLAYER_LOCAL, {0, 0, 0});   // looks along +z
    PLAYER_SLOT* far = Create(PLAYER_CPU, {0, 0, 1000});
    PLAYER_SLOT* nearer = Create(PLAYER_CPU, {0, 0, 500});
    Create(PLAYER_CPU, {0, 0, -500});                      // behind
    Create(PLAYER_CPU, {0, 0, 50});                        // too near
    Create(PLAYER_CPU, {0, 0, 7000});                      // too far
    Create(PLAYER_CPU, {1000, 0, 200});                    // outside the cone
    Create(PLAYER_GHOST, {0, 0, 300});                     // ghosts are never targets
    // Of the seven other cars two pass the checks on distance, direction and type. Both are
    // straight ahead, and the one at 500 beats the one at 1000. lockTime is 0 in the frame that
    // picks a target and grows by gFrameDt while the target stays the same.
    self->needsLock = 1;
    UpdateWeaponRoulette(self);
    EXPECT_EQ(self->lockTarget, nearer->body);
    EXPECT_EQ(self->lockTime, 0.0f);
    UpdateWeaponRoulette(self);
    EXPECT_FLOAT_EQ(self->lockTime, gFrameDt);
    UpdateWeaponRoulette(self);
    EXPECT_FLOAT_EQ(self->lockTime, 2 * gFrameDt);
    // The target is now behind the player, so the lock passes to the car at 1000 and its time
    // starts over.
    nearer->body->body.pos = {0, 0, -2000};
    UpdateWeaponRoulette(self);
    EXPECT_EQ(self->lockTarget, far->body);
    EXPECT_EQ(self->lockTime, 0.0f);
    far->body->body.pos = {0, 0, -2000};
    UpdateWeaponRoulette(self);
    EXPECT_EQ(self->lockTarget, nullptr);
    self->needsLock = 0;
    // The car is back in a valid place, so a null target can only be due to needsLock being 0.
    far->body->body.pos = {0, 0, 1000};
    UpdateWeaponRoulette(self);
    EXPECT_EQ(self->lockTarget, nullptr);   // only while the held weapon locks on
}

TEST_F(PlayerFrame, LockOnCountsHeightFiveTimes)
{
    PLAYER_SLOT* self = Create(PLAYER_LOCAL, {0, 0, 0});
    PLAYER_SLOT* ahead = Create(PLAYER_CPU, {0, 0, 1000});
    // Nearer and better scored on a plain distance, but 100 above: steep once height counts five times.
    Create(PLAYER_CPU, {0, -100, 150});
    // 100 up and 150 ahead is an angle of about 34 degrees. With the height counted five times it
    // is 500 against 150, about 73 degrees. Negative y is up here.
    self->needsLock = 1;
    UpdateWeaponRoulette(self);
    EXPECT_EQ(self->lockTarget, ahead->body);
}

// ---- Car sounds -------------------------------------------------------------------------------

TEST_F(PlayerFrame, SkidKindIsTheMaterialMostWheelsSkidOn)
{
    PLAYER_SLOT* p = Create();
    CAR& car = p->car;
    // A wheel counts if it is present, touches something and slides, either by spinning or by
    // clipped force. The cases below take away one condition at a time.
    constexpr uint32_t kSkid = WHEEL_PRESENT | WHEEL_ON_FLOOR | WHEEL_SPINS;
    struct Case {
        const char* what;
        uint32_t flags[4];
        int32_t material[4];
        int32_t kind;
    };
    // Each counting wheel votes for its material. In the tie of two against two, material 0 wins
    // although 4 is on the first wheels. The indices -1 and 27 cast no vote, and with no votes the
    // result is -1. Wheels with flags 0 do not count, so their material 0 cannot outvote the 12.
    const Case cases[] = {
        {"two on 4, two on 0", {kSkid, kSkid, kSkid, kSkid}, {4, 4, 0, 0}, 0},
        {"three on 7", {kSkid, kSkid, kSkid, kSkid}, {7, 7, 0, 7}, 7},
        {"clipped grip counts", {WHEEL_PRESENT | WHEEL_ON_SIDE | WHEEL_FORCE_CLIPPED, 0, 0, 0}, {12, 0, 0, 0}, 12},
        {"no contact", {WHEEL_PRESENT | WHEEL_SPINS, 0, 0, 0}, {5, 5, 5, 5}, -1},
        {"not spinning", {WHEEL_PRESENT | WHEEL_ON_FLOOR, 0, 0, 0}, {5, 5, 5, 5}, -1},
        {"not present", {WHEEL_ON_FLOOR | WHEEL_SPINS, 0, 0, 0}, {5, 5, 5, 5}, -1},
        {"no material", {kSkid, kSkid, 0, 0}, {-1, 27, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            car.wheels[i].flags = c.flags[i];
            car.wheels[i].materialIndex = c.material[i];
        }
        EXPECT_EQ(ChooseSkidKind(&car), c.kind) << c.what;
    }
}

TEST_F(PlayerFrame, SoundTablesByMaterial)
{
    const int soft[] = {4, 6, 7, 10, 12, 14, 15, 18, 19, 20, 21, 22};
    // Goes through all materials and not just the soft ones, so a wrong entry anywhere in either
    // table is reported with its index.
    for (int m = 0; m < SURFACE_MATERIAL_COUNT; ++m) {
        bool isSoft = false;
        for (int s : soft) isSoft |= s == m;
        EXPECT_EQ(gSkidSoundByMaterial[m], isSoft ? 33 : 32) << m;
        EXPECT_EQ(gRollingSoundByMaterial[m], 28) << m;
    }
}

TEST_F(PlayerFrame, RollingSoundFollowsTheSurfaceAndTheSpeed)
{
    StartAudio();
    PLAYER_SLOT* p = Create();
    CAR& car = p->car;
    RIGID_BODY& rb = p->body->body;
    rb.surfaceMaterial = 3;
    // The volume wanted is a tenth of the speed, so 1270 asks for the full 127. The pitch is 26350
    // / 44100, about 0.6.
    rb.vel = {0, 0, 1270};
    UpdateCarSounds(p);
    SOUND_SLOT* rolling = car.soundHandles[2];
    ASSERT_NE(rolling, nullptr);
    EXPECT_EQ(rolling->soundType, SOUND_ROLLING);
    EXPECT_EQ(car.soundSurface, 3);
    // This pointer is used across the speed changes below, which keep the same sound playing.
    // After the change of surface the sound is a new one, so the test goes back to the handle.
    SoundInstance* inst = GetSoundInstance(rolling);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->loop, 1);
    // From the start volume of 127: down to the speed's share at once ...
    EXPECT_FLOAT_EQ(inst->volume, 1.0f);
    EXPECT_FLOAT_EQ(inst->pitch, (1270 * 5 + 20000) / 44100.0f);
    // 635 / 10 is 63.5, taken as 63. A fall in volume takes effect at once but a rise is limited
    // to 10: back at 1270 the next frame reaches 73 of 127.
    rb.vel = {0, 0, 635};
    UpdateCarSounds(p);
    EXPECT_FLOAT_EQ(inst->volume, 63.0f / 127.0f);
    // ... and up a step a frame.
    rb.vel = {0, 0, 1270};
    gFrameDt = 1.0f / 60.0f;
    UpdateCarSounds(p);
    EXPECT_FLOAT_EQ(inst->volume, 63.0f / 127.0f + 10.0f / 127.0f);

    // Another surface restarts the sound; off the ground it stops.
    rb.surfaceMaterial = 5;
    UpdateCarSounds(p);
    EXPECT_EQ(car.soundSurface, 5);
    ASSERT_NE(car.soundHandles[2], nullptr);
    rb.surfaceMaterial = -1;
    UpdateCarSounds(p);
    EXPECT_EQ(car.soundHandles[2], nullptr);
    EXPECT_EQ(car.soundSurface, -1);
}

TEST_F(PlayerFrame, NoCarSoundPlaysOnTheFrontendLevel)
{
    StartAudio();
    PLAYER_SLOT* p = Create();
    gViewPlayer = p;
    p->body->body.surfaceMaterial = 3;
    p->car.steer = 0.5f;
    p->car.prevSteer = 0.0f;
    // The first call proves that both sounds run on an ordinary level. The second then has to stop
    // them, which is more than not starting them.
    UpdateCarSounds(p);
    EXPECT_NE(p->car.soundHandles[2], nullptr);
    EXPECT_NE(p->car.soundHandles[4], nullptr);   // the servo of the viewed car
    gSession.levelIndex = 13;
    UpdateCarSounds(p);
    EXPECT_EQ(p->car.soundHandles[2], nullptr);
    EXPECT_EQ(p->car.soundHandles[4], nullptr);
}

TEST_F(PlayerFrame, TheServoRunsForTheViewedCarWhileTheSteeringMoves)
{
    StartAudio();
    PLAYER_SLOT* viewed = Create();
    PLAYER_SLOT* other = Create(PLAYER_CPU);
    gViewPlayer = viewed;
    // With 0.1 s a frame, one call with moving steering raises the level from 0 to 0.8.
    gFrameDt = 0.1f;
    for (PLAYER_SLOT* p : {viewed, other}) {
        p->car.steer = 0.5f;
        p->car.prevSteer = 0.0f;
        UpdateCarSounds(p);
    }
    EXPECT_FLOAT_EQ(viewed->car.servoLevel, 0.8f);
    EXPECT_EQ(other->car.servoLevel, 0.0f);
    ASSERT_NE(viewed->car.soundHandles[4], nullptr);
    EXPECT_EQ(viewed->car.soundHandles[4]->soundType, SOUND_SERVO);
    EXPECT_EQ(other->car.soundHandles[4], nullptr);
    EXPECT_FLOAT_EQ(GetSoundInstance(viewed->car.soundHandles[4])->pitch, (8000 + 22050) / 44100.0f);
    // Equal values mean that the steering stands still. Three frames are enough to bring the level
    // from 0.8 back to 0, and at 0 the sound has ended and its handle is null.
    viewed->car.prevSteer = 0.5f;
    UpdateCarSounds(viewed);
    UpdateCarSounds(viewed);
    UpdateCarSounds(viewed);
    EXPECT_FLOAT_EQ(viewed->car.servoLevel, 0.0f);
    EXPECT_EQ(viewed->car.soundHandles[4], nullptr);
}

// ---- Car 22 -----------------------------------------------------------------------------------

TEST_F(PlayerFrame, Car22DrivesUpsideDownWithTurnedRatios)
{
    // Both signs are tried because the sign of a ratio does not tell whether the wheels are
    // already turned: a car may have negative ratios of its own.
    for (const float ownSteer : {-0.45f, 0.45f}) {
        // Changed before Create, so that the new car starts with these ratios. Wheels that do not
        // steer keep their 0.
        for (CAR_WHEEL_INFO& w : cars_[kFlipCar].wheel)
            if (w.steerRatio != 0.0f) w.steerRatio = ownSteer;
        PLAYER_SLOT* p = Create(PLAYER_SAMPLED, {0, 0, 0}, kFlipCar);
        CAR& car = p->car;
        // The ratios right after creation are the reference for upright driving; later checks
        // compare with them and not with fixed numbers.
        float steer[4], engine[4];
        for (int i = 0; i < 4; ++i) {
            steer[i] = car.wheels[i].steerRatio;
            engine[i] = car.wheels[i].engineRatio;
        }
        // True if all four wheels hold their reference ratios times sign. A ratio of 0 passes with
        // either sign, since -0 equals 0.
        auto ratiosAre = [&](float sign) {
            for (int i = 0; i < 4; ++i)
                if (car.wheels[i].steerRatio != sign * steer[i] || car.wheels[i].engineRatio != sign * engine[i])
                    return false;
            return true;
        };
        // Element [1][1] is the y part of the up axis: 1 is upright, -1 upside down. The rest of
        // the matrix stays as it was created.
        auto pose = [&](float upY) { p->body->body.matrix.m[1][1] = upY; };

        pose(1.0f);   // upright: the car's own ratios
        FlipWheelsWhenInverted(&car);
        EXPECT_TRUE(ratiosAre(1)) << ownSteer;
        pose(-1.0f);  // upside down: turned
        FlipWheelsWhenInverted(&car);
        EXPECT_TRUE(ratiosAre(-1)) << ownSteer;
        // Turning is a change of sign, so a second call in the same pose must do nothing, or the
        // ratios would swap every frame.
        FlipWheelsWhenInverted(&car);
        EXPECT_TRUE(ratiosAre(-1)) << ownSteer;   // stays turned
        pose(0.0f);   // on its side: as it was
        // At 0 the last state holds in place of a choice by sign, so a car lying on its side does
        // not switch back and forth.
        FlipWheelsWhenInverted(&car);
        EXPECT_TRUE(ratiosAre(-1)) << ownSteer;
        pose(0.9f);   // back on its wheels
        FlipWheelsWhenInverted(&car);
        EXPECT_TRUE(ratiosAre(1)) << ownSteer;
        FlipWheelsWhenInverted(&car);
        EXPECT_TRUE(ratiosAre(1)) << ownSteer;

        // Through the sampled car's frame handler.
        pose(-0.9f);
        // Goes through gPlayerFrameSteps, which holds the default functions here, so the flip
        // itself runs and not a logging function.
        p->body->onFrame(p->body);
        EXPECT_TRUE(ratiosAre(-1)) << ownSteer;
        RemovePlayer(p);
    }
}

} // namespace
