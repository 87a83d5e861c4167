// The track selection screen: where it opens, which levels left and right
// reach in each game mode and context, the variant switches, what Select
// accepts, what the information box says, and what every change publishes.
#include "frontend/screens/select_track_screen.h"

#include <algorithm>
#include <vector>

#include "frontend/screens/track_screen_fixture.h"

namespace {

using menutest::gFake;
using tracktest::gParentScreen;

// Opens the track screen over the parent and steps through the base fixture's level table. In
// these tests levels 0, 2, 3, 4 and 20 are open race tracks, 7 is for multiplayer only, 15 is the
// stunt arena, and 16 and 17 are battle arenas. Levels 3, 4 and 20 have no files, so they can be
// reached but not accepted.
class SelectTrackScreen : public tracktest::TrackScreenTest {
protected:
    // Enters the screen over the parent and runs its set-up frame.
    void Open() {
        gParentScreen.Push(&gSelectTrackScreen);
        ScreenFrame();
    }
    // The levels Right walks through from the chosen one, until it comes back.
    std::vector<int32_t> WalkRight() {
        std::vector<int32_t> seen;
        const int32_t first = gMenuRaceOptions.track;
        // Stepping comes before the comparison, so a mode with one level yields that level once.
        // The limit of 300 ends a walk that never comes back to its start.
        do {
            SelectNextTrack();
            seen.push_back(gMenuRaceOptions.track);
        } while (gMenuRaceOptions.track != first && seen.size() < 300);
        return seen;
    }
    // Calls the input handler without running a frame, so a test can tell an input that was taken
    // from one that was refused.
    bool Handled(int32_t action) { return HandleSelectTrackInput(&gMenu, action) != 0; }
};

TEST_F(SelectTrackScreen, RandomTracksReturnOneAtOnceWithoutAPage) {
    gSession.randomTracks = 1;
    Open();
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
    EXPECT_EQ(gSelectTrackScreen.status, 1);
    EXPECT_NE(gMenu.requestedPage, &gSelectTrackPage);
    // Viewpoint 4 is the one this screen moves to when it really opens.
    EXPECT_TRUE(gFake.cameraMoves.empty() || gFake.cameraMoves.back() != 4);
}

TEST_F(SelectTrackScreen, OpensOnTheRememberedLevelOrTheNextSelectableOne) {
    struct Case {
        int32_t mode;
        const char* remembered;
        int32_t expected;
    } cases[] = {
        {GAME_MODE_SINGLE_RACE, "D:\\levels\\track_02", 2},
        {GAME_MODE_SINGLE_RACE, "levels/TRACK_02", 2},     // any stored form of the path
        {GAME_MODE_SINGLE_RACE, "D:\\levels\\gone", 0},    // no such level: from level 0 on
        {GAME_MODE_SINGLE_RACE, "D:\\levels\\track_07", 20},  // multiplayer only: the next one
        {GAME_MODE_SINGLE_RACE, "D:\\levels\\track_16", 20},  // an arena: the next track
        {GAME_MODE_BATTLE_TAG, "D:\\levels\\track_00", 16},
        {GAME_MODE_BATTLE_TAG, "D:\\levels\\track_17", 17},
        {GAME_MODE_STUNT_ARENA, "D:\\levels\\track_02", 15},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        // Level 5 is not the answer in any case, so a result that merely kept the old track would
        // fail.
        gMenuRaceOptions.track = 5;
        std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", c.remembered);
        Open();
        EXPECT_EQ(gMenuRaceOptions.track, c.expected) << c.remembered << " mode " << c.mode;
        EXPECT_EQ(gCurrentStateEngine, &gSelectTrackScreen);
        EXPECT_EQ(gFake.cameraMoves.back(), 4);
        // Closes the screen so that the next case pushes it afresh; the remembered path is looked
        // up on opening.
        gSelectTrackScreen.Return(-1);
    }
    // Level 0 closed: a path that no longer exists lands on the first one at or after it.
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gLevelTable[0].flags = 0;
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "D:\\levels\\gone");
    Open();
    // The search starts at level 0, finds it closed, passes level 1 and stops at 2.
    EXPECT_EQ(gMenuRaceOptions.track, 2);
}

