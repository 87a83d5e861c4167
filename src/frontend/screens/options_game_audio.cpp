// The options screen's game and audio settings pages.
#include <algorithm>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/music.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/settings_rows.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/options_screen.h"
#include "race/race_option_rows.h"
#include "race/race_services.h"
#include "race/session_state.h"

namespace {

constexpr uint32_t kPageFlags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X;
constexpr uint32_t kRowFlags = ROW_SELECTABLE | ROW_ENABLED;
constexpr int32_t kFrontendLevel = 13;   // the stock frontend level's row
constexpr float kValueColumn = 110.0f;

enum : int32_t { kTextInGameMusic = 100, kTextSfxVolume = 101, kTextMusicVolume = 102 };

// Set anew whenever the game page is created; the input handler recognises the row by comparing
// this pointer with the row under the cursor.
MENU_ROW* sStartupIntroRow = nullptr;

// Turns a negative index, meaning no row was added, into null, so callers can test the pointer
// before giving the row a draw function.
MENU_ROW* RowAt(int32_t index) { return index >= 0 ? gMenu.rows[index] : nullptr; }

// Works from the page's cursor and gives null when there is no page or the cursor lies outside the
// current rows.
MENU_ROW* CursorRow(const MENU_STATE* menu) {
    const MENU_PAGE* page = menu->currentPage;
    if (!page || page->cursor < 0 || page->cursor >= menu->rowCount) return nullptr;
    return menu->rows[page->cursor];
}

// Both sliders point straight at the player settings, so a step edits the setting itself; from 0
// to 100 in tens gives 11 positions.
MENU_VALUE sMusicVolume = {.value = &gPlayerSettings.music_volume, .min = 0, .max = 100, .step = 10, .slider = 1};
MENU_VALUE sEffectsVolume = {.value = &gPlayerSettings.sfx_volume, .min = 0, .max = 100, .step = 10, .slider = 1};

// The slots are positional: up, down, left, right, back. The Select slot after them is not given
// and stays null.
#define VALUE_HANDLERS(left, right) {MenuPrevSelectableRow, MenuNextSelectableRow, left, right, MenuGoBack}
// The handlers only flip the setting; the music itself is started or silenced by the row's draw
// function.
MENU_ROW sInGameMusicRow = {.textId = kTextInGameMusic, .data = &gPlayerSettings.music_enabled,
                            .draw = DrawInGameMusicRow, .handlers = VALUE_HANDLERS(MenuSetValueFalse, MenuSetValueTrue)};
MENU_ROW sMusicVolumeRow = {.textId = kTextMusicVolume, .data = &sMusicVolume, .draw = DrawMusicVolumeRow,
                            .handlers = VALUE_HANDLERS(MenuDecreaseValue, MenuIncreaseValue)};
MENU_ROW sEffectsVolumeRow = {.textId = kTextSfxVolume, .data = &sEffectsVolume, .draw = DrawEffectsVolumeRow,
                              .handlers = VALUE_HANDLERS(MenuDecreaseValue, MenuIncreaseValue)};
#undef VALUE_HANDLERS

void DrawStartupIntroRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index) {
    DrawOnOffValue(menu, page, index, gPlayerSettings.startup_intro != 0);
}

// 70 becomes 0.7, and a stored 130 is held at 1.0, so the audio system gets a value from 0 to 1
// whatever the settings contain.
float Fraction(int32_t percent) { return std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f); }

} // namespace

MENU_PAGE gGameSettingsPage = {
    .title = 6,
    .flags = kPageFlags,
    .create = CreateGameSettingsPage,
    .input = HandleGameSettingsInput,
    .x = 100.0f,
    .y = 100.0f,
};
MENU_PAGE gAudioSettingsPage = {
    .title = 9,
    .flags = kPageFlags,
    .create = CreateAudioSettingsPage,
    .x = 100.0f,
    .y = 150.0f,
};

