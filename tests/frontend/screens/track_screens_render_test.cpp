// The track selection and the race overview drawn with the generated content
// (levels, preview pictures, menu font and box) on the real back-ends and read
// back: the information box with its yellow title, the blinking "Locked", the
// strip of preview pictures above the box while the race behind the menus
// runs, and the overview's orange labels beside their values.
//
// With KESTRUNE_MENU_SPECIMEN=<folder> each back-end also writes the screens
// as <folder>/<screen>-<back-end>.png, to be looked at.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/screens/race_overview_screen.h"
#include "frontend/screens/select_track_screen.h"
#include "frontend/screens/track_preview_strip.h"
#include "frontend/state_engine.h"
#include "frontend/text_read_back_fixture.h"
#include "level/content_discovery.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/race_frame.h"
#include "race/race_setup.h"
#include "race/session_state.h"

namespace {

using kstest::Backend;

class TrackScreensRenderTest : public kstest::TextReadBackTest {
protected:
    void SetUp() override {
        savedMenu = gMenu;
        savedSession = gSession;
        savedOptions = gMenuRaceOptions;
        savedSetup = gRaceSetup;
        savedDt = gFrameDt;
        savedRaceDt = gRaceFrameDt;
        savedWall = gWallTimeMs;
        std::copy(std::begin(gTextTable), std::end(gTextTable), savedTexts);
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        gFrameDt = gRaceFrameDt = 1.0f / 60.0f;
        gWallTimeMs = 0;
        LoadDefaultTexts();
        InitMenu(gMenu);
        gCurrentStateEngine = nullptr;
        testing::internal::CaptureStdout();
        DiscoverContent();
        testing::internal::GetCapturedStdout();
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.randomTracks = 0;
    }
    void TearDown() override {
        ReleaseTrackPreviewCache();
        TextReadBackTest::TearDown();
        gCurrentStateEngine = nullptr;
        gBackgroundRaceActive = 0;
        ResetLevelTable();
        std::copy(std::begin(savedTexts), std::end(savedTexts), gTextTable);
        gWallTimeMs = savedWall;
        gRaceFrameDt = savedRaceDt;
        gFrameDt = savedDt;
        gRaceSetup = savedSetup;
        gMenuRaceOptions = savedOptions;
        gSession = savedSession;
        gMenu = savedMenu;
    }
    // Frames of the current screen, each in a frame of its own but the last.
    void RunFrames(int count) {
        for (int frame = 0; frame < count; frame++) {
            if (frame > 0) {
                EndRenderFrame();
                BeginRenderFrame(facade);
            }
            if (gCurrentStateEngine) gCurrentStateEngine->Process();
        }
    }
    void ChooseTrack(const char* folder) {
        const int32_t level = FindLevelIndex(folder);
        ASSERT_GE(level, 0) << folder;
        std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", GetLevelEntry(level)->path);
        gMenuRaceOptions.track = level;
    }

    MENU_STATE savedMenu{};
    SESSION_STATE savedSession{};
    MENU_RACE_OPTIONS savedOptions{};
    RACE_SETUP savedSetup{};
    float savedDt = 0.0f, savedRaceDt = 0.0f;
    uint32_t savedWall = 0;
    const wchar_t* savedTexts[TEXT_COUNT]{};
};

bool Yellow(int r, int g, int b) { return r > 150 && g > 150 && b < 60; }
bool Orange(int r, int g, int b) { return r > 150 && g > 50 && g < r - 40 && b < g - 20; }
bool LightGrey(int r, int g, int b) { return r > 150 && std::abs(r - g) < 12 && std::abs(g - b) < 12; }
bool DarkGrey(int r, int g, int b) { return r > 40 && r < 90 && std::abs(r - g) < 8 && std::abs(g - b) < 8; }
// The grass of a preview picture's circuit.
bool Grass(int r, int g, int b) { return g > 50 && g > r + 10 && g > b + 10; }

TEST_P(TrackScreensRenderTest, TheTrackBoxSitsUnderTheStripOfPreviews) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    gBackgroundRaceActive = 1;
    ChooseTrack("track_02");
    gSelectTrackScreen.Enter(nullptr);
    RunFrames(90);
    ASSERT_EQ(gMenu.currentPage, &gSelectTrackPage);
    ASSERT_EQ(gMenuRaceOptions.track, FindLevelIndex("track_02"));
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    EXPECT_EQ(gTrackPreviewCache.size(), 5u);
    Frame();
    // The strip: the chosen circuit in the middle, its neighbours cut at the sides.
    const int top = int(gMenu.y + 350.0f - 5.0f - 22.0f - 192.0f);
    EXPECT_GT(Count(200, top, 440, top + 192, Grass), 20000) << Name();
    EXPECT_GT(Count(48, top, 180, top + 192, Grass), 5000) << Name();
    EXPECT_EQ(Count(0, top, 40, top + 192, Grass), 0) << Name();   // clipped to the frame
    // The box: the yellow title and the grey lines of length and difficulty.
    const int panel = int(gMenu.y + 350.0f);
    EXPECT_GT(Count(200, panel, 440, panel + 22, Yellow), 40) << Name();
    EXPECT_GT(Count(180, panel + 22, 460, panel + 64, LightGrey), 80) << Name();
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "track-select");
}

TEST_P(TrackScreensRenderTest, ALockedVariantIsGreyedAndSaysLocked) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    ChooseTrack("track_00");
    gSelectTrackScreen.Enter(nullptr);
    RunFrames(60);
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    gLevelTable[gMenuRaceOptions.track].flags &= ~0x04u;   // the mirrored variant not won yet
    ToggleMirroredTrack();
    RunFrames(2);
    Frame();
    const int panel = int(gMenu.y);
    EXPECT_GT(Count(200, panel, 440, panel + 22, DarkGrey), 30) << Name();
    EXPECT_EQ(Count(200, panel, 440, panel + 22, Yellow), 0) << Name();
    EXPECT_GT(Count(280, 226, 360, 258, Orange), 30) << Name();   // "Locked" over the middle
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "track-select-locked");
}

TEST_P(TrackScreensRenderTest, TheSummaryListsTheRaceInTwoColumns) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    ChooseTrack("track_02");
    gMenuRaceOptions.laps = 3;
    gMenuRaceOptions.cars = 8;
    gRaceOverviewScreen.Enter(nullptr);
    RunFrames(60);
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    Frame();
    // Six rows from y 181: orange labels on the left half, grey values on the right.
    EXPECT_GT(Count(150, 180, 300, 300, Orange), 300) << Name();
    EXPECT_GT(Count(300, 180, 500, 300, LightGrey), 300) << Name();
    EXPECT_EQ(Count(0, 0, 640, 170, Orange), 0) << Name();
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "race-overview");
}

TEST_P(TrackScreensRenderTest, AChampionshipSummaryNamesItsCupAndRules) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    gMenuRaceOptions.cup = 2;
    gRaceOverviewScreen.Enter(nullptr);
    RunFrames(60);
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    Frame();
    EXPECT_GT(Count(0, 170, 640, 200, Orange), 40) << Name();       // "Silver Cup"
    EXPECT_GT(Count(0, 200, 640, 300, LightGrey), 300) << Name();   // the rules
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "race-overview-cup");
}

INSTANTIATE_TEST_SUITE_P(OpenGl, TrackScreensRenderTest, ::testing::Values(Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, TrackScreensRenderTest, ::testing::Values(Backend::Vulkan));

} // namespace
