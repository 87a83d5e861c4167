// Lap timing of whole races on the generated track_00 with the player's car
// steered by the CPU driver: every car finishes a two-lap Single Race in
// order, endless laps never finish, a pause moves the clocks only offline,
// and time-trial laps reach the best-times file.
//
// The cars drive only once the physics step's controls pass reads the
// control sources and applies them; until then (the car controls being
// stand-ins) these races cannot be driven and the tests are skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/ai_driver.h"
#include "frontend/frontend_services.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "race/best_times.h"
#include "race/race_fixture.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "race/race_timers.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kPrompt[] = L"Press START to continue";

// 16 ms frames: at most two minutes of racing after the countdown.
constexpr int kRaceFrameLimit = 7500;

// A slower driver for a first time-trial run: the CPU driver's controls with
// three quarters of its throttle.
void SlowCpuControls(PLAYER_SLOT* slot)
{
    ControlAiCar(slot);
    slot->controls.throttle = int8_t(slot->controls.throttle * 3 / 4);
}

class DrivenTimingTest : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        kstest::RaceFixture::SetUp();
        saveDir_ = gSaveDirectory;
        gSaveDirectory = saves_.path().string();
        prompt_ = gTextTable[FINISH_PROMPT_TEXT];
        gTextTable[FINISH_PROMPT_TEXT] = kPrompt;
    }
    void TearDown() override
    {
        kstest::RaceFixture::TearDown();   // a time trial saves its best times here
        gSaveDirectory = saveDir_;
        gTextTable[FINISH_PROMPT_TEXT] = prompt_;
    }

    // Loads the race with the player's slot steered by the CPU driver; false
    // when the load failed.
    bool LoadDriven(int32_t mode, int32_t laps, ReadControlsFn source = ControlAiCar)
    {
        gMenuRaceOptions.laps = laps;
        SetUpRace(mode);
        const std::string error = LoadRace();
        EXPECT_EQ(error, "");
        if (!error.empty()) return false;
        GiveCpuControlSource(gViewPlayer);
        gViewPlayer->readControls = source;
        return true;
    }

    void RunCountdown()
    {
        for (int i = 0; i < 400 && gCountdownMs != 0; ++i) StepFrame();
        ASSERT_EQ(gCountdownMs, 0);
    }

    // Frames until `done` holds or the limit; true when it held.
    template <class Done> bool RunUntil(Done done, int limit = kRaceFrameLimit)
    {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            StepFrame();
        }
        return done();
    }

    kstest::ScratchDir saves_;
    std::string saveDir_;
    const wchar_t* prompt_ = nullptr;
};

TEST_F(DrivenTimingTest, TwoLapSingleRaceFinishesEveryCarInTimeOrder)
{
    ASSERT_TRUE(LoadDriven(GAME_MODE_SINGLE_RACE, 2));
    RunCountdown();
    const std::vector<PLAYER_SLOT*> players = Players();
    ASSERT_EQ(players.size(), 8u);
    uint32_t playerFinish = 0;
    const bool allDone = RunUntil([&] {
        if (!playerFinish && gViewPlayer->finishTimeMs != 0) {
            // The player's finish posts the prompt over its place message.
            playerFinish = gViewPlayer->finishTimeMs;
            EXPECT_EQ(std::wstring(gRaceMessage.line1), kPrompt);
            EXPECT_EQ(gRaceMessage.priority, FINISH_PROMPT_PRIORITY);
        }
        for (PLAYER_SLOT* p : players)
            if (p->finishTimeMs == 0) return false;
        return true;
    });
    ASSERT_TRUE(allDone) << "not every car finished two laps";

    for (PLAYER_SLOT* p : players) {
        EXPECT_EQ(p->car.lapsDone, 2) << p->index;
        EXPECT_GT(p->car.bestLapMs, 0) << p->index;
        EXPECT_LE(p->car.bestLapMs, p->car.lastLapMs) << p->index;
    }
    for (size_t i = 0; i < players.size(); ++i) {
        ASSERT_NE(gFinishTable[i].player, nullptr) << i;
        EXPECT_EQ(gFinishTable[i].player->finishPlace, int32_t(i));
        EXPECT_EQ(gFinishTable[i].timeMs, gFinishTable[i].player->finishTimeMs);
        if (i > 0) {
            EXPECT_LE(gFinishTable[i - 1].timeMs, gFinishTable[i].timeMs) << i;
        }
    }
    EXPECT_EQ(gFinishTable[players.size()].timeMs, 0u);
    EXPECT_EQ(gViewPlayer->car.raceTimeMs, int32_t(playerFinish));
    // The later finishes of CPU cars do not push the prompt away.
    EXPECT_EQ(std::wstring(gRaceMessage.line1), kPrompt);
    EXPECT_EQ(gRaceMessage.colour1, FINISH_PROMPT_COLOUR);
}

