// Stand-ins until online play is built: no session ever opens.
#include "online/online_services.h"

#include "platform/not_in_build.h"


void UpdateOnlineSession() {}
void ResetOnlineSession() {}
void ReturnOnlineRaceToLobby() {}
void LeaveOnlineRace() {}
void ApplyOnlineRaceSettings() {}
void ApplyPendingOnlineRaceSettings() {}
void UpdateOnlineLoading() {}
void EnterOnlineMenus() {}
void RunOnlineTest(int, char**) {}
bool IsOnlineTestRun() { return false; }
std::string gOnlineTestRole;
bool RoomRosterHasBot() { return false; }   // no room exists
bool IsRosterBotEntry(int32_t) { return false; }   // no room exists
void CheckOnlineTestCompleted() {}
bool gOnlineTestPassed = false;
bool IsOnlineMenuCheck(const std::string& action) { return action.rfind("ONLINE:", 0) == 0; }
void RunOnlineMenuCheck(const std::string&) { throw ks::NotInBuild("online play"); }

bool RequestOnlinePickup(int32_t, int32_t) { return false; }   // no race is ever ready
void ChangeOnlineBots(bool, int32_t) {}
void SubmitOnlineCarSelection(int32_t) {}

void CountOnlineStepStatistics() {}
void SendOnlineControls() {}
void UpdateOnlineRace() {}
void TryOpenOnlineResultMenu() {}
void DrawStarCaptureNotice() {}
bool IsOnlineRaceWaiting() { return false; }   // no session ever opens
void SmoothRemoteCar(WORLD_OBJECT*) {}
void InterpolateRemoteCar(WORLD_OBJECT*) {}
void InterpolateRemoteObject(WORLD_OBJECT*) {}
bool IsHostDrivenObject(int32_t) { return false; }
