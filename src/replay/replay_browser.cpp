// The replay browser: the saved replay files, newest first, ten at a time
// with scrolling; choosing one queues it for viewing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "audio/sound_events.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/state_engine.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/local_input.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/file/replay_folder.h"
#include "replay/file/replay_header.h"
#include "replay/replay_load.h"
#include "replay/replay_screens.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"

// Paths and labels share one index: label i describes path i. Menu rows point straight into the
// label strings, so a change to that list has to be followed by new rows.
std::vector<std::wstring> gReplayBrowserPaths;
std::vector<std::wstring> gReplayBrowserLabels;
// Index of the file shown in the top row; row r stands for file gReplayBrowserScroll + r.
int32_t gReplayBrowserScroll = 0;
// Fraction of a wheel step left over from earlier calls, between -1 and 1.
float gReplayBrowserWheel = 0.0f;

namespace {

constexpr uint32_t kSelectable = ROW_SELECTABLE | ROW_ENABLED;
constexpr size_t kDateLength = 19;
// Place of the level folder name counted from the start of the file, so the label can be made from
// the raw header bytes.
constexpr size_t kLevelFolderOffset = offsetof(ReplayHeader, raceSetup) + offsetof(RACE_SETUP, levelFolder);
constexpr int32_t kWheelSound = 21;

class BrowserEngine final : public CUIStateEngine {
public:
    constexpr BrowserEngine() = default;
    const wchar_t* GetName() override { return L"Replays"; }
    // Going back to 0 makes the next Process show the page again after another engine has been on
    // top.
    void OnResume() override { state = 0; }
    int32_t Process() override {
        if (state == 0) {
            ShowMenu(&gReplaysPage);
            state = 1;
        }
        // The wheel call stands last so that it is not reached, and its fraction not changed,
        // while the page slides, a key is being bound or input release is awaited. The sound plays
        // only if a step was handled.
        if (gMenu.currentPage == &gReplaysPage && gMenu.slideState == MENU_SLIDE_REST && gRebindAction < 0 &&
            !gWaitInputRelease && ReplayBrowserWheel(&gMenu, gMouseWheel))
            PlaySoundEvent(kWheelSound, 0, nullptr, 44100, 127);
        UpdateMenu(gMenu);
        return 1;
    }
};

constinit BrowserEngine gBrowserEngine;

int32_t ReplayCount() { return static_cast<int32_t>(gReplayBrowserPaths.size()); }
int32_t VisibleCount() { return std::min(ReplayCount(), REPLAY_BROWSER_ROWS); }
// With 23 files and ten rows the last window starts at file 13; with ten files or fewer it is 0.
int32_t MaxScroll() { return std::max(ReplayCount() - REPLAY_BROWSER_ROWS, 0); }

// The page's cursor and the menu's current row must name the same row, because the input code
// reads the one and the stepping helpers the other.
void PutCursor(MENU_STATE* menu, MENU_PAGE* page, int32_t row) {
    page->cursor = row;
    if (row >= 0 && row < menu->rowCount) menu->currentRow = menu->rows[row];
}

} // namespace

std::wstring MakeReplayBrowserLabel(const std::wstring& path)
{
    const std::filesystem::path file(path);
    std::wstring label = file.stem().wstring().substr(0, kDateLength);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes(REPLAY_HEADER_SIZE);
    // A file too short for a header still gets a label, just the date part of its name; the checks
    // that follow fall back the same way.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return label;
    if (std::memcmp(bytes.data(), "KTREPLAY", 8) != 0) return label;
    const char* folder = bytes.data() + kLevelFolderOffset;
    // The name must end inside its field before FindLevelIndex may read it as a string.
    if (!std::memchr(folder, '\0', RACE_SETUP_FOLDER_SIZE)) return label;
    const int32_t level = FindLevelIndex(folder);
    const LEVEL_ENTRY* entry = level >= 0 ? GetLevelEntry(level) : nullptr;
    if (!entry) return label;
    label += L"  ";
    label += entry->displayName;
    return label;
}

void BuildReplayBrowserPage(MENU_STATE* menu, MENU_PAGE* page)
{
    gReplayBrowserPaths.clear();
    std::error_code error;
    // The error-code forms keep a missing folder from throwing: the loop then does not start. An
    // error midway ends it with the files found so far.
    for (std::filesystem::directory_iterator it(GetReplayFolder(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) && it->path().extension() == ".ktr")
            gReplayBrowserPaths.push_back(it->path().wstring());
    }
    // Descending order of the path text; it puts the newest first because file names begin with
    // their date.
    std::sort(gReplayBrowserPaths.begin(), gReplayBrowserPaths.end(), std::greater<>());
    // The list may have shrunk since the page was last built, so the old scroll position is
    // brought back into range.
    gReplayBrowserScroll = std::clamp(gReplayBrowserScroll, 0, MaxScroll());
    gReplayBrowserLabels.clear();
    for (const std::wstring& path : gReplayBrowserPaths) gReplayBrowserLabels.push_back(MakeReplayBrowserLabel(path));
    if (gReplayBrowserPaths.empty()) {
        AddMenuRowText(L"No saved replays", 0);
        AddMenuRowById(-1, 0);
        AddMenuRowText(L"Back", kSelectable);
        // Rows here are 0 for the message, 1 for the gap and 2 for Back, the only selectable one.
        page->cursor = 2;
        return;
    }
    const int32_t visible = VisibleCount();
    for (int32_t i = 0; i < visible; i++)
        AddMenuRowText(gReplayBrowserLabels[size_t(gReplayBrowserScroll + i)].c_str(), kSelectable);
    AddMenuRowById(-1, 0);
    AddMenuRowText(L"Back", kSelectable);
    // With ten files shown, rows 0 to 9 are files, 10 is the gap and 11 is Back. A cursor left on
    // the gap moves on to Back.
    page->cursor = std::clamp(page->cursor, 0, visible + 1);
    if (page->cursor == visible) page->cursor = visible + 1;
    (void)menu;
}