TEST_F(DrivenTimingTest, EndlessLapsNeverFinish)
{
    ASSERT_TRUE(LoadDriven(GAME_MODE_SINGLE_RACE, -1));
    RunCountdown();
    const bool lapped = RunUntil([] {
        for (PLAYER_SLOT* p : Players())
            if (p->car.lapsDone >= 3) return true;
        return false;
    });
    ASSERT_TRUE(lapped) << "no car drove three laps";
    for (PLAYER_SLOT* p : Players()) EXPECT_EQ(p->finishTimeMs, 0u) << p->index;
    EXPECT_EQ(gFinishTable[0].timeMs, 0u);
}

TEST_F(DrivenTimingTest, PauseMovesTheClocksOfflineOnly)
{
    ASSERT_TRUE(LoadDriven(GAME_MODE_SINGLE_RACE, 3));
    RunCountdown();
    // Every lap clock runs once every car has crossed the line.
    ASSERT_TRUE(RunUntil([] {
        for (PLAYER_SLOT* p : Players())
            if (p->progress.timingPending) return false;
        return true;
    }));
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        std::vector<int32_t> lapStarts;
        for (PLAYER_SLOT* p : Players()) lapStarts.push_back(p->car.lapStartMs);
        const int32_t raceStart = gRaceStartMs;
        gOnlineSessionActive = online;
        gSession.paused = 1;
        // An online race runs on through the pause: a car that ends a lap
        // meanwhile restarts its clock, and is not compared.
        std::vector<int32_t> laps;
        for (PLAYER_SLOT* p : Players()) laps.push_back(p->car.lapsDone);
        uint32_t paused = 0;
        for (uint32_t ms : {16u, 20u, 33u, 16u}) {
            StepFrame(ms);
            paused += ms;
        }
        gSession.paused = 0;
        gOnlineSessionActive = false;
        const int32_t moved = online ? 0 : int32_t(paused);
        EXPECT_EQ(gRaceStartMs, raceStart + moved);
        const std::vector<PLAYER_SLOT*> players = Players();
        for (size_t i = 0; i < players.size(); ++i) {
            if (players[i]->car.lapsDone == laps[i]) {
                EXPECT_EQ(players[i]->car.lapStartMs, lapStarts[i] + moved) << i;
            }
        }
    }
}

TEST_F(DrivenTimingTest, TimeTrialLapsReachTheBestTimesFile)
{
    const fs::path file = saves_.path() / "times" / "Normal" / "track_00.times";
    ASSERT_TRUE(LoadDriven(GAME_MODE_TIME_TRIAL, 3, SlowCpuControls));
    RunCountdown();
    ASSERT_TRUE(RunUntil([] { return gViewPlayer->car.lapsDone >= 1; })) << "no lap in the first run";
    const int32_t first = gViewPlayer->car.lastLapMs;
    EXPECT_EQ(gBestTimes.entries[0].timeMs, first);
    EXPECT_FALSE(fs::exists(file));
    FreeRace();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 440u);

    // The full-throttle driver is faster; its lap merges in front.
    ASSERT_TRUE(LoadDriven(GAME_MODE_TIME_TRIAL, 3));
    EXPECT_EQ(gBestTimes.entries[0].timeMs, first);
    RunCountdown();
    ASSERT_TRUE(RunUntil([] { return gViewPlayer->car.lapsDone >= 1; })) << "no lap in the second run";
    const int32_t second = gViewPlayer->car.lastLapMs;
    ASSERT_LT(second, first);
    FreeRace();

    BEST_TIMES back;
    const std::string bytes = kstest::ReadWholeFile(file);
    ASSERT_EQ(bytes.size(), sizeof back);
    std::memcpy(&back, bytes.data(), sizeof back);
    EXPECT_EQ(back.entries[0].timeMs, second);
    EXPECT_EQ(back.entries[1].timeMs, first);
    EXPECT_EQ(back.entries[2].timeMs, BEST_TIMES_DEFAULT_MS);
}

} // namespace
