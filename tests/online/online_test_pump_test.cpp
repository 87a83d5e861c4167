// The scripted online run's own rules on a test clock: which host closes a
// client records as its failure, the overall time-out, the recorded failure
// thrown by the pump, the completion check at exit, and the scenario names.
#include "online/online_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "online/online_services.h"
#include "online/online_state.h"

namespace {

// The run's clock reads this variable, so a test moves time by writing it and never has to wait.
uint64_t gNow = 0;
uint64_t TestClock() { return gNow; }

// The match is exact; any other reason remains a failure even in a scenario that expects to be
// refused.
bool AcceptsRoomFull(const std::string& reason) { return reason == "Room is full or racing"; }

// The fields are filled by position, so a new member in the middle of the record would shift them.
// With every step null, the pump has only its own rules to apply.
const OnlineTestScenario kQuiet{"quiet", nullptr, nullptr, nullptr, nullptr, nullptr, false};
const OnlineTestScenario kRefused{"refused", nullptr, nullptr, nullptr, nullptr, AcceptsRoomFull, false};

class OnlineTestPump : public ::testing::Test {
protected:
    void SetUp() override {
        // The values go in by position and must follow the member order of Saved below. This has
        // to come before the assignments that follow, or TearDown would put the test's values
        // back.
        saved_ = {gOnlineTestRole, gOnlineTestScenario, gOnlineTestFailure, gOnlineStatusText,
                  gOnlineTestPassed, gOnlineTestStartMs, gOnlineClock, CurrentOnlineTestScenario()};
        gOnlineClock = TestClock;
        gNow = 5000;
        gOnlineTestRole = "client";
        gOnlineTestScenario.clear();
        gOnlineTestFailure.clear();
        gOnlineTestPassed = false;
        // The start equals the clock, so each test begins with no time elapsed; the time-out is
        // measured from here.
        gOnlineTestStartMs = gNow;
        gOnlineStatusText = "Race running";
        SelectOnlineTestScenario(&kQuiet);
    }
    void TearDown() override {
        gOnlineTestRole = saved_.role;
        gOnlineTestScenario = saved_.scenario;
        gOnlineTestFailure = saved_.failure;
        gOnlineStatusText = saved_.status;
        gOnlineTestPassed = saved_.passed;
        gOnlineTestStartMs = saved_.start;
        gOnlineClock = saved_.clock;
        SelectOnlineTestScenario(saved_.record);
    }
    struct Saved {
        std::string role, scenario, failure, status;
        bool passed;
        uint64_t start;
        OnlineClock clock;
        const OnlineTestScenario* record;
    } saved_;
};

// An empty string means that the pump threw nothing. Only runtime_error is caught, so an exception
// of another type outside that family still fails the test.
std::string PumpError() {
    try {
        RunOnlineTestPump();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST_F(OnlineTestPump, AClosedHostConnectionIsTheFailureUnlessTheScenarioExpectsIt) {
    struct Case {
        const char* name;
        const OnlineTestScenario* record;
        const char* scenario;
        bool passed;
        const char* reason;
        const char* failure;
    };
    // Three rows show a close that is forgiven without any predicate: the scenario name
    // "host-close" even with the quiet record, a run that has passed, and a run with no record
    // selected.
    const Case cases[] = {
        {"default run", &kQuiet, "", false, "Timed out", "Disconnected: Timed out"},
        {"expected reason", &kRefused, "refused", false, "Room is full or racing", ""},
        {"another reason", &kRefused, "refused", false, "Car data mismatch", "Disconnected: Car data mismatch"},
        {"host-close", &kQuiet, "host-close", false, "Timed out", ""},
        {"already passed", &kQuiet, "", true, "Timed out", ""},
        {"not set up", nullptr, "", false, "Timed out", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectOnlineTestScenario(c.record);
        gOnlineTestScenario = c.scenario;
        gOnlineTestPassed = c.passed;
        // The first recorded failure is kept, so without this clearing an earlier row's text would
        // stay and the later rows would compare against it.
        gOnlineTestFailure.clear();
        NoteOnlineTestHostClosed(c.reason);
        EXPECT_EQ(gOnlineTestFailure, c.failure);
    }
}

TEST_F(OnlineTestPump, TheFirstRecordedFailureIsThrownByThePump) {
    NoteOnlineTestHostClosed("Timed out");
    // The second close must not replace the first: the pump reports the reason that came first.
    NoteOnlineTestHostClosed("Leaving");
    EXPECT_EQ(PumpError(), "Disconnected: Timed out");
}

TEST_F(OnlineTestPump, TheRunTimesOutAfterOneHundredSeconds) {
    // The limit itself is still allowed. With the start at 5000, the pump is quiet at 105000 and
    // throws at 105001, adding the current status text to its message.
    gNow = gOnlineTestStartMs + 100000;
    EXPECT_EQ(PumpError(), "");
    gNow++;
    EXPECT_EQ(PumpError(), "Online integration timed out: Race running");
    gOnlineTestPassed = true;   // a passed run has no more checks
    EXPECT_EQ(PumpError(), "");
}

TEST_F(OnlineTestPump, ARunWithoutItsPassLineDoesNotComplete) {
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the message and throws again, because EXPECT_THROW has to
                // see the exception too; swallowing it would fail the test.
                CheckOnlineTestCompleted();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Online integration did not complete: Race running");
                throw;
            }
        },
        std::runtime_error);
    // Either condition alone silences the check: a run that has passed, or an empty role.
    gOnlineTestPassed = true;
    EXPECT_NO_THROW(CheckOnlineTestCompleted());
    gOnlineTestPassed = false;
    gOnlineTestRole.clear();   // not a scripted run
    EXPECT_NO_THROW(CheckOnlineTestCompleted());
}

// The lookup is case-sensitive: "Capacity" falls back to the lifecycle record while "capacity"
// finds its own row. An unknown name therefore gives a usable record and no error.
TEST_F(OnlineTestPump, ScenarioNamesFindTheirRecordsAndAnyOtherTheLifecycle) {
    const struct {
        const char* name;
        const OnlineTestScenario* record;
    } cases[] = {
        {"disconnect", &kOnlineTestLifecycle},
        {"wait", &kOnlineTestLifecycle},
        {"solo", &kOnlineTestLifecycle},
        {"Capacity", &kOnlineTestLifecycle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(&FindOnlineTestScenario(c.name), c.record);
    }
    EXPECT_STREQ(FindOnlineTestScenario("capacity").name, "capacity");
    EXPECT_STREQ(FindOnlineTestScenario("version-mismatch").name, "version-mismatch");
    EXPECT_STREQ(FindOnlineTestScenario("debug-block").name, "debug-block");
    EXPECT_STREQ(FindOnlineTestScenario("host-close").name, "host-close");
    EXPECT_STREQ(FindOnlineTestScenario("client-close").name, "client-close");
}

} // namespace
