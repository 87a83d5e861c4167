// The next-race page's working copy, its rows and its input.
#include "frontend/screens/next_race_page.h"

#include <algorithm>

#include "frontend/menu/menu_controller.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/in_game_menu.h"
#include "frontend/screens/track_preview_strip.h"
#include "level/level_queries.h"
#include "physics/car_setup.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/opponent_choice.h"

NEXT_RACE_CHOICE gNextRaceChoice = {};

MENU_PAGE gNextRacePage = {
    .flags = PAGE_IN_BOTTOM | PAGE_OUT_BOTTOM | PAGE_NO_FRAME,
    .create = InitNextRacePage,
    .input = HandleNextRaceInput,
    .draw = DrawNextRacePage,
    .x = 320.0f,
    .y = 0.0f,
};

namespace {

constexpr int32_t kMinLaps = 1, kMaxLaps = 20;
constexpr uint32_t kRowFlags = ROW_SELECTABLE | ROW_ENABLED;

NEXT_RACE_CHOICE& Choice() { return gNextRaceChoice; }

bool IsSingleRace() { return Choice().mode == GAME_MODE_SINGLE_RACE; }

bool IsBattleArena(int32_t level) {
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    return row && row->kind == LEVEL_KIND_BATTLE;
}

// Of the pause menu's candidates the page offers only stunt arenas in Stunt Arena.
bool IsOffered(int32_t level) {
    if (Choice().mode != GAME_MODE_STUNT_ARENA) return true;
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    return row && row->kind == LEVEL_KIND_STUNT;
}

// To the next candidate in that direction (at most gLevelCount levels), then
// the variant clamped to what the new track has.
void StepTrack(int32_t direction) {
    int32_t level = Choice().track;
    // The search goes on from each refused level, not from the current track, and the choice
    // changes only when an offered level turns up. With 12 levels it gives up after 12 steps, so a
    // ring of refused candidates cannot hold it forever and the old track stays.
    for (int32_t tried = 0; tried < gLevelCount; tried++) {
        level = FindPauseTrackStep(level, direction);
        // No candidate in that direction: the track is untouched, so its variant needs no new
        // clamp.
        if (level < 0) return;
        if (IsOffered(level)) {
            Choice().track = level;
            break;
        }
    }
    ClampPauseNextRaceVariant();
}

void StepCarCount(int32_t direction) {
    const int32_t wanted = Choice().carCount + direction;
    // A set-up with no humans still counts as one. A step past either end is ignored instead of
    // wrapping: at 16 cars with a limit of 16, right asks for 17 and changes nothing.
    const int32_t humans = std::max(gRaceSetup.humanCount, 1);
    if (wanted > GetNextRaceCarLimit(Choice().mode) || wanted < humans) return;
    Choice().carCount = wanted;
}

// Left and right on a logical row.
void ChangeRow(MENU_STATE* menu, int32_t logicalRow, int32_t direction) {
    NEXT_RACE_CHOICE& c = Choice();
    // Row numbers overlap between modes: 5 is same car in Single Race but the start elsewhere, and
    // 6 is the bot rating or, with same car on, the start. The guards in those two cases keep left
    // and right on a start row from changing a hidden option.
    switch (logicalRow) {
    case NEXT_RACE_ROW_TRACK: StepTrack(direction); break;
    case NEXT_RACE_ROW_CAR: c.car = direction < 0 ? PrevSelectableCar(c.car) : NextSelectableCar(c.car); break;
    case NEXT_RACE_ROW_CAR_COUNT: StepCarCount(direction); break;
    case NEXT_RACE_ROW_LAPS: c.laps = std::clamp(c.laps + direction, kMinLaps, kMaxLaps); break;
    case NEXT_RACE_ROW_PICKUPS: c.pickups = !c.pickups; break;
    case NEXT_RACE_ROW_SAME_CAR:
        if (!IsSingleRace()) break;
        c.sameCar = !c.sameCar;
        // The bot rating row comes and goes with it.
        menu->rowCount = static_cast<int16_t>(GetNextRaceStartRow() + 1);
        break;
    case NEXT_RACE_ROW_BOT_RATING:
        if (IsSingleRace() && !c.sameCar) c.botRating = CycleRatingFilter(c.botRating, direction);
        break;
    default: break;
    }
}

// Switching a variant off is always allowed, on only where it is available.
int32_t FlipVariant(bool mirrored) {
    NEXT_RACE_CHOICE& c = Choice();
    int32_t& flag = mirrored ? c.mirrored : c.reversed;
    if (!flag) {
        // The test covers the combination that would result, not the one flag. With mirrored
        // already on, switching reversed on asks for mirrored and reversed together; a refusal
        // returns 0 and leaves both flags alone.
        const bool wantMirrored = mirrored || c.mirrored;
        const bool wantReversed = !mirrored || c.reversed;
        if (!IsPauseNextRaceVariantAvailable(wantMirrored, wantReversed)) return 0;
    }
    flag = !flag;
    return 1;
}

} // namespace

