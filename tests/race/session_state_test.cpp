// The session record's layout, the game-mode and physics-mode title tables.
#include <gtest/gtest.h>

#include <cstddef>

#include "race/session_state.h"

namespace {

// Pins the record's binary layout, so adding, removing, resizing or reordering a field fails here.
// The rows must stay in the expected memory order, because a row's index is what gives its offset.
TEST(SessionState, FourteenWordsInTheirOrder) {
    struct Field {
        size_t offset;
        const char* name;
    } fields[] = {
        {offsetof(SESSION_STATE, gameMode), "gameMode"},       {offsetof(SESSION_STATE, networkRole), "networkRole"},
        {offsetof(SESSION_STATE, levelIndex), "levelIndex"},   {offsetof(SESSION_STATE, levelCount), "levelCount"},
        {offsetof(SESSION_STATE, laps), "laps"},               {offsetof(SESSION_STATE, randomCars), "randomCars"},
        {offsetof(SESSION_STATE, randomTracks), "randomTracks"}, {offsetof(SESSION_STATE, reverse), "reverse"},
        {offsetof(SESSION_STATE, mirror), "mirror"},           {offsetof(SESSION_STATE, menuCar), "menuCar"},
        {offsetof(SESSION_STATE, paused), "paused"},           {offsetof(SESSION_STATE, pickups), "pickups"},
        {offsetof(SESSION_STATE, trialGhost), "trialGhost"},   {offsetof(SESSION_STATE, physicsMode), "physicsMode"},
    };
    // Fourteen words of 4 bytes make 56. The offsets alone would not notice a field appended after
    // physicsMode.
    EXPECT_EQ(sizeof(SESSION_STATE), 56u);
    // Row i must start at byte 4 * i: laps is row 4, so it belongs at byte 16.
    for (size_t i = 0; i < std::size(fields); i++) EXPECT_EQ(fields[i].offset, 4 * i) << fields[i].name;
}

// A mode without a title must give -1, and so must the bare numbers 13, 14, 15, 18 and -1, so the
// lookup has to cope with a negative mode.
TEST(SessionState, GameModeTitlesAreTextIds) {
    struct Case {
        int32_t mode, textId;
    } cases[] = {
        {GAME_MODE_NONE, -1},          {GAME_MODE_TIME_TRIAL, 49},   {GAME_MODE_SINGLE_RACE, 47},
        {GAME_MODE_TINDREL_FERRAGO, 48}, {GAME_MODE_MULTIPLAYER, 18}, {GAME_MODE_REPLAY, 306},
        {GAME_MODE_BATTLE_TAG, 45},    {GAME_MODE_CHAMPIONSHIP, 46}, {GAME_MODE_PRACTICE, 50},
        {GAME_MODE_STUNT_ARENA, 51},   {GAME_MODE_FRONTEND, -1},     {GAME_MODE_INTRO, -1},
        {GAME_MODE_DEMO, 281},         {13, -1}, {14, -1}, {15, -1},  {GAME_MODE_EDITOR, -1},
        {GAME_MODE_TEST_DRIVE, -1},    {18, -1},                     {-1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(GetGameModeTitleId(c.mode), c.textId) << "mode " << c.mode;
}

TEST(SessionState, PhysicsModeTextsAndTheBattleTagMenu) {
    // Both tables hold consecutive text ids in mode order: mode 2 needs title 143 and description
    // 199.
    for (int32_t mode = 0; mode < PHYSICS_MODE_COUNT; mode++) {
        EXPECT_EQ(gPhysicsModeTitleIds[mode], 141 + mode);
        EXPECT_EQ(gPhysicsModeDescriptionIds[mode], 197 + mode);
    }
    // Battle Tag offers no Rireza RA: a stored 3 shows as Console there only.
    EXPECT_EQ(GetShownPhysicsMode(PHYSICS_MODE_RIREZA, GAME_MODE_BATTLE_TAG), PHYSICS_MODE_CONSOLE);
    // The next two checks show that the substitution needs both the mode and the game mode to
    // match; otherwise the stored value comes back unchanged.
    EXPECT_EQ(GetShownPhysicsMode(PHYSICS_MODE_RIREZA, GAME_MODE_SINGLE_RACE), PHYSICS_MODE_RIREZA);
    EXPECT_EQ(GetShownPhysicsMode(PHYSICS_MODE_SIMULATION, GAME_MODE_BATTLE_TAG), PHYSICS_MODE_SIMULATION);
}

} // namespace
