// What the menu-script keywords read of the online session.
#include "online/online_checks.h"

#include "online/online_state.h"

void RequireOnlinePlay() {}
std::string GetOnlineStatusText() { return gOnlineStatusText; }
std::string GetOnlineRoomName() { return gRoomRules.roomName; }
int32_t GetOnlineRoomPlayerLimit() { return int32_t(gRoomRules.playerLimit); }
int32_t GetOnlineRosterCount() { return int32_t(gRoster.size()); }
bool IsOnlineRaceRunning() { return gOnlineRaceRunning; }
