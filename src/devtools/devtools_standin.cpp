// Stand-ins until the console commands, the race verification checks and the
// scene diagnostics are built. Until the console's command table exists,
// "/botdebug" lines go straight to their handler.
#include "devtools/battle_bot_overlay.h"
#include "devtools/devtools_services.h"
#include "devtools/race_verification_checks.h"

#include "platform/not_in_build.h"

#include <cstdio>

void ExecuteConsoleCommand(const std::string& command, bool)
{
    const size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    const size_t end = command.find_first_of(" \t", start);
    if (command.compare(start, end == std::string::npos ? std::string::npos : end - start, "/botdebug") == 0)
        RunBotDebugCommand(command);
}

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
