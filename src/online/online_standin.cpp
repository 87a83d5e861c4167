// Stand-ins for the part of online play still to come: the scripted
// "--test-online" runs.
#include "online/online_services.h"

bool IsOnlineTestRun() { return false; }
std::string gOnlineTestRole;
void CheckOnlineTestCompleted() {}
bool gOnlineTestPassed = false;

