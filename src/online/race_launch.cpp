/*
 * Puts the shared online state back to its starting values for a new race or championship round,
 * then lets the host start the race once the roster is ready. LaunchOnlineRace clears the loaded
 * and running flags; StartRaceWhenAllLoaded waits for the first to be set again and sets the
 * second itself, so later calls return early.
 */
#include "online/race_launch.h"

#include <cstdio>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "online/car_motion.h"
#include "online/online_race_flow.h"
#include "online/online_state.h"
#include "online/packet_codec.h"
#include "race/race_clock.h"
#include "race/session_state.h"

void LaunchOnlineRace(bool nextRound) {
    gOnlineContinued.clear();
    gOnlineRoundScored = {};
    if (gOnlineMode == ONLINE_MODE_CHAMPIONSHIP) gOnlineChampionship.started = true;
    gOnlineStars.assign(gRoster.size(), {});
    ClearOnlineRaceMotion();
    std::fprintf(stderr, "ONLINE launch epoch %u\n", unsigned(gOnlineRaceId));
    gInOnlineRace = true;
    gOnlineRaceEnding = false;
    if (!nextRound) {
        gOnlineDeparted.clear();
        gOnlineDepartedInRace.clear();
    }
    gOnlineLocal.leaving = false;
    gOnlineRaceLoaded = false;
    gOnlineRaceRunning = false;
    gOnlineLocal.launchTimeMs = OnlineNowMs();
    // With both counters at 0, the first snapshot goes out as number 1 and counts as newer than
    // the last one applied.
    gOnlineLocal.snapshotSequence = 0;
    gOnlineLocal.snapshotReceivedMs = 0;
    gOnlineLocal.messageSequence = 0;
    gOnlineLocal.endRaceReceived = false;
    gOnlineLocal.heldRoomState.clear();
    ResetOnlineControlCounters();
    gOnlineReceivedControls.clear();
    gRaceRequested = nextRound ? 0 : 1;
    if (nextRound) {
        gOnlinePendingRaceSettings = true;
        // Flags left from the round before would open the start gate before the others had loaded
        // the new one.
        for (RosterEntry& entry : gRoster) entry.loaded = false;
        gRaceEndRequest = 5;   // tear the race down and load the new round
    }
    ShowMenu(nullptr);
    gCurrentStateEngine = nullptr;
}

void StartRaceWhenAllLoaded() {
    if (!IsOnlineHost() || !gOnlineRaceLoaded || gOnlineRaceRunning || gOnlineRaceEnding) return;
    // Bots and departed players are passed over, or one lost peer would hold up the start for
    // good.
    for (const RosterEntry& entry : gRoster)
        if (!entry.bot && !entry.loaded && !gOnlineDeparted.count(entry.playerId)) return;
    BroadcastOnlineMessage(WriteRaceRunningMessage(gOnlineRaceId), true);
    gOnlineRaceRunning = true;
    ArmStartCountdown();
    gRaceTimingActive = 1;
    SetOnlineStatusText("Race running");
}