// Scrolls without rebuilding the page: the existing file rows are pointed at other labels. The row
// count limits the loop in case the menu holds fewer rows than files.
void RefreshReplayBrowserRows(MENU_STATE* menu)
{
    gReplayBrowserScroll = std::clamp(gReplayBrowserScroll, 0, MaxScroll());
    const int32_t visible = std::min(VisibleCount(), int32_t(menu->rowCount));
    for (int32_t i = 0; i < visible; i++)
        menu->rows[i]->data = const_cast<wchar_t*>(gReplayBrowserLabels[size_t(gReplayBrowserScroll + i)].c_str());
}

int32_t ReplayBrowserInput(MENU_STATE* menu, int32_t handler)
{
    MENU_PAGE* page = menu->currentPage ? menu->currentPage : &gReplaysPage;
    const int32_t n = ReplayCount();
    const int32_t v = VisibleCount();
    // Must agree with the layout made by BuildReplayBrowserPage in both the empty and the filled
    // case.
    const int32_t back = n == 0 ? 2 : v + 1;
    const int32_t cursor = page->cursor;
    switch (handler) {
    case MENU_HANDLER_UP:
    case MENU_HANDLER_DOWN: {
        const bool down = handler == MENU_HANDLER_DOWN;
        auto step = [&] {
            return down ? MenuNextSelectableRow(menu, page, menu->currentRow)
                        : MenuPrevSelectableRow(menu, page, menu->currentRow);
        };
        if (n == 0) return step();
        if (cursor == back) {
            // Leaving Back wraps round the whole list, not just the window. With 23 files, up from
            // Back scrolls to 13 and puts the cursor on row 9, which is file 22.
            gReplayBrowserScroll = down ? 0 : MaxScroll();
            PutCursor(menu, page, down ? 0 : v - 1);
        } else if (down && cursor == v - 1 && gReplayBrowserScroll + v < n) {
            // At the edge of the window the list moves and the cursor stays on its row, until no
            // file is left in that direction.
            gReplayBrowserScroll++;
        } else if (!down && cursor == 0 && gReplayBrowserScroll > 0) {
            gReplayBrowserScroll--;
        } else {
            // Inside the window the menu's own stepping applies, and the rows need no new labels.
            return step();
        }
        RefreshReplayBrowserRows(menu);
        return 1;
    }
    case MENU_HANDLER_SELECT:
        if (cursor == back) break;
        // The row has to be offset by the scroll to reach the file. A cursor on neither a file nor
        // Back is swallowed without effect.
        if (n > 0 && cursor >= 0 && cursor < v) ViewSavedReplay(gReplayBrowserPaths[size_t(cursor + gReplayBrowserScroll)]);
        return 1;
    case MENU_HANDLER_BACK: break;
    default: return 0;
    }
    gBrowserEngine.Return(1);
    return 1;
}

bool ReplayBrowserWheel(MENU_STATE* menu, float wheel)
{
    // Only the fraction is kept: movement beyond the 100 steps of one call is
    // dropped, not carried into the frames that follow.
    const float a = gReplayBrowserWheel + wheel;
    // A sum of 2.7 gives two steps and leaves 0.7 for the next call; -1.5 gives one step down and
    // leaves -0.5.
    const int32_t s = static_cast<int32_t>(std::clamp(std::trunc(a), -100.0f, 100.0f));
    gReplayBrowserWheel = a - std::trunc(a);
    bool handled = false;
    for (int32_t i = 0; i < std::abs(s); i++)
        handled = ReplayBrowserInput(menu, s > 0 ? MENU_HANDLER_UP : MENU_HANDLER_DOWN) != 0 || handled;
    return handled;
}

void ClearMenusForReplay()
{
    InitMenu(gMenu);
    gCurrentStateEngine = nullptr;
}

void ViewSavedReplay(const std::wstring& path)
{
    try {
        // A failed load arrives as an exception; its text is shown and the browser stays open,
        // since the race request and the menu reset come only after success.
        LoadReplayFile(std::filesystem::path(path).string(), true);
    } catch (const std::exception& e) {
        ShowReplayMessage(e.what());
        return;
    }
    gRaceRequested = 1;
    ClearMenusForReplay();
}

void OpenReplayBrowser()
{
    InitReplayMenuPages();
    gReplayBrowserScroll = 0;
    gReplaysPage.cursor = 0;
    gReplayBrowserWheel = 0.0f;
    gBrowserEngine.Enter(gCurrentStateEngine);
}
