// A scripted online run on a test clock: the run's state, the online clock
// and the session flags a scenario step reads are saved and put back; a side
// loads a race with Load, and RaceAt / PumpAt run one race update or one pump
// at a given time and give the failure it raised, if any. No cars, no room.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/remote_smoothing.h"
#include "race/session_state.h"

namespace kstest {

inline uint64_t gOnlineTestNow = 0;
inline uint64_t OnlineTestClockNow() { return gOnlineTestNow; }

class OnlineTestClockFixture : public ::testing::Test {
protected:
    static constexpr uint64_t kLoadMs = 40000;   // where the clock stands when a test starts

    void SetUp() override {
        saved_ = {gOnlineTestRole, gOnlineTestScenario, gOnlineTestPassed, gOnlineTestStartMs, gOnlineTestLoadMs,
                  gOnlineTestRaceCount, gOnlineTestRace, gOnlineClock, CurrentOnlineTestScenario(),
                  gOnlineSessionActive, gInOnlineRace, gOnlineRaceLoaded, gOnlineRaceRunning, gSession.gameMode,
                  gOnlineLocal.leaving, gOnlineChampionship};
        gOnlineClock = OnlineTestClockNow;
        gOnlineTestNow = kLoadMs;
        gOnlineTestPassed = false;
        gOnlineTestStartMs = 1000;
        gOnlineSessionActive = true;
        gOnlineLocal.leaving = false;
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
        gOnlineChampionship = saved_.championship;
    }

    static void Choose(const char* scenario) {
        gOnlineTestScenario = scenario;
        SelectOnlineTestScenario(&FindOnlineTestScenario(scenario));
    }

    // A race of this side finished loading now; nobody has started it yet.
    static void Load(const char* role) {
        gOnlineTestRole = role;
        gInOnlineRace = gOnlineRaceLoaded = true;
        gOnlineRaceRunning = false;
        NoteOnlineTestRaceLoaded();
    }

    // One online race update at `ms`; the failure it raised, if any.
    static std::string RaceAt(uint64_t ms) {
        gOnlineTestNow = ms;
        try {
            RunOnlineTestRaceChecks();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }
    // One pump of the run at `ms`; the failure it raised, if any.
    static std::string PumpAt(uint64_t ms) {
        gOnlineTestNow = ms;
        try {
            RunOnlineTestPump();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

private:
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
        OnlineChampionship championship;
    } saved_;
};

} // namespace kstest
