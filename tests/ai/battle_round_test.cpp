// A whole Battle Tag round of three bots and a parked human on the smallest
// generated arena, headless and seeded, set up as a split-screen round is:
// the bots race for the star, chase and flee, pass it on and all finish on
// their own star time; the sweep then ends the human's round.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/ai_services.h"
#include "ai/battle_bot_controller.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"

namespace {

// Saves the split-screen flag before the round changes it, and on teardown sets the game mode to
// none and resets the bots before the base fixture takes its own part down.
class BattleRound : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        savedSplit_ = gSplitRaceActive;
    }
    void TearDown() override
    {
        gSession.gameMode = GAME_MODE_NONE;
        ResetBattleBots();
        gSplitRaceActive = savedSplit_;
        RaceFixture::TearDown();
    }
    uint8_t savedSplit_ = 0;
};

bool Finite(VECTOR3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(BattleRound, ThreeBotsFinishOnStarTime)
{
    kstest::RACE_CHOICE choice;
    choice.track = "track_16";
    choice.cars = 4;
    kstest::ChooseRace(choice);
    SetUpRace(GAME_MODE_SINGLE_RACE);
    // The race is set up as a single race and switched to Battle Tag before LoadRace, so loading
    // already sees the battle mode.
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    ASSERT_EQ(LoadRace(), "");
    gSplitRaceActive = 1;
    std::vector<PLAYER_SLOT*> players = Players();
    ASSERT_EQ(players.size(), 4u);
    int32_t cpu = 0;
    for (PLAYER_SLOT* p : players) {
        // Each player, the parked human included, gets 30 s of star time to use up.
        p->battleTimeLeftMs = 30000;
        cpu += p->type == PLAYER_CPU;
    }
    ASSERT_EQ(cpu, 3);
    testing::internal::CaptureStderr();
    ResetBattleBots();
    testing::internal::GetCapturedStderr();
    ASSERT_GT(gNavNodes.size(), 100u);

    // Per bot: where it has stood still since, and for how long.
    struct STILL {
        VECTOR3 anchor{};
        float seconds = 0;
        float longest = 0;
    };
    STILL still[PLAYER_SLOT_COUNT];
    bool allFinished = false;
    int frame = 0;
    // At 16 ms a frame the limit is 300 * 1000 / 16 = 18750 frames, or 300 simulated seconds, so a
    // round that never ends fails the test instead of hanging it.
    for (; frame < 300 * 1000 / 16 && !allFinished; ++frame) {
        StepFrame(16);
        allFinished = true;
        for (PLAYER_SLOT* p : players) {
            // The human counts here too, so the loop runs on after the last bot is done until the
            // human also has a finish time.
            allFinished = allFinished && p->finishTimeMs != 0;
            ASSERT_TRUE(Finite(p->body->body.pos) && Finite(p->body->body.vel) && Finite(p->body->body.angVel))
                << "slot " << p->index << " frame " << frame;
            if (p->type != PLAYER_CPU) continue;
            STILL& s = still[p->index];
            const BOT_SITUATION situation = GetBotSituation(*p, gBotStates[p->index]);
            const VECTOR3 d = p->body->body.pos - s.anchor;
            // The anchor moves only once the bot is 50 units away from it, so circling on the spot
            // still counts as standing still. Time before the start, in recovery or after the
            // finish does not count.
            if (!gRaceStarted || situation == BOT_RECOVER || situation == BOT_FINISHED ||
                std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) >= 50.0f) {
                s.anchor = p->body->body.pos;
                s.seconds = 0;
            } else {
                s.seconds += 0.016f;
                s.longest = std::max(s.longest, s.seconds);
            }
        }
    }
    SCOPED_TRACE(testing::Message() << "after " << frame * 16 / 1000 << " s: transfers " << gBotStats.transfers
                                    << ", plans " << gBotStats.plans << ", recoveries " << gBotStats.recoveries);
    EXPECT_TRUE(allFinished);
    for (PLAYER_SLOT* p : players) {
        if (p->type != PLAYER_CPU) continue;
        EXPECT_NE(p->finishTimeMs, 0u) << "slot " << p->index;
        EXPECT_EQ(p->battleTimeLeftMs, 0u) << "slot " << p->index;
        EXPECT_LT(still[p->index].longest, 5.0f) << "slot " << p->index;
    }
    EXPECT_GE(gBotStats.transfers, 2u);
    EXPECT_GE(gBotStats.stealsFromFinished, 1u);
    EXPECT_GE(gBotStats.chaseTravel, 500.0f);
    EXPECT_GE(gBotStats.fleeTravel, 500.0f);
    // Exactly 1 means that some path was planned and that no frame had to carry two plans.
    EXPECT_EQ(gBotStats.peakPlansPerFrame, 1u);
}

} // namespace