TEST_F(SelectTrackScreen, VariantsTheLevelOrModeLacksAreClearedOnOpening) {
    struct Case {
        int32_t mode;
        const char* remembered;
        int32_t mirror, reverse;
    } cases[] = {
        {GAME_MODE_SINGLE_RACE, "track_00", 1, 1},   // has a reversed folder
        {GAME_MODE_SINGLE_RACE, "track_02", 1, 0},   // has none
        {GAME_MODE_BATTLE_TAG, "track_16", 0, 0},
        {GAME_MODE_STUNT_ARENA, "stunts", 0, 0},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        // Both variants are switched on before every opening, so a zero afterwards means that the
        // screen cleared it.
        gMenuRaceOptions.mirror = gMenuRaceOptions.reverse = 1;
        std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", c.remembered);
        Open();
        EXPECT_EQ(gMenuRaceOptions.mirror, c.mirror) << c.remembered;
        EXPECT_EQ(gMenuRaceOptions.reverse, c.reverse) << c.remembered;
        gSelectTrackScreen.Return(-1);
    }
}

TEST_F(SelectTrackScreen, RightWalksTheModesLevelsAndWrapsLeftWalksBack) {
    struct Case {
        int32_t mode;
        bool multiplayer;
        std::vector<int32_t> walk;
    } cases[] = {
        // Track_07 is multiplayer only; 3, 4 and 20 are open but not installed.
        {GAME_MODE_SINGLE_RACE, false, {2, 3, 4, 20, 0}},
        {GAME_MODE_SINGLE_RACE, true, {2, 3, 4, 7, 20, 0}},
        {GAME_MODE_TIME_TRIAL, false, {2, 3, 4, 20, 0}},
        {GAME_MODE_BATTLE_TAG, false, {17, 16}},
        {GAME_MODE_STUNT_ARENA, false, {15}},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        gOnlineMenusActive = c.multiplayer;
        // Every walk begins from track_00. Modes that do not offer it open on their first level
        // instead: battle tag starts at 16, so its walk reads 17, 16.
        std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "track_00");
        Open();
        EXPECT_EQ(WalkRight(), c.walk) << "mode " << c.mode << (c.multiplayer ? " online" : "");
        std::vector<int32_t> back;
        for (size_t i = 0; i < c.walk.size(); i++) {
            SelectPreviousTrack();
            // Each level is put in front, so the backward walk ends up in forward order.
            back.insert(back.begin(), gMenuRaceOptions.track);
        }
        std::vector<int32_t> expected = c.walk;
        // Turns the expected walk right by one to match. The forward walk 2, 3, 4, 20, 0 ends on
        // the start; going back from 0 visits 20, 4, 3, 2, 0, which reads 0, 2, 3, 4, 20 once
        // reversed.
        std::rotate(expected.rbegin(), expected.rbegin() + 1, expected.rend());
        EXPECT_EQ(back, expected) << "mode " << c.mode;
        gSelectTrackScreen.Return(-1);
    }
}

TEST_F(SelectTrackScreen, AMultiplayerOnlyTrackIsTitledOnlineWhereItIsListed) {
    gOnlineMenusActive = true;
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "track_07");
    Open();
    Settle();
    ASSERT_EQ(gMenuRaceOptions.track, 7);
    const std::wstring title = std::wstring(gLevelTable[7].displayName) + L"  Online";
    EXPECT_TRUE(Drew(title));
    EXPECT_EQ(gLevelTable[7].flags & LEVEL_OPEN, 0u);   // cleared on opening, offered by the context
    // The next level is an ordinary track, so the title with the Online suffix must be gone from
    // the following frame.
    SelectNextTrack();
    ScreenFrame();
    EXPECT_FALSE(Drew(title));
}

