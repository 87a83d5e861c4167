// The split-screen set-up pages: Multiplayer, Difficulty, Game mode,
// Championship, Race settings and "Are you sure?".
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/select_track_screen.h"
#include "level/level_queries.h"
#include "online/online_engine.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "race/session_state.h"
#include "race/split_engine.h"
#include "race/split_screen.h"
#include "vehicle/car_info.h"

namespace {

// Rebuilt whenever the page is created. Modes that are not available get no row, so a cursor row
// can be turned into a mode only through this list.
std::vector<int32_t> sModeList;   // the modes of the Game mode page, in row order
std::vector<int32_t> sCupList;    // the cups of the Championship page, in row order
// Stays -1 when the Championship page has no custom cup row, which keeps a cursor of -1 from
// passing as that row only together with the >= 0 test in the handler.
int32_t sCustomCupRow = -1;
// Logical rows 0 to 4 are the settings (time or laps, bots, pickups, collision, rating), 5 the
// spacer and 6 "Choose cars". Stunt Arena stores 0, 3, 4, 5, 6, so its second row is the collision
// setting. The longest page, Single Race, uses 7 of the 8 entries.
int32_t sSettingsRows[8] = {};    // logical row of each row of the Race settings page
int32_t sSettingsRowCount = 0;

constexpr int32_t kRowSpacer = 5, kRowChooseCars = 6;
constexpr int32_t kTextRatingBase = 187;

// A nonzero result ends the calling handler at once; 0 means the action was no move, or none that
// counted, and the handler goes on to its other actions.
int32_t MoveRow(MENU_STATE* menu, int32_t action) {
    if (action == MENU_HANDLER_UP) return MenuPrevSelectableRow(menu, menu->currentPage, menu->currentRow);
    if (action == MENU_HANDLER_DOWN) return MenuNextSelectableRow(menu, menu->currentPage, menu->currentRow);
    return 0;
}

// Gives -1 without a current page, which the row checks of the callers turn away.
int32_t CursorRow(MENU_STATE* menu) { return menu->currentPage ? menu->currentPage->cursor : -1; }

const wchar_t* OnOff(int32_t on) { return on ? L"On" : L"Off"; }

// Enters the track selection over the split screen; its return is read in
// state 20.
void EnterSplitTrackSelection() {
    gSplitEngine.state = SPLIT_ENGINE_TRACKS;
    gSplitEngine.Push(&gSelectTrackScreen);
}

bool IsTimedMode() { return gSplitGameMode == GAME_MODE_BATTLE_TAG || gSplitGameMode == GAME_MODE_STUNT_ARENA; }

// Whether a rating (-1 any) may be chosen: some catalogue car has it, and in
// a race with bots (outside Stunt Arena) one of those may also drive as a CPU car.
bool IsRatingChoosable(int32_t rating) {
    // One pass gathers both answers: any car of the rating, and any such car a bot may drive. With
    // 3 bots in a Single Race, a rating without CPU cars is refused; with 0 bots the same rating
    // is accepted.
    bool any = false, cpu = false;
    for (int32_t car = 0; car < gCarCount; ++car) {
        if (rating >= 0 && gCarInfo[car].rating != rating) continue;
        any = true;
        const CAR_INFO_EXT* ext = GetCarInfoExt(car);
        if (ext && ext->cpuSelectable) cpu = true;
    }
    if (!any) return false;
    return gSplitGameMode == GAME_MODE_STUNT_ARENA || gSplitBotCount == 0 || cpu;
}

} // namespace

// --- Multiplayer ---------------------------------------------------------------------

void CreateMultiplayerPage(MENU_STATE*, MENU_PAGE*) {
    // The row order is fixed: HandleMultiplayerPageInput knows "Online" as row 0 and "Split
    // Screen" as row 1.
    AddMenuRowText(L"Online", ROW_SELECTABLE | ROW_ENABLED);
    AddMenuRowText(L"Split Screen", ROW_SELECTABLE | ROW_ENABLED);
}

