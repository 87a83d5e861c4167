// Stand-ins for the parts of online play still to come: the session pump,
// the online menus, the scripted runs and the console's online actions.
#include "online/online_services.h"

#include "platform/not_in_build.h"

void UpdateOnlineSession() {}
void EnterOnlineMenus() {}
void EnterOnlineWaitingRoom() {}
void RunOnlineTest(int, char**) {}
bool IsOnlineTestRun() { return false; }
std::string gOnlineTestRole;
void CheckOnlineTestCompleted() {}
bool gOnlineTestPassed = false;
bool IsOnlineMenuCheck(const std::string& action) { return action.rfind("ONLINE:", 0) == 0; }
void RunOnlineMenuCheck(const std::string&) { throw ks::NotInBuild("online play"); }

bool RequestOnlinePickup(int32_t, int32_t) { return false; }   // no race is ever ready
void ChangeOnlineBots(bool, int32_t) {}

void DrawStarCaptureNotice() {}
