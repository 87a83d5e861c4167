/*
 * Holds the split session's values and moves the session through its life. BeginSplitSession backs
 * up the menus' choices and joins player 1, AssignSplitPlayerSlot ties devices to players,
 * StartSplitRace turns the choices into a race request, ReturnToSplitScreenMenu brings the pages
 * back after it, and LeaveSplitSession restores the backup. The state is global and shared with
 * the menu pages, the race and the input code, with gSplitSetupActive deciding whether presses
 * count and gSplitRaceActive whether the race queries answer.
 */
#include "race/split_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/menu/menu_controller.h"
#include "frontend/player_settings_values.h"
#include "frontend/state_engine.h"
#include "platform/local_input.h"
#include "race/championship.h"
#include "race/session_state.h"
#include "race/split_engine.h"

uint8_t gSplitSetupActive = 0;
uint8_t gSplitJoinOpen = 0;
uint8_t gSplitCarCollision = 1;
int32_t gSplitCarRating = -1;
int32_t gSplitPlayerCount = 0;
int32_t gSplitMenuPlayer = 0;
uint64_t gSplitDeviceIds[SPLIT_MAX_PLAYERS] = {SPLIT_NO_DEVICE, SPLIT_NO_DEVICE, SPLIT_NO_DEVICE, SPLIT_NO_DEVICE};
uint8_t gSplitConnected[SPLIT_MAX_PLAYERS] = {};
SPLIT_PLAYER_SETUP gSplitPlayers[SPLIT_MAX_PLAYERS] = {
    {0, 0, 0, 0, SPLIT_KEY_OK, 0}, {0, 0, 0, 0, SPLIT_KEY_OK, 0},
    {0, 0, 0, 0, SPLIT_KEY_OK, 0}, {0, 0, 0, 0, SPLIT_KEY_OK, 0}};
int32_t gSplitGameMode = GAME_MODE_SINGLE_RACE;
int32_t gSplitTimeLimit = 30;
int32_t gSplitBotCount = 0;
int32_t gSplitCup = 1;
int32_t gSplitCupRound = 0;
int32_t gSplitPoints[30] = {};
wchar_t gSplitPauseTitle[128] = L"Paused";
float gSplitReadyTimer = 0.0f;
float gSplitCursorBlink = 0.0f;
int32_t gSplitSavedHudColour = 0;
SPLIT_MENU_BACKUP gMenuChoicesBackup = {};

PLAYER_SLOT* gSplitPlayerCars[SPLIT_MAX_PLAYERS] = {};
// The split race's views' cameras, which also hear its sounds; none outside one.
CAMERA* gSplitListenerCameras[4] = {};
int32_t gSplitRaceOver = 0;
float gSplitResultsTimer = 0.0f;
const wchar_t* gSplitResultsFooter = nullptr;

namespace {

// Both variables name the player being served and must agree, so they are set together here.
void ServeProfile(int32_t player) {
    gSplitMenuPlayer = player;
    gMenuPlayer = player;
}

} // namespace

uint32_t GetSplitPlayerColour(int32_t player) {
    static const uint32_t kColours[SPLIT_MAX_PLAYERS] = {0xFF4040u, 0x408CFFu, 0x40FF40u, 0xFFFF40u};
    return player >= 0 && player < SPLIT_MAX_PLAYERS ? kColours[player] : 0x10EBEBu;
}

char* SplitPlayerName(int32_t player) { return gLocalPlayers[std::clamp(player, 0, 3)].name; }

// Returns a reference, so callers also write the car through it. Player 0, or a negative index,
// reaches gSelectedCar and not the car in gLocalPlayers[0]; an index above 3 reaches player 3's
// car.
int32_t& SplitPlayerCar(int32_t player) {
    return player <= 0 ? gSelectedCar : gLocalPlayers[std::min(player, 3)].car;
}

// Game mode, time limit, bot count and cup are left alone and keep their last values. The menu
// backup is not touched either, which lets LeaveSplitSession reset first and restore afterwards.
void ResetSplitSession() {
    gSplitSetupActive = 0;
    gSplitJoinOpen = 0;
    gSplitRaceActive = 0;
    gSplitCarCollision = 1;
    gSplitCarRating = -1;
    gSplitPlayerCount = 0;
    gSplitMenuPlayer = 0;
    for (int32_t i = 0; i < SPLIT_MAX_PLAYERS; ++i) {
        gSplitDeviceIds[i] = SPLIT_NO_DEVICE;
        gSplitConnected[i] = 0;
        gSplitPlayers[i] = {SPLIT_STATE_JOINED, 0, 0, 0, SPLIT_KEY_OK, 0};
    }
}

int32_t AssignSplitPlayerSlot(uint64_t deviceId) {
    if (!gSplitSetupActive) return -1;
    const int32_t count = std::clamp(gSplitPlayerCount, 0, SPLIT_MAX_PLAYERS);
    for (int32_t i = 0; i < count; ++i)
        if (gSplitDeviceIds[i] == deviceId) return i;
    // A lost pad is replaced by the device that pressed; the keyboard player
    // (id 0) and a player without a device (all bits set) never are.
    for (int32_t i = 0; i < count; ++i) {
        if (static_cast<int64_t>(gSplitDeviceIds[i]) > 0 && !gSplitConnected[i]) {
            gSplitDeviceIds[i] = deviceId;
            gSplitConnected[i] = 1;
            return i;
        }
    }
    // Players fill the arrays without gaps, so the count is also the new player's index: with two
    // joined, the device goes to entry 2 and the count becomes 3.
    if (gSplitJoinOpen && count < SPLIT_MAX_PLAYERS) {
        gSplitDeviceIds[count] = deviceId;
        gSplitConnected[count] = 1;
        gSplitPlayerCount = count + 1;
        return count;
    }
    return -1;
}

