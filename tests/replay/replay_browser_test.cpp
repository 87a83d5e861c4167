// The replay browser on a scratch replays folder: which files it lists and in
// what order, the ten-row window walked with the keys, the wheel and the pad,
// the empty folder, and a replay it cannot start.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "app/input.h"
#include "app/input_scenario.h"
#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/message_pages.h"
#include "race/session_state.h"
#include "replay/file/replay_folder.h"
#include "replay/file/replay_header.h"
#include "replay/replay_screens.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the browser on files in a scratch directory and checks the rows and cursor it leaves in the
// menu globals, without looking at pixels. Open brings the page up and waits for it to come to
// rest; the tests then press through ScreenFrame, call the browser's handlers directly or feed a
// virtual pad, and read the outcome with Labels and Window. One walk over 25 replays is shared by
// the ways of pressing, each passed in as a plain function pointer. SetUp and TearDown swap the
// working directory and the global input state around each test.
class ReplayBrowser : public menutest::MenuTest {
public:
    void SetUp() override {
        MenuTest::SetUp();
        savedCwd_ = fs::current_path();
        // Comes before the replay folder is created, so a relative folder path ends up inside the
        // scratch directory.
        fs::current_path(dir_.path());
        savedTestMode_ = gReplayTestMode;
        gReplayTestMode = true;
        fs::create_directories(GetReplayFolder());
        gRaceRequested = 0;
        gMouseWheel = 0.0f;
        gRebindAction = -1;
        gWaitInputRelease = false;
    }
    void TearDown() override {
        gCurrentStateEngine = nullptr;
        gRaceRequested = 0;
        gReplayTestMode = savedTestMode_;
        // The process leaves the scratch directory while dir_ still exists; some systems refuse to
        // delete a directory that is in use as the current one.
        fs::current_path(savedCwd_);
        MenuTest::TearDown();
    }
    // A replay file saved at hh:mm of one day (its bytes need not be a replay).
    static std::wstring Name(int hour, int minute) {
        char name[64];
        std::snprintf(name, sizeof name, "2026-03-02 %02d-%02d-00-000-100", hour, minute);
        return fs::path(name).wstring();
    }
    // The default bytes are enough for listing and scrolling; only starting such a file is
    // refused.
    void Save(int hour, int minute, const std::string& bytes = "not a replay") {
        dir_.write((fs::path(GetReplayFolder()) / (fs::path(Name(hour, minute)).string() + ".ktr")).string(), bytes);
    }
    void Open() {
        gCurrentStateEngine = &below_;
        OpenReplayBrowser();
        // Gives up after 60 frames without failing, so a page that never comes to rest shows up in
        // the caller's own checks.
        for (int i = 0; i < 60 && !(gMenu.currentPage == &gReplaysPage && gMenu.slideState == MENU_SLIDE_REST); i++)
            ScreenFrame();
    }
    static std::vector<std::wstring> Labels() {
        std::vector<std::wstring> labels;
        for (int i = 0; i < gMenu.rowCount; i++) {
            const MENU_ROW* row = gMenu.rows[i];
            // A row without data, such as the gap before Back, becomes an empty string, since a
            // wstring cannot be built from a null pointer.
            labels.push_back(row->data ? static_cast<const wchar_t*>(row->data) : L"");
        }
        return labels;
    }
    // The first visible replay's minute and the cursor.
    static std::pair<std::wstring, int32_t> Window() {
        return {static_cast<const wchar_t*>(gMenu.rows[0]->data), gReplaysPage.cursor};
    }

public:
    // Lets the press functions, which capture nothing and hold only a ReplayBrowser pointer, run a
    // frame from outside the class.
    void ScreenFramePublic(int32_t action) { ScreenFrame(action); }

protected:
    kstest::ScratchDir dir_;
    fs::path savedCwd_;
    bool savedTestMode_ = false;
    menutest::CMenuOnlyScreen below_;
};

