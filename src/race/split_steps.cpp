// The split-screen steps of the menu test script: fixtures and synthetic
// input for the split players, and the checks of the join page and the
// set-up menus. Steps of the split race itself are not in this build.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "frontend/menu/menu_controller.h"
#include "frontend/player_settings_values.h"
#include "frontend/preview/car_preview.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/local_input.h"
#include "race/name_cheats.h"
#include "race/race_option_rows.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_engine.h"
#include "race/split_screen.h"

namespace {

// Throws out of the running step, so code after a failed check can rely on its condition, such as
// a non-null page or a cursor in range.
[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The number of a "KEYWORD:%d" step; false when it is missing or malformed.
bool ReadIndex(const std::string& action, const char* format, int32_t& value) {
    // Parsed into a local first, so the caller's value is untouched when no number is found.
    int parsed = 0;
    if (std::sscanf(action.c_str(), format, &parsed) != 1) return false;
    value = parsed;
    return true;
}

int32_t Players() { return gSplitPlayerCount < 0 ? 0 : gSplitPlayerCount > 4 ? 4 : gSplitPlayerCount; }

// Only stores the action in the player's input; the menu acts on it later, which is why the
// effects are checked by separate steps. A player number outside the session is ignored.
void SetAction(int32_t player, int32_t action) {
    if (player >= 0 && player < Players()) gLocalInputs[player].menuAction = action;
}

void SetAllActions(int32_t action) {
    for (int32_t i = 0; i < Players(); ++i) gLocalInputs[i].menuAction = action;
}

// --- Menu checks ----------------------------------------------------------------------

bool IsLayoutOptionRow(const MENU_ROW* row) {
    return row && (row->draw == DrawRouteArrowColourOptionValue || row->draw == DrawHudColourOptionValue ||
                   row->draw == DrawSplitScreenOptionValue || row->draw == DrawSplitHudOptionValue);
}

// Needs the cursor to rest on one of the layout rows already; the step does not move it there.
void CheckLayoutSwitch() {
    constexpr const char* kMoved = "Split layout toggle restarted or moved its menu";
    MENU_PAGE* page = gMenu.currentPage;
    if (!page || page->cursor < 0 || page->cursor >= gMenu.rowCount) Fail(kMoved);
    if (!IsLayoutOptionRow(gMenu.rows[page->cursor])) Fail(kMoved);
    // The handler is called directly below, so the row under the cursor is made current by hand
    // first.
    gMenu.currentRow = gMenu.rows[page->cursor];
    const float x = gMenu.x, y = gMenu.y;
    const int32_t cursor = page->cursor;
    // Position, page and cursor are compared after each of the two presses, so a menu that moves
    // on the first and returns on the second still fails. The floats are compared exactly, because
    // no movement at all is allowed.
    for (int32_t k = 0; k < 2; ++k) {
        HandleRouteOptionRow(&gMenu, MENU_HANDLER_RIGHT);
        if (gMenu.slideState != MENU_SLIDE_REST || gMenu.currentPage != page || gMenu.requestedPage != page ||
            gMenu.x != x || gMenu.y != y || page->cursor != cursor)
            Fail(kMoved);
    }
}

// Walks the time limit through its whole range on row 0. From 30 a left press must change nothing,
// nine right presses must give 60, 90 and so on to 300, and a tenth must stay at 300.
void CheckStuntOptions() {
    if (gSplitGameMode != GAME_MODE_STUNT_ARENA || gMenu.currentPage != &gSplitSettingsPage ||
        GetSplitSettingsRowCount() != 5 || gMenu.rowCount != 5)
        Fail("Stunt settings menu is incorrect");
    gSplitSettingsPage.cursor = 0;
    gMenu.currentRow = gMenu.rows[0];
    gSplitTimeLimit = 30;
    HandleSplitSettingsInput(&gMenu, MENU_HANDLER_LEFT);
    if (gSplitTimeLimit != 30) Fail("Stunt time minimum is incorrect");
    for (int32_t expected = 60; expected <= 300; expected += 30) {
        HandleSplitSettingsInput(&gMenu, MENU_HANDLER_RIGHT);
        if (gSplitTimeLimit != expected) Fail("Stunt time step is incorrect");
    }
    HandleSplitSettingsInput(&gMenu, MENU_HANDLER_RIGHT);
    if (gSplitTimeLimit != 300) Fail("Stunt time maximum is incorrect");
    // Later steps find a limit of 120, not the value from before this check.
    gSplitTimeLimit = 120;
}

void CheckStuntTracks() {
    int32_t found = 0;
    for (int32_t level = 0; level < gLevelCount; ++level) {
        if (!IsLevelSelectable(level)) continue;
        const LEVEL_ENTRY* row = GetLevelEntry(level);
        if (!row || row->kind != LEVEL_KIND_STUNT) Fail("Stunt selector contains a racing track");
        ++found;
    }
    // Without this count, a list with no selectable level would pass, since the loop would have
    // checked nothing.
    if (found == 0) Fail("Stunt selector is empty");
}

// --- Join page checks -------------------------------------------------------------------

void EditTogether() {
    if (Players() != 4) Fail("Four editors required");
    for (int32_t i = 0; i < 4; ++i)
        if (gSplitPlayers[i].state != SPLIT_STATE_NAME) Fail("Name editors are not independent");
    RouteKeyToSplitNameEntry(1);
    RouteKeyToSplitNameEntry('K');
    // Typed keys must reach the first player's editor alone: its name becomes K while the second
    // player keeps Player2.
    if (std::strcmp(SplitPlayerName(0), "K") != 0 || std::strcmp(SplitPlayerName(1), "Player2") != 0)
        Fail("Keyboard name input leaked between players");
    // All four editors get Start together; the SPLIT_CARS_TOGETHER step then expects every player
    // in the car state.
    SetAllActions(MENU_START);
}

void CarsTogether() {
    for (int32_t i = 0; i < 4; ++i)
        if (Players() != 4 || gSplitPlayers[i].state != SPLIT_STATE_CAR) Fail("Car selectors are not simultaneous");
    // Neighbouring players are sent opposite ways, so CheckEditors can tell separate selectors
    // from a shared one.
    SetAction(0, MENU_LEFT);
    SetAction(2, MENU_LEFT);
    SetAction(1, MENU_RIGHT);
    SetAction(3, MENU_RIGHT);
}

void CheckEditors() {
    // Means something only after CarsTogether has moved player 0 left and player 1 right and the
    // menu has handled both; equal cars then point to shared navigation.
    if (SplitPlayerCar(0) == SplitPlayerCar(1)) Fail("Car navigation was shared");
    SetAllActions(MENU_CONFIRM);
}

void CheckPreviews() {
    for (int32_t i = 0; i < Players(); ++i) {
        // The first swap brings this player's preview into gCarPreview and the second puts it
        // back. The result is kept in a local so that the state is restored before Fail can throw.
        SwapCarPreviewState(i);
        const bool loaded = gCarPreview.meshCar == SplitPlayerCar(i) && !gCarPreview.mesh.empty() &&
                            gCarPreview.textureSkin == gSplitPlayers[i].skin && gCarPreview.skinTexture != nullptr;
        SwapCarPreviewState(i);
        if (!loaded) Fail("Local player preview did not load its own car and skin");
    }
}

void CheckNoNameCheats() {
    if (!gSplitSetupActive) Fail("Split session required");
    static const char* const kWords[8] = {"bramwick", "soplune", "quimbo",     "frumplevin",
                                          "waxpod",   "glumpet", "bostwerrid", "tavy"};
    // Word k is paired with the flag of gCheatTable[k], so the list has to keep the table's order.
    // An entry without a flag is judged by the match result and the name alone.
    for (int32_t k = 0; k < 8; ++k) {
        // CheckCheatName gets a writable copy, which is compared with the word afterwards to show
        // that the name was left as typed. The longest word has 10 letters, so 16 bytes hold each
        // one whole.
        char name[16] = {};
        std::snprintf(name, sizeof name, "%s", kWords[k]);
        int32_t* flag = gCheatTable[k].flag;
        const int32_t before = flag ? *flag : 0;
        const int32_t matched = CheckCheatName(name);
        if (matched || (flag && *flag != before) || std::strcmp(name, kWords[k]) != 0)
            Fail("Split name activated a cheat or changed the entered name");
    }
    std::printf("PASS split: all name cheats ignored\n");
}

void CheckLeft() {
    if (gSplitSetupActive || gSplitPlayerCount != 0) Fail("Split session still active after exit");
    // Goes over the whole setup array and not up to Players(), which is 0 once the session has
    // ended and would leave nothing to check.
    for (const SPLIT_PLAYER_SETUP& player : gSplitPlayers)
        if (player.wins != 0) Fail("Split wins survived session exit");
    std::printf("PASS split: confirmed session exit reset wins\n");
}

// Steps whose owner, the split race, is not in this build.
bool IsSplitRaceStep(const std::string& action) {
    static const char* const kPrefixes[] = {"SPLIT_SETUP:", "SPLIT_FIELD_CARS", "SPLIT_RESET:",
                                            "SPLIT_STUNT_TIMEOUT", "SPLIT_FINISH", "SPLIT_CHECK_HUD_PREVIEW:",
                                            "SPLIT_CHECK_RATING", "SPLIT_CHECK_START", "SPLIT_CHECK_LOCAL_FADE",
                                            "SPLIT_CHECK_COLLISION_OFF", "SPLIT_CHECK_GHOSTS", "SPLIT_COAST_",
                                            "SPLIT_FREEZE_", "SPLIT_CHECK_AUDIO_RESUMED", "SPLIT_BATTLE_",
                                            "SPLIT_STUNT_PLAY", "SPLIT_STUNT_RESULTS", "SPLIT_CHECK_RESULTS_DELAY",
                                            "SPLIT_CHECK_CUP_TABLE", "SPLIT_CHECK_PODIUM", "SPLIT_CHECK_LOBBY"};
    // Compared whole: as a prefix it would also claim every other step that begins with
    // SPLIT_CHECK.
    if (action == "SPLIT_CHECK") return true;
    for (const char* prefix : kPrefixes)
        if (StartsWith(action, prefix)) return true;
    return false;
}

} // namespace

bool IsSplitScreenTestStep(const std::string& action) { return StartsWith(action, "SPLIT_"); }

// Runs the first branch that matches. A step whose number cannot be read, or a SPLIT_ name that no
// branch knows, does nothing and does not fail.
void RunSplitScreenTestStep(const std::string& action) {
    int32_t n = 0;
    if (StartsWith(action, "SPLIT_JOIN:")) {
        if (!ReadIndex(action, "SPLIT_JOIN:%d", n)) return;
        // Widened through int64_t, so a negative number keeps its sign bits: -1 becomes a value
        // with all 64 bits set.
        AssignSplitPlayerSlot(uint64_t(int64_t(n)));
        for (int32_t i = 0; i < Players(); ++i) gSplitConnected[i] = 1;
    } else if (StartsWith(action, "SPLIT_PRESS:")) {
        if (ReadIndex(action, "SPLIT_PRESS:%d", n)) SetAction(n, MENU_CONFIRM);
    } else if (StartsWith(action, "SPLIT_PAUSE:")) {
        if (ReadIndex(action, "SPLIT_PAUSE:%d", n)) SetAction(n, MENU_START);
    } else if (StartsWith(action, "SPLIT_DROP:")) {
        // A fixture of this build: the player's pad is lost (it counts as
        // missing until a pad presses Start or SPLIT_JOIN marks everyone).
        if (ReadIndex(action, "SPLIT_DROP:%d", n) && n >= 0 && n < Players()) gSplitConnected[n] = 0;
    } else if (StartsWith(action, "SPLIT_HUD169:")) {
        if (!ReadIndex(action, "SPLIT_HUD169:%d", n)) return;
        gPlayerSettings.split_screen_vertical = 0;
        // Layouts run from 0 to 2; SPLIT_HUD169:5 selects 2 and a negative number selects 0.
        gPlayerSettings.split_screen_hud_layout = n < 0 ? 0 : n > 2 ? 2 : n;
    } else if (action == "SPLIT_READY_ALL") {
        SetAllActions(MENU_CONFIRM);
    } else if (action == "SPLIT_CHECK_LAYOUT_SWITCH") {
        CheckLayoutSwitch();
    } else if (action == "SPLIT_STUNT_OPTIONS") {
        CheckStuntOptions();
    } else if (action == "SPLIT_STUNT_TRACKS") {
        CheckStuntTracks();
    } else if (action == "SPLIT_EDIT_TOGETHER") {
        EditTogether();
    } else if (action == "SPLIT_CARS_TOGETHER") {
        CarsTogether();
    } else if (action == "SPLIT_CHECK_EDITORS") {
        CheckEditors();
    } else if (action == "SPLIT_PREVIEWS") {
        CheckPreviews();
    } else if (action == "SPLIT_CHECK_NO_NAME_CHEATS") {
        CheckNoNameCheats();
    } else if (action == "SPLIT_CHECK_LEFT") {
        CheckLeft();
    } else if (IsSplitRaceStep(action)) {
        RunSplitRaceTestStep(action);
    }
}
