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
void CheckOnlineTestCompleted() {}
bool gOnlineTestPassed = false;
bool IsOnlineMenuCheck(const std::string& action) { return action.rfind("ONLINE:", 0) == 0; }
void RunOnlineMenuCheck(const std::string&) { throw ks::NotInBuild("online play"); }

bool RequestOnlinePickup(int32_t, int32_t) { return false; }   // no race is ever ready
void ChangeOnlineBots(bool, int32_t) {}
void SubmitOnlineCarSelection(int32_t) {}

void SendOnlineControls() {}
void UpdateOnlineRace() {}
void TryOpenOnlineResultMenu() {}
void OpenOnlineResultScreen() {}   // the result menu is not built yet
void DrawStarCaptureNotice() {}
bool IsOnlineRaceWaiting() { return false; }   // no session ever opens

// Until the race flow lands: the newest received steer and throttle while
// they are under 500 ms old, no buttons; a departed player's car rolls.
#include "online/owner_motion.h"
#include "physics/player_slots.h"

void ApplyRemoteControls(PLAYER_SLOT* slot) {
    CONTROL_INPUT& in = slot->controls;
    in.steer = in.throttle = 0;
    in.buttons = 0;
    if (slot->index < 0 || size_t(slot->index) >= gRoster.size()) return;
    const uint32_t id = gRoster[size_t(slot->index)].playerId;
    if (gOnlineDeparted.count(id)) return;
    ReceivedControls& received = gOnlineReceivedControls[id];
    if (OnlineNowMs() - received.receivedMs > 500) return;
    in.steer = int8_t(received.steer);
    in.throttle = int8_t(received.throttle);
    received.appliedSequence = received.sequence;
}
