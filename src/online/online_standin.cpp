// Stand-ins until online play is built: no session ever opens.
#include "online/online_services.h"

#include "race/race_services.h"
#include "race/split_screen.h"

bool gOnlineSessionActive = false;
bool gOnlineIsHost = false;
bool gInOnlineRace = false;
bool gOnlineRaceLaunched = false;
int32_t gOnlineMode = 0;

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
