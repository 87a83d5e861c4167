// The read-only screens: best trial times, the progress table and the
// weapons help, against the menu fixture's fakes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/menu_checks.h"
#include "frontend/screens/best_times_screen.h"
#include "frontend/screens/help_weapons_screen.h"
#include "frontend/screens/progress_table_screen.h"
#include "frontend/screens/track_screen_fixture.h"
#include "race/best_times.h"
#include "race/cup_levels.h"

namespace {

using tracktest::gParentScreen;

// Fixture for the three read-only screens. Each test pushes a screen onto gParentScreen, lets
// Settle finish the page change, then feeds one menu action per ScreenFrame and checks the globals
// and the text that the fake recorded. The screens read the best times, the progression rule and
// the level 20 flag from globals, so these are saved on top of what the base fixture handles and
// put back before its TearDown runs.
class InfoScreenTest : public tracktest::TrackScreenTest {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        savedTimes_ = gBestTimes;
        savedRule_ = gStockProgressActive;
        savedLevel20_ = gLevel20Installed;
        // Starts from the default times, so a test sees ten empty places whatever an earlier test
        // left behind.
        SetBestTimesDefaults(&gBestTimes);
    }
    void TearDown() override {
        gLevel20Installed = savedLevel20_;
        gStockProgressActive = savedRule_;
        gBestTimes = savedTimes_;
        TrackScreenTest::TearDown();
    }
    // A text counts only when both its wording and its colour match, so a row drawn in the wrong
    // colour is missing from the total.
    int Count(const std::wstring& text, uint32_t colour) const {
        int n = 0;
        for (const menutest::DRAWN_TEXT& t : menutest::gFake.texts) n += t.text == text && t.colour == colour;
        return n;
    }

private:
    BEST_TIMES savedTimes_{};
    int32_t savedRule_ = 0;
    int32_t savedLevel20_ = 0;
};

// 61234 ms is 1 minute, 1 second and 234 ms, hence 01:01:234. Zero is a real time; the default
// value and a negative one both mean an empty place.
TEST(BestTimeEntryTest, FormatsTimesAndEmptyPlaces) {
    BEST_TIME_ENTRY entry{};
    const struct {
        int32_t ms;
        const wchar_t* time;
    } cases[] = {{0, L"00:00:000"},           {61234, L"01:01:234"}, {1799999, L"29:59:999"},
                 {BEST_TIMES_DEFAULT_MS, L"--:--:---"}, {-5, L"--:--:---"}};
    std::memcpy(entry.name, "Player", 7);
    std::memcpy(entry.car, "Rocket", 7);
    for (const auto& c : cases) {
        entry.timeMs = c.ms;
        const BEST_TIME_TEXTS texts = FormatBestTimeEntry(entry);
        EXPECT_EQ(texts.time, c.time) << c.ms;
        // An empty place hides the name and the car too, even though the entry still holds
        // "Player" and "Rocket".
        const bool empty = c.time[0] == L'-';
        EXPECT_EQ(texts.name, empty ? L"--" : L"Player") << c.ms;
        EXPECT_EQ(texts.car, empty ? L"--" : L"Rocket") << c.ms;
    }
    std::memset(entry.name, 'N', sizeof entry.name);   // a full name without its terminator
    entry.timeMs = 1000;
    // The name must end at the field's own length instead of running on into the bytes after it.
    EXPECT_EQ(FormatBestTimeEntry(entry).name, std::wstring(16, L'N'));
}

TEST_F(InfoScreenTest, EmptyBestTimesShowTenEmptyRowsAndALockedVariantIsGrey) {
    gSession.levelIndex = 0;   // in a race on track_00
    gSession.mirror = gSession.reverse = 0;
    gParentScreen.Push(&gBestTimesScreen);
    Settle();
    ASSERT_EQ(gMenu.currentPage, &gBestTimesPage);
    ScreenFrame();
    // The default unlock state decides the colour, so the expected one is asked for rather than
    // assumed.
    const uint32_t colour = IsLevelVariantUnlocked(0, false, false) ? MENU_COLOUR_TEXT : MENU_COLOUR_DISABLED;
    EXPECT_EQ(Count(L"--:--:---", colour), 10);
    // Each of the ten empty rows has one "--" for the name and one for the car.
    EXPECT_EQ(Count(L"--", colour), 20);

    LockLevelVariants(0);
    ScreenFrame();
    EXPECT_EQ(Count(L"--:--:---", MENU_COLOUR_DISABLED), 10);
    EXPECT_EQ(Count(L"Track 0", MENU_COLOUR_DISABLED), 1);
    ScreenFrame(MENU_LEFT);   // no track stepping outside the frontend
    EXPECT_EQ(gMenuRaceOptions.track, 0);
    ScreenFrame(MENU_BACK);
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
    EXPECT_EQ(gBestTimesScreen.status, -1);
}

