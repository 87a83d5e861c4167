// The pieces of the online game-mode scenarios that run alone: their rows of
// the scenario table, the star notice's script, the championship totals and the bots-battle
// statistics (the lines printed and the statistic that fails first).
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "ai/battle_bots.h"
#include "online/online_test.h"
#include "online/online_test_modes.h"
#include "online/packet_codec.h"

namespace {

// Every game-mode scenario is its own row of the table, found by its name;
// the names the set-up renames are not.
TEST(OnlineModeScenarios, EveryGameModeScenarioHasItsRow) {
    // Each name is checked through the same lookup a run uses. A row whose name is misspelt would
    // fall back to the lifecycle record, and the comparison of s.name with the asked name catches
    // that.
    for (const char* name : {"pickups", "debug-tools", "rules", "battle", "battle-return", "battle-wait", "bots",
                             "bots-battle", "stunt", "championship", "championship-locked"}) {
        SCOPED_TRACE(name);
        const OnlineTestScenario& s = FindOnlineTestScenario(name);
        EXPECT_STREQ(s.name, name);
        EXPECT_NE(s.race, nullptr);
        EXPECT_FALSE(s.restartRaces);
    }
    // Compared by address: the lookup must return the shared lifecycle record itself, so giving
    // one of these names a row of its own fails here even if its fields were equal.
    for (const char* name : {"version-match", "debug-allow", "normal-debug-allow"})
        EXPECT_EQ(&FindOnlineTestScenario(name), &kOnlineTestLifecycle) << name;
    // The rooms the host opens itself, and the scenarios that end in the lobby.
    for (const char* name : {"rules", "battle-return", "bots", "stunt", "championship", "championship-locked"})
        EXPECT_NE(FindOnlineTestScenario(name).hostSetUp, nullptr) << name;
    // These three must leave the host's set-up null. "battle-wait" and "bots-battle" stand in
    // neither list, so this test leaves their hostSetUp open.
    for (const char* name : {"pickups", "debug-tools", "battle"})
        EXPECT_EQ(FindOnlineTestScenario(name).hostSetUp, nullptr) << name;
    for (const char* name : {"battle-wait", "stunt", "championship", "championship-locked"})
        EXPECT_NE(FindOnlineTestScenario(name).pump, nullptr) << name;
    // The predicate gets the reason of a host close and says whether the scenario expects it; a
    // scenario without one has such a close recorded as its failure.
    EXPECT_NE(FindOnlineTestScenario("championship-locked").expectsClose, nullptr);
}

// The notice is put in use before the script runs, so the reset state checked afterwards has to
// come from the script and not from a freshly built notice: the holder goes from 3 to -2.
TEST(OnlineModeScenarios, StarNoticeScriptHoldsAndLeavesTheNoticeReset) {
    StarNotice notice;
    notice.Show(3, "Someone", 5);
    EXPECT_NO_THROW(RunStarNoticeSequence(notice));
    EXPECT_EQ(notice.holder, -2);
    EXPECT_FALSE(notice.IsActive(0));
}

// The first argument is the number of rounds and the second the place counted from 0. Four rounds
// at 10 points give 40, four at 6 give 24, and two at 6 give 12.
TEST(OnlineModeScenarios, ChampionshipTotalsAreTenAndSixARound) {
    EXPECT_EQ(ExpectedChampionshipTotal(4, 0), 40);
    EXPECT_EQ(ExpectedChampionshipTotal(4, 1), 24);
    EXPECT_EQ(ExpectedChampionshipTotal(2, 1), 12);
}

// A record in which every statistic holds for a sixteen-car room.
BOT_STATS GoodStats() {
    // The braces zero every field not set below. The expected text further down depends on that:
    // driving, braking, drift and deferred plans all print as 0.
    BOT_STATS s{};
    s.nodes = 900;
    s.edges = 3400;
    s.plans = 400;
    s.chasePlans = 250;
    s.fleePlans = 60;
    s.transfers = 5;
    s.recoveries = 2;
    s.stealsFromHumans = 1;
    s.escapeLoops = 12;
    s.retainedRoutes = 80;
    // One search in a frame is still accepted; the spoiled case with 2 is the one that fails.
    s.peakPlansPerFrame = 1;
    s.routeAssistSeconds = 4.5f;
    s.pickupRoutes = 6;
    s.pickupsCollected = 3;
    s.weaponUses = 2;
    s.chaseTravel = 5200.0f;
    s.fleeTravel = 1800.0f;
    s.escapeRoutes = 4;
    // With the 4 escape routes above, this gives the printed average: 16000 / 4 = 4000.
    s.escapeLengthSum = 16000.0f;
    return s;
}

TEST(BattleStatistics, FirstFailingStatisticIsNamed) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // good record and the needs and changes only what its row is about.
        void (*spoil)(BOT_STATS&, BattleStatisticsNeeds&);
        const char* failure;
    };
    // Rows with an empty failure show where a need is lifted: a room of eight needs no escape
    // loops, a room of four no pickup routes, and a bot that took the starting star makes up for
    // missing recoveries. Flee travel of 499 is too short while the good record's 1800 passes, so
    // the limit lies between them.
    const Case cases[] = {
        {"all hold", [](BOT_STATS&, BattleStatisticsNeeds&) {}, ""},
        {"no broad escape", [](BOT_STATS& s, BattleStatisticsNeeds&) { s.escapeLoops = 0; },
         "Carriers never chose a broad escape circuit"},
        {"no broad escape in a room of eight", [](BOT_STATS& s, BattleStatisticsNeeds& n) { s.escapeLoops = 0, n.limit = 8; }, ""},
        {"no retained route", [](BOT_STATS& s, BattleStatisticsNeeds&) { s.retainedRoutes = 0; },
         "Battle bots never retained a route"},
        {"two searches in a frame", [](BOT_STATS& s, BattleStatisticsNeeds&) { s.peakPlansPerFrame = 2; },
         "Battle bots ran simultaneous full route searches"},
        {"no route assistance", [](BOT_STATS& s, BattleStatisticsNeeds&) { s.routeAssistSeconds = 0; },
         "Battle route assistance never activated"},
        {"finished carrier kept", [](BOT_STATS& s, BattleStatisticsNeeds& n) { s.stealsFromFinished = 0, n.finishedCarrier = true; },
         "Bots abandoned the star carrier after their countdown expired"},
        {"finished carrier robbed", [](BOT_STATS& s, BattleStatisticsNeeds& n) { s.stealsFromFinished = 1, n.finishedCarrier = true; }, ""},
        {"no weapon used", [](BOT_STATS& s, BattleStatisticsNeeds&) { s.weaponUses = 0; },
         "Battle bots did not seek, collect and consume pickups"},
        {"no pickups in a room of four", [](BOT_STATS& s, BattleStatisticsNeeds& n) { s.pickupRoutes = 0, n.limit = 4; }, ""},
        {"short flee", [](BOT_STATS& s, BattleStatisticsNeeds&) { s.fleeTravel = 499.0f; },
         "Battle bots did not pursue the human star carrier, steal the star and evade"},
        {"no transfer", [](BOT_STATS& s, BattleStatisticsNeeds&) { s.transfers = 0; },
         "Battle bots did not pursue the human star carrier, steal the star and evade"},
        {"no recovery", [](BOT_STATS& s, BattleStatisticsNeeds&) { s.recoveries = 0; },
         "Battle bots did not pursue the human star carrier, steal the star and evade"},
        {"starting star left to the humans", [](BOT_STATS&, BattleStatisticsNeeds& n) { n.starStart = true; },
         "Bots did not collect the active star naturally at match start"},
        {"no recovery from the starting star",
         [](BOT_STATS& s, BattleStatisticsNeeds& n) { s.recoveries = 0, n.starStart = n.botTookStartingStar = true; }, ""},
    };
    // The record and the needs are built anew for each row, so one row's spoiling can't carry over
    // and hide or cause another row's failure. "all hold" also proves that the good record passes
    // with the needs left at their defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BOT_STATS stats = GoodStats();
        BattleStatisticsNeeds needs;
        c.spoil(stats, needs);
        EXPECT_EQ(FailedBattleStatistic(stats, needs), c.failure);
    }
}

