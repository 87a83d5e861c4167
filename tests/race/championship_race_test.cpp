// Championships on the generated content: the stock routes with and without
// the console edition's level, and a whole Bronze cup raced with the
// player's car steered by the CPU driver, through the results flow of every
// round to the podium.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/question_dialog.h"
#include "level/level_table.h"
#include "physics/player_slots.h"
#include "race/championship.h"
#include "race/cup_levels.h"
#include "race/progress_flags.h"
#include "race/race_checks.h"
#include "race/race_fixture.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// 16 ms frames: at most two minutes of racing after the countdown.
constexpr int kRaceFrameLimit = 7500;

class ChampionshipRaceTest : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        kstest::RaceFixture::SetUp();
        std::copy(std::begin(gCups), std::end(gCups), savedCups);
        savedLevel20 = gLevel20Installed;
        savedChampionship = gChampionship;
        savedPodium = gPodiumInfo;
        savedPodiumPending = gPodiumPending;
        savedProgress = gGameProgress;
        savedStock = gStockProgressActive;
        savedFinish = gViewFinishTimeMs;
    }
    void TearDown() override
    {
        kstest::RaceFixture::TearDown();
        std::copy(std::begin(savedCups), std::end(savedCups), gCups);
        gLevel20Installed = savedLevel20;
        gChampionship = savedChampionship;
        gPodiumInfo = savedPodium;
        gPodiumPending = savedPodiumPending;
        gGameProgress = savedProgress;
        gStockProgressActive = savedStock;
        gViewFinishTimeMs = savedFinish;
        gStandingsAnimTime = 0.0f;
        gStandingsShown = 0;
        InitMenu(gMenu);
    }

    CUP savedCups[CUP_COUNT]{};
    int32_t savedLevel20 = 0;
    CHAMPIONSHIP_STATE savedChampionship{};
    PODIUM_INFO savedPodium{};
    bool savedPodiumPending = false;
    GAME_PROGRESS savedProgress{};
    int32_t savedStock = 0;
    uint32_t savedFinish = 0;

    enum CupOutcome { CUP_WON, CUP_LOST, CUP_GAME_OVER };
    CupOutcome RaceBronzeCup(int32_t playerCar);
};

bool SameRound(const CUP_ROUND& a, const CUP_ROUND& b)
{
    return a.level == b.level && a.laps == b.laps && a.mirror == b.mirror && a.reverse == b.reverse;
}

TEST_F(ChampionshipRaceTest, CupRoutesFollowTheConsoleLevelAndRepeatedCallsAgree)
{
    struct Route {
        int32_t cup, round;
        CUP_ROUND stock, console;
    };
    const Route routes[] = {
        {1, 0, {0, 3, 0, 0}, {0, 3, 0, 0}},
        {2, 0, {4, 6, 0, 0}, {20, 4, 0, 0}},
        {2, 1, {0, 4, 1, 0}, {4, 6, 0, 0}},
        {2, 2, {5, 4, 0, 0}, {5, 4, 0, 0}},
        {3, 1, {4, 8, 1, 0}, {20, 5, 1, 0}},
        {3, 2, {8, 5, 0, 0}, {8, 5, 0, 0}},
        {4, 2, {4, 10, 1, 1}, {4, 8, 1, 1}},
        {4, 4, {12, 6, 0, 0}, {12, 6, 0, 0}},
    };
    // Installed, then not, then installed again: each call starts from the
    // stock routes.
    bool hidden = false;
    for (const bool installed : {true, true, false, false, true}) {
        SCOPED_TRACE(installed);
        if (installed) RestoreFiles();
        else if (!hidden) HideFile("levels/track_20/track_20.w");
        hidden = !installed;
        InitCupTables();
        EXPECT_EQ(gLevel20Installed, installed ? 1 : 0);
        for (const Route& r : routes) {
            SCOPED_TRACE(testing::Message() << "cup " << r.cup << " round " << r.round);
            const CUP_ROUND& want = installed ? r.console : r.stock;
            const CUP_ROUND& got = gCups[r.cup].rounds[r.round];
            EXPECT_TRUE(SameRound(got, want)) << got.level << " " << got.laps << " " << got.mirror << " " << got.reverse;
        }
        EXPECT_EQ(gCups[1].roundCount, 4);
        EXPECT_EQ(gCups[4].roundCount, 5);
    }
}