TEST_F(ReplayBrowser, ListsNewestFirstAndOnlyReplayFiles) {
    // Saved out of time order, so the expected list cannot come from the order of creation.
    Save(10, 0);
    Save(12, 0);
    Save(11, 0);
    dir_.write((fs::path(GetReplayFolder()) / "notes.txt").string(), "text");
    // A directory with the replay extension: the extension alone must not get an entry listed.
    fs::create_directories(fs::path(GetReplayFolder()) / "x.ktr");
    Open();
    ASSERT_EQ(gCurrentStateEngine->GetName(), std::wstring(L"Replays"));
    EXPECT_EQ(Labels(), (std::vector<std::wstring>{Name(12, 0).substr(0, 19), Name(11, 0).substr(0, 19),
                                                   Name(10, 0).substr(0, 19), L"", L"Back"}));
    EXPECT_EQ(gReplaysPage.flags, 897u);
}

TEST_F(ReplayBrowser, EmptyFolderShowsNoSavedReplays) {
    Open();
    EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"No saved replays", L"", L"Back"}));
    // Row 0 is only a message and row 1 the gap, so the cursor starts on Back, the one row that
    // can be chosen.
    EXPECT_EQ(gReplaysPage.cursor, 2);
    EXPECT_FALSE(gMenu.rows[0]->flags & ROW_SELECTABLE);
    ScreenFrame(MENU_CONFIRM);   // Back
    EXPECT_EQ(gCurrentStateEngine, &below_);
}

// The 25-replay walk with one way of pressing up and down.
void Walk25(ReplayBrowser* test, void (*press)(bool down)) {
    (void)test;
    const std::wstring newest = ReplayBrowser::Name(10, 25).substr(0, 19);
    EXPECT_EQ(ReplayBrowser::Window(), std::make_pair(newest, 0));
    // Nine presses take the cursor from row 0 to row 9 while the window stays still.
    for (int i = 0; i < 9; i++) press(true);
    EXPECT_EQ(ReplayBrowser::Window(), std::make_pair(newest, 9));
    // With the cursor on the last visible row each press scrolls by one instead: the top goes from
    // minute 25 to 24 and, after 15 presses, to 10, with minute 1 at the bottom.
    for (int i = 1; i <= 15; i++) {
        press(true);
        // A failed ASSERT here leaves only this function; the calling test goes on.
        ASSERT_EQ(ReplayBrowser::Window(), std::make_pair(ReplayBrowser::Name(10, 25 - i).substr(0, 19), 9)) << i;
    }
    // No replay is left below, so the cursor jumps over the gap in row 10 to row 11.
    press(true);
    EXPECT_EQ(gReplaysPage.cursor, 11);   // Back
    press(true);
    EXPECT_EQ(ReplayBrowser::Window(), std::make_pair(newest, 0));
    press(false);   // wraps to Back
    EXPECT_EQ(gReplaysPage.cursor, 11);
    // Going up from Back enters the list at its end: scroll 15 is 25 replays less the 10 visible,
    // and row 9 holds the oldest.
    press(false);
    EXPECT_EQ(ReplayBrowser::Window(), std::make_pair(ReplayBrowser::Name(10, 10).substr(0, 19), 9));   // replays 16 to 25
    EXPECT_EQ(gReplayBrowserScroll, 15);
}

struct PRESS_KIND {
    const char* name;
    void (*press)(bool down);
};
// The press functions are plain pointers and cannot capture the test, so they find it here. It is
// set before the first press and valid only while that test runs.
ReplayBrowser* gWalker = nullptr;

TEST_F(ReplayBrowser, TwentyFiveReplaysScrollTenAtATime) {
    for (int m = 1; m <= 25; m++) Save(10, m);
    gWalker = this;
    // The keys and the wheel go through a whole screen frame, the wheel with -1 for down and no
    // menu action; the last kind calls the browser's handler with no frame at all.
    const PRESS_KIND kinds[] = {
        {"keys", [](bool down) { gWalker->ScreenFramePublic(down ? MENU_DOWN : MENU_UP); }},
        {"wheel", [](bool down) { gMouseWheel = down ? -1.0f : 1.0f; gWalker->ScreenFramePublic(-1); gMouseWheel = 0; }},
        {"handler", [](bool down) { ReplayBrowserInput(&gMenu, down ? MENU_HANDLER_DOWN : MENU_HANDLER_UP); }},
    };
    for (const PRESS_KIND& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // A walk ends at scroll 15 and cursor 9, so the menu is set up anew before the next kind
        // starts from the top.
        InitMenu(gMenu);
        Open();
        Walk25(this, kind.press);
    }
}