TEST_F(InfoScreenTest, OnTheFrontendTheArrowsStepTheTrack) {
    // Here level 13 puts the session on the frontend, where the arrows may step the track; the
    // test above uses level 0 for a race.
    gSession.levelIndex = 13;
    gMenuRaceOptions.track = 0;
    gParentScreen.Push(&gBestTimesScreen);
    Settle();
    EXPECT_EQ(gSession.gameMode, GAME_MODE_TIME_TRIAL);
    EXPECT_EQ(menutest::gFake.cameraIndex, BEST_TIMES_CAMERA);
    // Entering may already have moved the choice to a selectable track, so later checks compare
    // with this value and not with 0.
    const int32_t first = gMenuRaceOptions.track;
    EXPECT_TRUE(IsLevelSelectable(first));
    ScreenFrame(MENU_RIGHT);
    EXPECT_NE(gMenuRaceOptions.track, first);
    ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gMenuRaceOptions.track, first);
    const int32_t mirror = gMenuRaceOptions.mirror;
    ScreenFrame(MENU_UP);
    EXPECT_NE(gMenuRaceOptions.mirror, mirror);
}

TEST_F(InfoScreenTest, WithoutTheProgressionRuleTheTableReturnsAtOnce) {
    gStockProgressActive = 0;
    gParentScreen.Push(&gProgressTableScreen);
    // One frame without Settle: the screen has to hand control back in its very first frame,
    // before it requests its page.
    ScreenFrame();
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
    EXPECT_EQ(gProgressTableScreen.status, -1);
    EXPECT_NE(gMenu.requestedPage, &gProgressTablePage);

    gStockProgressActive = 1;
    gParentScreen.Push(&gProgressTableScreen);
    Settle();
    EXPECT_EQ(gCurrentStateEngine, &gProgressTableScreen);
    EXPECT_EQ(gMenu.currentPage, &gProgressTablePage);
    EXPECT_NE(gProgressTablePage.flags & PAGE_NO_FRAME, 0u);
    EXPECT_FALSE(MenuPageShowsProgressTable());   // its own row is the table, not a link to it
    ScreenFrame(MENU_BACK);
    EXPECT_EQ(gProgressTableScreen.status, -1);
}

// Level 20 takes index 4 and pushes levels 4 to 12 one place down, so 13 levels become 14. This is
// a plain TEST without the fixture, so it saves and restores the flag itself.
TEST(ProgressTableLevelsTest, LevelTwentyJoinsAfterTheFirstFour) {
    const int32_t saved = gLevel20Installed;
    int32_t levels[14];
    gLevel20Installed = 0;
    ASSERT_EQ(GetProgressTableLevels(levels), 13);
    for (int32_t i = 0; i < 13; i++) EXPECT_EQ(levels[i], i);
    gLevel20Installed = 1;
    ASSERT_EQ(GetProgressTableLevels(levels), 14);
    const int32_t expected[14] = {0, 1, 2, 3, 20, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int32_t i = 0; i < 14; i++) EXPECT_EQ(levels[i], expected[i]);
    gLevel20Installed = saved;
}

// The pages run from 0 to 10: left from 0 lands on 10, and right from 10 lands on 0.
TEST_F(InfoScreenTest, WeaponPagesWrapBothWays) {
    gParentScreen.Push(&gHelpWeaponsScreen);
    Settle();
    ASSERT_EQ(gMenu.currentPage, &gHelpWeaponsPage);
    EXPECT_EQ(gMenu.width, 480.0f);
    EXPECT_EQ(gMenu.height, 336.0f);
    EXPECT_EQ(gHelpWeaponPage, 0);
    ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gHelpWeaponPage, 10);
    ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gHelpWeaponPage, 0);
    // Ten steps from page 0 reach the last page without wrapping.
    for (int i = 0; i < 10; i++) ScreenFrame(MENU_RIGHT);
    ASSERT_EQ(gHelpWeaponPage, 10);
    EXPECT_TRUE(Drew(L"Global Pulse"));
    ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gHelpWeaponPage, 0);
    EXPECT_TRUE(Drew(L"Shockwave"));
    ScreenFrame(MENU_BACK);
    EXPECT_EQ(gHelpWeaponsScreen.status, -1);
    // The fixture's own TearDown does not release this texture, so the test does.
    ReleaseHelpWeaponsTexture();
}

} // namespace