// One whole Bronze cup with the player's car steered by the CPU driver: every
// round is raced until every car has finished, its results run with keys as
// a player presses them (a lost round is retried), until the cup ends: won,
// lost on points, or over when the tries have run out.
ChampionshipRaceTest::CupOutcome ChampionshipRaceTest::RaceBronzeCup(int32_t playerCar)
{
    gGameProgress = GAME_PROGRESS{};
    gPodiumInfo = PODIUM_INFO{};
    gPodiumPending = false;
    gSelectedCar = playerCar;
    gMenuRaceOptions.cup = 1;
    SetUpRace(GAME_MODE_CHAMPIONSHIP);
    EXPECT_EQ(gChampionship.cup, 1);

    int races = 0, counted = 0;
    for (; races < 7; ++races) {
        SCOPED_TRACE(testing::Message() << "race " << races << " round " << gChampionship.round);
        EXPECT_EQ(gSession.levelIndex, gCups[1].rounds[gChampionship.round].level);
        EXPECT_EQ(LoadRace(), "");
        EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_WAITING);
        GiveCpuControlSource(gViewPlayer);
        const std::vector<PLAYER_SLOT*> players = Players();
        EXPECT_EQ(players.size(), size_t(CUP_ENTRANTS));
        int frames = 0;
        while (frames < kRaceFrameLimit &&
               std::any_of(players.begin(), players.end(), [](const PLAYER_SLOT* p) { return p->finishTimeMs == 0; })) {
            StepFrame();
            frames++;
        }
        if (frames >= kRaceFrameLimit) {
            ADD_FAILURE() << "not every car finished";
            return CUP_GAME_OVER;
        }

        // The HUD's copy of the player's finish lets the results begin; a key
        // records the round.
        gViewFinishTimeMs = gViewPlayer->finishTimeMs;
        UpdateChampionshipResults(false);
        EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_FINISHED);
        UpdateChampionshipResults(true);
        if (gChampionship.raceEndState == CUP_RESULTS_COUNTING) {
            counted++;
            UpdateChampionshipResults(true);   // every point at once
            UpdateChampionshipResults(true);   // the panel leaves
            gStandingsAnimTime = 0.0f;         // ... and has gone
            UpdateChampionshipResults(false);
        } else if (gChampionship.nextAction == CUP_NEXT_RETRY) {
            gQuestionAnswer = QUESTION_FIRST;
            gMenu.slideState = MENU_SLIDE_OPEN;
            UpdateChampionshipResults(false);
        } else {
            // Game over: the cup is lost and its tier keeps no mark.
            EXPECT_FALSE(IsCupResultWon());
            EXPECT_FALSE(AllCupLevelsHaveFlag20(1));
            FreeRace();
            gStandingsShown = 0;
            return CUP_GAME_OVER;
        }
        EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_DONE);
        const int more = AdvanceChampionship();
        FreeRace();
        gStandingsShown = 0;
        if (!more) break;
    }
    EXPECT_EQ(gChampionship.round, 4);
    EXPECT_EQ(counted, 4);
    // 26 points go out each round counted.
    int32_t total = 0;
    for (const CHAMP_STANDING& s : gChampionship.standings) total += s.points;
    EXPECT_EQ(total, 26 * counted);
    EXPECT_TRUE(gPodiumPending);
    EXPECT_EQ(gPodiumInfo.cupFinished, 1);
    EXPECT_EQ(gPodiumInfo.playerCar, playerCar);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gPodiumInfo.cars[i], gChampionship.sortedStandings[i].car);
    const bool won = gPodiumInfo.playerPlace == 1;
    EXPECT_EQ(IsCupResultWon(), won);
    // The cup's bit on its tier only when won.
    EXPECT_EQ(AllCupLevelsHaveFlag20(1), won);
    EXPECT_FALSE(AllCupLevelsHaveFlag20(2));
    return won ? CUP_WON : CUP_LOST;
}

TEST_F(ChampionshipRaceTest, AWholeBronzeCupEndsOnThePodiumAndMarksTheTierWhenWon)
{
    gStockProgressActive = 1;
    // Two of the generated cars: one that wins every round here, and one that
    // loses the cup (on points, or out of tries).
    struct Case {
        int32_t car;
        bool wins;
    };
    for (const Case c : {Case{6, true}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << "player car " << c.car);
        EXPECT_EQ(RaceBronzeCup(c.car) == CUP_WON, c.wins) << "the cars race differently now: pick cars that win and lose";
    }
}

} // namespace
