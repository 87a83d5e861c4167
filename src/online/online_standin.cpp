// Stand-ins until online play is built: no session ever opens.
#include "online/online_services.h"

#include "race/race_services.h"
#include "race/split_screen.h"

bool gOnlineSessionActive = false;
bool gOnlineIsHost = false;
bool gInOnlineRace = false;
bool gOnlineRaceLaunched = false;

void SetOnlineDebugMode(bool) {}
void UpdateOnlineSession() {}
void ResetOnlineSession() {}
void ReturnOnlineRaceToLobby() {}
void EnterOnlineMenus() {}
void RunOnlineTest(int, char**) {}
bool IsOnlineTestRun() { return false; }
void CheckOnlineTestCompleted() {}

bool gOnlineMenusActive = false;
bool IsMultiplayerContext() {
    return gOnlineMenusActive || gOnlineSessionActive || gSplitSetup.active || gSplitRaceActive;
}

void CountOnlineStepStatistics() {}
void SmoothRemoteCar(WORLD_OBJECT*) {}
void InterpolateRemoteObject(WORLD_OBJECT*) {}
bool IsHostDrivenObject(int32_t) { return false; }
bool IsOnlineStuntArenaRace() { return false; }
