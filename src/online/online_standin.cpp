// Stand-ins for the parts of online play still to come: the online menus and
// the scripted runs.
#include "online/online_services.h"

#include "platform/not_in_build.h"

void EnterOnlineMenus() {}
void EnterOnlineWaitingRoom() {}
bool IsOnlineTestRun() { return false; }
std::string gOnlineTestRole;
void CheckOnlineTestCompleted() {}
bool gOnlineTestPassed = false;
bool IsOnlineMenuCheck(const std::string& action) { return action.rfind("ONLINE:", 0) == 0; }
void RunOnlineMenuCheck(const std::string&) { throw ks::NotInBuild("online play"); }

void DrawStarCaptureNotice() {}
