// The scenarios of the scripted online run, by the name KESTRUNE_TEST_LIFECYCLE
// gives. Each group of scenarios defines its records in its own file
// (online_test_<group>.cpp) and declares them in online_test_scenarios.h; a
// name nobody lists runs the lifecycle scenario (disconnect, wait, solo, …).
#include <string>

#include "online/online_test.h"
#include "online/online_test_scenarios.h"

namespace {

const OnlineTestScenario* const kOnlineTestScenarios[] = {
    &kOnlineTestCapacity,
    &kOnlineTestVersionMismatch,
    &kOnlineTestDebugBlock,
    &kOnlineTestHostClose,
    &kOnlineTestClientClose,
    &kOnlineTestPickups,
    &kOnlineTestDebugTools,
    &kOnlineTestRules,
    &kOnlineTestBattle,
    &kOnlineTestBattleReturn,
    &kOnlineTestBattleWait,
    &kOnlineTestBots,
    &kOnlineTestBotsBattle,
    &kOnlineTestStunt,
    &kOnlineTestChampionship,
    &kOnlineTestChampionshipLocked,
};

} // namespace

const OnlineTestScenario& FindOnlineTestScenario(const std::string& name) {
    for (const OnlineTestScenario* scenario : kOnlineTestScenarios)
        if (name == scenario->name) return *scenario;
    return kOnlineTestLifecycle;
}