void BeginSplitSession() {
    ResetSplitSession();
    // The backup has to come before the names and cars of players 2 to 4 are overwritten below, or
    // leaving the session would restore the placeholders.
    gMenuChoicesBackup.options = gMenuRaceOptions;
    std::memcpy(gMenuChoicesBackup.players, gLocalPlayers, sizeof gMenuChoicesBackup.players);
    gMenuChoicesBackup.selectedCar = gSelectedCar;
    gMenuChoicesBackup.physicsMode = gPlayerSettings.mode;
    gSplitSavedHudColour = gPlayerSettings.hud_color;
    gSplitSetupActive = 1;

    // Joining is open for this one call only. The session must already be active, since
    // AssignSplitPlayerSlot otherwise returns -1; with the count just reset to 0, the device
    // becomes player index 0.
    gSplitJoinOpen = 1;
    AssignSplitPlayerSlot(uint64_t(gLastGamepadId));
    gSplitJoinOpen = 0;
    gSplitPlayers[0].state = SPLIT_STATE_NAME;

    for (int32_t i = 1; i < SPLIT_MAX_PLAYERS; ++i) {
        std::memset(gLocalPlayers[i].name, 0, sizeof gLocalPlayers[i].name);
        std::snprintf(gLocalPlayers[i].name, sizeof gLocalPlayers[i].name, "Player%d", int(i + 1));
        gLocalPlayers[i].car = gSelectedCar;
    }
    gSession.randomCars = 0;
    gSession.randomTracks = 0;
    ServeProfile(0);
    gSplitEngine.state = SPLIT_ENGINE_MENUS;
    ShowMenu(&gSplitDifficultyPage);
}

void StartSplitRace() {
    ServeProfile(0);
    gSplitJoinOpen = 0;
    gSplitRaceActive = 1;
    if (gSplitGameMode == GAME_MODE_STUNT_ARENA) gSplitBotCount = 0;
    // The field holds 16 cars at most, so four players leave room for 12 bots.
    gSplitBotCount = std::clamp(gSplitBotCount, 0, std::max(0, 16 - gSplitPlayerCount));
    if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP) {
        // In a championship the bot count is just on or off, and "on" fills the field to 8. It is
        // worked out again here because players may have joined since the setting was made: three
        // players get 5 bots.
        if (gSplitBotCount != 0) gSplitBotCount = 8 - gSplitPlayerCount;
        gChampionship = CHAMPIONSHIP_STATE{};
        gChampionship.cup = gSplitCup;
    }
    gMenuRaceOptions.cars = gSplitPlayerCount + gSplitBotCount;
    gRaceRequested = 1;
    ShowMenu(nullptr);
    gCurrentStateEngine = nullptr;
}

void ReturnToSplitScreenMenu() {
    if (!gSplitSetupActive) return;
    gSplitRaceActive = 0;
    // While the podium is due, the flag stays set and no page opens; only the split race ends and
    // the current screen is dropped.
    if (gPodiumPending) {
        gCurrentStateEngine = nullptr;
        return;
    }
    for (SPLIT_PLAYER_SETUP& player : gSplitPlayers) player.state = SPLIT_STATE_CAR;
    gSplitJoinOpen = 0;
    gPodiumPending = false;
    TakeOverSplitScreen(SPLIT_ENGINE_MENUS);
    ShowMenu(&gSplitGameModePage);
}

// Needs an earlier BeginSplitSession: the backup starts out zeroed and would be copied over the
// menus' choices as it is.
void LeaveSplitSession() {
    ResetSplitSession();
    gPlayerSettings.hud_color = gSplitSavedHudColour;
    gMenuRaceOptions = gMenuChoicesBackup.options;
    std::memcpy(gLocalPlayers, gMenuChoicesBackup.players, sizeof gLocalPlayers);
    gSelectedCar = gMenuChoicesBackup.selectedCar;
    gPlayerSettings.mode = gMenuChoicesBackup.physicsMode;
    ServeProfile(0);
}

bool IsSplitChampionshipRaceOver() {
    return gSplitRaceActive && gSplitGameMode == GAME_MODE_CHAMPIONSHIP && gSplitRaceOver;
}

bool IsSplitResultsUnlocked() { return gSplitRaceActive && gSplitRaceOver && gSplitResultsTimer >= 3.0f; }

// The result 0 also means player 1, so a caller cannot tell "not found" from the first player.
// Without the null check, a null slot would match the first unused entry of gSplitPlayerCars.
int32_t GetSplitPlayerIndex(const PLAYER_SLOT* slot) {
    if (!gSplitRaceActive || !slot) return 0;
    for (int32_t i = 0; i < SPLIT_MAX_PLAYERS; ++i)
        if (gSplitPlayerCars[i] == slot) return i;
    return 0;
}

// Covers only who holds which device and whether joining is possible; names, cars, wins and join
// page progress are not part of the record.
SPLIT_JOIN_STATE SaveSplitJoinState() {
    SPLIT_JOIN_STATE state{gSplitSetupActive, gSplitJoinOpen, gSplitPlayerCount, {}, {}};
    std::memcpy(state.deviceIds, gSplitDeviceIds, sizeof state.deviceIds);
    std::memcpy(state.connected, gSplitConnected, sizeof state.connected);
    return state;
}

void RestoreSplitJoinState(const SPLIT_JOIN_STATE& state) {
    gSplitSetupActive = state.setupActive;
    gSplitJoinOpen = state.joinOpen;
    gSplitPlayerCount = state.playerCount;
    std::memcpy(gSplitDeviceIds, state.deviceIds, sizeof gSplitDeviceIds);
    std::memcpy(gSplitConnected, state.connected, sizeof gSplitConnected);
}
