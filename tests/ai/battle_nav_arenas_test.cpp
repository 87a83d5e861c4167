// The Battle Tag navigation on every generated battle arena: one surface that
// holds nearly all the nodes, the start grid and the ready star on it, and
// the lines a test run prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "objects/objects_services.h"
#include "online/online_services.h"
#include "physics/car_grid.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"

namespace {

class BattleNavArenas : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        savedRole_ = gOnlineTestRole;
        savedSplit_ = gSplitRaceActive;
    }
    void TearDown() override
    {
        gSession.gameMode = GAME_MODE_NONE;
        ResetBattleBots();   // frees the graph
        gOnlineTestRole = savedRole_;
        gSplitRaceActive = savedSplit_;
        RaceFixture::TearDown();
    }
    // A Battle Tag race of four cars on the arena, loaded, then the reset of a
    // split-screen test run; its standard error output. (Only the split-screen
    // and online set-ups make Battle Tag races: the grid is set up as a
    // Single Race's.)
    std::string LoadArena(const char* folder)
    {
        kstest::RACE_CHOICE choice;
        choice.track = folder;
        choice.cars = 4;
        choice.pickups = 0;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        const std::string loaded = LoadRace();
        EXPECT_EQ(loaded, "");
        gSplitRaceActive = 1;
        gOnlineTestRole = "host";
        testing::internal::CaptureStderr();
        try {
            ResetBattleBots();
        } catch (...) {
            testing::internal::GetCapturedStderr();   // a failed self-check: its message reaches the test
            throw;
        }
        gSplitRaceActive = 0;   // the next set-up is not a split-screen one
        return testing::internal::GetCapturedStderr();
    }

    std::string savedRole_;
    uint8_t savedSplit_ = 0;
};

TEST_F(BattleNavArenas, EveryArenaIsOneSurfaceThatHoldsTheGridAndTheStar)
{
    for (const char* folder : {"track_16", "track_17", "track_18", "track_19", "hollendune"}) {
        SCOPED_TRACE(folder);
        const std::string err = LoadArena(folder);
        ASSERT_GT(gNavNodes.size(), 100u);

        std::vector<size_t> sizes;
        for (const NAV_NODE& node : gNavNodes) {
            if (size_t(node.component) >= sizes.size()) sizes.resize(size_t(node.component) + 1);
            ++sizes[size_t(node.component)];
        }
        int32_t largest = 0;
        for (size_t c = 0; c < sizes.size(); ++c)
            if (sizes[c] > sizes[size_t(largest)]) largest = int32_t(c);
        EXPECT_GE(double(sizes[size_t(largest)]), 0.9 * double(gNavNodes.size()))
            << sizes[size_t(largest)] << " of " << gNavNodes.size() << " nodes";

        char summary[160];
        std::snprintf(summary, sizeof summary,
                      "Battle navigation: %u surface samples, %u links, %d components (no authored nodes)\n",
                      unsigned(gNavNodes.size()), unsigned(gBotStats.edges), int(sizes.size()));
        EXPECT_NE(err.find("PASS Battle navigation: flat, ramp, platform lips and unsupported gap\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(summary), std::string::npos) << err;

        // Every slot of the start grid within 150 of a linked node of that surface.
        for (int32_t slot = 0; slot < 16; ++slot) {
            VECTOR3 at;
            MATRIX3 orientation;
            GetGridPosition(slot, &at, &orientation);
            const int32_t n = FindNearestNavNode(at, largest);
            ASSERT_GE(n, 0) << "slot " << slot;
            const VECTOR3 p = gNavNodes[size_t(n)].position;
            const float d = std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) +
                                      (p.z - at.z) * (p.z - at.z));
            EXPECT_LE(d, 150.0f) << "slot " << slot << " at " << at.x << " " << at.y << " " << at.z;
        }

        // The ready star's line names a node of the surface.
        const WORLD_OBJECT* star = FindActiveStar();
        if (std::string(folder) != "hollendune") { ASSERT_NE(star, nullptr); }
        if (star) {
            const VECTOR3 s = star->body.pos;
            const int32_t node = FindNearestNavNode(s, -1);
            ASSERT_GE(node, 0);
            EXPECT_EQ(gNavNodes[size_t(node)].component, largest);
            char line[160];
            std::snprintf(line, sizeof line, "Battle active star: %.0f %.0f %.0f, node %d component %d\n",
                          double(s.x), double(s.y), double(s.z), int(node), int(largest));
            EXPECT_NE(err.find(line), std::string::npos) << err;
        }
        FreeRace();
    }
}

} // namespace
