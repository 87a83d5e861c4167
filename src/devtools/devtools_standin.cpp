// Stand-ins until the race verification checks and the scene diagnostics are
// built.
#include "devtools/devtools_services.h"
#include "devtools/race_verification_checks.h"

#include "platform/not_in_build.h"

int32_t gModelTestMode = 0;   // the race test commands never set it in this build

// The race test commands' built-in checks.
static const char kRaceChecks[] = "the race verification checks";
void TestSplitBackdropBomb() { throw ks::NotInBuild(kRaceChecks); }
void CheckViewportFrustum() { throw ks::NotInBuild(kRaceChecks); }
void CheckArrowTiming() { throw ks::NotInBuild(kRaceChecks); }
void CheckBattleTiming() { throw ks::NotInBuild(kRaceChecks); }
void CheckDebugCarSwitch() { throw ks::NotInBuild(kRaceChecks); }
void CheckDebugFinishRace() { throw ks::NotInBuild(kRaceChecks); }
void TestTrialReposition() { throw ks::NotInBuild(kRaceChecks); }
