// The split-screen session: joining and taking over devices, the join page's
// per-player work and countdown, the set-up pages' limits and leaving.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../frontend/menu/menu_fixture.h"
#include "frontend/menu_checks.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/in_game_menu.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "physics/player_slots.h"
#include "race/split_engine.h"
#include "race/split_screen.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

// The sound number that the name entry test expects after a character has been accepted.
constexpr int32_t kSoundType = 18;

// Fixture for the split session with a small made-up car catalogue. Most tests open a session with
// Join, feed it one frame of input per call through JoinFrame, and check the global player, menu
// and race state. SetUp saves the menu's choices and the car tables, and TearDown restores them
// after the session has been reset.
class SplitSessionTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        cars_.assign(6, CAR_INFO{});
        // Cars 0 and 3 have rating 0, cars 1 and 4 rating 1, and cars 2 and 5 rating 2. The rating
        // tests further down count on this layout.
        for (size_t i = 0; i < cars_.size(); ++i) cars_[i].rating = int32_t(i % 3);   // ratings 0, 1, 2 only
        savedInfo_ = gCarInfo;
        savedCount_ = gCarCount;
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        savedInstalled_ = gCarInstalled;
        // The installed flags and the skin sets have one entry per car and must stay the same
        // length as cars_.
        gCarInstalled.assign(cars_.size(), 1);
        savedSkins_ = gCarSkins;
        gCarSkins.assign(cars_.size(), CAR_SKIN_SET{});
        // Three skins per car give the indices 0 to 2, so stepping left from skin 0 ends on 2.
        for (CAR_SKIN_SET& set : gCarSkins) set.names = {"Default", "Blue", "Red"};
        savedOptions_ = gMenuRaceOptions;
        std::memcpy(savedPlayers_, gLocalPlayers, sizeof savedPlayers_);
        savedCar_ = gSelectedCar;
        savedSettings_ = gPlayerSettings;
        savedRequested_ = gRaceRequested;
        savedRace_ = gSplitRaceActive;
        savedMenuPlayer_ = gMenuPlayer;
        // gSelectedCar is player 1's car. The other players keep theirs in gLocalPlayers.
        gSelectedCar = 1;
        std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "Ann");
        InitSplitMenuPages();
        gSplitGameMode = GAME_MODE_SINGLE_RACE;
        gSplitBotCount = 0;
        gSplitTimeLimit = 30;
    }
    void TearDown() override {
        // The reset comes before the restores, so whatever it writes to the saved globals is
        // overwritten with their old values.
        ResetSplitSession();
        gMenuPlayer = savedMenuPlayer_;
        gSplitRaceActive = savedRace_;
        gRaceRequested = savedRequested_;
        gPlayerSettings = savedSettings_;
        gSelectedCar = savedCar_;
        std::memcpy(gLocalPlayers, savedPlayers_, sizeof savedPlayers_);
        gMenuRaceOptions = savedOptions_;
        gCarSkins = savedSkins_;
        gCarInstalled = savedInstalled_;
        gCarCount = savedCount_;
        gCarInfo = savedInfo_;
        MenuTest::TearDown();
    }

    // A session with joined players: device ids as given, every one connected.
    void Join(std::initializer_list<uint64_t> devices, int32_t state) {
        ResetSplitSession();
        // Both flags must be set before the loop: without a set-up session, or with joining
        // closed, AssignSplitPlayerSlot returns -1 and adds nobody.
        gSplitSetupActive = 1;
        gSplitJoinOpen = 1;
        for (uint64_t device : devices) AssignSplitPlayerSlot(device);
        // A newly joined player starts in SPLIT_STATE_JOINED, so the wanted state is written after
        // the joins.
        for (int32_t i = 0; i < gSplitPlayerCount; ++i) gSplitPlayers[i].state = state;
    }
    // The join page shown and at rest, so that its per-player work runs.
    void ShowJoinPage() {
        gMenu.currentPage = gMenu.requestedPage = &gSplitJoinPage;
        // Typed keys are taken while the join page is the current page. Page and slide state are
        // set by hand here, which saves running the menu's opening frames.
        gMenu.slideState = MENU_SLIDE_REST;
    }
    // One join-page frame with the given action of each player (-1 none).
    void JoinFrame(std::vector<int32_t> actions) {
        // Every input is cleared first, so players missing from the list do nothing and
        // JoinFrame({}) is a frame without a press.
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        for (size_t i = 0; i < actions.size(); ++i) gLocalInputs[i].menuAction = actions[i];
        UpdateSplitJoinPlayers();
    }

    std::vector<CAR_INFO> cars_;
    CAR_INFO* savedInfo_ = nullptr;
    int32_t savedCount_ = 0;
    std::vector<uint8_t> savedInstalled_;
    std::vector<CAR_SKIN_SET> savedSkins_;
    MENU_RACE_OPTIONS savedOptions_{};
    LOCAL_PLAYER_RECORD savedPlayers_[4]{};
    int32_t savedCar_ = 0, savedRequested_ = 0, savedMenuPlayer_ = 0;
    uint8_t savedRace_ = 0;
    PLAYER_SETTINGS_VALUES savedSettings_{};
};