// The walk with a pad's d-pad: SDL button events of a virtual pad read by the
// input layer as a frame reads them, the menu actions they give driving the
// browser screen.
struct PadWalk {
    VirtualTestGamepad* pad = nullptr;
    int64_t nowNs = 1'000'000'000;
    void Frame() {
        // Actions are cleared before the pad is read and again after the screen has run, so one
        // press is never handled twice.
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        SDL_GameControllerUpdate();
        GAMEPAD_STATE pads[4];
        ReadGamepadStates(gGamepads, pads);
        // Has to be worked out before the previous id is overwritten below, or a change of device
        // would never be seen.
        const bool changed = gLastGamepadId != gPrevLastGamepadId;
        // No key is down, so the actions can come only from the pad.
        uint8_t keys[SDL_NUM_SCANCODES] = {};
        BuildLocalInputs(pads, keys, 0, false, true, gLastGamepadId, changed);
        gPrevLastGamepadId = gLastGamepadId;
        // The clock is passed in and moves 16666667 ns, about 1/60 s, a frame, so key repeat does
        // not depend on how fast the test runs.
        UpdateMenuKeyRepeatAt(nowNs += 16666667, 1.0f / 60.0f, false);
        if (gCurrentStateEngine) gCurrentStateEngine->Process();
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
    }
    void Press(bool down) {
        const int32_t button = down ? SDL_CONTROLLER_BUTTON_DPAD_DOWN : SDL_CONTROLLER_BUTTON_DPAD_UP;
        // SetButton changes the state that polling reads; the hand-made event separately tells the
        // input layer which device was used last. The second frame, with the button up, makes the
        // next call a new press rather than a held one.
        pad->SetButton(button, true);
        SDL_Event event = {};
        event.type = SDL_CONTROLLERBUTTONDOWN;
        event.cbutton.which = pad->instanceId();
        event.cbutton.button = static_cast<uint8_t>(button);
        TrackLastInputDevice(event);
        Frame();
        pad->SetButton(button, false);
        Frame();
    }
};
PadWalk* gPadWalk = nullptr;

