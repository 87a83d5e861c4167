// Lap timing in races on the generated track_00: the pause shift, laps and
// finishes, the finish prompt, the single-race win and the best-times file of
// a time trial. The player's car is carried round the lap along the position
// nodes (placed anew before every frame), so laps come at known speeds
// whatever the car physics and the drivers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/route_data.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "race/best_times.h"
#include "race/progress_flags.h"
#include "race/race_fixture.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "race/race_timers.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class RaceTimersTest : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        kstest::RaceFixture::SetUp();
        saveDir_ = gSaveDirectory;
        gSaveDirectory = saves_.path().string();
        full_ = gFullInstallation;
        progress_ = gGameProgress;
        message_ = gPendingUnlockMessage;
        gGameProgress = GAME_PROGRESS{};
        gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
    }
    void TearDown() override
    {
        kstest::RaceFixture::TearDown();   // a time trial saves its best times here
        gSaveDirectory = saveDir_;
        gFullInstallation = full_;
        gGameProgress = progress_;
        gPendingUnlockMessage = message_;
    }

    void Load(int32_t mode, int32_t laps)
    {
        gMenuRaceOptions.laps = laps;
        SetUpRace(mode);
        ASSERT_EQ(LoadRace(), "");
        ASSERT_GT(gPositionNodeCount, 2);
        ASSERT_GT(gLapLength, 0.0f);
        carried_ = 0;
        BuildLap();
    }

    void RunCountdown()
    {
        for (int i = 0; i < 400 && gCountdownMs != 0; ++i) StepFrame();
        ASSERT_EQ(gCountdownMs, 0);
    }

    // The lap as a closed polyline of position nodes, from the node on the
    // finish line forward.
    void BuildLap()
    {
        lap_.clear();
        const POSITION_NODE* start = &gPositionNodes[gPositionStartNode];
        const POSITION_NODE* n = start;
        do {
            lap_.push_back(n->pos);
            n = n->next[0];
        } while (n && n != start && lap_.size() <= size_t(gPositionNodeCount));
        ASSERT_EQ(n, start) << "the position nodes do not close a lap";
        lapPolyLength_ = 0.0f;
        for (size_t i = 0; i < lap_.size(); ++i) lapPolyLength_ += Distance(lap_[i], lap_[(i + 1) % lap_.size()]);
    }
    static float Distance(const VECTOR3& a, const VECTOR3& b)
    {
        const VECTOR3 d = b - a;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    // The point `along` units round the lap from the finish line.
    VECTOR3 PointAlong(float along) const
    {
        along = std::fmod(along, lapPolyLength_);
        if (along < 0.0f) along += lapPolyLength_;
        for (size_t i = 0;; i = (i + 1) % lap_.size()) {
            const VECTOR3& a = lap_[i];
            const VECTOR3& b = lap_[(i + 1) % lap_.size()];
            const float len = Distance(a, b);
            if (along <= len || len <= 0.0f) {
                const float t = len > 0.0f ? along / len : 0.0f;
                return a + (b - a) * t;
            }
            along -= len;
        }
    }

    // Carries the car on round the lap for `frames` frames of 16 ms, at
    // `lapFrames` frames to a lap; the race's first frame carried puts it a
    // fiftieth of the lap before the finish line.
    void Carry(PLAYER_SLOT* p, float lapFrames, int frames)
    {
        const float step = lapPolyLength_ / lapFrames;
        for (int i = 0; i < frames; ++i) {
            p->body->body.pos = PointAlong(-0.02f * lapPolyLength_ + step * float(carried_++));
            p->body->body.vel = VECTOR3{0.0f, 0.0f, 0.0f};
            StepFrame();
        }
    }

    kstest::ScratchDir saves_;
    std::string saveDir_;
    int32_t full_ = 0;
    GAME_PROGRESS progress_{};
    int32_t message_ = UNLOCK_MESSAGE_NONE;
    std::vector<VECTOR3> lap_;
    float lapPolyLength_ = 0.0f;
    int carried_ = 0;
};

// ---- Pause ------------------------------------------------------------------------

