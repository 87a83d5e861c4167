/*
 * Runs the offline race set-up as a state machine: it pushes a child screen, waits in the next
 * state, then reads that child's status to go forward or back. The game mode and the random flags
 * in gSession shape the path, and a state that does not apply to the mode passes straight on
 * without a push. The last state sets gRaceRequested and leaves no screen current.
 */
#include "frontend/screens/single_player_flow.h"

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/screens/difficulty_screen.h"
#include "frontend/screens/enter_name_screen.h"
#include "frontend/screens/offline_cup_screen.h"
#include "frontend/screens/offline_mode_screen.h"
#include "frontend/screens/race_overview_screen.h"
#include "frontend/screens/race_settings_screen.h"
#include "frontend/screens/select_car_screen.h"
#include "frontend/screens/select_track_screen.h"
#include "race/race_services.h"
#include "race/session_state.h"

constinit CSinglePlayerGameStateEngine gSinglePlayerGame;

// The initialiser is positional and the members share one type, so a swapped pair would still
// compile; keep the order of SINGLE_PLAYER_SCREENS.
const SINGLE_PLAYER_SCREENS kGameSinglePlayerScreens = {
    &gOfflineModeScreen, &gOfflineCupScreen, &gSingleRaceSettingsScreen, &gSelectDifficultyScreen,
    &gEnterNameScreen,   &gSelectCarScreen,  &gSelectTrackScreen,        &gRaceOverviewScreen,
};
SINGLE_PLAYER_SCREENS gSinglePlayerScreens = kGameSinglePlayerScreens;

namespace {

constexpr int32_t kFlowCamera = 14;

enum : int32_t {
    FLOW_START = 0,
    FLOW_CANCELLED = 1,
    FLOW_MODE = 2,
    FLOW_MODE_DONE = 3,
    FLOW_CUP = 4,
    FLOW_CUP_DONE = 5,
    FLOW_DIFFICULTY = 6,
    FLOW_DIFFICULTY_DONE = 7,
    FLOW_NAME = 8,
    FLOW_NAME_DONE = 9,
    FLOW_CAR = 10,
    FLOW_CAR_DONE = 11,
    FLOW_TRACK = 12,
    FLOW_TRACK_DONE = 13,
    FLOW_SETTINGS = 14,
    FLOW_SETTINGS_DONE = 15,
    FLOW_OVERVIEW = 16,
    FLOW_OVERVIEW_DONE = 17,
    FLOW_RACE = 18,
};

// Reads the status the child left behind; zero or a positive value counts as accepted.
bool Cancelled(const CUIStateEngine* screen) { return screen->status < 0; }
bool Mode(int32_t mode) { return gSession.gameMode == mode; }

// Where a cancelled summary leads back to.
int32_t StateBeforeOverview() {
    if (Mode(GAME_MODE_SINGLE_RACE)) return FLOW_SETTINGS;
    if (Mode(GAME_MODE_CHAMPIONSHIP)) return FLOW_CUP;
    // With random tracks the track screen returns 1 at once, so stepping back to it would only
    // lead forward again; the car or name screen is the next one back.
    if (!gSession.randomTracks) return FLOW_TRACK;
    if (gSession.randomCars || Mode(GAME_MODE_TINDREL_FERRAGO)) return FLOW_NAME;
    return FLOW_CAR;
}

} // namespace

// The main menu calls this before it pushes the flow and FLOW_START calls it again, so flags left
// by an earlier session cannot alter the path.
void StartSinglePlayerSession() {
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gSession.randomCars = 0;
    gSession.randomTracks = 0;
    gMenuPlayer = 0;
}

const wchar_t* CSinglePlayerGameStateEngine::GetName() { return L"SinglePlayerGame"; }

int32_t CSinglePlayerGameStateEngine::Process() {
    const SINGLE_PLAYER_SCREENS& s = gSinglePlayerScreens;
    // Pushes a child and waits for it in `next`.
    auto push = [this](CUIStateEngine* child, int32_t next) {
        Push(child);
        state = next;
        UpdateMenu(gMenu);
        return 1;
    };
    switch (state) {
    case FLOW_START:
        StartSinglePlayerSession();
        ShowMenu(nullptr);
        gMenuServices.MoveFrontendCamera(kFlowCamera);
        return GotoState(FLOW_MODE);
    case FLOW_CANCELLED:
        Return(-1);
        break;
    case FLOW_MODE: return push(s.mode, FLOW_MODE_DONE);
    case FLOW_MODE_DONE:
        if (Cancelled(s.mode)) return GotoState(FLOW_CANCELLED);
        // Going forward, the difficulty screen is pushed from here; FLOW_DIFFICULTY is entered
        // when the name screen is cancelled.
        return push(s.difficulty, FLOW_DIFFICULTY_DONE);
    case FLOW_CUP: return push(s.cup, FLOW_CUP_DONE);
    case FLOW_CUP_DONE: return GotoState(Cancelled(s.cup) ? FLOW_CAR : FLOW_OVERVIEW);
    case FLOW_DIFFICULTY: return push(s.difficulty, FLOW_DIFFICULTY_DONE);
    case FLOW_DIFFICULTY_DONE:
        if (Cancelled(s.difficulty)) return GotoState(FLOW_MODE);
        return push(s.name, FLOW_NAME_DONE);
    case FLOW_NAME: return push(s.name, FLOW_NAME_DONE);
    case FLOW_NAME_DONE:
        if (Cancelled(s.name)) return GotoState(FLOW_DIFFICULTY);
        return GotoState(FLOW_CAR);
    case FLOW_CAR:
        if (Mode(GAME_MODE_TINDREL_FERRAGO)) return GotoState(FLOW_TRACK);
        return push(s.car, FLOW_CAR_DONE);
    case FLOW_CAR_DONE: return GotoState(Cancelled(s.car) ? FLOW_NAME : FLOW_TRACK);
    case FLOW_TRACK:
        // A championship turns off here, after the car: an accepted cup goes straight to the
        // summary, a cancelled one back to the car.
        if (Mode(GAME_MODE_CHAMPIONSHIP)) return GotoState(FLOW_CUP);
        return push(s.track, FLOW_TRACK_DONE);
    case FLOW_TRACK_DONE:
        // Tindrel Ferrago must not go back to FLOW_CAR: that state leads straight on to the track,
        // so the player could never step back past it.
        if (Cancelled(s.track))
            return GotoState(!gSession.randomCars && !Mode(GAME_MODE_TINDREL_FERRAGO) ? FLOW_CAR : FLOW_NAME);
        return GotoState(FLOW_SETTINGS);
    case FLOW_SETTINGS:
        if (Mode(GAME_MODE_SINGLE_RACE)) return push(s.settings, FLOW_SETTINGS_DONE);
        return GotoState(FLOW_OVERVIEW);
    case FLOW_SETTINGS_DONE: return GotoState(Cancelled(s.settings) ? FLOW_TRACK : FLOW_OVERVIEW);
    case FLOW_OVERVIEW: return push(s.overview, FLOW_OVERVIEW_DONE);
    case FLOW_OVERVIEW_DONE:
        if (Cancelled(s.overview)) return GotoState(StateBeforeOverview());
        return GotoState(FLOW_RACE);
    case FLOW_RACE:
        // The flow ends by clearing the current screen instead of calling Return, so it hands no
        // status back to the main menu.
        gRaceRequested = 1;
        ShowMenu(nullptr);
        gCurrentStateEngine = nullptr;
        break;
    default:
        break;
    }
    UpdateMenu(gMenu);
    return 1;
}
