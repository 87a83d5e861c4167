// The frontend settings page: what runs behind the menus (a frontend level or
// a race track, chosen or random) and, for a chosen one, which; the track
// screen picks it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/menu/labelled_rows.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu_checks.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/options_screen.h"
#include "frontend/screens/select_track_screen.h"
#include "level/level_queries.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"

int32_t gBackdropTrackPickerActive = 0;
// The page raises this when a pick ends with status 1 and when Back finds the backdrop state
// changed; no code on this page lowers it.
bool gBackdropChangeRequested = false;

namespace {

constexpr int32_t kBackdropRow = 0;
constexpr int32_t kChoiceRow = 1;
constexpr int32_t kModeCount = 4;
// The order the background row steps: frontend, race track, random frontend, random race track.
constexpr int32_t kModeOrder[kModeCount] = {0, 2, 1, 3};
// Indexed by the mode value itself, not by its place in kModeOrder: mode 1 is "Random frontend"
// although it is stepped third.
const wchar_t* const kModeNames[kModeCount] = {L"Frontend", L"Random frontend", L"Race track", L"Random race track"};

// The menu choices the track screen changes while it picks the backdrop.
struct KEPT_CHOICES {
    MENU_RACE_OPTIONS options;
    int32_t levelIndices[2];
    // Sized from the global it mirrors, so the memcpy calls below, which use the size of this
    // copy, move the whole buffer in both directions.
    char trackPath[sizeof gSelectedTrackPath];
    char setupFolder[sizeof gRaceSetup.levelFolder];
    int32_t gameMode;
    int32_t randomTracks;
    int32_t levelIndex;
};
// A single slot, filled by OpenBackdropPicker and read back by FinishBackdropPicker, so only one
// pick can be open at a time.
KEPT_CHOICES sKept;
// The background choice when the page opened; Back compares it.
std::string sStateOnEntry;
// The page opens again after the picker: the state taken on entry stays.
bool sBackFromPicker = false;

// Bounds only the index into kModeNames and leaves gBackdropMode as it is; a stored 7 would be
// shown as mode 3, "Random race track".
int32_t ShownMode() { return std::clamp(gBackdropMode, 0, kModeCount - 1); }
// Only the two fixed modes have something to choose, so the random modes 1 and 3 hide the second
// row.
bool HasChoiceRow() { return gBackdropMode == 0 || gBackdropMode == 2; }

const wchar_t* LevelName(int32_t level) {
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    return row ? row->displayName : L"";
}

// A race track that can run behind the menus.
bool IsBackdropTrackEligible(int32_t level) {
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    return row && (row->kind == LEVEL_KIND_RACE || row->kind == LEVEL_KIND_CUSTOM_RACE) && IsLevelInstalled(level);
}

// Gives -1 both for a name that leads to no level and for one that is not an installed race track,
// so the picker opens without preselecting it.
int32_t BackdropTrackLevel() {
    const int32_t level = FindLevelIndex(gBackdropTrackName.c_str());
    return IsBackdropTrackEligible(level) ? level : -1;
}

// Rebuilds both row texts from the globals, even while the second row is hidden, so that row is
// already right when it comes back. In mode 2 a mirrored and reversed track gets both suffixes, "
// (M) (R)", in that order.
void RefreshRows() {
    wchar_t text[LABELLED_TEXT_SIZE];
    std::swprintf(text, std::size(text), L"Background: %ls", kModeNames[ShownMode()]);
    SetLabelledRowText(kBackdropRow, text);
    if (gBackdropMode == 2) {
        std::swprintf(text, std::size(text), L"Track: %ls%ls%ls", LevelName(FindLevelIndex(gBackdropTrackName.c_str())),
                      gPlayerSettings.frontend_track_mirror ? L" (M)" : L"",
                      gPlayerSettings.frontend_track_reverse ? L" (R)" : L"");
    } else {
        std::swprintf(text, std::size(text), L"Frontend track: %ls", LevelName(FindLevelIndex(gFrontendLevelName.c_str())));
    }
    SetLabelledRowText(kChoiceRow, text);
}

// Shows or hides the choice row by changing the row count alone; the page always creates both
// rows, so nothing has to be added or removed here. Remeasuring comes last, once the count and the
// texts are settled.
void FitRowsToMode(MENU_STATE* menu) {
    menu->rowCount = static_cast<int16_t>(HasChoiceRow() ? 2 : 1);
    MENU_PAGE* page = menu->currentPage;
    // With one row left, a cursor on row 1 moves to row 0.
    if (page && page->cursor >= menu->rowCount) page->cursor = menu->rowCount - 1;
    RefreshRows();
    RemeasureMenuPage(menu);
}

// Must stay matched field by field with RestoreChoices: anything else the track screen changes has
// to be added to both, or the backdrop pick would leak into the player's race choices.
void KeepChoices() {
    sKept.options = gMenuRaceOptions;
    std::copy(std::begin(gSelectedLevelIndices), std::end(gSelectedLevelIndices), sKept.levelIndices);
    std::memcpy(sKept.trackPath, gSelectedTrackPath, sizeof sKept.trackPath);
    std::memcpy(sKept.setupFolder, gRaceSetup.levelFolder, sizeof sKept.setupFolder);
    sKept.gameMode = gSession.gameMode;
    sKept.randomTracks = gSession.randomTracks;
    sKept.levelIndex = gSession.levelIndex;
}

void RestoreChoices() {
    gMenuRaceOptions = sKept.options;
    std::copy(std::begin(sKept.levelIndices), std::end(sKept.levelIndices), gSelectedLevelIndices);
    std::memcpy(gSelectedTrackPath, sKept.trackPath, sizeof sKept.trackPath);
    std::memcpy(gRaceSetup.levelFolder, sKept.setupFolder, sizeof sKept.setupFolder);
    gSession.gameMode = sKept.gameMode;
    gSession.randomTracks = sKept.randomTracks;
    gSession.levelIndex = sKept.levelIndex;
}

} // namespace