TEST_F(SplitSessionTest, JoinPressesTakeNewPlayersUntilFourAndNothingMore) {
    EXPECT_EQ(AssignSplitPlayerSlot(5), -1) << "no session";
    EXPECT_EQ(gSplitPlayerCount, 0);
    gSplitSetupActive = 1;
    EXPECT_EQ(AssignSplitPlayerSlot(5), -1) << "joining closed";
    gSplitJoinOpen = 1;
    // A device that has already joined gets its own player back and the count stays the same, as
    // the second presses of 5 and 0 show. Device 0 is the keyboard and a valid id, not an empty
    // slot. Device 9 finds four players and is turned away.
    const struct {
        uint64_t device;
        int32_t player, count;
    } steps[] = {{5, 0, 1}, {0, 1, 2}, {5, 0, 2}, {0, 1, 2}, {7, 2, 3}, {8, 3, 4}, {9, -1, 4}};
    for (const auto& s : steps) {
        EXPECT_EQ(AssignSplitPlayerSlot(s.device), s.player) << s.device;
        EXPECT_EQ(gSplitPlayerCount, s.count) << s.device;
    }
    const uint64_t expected[4] = {5, 0, 7, 8};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gSplitDeviceIds[i], expected[i]);
        EXPECT_EQ(gSplitConnected[i], 1);
        EXPECT_EQ(gSplitPlayers[i].state, SPLIT_STATE_JOINED);
    }
}

TEST_F(SplitSessionTest, ALostPadIsTakenOverWithItsPlayersNameCarSkinAndWins) {
    Join({0, 5, 7}, SPLIT_STATE_CAR);
    // Joining is closed to show that taking over a lost player does not need it, unlike joining as
    // a new one.
    gSplitJoinOpen = 0;
    // The record holds 3 wins and skin 2, the values that must still be there after the takeover.
    gSplitPlayers[2] = {SPLIT_STATE_READY, 3, 2, 1, 4, 1};
    std::snprintf(gLocalPlayers[2].name, sizeof gLocalPlayers[2].name, "Cleo");
    gLocalPlayers[2].car = 4;
    gSplitConnected[2] = 0;
    // Device 9 replaces the lost device 7 in slot 2. Only the device id and the connected flag
    // change hands, and no fourth player appears.
    EXPECT_EQ(AssignSplitPlayerSlot(9), 2);
    EXPECT_EQ(gSplitDeviceIds[2], 9u);
    EXPECT_EQ(gSplitConnected[2], 1);
    EXPECT_EQ(gSplitPlayers[2].wins, 3u);
    EXPECT_EQ(gSplitPlayers[2].skin, 2);
    EXPECT_STREQ(gLocalPlayers[2].name, "Cleo");
    EXPECT_EQ(gLocalPlayers[2].car, 4);
    EXPECT_EQ(gSplitPlayerCount, 3);
}

TEST_F(SplitSessionTest, TheKeyboardPlayerAndAPlayerWithoutDeviceAreNeverTakenOver) {
    const struct {
        const char* name;
        uint64_t device;
    } cases[] = {{"keyboard", SPLIT_KEYBOARD}, {"no device", SPLIT_NO_DEVICE}};
    // Even when marked as not connected, neither kind of player gives up its slot. Device 9
    // becomes player 2 while joining is open, and once it is closed device 11 finds no place at
    // all.
    for (const auto& c : cases) {
        Join({c.device}, SPLIT_STATE_CAR);
        gSplitConnected[0] = 0;
        EXPECT_EQ(AssignSplitPlayerSlot(9), 1) << c.name << ": the pad joins as a new player";
        EXPECT_EQ(gSplitDeviceIds[0], c.device) << c.name;
        gSplitJoinOpen = 0;
        EXPECT_EQ(AssignSplitPlayerSlot(11), -1) << c.name;
    }
}

TEST_F(SplitSessionTest, OnScreenKeyboardCursorWrapsAcrossRowsAndEnds) {
    // The 30 keys stand in rows of ten and the cursor wraps around the whole set. Left from 0
    // gives 29, and down from 25 gives 35, which wraps to 5.
    const struct {
        int32_t from, action, to;
    } cases[] = {{0, MENU_LEFT, 29},  {29, MENU_RIGHT, 0}, {5, MENU_UP, 25},   {25, MENU_DOWN, 5},
                 {12, MENU_DOWN, 22}, {22, MENU_UP, 12},  {9, MENU_RIGHT, 10}, {10, MENU_LEFT, 9}};
    // Device 0 makes player 1 the keyboard player and device 5 makes player 2 a pad player, so
    // only the second one moves a cursor.
    Join({0, 5}, SPLIT_STATE_NAME);
    for (const auto& c : cases) {
        gSplitPlayers[1].keyboardCursor = c.from;
        JoinFrame({-1, c.action});
        EXPECT_EQ(gSplitPlayers[1].keyboardCursor, c.to) << c.from << " action " << c.action;
        EXPECT_EQ(gSplitPlayers[0].keyboardCursor, SPLIT_KEY_OK) << "the keyboard player has no cursor";
    }
}

TEST_F(SplitSessionTest, PadNameEntryTypesDeletesAndTogglesCase) {
    Join({0, 5}, SPLIT_STATE_NAME);
    gLocalPlayers[1].name[0] = '\0';
    TakeSounds();
    // Confirm types the key under the cursor, so key 2 gives C. Y switches the case and leaves the
    // name alone, after which key 0 gives a small a. X deletes the last character wherever the
    // cursor stands, just as the DEL key does.
    const struct {
        int32_t cursor, action;
        const char* name;
    } steps[] = {{2, MENU_CONFIRM, "C"},           {2, MENU_Y, "C"},  {0, MENU_CONFIRM, "Ca"},
                 {SPLIT_KEY_SPACE, MENU_CONFIRM, "Ca "}, {SPLIT_KEY_ZERO, MENU_CONFIRM, "Ca 0"},
                 {SPLIT_KEY_DEL, MENU_CONFIRM, "Ca "},   {0, MENU_X, "Ca"}};
    for (const auto& s : steps) {
        gSplitPlayers[1].keyboardCursor = s.cursor;
        JoinFrame({-1, s.action});
        EXPECT_STREQ(gLocalPlayers[1].name, s.name);
    }
    EXPECT_EQ(gSplitPlayers[1].lowerCase, 1);
    // The OK key types nothing. It ends the name entry and moves the player on to the car choice.
    gSplitPlayers[1].keyboardCursor = SPLIT_KEY_OK;
    JoinFrame({-1, MENU_CONFIRM});
    EXPECT_EQ(gSplitPlayers[1].state, SPLIT_STATE_CAR);
}