TEST_F(ReplayBrowser, TheSameWalkWithThePadsDpad) {
    for (int m = 1; m <= 25; m++) Save(10, m);
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
    _SDL_GameController* savedPads[4];
    std::copy(std::begin(gGamepads), std::end(gGamepads), savedPads);
    const uint32_t savedLast = gLastGamepadId, savedPrev = gPrevLastGamepadId;
    {
        // The block ends the virtual pad's life before the SDL subsystem is shut down, and
        // gGamepads gets its old pointers back while the pad still exists.
        VirtualTestGamepad pad("Kestrune browser pad");
        gGamepads[0] = pad.gamepad();
        for (int i = 1; i < 4; i++) gGamepads[i] = nullptr;
        PadWalk walk;
        walk.pad = &pad;
        gPadWalk = &walk;
        Open();
        walk.Frame();   // the pad's rest state
        Walk25(this, [](bool down) { gPadWalk->Press(down); });
        EXPECT_EQ(gLastGamepadId, pad.padId());   // the pad, not the keyboard, was used
        gPadWalk = nullptr;
        std::copy(std::begin(savedPads), std::end(savedPads), gGamepads);
    }
    gLastGamepadId = savedLast;
    gPrevLastGamepadId = savedPrev;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST_F(ReplayBrowser, WheelKeepsTheRemainderAndStepsAtMostAHundred) {
    for (int m = 1; m <= 25; m++) Save(10, m);
    Open();
    gReplayBrowserWheel = 0.0f;
    // Less than one notch moves nothing but is kept: -0.4 and then -0.7 make -1.1, which is one
    // step with -0.1 left over.
    EXPECT_FALSE(ReplayBrowserWheel(&gMenu, -0.4f));
    EXPECT_EQ(gReplaysPage.cursor, 0);
    EXPECT_TRUE(ReplayBrowserWheel(&gMenu, -0.7f));
    EXPECT_EQ(gReplaysPage.cursor, 1);
    EXPECT_NEAR(gReplayBrowserWheel, -0.1f, 1e-5f);
    gReplayBrowserWheel = 0.0f;
    // Cursor, current row and scroll describe one position together, so all are put back before
    // the rows are refilled.
    gReplaysPage.cursor = 0;
    gMenu.currentRow = gMenu.rows[0];
    gReplayBrowserScroll = 0;
    RefreshReplayBrowserRows(&gMenu);
    // 100 steps down over 25 replays and Back (a cycle of 26 positions) end 22 positions on.
    EXPECT_TRUE(ReplayBrowserWheel(&gMenu, -300.0f));
    EXPECT_FLOAT_EQ(gReplayBrowserWheel, 0.0f);
    // For a replay, scroll plus cursor is its index in the list; on Back the sum would be 15 + 11,
    // because the gap also takes a row.
    EXPECT_EQ(gReplayBrowserScroll + gReplaysPage.cursor, 100 % 26);
    EXPECT_FALSE(ReplayBrowserWheel(&gMenu, 0.0f));   // the excess is not carried on
}

// The scripted walk through the browser: with 13 files it passes, with
// exactly ten it asks for more.
TEST_F(ReplayBrowser, TheScrollCheckWalksThirteenFilesAndRefusesTen) {
    struct Case {
        int files;
        const char* error;   // null: it passes
    };
    // Ten files just fill the window and leave nothing to scroll, so that case must be refused.
    const Case cases[] = {{13, nullptr}, {10, "Scrolling replay fixture requires more than ten files"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        // Without this the 13 files of the first case would still be there in the second.
        std::filesystem::remove_all(GetReplayFolder());
        std::filesystem::create_directories(GetReplayFolder());
        for (int m = 1; m <= c.files; m++) Save(10, m);
        InitMenu(gMenu);
        Open();
        testing::internal::CaptureStdout();
        std::string error;
        try {
            RunReplayTests("ARCHIVE_BROWSER_SCROLL_CHECK");
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        const std::string output = testing::internal::GetCapturedStdout();
        if (c.error) {
            EXPECT_EQ(error, c.error);
            // A refusal must come before anything is printed.
            EXPECT_EQ(output, "");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(output, "PASS replay scrolling: ten visible rows, every file reachable in both directions, "
                              "Back reachable\n");
        }
    }
}

TEST_F(ReplayBrowser, RefusedReplayShowsItsMessageAndTheListStays) {
    Save(10, 0);
    Save(11, 0);
    Open();
    const std::vector<std::wstring> before = Labels();
    ScreenFrame(MENU_DOWN);
    // Confirms the second row, whose file holds no replay, so the message box has to come up and
    // no race may be requested.
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gCurrentStateEngine, &gMessageBox);
    EXPECT_EQ(gReplayMessageText, L"Unsupported or damaged replay");
    EXPECT_EQ(gRaceRequested, 0);
    // Confirm is sent only once the message page is at rest; the frames before that carry no
    // action. The next loop waits for the list to slide back.
    for (int i = 0; i < 60 && gCurrentStateEngine == &gMessageBox; i++)
        ScreenFrame(gMenu.currentPage == &gMessageBoxPage && gMenu.slideState == MENU_SLIDE_REST ? MENU_CONFIRM : -1);
    for (int i = 0; i < 60 && !(gMenu.currentPage == &gReplaysPage && gMenu.slideState == MENU_SLIDE_REST); i++)
        ScreenFrame();
    EXPECT_EQ(Labels(), before);
    EXPECT_EQ(gReplaysPage.cursor, 1);
}

} // namespace