TEST_F(SelectTrackScreen, UpAndDownSwitchVariantsOnlyWhereTheyExist) {
    struct Case {
        int32_t mode;
        const char* level;
        bool picker;
        int32_t mirrorAfterUp, reverseAfterDown;
    } cases[] = {
        {GAME_MODE_SINGLE_RACE, "track_00", false, 1, 1},
        {GAME_MODE_SINGLE_RACE, "track_02", false, 1, 0},   // no reversed folder
        {GAME_MODE_BATTLE_TAG, "track_16", false, 0, 0},
        {GAME_MODE_STUNT_ARENA, "stunts", false, 0, 0},
        {GAME_MODE_SINGLE_RACE, "frontend", true, 0, 0},
    };
    // The picker case needs a level of the frontend kind whose folder exists, so level 13 is given
    // both before the loop.
    gLevelTable[13].kind = LEVEL_KIND_FRONTEND;
    kstest::WriteLevel(dir_, "frontend");
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        gBackdropPickerActive = c.picker;
        std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", c.level);
        // The remembered path and the frontend level name both name the case's level, so the
        // screen opens on it with or without the picker. The assertion below stops the test if it
        // opened elsewhere.
        gFrontendLevelName = c.level;
        gMenuRaceOptions.mirror = gMenuRaceOptions.reverse = 0;
        Open();
        ASSERT_EQ(gMenuRaceOptions.track, FindLevelIndex(c.level)) << c.level;
        // Up and Down count as handled even where the level has no such variant; only the option
        // stays at 0.
        EXPECT_TRUE(Handled(MENU_HANDLER_UP));
        EXPECT_EQ(gMenuRaceOptions.mirror, c.mirrorAfterUp) << c.level;
        EXPECT_TRUE(Handled(MENU_HANDLER_DOWN));
        EXPECT_EQ(gMenuRaceOptions.reverse, c.reverseAfterDown) << c.level;
        gSelectTrackScreen.Return(-1);
    }
}

TEST_F(SelectTrackScreen, DownAlwaysSwitchesReversedOff) {
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "track_02");
    Open();
    gMenuRaceOptions.reverse = 1;   // left over from a level that had one
    // Track_02 has no reversed folder. Switching off is still allowed, so the first call clears
    // the leftover, and the second may not switch it on again.
    ToggleReversedTrack();
    EXPECT_EQ(gMenuRaceOptions.reverse, 0);
    ToggleReversedTrack();
    EXPECT_EQ(gMenuRaceOptions.reverse, 0);
}

TEST_F(SelectTrackScreen, SelectAcceptsOnlyAnUnlockedVariantAndBackReturns) {
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "track_00");
    // The viewpoint in use before the screen opens; leaving with Back has to move the camera to it
    // again.
    gFake.cameraIndex = 7;
    Open();
    Settle();
    (void)TakeSounds();
    // Mirrored is not unlocked on track_00 (flags 3): refused, no click.
    ToggleMirroredTrack();
    // Goes through a whole frame and not just the handler, because the click is part of what is
    // tested: a refused Select makes no sound.
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gCurrentStateEngine, &gSelectTrackScreen);
    EXPECT_TRUE(TakeSounds().empty());
    // Track_03 is open but not installed: locked in every variant.
    ToggleMirroredTrack();
    SelectNextTrack();
    // Two steps from track_00: the first reaches 2, the second 3.
    SelectNextTrack();
    ASSERT_EQ(gMenuRaceOptions.track, 3);
    EXPECT_FALSE(Handled(MENU_HANDLER_SELECT));
    EXPECT_EQ(gCurrentStateEngine, &gSelectTrackScreen);
    SelectPreviousTrack();
    ASSERT_EQ(gMenuRaceOptions.track, 2);
    // Track_02 is installed and its plain variant unlocked, so the same press now closes the
    // screen with status 1 and makes a sound.
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
    EXPECT_EQ(gSelectTrackScreen.status, 1);
    EXPECT_FALSE(TakeSounds().empty());

    Open();
    Settle();
    ScreenFrame(MENU_BACK);
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
    EXPECT_EQ(gSelectTrackScreen.status, -1);
    EXPECT_EQ(gFake.cameraMoves.back(), 7);   // the viewpoint of before
}

