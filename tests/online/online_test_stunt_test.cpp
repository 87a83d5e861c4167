// The scripted Stunt Arena round of the online run. Its clock, on a test
// clock: the steps count from the moment a side first sees the loaded race
// running, never from the load, so a side that loaded long before the other
// one acts only once the race runs. With no cars and no arena, a step that
// runs shows itself by the failure it raises ("Invalid online Stunt Arena
// setup" for the host's stars, the results text for the check both sides
// make). And, on the star fixture's objects, the host's load taking the
// arena's stars off the track.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "objects/star_fixture.h"
#include "online/online_test.h"
#include "online/online_test_clock_fixture.h"

namespace {

const char kSetupFailure[] = "Invalid online Stunt Arena setup";
const char kResultsFailure[] = "Stunt scores, timeout or ranking did not replicate";

uint64_t& gNow = kstest::gOnlineTestNow;

class OnlineTestStunt : public kstest::OnlineTestClockFixture {
protected:
    void SetUp() override {
        OnlineTestClockFixture::SetUp();
        Choose("stunt");
        Load("host");
    }
};

TEST_F(OnlineTestStunt, TheRunningMomentIsTheFirstRunningFrameOfTheLoadedRace) {
    EXPECT_EQ(RaceAt(kLoadMs + 8000), "");
    EXPECT_EQ(RaceAt(kLoadMs + 9000), "");
    EXPECT_EQ(OnlineTestSinceRunning(), 0u);   // loaded, not running: no moment yet
    gOnlineRaceRunning = true;
    EXPECT_EQ(RaceAt(kLoadMs + 9000), "");
    EXPECT_EQ(RaceAt(kLoadMs + 9400), "");
    EXPECT_EQ(OnlineTestSinceRunning(), 400u);
    gOnlineRaceRunning = false;   // the race ends: the moment stays for the lobby
    gNow = kLoadMs + 20000;
    EXPECT_EQ(OnlineTestSinceRunning(), 11000u);
    gNow = kLoadMs + 30000;
    Load("host");   // the next race has a moment of its own
    EXPECT_EQ(OnlineTestSinceRunning(), 0u);
    EXPECT_EQ(OnlineTestSinceLoad(), 0u);
}

// The host's client loads slowly: the stars wait for the race, then come
// 5,500 ms after it runs.
TEST_F(OnlineTestStunt, TheHostsStarsWaitForTheRunningRace) {
    for (uint64_t since : {5500u, 9500u, 20000u}) EXPECT_EQ(RaceAt(kLoadMs + since), "") << since;
    const uint64_t running = kLoadMs + 20000;
    gOnlineRaceRunning = true;
    EXPECT_EQ(RaceAt(running), "");
    EXPECT_EQ(RaceAt(running + 5499), "");
    EXPECT_EQ(RaceAt(running + 5500), kSetupFailure);
}

// A client's results check waits for the race it sees running, and comes
// 8,500 ms after that, not after its own load.
TEST_F(OnlineTestStunt, TheClientsResultsCheckCountsFromItsRunningRace) {
    Load("client");
    EXPECT_EQ(RaceAt(kLoadMs + 8501), "");
    EXPECT_EQ(RaceAt(kLoadMs + 12000), "");
    const uint64_t running = kLoadMs + 12000;
    gOnlineRaceRunning = true;
    EXPECT_EQ(RaceAt(running), "");
    EXPECT_EQ(RaceAt(running + 8500), "");
    EXPECT_EQ(RaceAt(running + 8501), kResultsFailure);
}

// A side back in the lobby whose race ended before its results check has not
// seen the round scored; before any race the lobby is only waiting.
TEST_F(OnlineTestStunt, ALobbyWithoutTheResultsCheckFails) {
    gInOnlineRace = false;
    gSession.gameMode = GAME_MODE_FRONTEND;
    for (const char* role : {"host", "client"}) {
        SCOPED_TRACE(role);
        gOnlineTestRole = role;
        gOnlineTestRaceCount = 0;
        EXPECT_EQ(PumpAt(kLoadMs + 30000), "");
        EXPECT_FALSE(gOnlineTestPassed);
        gOnlineTestRaceCount = 1;
        EXPECT_EQ(PumpAt(kLoadMs + 30000), kResultsFailure);
        EXPECT_FALSE(gOnlineTestPassed);
    }
}

// The host takes the arena's stars off the track at the load, so that only
// the fixture's own stars count: the cars drive off once the race runs and a
// star one of them met would be counted beside them. Every other object
// stays as it was, and a client (which never counts stars) leaves them.
class OnlineTestStuntStars : public StarFixture {
protected:
    void SetUp() override {
        StarFixture::SetUp();
        savedRole_ = gOnlineTestRole;
        gSession.gameMode = GAME_MODE_STUNT_ARENA;
    }
    void TearDown() override {
        gOnlineTestRole = savedRole_;
        StarFixture::TearDown();
    }
    std::string savedRole_;
};

TEST_F(OnlineTestStuntStars, TheHostTakesTheArenasStarsOffTheTrackAtTheLoad) {
    const OnlineTestScenario& stunt = FindOnlineTestScenario("stunt");
    ASSERT_NE(stunt.loaded, nullptr);
    const struct {
        const char* role;
        int32_t state;
    } cases[] = {{"host", STAR_INACTIVE}, {"client", STAR_WAITING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        gOnlineTestRole = c.role;
        PLAYER_SLOT* car = AddSlot(0, PLAYER_LOCAL, {0, 0, 0});
        WORLD_OBJECT* stars[] = {PlacedStar({500, 0, 0}, 0), PlacedStar({900, 0, 0}, 1)};
        ASSERT_NE(stars[0], nullptr);
        ASSERT_NE(stars[1], nullptr);
        stunt.loaded();
        for (WORLD_OBJECT* star : stars) EXPECT_EQ(GetStarData(star)->state, c.state);
        EXPECT_TRUE(IsAlive(car->body));
        EXPECT_EQ(GetStarData(car->body), nullptr);
        // A car on a star no longer takes it on the host.
        gStarProgress = STAR_PROGRESS{};
        MoveCar(car, {500, 0, 0});
        UpdateStarPickup(stars[0]);
        EXPECT_EQ(gStarProgress.collected, c.state == STAR_WAITING ? 1 : 0);
        gPlayerList = nullptr;   // the next case's car joins an empty list
    }
}

} // namespace