MENU_PAGE gFrontendSettingsPage = {
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = CreateFrontendSettingsPage,
    .input = HandleFrontendSettingsInput,
    .draw = DrawFrontendSettingsPage,
    .x = 100.0f,
    .y = 150.0f,
    .titleText = L"Frontend",
};

// Looks up where the mode stands in kModeOrder and steps that position, not the mode value. The
// second modulo is needed because % keeps a negative sign: Left from mode 0 gives position -1,
// which becomes 3 and so mode 3, while Right gives position 1 and mode 2.
int32_t StepBackdropMode(int32_t mode, int32_t direction) {
    int32_t at = 0;
    while (at < kModeCount && kModeOrder[at] != mode) at++;
    // A mode outside the table is stepped as if it were mode 0.
    if (at == kModeCount) at = 0;
    return kModeOrder[((at + direction) % kModeCount + kModeCount) % kModeCount];
}

void CreateFrontendSettingsPage(MENU_STATE* menu, MENU_PAGE* page) {
    // After a pick the older state is kept, so Back still compares with what was set before the
    // track screen opened. The flag is used up at once, and the next ordinary opening takes a
    // fresh state.
    if (!sBackFromPicker) sStateOnEntry = GetBackdropStateString();
    sBackFromPicker = false;
    // The order of these two calls must match kBackdropRow and kChoiceRow, which address the rows
    // by index.
    AddLabelledRow(L"Background", true);
    AddLabelledRow(L"Frontend track", false);
    RefreshRows();
    menu->labelWidth = std::max(menu->labelWidth, MeasureMenuText(L"Frontend track"));
    FitLabelledValueColumn(menu);
    // Set after both rows are added, since it overrides the count to hide the second one.
    menu->rowCount = static_cast<int16_t>(HasChoiceRow() ? 2 : 1);
    if (page->cursor >= menu->rowCount) page->cursor = 0;
}

int32_t HandleFrontendSettingsInput(MENU_STATE* menu, int32_t handlerIndex) {
    MENU_PAGE* page = menu->currentPage;
    MENU_ROW* row = menu->currentRow;
    switch (handlerIndex) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, row);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, row);
    case MENU_HANDLER_BACK:
        // Comparing whole states instead of noting each edit means that choices put back before
        // leaving raise no request here.
        if (GetBackdropStateString() != sStateOnEntry) gBackdropChangeRequested = true;
        return MenuGoBack(menu, page, row);
    case MENU_HANDLER_LEFT:
    case MENU_HANDLER_RIGHT:
    case MENU_HANDLER_SELECT:
        if (page->cursor == kBackdropRow) {
            // Select steps forward just as Right does.
            gBackdropMode = StepBackdropMode(gBackdropMode, handlerIndex == MENU_HANDLER_LEFT ? -1 : 1);
            FitRowsToMode(menu);
            return 1;
        }
        // Left and Right do nothing on the choice row, and the picker needs a running screen to be
        // pushed over.
        if (page->cursor == kChoiceRow && handlerIndex == MENU_HANDLER_SELECT && gCurrentStateEngine) {
            OpenBackdropPicker(gCurrentStateEngine);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

void DrawFrontendSettingsPage(MENU_STATE*, MENU_PAGE*) { RefreshRows(); }

void OpenBackdropPicker(CStateEngine* parent) {
    // Has to come first, because the lines below overwrite some of the globals being kept.
    KeepChoices();
    if (gBackdropMode == 2) {
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.randomTracks = 0;
        const int32_t level = BackdropTrackLevel();
        // Opens the picker on the current backdrop track with its mirror and reverse settings;
        // without a usable track the player's own menu choices stay as the starting point.
        if (const LEVEL_ENTRY* row = GetLevelEntry(level)) {
            std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", row->path);
            gMenuRaceOptions.mirror = gPlayerSettings.frontend_track_mirror;
            gMenuRaceOptions.reverse = gPlayerSettings.frontend_track_reverse;
        }
        gBackdropTrackPickerActive = 1;
    } else {
        gBackdropPickerActive = 1;
    }
    parent->Push(&gSelectTrackScreen);
}

// Called on each pass of the running options screen, so the flag test makes it a cheap no-op until
// a picker has been opened.
bool FinishBackdropPicker(int32_t status) {
    if (!gBackdropPickerActive && !gBackdropTrackPickerActive) return false;
    if (status == 1) {
        // The result must be read before RestoreChoices, which overwrites gMenuRaceOptions
        // together with the picked track.
        const LEVEL_ENTRY* chosen = GetLevelEntry(gMenuRaceOptions.track);
        if (chosen && gBackdropTrackPickerActive) {
            gBackdropTrackName = chosen->folder;
            gPlayerSettings.frontend_track_mirror = gMenuRaceOptions.mirror != 0;
            gPlayerSettings.frontend_track_reverse = gMenuRaceOptions.reverse != 0;
        } else if (chosen) {
            ChooseFrontendLevel(chosen->folder);
        }
        gBackdropChangeRequested = true;
    }
    RestoreChoices();
    gBackdropPickerActive = gBackdropTrackPickerActive = 0;
    gMenuServices.MoveFrontendCamera(OPTIONS_CAMERA);
    // Must be set before the page's create callback runs, as that is where it is read and cleared.
    sBackFromPicker = true;
    ShowMenu(&gFrontendSettingsPage);
    return true;
}

// The menu-script checks of the frontend choice read gFrontendLevelName.
void RequireFrontendChoice() {}
