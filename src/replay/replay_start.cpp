// A queued replay becomes the race to load: the full load at full black, then
// its race setup turned into the session's.
#include <exception>
#include <string>
#include <utility>

#include "frontend/menu/message_pages.h"
#include "frontend/state_engine.h"
#include "level/level_queries.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "replay/file/replay_header.h"
#include "replay/replay_load.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "vehicle/car_info.h"

bool gReplayMessagePending = false;

void ShowPendingReplayMessage()
{
    if (!gReplayMessagePending || !gCurrentStateEngine) return;
    if (gCurrentStateEngine != &gMessageBox && dynamic_cast<CShowSimpleMessage*>(gCurrentStateEngine)) return;
    gReplayMessagePending = false;
    if (gCurrentStateEngine == &gMessageBox) {
        if (gMessageBox.text == gReplayMessageText.c_str()) return;   // still up
        gReplayMessagePending = true;                                  // another message first
        return;
    }
    gMessageBox.Show(L"Replays", gReplayMessageText.c_str(), L"OK", nullptr);
}

bool StartQueuedReplay()
{
    if (gQueuedReplayPath.empty()) return true;
    const std::string path = std::move(gQueuedReplayPath);
    gQueuedReplayPath.clear();
    try {
        LoadReplayFile(path, false);
        ApplyReplayRaceSetup();
    } catch (const std::exception& e) {
        gReplayViewing = false;
        gReplayPending = false;
        ShowReplayMessage(e.what());
        gReplayMessagePending = true;   // the menus rebuilt behind it would hide it
        return false;
    }
    return true;
}

bool ApplyReplayRaceSetup()
{
    if (!gReplayPending) return false;
    // The rewritten setup is read back against this machine's car table, so a
    // car index the load found is checked as the race load will use it.
    const RACE_SETUP setup = GetReplayHeaderSetup(gReplayHeader, gCarCount);
    CopyWorldEnvironmentSettings();
    ResetSplitSession();   // a replay is watched on one screen
    gRaceSetup = setup;
    gSavedRaceSetup = setup;
    gReplayPending = false;
    gReplayViewing = true;
    gSession.gameMode = GAME_MODE_REPLAY;
    gSession.networkRole = 0;
    gSession.levelIndex = FindRaceSetupLevel(setup);
    gSession.laps = setup.laps;
    gSession.mirror = setup.mirror;
    gSession.reverse = setup.reverse;
    gSession.pickups = setup.pickups;
    return true;
}