TEST_F(SplitSessionTest, AFullNameTakesNoMoreAndPlaysNoSound) {
    Join({0, 5}, SPLIT_STATE_NAME);
    // Fourteen letters leave room for one more, as a name holds 15 characters. The O fits and the
    // P is dropped.
    std::snprintf(gLocalPlayers[1].name, sizeof gLocalPlayers[1].name, "ABCDEFGHIJKLMN");
    // TakeSounds returns the sounds played since its last call and forgets them. Calling it here
    // discards the earlier ones, so the next check sees this edit alone.
    TakeSounds();
    EditSplitPlayerName(1, 'O');
    EXPECT_STREQ(gLocalPlayers[1].name, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{kSoundType});
    EditSplitPlayerName(1, 'P');
    EXPECT_STREQ(gLocalPlayers[1].name, "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(TakeSounds().empty());
    // Code 8 removes the last character and code 1 empties the whole name.
    EditSplitPlayerName(1, 8);
    EXPECT_STREQ(gLocalPlayers[1].name, "ABCDEFGHIJKLMN");
    EditSplitPlayerName(1, 1);
    EXPECT_STREQ(gLocalPlayers[1].name, "");
    TakeSounds();
    EditSplitPlayerName(1, 8);
    EXPECT_TRUE(TakeSounds().empty()) << "deleting from an empty name changes nothing";
}

TEST_F(SplitSessionTest, TypedKeysReachOnlyTheKeyboardPlayerWhileTheJoinPageIsUp) {
    // The keyboard, device 0, joins second here, so the typed keys must go to player index 1 and
    // not to the first player.
    Join({5, 0, 7}, SPLIT_STATE_NAME);
    std::snprintf(gLocalPlayers[1].name, sizeof gLocalPlayers[1].name, "Player2");
    std::snprintf(gLocalPlayers[2].name, sizeof gLocalPlayers[2].name, "Player3");
    EXPECT_FALSE(IsSplitKeyboardNameEntryActive()) << "the join page is not shown";
    // With the join page not yet shown, the key is dropped and the name stays as it was.
    RouteKeyToSplitNameEntry('Z');
    EXPECT_STREQ(gLocalPlayers[1].name, "Player2");
    ShowJoinPage();
    EXPECT_TRUE(IsSplitKeyboardNameEntryActive());
    // Code 1 first empties the default name, so the K stands alone instead of following Player2.
    RouteKeyToSplitNameEntry(1);
    RouteKeyToSplitNameEntry('K');
    EXPECT_STREQ(gLocalPlayers[1].name, "K");
    EXPECT_STREQ(gLocalPlayers[0].name, "Ann");
    EXPECT_STREQ(gLocalPlayers[2].name, "Player3");
    gSplitPlayers[1].state = SPLIT_STATE_CAR;
    EXPECT_FALSE(IsSplitKeyboardNameEntryActive()) << "the keyboard player has finished the name";
}

TEST_F(SplitSessionTest, FinishingAnEmptyNameNamesThePlayerAndFixesTheCar) {
    Join({0, 5}, SPLIT_STATE_NAME);
    gLocalPlayers[1].name[0] = '\0';
    // The session asks for rating 2 while the player holds car 0 with rating 0. The search goes
    // forward past car 1, with rating 1, and stops at car 2. Skin and confirmation belonged to the
    // old car, so both go back to 0.
    gSplitCarRating = 2;
    gLocalPlayers[1].car = 0;   // rating 0
    gSplitPlayers[1].skin = 2;
    gSplitPlayers[1].carConfirmed = 1;
    FinishSplitNameEntry(1);
    // The default name uses the player's number counted from 1, so index 1 becomes Player2.
    EXPECT_STREQ(gLocalPlayers[1].name, "Player2");
    EXPECT_EQ(gLocalPlayers[1].car, 2) << "the next car of the rating";
    EXPECT_EQ(gSplitPlayers[1].skin, 0);
    EXPECT_EQ(gSplitPlayers[1].carConfirmed, 0);
    EXPECT_EQ(gSplitPlayers[1].state, SPLIT_STATE_CAR);
}

TEST_F(SplitSessionTest, CarChoiceChangesTheCarThenTheSkinThenIsReady) {
    Join({0, 5}, SPLIT_STATE_CAR);
    gLocalPlayers[1].car = 1;
    // Before the car is confirmed, left and right change the car, which resets the skin, and down
    // changes the skin. After the first confirm, left changes the skin instead, here from 0 round
    // to 2. A second confirm makes the player ready, and X takes the confirmation back without
    // losing the skin, from the ready state as well.
    const struct {
        int32_t action, car, skin, confirmed, state;
    } steps[] = {{MENU_RIGHT, 2, 0, 0, SPLIT_STATE_CAR}, {MENU_DOWN, 2, 1, 0, SPLIT_STATE_CAR},
                 {MENU_LEFT, 1, 0, 0, SPLIT_STATE_CAR},  {MENU_CONFIRM, 1, 0, 1, SPLIT_STATE_CAR},
                 {MENU_LEFT, 1, 2, 1, SPLIT_STATE_CAR},  {MENU_X, 1, 2, 0, SPLIT_STATE_CAR},
                 {MENU_CONFIRM, 1, 2, 1, SPLIT_STATE_CAR}, {MENU_CONFIRM, 1, 2, 1, SPLIT_STATE_READY},
                 {MENU_X, 1, 2, 0, SPLIT_STATE_CAR}};
    for (const auto& s : steps) {
        JoinFrame({-1, s.action});
        EXPECT_EQ(gLocalPlayers[1].car, s.car) << s.action;
        EXPECT_EQ(gSplitPlayers[1].skin, s.skin) << s.action;
        EXPECT_EQ(gSplitPlayers[1].carConfirmed, s.confirmed) << s.action;
        EXPECT_EQ(gSplitPlayers[1].state, s.state) << s.action;
    }
    EXPECT_EQ(gSelectedCar, 1) << "player 1's car is untouched";
}

TEST_F(SplitSessionTest, ReadyCountdownNeedsTwoConnectedReadyPlayersAndRestarts) {
    // Quarter seconds add up exactly in floating point, so four frames make exactly the one second
    // that starts the race.
    gFrameDt = 0.25f;
    Join({0}, SPLIT_STATE_READY);
    // Eight frames are two seconds, twice the time needed, so the timer staying at zero is not a
    // matter of waiting too briefly.
    for (int k = 0; k < 8; ++k) JoinFrame({});
    EXPECT_EQ(gSplitReadyTimer, 0.0f) << "one player alone never starts";
    EXPECT_EQ(gRaceRequested, savedRequested_);

    Join({0, 5}, SPLIT_STATE_READY);
    JoinFrame({});
    JoinFrame({});
    EXPECT_FLOAT_EQ(gSplitReadyTimer, 0.5f);
    // X takes player 2 out of the ready state, and the half second already counted is thrown away,
    // not paused.
    JoinFrame({-1, MENU_X});   // player 2 back to car choice
    EXPECT_EQ(gSplitReadyTimer, 0.0f);
    gSplitPlayers[1].state = SPLIT_STATE_READY;
    // This frame gets the countdown going again, so the zero after the lost pad is a real reset.
    JoinFrame({});
    gSplitConnected[1] = 0;
    JoinFrame({});
    EXPECT_EQ(gSplitReadyTimer, 0.0f) << "a lost pad stops the countdown";
    gSplitConnected[1] = 1;
    // Three frames bring the timer to 0.75, still short of the start. The single frame after the
    // check completes the second.
    for (int k = 0; k < 3; ++k) JoinFrame({});
    EXPECT_EQ(gSplitRaceActive, 0);
    JoinFrame({});
    EXPECT_EQ(gSplitRaceActive, 1) << "one second of everyone ready starts the race";
    EXPECT_EQ(gRaceRequested, 1);
    // The car count covers the two players, as this session has no bots.
    EXPECT_EQ(gMenuRaceOptions.cars, 2);
    // Joining closes with the start, so a new device can no longer add a player.
    EXPECT_EQ(gSplitJoinOpen, 0);
}

TEST_F(SplitSessionTest, SettingsRowsStopAtTheirLimits) {
    // Each case writes the start value through the pointer and steps the row more often than its
    // range allows, so the end value is the limit itself. Logical row 0 is the time or the laps,
    // depending on the mode, and row 1 the bots. Bots and players share 16 places: 3 players leave
    // 13 bots. A single player still gets no more than 14.
    const struct {
        const char* name;
        int32_t mode, players, logical, start, step, steps;
        int32_t* value;
        int32_t expected;
    } cases[] = {
        {"stunt time up", GAME_MODE_STUNT_ARENA, 2, 0, 30, +1, 20, &gSplitTimeLimit, 300},
        {"stunt time down", GAME_MODE_STUNT_ARENA, 2, 0, 90, -1, 5, &gSplitTimeLimit, 30},
        {"battle time up", GAME_MODE_BATTLE_TAG, 2, 0, 30, +1, 40, &gSplitTimeLimit, 600},
        {"battle time down", GAME_MODE_BATTLE_TAG, 2, 0, 600, -1, 40, &gSplitTimeLimit, 30},
        {"laps up", GAME_MODE_SINGLE_RACE, 2, 0, 5, +1, 30, &gMenuRaceOptions.laps, 20},
        {"laps down", GAME_MODE_SINGLE_RACE, 2, 0, 5, -1, 30, &gMenuRaceOptions.laps, 1},
        {"bots of 2", GAME_MODE_SINGLE_RACE, 2, 1, 0, +1, 30, &gSplitBotCount, 14},
        {"bots of 3", GAME_MODE_SINGLE_RACE, 3, 1, 0, +1, 30, &gSplitBotCount, 13},
        {"bots of 4", GAME_MODE_SINGLE_RACE, 4, 1, 0, +1, 30, &gSplitBotCount, 12},
        {"bots of 1", GAME_MODE_SINGLE_RACE, 1, 1, 0, +1, 30, &gSplitBotCount, 14},
        {"bots down", GAME_MODE_SINGLE_RACE, 2, 1, 3, -1, 10, &gSplitBotCount, 0},
    };
    for (const auto& c : cases) {
        gSplitGameMode = c.mode;
        gSplitPlayerCount = c.players;
        *c.value = c.start;
        for (int32_t k = 0; k < c.steps; ++k) StepSplitSetting(c.logical, c.step);
        EXPECT_EQ(*c.value, c.expected) << c.name;
    }
    // Stunt time goes in steps of 30.
    gSplitGameMode = GAME_MODE_STUNT_ARENA;
    gSplitTimeLimit = 30;
    StepSplitSetting(0, +1);
    EXPECT_EQ(gSplitTimeLimit, 60);
    // In a championship the bots are on (8 minus the players) or off.
    gSplitGameMode = GAME_MODE_CHAMPIONSHIP;
    gSplitPlayerCount = 3;
    gSplitBotCount = 0;
    StepSplitSetting(1, +1);
    EXPECT_EQ(gSplitBotCount, 5);
    StepSplitSetting(1, -1);
    EXPECT_EQ(gSplitBotCount, 0);
}

TEST_F(SplitSessionTest, ARatingNoCarHasIsNotTaken) {
    gSplitGameMode = GAME_MODE_SINGLE_RACE;
    gSplitCarRating = 1;
    StepSplitSetting(4, +1);
    EXPECT_EQ(gSplitCarRating, 2);
    StepSplitSetting(4, +1);
    EXPECT_EQ(gSplitCarRating, 2) << "no car has rating 3";
    StepSplitSetting(4, -1);
    EXPECT_EQ(gSplitCarRating, 1);
    StepSplitSetting(4, -1);
    StepSplitSetting(4, -1);
    // From 1 the two steps pass 0 and end at -1, which is accepted although no car has that
    // rating.
    EXPECT_EQ(gSplitCarRating, -1);
    // With bots on, a rating whose cars none may drive as CPU cars is not taken.
    for (int32_t car = 0; car < gCarCount; ++car)
        if (cars_[car].rating == 0) GetCarInfoExt(car)->cpuSelectable = 0;
    // Cars 0 and 3, the ones with rating 0, can no longer be CPU cars. The step from -1 to 0 is
    // therefore refused while bots are wanted, and accepted in Stunt Arena.
    gSplitBotCount = 2;
    StepSplitSetting(4, +1);
    EXPECT_EQ(gSplitCarRating, -1);
    gSplitGameMode = GAME_MODE_STUNT_ARENA;
    StepSplitSetting(4, +1);
    EXPECT_EQ(gSplitCarRating, 0) << "Stunt Arena has no bots";
    // The fixture does not restore these flags, so they are set back here for the tests that
    // follow.
    for (int32_t car = 0; car < gCarCount; ++car) GetCarInfoExt(car)->cpuSelectable = 1;
}

TEST_F(SplitSessionTest, SettingsPageRowsFollowTheMode) {
    // A logical row is the number that StepSplitSetting takes, whatever the row's position on the
    // page. Battle Tag leaves out row 3, a championship row 0, and Stunt Arena rows 1 and 2, so
    // the second row shown in Stunt Arena is logical row 3.
    const struct {
        int32_t mode, rows;
        std::vector<int32_t> logical;
    } cases[] = {{GAME_MODE_SINGLE_RACE, 7, {0, 1, 2, 3, 4, 5, 6}},
                 {GAME_MODE_BATTLE_TAG, 6, {0, 1, 2, 4, 5, 6}},
                 {GAME_MODE_CHAMPIONSHIP, 6, {1, 2, 3, 4, 5, 6}},
                 {GAME_MODE_STUNT_ARENA, 5, {0, 3, 4, 5, 6}}};
    for (const auto& c : cases) {
        gSplitGameMode = c.mode;
        // The menu is set up anew for each mode, so that the page builds its rows for that mode.
        InitMenu(gMenu);
        ShowMenu(&gSplitSettingsPage);
        SettleMenu();
        EXPECT_EQ(GetSplitSettingsRowCount(), c.rows);
        ASSERT_EQ(gMenu.rowCount, c.rows) << c.mode;
        for (int32_t k = 0; k < c.rows; ++k) EXPECT_EQ(GetSplitSettingsLogicalRow(k), c.logical[k]) << c.mode;
    }
}

TEST_F(SplitSessionTest, LeavingRestoresTheMenusChoicesAndHudColourExactly) {
    // The values here differ from those the session writes further down, so a value that was not
    // restored shows up in the comparison.
    gMenuRaceOptions.track = 7;
    gMenuRaceOptions.laps = 4;
    gMenuRaceOptions.cars = 9;
    gMenuRaceOptions.pickups = 0;
    gPlayerSettings.hud_color = 5;
    gPlayerSettings.mode = 3;
    std::snprintf(gLocalPlayers[2].name, sizeof gLocalPlayers[2].name, "Zed");
    gLocalPlayers[3].car = 5;
    // The copies are taken before BeginSplitSession, because that call already changes the player
    // records: Zed becomes Player3, and player 4's car 5 is replaced by the selected car.
    const MENU_RACE_OPTIONS options = gMenuRaceOptions;
    LOCAL_PLAYER_RECORD players[4];
    std::memcpy(players, gLocalPlayers, sizeof players);
    const int32_t car = gSelectedCar;

    BeginSplitSession();
    EXPECT_EQ(gSplitSetupActive, 1);
    EXPECT_EQ(gSplitPlayerCount, 1);
    EXPECT_EQ(gSplitPlayers[0].state, SPLIT_STATE_NAME);
    EXPECT_STREQ(gLocalPlayers[2].name, "Player3");
    EXPECT_EQ(gLocalPlayers[3].car, car);
    EXPECT_EQ(gMenu.requestedPage, &gSplitDifficultyPage);

    // The session changes everything the backup holds.
    gMenuRaceOptions.track = 15;
    gMenuRaceOptions.laps = 19;
    gMenuRaceOptions.cars = 4;
    gMenuRaceOptions.pickups = 1;
    gPlayerSettings.hud_color = 1;
    gPlayerSettings.mode = 0;
    std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "Other");
    gSelectedCar = 4;
    gSplitPlayers[0].wins = 2;

    gMenu.currentPage = gMenu.requestedPage = &gSplitLeavePage;
    // Row 1 of the leave page is the one that really leaves. The page is put in place by hand, so
    // the handler can be called without running menu frames.
    gSplitLeavePage.cursor = 1;
    gMenu.currentRow = nullptr;
    EXPECT_EQ(HandleSplitLeaveInput(&gMenu, MENU_HANDLER_SELECT), 1);
    // Comparing whole records byte for byte also covers the fields that this test does not set.
    EXPECT_EQ(std::memcmp(&gMenuRaceOptions, &options, sizeof options), 0);
    EXPECT_EQ(std::memcmp(gLocalPlayers, players, sizeof players), 0);
    EXPECT_EQ(gSelectedCar, car);
    EXPECT_EQ(gPlayerSettings.hud_color, 5);
    EXPECT_EQ(gPlayerSettings.mode, 3);
    EXPECT_EQ(gSplitSetupActive, 0);
    // Wins belong to the session and are dropped with it. They are not part of what is restored.
    EXPECT_EQ(gSplitPlayers[0].wins, 0u);
    EXPECT_EQ(gSplitPlayerCount, 0);
    gCurrentStateEngine = nullptr;
}