TEST_F(RaceTimersTest, OfflinePauseMovesTheRaceStartAndEveryLapClock)
{
    ASSERT_NO_FATAL_FAILURE(Load(GAME_MODE_SINGLE_RACE, 3));
    RunCountdown();
    // As if every car had crossed the line: the lap clocks run.
    for (PLAYER_SLOT* p : Players()) p->progress.timingPending = 0;
    StepFrame();
    std::vector<int32_t> lapStarts;
    for (PLAYER_SLOT* p : Players()) lapStarts.push_back(p->car.lapStartMs);
    const int32_t raceStart = gRaceStartMs;
    const uint32_t raceTime = gRaceTimeMs;

    gSession.paused = 1;
    StepFrame(16);
    StepFrame(20);
    StepFrame(33);
    EXPECT_EQ(gRaceStartMs, raceStart + 69);
    EXPECT_EQ(gRaceTimeMs, raceTime);
    const std::vector<PLAYER_SLOT*> players = Players();
    for (size_t i = 0; i < players.size(); ++i) {
        EXPECT_EQ(players[i]->car.lapStartMs, lapStarts[i] + 69) << i;
        EXPECT_EQ(players[i]->car.lapTimeMs, int32_t(gWallTimeMs) - lapStarts[i] - 69) << i;
    }

    // Running again, the clocks go on from where they stood.
    gSession.paused = 0;
    StepFrame(16);
    EXPECT_EQ(gRaceTimeMs, raceTime + 16);
}

TEST_F(RaceTimersTest, OnlinePauseMovesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Load(GAME_MODE_SINGLE_RACE, 3));
    RunCountdown();
    for (PLAYER_SLOT* p : Players()) p->progress.timingPending = 0;
    StepFrame();
    std::vector<int32_t> lapStarts;
    for (PLAYER_SLOT* p : Players()) lapStarts.push_back(p->car.lapStartMs);
    const int32_t raceStart = gRaceStartMs;
    const uint32_t raceTime = gRaceTimeMs;

    gOnlineSessionActive = true;
    gSession.paused = 1;
    StepFrame(16);
    StepFrame(20);
    StepFrame(33);
    gSession.paused = 0;
    EXPECT_EQ(gRaceStartMs, raceStart);
    EXPECT_EQ(gRaceTimeMs, raceTime + 69);
    const std::vector<PLAYER_SLOT*> players = Players();
    for (size_t i = 0; i < players.size(); ++i) EXPECT_EQ(players[i]->car.lapStartMs, lapStarts[i]) << i;
}

// ---- Laps and finishes -------------------------------------------------------------

TEST_F(RaceTimersTest, PlayerFinishesAtTheLastLapWithThePromptAndTheWin)
{
    ASSERT_NO_FATAL_FAILURE(Load(GAME_MODE_SINGLE_RACE, 2));
    gFullInstallation = 1;
    RunCountdown();
    PLAYER_SLOT* player = gViewPlayer;
    ASSERT_EQ(player, &gPlayerSlots[0]);

    // Over the line once to start the lap clock, then two laps of 200 frames.
    Carry(player, 200.0f, 10);
    EXPECT_EQ(player->progress.timingPending, 0);
    EXPECT_EQ(player->car.lapsDone, 0);
    Carry(player, 200.0f, 200);
    EXPECT_EQ(player->car.lapsDone, 1);
    // 200 frames of 16 ms, give or take the frame of the crossing.
    EXPECT_NEAR(player->car.lastLapMs, 3200, 40);
    EXPECT_EQ(player->car.bestLapMs, player->car.lastLapMs);
    EXPECT_EQ(player->finishTimeMs, 0u);

    Carry(player, 200.0f, 200);
    ASSERT_EQ(player->car.lapsDone, 2);
    EXPECT_NE(player->finishTimeMs, 0u);
    EXPECT_EQ(player->car.raceTimeMs, int32_t(player->finishTimeMs));
    EXPECT_EQ(player->car.bestRaceMs, player->car.raceTimeMs);
    EXPECT_EQ(gFinishTable[0].player, player);
    EXPECT_EQ(gFinishTable[0].timeMs, player->finishTimeMs);
    EXPECT_EQ(player->finishPlace, 0);

    // The prompt replaced the finish message of the place.
    EXPECT_EQ(gRaceMessage.priority, FINISH_PROMPT_PRIORITY);
    EXPECT_EQ(gRaceMessage.colour1, FINISH_PROMPT_COLOUR);
    EXPECT_EQ(gRaceMessage.colour2, 0xEBEBEBu);
    EXPECT_GT(gRaceMessage.timeLeft, 3000.0f);
    EXPECT_EQ(gRaceMessage.duration, 3600.0f);
    EXPECT_EQ(gRaceMessage.line2[0], L'\0');

    // Track_00 is a tier-1 championship level: the win is kept.
    EXPECT_EQ(gGameProgress.levelFlags[Track00()] & PROGRESS_SINGLE_RACE_WON, PROGRESS_SINGLE_RACE_WON);
    EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_NONE);   // tracks 1..3 are not won

    // Laps after the finish finish nothing again.
    const uint32_t finish = player->finishTimeMs;
    Carry(player, 200.0f, 200);
    EXPECT_EQ(player->car.lapsDone, 3);
    EXPECT_EQ(player->finishTimeMs, finish);
}

