/*
 * Drives a menu page that paints ten trial times as a single row. The first pass of Process fixes
 * which track variant is shown and opens the page; each pass then hands over to UpdateMenu.
 * Drawing and input meet in gMenuRaceOptions: in a race Process copies the session's variant
 * there, on the frontend level the input handler calls the track selection functions, and the draw
 * function reads it afresh on each call.
 */
#include "frontend/screens/best_times_screen.h"

#include <cstdio>
#include <cwchar>
#include <iterator>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/screens/select_track_screen.h"
#include "level/level_queries.h"
#include "race/race_services.h"
#include "race/session_state.h"

constinit CBestTimesStateEngine gBestTimesScreen;

namespace {

constexpr int32_t kFrontendLevel = 13;
constexpr int32_t kTextMirrored = 176, kTextReversed = 177;
constexpr uint32_t kRowFlags = ROW_SELECTABLE | ROW_ENABLED;

bool OnFrontendLevel() { return gSession.levelIndex == kFrontendLevel; }

// One row stands for the whole table, so the entries cannot be selected one by one.
MENU_ROW sTableRow = {.valueWidth = 400.0f, .draw = DrawBestTimesTable};

// Names and cars are stored as single bytes.
std::wstring Widen(const std::string& text) {
    std::wstring wide;
    // The unsigned type matters: as a signed char, byte 0xE9 would be negative and widen to a
    // wrong character instead of 0x00E9.
    for (unsigned char c : text) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

} // namespace

MENU_PAGE gBestTimesPage = {
    .title = 4,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = CreateBestTimesPage,
    .input = HandleBestTimesInput,
    .x = 100.0f,
    .y = 110.0f,
};

BEST_TIME_TEXTS FormatBestTimeEntry(const BEST_TIME_ENTRY& entry) {
    // The default time marks an unused slot; it and negative values get dashes, so the divisions
    // below work on a non-negative number.
    if (entry.timeMs >= BEST_TIMES_DEFAULT_MS || entry.timeMs < 0) return {L"--:--:---", L"--", L"--"};
    wchar_t time[32];
    const int32_t ms = entry.timeMs;
    // For 83456 ms: 83456 / 60000 = 1, 83 % 60 = 23 and 83456 % 1000 = 456, giving "01:23:456".
    std::swprintf(time, std::size(time), L"%02d:%02d:%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return {time, Widen(BestTimesText(entry.name)), Widen(BestTimesText(entry.car))};
}

void CreateBestTimesPage(MENU_STATE*, MENU_PAGE*) { AddMenuRow(&sTableRow, kRowFlags); }

int32_t HandleBestTimesInput(MENU_STATE*, int32_t handlerIndex) {
    if (handlerIndex == MENU_HANDLER_BACK) {
        gBestTimesScreen.Return(-1);
        return 1;
    }
    // Back works on any level; the track keys stop here in a race, where the variant is fixed.
    if (!OnFrontendLevel()) return 0;
    switch (handlerIndex) {
    case MENU_HANDLER_UP: ToggleMirroredTrack(); return 1;
    case MENU_HANDLER_DOWN: ToggleReversedTrack(); return 1;
    case MENU_HANDLER_LEFT: SelectPreviousTrack(); return 1;
    case MENU_HANDLER_RIGHT: SelectNextTrack(); return 1;
    default: return 0;
    }
}

void DrawBestTimesTable(MENU_STATE* menu, MENU_PAGE*, MENU_ROW*, int32_t index) {
    const float y = menu->y + MENU_ROW_PITCH * static_cast<float>(index);
    const int32_t level = gMenuRaceOptions.track;
    const bool mirrored = gMenuRaceOptions.mirror != 0, reversed = gMenuRaceOptions.reverse != 0;
    const bool unlocked = IsLevelVariantUnlocked(level, mirrored, reversed);
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    std::wstring header = row ? row->displayName : L"";
    const wchar_t* mark = GetMenuText(kTextMirrored);
    if (mirrored && mark) header = header + L" " + mark;
    mark = GetMenuText(kTextReversed);
    if (reversed && mark) header = header + L" " + mark;
    gMenuServices.DrawText(menu->x + menu->width / 2.0f, y, unlocked ? MENU_COLOUR_VALUE : MENU_COLOUR_DISABLED,
                           header.c_str(), TEXT_CENTRE | TEXT_FIT, menu->valueWidth);
    gMenuServices.DrawBox(0, 80.0f, y + 44.0f, 480.0f, 252.0f, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();
    const uint32_t colour = unlocked ? MENU_COLOUR_TEXT : MENU_COLOUR_DISABLED;
    for (int32_t i = 0; i < BEST_TIMES_ENTRY_COUNT; i++) {
        const BEST_TIME_TEXTS texts = FormatBestTimeEntry(gBestTimes.entries[i]);
        // Entry 0 sits at y + 60 and the tenth at y + 258, inside the box that spans y + 44 to y +
        // 296.
        const float line = y + 60.0f + 22.0f * static_cast<float>(i);
        gMenuServices.DrawText(100.0f, line, colour, texts.time.c_str(), TEXT_FIT, 120.0f);
        gMenuServices.DrawText(232.0f, line, colour, texts.name.c_str(), TEXT_FIT, 150.0f);
        gMenuServices.DrawText(400.0f, line, colour, texts.car.c_str(), TEXT_FIT, 140.0f);
    }
}

const wchar_t* CBestTimesStateEngine::GetName() { return L"BestTimes"; }

int32_t CBestTimesStateEngine::Process() {
    if (state == 0) {
        if (OnFrontendLevel()) {
            // Set before the two track steps, so that they already run in time trial mode.
            gSession.gameMode = GAME_MODE_TIME_TRIAL;
            SelectPreviousTrack();
            SelectNextTrack();
        } else {
            gMenuRaceOptions.track = gSession.levelIndex;
            gMenuRaceOptions.mirror = gSession.mirror;
            gMenuRaceOptions.reverse = gSession.reverse;
            // The race's own laps stay in gBestTimes; pending ones go into the file.
            UpdateBestTimesFile();
        }
        ShowMenu(&gBestTimesPage);
        if (OnFrontendLevel()) gMenuServices.MoveFrontendCamera(BEST_TIMES_CAMERA);
        state = 1;
    }
    // Also reached in the pass that opened the page, so the menu is updated from the first frame.
    UpdateMenu(gMenu);
    return 1;
}
