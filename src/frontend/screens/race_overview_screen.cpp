/*
 * Shows what is about to be raced in one self-painted menu row and waits for the player to accept
 * or go back. Process opens the page on its first call and then updates the menu;
 * HandleOverviewInput stores the answer in gOverviewResult and closes the page, and Process hands
 * the answer on once no page is current. For drawing, GetOverviewLayout picks the labels of the
 * game mode, RowLabel and RowValue turn them into text, and DrawRaceOverview centres the box
 * around them. A championship takes only its height from the layout and is painted by
 * DrawChampionship.
 */
#include "frontend/screens/race_overview_screen.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "level/catalogue_names.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "vehicle/car_info.h"

constinit CRaceOverviewStateEngine gRaceOverviewScreen;
int32_t gOverviewResult = 0;

namespace {

// These ids serve both as menu texts and as row labels that RowValue switches on. The cup names
// and the rule pairs are reached by adding to their first id, so they must stay consecutive.
enum : int32_t {
    TEXT_SUMMARY = 16,
    TEXT_LAPS = 54,
    TEXT_LENGTH = 55,
    TEXT_METRES_SHORT = 57,
    TEXT_BRONZE_CUP = 60,        // 60..63 the four stock cups
    TEXT_YES = 76,
    TEXT_NO = 77,
    TEXT_PLACE_RULE = 168,       // 168, 169: the place rule of a stock cup
    TEXT_TABLE_RULE = 170,       // 170, 171: the table rule of cups 1..3
    TEXT_MASTER_RULE = 172,      // 172, 173: the table rule of the last cup
    TEXT_MIRRORED_LETTER = 174,
    TEXT_REVERSED_LETTER = 175,
    TEXT_STARS = 213,
    TEXT_GAME_MODE = 214,
    TEXT_TRACK = 216,
    TEXT_CAR = 217,
    TEXT_FOUND_STAR = 219,
    TEXT_OF = 221,
    TEXT_RACERS = 286,
    TEXT_CPU = 287,
    TEXT_RANDOM = 288,
};

// Both the value of the cup option and the index into gCups; it lies outside the stock cups 1..4.
constexpr int32_t kCustomCup = 5;
constexpr uint32_t kPracticeStarFound = 0x08;

// Turns a missing text into an empty one, so that the measuring, formatting and drawing below need
// no null test.
const wchar_t* Text(int32_t id) {
    const wchar_t* text = GetMenuText(id);
    return text ? text : L"";
}

// The frame is switched off because DrawRaceOverview paints its own box, sized to the content.
void InitOverviewPage(MENU_STATE*, MENU_PAGE* page) {
    gOverviewResult = 0;
    page->flags |= PAGE_NO_FRAME;
    AddMenuRow(&gOverviewRow, ROW_LITERAL);
}

// Empty when the car table is not there or the selection lies outside it.
std::wstring CarName() {
    if (!gCarInfo || gSelectedCar < 0 || gSelectedCar >= gCarCount) return L"";
    const CAR_INFO& car = gCarInfo[gSelectedCar];
    // The length is bounded by the array, so a name that fills it without a closing zero is still
    // read correctly.
    return CodePageToWide(std::string(car.name, strnlen(car.name, sizeof car.name)));
}

// At least one human is counted, even if the split-screen setup is active with a player count of
// 0.
int32_t HumanCount() { return gSplitSetupActive ? std::max(1, gSplitPlayerCount) : 1; }

void DrawLine(float x, float y, uint32_t colour, const wchar_t* text) {
    gMenuServices.DrawText(x, y, colour, text, 0, 0.0f);
}

void DrawChampionship(float left, float top) {
    const int32_t cup = gMenuRaceOptions.cup;
    // Cup 3 gives text 60 + 3 - 1 = 62. A number that is neither a stock cup nor the custom one
    // leaves the title blank.
    const wchar_t* name = cup == kCustomCup ? gCustomCupTitle.c_str()
                          : cup >= 1 && cup <= 4 ? Text(TEXT_BRONZE_CUP + cup - 1)
                                                 : L"";
    DrawLine(left, top, MENU_COLOUR_HIGHLIGHT, name);
    float y = top + 26.0f;
    // A custom cup has one rule line of its own and skips the stock rules.
    if (cup == kCustomCup) {
        wchar_t text[96];
        std::swprintf(text, std::size(text), L"%d races - most points wins", gCups[kCustomCup].roundCount);
        DrawLine(left, y, MENU_COLOUR_TEXT, text);
        return;
    }
    DrawLine(left, y, MENU_COLOUR_TEXT, Text(TEXT_PLACE_RULE));
    DrawLine(left, y + 20.0f, MENU_COLOUR_TEXT, Text(TEXT_PLACE_RULE + 1));
    // The last rule line starts at 26 + 46 + 20 = 92 px; with 18 px for the line itself that is
    // the 110 px GetOverviewLayout reserves for a championship.
    y += 46.0f;
    const int32_t rule = cup == 4 ? TEXT_MASTER_RULE : TEXT_TABLE_RULE;
    DrawLine(left, y, MENU_COLOUR_TEXT, Text(rule));
    DrawLine(left, y + 20.0f, MENU_COLOUR_TEXT, Text(rule + 1));
}

// The value of one row of the summary.
std::wstring RowValue(int32_t label, const LEVEL_ENTRY* track, const std::wstring& car) {
    // Stays empty for a label the switch does not know, so such a row shows no value.
    wchar_t text[160] = L"";
    switch (label) {
    case TEXT_GAME_MODE: {
        const int32_t title = GetGameModeTitleId(gSession.gameMode);
        return title >= 0 ? Text(title) : L"";
    }
    case TEXT_RACERS:
        // With 6 cars and 2 human players this reads "6 (4 ...)", the CPU text following the 4.
        std::swprintf(text, std::size(text), L"%d (%d %ls)", gMenuRaceOptions.cars,
                      gMenuRaceOptions.cars - HumanCount(), Text(TEXT_CPU));
        break;
    case TEXT_TRACK:
        // Random tracks hide the name of the chosen track, but the letters for reversed and
        // mirrored are still shown.
        std::swprintf(text, std::size(text), L"%ls %ls%ls",
                      gSession.randomTracks ? Text(TEXT_RANDOM) : (track ? track->displayName : L""),
                      gMenuRaceOptions.reverse ? Text(TEXT_REVERSED_LETTER) : L"",
                      gMenuRaceOptions.mirror ? Text(TEXT_MIRRORED_LETTER) : L"");
        break;
    case TEXT_LENGTH:
        // The conversion to long drops the fraction: 1234.9 is shown as 1234.
        std::swprintf(text, std::size(text), L"%ld%ls", long(track ? track->lapLength : 0.0f), Text(TEXT_METRES_SHORT));
        break;
    case TEXT_LAPS: std::swprintf(text, std::size(text), L"%ld", long(gMenuRaceOptions.laps)); break;
    case TEXT_CAR: return car;
    case TEXT_FOUND_STAR: {
        const int32_t* flags = GetLevelProgressFlags(gMenuRaceOptions.track);
        // A track without progress flags counts as star not found.
        return Text(flags && (uint32_t(*flags) & kPracticeStarFound) ? TEXT_YES : TEXT_NO);
    }
    case TEXT_STARS:
        std::swprintf(text, std::size(text), L"%ld %ls %ld", long(gStarProgress.collected), Text(TEXT_OF),
                      long(gStarProgress.total));
        break;
    default: break;
    }
    return text;
}

// "Game Mode:", "Racers:", "Track:" and "Found Star:" carry their colon; the
// others are drawn as "<label>:".
std::wstring RowLabel(int32_t label) {
    if (label == TEXT_GAME_MODE || label == TEXT_RACERS || label == TEXT_TRACK || label == TEXT_FOUND_STAR)
        return Text(label);
    return std::wstring(Text(label)) + L":";
}

} // namespace

