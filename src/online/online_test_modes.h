// The scripted online run's game-mode scenarios: console pickups and debug
// bots, the room rules, Battle Tag (the star's protection and notices, the
// return to the lobby), the bot rooms, the Stunt Arena and the championships.
// Each scenario is a row of checks that the scripted run calls once a frame
// while it plays that scenario: one in a loaded online race, one in the lobby
// after a race. A check returns the PASS line when the scenario has passed on
// this side ("" until then) and throws std::runtime_error with the scenario's
// failure text. Lines that do not end the run are printed by the checks
// themselves. Main thread only; active only while a test role is set.
#pragma once
#include <cstdint>
#include <string>

// What a check knows of the run. Times are the session's milliseconds.
struct OnlineModeTick {
    bool host = false;
    uint64_t nowMs = 0;
    uint64_t sinceStartMs = 0;   // since the run started
    uint64_t sinceLoadMs = 0;    // since the last online race finished loading
    uint32_t raceCount = 0;      // online races loaded in this run
    std::string scenario;        // the scenario's own name ("championship", "bots-battle" …)
};

using OnlineModeCheck = std::string (*)(const OnlineModeTick& tick);

struct OnlineModeScenario {
    const char* name;
    OnlineModeCheck inRace;    // a loaded online race; null: nothing to check there
    OnlineModeCheck inLobby;   // back in the lobby after a race; null: nothing to check there
};

// The row of a scenario name; null for a scenario that is not a game-mode one.
const OnlineModeScenario* FindOnlineModeScenario(const std::string& name);

// Forgets the one-shot flags of the checks; called when an online race
// finished loading.
void ResetOnlineModeChecks();
// Forgets everything the checks kept over the run (a new run in tests).
void ResetOnlineModeRun();

// --- Pieces the checks are made of, for tests ---------------------------------------------
struct StarNotice;
// The star notice's script: unclaimed at 100 and still on at 10,000; a holder
// at 10,000 and again at 12,000, on at 12,999 and off at 13,000; a new holder
// "Second player" at 13,000, on at 15,999 and off at 16,000; reset, unclaimed
// at 20,000 and on at 30,000. Throws the failing step's text; leaves the
// notice reset.
void RunStarNoticeSequence(StarNotice& notice);

// The host's console lines of the debug-tools scenario due in the window
// (fromMs, toMs] after the load, in order.
struct TimedCommand {
    uint64_t atMs;
    const char* command;
};
extern const TimedCommand kDebugToolsCommands[5];

// Championship totals after `rounds` rounds with player 0 always first and
// player 1 second.
constexpr int32_t ExpectedChampionshipTotal(int32_t rounds, int32_t place) { return rounds * (place == 0 ? 10 : 6); }

// The bots-battle statistics lines (standard error) from the record.
struct BOT_STATS;
std::string FormatBattleAiStatistics(const BOT_STATS& stats, uint32_t limit);
// The statistic that fails for a bots-battle run, or "" when all hold.
struct BattleStatisticsNeeds {
    uint32_t limit = 16;
    bool finishedCarrier = false;   // KESTRUNE_TEST_FINISHED_CARRIER
    bool starStart = false;         // KESTRUNE_TEST_STAR_START
    bool botTookStartingStar = false;   // with starStart: a bot picked the ready star up itself
};
std::string FailedBattleStatistic(const BOT_STATS& stats, const BattleStatisticsNeeds& needs);