// The best lap is the fastest of the laps, whichever lap it was: a slow lap,
// a fast one and a slow one again, for the player's car and for a CPU car.
TEST_F(RaceTimersTest, TheBestLapIsTheFastestLapOfPlayerAndCpuCars)
{
    ASSERT_NO_FATAL_FAILURE(Load(GAME_MODE_SINGLE_RACE, 9));
    RunCountdown();
    PLAYER_SLOT* player = gViewPlayer;
    PLAYER_SLOT* cpu = nullptr;
    for (PLAYER_SLOT* p : Players())
        if (p->type == PLAYER_CPU && !cpu) cpu = p;
    ASSERT_NE(cpu, nullptr);
    // Both carried round from before the line, the CPU car 300 units behind
    // the player's: over the line, then laps of 250, 150 and 250 frames (and
    // on slowly until both have done three). Each car's lap times are read
    // as it completes them.
    struct CARRIED {
        PLAYER_SLOT* slot;
        float behind;
        std::vector<int32_t> laps;
    } cars[2] = {{player, 0.0f, {}}, {cpu, 300.0f, {}}};
    float along = -0.02f * lapPolyLength_;
    auto carry = [&](float lapFrames, int frames) {
        for (int i = 0; i < frames; ++i) {
            for (CARRIED& c : cars) {
                c.slot->body->body.pos = PointAlong(along - c.behind);
                c.slot->body->body.vel = VECTOR3{0.0f, 0.0f, 0.0f};
            }
            along += lapPolyLength_ / lapFrames;
            StepFrame();
            for (CARRIED& c : cars)
                if (c.slot->car.lapsDone > int32_t(c.laps.size())) c.laps.push_back(c.slot->car.lastLapMs);
        }
    };
    carry(250.0f, 20);
    for (const float lapFrames : {250.0f, 150.0f, 250.0f}) carry(lapFrames, int(lapFrames));
    for (int i = 0; i < 100 && cars[1].laps.size() < 3; ++i) carry(250.0f, 1);
    for (const CARRIED& c : cars) {
        SCOPED_TRACE(c.slot == player ? "player" : "CPU");
        ASSERT_EQ(c.laps.size(), 3u);
        EXPECT_LT(c.laps[1], c.laps[0] - 1000);
        EXPECT_LT(c.laps[1], c.laps[2] - 1000);
        EXPECT_EQ(c.slot->car.bestLapMs, c.laps[1]);
    }
}

TEST_F(RaceTimersTest, WinCompletingTheTierQueuesTheNewCarsMessage)
{
    ASSERT_NO_FATAL_FAILURE(Load(GAME_MODE_SINGLE_RACE, 1));
    gFullInstallation = 1;
    for (int32_t level = 0; level <= 3; ++level)
        if (level != Track00()) gGameProgress.levelFlags[level] = PROGRESS_SINGLE_RACE_WON;
    RunCountdown();
    Carry(gViewPlayer, 200.0f, 215);
    ASSERT_NE(gViewPlayer->finishTimeMs, 0u);
    EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_NEW_CARS);
}

