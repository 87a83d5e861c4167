// Which races count the arena's stars per player, and what the star drawing
// reads of a player's star online and in a viewed replay. An online Stunt
// Arena race counts per player as a split-screen one does (the host keeps the
// stars), and so does a viewed replay of a Stunt Arena race (its frames carry
// every player's stars); any other online mode, an offline arena, a split
// race of another mode and a replay of another mode do not.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "objects/star_pickup.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "race/split_stars.h"
#include "replay/replay_services.h"
#include "replay/replay_stars.h"

namespace {

class PerPlayerStars : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {gInOnlineRace, gOnlineMode, gSession.gameMode, gSplitRaceActive, gSplitGameMode, gReplayViewing,
                  gOnlineStars, gPlayerSlots[1], gSavedRaceSetup.gameMode, gStarCount, gStarCollections};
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
        gSavedRaceSetup.gameMode = saved_.replayMode;
        gStarCount = saved_.starCount;
        gStarCollections = saved_.collections;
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
        int32_t replayMode;
        int32_t starCount;
        std::vector<ReplayStarRecord> collections;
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

// A viewed replay runs in the replay mode; the mode of the race it recorded,
// kept in the saved race setup, decides.
TEST_F(PerPlayerStars, AViewedReplayOfAStuntArenaRaceCountsPerPlayer) {
    const struct {
        const char* name;
        bool viewing;
        int32_t sessionMode, replayMode;
        bool perPlayer;
    } cases[] = {
        {"replay of a Stunt Arena race", true, GAME_MODE_REPLAY, GAME_MODE_STUNT_ARENA, true},
        {"replay of a single race", true, GAME_MODE_REPLAY, GAME_MODE_SINGLE_RACE, false},
        {"replay of a Battle Tag game", true, GAME_MODE_REPLAY, GAME_MODE_BATTLE_TAG, false},
        {"benchmark playback, no replay file", false, GAME_MODE_REPLAY, GAME_MODE_STUNT_ARENA, false},
        {"offline arena, last replay was an arena", false, GAME_MODE_STUNT_ARENA, GAME_MODE_STUNT_ARENA, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Race(false, 0, c.sessionMode, false, 0);
        gReplayViewing = c.viewing;
        gSavedRaceSetup.gameMode = c.replayMode;
        EXPECT_EQ(IsPerPlayerStarMode(), c.perPlayer);
    }
}

// While a replay of a Stunt Arena race is viewed, each car's stars are the
// shown frame's records of its slot: time since the pickup and fade velocity
// as recorded, -1 for a star that car's player had not taken. A replay of
// another mode has no per-player stars, whatever records it holds.
TEST_F(PerPlayerStars, AViewedReplaysStarRecordsGiveEachPlayersStars) {
    Race(false, 0, GAME_MODE_REPLAY, false, 0);
    gReplayViewing = true;
    gStarCount = 3;
    SetReplayStarCollections({{0, 1, 0.25f, {3.0f, -64.0f, 5.0f}},
                              {1, 1, 1.5f, {-2.0f, -64.0f, 0.5f}},
                              {1, 0, 0.0f, {0.0f, -64.0f, 0.0f}}},
                             0.0f);
    const struct {
        const char* name;
        int32_t slot, star;
        float seconds;
        VECTOR3 velocity;
    } cases[] = {
        {"player 1 took star 1", 0, 1, 0.25f, {3.0f, -64.0f, 5.0f}},
        {"player 2 took star 1 earlier", 1, 1, 1.5f, {-2.0f, -64.0f, 0.5f}},
        {"player 2 just took star 0", 1, 0, 0.0f, {0.0f, -64.0f, 0.0f}},
        {"player 1 has not star 0", 0, 0, -1.0f, {7.0f, 8.0f, 9.0f}},
        {"nobody took star 2", 1, 2, -1.0f, {7.0f, 8.0f, 9.0f}},
        {"player 3 took nothing", 2, 1, -1.0f, {7.0f, 8.0f, 9.0f}},
    };
    for (const int32_t mode : {GAME_MODE_STUNT_ARENA, GAME_MODE_SINGLE_RACE}) {
        gSavedRaceSetup.gameMode = mode;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == GAME_MODE_STUNT_ARENA ? "" : ", replay of a race"));
            const bool arena = mode == GAME_MODE_STUNT_ARENA;
            VECTOR3 v{7.0f, 8.0f, 9.0f};
            EXPECT_EQ(GetStarCollectInfo(&gPlayerSlots[c.slot], c.star, &v), arena ? c.seconds : -1.0f);
            const VECTOR3 want = arena ? c.velocity : VECTOR3{7.0f, 8.0f, 9.0f};
            EXPECT_EQ(v.x, want.x);
            EXPECT_EQ(v.y, want.y);
            EXPECT_EQ(v.z, want.z);
        }
    }
    gSavedRaceSetup.gameMode = GAME_MODE_STUNT_ARENA;
    EXPECT_EQ(GetStarCollectInfo(nullptr, 1, nullptr), -1.0f);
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
