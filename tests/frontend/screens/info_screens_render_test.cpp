// The progress table and the weapons help drawn with the generated content
// (menu font, box, weapon icon atlas) on the real back-ends and read back:
// the table's cyan headings and marks inside its boxes, and the weapon's
// icon between its title and its description.
//
// With KESTRUNE_MENU_SPECIMEN=<folder> each back-end also writes the screens
// as <folder>/<screen>-<back-end>.png, to be looked at.
#include <algorithm>
#include <cstdlib>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/screens/help_weapons_screen.h"
#include "frontend/screens/progress_table_screen.h"
#include "frontend/state_engine.h"
#include "frontend/text_read_back_fixture.h"
#include "level/content_discovery.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/progress.h"
#include "race/session_state.h"

namespace {

using kstest::Backend;

class InfoScreensRenderTest : public kstest::TextReadBackTest {
protected:
    void SetUp() override {
        savedMenu = gMenu;
        savedSession = gSession;
        savedDt = gFrameDt;
        savedRule = gStockProgressActive;
        std::copy(std::begin(gTextTable), std::end(gTextTable), savedTexts);
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        gFrameDt = 1.0f / 60.0f;
        LoadDefaultTexts();
        InitMenu(gMenu);
        gCurrentStateEngine = nullptr;
        testing::internal::CaptureStdout();
        DiscoverContent();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        ReleaseHelpWeaponsTexture();
        TextReadBackTest::TearDown();
        gCurrentStateEngine = nullptr;
        ResetLevelTable();
        std::copy(std::begin(savedTexts), std::end(savedTexts), gTextTable);
        gStockProgressActive = savedRule;
        gFrameDt = savedDt;
        gSession = savedSession;
        gMenu = savedMenu;
    }
    void RunFrames(int count) {
        for (int frame = 0; frame < count; frame++) {
            if (frame > 0) {
                EndRenderFrame();
                BeginRenderFrame(facade);
            }
            if (gCurrentStateEngine) gCurrentStateEngine->Process();
        }
    }

    MENU_STATE savedMenu{};
    SESSION_STATE savedSession{};
    float savedDt = 0.0f;
    int32_t savedRule = 0;
    const wchar_t* savedTexts[TEXT_COUNT]{};
};

bool Cyan(int r, int g, int b) { return r < 80 && g > 150 && b > 150; }
bool White(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
// Any pixel with colour in it: not grey.
bool Coloured(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) > 40; }

TEST_P(InfoScreensRenderTest, TheProgressTableMarksWhatWasWon) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    gStockProgressActive = 1;
    for (int32_t level = 0; level <= 12; level++) *GetLevelProgressFlags(level) = 0;
    *GetLevelProgressFlags(0) = 0x1F;   // track 0: every column won
    gProgressTableScreen.Enter(nullptr);
    RunFrames(60);
    ASSERT_EQ(gMenu.currentPage, &gProgressTablePage);
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    Frame();
    const int x = int(gMenu.x) + 40, y = int(gMenu.y) + 108;
    EXPECT_GT(Count(x, y, x + 560, y + 40, Cyan), 100) << Name();             // the headings
    // Track 0's row (after the first cup's name): a "Yes" under every column.
    EXPECT_GT(Count(x + 200, y + 56, x + 520, y + 70, Cyan), 60) << Name();
    EXPECT_GT(Count(x, y + 302, x + 560, y + 330, Cyan), 50) << Name();       // the stars line
    for (int32_t level = 0; level <= 12; level++) *GetLevelProgressFlags(level) = 0;
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "progress-table");
}

TEST_P(InfoScreensRenderTest, AWeaponPageShowsItsIconBetweenItsTexts) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    gHelpWeaponsScreen.Enter(nullptr);
    RunFrames(60);
    ASSERT_EQ(gMenu.currentPage, &gHelpWeaponsPage);
    ASSERT_NE(gHelpWeaponsTexture, nullptr);
    gLocalInputs[0].menuAction = MENU_RIGHT;   // the Firework
    RunFrames(1);
    gLocalInputs[0].menuAction = -1;
    RunFrames(2);
    Frame();
    const int x = int(gMenu.x), y = int(gMenu.y);
    EXPECT_GT(Count(x + 190, y + 38, x + 290, y + 138, Coloured), 1500) << Name();   // the icon
    EXPECT_GT(Count(x + 140, y + 8, x + 340, y + 34, White), 50) << Name();          // "Firework"
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "weapons-help");
}

INSTANTIATE_TEST_SUITE_P(OpenGl, InfoScreensRenderTest, ::testing::Values(Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, InfoScreensRenderTest, ::testing::Values(Backend::Vulkan));

} // namespace