TEST_F(RaceTimersTest, EndlessLapsNeverFinish)
{
    ASSERT_NO_FATAL_FAILURE(Load(GAME_MODE_SINGLE_RACE, -1));
    RunCountdown();
    Carry(gViewPlayer, 100.0f, 410);
    EXPECT_EQ(gViewPlayer->car.lapsDone, 4);
    EXPECT_EQ(gViewPlayer->finishTimeMs, 0u);
    EXPECT_EQ(gFinishTable[0].timeMs, 0u);
}

// ---- Time Trial ----------------------------------------------------------------------

TEST_F(RaceTimersTest, TimeTrialLapsGoIntoTheBestTimesFileAtTheRaceEnd)
{
    const fs::path file = saves_.path() / "times" / "Normal" / "track_00.times";
    ASSERT_NO_FATAL_FAILURE(Load(GAME_MODE_TIME_TRIAL, 3));
    RunCountdown();
    Carry(gViewPlayer, 250.0f, 10);
    Carry(gViewPlayer, 250.0f, 250);
    ASSERT_EQ(gViewPlayer->car.lapsDone, 1);
    const int32_t first = gViewPlayer->car.lastLapMs;
    EXPECT_NEAR(first, 4000, 40);
    EXPECT_EQ(gBestTimes.entries[0].timeMs, first);
    EXPECT_EQ(gBestTimesPending[0], 1);
    EXPECT_EQ(gViewPlayer->finishTimeMs, 0u);   // time trials never finish
    EXPECT_FALSE(fs::exists(file));

    FreeRace();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 440u);

    // A faster run merges in front of it.
    ASSERT_NO_FATAL_FAILURE(Load(GAME_MODE_TIME_TRIAL, 3));
    EXPECT_EQ(gBestTimes.entries[0].timeMs, first);
    RunCountdown();
    Carry(gViewPlayer, 200.0f, 10);
    Carry(gViewPlayer, 200.0f, 200);
    ASSERT_EQ(gViewPlayer->car.lapsDone, 1);
    const int32_t second = gViewPlayer->car.lastLapMs;
    EXPECT_LT(second, first);
    FreeRace();

    BEST_TIMES back;
    const std::string bytes = kstest::ReadWholeFile(file);
    ASSERT_EQ(bytes.size(), sizeof back);
    std::memcpy(&back, bytes.data(), sizeof back);
    EXPECT_EQ(back.entries[0].timeMs, second);
    EXPECT_EQ(back.entries[1].timeMs, first);
    EXPECT_EQ(back.entries[2].timeMs, BEST_TIMES_DEFAULT_MS);
    EXPECT_STREQ(back.entries[0].name, "Tester");
}

// The race load of a time trial reads the best times of the variant it races:
// the mirrored track's file for a mirrored race, the reversed track's for a
// reversed one, each of which holds its own first time here.
TEST_F(RaceTimersTest, TimeTrialLoadReadsTheBestTimesOfItsVariant)
{
    const struct {
        const char* folder;
        int32_t reverse, mirror;
        int32_t firstMs;
    } variants[] = {{"Normal", 0, 0, 11111}, {"Reverse", 1, 0, 22222}, {"Mirror", 0, 1, 33333},
                    {"ReverseMirror", 1, 1, 44444}};
    for (const auto& v : variants) {
        BEST_TIMES times;
        SetBestTimesDefaults(&times);
        times.entries[0].timeMs = v.firstMs;
        const fs::path file = saves_.path() / "times" / v.folder / "track_00.times";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&times), sizeof times);
    }
    for (const auto& v : variants) {
        SCOPED_TRACE(v.folder);
        gMenuRaceOptions.reverse = v.reverse;
        gMenuRaceOptions.mirror = v.mirror;
        ASSERT_NO_FATAL_FAILURE(Load(GAME_MODE_TIME_TRIAL, 3));
        EXPECT_EQ(gBestTimes.entries[0].timeMs, v.firstMs);
        FreeRace();
    }
}

} // namespace
