// Stand-ins until online play is built: no session ever opens.
#include "online/online_services.h"

#include "platform/not_in_build.h"

#include "race/race_services.h"
#include "race/split_screen.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

bool gOnlineSessionActive = false;
bool gOnlineIsHost = false;
bool gInOnlineRace = false;
bool gOnlineRaceLaunched = false;
int32_t gOnlineMode = 0;

void SetOnlineDebugMode(bool) {}
void UpdateOnlineSession() {}
void ResetOnlineSession() {}
void ReturnOnlineRaceToLobby() {}
bool IsOnlineChampionshipRunning() { return false; }   // no session ever opens
void LeaveOnlineRace() {}
void ApplyOnlineRaceSettings() {}
void ApplyPendingOnlineRaceSettings() {}
void UpdateOnlineLoading() {}
void EnterOnlineMenus() {}
void RunOnlineTest(int, char**) {}
bool IsOnlineTestRun() { return false; }
std::string gOnlineTestRole;
bool RoomRosterHasBot() { return false; }   // no room exists
void CheckOnlineTestCompleted() {}
bool gOnlineTestPassed = false;
bool IsOnlineMenuCheck(const std::string& action) { return action.rfind("ONLINE:", 0) == 0; }
void RunOnlineMenuCheck(const std::string&) { throw ks::NotInBuild("online play"); }

bool gOnlineMenusActive = false;
bool IsMultiplayerContext() {
    return gOnlineMenusActive || gOnlineSessionActive || gSplitSetupActive || gSplitRaceActive;
}

// The room's rules; no room exists until online play is built.
int32_t gRoomRules = -1;
bool IsCarUnlockedForSelection(int32_t car) {
    if (car < 0 || car >= gCarCount || !IsCarInstalled(car)) return false;
    return IsMultiplayerContext() || gCarInfo[car].selectable != 0;
}
bool CarMatchesRoomRating(int32_t car) {
    if (car < 0 || car >= gCarCount) return false;
    return !gOnlineSessionActive || gRoomRules < 0 || gCarInfo[car].rating == gRoomRules;
}

void CountOnlineStepStatistics() {}
void SendOnlineControls() {}
void UpdateOnlineRace() {}
void TryOpenOnlineResultMenu() {}
void DrawStarCaptureNotice() {}
bool IsOnlineRaceWaiting() { return false; }   // no session ever opens
int32_t GetRoomTimeLimitSeconds() { return 0; }   // no room exists; read only while a session is open
void SmoothRemoteCar(WORLD_OBJECT*) {}
void InterpolateRemoteCar(WORLD_OBJECT*) {}
void ApplyLatestNetSample(WORLD_OBJECT*) {}
void InterpolateRemoteObject(WORLD_OBJECT*) {}
bool IsHostDrivenObject(int32_t) { return false; }
