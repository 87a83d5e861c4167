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

// online_test_pickups.cpp: the console's pickups and bots, the room rules.
extern const OnlineTestScenario kOnlineTestPickups;           // "pickups"
extern const OnlineTestScenario kOnlineTestDebugTools;        // "debug-tools"
extern const OnlineTestScenario kOnlineTestRules;             // "rules"
// online_test_battle.cpp: Battle Tag.
extern const OnlineTestScenario kOnlineTestBattle;            // "battle"
extern const OnlineTestScenario kOnlineTestBattleReturn;      // "battle-return"
extern const OnlineTestScenario kOnlineTestBattleWait;        // "battle-wait"
// online_test_bots.cpp: the bot rooms.
extern const OnlineTestScenario kOnlineTestBots;              // "bots"
extern const OnlineTestScenario kOnlineTestBotsBattle;        // "bots-battle"
// online_test_cups.cpp: the Stunt Arena and the championships.
extern const OnlineTestScenario kOnlineTestStunt;             // "stunt"
extern const OnlineTestScenario kOnlineTestChampionship;      // "championship"
extern const OnlineTestScenario kOnlineTestChampionshipLocked;   // "championship-locked"