int32_t HandleMultiplayerPageInput(MENU_STATE* menu, int32_t action) {
    if (const int32_t moved = MoveRow(menu, action)) return moved;
    if (action == MENU_HANDLER_BACK) {
        gSplitEngine.Return(-1);
        return 1;
    }
    // Online: the split-screen screen returns and the online menus open on
    // the screen below it.
    if (action == MENU_HANDLER_SELECT && CursorRow(menu) == 0) {
        // Taken before Return, so that the screen below is still known whatever Return does to the
        // link.
        CStateEngine* below = gSplitEngine.previous;
        gSplitEngine.Return(-1);
        gOnlineMenusActive = true;
        if (below) below->Push(&gOnlineEngine);
        else EnterOnlineMenus();
        return 1;
    }
    if (action == MENU_HANDLER_SELECT && CursorRow(menu) == 1) {
        BeginSplitSession();
        return 1;
    }
    return 0;
}

// --- Difficulty ------------------------------------------------------------------------

void CreateSplitDifficultyPage(MENU_STATE*, MENU_PAGE* page) {
    // One row per physics mode, in mode order: the row number is the mode itself, both for the
    // cursor set here and for the choice read by HandleSplitDifficultyInput.
    for (int32_t mode = 0; mode < PHYSICS_MODE_COUNT; ++mode)
        AddMenuRowById(gPhysicsModeTitleIds[mode], ROW_SELECTABLE | ROW_ENABLED);
    page->cursor = std::clamp(gPlayerSettings.mode, 0, PHYSICS_MODE_COUNT - 1);
}

int32_t HandleSplitDifficultyInput(MENU_STATE* menu, int32_t action) {
    if (const int32_t moved = MoveRow(menu, action)) return moved;
    if (action == MENU_HANDLER_SELECT) {
        gPlayerSettings.mode = std::clamp(CursorRow(menu), 0, PHYSICS_MODE_COUNT - 1);
        ShowMenu(&gSplitGameModePage);
        return 1;
    }
    if (action == MENU_HANDLER_BACK) {
        // Back from the session's first page does not end it directly but asks first, since
        // leaving resets the wins.
        ShowMenu(&gSplitLeavePage);
        return 1;
    }
    return 0;
}

// --- Game mode -------------------------------------------------------------------------

void CreateSplitGameModePage(MENU_STATE*, MENU_PAGE* page) {
    static const struct {
        int32_t mode;
        const wchar_t* label;
    } kModes[] = {{GAME_MODE_SINGLE_RACE, L"Single Race"},
                  {GAME_MODE_CHAMPIONSHIP, L"Championship"},
                  {GAME_MODE_BATTLE_TAG, L"Battle Tag"},
                  {GAME_MODE_STUNT_ARENA, L"Stunt Arena"}};
    sModeList.clear();
    for (const auto& m : kModes) {
        if (!IsGameModeAvailable(m.mode)) continue;
        // A mode enters the list only when its row was really added, so that list index and row
        // number stay in step.
        if (AddMenuRowText(m.label, ROW_SELECTABLE | ROW_ENABLED) >= 0) sModeList.push_back(m.mode);
    }
    // The cursor may come from an earlier showing with more rows.
    if (page->cursor >= int32_t(sModeList.size())) page->cursor = 0;
}

void ContinueFromSplitGameMode() {
    if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP) ShowMenu(&gSplitChampionshipPage);
    else EnterSplitTrackSelection();
}

int32_t HandleSplitGameModeInput(MENU_STATE* menu, int32_t action) {
    if (const int32_t moved = MoveRow(menu, action)) return moved;
    if (action == MENU_HANDLER_SELECT) {
        const int32_t row = CursorRow(menu);
        // Also catches an empty list, where no row can be chosen.
        if (row < 0 || row >= int32_t(sModeList.size())) return 0;
        gSplitGameMode = sModeList[row];
        // Battle Tag shares this value and allows up to 600 seconds, so a limit of 600 left over
        // from it becomes 300 here.
        if (gSplitGameMode == GAME_MODE_STUNT_ARENA) gSplitTimeLimit = std::clamp(gSplitTimeLimit, 30, 300);
        // The race session sees a championship round as a Single Race; only gSplitGameMode still
        // tells that it belongs to a cup.
        gSession.gameMode = gSplitGameMode == GAME_MODE_CHAMPIONSHIP ? GAME_MODE_SINGLE_RACE : gSplitGameMode;
        ContinueFromSplitGameMode();
        return 1;
    }
    if (action == MENU_HANDLER_BACK) {
        ShowMenu(&gSplitDifficultyPage);
        return 1;
    }
    return 0;
}

