// The records of the scripted online scenarios, one group per file
// (online_test_<group>.cpp), listed in online_test_table.cpp.
#pragma once
#include "online/online_test.h"

// online_test_default.cpp: the two-player race (no scenario name).
// kOnlineTestDefault is declared in online_test.h.

// online_test_admission.cpp: refusals before the lobby.
extern const OnlineTestScenario kOnlineTestCapacity;          // "capacity"
extern const OnlineTestScenario kOnlineTestVersionMismatch;   // "version-mismatch"
extern const OnlineTestScenario kOnlineTestDebugBlock;        // "debug-block"

// online_test_lifecycle.cpp: a side that goes in the middle of a race.
extern const OnlineTestScenario kOnlineTestHostClose;         // "host-close"
extern const OnlineTestScenario kOnlineTestClientClose;       // "client-close"
// kOnlineTestLifecycle (online_test.h): disconnect, wait, solo and any other name.
