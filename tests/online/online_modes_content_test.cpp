// The generated content the online game-mode scenarios play on: the Stunt
// Arena of level 15 with its stars, cup 1 installed, the first battle arena
// holding sixteen cars on a navigation surface broad enough for escape
// circuits, the test championship of the custom cups, and car folder "car00".
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/ai_services.h"
#include "ai/battle_nav.h"
#include "ai/battle_paths.h"
#include "frontend/frontend_services.h"
#include "frontend/screens/custom_cups.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/objects_services.h"
#include "online/car_folders.h"
#include "online/online_services.h"
#include "race/race_fixture.h"
#include "race/championship.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"

namespace {

class OnlineModesContent : public kstest::RaceFixture {
protected:
    void TearDown() override {
        gSession.gameMode = GAME_MODE_NONE;
        ResetBattleBots();
        gCups[CUP_CUSTOM] = CUP{};
        RaceFixture::TearDown();
    }
};

TEST_F(OnlineModesContent, StuntArenaCupAndCarAreInstalled) {
    const LEVEL_ENTRY* stunts = GetLevelEntry(15);
    ASSERT_NE(stunts, nullptr);
    EXPECT_STREQ(stunts->folder, "stunts");
    EXPECT_EQ(stunts->kind, LEVEL_KIND_STUNT);
    EXPECT_TRUE(IsLevelInstalled(15));
    EXPECT_GE(CountLevelStars(15), 2);
    EXPECT_TRUE(IsCupPlayable(1));
    const int32_t car = FindCarByFolderName("car00");
    ASSERT_GE(car, 0);
    EXPECT_TRUE(IsCarInstalled(car));
}

// StartTestCustomCup leaves a two-round championship on installed race tracks.
TEST_F(OnlineModesContent, TestChampionshipHasTwoInstalledRounds) {
    ASSERT_NO_THROW(StartTestCustomCup());
    const CUP& cup = gCups[CUP_CUSTOM];
    ASSERT_EQ(cup.roundCount, 2);
    for (int32_t r = 0; r < cup.roundCount; r++) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(IsLevelInstalled(cup.rounds[r].level));
        const LEVEL_ENTRY* row = GetLevelEntry(cup.rounds[r].level);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->kind == LEVEL_KIND_RACE || row->kind == LEVEL_KIND_CUSTOM_RACE);
        EXPECT_GE(cup.rounds[r].laps, 1);
    }
}

// Sixteen cars on the first battle arena, and two nodes across the arena
// joined by a loop round the middle: a carrier there has an escape circuit.
TEST_F(OnlineModesContent, FirstBattleArenaHoldsSixteenWithEscapeCircuits) {
    const int32_t arena = FindFirstLevelForMode(GAME_MODE_BATTLE_TAG);
    ASSERT_GE(arena, 0);
    kstest::RACE_CHOICE choice;
    choice.track = GetLevelEntry(arena)->folder;
    choice.cars = 16;
    choice.pickups = 1;
    kstest::ChooseRace(choice);
    SetUpRace(GAME_MODE_SINGLE_RACE);
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(gPlayerCount, 16);
    gSplitRaceActive = 1;   // the bots run here, as in a split-screen Battle Tag race
    testing::internal::CaptureStderr();
    ResetBattleBots();
    testing::internal::GetCapturedStderr();
    gSplitRaceActive = 0;
    ASSERT_GT(gNavNodes.size(), 100u);

    int32_t circuits = 0;
    for (size_t i = 0; i < gNavNodes.size() && circuits == 0; i += 7) {
        const NAV_NODE& a = gNavNodes[i];
        if (a.clearance < 1) continue;
        for (size_t j = 0; j < gNavNodes.size(); j += 11) {
            const NAV_NODE& b = gNavNodes[j];
            const float dx = b.position.x - a.position.x, dz = b.position.z - a.position.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            if (b.clearance < 1 || d < 2000.0f || d > 3000.0f) continue;
            if (IsEscapeCircuit(int32_t(i), int32_t(j), -1)) {
                circuits++;
                break;
            }
        }
    }
    EXPECT_GT(circuits, 0);
    FreeRace();
}

} // namespace
