// Stand-ins for the parts of online play still to come: the scripted runs
// and the online menu script steps.
#include "online/online_services.h"

#include "platform/not_in_build.h"

bool IsOnlineTestRun() { return false; }
std::string gOnlineTestRole;
void CheckOnlineTestCompleted() {}
bool gOnlineTestPassed = false;
bool IsOnlineMenuCheck(const std::string& action) { return action.rfind("ONLINE:", 0) == 0; }
void RunOnlineMenuCheck(const std::string&) { throw ks::NotInBuild("online play"); }