// --- Championship ----------------------------------------------------------------------

void CreateSplitChampionshipPage(MENU_STATE* menu, MENU_PAGE* page) {
    static const wchar_t* const kCups[4] = {L"Bronze Cup", L"Silver Cup", L"Gold Cup", L"Platinum Cup"};
    sCupList.clear();
    sCustomCupRow = -1;
    // Only playable cups get a row, so the handler finds the cup number through sCupList and not
    // from the row: if cup 2 is missing, row 1 is cup 3.
    for (int32_t cup = 1; cup <= 4; ++cup)
        if (IsCupPlayable(cup) && AddMenuRowText(kCups[cup - 1], ROW_SELECTABLE | ROW_ENABLED) >= 0)
            sCupList.push_back(cup);
    ScanCustomCups();
    if (!gCustomCups.empty()) {
        FormatCustomCupLabel();
        // The blank row parts the custom cup from the stock cups and is left out when there are
        // none above it. With four stock cups it is row 4 and the custom cup row 5.
        if (!sCupList.empty()) AddMenuRowById(-1, 0);
        sCustomCupRow = AddMenuRowText(gCustomCupLabel.c_str(), ROW_SELECTABLE | ROW_ENABLED);
        menu->labelWidth = std::max(menu->labelWidth, 430.0f);
    }
    if (page->cursor >= menu->rowCount) page->cursor = 0;
}

int32_t HandleSplitChampionshipInput(MENU_STATE* menu, int32_t action) {
    const bool customRow = sCustomCupRow >= 0 && CursorRow(menu) == sCustomCupRow;
    // On the custom row, cycling through the cups gets the action first; only what it does not
    // take goes on to the cursor movement and the other keys.
    if (customRow && CycleCustomCup(action)) return 1;
    if (const int32_t moved = MoveRow(menu, action)) return moved;
    if (action == MENU_HANDLER_BACK) {
        ShowMenu(&gSplitGameModePage);
        return 1;
    }
    if (action != MENU_HANDLER_SELECT) return 0;
    if (customRow) {
        try {
            if (!SelectCustomCup()) return 0;
        } catch (const std::exception&) {
            return 0;   // the championship no longer validates: nothing starts
        }
        // Set only after SelectCustomCup has succeeded, so a failed choice leaves the former cup
        // in place and the page open.
        gSplitCup = 5;
    } else {
        const int32_t row = CursorRow(menu);
        if (row < 0 || row >= int32_t(sCupList.size())) return 0;
        gSplitCup = sCupList[row];
    }
    ShowMenu(&gSplitSettingsPage);
    return 1;
}

// --- Race settings ---------------------------------------------------------------------

int32_t GetSplitSettingsRowCount() {
    switch (gSplitGameMode) {
    case GAME_MODE_BATTLE_TAG:
    case GAME_MODE_CHAMPIONSHIP: return 6;
    case GAME_MODE_STUNT_ARENA: return 5;
    default: return 7;
    }
}

int32_t GetSplitSettingsLogicalRow(int32_t row) {
    return row >= 0 && row < sSettingsRowCount ? sSettingsRows[row] : -1;
}

void CreateSplitSettingsPage(MENU_STATE* menu, MENU_PAGE* page) {
    static const int32_t kSingle[] = {0, 1, 2, 3, 4}, kBattle[] = {0, 1, 2, 4}, kCup[] = {1, 2, 3, 4},
                         kStunt[] = {0, 3, 4};
    const int32_t* rows = kSingle;
    int32_t count = 5;
    // The heights grow by 20 per setting on a base of 40: five settings give 140, three give 100.
    // A mode with a new setting needs its height changed too.
    float height = 140.0f;
    switch (gSplitGameMode) {
    case GAME_MODE_BATTLE_TAG: rows = kBattle, count = 4, height = 120.0f; break;
    case GAME_MODE_CHAMPIONSHIP: rows = kCup, count = 4, height = 120.0f; break;
    case GAME_MODE_STUNT_ARENA: rows = kStunt, count = 3, height = 100.0f; break;
    default: break;
    }
    sSettingsRowCount = 0;
    for (int32_t k = 0; k < count; ++k) {
        // The text is blank because DrawSplitSettingsRow reads label and value from the live
        // settings when it draws, so a changed value shows without the page being built again.
        const int32_t at = AddMenuRowText(L" ", ROW_SELECTABLE | ROW_ENABLED | ROW_VALUE);
        if (at >= 0) menu->rows[at]->draw = DrawSplitSettingsRow;
        sSettingsRows[sSettingsRowCount++] = rows[k];
    }
    const int32_t spacer = AddMenuRowText(L" ", 0);
    if (spacer >= 0) menu->rows[spacer]->draw = DrawSplitSettingsRow;
    sSettingsRows[sSettingsRowCount++] = kRowSpacer;
    const int32_t choose = AddMenuRowText(L" ", ROW_SELECTABLE | ROW_ENABLED);
    if (choose >= 0) menu->rows[choose]->draw = DrawSplitSettingsRow;
    sSettingsRows[sSettingsRowCount++] = kRowChooseCars;
    page->fixedWidth = 420.0f;
    page->fixedHeight = height;
    if (page->cursor >= sSettingsRowCount) page->cursor = 0;
}

void DrawSplitSettingsRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index) {
    const int32_t logical = GetSplitSettingsLogicalRow(index);
    if (logical == kRowSpacer || logical < 0) return;
    const bool current = page && page->cursor == index;
    const uint32_t labelColour = current ? MENU_COLOUR_HIGHLIGHT : MENU_COLOUR_TEXT;
    // The position follows the row on the page, not the logical row, so the spacer, which returns
    // above, still leaves its empty line.
    const float x = menu->x, y = menu->y + MENU_ROW_PITCH * float(index);
    if (logical == kRowChooseCars) {
        gMenuServices.DrawText(x + menu->width * 0.5f, y, labelColour, L"Choose cars", TEXT_CENTRE | TEXT_FIT,
                               menu->width - 20.0f);
        return;
    }
    const wchar_t* label = L"";
    wchar_t value[64] = L"";
    switch (logical) {
    case 0:
        if (IsTimedMode()) {
            label = gSplitGameMode == GAME_MODE_BATTLE_TAG ? L"Star time" : L"Time limit";
            std::swprintf(value, std::size(value), L"%d seconds", int(gSplitTimeLimit));
        } else {
            label = L"Laps";
            std::swprintf(value, std::size(value), L"%d", int(gMenuRaceOptions.laps));
        }
        break;
    case 1:
        label = L"Bots";
        // In a championship any nonzero count just means bots are on; the number is settled in
        // StartSplitRace.
        if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP) std::swprintf(value, std::size(value), L"%ls", OnOff(gSplitBotCount));
        else std::swprintf(value, std::size(value), L"%d", int(gSplitBotCount));
        break;
    case 2: label = L"Pickups", std::swprintf(value, std::size(value), L"%ls", OnOff(gMenuRaceOptions.pickups)); break;
    case 3: label = L"Collision", std::swprintf(value, std::size(value), L"%ls", OnOff(gSplitCarCollision)); break;
    case 4: {
        label = L"Car rating";
        // Ratings 0 to 4 use five consecutive texts, 187 to 191. "Any" is -1 and must be caught
        // first, as it would otherwise fetch text 186.
        const wchar_t* rating = gSplitCarRating < 0 ? L"Any" : GetMenuText(kTextRatingBase + gSplitCarRating);
        std::swprintf(value, std::size(value), L"%ls", rating ? rating : L"?");
        break;
    }
    default: break;
    }
    gMenuServices.DrawText(x, y, labelColour, label, TEXT_FIT, 230.0f);
    gMenuServices.DrawValueWithArrows(current, MENU_COLOUR_TEXT, x + 250.0f, y, value, 150.0f);
}

void StepSplitSetting(int32_t logical, int32_t step) {
    switch (logical) {
    case 0:
        if (IsTimedMode())
            gSplitTimeLimit = std::clamp(gSplitTimeLimit + 30 * step, 30,
                                         gSplitGameMode == GAME_MODE_BATTLE_TAG ? 600 : 300);
        else
            gMenuRaceOptions.laps = std::clamp(gMenuRaceOptions.laps + step, 1, 20);
        break;
    case 1:
        if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP)
            gSplitBotCount = gSplitBotCount != 0 ? 0 : 8 - gSplitPlayerCount;
        else
            gSplitBotCount = std::clamp(gSplitBotCount + step, 0, 16 - std::max(gSplitPlayerCount, 2));
        break;
    case 2: gMenuRaceOptions.pickups = !gMenuRaceOptions.pickups; break;
    case 3: gSplitCarCollision = !gSplitCarCollision; break;
    case 4: {
        // A step beyond -1 or 4 is held at the end, and a rating that IsRatingChoosable refuses
        // leaves the setting unchanged.
        const int32_t rating = std::clamp(gSplitCarRating + step, -1, 4);
        if (IsRatingChoosable(rating)) gSplitCarRating = rating;
        break;
    }
    default: break;
    }
}

