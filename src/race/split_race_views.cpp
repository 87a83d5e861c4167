// The views of a split race: at the race load every player gets the slot
// of their grid entry and a camera of their own.
#include <stdexcept>

#include "ai/ai_services.h"
#include "physics/player_slots.h"
#include "race/camera_keys.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "race/split_stars.h"

CAMERA* gSplitViewCameras[SPLIT_MAX_PLAYERS] = {};

void PrepareSplitRaceViews() {
    if (!gSplitRaceActive) return;
    gSplitRaceOver = 0;
    gSplitResultsTimer = 0.0f;
    gSplitResultsFooter = nullptr;
    gStuntElapsed = 0.0f;
    ResetSplitStars();
    for (int32_t& held : gSplitCameraButtonHeld) held = 0;
    // Read once before the loop, so that the views share one choice even though the loop's first
    // pass sets up gCurrentCamera itself as player 1's camera.
    const bool grid = gCurrentCamera && gCurrentCamera->mode == CAMERA_MODE_GRID;
    const int32_t players = gSplitPlayerCount < 0 ? 0 : gSplitPlayerCount > 4 ? 4 : gSplitPlayerCount;
    // The four entries are cleared whatever the player count, so a two-player race leaves entries
    // 2 and 3 null instead of pointing at a former race's cars and cameras.
    for (int32_t i = 0; i < SPLIT_MAX_PLAYERS; ++i) {
        gSplitPlayerCars[i] = nullptr;
        gSplitViewCameras[i] = nullptr;
        gSplitListenerCameras[i] = nullptr;
    }
    for (int32_t i = 0; i < players; ++i) {
        PLAYER_SLOT* slot = &gPlayerSlots[i];
        gSplitPlayerCars[i] = slot;
        // Player 1 takes over the race's current camera and the others get new ones, so a race
        // without a current camera throws below as well.
        CAMERA* camera = i == 0 ? gCurrentCamera : AllocCamera(2);
        if (!camera) throw std::runtime_error("No camera slot available for split-screen player");
        if (grid) SetGridCamera(camera, slot->body, gRaceSetup.entries[i].gridSlot, i);
        else SetCameraByType(camera, slot->body, gCameraViewChoice[i]);
        gSplitViewCameras[i] = camera;
        gSplitListenerCameras[i] = camera;
    }
    // Seconds become milliseconds, 30 giving 30000, for the whole car list and not just the split
    // players.
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) p->battleTimeLeftMs = uint32_t(gSplitTimeLimit) * 1000u;
    ResetBattleBots();
}