TEST_F(SplitSessionTest, PlayerIndexIsZeroOutsideASplitRaceOrForAnUnknownSlot) {
    // Made-up addresses are enough, because the lookup compares the pointers and does not follow
    // them. A lookup that read the slot would crash here.
    PLAYER_SLOT* slots[3] = {reinterpret_cast<PLAYER_SLOT*>(0x10), reinterpret_cast<PLAYER_SLOT*>(0x20),
                             reinterpret_cast<PLAYER_SLOT*>(0x30)};
    gSplitPlayerCars[0] = slots[0];
    gSplitPlayerCars[1] = slots[1];
    gSplitRaceActive = 0;
    EXPECT_EQ(GetSplitPlayerIndex(slots[1]), 0);
    gSplitRaceActive = 1;
    EXPECT_EQ(GetSplitPlayerIndex(slots[1]), 1);
    // An unknown slot gives 0, the same as player 1, so callers cannot tell the two apart by the
    // result.
    EXPECT_EQ(GetSplitPlayerIndex(slots[2]), 0);
    // The made-up addresses must be gone before other code takes them for real cars.
    gSplitPlayerCars[0] = gSplitPlayerCars[1] = nullptr;
}

TEST_F(SplitSessionTest, ReturningAfterARaceSendsEveryoneToCarChoice) {
    Join({0, 5}, SPLIT_STATE_READY);
    gSplitRaceActive = 1;
    // With a podium waiting, the first call leaves the players and the engine as they are. The
    // return to the menus happens on the second call, after the flag has been cleared.
    gPodiumPending = true;
    ReturnToSplitScreenMenu();
    EXPECT_EQ(gSplitPlayers[0].state, SPLIT_STATE_READY) << "the podium runs first";
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    gPodiumPending = false;
    ReturnToSplitScreenMenu();
    EXPECT_EQ(gSplitRaceActive, 0);
    EXPECT_EQ(gSplitPlayers[0].state, SPLIT_STATE_CAR);
    EXPECT_EQ(gSplitPlayers[1].state, SPLIT_STATE_CAR);
    EXPECT_EQ(gCurrentStateEngine, &gSplitEngine);
    EXPECT_EQ(gSplitEngine.state, SPLIT_ENGINE_MENUS);
    EXPECT_EQ(gMenu.requestedPage, &gSplitGameModePage);
    gCurrentStateEngine = nullptr;
}

