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
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/remote_smoothing.h"
#include "race/session_state.h"

namespace {

constexpr uint64_t kLoadMs = 40000;
const char kSetupFailure[] = "Invalid online Stunt Arena setup";
const char kResultsFailure[] = "Stunt scores, timeout or ranking did not replicate";

uint64_t gNow = 0;
uint64_t TestClock() { return gNow; }

class OnlineTestStunt : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {gOnlineTestRole, gOnlineTestScenario, gOnlineTestPassed, gOnlineTestStartMs, gOnlineTestLoadMs,
                  gOnlineTestRaceCount, gOnlineTestRace, gOnlineClock, CurrentOnlineTestScenario(),
                  gOnlineSessionActive, gInOnlineRace, gOnlineRaceLoaded, gOnlineRaceRunning, gSession.gameMode,
                  gOnlineLocal.leaving};
        gOnlineClock = TestClock;
        gNow = kLoadMs;
        gOnlineTestScenario = "stunt";
        gOnlineTestPassed = false;
        gOnlineTestStartMs = 1000;
        SelectOnlineTestScenario(&FindOnlineTestScenario("stunt"));
        gOnlineSessionActive = true;
        gOnlineLocal.leaving = false;
        Load("host");
    }
    void TearDown() override {
        gOnlineTestRole = saved_.role;
        gOnlineTestScenario = saved_.scenario;
        gOnlineTestPassed = saved_.passed;
        gOnlineTestStartMs = saved_.start;
        gOnlineTestLoadMs = saved_.load;
        gOnlineTestRaceCount = saved_.races;
        gOnlineTestRace = saved_.race;
        gOnlineClock = saved_.clock;
        SelectOnlineTestScenario(saved_.record);
        gOnlineSessionActive = saved_.session;
        gInOnlineRace = saved_.inRace;
        gOnlineRaceLoaded = saved_.loaded;
        gOnlineRaceRunning = saved_.running;
        gSession.gameMode = saved_.gameMode;
        gOnlineLocal.leaving = saved_.leaving;
    }

    // A race of this side finished loading now; nobody has started it yet.
    void Load(const char* role) {
        gOnlineTestRole = role;
        gInOnlineRace = gOnlineRaceLoaded = true;
        gOnlineRaceRunning = false;
        NoteOnlineTestRaceLoaded();
    }

    // One online race update at `ms`; the failure it raised, if any.
    static std::string RaceAt(uint64_t ms) {
        gNow = ms;
        try {
            RunOnlineTestRaceChecks();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }
    static std::string PumpAt(uint64_t ms) {
        gNow = ms;
        try {
            RunOnlineTestPump();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    struct Saved {
        std::string role, scenario;
        bool passed;
        uint64_t start, load;
        uint32_t races;
        OnlineTestRace race;
        OnlineClock clock;
        const OnlineTestScenario* record;
        bool session, inRace, loaded, running;
        int32_t gameMode;
        bool leaving;
    } saved_;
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
