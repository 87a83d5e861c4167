// The split-screen session: up to four players on one screen, each with an
// input device of their own (the keyboard or a gamepad), a name, a car and
// skin, and a win count that lasts from "Split Screen" on the Multiplayer
// page until "Leave and reset wins".
//
// Player i owns device id i, connected flag i, setup record i, profile i
// (gLocalPlayers[i]; player 0's car is gSelectedCar) and input record i
// (gLocalInputs[i]: the keyboard feeds the player whose device id is 0, each
// gamepad the player holding its id). The input code rewrites the connected
// flags every interactive frame and reports join presses here.
#pragma once
#include <cstdint>

#include "frontend/player_settings_values.h"
#include "race/race_services.h"

struct PLAYER_SLOT;
struct CAMERA;

// A player's progress on the join page.
enum SPLIT_PLAYER_STATE : int32_t {
    SPLIT_STATE_JOINED = 0,   // joined, not yet started by the join page
    SPLIT_STATE_NAME = 1,     // entering the name
    SPLIT_STATE_CAR = 2,      // choosing car (carConfirmed 0) and skin (1)
    SPLIT_STATE_READY = 3,
};

constexpr int32_t SPLIT_MAX_PLAYERS = 4;
constexpr int32_t SPLIT_KEY_COUNT = 30;     // the on-screen keyboard
constexpr int32_t SPLIT_KEY_SPACE = 26, SPLIT_KEY_ZERO = 27, SPLIT_KEY_DEL = 28, SPLIT_KEY_OK = 29;
constexpr int32_t SPLIT_NAME_MAX = 15;      // characters of a name
constexpr uint64_t SPLIT_NO_DEVICE = ~uint64_t(0);
constexpr uint64_t SPLIT_KEYBOARD = 0;

struct SPLIT_PLAYER_SETUP {
    int32_t state;           // SPLIT_PLAYER_STATE
    uint32_t wins;           // races won in this session
    int32_t skin;            // index into the car's skin list
    int32_t carConfirmed;    // the car is chosen; left/right now change the skin
    int32_t keyboardCursor;  // key 0..29 of the on-screen keyboard (29 "OK")
    int32_t lowerCase;       // the on-screen keyboard types lower case
};

// --- Session values (all reset by ResetSplitSession) ------------------------------
extern uint8_t gSplitSetupActive;    // the split session exists
extern uint8_t gSplitJoinOpen;       // new devices may join (the join page is up)
// gSplitRaceActive (race/session_state.h): a split race is loaded or running.
extern uint8_t gSplitCarCollision;   // split cars collide with each other (1) or pass through (0)
extern int32_t gSplitCarRating;      // -1 any car, else the rating 0..4 every car must have
extern int32_t gSplitPlayerCount;    // joined players, 0..4
extern int32_t gSplitMenuPlayer;     // the player whose input the menus take now
extern uint64_t gSplitDeviceIds[SPLIT_MAX_PLAYERS];  // SPLIT_NO_DEVICE, SPLIT_KEYBOARD or a pad id
extern uint8_t gSplitConnected[SPLIT_MAX_PLAYERS];   // 0 while the player's pad is missing
extern SPLIT_PLAYER_SETUP gSplitPlayers[SPLIT_MAX_PLAYERS];
extern int32_t gSplitGameMode;       // 2 Single Race, 6 Battle Tag, 7 Championship, 9 Stunt Arena
extern int32_t gSplitTimeLimit;      // seconds: Battle Tag star time or Stunt Arena limit
extern int32_t gSplitBotCount;       // CPU cars asked for
extern int32_t gSplitCup;            // 1..4 the stock cups, 5 the custom championship
extern int32_t gSplitCupRound;
extern int32_t gSplitPoints[30];     // championship points per player slot
extern wchar_t gSplitPauseTitle[128];
extern float gSplitReadyTimer;       // seconds every joined player has been ready
extern float gSplitCursorBlink;      // the name cursor's blink clock, 0..1
extern int32_t gSplitSavedHudColour; // the "hud_color" setting as the session found it

// What the menus held when the session began; "Leave and reset wins" puts
// it back whole.
struct SPLIT_MENU_BACKUP {
    MENU_RACE_OPTIONS options;
    LOCAL_PLAYER_RECORD players[4];
    int32_t selectedCar;
    int32_t physicsMode;   // the "mode" setting
};
extern SPLIT_MENU_BACKUP gMenuChoicesBackup;