TEST_F(SelectTrackScreen, WithNothingSelectableTheScreenNeitherHangsNorAccepts) {
    // The backdrop picker without any installed frontend-world level.
    gBackdropPickerActive = 1;
    gMenuRaceOptions.track = 2;
    Open();   // returns: the stepping is bounded
    EXPECT_EQ(gCurrentStateEngine, &gSelectTrackScreen);
    EXPECT_FALSE(SelectNextTrack());
    EXPECT_FALSE(SelectPreviousTrack());
    // Noted after opening, so the checks below compare with whatever level the screen settled on.
    const int32_t stayed = gMenuRaceOptions.track;
    // Right is still handled though there is nowhere to go, while Select is not handled at all.
    EXPECT_TRUE(Handled(MENU_HANDLER_RIGHT));
    EXPECT_EQ(gMenuRaceOptions.track, stayed);
    EXPECT_FALSE(Handled(MENU_HANDLER_SELECT));
    EXPECT_EQ(gCurrentStateEngine, &gSelectTrackScreen);
    EXPECT_EQ(gMenuRaceOptions.track, stayed);
    // A mode without any level of its kind.
    gBackdropPickerActive = 0;
    // The second way to have no candidates: the picker is off, but no level matches the mode, so
    // the step has to give up and leave the track alone.
    gSession.gameMode = GAME_MODE_NONE;
    EXPECT_FALSE(SelectNextTrack());
    EXPECT_EQ(gMenuRaceOptions.track, stayed);
}

TEST_F(SelectTrackScreen, EveryChangeOfLevelPublishesItsPath) {
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "track_00");
    Open();
    for (int i = 0; i < 6; i++) {
        // Even rounds go two levels forward and odd rounds one back, so both directions are
        // checked. On the race walk 2, 3, 4, 20 from level 0, the levels compared are 3, 2, 4, 3,
        // 20 and 4.
        if (i % 2) SelectPreviousTrack();
        else {
            SelectNextTrack();
            SelectNextTrack();
        }
        const int32_t level = gMenuRaceOptions.track;
        // One step has to update the remembered path, the race set-up's folder, the screen's own
        // level and the first selected index together; if one lagged behind, parts of the program
        // would disagree about the track.
        EXPECT_STREQ(gSelectedTrackPath, gLevelTable[level].path) << level;
        EXPECT_STREQ(gRaceSetup.levelFolder, gLevelTable[level].path) << level;
        EXPECT_EQ(gTrackScreenLevel, level);
        EXPECT_EQ(gSelectedLevelIndices[0], level);
    }
}

TEST_F(SelectTrackScreen, ALevelWithMissingFilesCanBeLookedAtButStaysLocked) {
    gLevelTable[3].flags = 0x1F;   // unlocked by progress, but its files are gone
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "track_02");
    Open();
    SelectNextTrack();
    ASSERT_EQ(gMenuRaceOptions.track, 3);
    // Of the five bits set above only the lowest is left once the level is shown. It can still be
    // stepped to, but Select refuses it.
    EXPECT_EQ(gLevelTable[3].flags, 0x01u);
    EXPECT_FALSE(Handled(MENU_HANDLER_SELECT));
}