TEST_F(SplitSessionTest, RaceSetupPutsThePlayersFirstThenTheBots) {
    // This fixture does not save gRaceSetup, so the test keeps its own copy and puts it back at
    // the end.
    const RACE_SETUP savedSetup = gRaceSetup;
    Join({0, 5, 7}, SPLIT_STATE_READY);
    gSplitRaceActive = 1;
    // Two players share car 4, which is allowed: the entries must keep the chosen cars as they
    // are.
    const int32_t cars[3] = {1, 4, 4};
    for (int32_t i = 0; i < 3; ++i) SplitPlayerCar(i) = cars[i];
    std::snprintf(gLocalPlayers[1].name, sizeof gLocalPlayers[1].name, "Bea");
    gSplitPlayers[2].skin = 2;
    // Distinct names are needed because a CPU entry is checked against the name of the car it
    // drives.
    for (size_t i = 0; i < cars_.size(); ++i) std::snprintf(cars_[i].name, sizeof cars_[i].name, "Car %d", int(i));
    gMenuRaceOptions.track = 0;
    gMenuRaceOptions.laps = 6;
    gMenuRaceOptions.pickups = 1;
    // The lap option of 6 applies to the race. Battle Tag gets 0 and Stunt Arena -1, and Stunt
    // Arena also turns off pickups although the option is on. The entries are the 3 players plus
    // the bots, and asking for 40 bots fills the grid to 16.
    const struct {
        int32_t mode, bots, sessionMode, laps, pickups, entries;
    } cases[] = {{GAME_MODE_SINGLE_RACE, 2, GAME_MODE_SINGLE_RACE, 6, 1, 5},
                 {GAME_MODE_BATTLE_TAG, 1, GAME_MODE_BATTLE_TAG, 0, 1, 4},
                 {GAME_MODE_STUNT_ARENA, 0, GAME_MODE_STUNT_ARENA, -1, 0, 3},
                 {GAME_MODE_SINGLE_RACE, 40, GAME_MODE_SINGLE_RACE, 6, 1, 16}};
    for (const auto& c : cases) {
        gSplitGameMode = c.mode;
        gSplitBotCount = c.bots;
        // Set to 0 on each pass, so that a 1 afterwards can come from SetupSplitRace alone.
        gSplitCarCollision = 0;
        SetupSplitRace();
        EXPECT_EQ(gSession.gameMode, c.sessionMode) << c.mode;
        EXPECT_EQ(gRaceSetup.gameMode, c.sessionMode) << c.mode;
        EXPECT_EQ(gRaceSetup.laps, c.laps) << c.mode;
        EXPECT_EQ(gRaceSetup.pickups, c.pickups) << c.mode;
        EXPECT_EQ(gRaceSetup.humanCount, 3) << c.mode;
        ASSERT_EQ(gRaceSetup.entryCount, c.entries) << c.mode;
        EXPECT_EQ(gSplitCarCollision, c.mode == GAME_MODE_BATTLE_TAG ? 1 : 0) << "Battle Tag always collides";
        for (int32_t i = 0; i < 3; ++i) {
            const GRID_ENTRY& entry = gRaceSetup.entries[i];
            EXPECT_EQ(entry.kind, GRID_KIND_HUMAN);
            EXPECT_EQ(entry.car, cars[i]);
            EXPECT_STREQ(entry.name, SplitPlayerName(i));
            EXPECT_EQ(entry.skin, gSplitPlayers[i].skin);
            EXPECT_EQ(entry.controlSource, CONTROL_SOURCE_LOCAL);
            // With 5 entries the players get grid slots 2 to 4, which leaves slots 0 and 1 at the
            // front to the bots.
            EXPECT_GE(entry.gridSlot, c.entries - 3) << "the players start at the back";
        }
        for (int32_t k = 3; k < c.entries; ++k) {
            const GRID_ENTRY& entry = gRaceSetup.entries[k];
            EXPECT_EQ(entry.kind, GRID_KIND_CPU);
            EXPECT_EQ(entry.controlSource, CONTROL_SOURCE_NONE);
            EXPECT_STREQ(entry.name, cars_[entry.car].name);
        }
    }
    EXPECT_EQ(gSplitBotCount, 13) << "three players leave room for 13 bots";
    // A rating the bots must keep: every CPU car has it.
    gSplitGameMode = GAME_MODE_SINGLE_RACE;
    // Three players and four bots make 7 entries. Only cars 2 and 5 have rating 2, so the four
    // bots have to share these two cars.
    gSplitBotCount = 4;
    gSplitCarRating = 2;
    SetupSplitRace();
    ASSERT_EQ(gRaceSetup.entryCount, 7);
    for (int32_t k = 3; k < 7; ++k) EXPECT_EQ(cars_[gRaceSetup.entries[k].car].rating, 2);
    gRaceSetup = savedSetup;
}

