#include "race/session_state.h"

#include "race/race_services.h"

SESSION_STATE gSession = {};

int32_t gRaceRequested = 0;
int32_t gRaceEndRequest = 0;
int32_t gRaceLoading = 0;
int32_t gRaceLoaded = 0;
int32_t gPlaybackStepping = 0;
int32_t gKeepEventRing = 0;
int32_t gBackgroundRaceActive = 0;
uint8_t gSplitRaceActive = 0;

// The menus' race choice kept beside the session, the local players and the
// player's car.
MENU_RACE_OPTIONS gMenuRaceOptions = {};
LOCAL_PLAYER_RECORD gLocalPlayers[4] = {};
int32_t gSelectedCar = 0;
int32_t gMenuPlayer = 0;

// The championship the session runs, and the podium it leaves due.
CHAMPIONSHIP_STATE gChampionship = {};
bool gPodiumPending = false;
int32_t gChampionshipPlacing = 1;

// What the menus show behind them: a frontend level or a race track.
int gBackdropMode = 0;
std::string gBackdropTrackName;
std::string gBackdropStateSnapshot;
bool IsBackdropRaceMode() { return gBackdropMode == 2 || gBackdropMode == 3; }

const int32_t gGameModeTitleIds[GAME_MODE_COUNT] = {
    -1,    //  0 nothing chosen
    49,    //  1 "Time Trial"
    47,    //  2 "Single Race"
    48,    //  3 "Tindrel Ferrago"
    18,    //  4 "Multiplayer"
    306,   //  5 "Replay"
    45,    //  6 "Battle Tag"
    46,    //  7 "Championship"
    50,    //  8 "Practice"
    51,    //  9 "Stunt Arena"
    -1,    // 10 frontend
    -1,    // 11 intro
    281,   // 12 "Demo"
    -1, -1, -1,
    -1,    // 16 track editor
    -1,    // 17 test drive
};

const int32_t gPhysicsModeTitleIds[PHYSICS_MODE_COUNT] = {141, 142, 143, 144};
const int32_t gPhysicsModeDescriptionIds[PHYSICS_MODE_COUNT] = {197, 198, 199, 200};

int32_t GetGameModeTitleId(int32_t gameMode) {
    if (gameMode < 0 || gameMode >= GAME_MODE_COUNT) return -1;
    return gGameModeTitleIds[gameMode];
}

int32_t GetShownPhysicsMode(int32_t physicsMode, int32_t gameMode) {
    if (gameMode == GAME_MODE_BATTLE_TAG && physicsMode == PHYSICS_MODE_RIREZA) return PHYSICS_MODE_CONSOLE;
    return physicsMode;
}
