// Which races count the arena's stars per player, and what the star drawing
// reads of a player's star online. An online Stunt Arena race counts per
// player as a split-screen one does (the host keeps the stars); any other
// online mode, an offline arena and a split race of another mode do not.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "online/online_services.h"
#include "online/online_state.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "race/split_stars.h"
#include "replay/replay_services.h"

namespace {

class PerPlayerStars : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {gInOnlineRace, gOnlineMode, gSession.gameMode, gSplitRaceActive, gSplitGameMode, gReplayViewing,
                  gOnlineStars, gPlayerSlots[1]};
        gReplayViewing = false;
    }
    void TearDown() override {
        gInOnlineRace = saved_.inRace;
        gOnlineMode = saved_.onlineMode;
        gSession.gameMode = saved_.gameMode;
        gSplitRaceActive = saved_.split;
        gSplitGameMode = saved_.splitMode;
        gReplayViewing = saved_.replay;
        gOnlineStars = saved_.stars;
        gPlayerSlots[1] = saved_.slot;
    }
    static void Race(bool online, int32_t onlineMode, int32_t gameMode, bool split, int32_t splitMode) {
        gInOnlineRace = online;
        gOnlineMode = onlineMode;
        gSession.gameMode = gameMode;
        gSplitRaceActive = split ? 1 : 0;
        gSplitGameMode = splitMode;
    }
    struct Saved {
        bool inRace;
        int32_t onlineMode, gameMode;
        decltype(gSplitRaceActive) split;
        decltype(gSplitGameMode) splitMode;
        decltype(gReplayViewing) replay;
        std::vector<std::set<uint32_t>> stars;
        PLAYER_SLOT slot;
    } saved_;
};

TEST_F(PerPlayerStars, OnlineStuntArenaAndSplitStuntArenaCountPerPlayer) {
    const struct {
        const char* name;
        bool online;
        int32_t onlineMode, gameMode;
        bool split;
        int32_t splitMode;
        bool perPlayer;
    } cases[] = {
        {"online Stunt Arena", true, ONLINE_MODE_STUNT_ARENA, GAME_MODE_STUNT_ARENA, false, 0, true},
        {"split Stunt Arena", false, 0, GAME_MODE_STUNT_ARENA, true, GAME_MODE_STUNT_ARENA, true},
        {"offline Stunt Arena", false, ONLINE_MODE_STUNT_ARENA, GAME_MODE_STUNT_ARENA, false, 0, false},
        {"online race", true, 0, GAME_MODE_MULTIPLAYER, false, 0, false},
        {"online Battle Tag", true, ONLINE_MODE_BATTLE_TAG, GAME_MODE_BATTLE_TAG, false, 0, false},
        {"Stunt Arena room, other session mode", true, ONLINE_MODE_STUNT_ARENA, GAME_MODE_MULTIPLAYER, false, 0, false},
        {"split race", false, 0, GAME_MODE_MULTIPLAYER, true, GAME_MODE_MULTIPLAYER, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Race(c.online, c.onlineMode, c.gameMode, c.split, c.splitMode);
        EXPECT_EQ(IsPerPlayerStarMode(), c.perPlayer);
    }
}

// Online the drawing learns only whether the player has the star: a star it
// has reads as fully faded (1 s), one it has not as not taken; the fade
// velocity is left alone. The player is found by its slot, whatever its type.
TEST_F(PerPlayerStars, OnlineAStarThePlayerHasReadsAsFadedOut) {
    Race(true, ONLINE_MODE_STUNT_ARENA, GAME_MODE_STUNT_ARENA, false, 0);
    PLAYER_SLOT* car = &gPlayerSlots[1];
    car->index = 1;
    car->type = PLAYER_REMOTE;
    gOnlineStars = {{}, {0u, 3u}};
    const struct {
        int32_t star;
        float seconds;
    } cases[] = {{0, 1.0f}, {3, 1.0f}, {1, -1.0f}, {-1, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.star);
        VECTOR3 v{7.0f, 8.0f, 9.0f};
        EXPECT_EQ(GetStarCollectInfo(car, c.star, &v), c.seconds);
        EXPECT_EQ(v.y, 8.0f);
    }
    EXPECT_EQ(GetStarCollectInfo(nullptr, 0, nullptr), -1.0f);
    car->index = 2;   // beyond the star sets
    EXPECT_EQ(GetStarCollectInfo(car, 0, nullptr), -1.0f);
}

} // namespace