TEST_F(SplitSessionTest, AnyPlayerPausesAndALostPadKeepsTheRaceStopped) {
    Join({0, 5}, SPLIT_STATE_READY);
    // Bare slots on the stack are enough for pausing. The global car pointers lead to them and
    // must be cleared before the test returns.
    PLAYER_SLOT slots[2]{};
    std::snprintf(slots[1].playerName, sizeof slots[1].playerName, "Bea");
    gSplitPlayerCars[0] = &slots[0];
    gSplitPlayerCars[1] = &slots[1];
    gSplitRaceActive = 1;
    gSplitRaceOver = 0;
    gSession.paused = 0;
    for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
    UpdateSplitRace();
    EXPECT_EQ(gSession.paused, 0) << "nobody asked";

    // Player 2 presses Start, so the title must carry that player's name and the pause menu must
    // listen to index 1 instead of player 1.
    gLocalInputs[1].menuAction = MENU_START;
    UpdateSplitRace();
    EXPECT_EQ(gSession.paused, 1);
    EXPECT_EQ(std::wstring(gSplitPauseTitle), L"Bea paused the game");
    EXPECT_EQ(gSplitMenuPlayer, 1) << "the player who paused has the menu";
    EXPECT_EQ(gLocalInputs[1].menuAction, -1) << "the press is used up";
    EXPECT_EQ(gCurrentStateEngine, &gSplitEngine);
    EXPECT_EQ(gSplitEngine.state, SPLIT_ENGINE_PAUSED);
    EXPECT_EQ(gMenu.requestedPage, &gSplitPausePage);

    // With a pad missing the race cannot be resumed.
    gMenu.currentPage = &gSplitPausePage;
    // Row 0 resumes the race. With a pad missing the handler still reports the key as handled, but
    // the session stays paused.
    gSplitPausePage.cursor = 0;
    gSplitConnected[1] = 0;
    EXPECT_EQ(HandleSplitPauseInput(&gMenu, MENU_HANDLER_SELECT), 1);
    EXPECT_EQ(gSession.paused, 1);
    gSplitConnected[1] = 1;
    // Back resumes just as row 0 does, now that both pads are there. It also gives the menu back
    // to player 1 and drops the engine.
    EXPECT_EQ(HandleSplitPauseInput(&gMenu, MENU_HANDLER_BACK), 1);
    EXPECT_EQ(gSession.paused, 0);
    EXPECT_EQ(gSplitMenuPlayer, 0);
    EXPECT_EQ(gCurrentStateEngine, nullptr);

    // A lost pad pauses at once; its menu goes to a player who still has a device.
    gSplitConnected[1] = 0;
    // No button is pressed in this frame: the missing pad alone causes the pause. Player 2 has no
    // device left, so the menu goes to index 0.
    UpdateSplitRace();
    EXPECT_EQ(gSession.paused, 1);
    EXPECT_EQ(gSplitMenuPlayer, 0);
    // "Return to game mode selection" ends the race.
    const int32_t savedEnd = gRaceEndRequest;
    gMenu.currentPage = &gSplitPausePage;
    gSplitPausePage.cursor = 2;
    EXPECT_EQ(HandleSplitPauseInput(&gMenu, MENU_HANDLER_SELECT), 1);
    EXPECT_EQ(gRaceEndRequest, 1);
    gRaceEndRequest = savedEnd;
    gSession.paused = 0;
    gSplitPlayerCars[0] = gSplitPlayerCars[1] = nullptr;
}

