// The opening and browsing steps: the browser, a replay chosen in it or
// queued directly, the result screen's continuation, and the walk through a
// browser of more than ten replays with the keys and the wheel.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "frontend/menu/menu_controller.h"
#include "frontend/screen_fade.h"
#include "race/session_state.h"
#include "replay/replay_load.h"
#include "replay/replay_screens.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "replay/replay_test_steps.h"

namespace {

constexpr int32_t kViewReplayRequest = 3;
constexpr int32_t kBrowserRowCount = REPLAY_BROWSER_ROWS + 2;   // ten files, the gap and Back
constexpr int32_t kBackRow = REPLAY_BROWSER_ROWS + 1;

void Fail(const char* message) { throw std::runtime_error(message); }

std::wstring Wide(const std::string& path) { return std::filesystem::path(path).wstring(); }

void ViewFile(const std::string& path)
{
    LoadReplayFile(path, true);
    gRaceEndRequest = kViewReplayRequest;
    ShowMenu(nullptr);
    SetScreenFade(3);
}

// A replay chosen as in the browser. Over a running race (the replay just
// recorded) the race also ends to view it, as the pause menu's View Replay
// ends it: the frame loop starts a requested race only from the menus.
void Choose(const std::string& path)
{
    ViewSavedReplay(Wide(path));
    if (gRaceLoaded && gRaceRequested && gReplayPending) gRaceEndRequest = kViewReplayRequest;
}

int32_t SelectedFile() { return gReplayBrowserScroll + gReplaysPage.cursor; }

// The selection must be file `expected`, with ten labelled rows from the first visible.
void ExpectWindow(int32_t expected)
{
    if (SelectedFile() != expected || gMenu.rowCount != kBrowserRowCount || gReplaysPage.cursor < 0 ||
        gReplaysPage.cursor >= REPLAY_BROWSER_ROWS)
        Fail("Replay selection skipped a file or exceeded ten visible rows");
    for (int32_t r = 0; r < REPLAY_BROWSER_ROWS; r++) {
        const MENU_ROW* row = gMenu.rows[r];
        const size_t file = size_t(gReplayBrowserScroll + r);
        const wchar_t* label = row ? static_cast<const wchar_t*>(row->data) : nullptr;
        if (!row || row->textId != -1 || !label || file >= gReplayBrowserLabels.size() ||
            gReplayBrowserLabels[file] != label)
            Fail("Visible replay label does not match selected file");
    }
}

void Press(int32_t handler) { ReplayBrowserInput(&gMenu, handler); }

void Wheel(float amount) { ReplayBrowserWheel(&gMenu, amount); }

void BrowserScrollCheck()
{
    if (gMenu.currentPage != &gReplaysPage) throw std::runtime_error("Replay scrolling check needs the Replays page");
    const int32_t files = int32_t(gReplayBrowserPaths.size());
    if (files <= REPLAY_BROWSER_ROWS) Fail("Scrolling replay fixture requires more than ten files");
    if (gMenu.rowCount != kBrowserRowCount) Fail("Replay selection skipped a file or exceeded ten visible rows");

    gReplayBrowserScroll = 0;
    gReplaysPage.cursor = 0;
    gMenu.currentRow = gMenu.rows[0];
    RefreshReplayBrowserRows(&gMenu);
    ExpectWindow(0);
    for (int32_t i = 1; i < files; i++) {
        Press(MENU_HANDLER_DOWN);
        ExpectWindow(i);
    }
    Press(MENU_HANDLER_DOWN);
    if (gReplaysPage.cursor != kBackRow) Fail("Back is unreachable after last replay");
    for (int32_t i = files - 1; i >= 0; i--) {
        Press(MENU_HANDLER_UP);
        ExpectWindow(i);
    }

    gReplayBrowserWheel = 0.0f;
    Wheel(-0.4f);
    if (SelectedFile() != 0) Fail("Fractional replay wheel input moved too early");
    Wheel(-0.7f);
    ExpectWindow(1);
    struct WheelStep {
        float amount;
        int32_t file;
    };
    const WheelStep steps[] = {{-11.0f, 12}, {10.0f, 2}, {-10.0f, 12}};
    gReplayBrowserWheel = 0.0f;
    for (const WheelStep& s : steps) {
        Wheel(s.amount);
        ExpectWindow(s.file);
    }
    std::printf("PASS replay scrolling: ten visible rows, every file reachable in both directions, Back reachable\n");
}

} // namespace

void RunReplayBrowseStep(const REPLAY_TEST_CALL& call)
{
    switch (call.step) {
    case REPLAY_STEP_OPEN: OpenReplayBrowser(); break;
    case REPLAY_STEP_FILE: Choose(call.argument); break;
    case REPLAY_STEP_VIEW_FILE: ViewFile(call.argument); break;
    case REPLAY_STEP_PLAY_LAST: Choose(gLastSavedReplayPath); break;
    case REPLAY_STEP_CONTINUE:
        if (gResultContinueCallback) gResultContinueCallback();
        break;
    case REPLAY_STEP_BROWSER_SCROLL_CHECK: BrowserScrollCheck(); break;
    default: break;
    }
    std::fflush(stdout);
}
