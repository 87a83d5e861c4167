// The in-game menu's next-race page: from the pause menu the player sets up
// the next race of the same game mode (track and variant, car, number of cars
// and laps, pickups and, in Single Race, the bot options) without going back
// to the frontend. The page works on a copy (gNextRaceChoice) filled when it
// opens; nothing reaches the race set-up before its start row is chosen. The
// start rewrites gRaceSetup and gSession in place, closes the menu and sets
// gNextRaceStarted; the in-game menu then restarts the race (request 5).
//
// Rows are empty placeholders the page draws itself. By mode:
//   Time Trial, Practice, Stunt Arena   0 track, 1 car, 2 start
//   Single Race                         0 track, 1 car, 2 number of cars,
//                                       3 laps, 4 pickups, 5 bots use player
//                                       car, 6 bot car rating (only while 5 is
//                                       off), then the start
//   other modes                         0 track .. 4 pickups, 5 start
// Main thread only.
#pragma once
#include <cstdint>

struct MENU_STATE;
struct MENU_PAGE;

// The page's working copy of the next race.
struct NEXT_RACE_CHOICE {
    int32_t mode;        // the session's game mode
    int32_t track;       // level index (-1: the race set-up names no level)
    int32_t mirrored;
    int32_t reversed;
    int32_t car;         // the local human's car
    int32_t laps;
    int32_t carCount;    // at most 30 in game mode 3, else 16
    int32_t pickups;
    int32_t sameCar;     // the player setting single_same_car
    int32_t botRating;   // the player setting single_bot_rating: -2 same as player, -1 any, 0..4
};
extern NEXT_RACE_CHOICE gNextRaceChoice;

// The logical rows of the page (the single-car modes' row 2 is the start).
enum : int32_t {
    NEXT_RACE_ROW_TRACK = 0,
    NEXT_RACE_ROW_CAR = 1,
    NEXT_RACE_ROW_CAR_COUNT = 2,
    NEXT_RACE_ROW_LAPS = 3,
    NEXT_RACE_ROW_PICKUPS = 4,
    NEXT_RACE_ROW_SAME_CAR = 5,     // Single Race only; the start in the other modes
    NEXT_RACE_ROW_BOT_RATING = 6,   // Single Race with same car off
};

// Fills gNextRaceChoice from the session, the race set-up and the player
// settings, the variant clamped.
void FillNextRaceChoice();
// False in Stunt Arena and on a battle arena; else whether the chosen track's
// variant is unlocked.
bool IsPauseNextRaceVariantAvailable(bool mirrored, bool reversed);
// An unavailable combination loses reversed first, then mirrored.
void ClampPauseNextRaceVariant();
// Time Trial, Practice and Stunt Arena race one car.
bool IsSingleCarMode();
// Single Race: 6, or 7 with same car off; otherwise 5.
int32_t GetNextRaceStartRow();
// The logical row of a cursor row.
int32_t GetNextRaceLogicalRow(int32_t cursor);
// Option rows drawn between the title row and the start: 1 in the single-car
// modes, 5 or 6 in Single Race, else 4.
int32_t GetNextRaceOptionRowCount();
// The car count may go down to the race set-up's humans and up to 30 in game
// mode 3 or 16 otherwise.
int32_t GetNextRaceCarLimit(int32_t mode);

// The page's callbacks.
void InitNextRacePage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleNextRaceInput(MENU_STATE* menu, int32_t handlerIndex);
void DrawNextRacePage(MENU_STATE* menu, MENU_PAGE* page);

// The start row: rewrites gRaceSetup and gSession from the choice, sets
// gNextRaceStarted and closes the menu. When the new grid cannot be built (no
// selectable car for the CPU entries) everything is left as it was, the
// message box says why and the result is false.
bool StartNextRace();