// Per race: player i drives gSplitPlayerCars[i]; null outside a split race.
extern PLAYER_SLOT* gSplitPlayerCars[SPLIT_MAX_PLAYERS];
// The camera of each player's view (player 1's is the race's current camera).
extern CAMERA* gSplitViewCameras[SPLIT_MAX_PLAYERS];
extern int32_t gSplitRaceOver;
extern float gSplitResultsTimer;
extern const wchar_t* gSplitResultsFooter;
// The car of each CPU entry, chosen in a split championship's first round and
// kept for its later rounds.
extern int32_t gSplitBotCars[30];

// The end of a split race (race/split_race_end.cpp). The Stunt Arena's clock
// once the countdown is over: at the time limit every player still racing
// finishes at the race time.
void StepSplitStuntLimit();
// Battle Tag: every local, remote and CPU car has finished; else every split
// player has.
bool IsSplitRaceDone();
// The race is over: places, points (10, 6, 4, 3, 2, 1), championship
// standings and wins, then the results take over the screen.
void EndSplitRace();
// The race set-up of a split race (race/split_race_setup.cpp): the session
// and the race setup from the split choices, the players' entries first in
// player order, then the CPU cars; humans start at the back.
void SetupSplitRace();

// Player colours (RGB) of panels, names and result lines; 0x10EBEB for any
// other index.
uint32_t GetSplitPlayerColour(int32_t player);

// The session reset: no session, no players, every device none, every
// setup record cleared (cursor on "OK"), collision on, any rating.
void ResetSplitSession();
// A join press of a device (0 keyboard, else the pad id). Only while the
// session exists: a device already held keeps its player; else it takes over
// the first player holding a pad (an id above 0 as a signed 64-bit value)
// that is not connected; else, while joining is open and fewer than 4 players
// exist, it joins as a new player in state 0. Returns the player index, or
// -1 when the press was not taken.
int32_t AssignSplitPlayerSlot(uint64_t deviceId);
// "Split Screen" on the Multiplayer page: the session reset, the menus
// backed up, player 1 joined with the device used last and naming,
// players 2..4 named "Player2".."Player4" with player 1's car, then the
// Difficulty page.
void BeginSplitSession();
// The race: player and car counts into the menus' choices, the bot count
// held to what the mode allows, the race asked for and the menus closed.
void StartSplitRace();
// After a split race (or a failed load, or the podium's end): every player
// back to car choice and the Game mode page, unless the podium is pending.
void ReturnToSplitScreenMenu();
bool IsSplitChampionshipRaceOver();
bool IsSplitResultsUnlocked();
// The split player driving the slot; 0 when no split race runs or none does.
int32_t GetSplitPlayerIndex(const PLAYER_SLOT* slot);
// "Leave and reset wins": the session reset, the menus and the HUD colour
// as the session found them, the menus serving player 1.
void LeaveSplitSession();

// --- The join page's per-player work (race/split_join.cpp) ----------------------
bool IsSplitCarAllowed(int32_t car);
// The next allowed car stepping by +1 or -1 from start, wrapping; start when none.
int32_t NextSplitAllowedCar(int32_t start, int32_t step);
// Code 1 clears, 8 deletes the last character, 32..126 appends (15 at most);
// menu sound 18 when the length changed.
void EditSplitPlayerName(int32_t player, int32_t code);
// The car checked against the rating, an empty name named "Player%d", then car choice.
void FinishSplitNameEntry(int32_t player);
// One frame of every joined player's input on the join page; the ready
// countdown. Returns true when the race was started.
bool UpdateSplitJoinPlayers();
bool IsSplitKeyboardNameEntryActive();
void RouteKeyToSplitNameEntry(int32_t code);
// The profile name of player i (gLocalPlayers[i].name) and its car.
char* SplitPlayerName(int32_t player);
int32_t& SplitPlayerCar(int32_t player);
// The on-screen keyboard's label for key k (lower case or not).
const wchar_t* GetSplitKeyLabel(int32_t key, bool lowerCase);

// The join state the input code reads and writes, as one record: tests and
// the input check save it and put it back.
struct SPLIT_JOIN_STATE {
    uint8_t setupActive;
    uint8_t joinOpen;
    int32_t playerCount;
    uint64_t deviceIds[SPLIT_MAX_PLAYERS];
    uint8_t connected[SPLIT_MAX_PLAYERS];
};
SPLIT_JOIN_STATE SaveSplitJoinState();
void RestoreSplitJoinState(const SPLIT_JOIN_STATE& state);