// The order of the calls is the order of the rows. The value column is only ever widened here,
// through std::max, so a wider column set by one of the row helpers is kept.
void CreateGameSettingsPage(MENU_STATE* menu, MENU_PAGE*) {
    AddSpeedUnitsRow();
    AddRouteOptionRows(menu);
    AddRocketCameraRow();
    menu->valueWidth = std::max(menu->valueWidth, kValueColumn);
    AddHudValueRows(menu);
    // The row is added as plain text with no setting attached, so its draw function is installed
    // afterwards and its input is handled by this page.
    sStartupIntroRow = RowAt(AddMenuRowText(L"Startup intro", kRowFlags | ROW_VALUE));
    if (sStartupIntroRow) sStartupIntroRow->draw = DrawStartupIntroRow;
    if (MENU_ROW* steering = RowAt(AddMenuRowText(L"Yaw-feedback steering", kRowFlags | ROW_VALUE)))
        steering->draw = DrawSteeringAssistRow;
    menu->valueWidth = std::max(menu->valueWidth, kValueColumn);
    AddSplitScreenOptionRows(menu);
}

// The shared option rows are asked first, and the first one that takes the input ends the call.
// Only what they leave reaches the intro switch and then plain cursor movement and Back.
int32_t HandleGameSettingsInput(MENU_STATE* menu, int32_t handlerIndex) {
    if (HandleRouteOptionRow(menu, handlerIndex) || HandleRocketCameraOptionRow(menu, handlerIndex) ||
        HandleHudValueInput(menu, handlerIndex) || HandleSteeringAssistInput(menu, handlerIndex) ||
        HandleSpeedUnitsInput(menu, handlerIndex))
        return 1;
    MENU_PAGE* page = menu->currentPage;
    MENU_ROW* row = CursorRow(menu);
    const bool sideways = handlerIndex == MENU_HANDLER_LEFT || handlerIndex == MENU_HANDLER_RIGHT;
    // With just two states, Left and Right both toggle the value.
    if (row && row == sStartupIntroRow && sideways) {
        gPlayerSettings.startup_intro = !gPlayerSettings.startup_intro;
        return 1;
    }
    switch (handlerIndex) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, row);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, row);
    case MENU_HANDLER_BACK: return MenuGoBack(menu, page, row);
    default: return 0;
    }
}

void CreateAudioSettingsPage(MENU_STATE* menu, MENU_PAGE* page) {
    // The pause menu opens this page too, so the switch appears only while the session is on the
    // frontend level; elsewhere the page has just the two volume rows.
    if (gSession.levelIndex == kFrontendLevel) AddMenuRow(&sInGameMusicRow, kRowFlags);
    // Measured from the longest value the sliders can show, so the column keeps its width while
    // the percentage changes.
    const float volumeColumn = MeasureMenuText(L" 100% >") + 50.0f;
    sMusicVolumeRow.valueWidth = sEffectsVolumeRow.valueWidth = volumeColumn;
    AddMenuRow(&sMusicVolumeRow, kRowFlags);
    AddMenuRow(&sEffectsVolumeRow, kRowFlags);
    menu->valueWidth = std::max(menu->valueWidth, volumeColumn);
    // The page may have three rows at one opening and two at the next, so a cursor left from
    // before is not reused.
    page->cursor = 0;
}

// Compares the setting with the music state on every draw and acts only when they differ. State 2
// counts as audible; switching off mutes and sets state 1, so the next draw has nothing left to
// do.
void DrawInGameMusicRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index) {
    const bool audible = gMusicState == 2;
    if (gPlayerSettings.music_enabled && !audible) {
        ResumeTrackMusic();
    } else if (!gPlayerSettings.music_enabled && audible) {
        // Without an audio system only the state moves on, which still stops this branch from
        // repeating.
        if (gAudio) gAudio->impl->musicMuted = 1;
        gMusicState = 1;
    }
    DrawToggleOnOffRow(menu, page, row, index);
}

void DrawMusicVolumeRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index) {
    // Writes the clamped value back, so an out-of-range setting is corrected as soon as the row is
    // drawn: 130 is stored as 100.
    gPlayerSettings.music_volume = std::clamp(gPlayerSettings.music_volume, 0, 100);
    if (gAudio) SetMusicVolume(gAudio, Fraction(gPlayerSettings.music_volume));
    DrawRangePercentRow(menu, page, row, index);
}

void DrawEffectsVolumeRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index) {
    // Sent on every draw, so a step on the slider is heard without leaving the page; only the
    // fraction is clamped here, not the setting.
    if (gAudio) SetEffectsVolume(gAudio, Fraction(gPlayerSettings.sfx_volume));
    DrawRangePercentRow(menu, page, row, index);
}