// Starts a fresh competition: points and cup round go back to zero here, and
// ContinueSplitChampionship then counts the rounds up from there.
void OpenSplitJoinPage() {
    std::fill(std::begin(gSplitPoints), std::end(gSplitPoints), 0);
    gSplitCupRound = 0;
    for (int32_t i = 0; i < SPLIT_MAX_PLAYERS; ++i) {
        SPLIT_PLAYER_SETUP& player = gSplitPlayers[i];
        if (i < gSplitPlayerCount) {
            // Players already past naming keep their name and go straight to car choice.
            // FinishSplitNameEntry checks their car again, which is needed because the rating may
            // have changed on the settings page.
            if (player.state == SPLIT_STATE_CAR || player.state == SPLIT_STATE_READY) FinishSplitNameEntry(i);
            else player.state = SPLIT_STATE_NAME;
        }
        // Done for the four records, joined or not, so that cars have to be confirmed again.
        player.carConfirmed = 0;
    }
    gSplitReadyTimer = 0.0f;
    gSplitMenuPlayer = 0;
    gMenuPlayer = 0;
    // From here on new devices may join, until StartSplitRace or ReturnToSplitScreenMenu closes
    // the joining again.
    gSplitJoinOpen = 1;
    ShowMenu(&gSplitJoinPage);
    gSplitEngine.state = SPLIT_ENGINE_JOIN;
}

int32_t HandleSplitSettingsInput(MENU_STATE* menu, int32_t action) {
    if (const int32_t moved = MoveRow(menu, action)) return moved;
    const int32_t logical = GetSplitSettingsLogicalRow(CursorRow(menu));
    switch (action) {
    case MENU_HANDLER_LEFT:
    case MENU_HANDLER_RIGHT:
        // The spacer, "Choose cars" and a cursor outside the page (-1) have no value to step.
        if (logical < 0 || logical > 4) return 0;
        StepSplitSetting(logical, action == MENU_HANDLER_LEFT ? -1 : +1);
        return 1;
    case MENU_HANDLER_SELECT:
        if (logical == kRowChooseCars) {
            OpenSplitJoinPage();
            return 1;
        }
        if (logical < 0 || logical > 4) return 0;
        // Select acts like a step to the right: it flips the on/off settings, while laps, time, a
        // bot number and rating go up by one step and stop at their upper end.
        StepSplitSetting(logical, +1);
        return 1;
    case MENU_HANDLER_BACK:
        // Goes back to where this page was reached from: the cup choice in a championship, the
        // track selection in the other modes.
        if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP) ShowMenu(&gSplitChampionshipPage);
        else EnterSplitTrackSelection();
        return 1;
    default: return 0;
    }
}

// --- Are you sure? ---------------------------------------------------------------------

void CreateSplitLeavePage(MENU_STATE*, MENU_PAGE*) {
    AddMenuRowText(L"Cancel", ROW_SELECTABLE | ROW_ENABLED);
    AddMenuRowText(L"Leave and reset wins", ROW_SELECTABLE | ROW_ENABLED);
}

int32_t HandleSplitLeaveInput(MENU_STATE* menu, int32_t action) {
    if (const int32_t moved = MoveRow(menu, action)) return moved;
    // Row 1 is "Leave and reset wins" from CreateSplitLeavePage, so the two rows must keep their
    // order.
    if (action == MENU_HANDLER_SELECT && CursorRow(menu) == 1) {
        LeaveSplitSession();
        TakeOverTopLevelMenu();
        return 1;
    }
    // Select gets here only from the other row, since row 1 has returned above. Cancel and Back
    // both carry on with the session, wins and players untouched.
    if (action == MENU_HANDLER_SELECT || action == MENU_HANDLER_BACK) {
        ShowMenu(&gSplitDifficultyPage);
        return 1;
    }
    return 0;
}