MENU_PAGE gOverviewPage = {
    .title = TEXT_SUMMARY,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM,
    .create = InitOverviewPage,
    .input = HandleOverviewInput,
    .x = 100.0f,
    .y = 150.0f,
};

MENU_ROW gOverviewRow = {.valueWidth = 272.0f, .draw = DrawRaceOverview};

// Rows are appended in the order they are drawn. A single race has the longest list, six of the
// eight places.
OVERVIEW_LAYOUT GetOverviewLayout(int32_t mode) {
    OVERVIEW_LAYOUT layout{};
    auto add = [&](int32_t label) { layout.rows[layout.rowCount++] = label; };
    add(TEXT_GAME_MODE);
    if (mode == GAME_MODE_SINGLE_RACE) add(TEXT_RACERS);
    if (mode != GAME_MODE_STUNT_ARENA) add(TEXT_TRACK);
    if (mode != GAME_MODE_STUNT_ARENA && mode != GAME_MODE_BATTLE_TAG) add(TEXT_LENGTH);
    if (mode == GAME_MODE_SINGLE_RACE || mode == GAME_MODE_TINDREL_FERRAGO || mode == GAME_MODE_MULTIPLAYER)
        add(TEXT_LAPS);
    if (mode != GAME_MODE_TINDREL_FERRAGO && mode != GAME_MODE_DEMO) add(TEXT_CAR);
    if (mode == GAME_MODE_PRACTICE) add(TEXT_FOUND_STAR);
    if (mode == GAME_MODE_STUNT_ARENA) add(TEXT_STARS);
    const float n = float(layout.rowCount);
    // Each row takes 18 px with 2 px between rows, so six rows give 6 * 18 + 5 * 2 = 118. This has
    // to agree with the 20 px step in DrawRaceOverview.
    layout.contentHeight = mode == GAME_MODE_CHAMPIONSHIP ? 110.0f : n * 18.0f + (n - 1.0f) * 2.0f;
    return layout;
}

