// The scripted championships' clocks on a test clock: the host's round finish
// (both "championship" and "championship-locked") and the lobby wait after the
// last round count from the moment a side first sees the round running, not
// from its load, so a round that waits for a slow loader is finished only once
// it runs. No cars and no cup here: a round finish shows itself by its
// one-shot flag, the lobby check by the failure it raises (the cup never
// finished).
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "online/online_test.h"
#include "online/online_test_clock_fixture.h"

namespace {

constexpr uint32_t kRoundFinished = 16;   // the scenarios' one-shot flag of the round finish
const char kNotRunning[] = "Championship round finished while it was not running";
const char kUnfinishedCup[] = "Championship returned to lobby before the full cup finished";

uint64_t& gNow = kstest::gOnlineTestNow;

class OnlineTestChampionship : public kstest::OnlineTestClockFixture {
protected:
    void SetUp() override {
        OnlineTestClockFixture::SetUp();
        gOnlineChampionship = {};
        Choose("championship");
    }

    // One online race update at `ms`: whether the round finish has been made.
    // Its checks of the round may fail here (no cup is set up); the flag is
    // set before them.
    static bool FinishedAt(uint64_t ms) {
        RaceAt(ms);
        return (gOnlineTestRace.flags & kRoundFinished) != 0;
    }
};

// The host's round finish waits for the running round, however long after its
// load that comes, then follows it by the scenario's delay; a client finishes
// nobody.
TEST_F(OnlineTestChampionship, TheRoundFinishCountsFromTheRunningRound) {
    struct Case {
        const char* scenario;
        const char* role;
        uint64_t lastQuietMs;   // after the running moment: still no finish
        bool finishes;          // and 1 ms later the finish
    };
    const Case cases[] = {
        {"championship", "host", 5499, true},
        {"championship-locked", "host", 5000, true},
        {"championship", "client", 30000, false},
        {"championship-locked", "client", 30000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.role);
        Choose(c.scenario);
        gNow = kLoadMs;
        Load(c.role);
        // The other side loads slowly: the round stands loaded, not running.
        for (uint64_t since : {5001u, 5500u, 9000u, 20000u}) EXPECT_FALSE(FinishedAt(kLoadMs + since)) << since;
        const uint64_t running = kLoadMs + 20000;
        gOnlineRaceRunning = true;
        EXPECT_FALSE(FinishedAt(running));
        EXPECT_FALSE(FinishedAt(running + c.lastQuietMs));
        EXPECT_EQ(FinishedAt(running + c.lastQuietMs + 1), c.finishes);
    }
}

// A round that ran and stopped again (it ended, the session went) before the
// host's finish time is not finished then: its finishes would score a round
// nobody raced.
TEST_F(OnlineTestChampionship, ARoundThatIsNotRunningAtItsFinishFails) {
    for (const char* scenario : {"championship", "championship-locked"}) {
        SCOPED_TRACE(scenario);
        Choose(scenario);
        gNow = kLoadMs;
        Load("host");
        gOnlineRaceRunning = true;
        EXPECT_EQ(RaceAt(kLoadMs + 1000), "");
        gOnlineRaceRunning = false;
        EXPECT_EQ(RaceAt(kLoadMs + 1000 + 5501), kNotRunning);
    }
}

// Back in the lobby after the last round, each side waits its lobby time from
// the moment it saw that round running (the host longer, so the client is
// back first); a round that never ran keeps it waiting.
TEST_F(OnlineTestChampionship, TheLobbyWaitCountsFromTheLastRunningRound) {
    struct Case {
        const char* role;
        uint64_t waitMs;
    };
    for (const Case& c : {Case{"host", 12000}, Case{"client", 11000}}) {
        SCOPED_TRACE(c.role);
        gNow = kLoadMs;
        Load(c.role);
        const uint64_t running = kLoadMs + 9000;
        gOnlineRaceRunning = true;
        FinishedAt(running);
        gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = false;
        gSession.gameMode = GAME_MODE_FRONTEND;
        EXPECT_EQ(PumpAt(kLoadMs + c.waitMs + 1), "");   // from the load it would be time
        EXPECT_EQ(PumpAt(running + c.waitMs), "");
        EXPECT_EQ(PumpAt(running + c.waitMs + 1), kUnfinishedCup);

        gNow = kLoadMs;
        Load(c.role);   // a round that loads and never runs
        gInOnlineRace = gOnlineRaceLoaded = false;
        EXPECT_EQ(PumpAt(kLoadMs + 60000), "");
        EXPECT_FALSE(gOnlineTestPassed);
    }
}

} // namespace