// "Options" on the split Paused page opens the in-race options page; its Game
// Settings end with "Split screen HUD", which counts as a HUD row in the split
// race only, and back twice comes back to the Paused page still paused.
TEST_F(SplitSessionTest, PausedOptionsOpenTheInRaceOptionsAndBackReturns) {
    Join({0, 5}, SPLIT_STATE_READY);
    PLAYER_SLOT slots[2]{};
    gSplitPlayerCars[0] = &slots[0];
    gSplitPlayerCars[1] = &slots[1];
    gSplitRaceActive = 1;
    gSplitRaceOver = 0;
    gSession.paused = 0;
    gPlayerSettings.split_screen_vertical = 0;
    // Starting at layout 1 makes the single step to the right further down show up as 2.
    gPlayerSettings.split_screen_hud_layout = 1;
    for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
    gLocalInputs[0].menuAction = MENU_START;
    UpdateSplitRace();
    ASSERT_EQ(gSession.paused, 1);
    // Runs frames until the slide has come to rest on the requested page. The cap of 200 frames
    // turns a menu that does not settle into a failed check instead of an endless loop.
    auto settle = [&] {
        for (int frames = 0; frames < 200 && (gMenu.slideState != MENU_SLIDE_REST ||
                                              gMenu.currentPage != gMenu.requestedPage);
             ++frames)
            ScreenFrame();
    };
    auto press = [&](int32_t action) {
        ScreenFrame(action);
        settle();
    };
    auto label = [](int32_t i) {   // the split-screen rows are literal rows
        // A row that is not literal may hold something other than text, such as the page pointer
        // checked below, so it gives an empty string and its data is not read as characters.
        const MENU_ROW* row = gMenu.rows[i];
        return row->flags & ROW_LITERAL ? std::wstring(static_cast<const wchar_t*>(row->data)) : std::wstring();
    };
    settle();
    ASSERT_EQ(gMenu.currentPage, &gSplitPausePage);

    gSplitPausePage.cursor = 1;
    press(MENU_CONFIRM);
    ASSERT_EQ(gMenu.currentPage, &gPauseOptionsPage);
    // The options page is given the split Paused page as its way back, and the two back presses at
    // the end depend on this link.
    EXPECT_EQ(gPauseOptionsPage.back, &gSplitPausePage);
    ASSERT_GT(gMenu.rowCount, 0);
    EXPECT_EQ(gMenu.rows[0]->data, &gPauseGameSettingsPage) << "the first row opens the Game Settings";

    gPauseOptionsPage.cursor = 0;
    press(MENU_CONFIRM);
    ASSERT_EQ(gMenu.currentPage, &gPauseGameSettingsPage);
    ASSERT_GT(gMenu.rowCount, 1);
    // The two split-screen rows are found from the end, so rows added above them do not disturb
    // the test.
    const int32_t last = gMenu.rowCount - 1;
    EXPECT_EQ(label(last), L"Split screen HUD");
    EXPECT_EQ(label(last - 1), L"Split screen");
    // IsHudValueRow answers for the row under the cursor, so moving the cursor is enough to ask
    // about another row.
    gPauseGameSettingsPage.cursor = last - 1;
    EXPECT_FALSE(IsHudValueRow()) << "the layout row shows no HUD";
    gPauseGameSettingsPage.cursor = last;
    EXPECT_TRUE(IsHudValueRow());
    press(MENU_RIGHT);
    EXPECT_EQ(gPlayerSettings.split_screen_hud_layout, 2);
    EXPECT_EQ(gMenu.currentPage, &gPauseGameSettingsPage) << "the step stays on the page";
    // The flag is off for this one check and must be on again before the back presses, which have
    // to return to a split race that is still paused.
    gSplitRaceActive = 0;
    EXPECT_FALSE(IsHudValueRow()) << "outside a split race the row is no HUD row";
    gSplitRaceActive = 1;

    press(MENU_BACK);
    EXPECT_EQ(gMenu.currentPage, &gPauseOptionsPage);
    press(MENU_BACK);
    EXPECT_EQ(gMenu.currentPage, &gSplitPausePage);
    EXPECT_EQ(gSession.paused, 1) << "backing out of the options does not resume";
    EXPECT_EQ(gCurrentStateEngine, &gSplitEngine);

    // Closes the menu before the pause ends and the pointers to the stack slots are cleared.
    ShowMenu(nullptr);
    gSession.paused = 0;
    gSplitPlayerCars[0] = gSplitPlayerCars[1] = nullptr;
}

} // namespace
