// Pausing a split race: any player pauses with Start (or Back), and a lost
// pad pauses at once; the Paused page names who paused and cannot resume
// while a pad is missing. Its "Options" opens the in-game menu's options
// page, whose Game Settings carry the split-screen rows.
#include <cwchar>
#include <iterator>

#include "audio/music.h"
#include "audio/sound_events.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/in_game_menu.h"
#include "physics/player_slots.h"
#include "platform/local_input.h"
#include "race/camera_keys.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_engine.h"
#include "race/split_screen.h"

namespace {

int32_t Players() { return gSplitPlayerCount < 0 ? 0 : gSplitPlayerCount > 4 ? 4 : gSplitPlayerCount; }

// Looks at the players in the session alone, so an unused pad position cannot block the resume.
bool AnyDeviceMissing() {
    for (int32_t i = 0; i < Players(); ++i)
        if (!gSplitConnected[i]) return true;
    return false;
}

// The title names the player who caused the pause, while the menu is given to a pad that works. If
// player 0 loses the pad and player 1 is connected, the title names player 0 and player 1 steers
// the menu. With no pad connected the menu stays with the pausing player.
void PauseSplitRace(int32_t player) {
    const PLAYER_SLOT* slot = gSplitPlayerCars[player];
    std::swprintf(gSplitPauseTitle, std::size(gSplitPauseTitle), L"%s paused the game",
                  slot ? slot->playerName : SplitPlayerName(player));
    int32_t served = player;
    if (!gSplitConnected[player]) {
        for (int32_t i = 0; i < Players(); ++i)
            if (gSplitConnected[i]) {
                served = i;
                break;
            }
    }
    gSplitMenuPlayer = served;
    gMenuPlayer = served;
    gSession.paused = 1;
    PauseAllSounds();
    ResumeTrackMusic();   // the music plays on through a split pause
    TakeOverSplitScreen(SPLIT_ENGINE_PAUSED);
    ShowMenu(&gSplitPausePage);
    // Uses up the press that caused the pause, so it is not read a second time as a choice on the
    // page just opened.
    gLocalInputs[player].menuAction = -1;
}

// Takes back what PauseSplitRace set up. The music is handled after ResumeAllSounds, so that the
// player's music setting has the last word.
void ResumeSplitRace() {
    gSession.paused = 0;
    gSplitMenuPlayer = 0;
    gMenuPlayer = 0;
    ResumeAllSounds();
    if (gPlayerSettings.music_enabled) ResumeTrackMusic();
    else PauseTrackMusic();
    ShowMenu(nullptr);
    gCurrentStateEngine = nullptr;
}

// Player i's camera key cycles the camera of view i (not after the finish).
void StepSplitCameraKey(int32_t i) {
    const bool held = gLocalInputs[i].actions[INPUT_ACTION_CAMERA] != 0;
    PLAYER_SLOT* slot = gSplitPlayerCars[i];
    CAMERA* camera = gSplitViewCameras[i];
    // The camera changes on the press, not while the key is held: the states 1, 1, 0, 1 over four
    // frames give two changes, on the first and the fourth.
    if (held && !gSplitCameraButtonHeld[i] && slot && slot->body && slot->finishTimeMs == 0 && camera) {
        const int32_t choice = CycleViewCamera(camera, slot->body);
        // A negative result leaves the remembered choice as it was.
        if (choice >= 0) gCameraViewChoice[i] = choice;
    }
    // Stored even when no change was made, so a key already down when the car or camera becomes
    // available does not count as a new press.
    gSplitCameraButtonHeld[i] = held ? 1 : 0;
}

} // namespace

int32_t gSplitCameraButtonHeld[4] = {};

// The time limit is stepped first, so a timeout ends the race in the same call. The end is tested
// before the pads, so a pause cannot open over a race that is already done. The lowest-numbered
// player who asks for a pause gets it, and the rest are not looked at in that frame.
void UpdateSplitRace() {
    if (!gSplitRaceActive || gSession.paused || gSplitRaceOver) return;
    StepSplitStuntLimit();
    if (IsSplitRaceDone()) {
        EndSplitRace();
        return;
    }
    for (int32_t i = 0; i < Players(); ++i) {
        StepSplitCameraKey(i);
        const int32_t action = gLocalInputs[i].menuAction;
        if (!gSplitConnected[i] || action == MENU_START || action == MENU_BACK) {
            PauseSplitRace(i);
            return;
        }
    }
}

// The order of the rows matters: HandleSplitPauseInput acts on cursor 0, 1 and 2. The first label
// depends on the pads at the moment the page is built.
void CreateSplitPausePage(MENU_STATE*, MENU_PAGE*) {
    AddMenuRowText(AnyDeviceMissing() ? L"Reconnect with START, then resume" : L"Resume",
                   ROW_SELECTABLE | ROW_ENABLED);
    AddMenuRowText(L"Options", ROW_SELECTABLE | ROW_ENABLED);
    AddMenuRowText(L"Return to game mode selection", ROW_SELECTABLE | ROW_ENABLED);
}

int32_t HandleSplitPauseInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    switch (action) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_BACK:
        // With a pad missing the page stays open, yet the action still returns 1, just as the
        // first row does.
        if (!AnyDeviceMissing()) ResumeSplitRace();
        return 1;
    case MENU_HANDLER_SELECT:
        if (!page) return 0;
        if (page->cursor == 2) {
            // Leaving is only requested here; the pause itself is left in place.
            gRaceEndRequest = 1;
            return 1;
        }
        if (page->cursor == 0) {
            if (!AnyDeviceMissing()) ResumeSplitRace();
            return 1;
        }
        if (page->cursor == 1) {
            ShowMenu(&gPauseOptionsPage);   // back from it returns here
            return 1;
        }
        return 0;
    default: return 0;
    }
}