int32_t GetNextRaceCarLimit(int32_t mode) {
    return mode == GAME_MODE_TINDREL_FERRAGO ? GRID_ENTRY_MAX : GRID_ENTRY_LIMIT;
}

void FillNextRaceChoice() {
    NEXT_RACE_CHOICE& c = Choice();
    const RACE_SETUP& setup = gRaceSetup;
    // Mode and track come first: the car limit below reads the mode, and the closing clamp reads
    // both.
    c.mode = gSession.gameMode;
    c.track = FindRaceSetupLevel(setup);
    c.mirrored = gSession.mirror != 0;
    c.reversed = gSession.reverse != 0;
    const int32_t local = std::clamp(setup.localEntry, 0, GRID_ENTRY_MAX - 1);
    c.car = setup.entries[local].car;
    c.laps = setup.laps;
    c.carCount = std::clamp(setup.entryCount, 0, GetNextRaceCarLimit(c.mode));
    c.pickups = gSession.pickups != 0;
    c.sameCar = gPlayerSettings.single_same_car != 0;
    c.botRating = gPlayerSettings.single_bot_rating;
    ClampPauseNextRaceVariant();
}

bool IsPauseNextRaceVariantAvailable(bool mirrored, bool reversed) {
    const NEXT_RACE_CHOICE& c = Choice();
    if (c.mode == GAME_MODE_STUNT_ARENA || IsBattleArena(c.track)) return false;
    return IsLevelVariantUnlocked(c.track, mirrored, reversed);
}

void ClampPauseNextRaceVariant() {
    NEXT_RACE_CHOICE& c = Choice();
    if (IsPauseNextRaceVariantAvailable(c.mirrored != 0, c.reversed != 0)) return;
    c.reversed = 0;
    // Starting from both flags, reversed is gone by now even if it would be available alone;
    // mirrored stays if it passes by itself. The plain track is the last resort and is not tested.
    if (c.mirrored && !IsPauseNextRaceVariantAvailable(true, false)) c.mirrored = 0;
}

bool IsSingleCarMode() {
    const int32_t mode = Choice().mode;
    return mode == GAME_MODE_TIME_TRIAL || mode == GAME_MODE_PRACTICE || mode == GAME_MODE_STUNT_ARENA;
}

int32_t GetNextRaceStartRow() {
    if (IsSingleRace()) return Choice().sameCar ? 6 : 7;
    return 5;
}

int32_t GetNextRaceLogicalRow(int32_t cursor) {
    // In Time Trial cursor 2 becomes 5, so the start row is not taken for the number of cars,
    // which is also row 2.
    return IsSingleCarMode() && cursor == 2 ? GetNextRaceStartRow() : cursor;
}

int32_t GetNextRaceOptionRowCount() {
    if (IsSingleCarMode()) return 1;
    if (IsSingleRace()) return Choice().sameCar ? 5 : 6;
    return 4;
}

void InitNextRacePage(MENU_STATE* menu, MENU_PAGE* page) {
    // The row count below depends on the mode and on same car, so the choice must be filled before
    // rows are added.
    FillNextRaceChoice();
    gNextRaceStarted = 0;
    page->cursor = 0;
    ResetTrackPreviewStrip();
    const int32_t rows = IsSingleCarMode() ? 3 : IsSingleRace() ? 8 : 6;
    for (int32_t i = 0; i < rows; i++) AddMenuRowText(L"", kRowFlags);
    // The eighth row is added but left out of the count, ready for ChangeRow to bring back when
    // same car is switched off.
    if (IsSingleRace() && Choice().sameCar) menu->rowCount = std::min<int16_t>(menu->rowCount, 7);
}

int32_t HandleNextRaceInput(MENU_STATE* menu, int32_t handlerIndex) {
    // The race set-up has been rewritten: nothing more until the menu restarts the race.
    if (gNextRaceStarted) return 1;
    MENU_PAGE* page = menu->currentPage;
    const int32_t cursor = page ? page->cursor : 0;
    const int32_t row = GetNextRaceLogicalRow(cursor);
    switch (handlerIndex) {
    case MENU_HANDLER_BACK: ShowMenu(&gPausedPage); return 1;
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_EXTRA1: return row == NEXT_RACE_ROW_TRACK ? FlipVariant(true) : 0;
    case MENU_HANDLER_EXTRA2: return row == NEXT_RACE_ROW_TRACK ? FlipVariant(false) : 0;
    case MENU_HANDLER_LEFT: ChangeRow(menu, row, -1); return 1;
    case MENU_HANDLER_RIGHT: ChangeRow(menu, row, +1); return 1;
    case MENU_HANDLER_SELECT:
        if (row == GetNextRaceStartRow()) {
            // The result is not needed: a failed start has restored the choice and shown its
            // message, and the page stays usable because gNextRaceStarted is still 0.
            StartNextRace();
            return 1;
        }
        return MenuNextSelectableRow(menu, page, menu->currentRow);
    default: return 0;
    }
}