int32_t HandleOverviewInput(MENU_STATE*, int32_t action) {
    switch (action) {
    case MENU_HANDLER_SELECT:
        gOverviewResult = 1;
        ShowMenu(nullptr);
        return 1;
    case MENU_HANDLER_BACK:
        if (gSession.gameMode == GAME_MODE_SINGLE_RACE) {
            // The stored answer stays 0 on this path, so Process does not return a second time.
            gRaceOverviewScreen.Return(-1);
            return 1;
        }
        gOverviewResult = -1;
        ShowMenu(nullptr);
        return 1;
    default: return 0;
    }
}

void DrawRaceOverview(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t) {
    const int32_t mode = gSession.gameMode;
    const LEVEL_ENTRY* track = GetLevelEntry(gMenuRaceOptions.track);
    const std::wstring car = CarName();
    // The same six labels are measured in each mode, so the label column does not depend on which
    // rows are shown.
    const int32_t labels[6] = {TEXT_GAME_MODE, TEXT_RACERS, TEXT_TRACK, TEXT_LENGTH, TEXT_LAPS, TEXT_CAR};
    float labelWidth = 0.0f;
    for (int32_t label : labels) labelWidth = std::max(labelWidth, MeasureMenuText(Text(label)));
    const std::wstring modeTitle = RowValue(TEXT_GAME_MODE, track, car);
    const float valueWidth = std::max({MeasureMenuText(modeTitle.c_str()),
                                       MeasureMenuText(track ? track->displayName : L""), MeasureMenuText(car.c_str())});

    const OVERVIEW_LAYOUT layout = GetOverviewLayout(mode);
    const float height = layout.contentHeight;
    // Centres the box on a 640 px wide screen. With values of 200 px and labels of 80 px the text
    // starts at 170, and the box runs from 150 to 490, leaving 150 px on both sides. The last term
    // adds the menu's distance from the page position, so the box follows the menu as it moves.
    const float left = (640.0f - (valueWidth + labelWidth + 20.0f) - 40.0f) / 2.0f + 20.0f + (menu->x - page->x);
    // The same on 480 px of height: content of 118 px puts the box from 171 to 309.
    const float top = (480.0f - height - 20.0f) / 2.0f + 5.0f + (menu->y - page->y);
    gMenuServices.DrawBox(0, left - 20.0f, top - 5.0f, valueWidth + labelWidth + 60.0f, height + 20.0f,
                          BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();

    if (mode == GAME_MODE_CHAMPIONSHIP) {
        DrawChampionship(left, top);
        return;
    }
    for (int32_t i = 0; i < layout.rowCount; i++) {
        const float y = top + 20.0f * float(i);
        DrawLine(left, y, MENU_COLOUR_HIGHLIGHT, RowLabel(layout.rows[i]).c_str());
        DrawLine(left + labelWidth + 20.0f, y, MENU_COLOUR_TEXT, RowValue(layout.rows[i], track, car).c_str());
    }
}

const wchar_t* CRaceOverviewStateEngine::GetName() { return L"Overview"; }

int32_t CRaceOverviewStateEngine::Process() {
    if (state == 0) {
        // Clears the answer of an earlier visit, which must not end this one.
        gOverviewResult = 0;
        ShowMenu(&gOverviewPage);
        gMenuServices.MoveFrontendCamera(gSession.gameMode == GAME_MODE_CHAMPIONSHIP ? 10 : 17);
        state = 1;
    }
    UpdateMenu(gMenu);
    // Both tests are needed: the answer is set before the page has gone, and a menu without a page
    // does not by itself mean an answer.
    if (gOverviewResult != 0 && !gMenu.currentPage) Return(gOverviewResult);
    return 1;
}