TEST_F(SelectTrackScreen, ThePanelNamesLengthAndDifficultyAndBlinksLocked) {
    // The panel cuts the fraction: 612.9 is shown as "612 meters".
    gLevelTable[0].lapLength = 612.9f;
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "track_00");
    Open();
    Settle();
    EXPECT_TRUE(Drew(std::wstring(gLevelTable[0].displayName) + L"  "));
    EXPECT_TRUE(Drew(L"612 meters"));
    EXPECT_TRUE(Drew(L"Easy"));   // cup tier 1
    EXPECT_FALSE(Drew(L"Locked"));
    const menutest::DRAWN_TEXT* length = Find(L"Length");
    const menutest::DRAWN_TEXT* value = Find(L"612 meters");
    ASSERT_TRUE(length && value);
    // A label and its value share a line, the rows are 20 apart, and the first sits 22 below the
    // menu's own y, so the panel moves with the menu.
    EXPECT_EQ(value->y, length->y);
    EXPECT_EQ(Find(L"Difficulty")->y, length->y + 20.0f);
    EXPECT_EQ(length->y, gMenu.y + 22.0f);

    // Mirrored is locked: the title greys and "Locked" blinks with bit 7 of the clock.
    ToggleMirroredTrack();
    ScreenFrame();
    const std::wstring mirrored = std::wstring(gLevelTable[0].displayName) + L" (M) ";
    ASSERT_TRUE(Drew(mirrored));
    EXPECT_EQ(Find(mirrored)->colour, MENU_COLOUR_DISABLED);
    EXPECT_TRUE(Drew(L"Locked"));
    // 128 has bit 7 set, which hides the word; 256 has it clear, which shows it again. The colour
    // of the title does not take part in the blinking.
    gWallTimeMs = 128;
    ScreenFrame();
    EXPECT_FALSE(Drew(L"Locked"));
    gWallTimeMs = 256;
    ScreenFrame();
    EXPECT_TRUE(Drew(L"Locked"));

    // Unknown length and difficulty; an arena has no length.
    SelectNextTrack();   // track_02: length 0, cup tier 1
    gLevelTable[2].cupTier = -1;
    ScreenFrame();
    // Both the length and the difficulty are unknown at this point, and one drawn "Unknown" is
    // enough to pass.
    EXPECT_EQ(Find(L"Unknown") != nullptr, true);
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    // Track_02 is not an arena, so a step is needed after the change of mode to land on one.
    SelectNextTrack();
    ScreenFrame();
    EXPECT_TRUE(Drew(L"n/a"));
}

TEST_F(SelectTrackScreen, AStuntArenaShowsItsStarsAndOnlyTheTotalInMultiplayer) {
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "stunts");
    Open();
    Settle();
    // The counts are set after opening and must show in the next frame, so the panel reads them
    // for every drawing.
    gStarProgress.collected = 3;
    gStarProgress.total = 12;
    ScreenFrame();
    EXPECT_TRUE(Drew(L"Stars: 3 / 12"));
    EXPECT_FALSE(Drew(L"Length"));
    // Multiplayer is switched on with the screen still open; the collected count drops out of the
    // next frame and only the total of 12 remains.
    gOnlineMenusActive = true;
    ScreenFrame();
    EXPECT_TRUE(Drew(L"Stars: 12"));
}

TEST_F(SelectTrackScreen, TheBackdropPickerOffersFrontendWorldsOnly) {
    gLevelTable[13].kind = LEVEL_KIND_FRONTEND;
    kstest::WriteLevel(dir_, "frontend");
    gBackdropPickerActive = 1;
    gFrontendLevelName = "frontend";
    // Left on from an earlier choice; a frontend world has no mirrored variant, so opening must
    // clear it.
    gMenuRaceOptions.mirror = 1;
    Open();
    Settle();
    EXPECT_EQ(gMenuRaceOptions.track, 13);
    EXPECT_EQ(gMenuRaceOptions.mirror, 0);
    EXPECT_TRUE(Drew(L"Frontend"));
    // Level 13 is the only candidate, so Right comes straight back to it.
    EXPECT_EQ(WalkRight(), std::vector<int32_t>{13});
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
    EXPECT_EQ(gSelectTrackScreen.status, 1);
}

} // namespace