TEST(BattleStatistics, LinesFollowTheRecordAndItsConditions) {
    // The whole text is compared at once, so the order of the lines, the number of decimals and
    // the final newline are all fixed here; a change to any of them in the formatter must be made
    // here too.
    BOT_STATS s = GoodStats();
    const std::string full = FormatBattleAiStatistics(s, 16);
    EXPECT_EQ(full,
              "Battle AI result: 900 nodes 3400 edges 400 plans 250 chase 60 flee 5 transfers 2 recoveries\n"
              "Battle AI travel: chase 5200, flee 1800; steals from humans 1\n"
              "Battle movement seconds: driving 0.0, braking 0.0, slow 0.0, reversing 0.0\n"
              "Battle broad escape loops: 12\n"
              "Battle retained routes: 80\n"
              "Battle deferred plans: 0\n"
              "Battle planning peak: 0.00 ms/plan, 0.00 ms/frame, 1 plans/frame\n"
              "Battle escape route average length: 4000 (4 routes)\n"
              "Battle drift 0.0 seconds, orbit recoveries 0\n"
              "Battle corner assist 0.0, wall braking 0.0, chase boost 0.0 seconds\n"
              "Battle route assistance: 4.5 seconds\n"
              "Battle pickups: 6 routes, 3 collected, 2 weapon uses\n");

    // Every line ends in a newline, so the count of newlines is the count of lines; the full text
    // above gives 12.
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    // A smaller room without escape loops stops after the movement line.
    BOT_STATS few = s;
    // The three lines left are the result, the travel and the movement seconds. The next check
    // keeps the room at 8 but has the 12 loops back, so it is the missing loops together with the
    // small room that cut the text short.
    few.escapeLoops = 0;
    EXPECT_EQ(lines(FormatBattleAiStatistics(few, 8)), 3);
    EXPECT_EQ(lines(FormatBattleAiStatistics(s, 8)), 12);   // escape loops happened
    // No retained routes, or two searches in a frame: the loops and routes only.
    BOT_STATS none = s;
    // Five lines are the three basic ones plus the escape loops and the retained routes; the
    // deferred plans and all after them are dropped.
    none.retainedRoutes = 0;
    EXPECT_EQ(lines(FormatBattleAiStatistics(none, 16)), 5);
    BOT_STATS twice = s;
    // The routes are retained here, so the peak of 2 alone must cut the text to the same five
    // lines.
    twice.peakPlansPerFrame = 2;
    EXPECT_EQ(lines(FormatBattleAiStatistics(twice, 16)), 5);
    // Without route assistance no pickup line; no escape route gives average 0.
    BOT_STATS still = s;
    still.routeAssistSeconds = 0;
    // The length sum stays at 16000 while the route count is 0, so a plain division would not give
    // the expected average of 0; the formatter has to handle the zero count itself.
    still.escapeRoutes = 0;
    const std::string text = FormatBattleAiStatistics(still, 16);
    // One line fewer than the full 12: only the pickup line goes, and the average line stays even
    // with no routes.
    EXPECT_EQ(lines(text), 11);
    EXPECT_NE(text.find("Battle escape route average length: 0 (0 routes)\n"), std::string::npos);
}

} // namespace
