/*
 * Shows the progress table as a menu page with a single row whose draw function paints everything.
 * Process opens the page on its first call and only updates the menu after that;
 * CreateProgressTablePage adds the row, and Back ends the screen through HandleProgressTableInput.
 * DrawProgressTable walks the list from GetProgressTableLevels and writes a cup line wherever the
 * cup differs from that of the track before, so the order of that list decides the grouping.
 */
#include "frontend/screens/progress_table_screen.h"

#include <cstdio>
#include <cwchar>
#include <iterator>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/menu_checks.h"
#include "level/level_queries.h"
#include "race/cup_levels.h"
#include "race/progress.h"
#include "race/progress_flags.h"

constinit CProgressTableStateEngine gProgressTableScreen;

namespace {

constexpr uint32_t kCyan = 0x0010EBEBu, kWhite = 0x00EBEBEBu, kGrey = 0x007D7D7Du;
constexpr float kCharWidth = 7.0f, kTextHeight = 12.0f;
// Text id of cup 0; the cup number is added to it, so cup 2 is text 268.
constexpr int32_t kTextFirstCup = 266;
// Offsets from the left edge of the table. This array, kColumnFlags and kColumnTitles share one
// index, so a new column needs an entry in all three and a new loop limit in the drawing.
constexpr float kColumns[5] = {238.0f, 308.0f, 378.0f, 448.0f, 518.0f};
constexpr int32_t kColumnFlags[5] = {PROGRESS_SINGLE_RACE_WON, PROGRESS_TRIAL_FORWARD, PROGRESS_TRIAL_REVERSED,
                                     PROGRESS_TRIAL_MIRRORED, PROGRESS_PRACTICE_STAR};
const wchar_t* const kColumnTitles[5] = {L"Won race", L"Normal", L"Reverse", L"Mirror", L"Stars"};

MENU_ROW sTableRow = {.valueWidth = 640.0f, .draw = DrawProgressTable};

// Nothing is drawn while the menu font is not loaded.
void Text(uint32_t colour, const wchar_t* text, float x, float y) {
    if (gMenuFont) DrawTextFitted(colour, text, x, y, kCharWidth, kTextHeight);
}

// "Yes" in cyan `yesShift` px left of the column, or "-" in grey 24 px left.
void Mark(bool yes, float x, float column, float y, float yesShift) {
    if (yes) Text(kCyan, L"Yes", x + column - yesShift, y);
    else Text(kGrey, L"-", x + column - 24.0f, y);
}

// Gives -1 for a level without a table row, which the drawing treats as a group with a blank name.
int32_t CupOf(int32_t level) {
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    return row ? row->cupTier : -1;
}

} // namespace

MENU_PAGE gProgressTablePage = {
    .title = TEXT_PROGRESS_TABLE,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = CreateProgressTablePage,
    .input = HandleProgressTableInput,
};

// Four tracks and nine more make 13, and track 20 makes 14, which fills the array exactly.
int32_t GetProgressTableLevels(int32_t (&levels)[14]) {
    int32_t count = 0;
    for (int32_t level = 0; level <= 3; level++) levels[count++] = level;
    if (gLevel20Installed) levels[count++] = 20;
    for (int32_t level = 4; level <= 12; level++) levels[count++] = level;
    return count;
}

// The arena's progress is loaded once per page creation, not on each draw. The page frame is
// switched off because the row paints its own boxes.
void CreateProgressTablePage(MENU_STATE*, MENU_PAGE* page) {
    LoadStuntArenaProgress(STOCK_ARENA_LEVEL);
    AddMenuRow(&sTableRow, ROW_SELECTABLE | ROW_ENABLED);
    page->flags |= PAGE_NO_FRAME;
}

int32_t HandleProgressTableInput(MENU_STATE*, int32_t handlerIndex) {
    if (handlerIndex != MENU_HANDLER_BACK) return 0;
    gProgressTableScreen.Return(-1);
    return 1;
}

void DrawProgressTable(MENU_STATE* menu, MENU_PAGE*, MENU_ROW*, int32_t) {
    const float x = menu->x + 40.0f, y = menu->y + 108.0f;
    gMenuServices.DrawBox(0, x, y, 560.0f, 294.0f, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    // The lower box starts 8 px below the upper one (302 - 294) and holds the arena line.
    gMenuServices.DrawBox(0, x, y + 302.0f, 560.0f, 28.0f, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();
    Text(kCyan, L"Tracks / Cups", x + 12.0f, y + 8.0f);
    Text(kCyan, L"Time trial", x + 330.0f, y + 8.0f);
    for (int32_t c = 0; c < 5; c++) Text(kCyan, kColumnTitles[c], x + kColumns[c] - 24.0f, y + 23.0f);

    int32_t levels[14];
    const int32_t count = GetProgressTableLevels(levels);
    // The lines start 43 px down a box of 294 px, which leaves 251 px: room for 19 lines at 13 px
    // (247) or 17 at 14 px (238).
    const float pitch = gLevel20Installed ? 13.0f : 14.0f;
    float line = y + 43.0f;
    // Neither a cup number nor the -1 of a missing row, so the first track always gets a cup line
    // above it.
    int32_t previousCup = -2;
    for (int32_t i = 0; i < count; i++) {
        const int32_t level = levels[i];
        const int32_t cup = CupOf(level);
        if (cup != previousCup) {
            const wchar_t* name = cup >= 0 ? GetMenuText(kTextFirstCup + cup) : nullptr;
            Text(kCyan, name ? name : L"", x + 12.0f, line);
            // Cup 0 and a missing cup show "-" without asking for their levels. "Yes" lands at x +
            // 182 and the dash at x + 166.
            Mark(cup >= 1 && AllCupLevelsHaveFlag20(cup), x, 190.0f, line, 8.0f);
            line += pitch;
            previousCup = cup;
        }
        const LEVEL_ENTRY* row = GetLevelEntry(level);
        Text(kWhite, row ? row->displayName : L"", x + 20.0f, line);
        // A level without progress flags shows "-" in all five columns.
        const int32_t* flags = GetLevelProgressFlags(level);
        for (int32_t c = 0; c < 5; c++) Mark(flags && (*flags & kColumnFlags[c]), x, kColumns[c], line, 32.0f);
        line += pitch;
    }
    Text(kCyan, L"Stunt Arena - Stars collected:", x + 12.0f, y + 310.0f);
    wchar_t stars[48];
    std::swprintf(stars, std::size(stars), L"%ld / %ld", long(gArenaStarsCollected), long(gArenaStarTotal));
    Text(kWhite, stars, x + 420.0f, y + 310.0f);
}

bool MenuPageShowsProgressTable() {
    for (int32_t row = 0; row < gMenu.rowCount; row++)
        if (gMenu.rows[row]->textId == TEXT_PROGRESS_TABLE) return true;
    return false;
}

const wchar_t* CProgressTableStateEngine::GetName() { return L"ProgressTable"; }

int32_t CProgressTableStateEngine::Process() {
    if (state == 0) {
        // Tested before ShowMenu, so a refused screen neither opens the page nor moves the camera.
        if (!gStockProgressActive) {
            Return(-1);
            return 1;
        }
        ShowMenu(&gProgressTablePage);
        gMenuServices.MoveFrontendCamera(PROGRESS_TABLE_CAMERA);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}
