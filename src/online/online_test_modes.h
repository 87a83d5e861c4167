// The parts of the scripted online run's game-mode scenarios (console
// pickups and bots, Battle Tag, the bot rooms, the Stunt Arena and the
// championships; records in online_test_scenarios.h) that are checked alone:
// the star notice's script, the debug host's console lines, the championship
// totals and the bots-battle statistics.
#pragma once
#include <cstdint>
#include <string>

struct StarNotice;
struct BOT_STATS;

// The star notice's script: unclaimed at 100 and still on at 10,000; a holder
// at 10,000 and again at 12,000, on at 12,999 and off at 13,000; a new holder
// "Second player" at 13,000, on at 15,999 and off at 16,000; reset, unclaimed
// at 20,000 and on at 30,000. Throws the failing step's text; leaves the
// notice reset.
void RunStarNoticeSequence(StarNotice& notice);

// The debug host's console lines of "debug-tools", by time after the load.
struct TimedCommand {
    uint64_t atMs;
    const char* command;
};
extern const TimedCommand kDebugToolsCommands[5];

// Championship totals after `rounds` rounds with player 0 always first and
// player 1 second.
constexpr int32_t ExpectedChampionshipTotal(int32_t rounds, int32_t place) { return rounds * (place == 0 ? 10 : 6); }

// The bots-battle statistics lines (for the standard error stream), those a
// room of `limit` and the record call for.
std::string FormatBattleAiStatistics(const BOT_STATS& stats, uint32_t limit);
// What a bots-battle run must show beyond the record.
struct BattleStatisticsNeeds {
    uint32_t limit = 16;
    bool finishedCarrier = false;       // KESTRUNE_TEST_FINISHED_CARRIER
    bool starStart = false;             // KESTRUNE_TEST_STAR_START
    bool botTookStartingStar = false;   // with starStart: a bot picked the ready star up itself
};
// The failure text of the first statistic that does not hold, "" when all do.
std::string FailedBattleStatistic(const BOT_STATS& stats, const BattleStatisticsNeeds& needs);
