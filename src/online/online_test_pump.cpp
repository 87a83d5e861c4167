// The scripted online run's part of every session pump and online race
// update: the recorded failure, the overall time-out, the automatic start and
// the current scenario's checks; and the helpers the checks share.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "online/lobby_operations.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/remote_smoothing.h"

// Drives the scripted run from two entry points: the session pump handles failures, the time limit
// and automatic starts, and the race update handles checks inside a loaded race. A lost session is
// only recorded when noticed and thrown by a later pump, while checks throw directly. Once the run
// has passed, both entry points return at once.
OnlineTestRace gOnlineTestRace;
uint32_t gOnlineTestOwnerMotions = 0;
uint32_t gOnlineTestSnapshots = 0;

namespace {

constexpr uint64_t kOnlineTestTimeLimitMs = 100000;
constexpr uint64_t kReadySpacingMs = 1000;

// 0 until the client first reports ready.
uint64_t gLastReadyMs = 0;

// Callers dereference the scenario after this check, so the role alone is not enough.
bool SetUpRun() { return IsOnlineTestRun() && CurrentOnlineTestScenario(); }

bool EveryoneReady() {
    for (const RosterEntry& entry : gRoster)
        if (!entry.ready) return false;
    // An empty roster gets through the loop, and must not count as ready.
    return !gRoster.empty();
}

const RosterEntry* OwnEntry() {
    for (const RosterEntry& entry : gRoster)
        if (entry.playerId == gOnlineLocal.playerId) return &entry;
    return nullptr;
}

// While no race has loaded yet (or always, for a scenario that races again),
// outside a race: two humans (or the solo host) start as soon as all are ready.
void StartAutomatically(const OnlineTestScenario& scenario) {
    if (!gOnlineSessionActive || gInOnlineRace) return;
    if (gOnlineTestRaceCount > 0 && !scenario.restartRaces) return;
    if (IsOnlineTestHost()) {
        if (CountOnlineHumans() != 2 && gOnlineTestScenario != "solo") return;
        const RosterEntry* own = OwnEntry();
        if (own && !own->ready) SetOnlineReady(true);
        if (EveryoneReady()) StartOnlineRace();
        return;
    }
    if (!gOnlineLocal.connected) return;
    const RosterEntry* own = OwnEntry();
    if (!own || own->ready) return;
    const uint64_t now = OnlineNowMs();
    // Until the roster shows it ready, the client asks at most once a second: after 5000, not at
    // 5999 but at 6000.
    if (gLastReadyMs != 0 && now - gLastReadyMs < kReadySpacingMs) return;
    gLastReadyMs = now;
    SetOnlineReady(true);
}

} // namespace

bool IsOnlineTestHost() { return gOnlineTestRole == "host"; }

uint64_t OnlineTestSinceStart() { return OnlineNowMs() - gOnlineTestStartMs; }

// Stays 0 before the first load, so timed checks do not fire early.
uint64_t OnlineTestSinceLoad() { return gOnlineTestRaceCount == 0 ? 0 : OnlineNowMs() - gOnlineTestLoadMs; }

uint64_t OnlineTestSinceRunning() {
    return gOnlineTestRace.runningSeen ? OnlineNowMs() - gOnlineTestRace.runningMs : 0;
}

bool OnlineTestRacing() { return gOnlineSessionActive && gInOnlineRace && gOnlineRaceLoaded && gOnlineRaceRunning; }

void PassOnlineTest(const std::string& text, bool ends) {
    std::printf("PASS online: %s\n", text.c_str());
    std::fflush(stdout);
    // With `ends` false the line is printed but the run goes on.
    if (ends) gOnlineTestPassed = true;
}

void FailOnlineTest(const std::string& text) { throw std::runtime_error(text); }

// Tests and marks in one call: with flags 1, bit 2 gives true and leaves 3, and asking again gives
// false.
bool OnlineTestOnce(uint32_t bit) {
    if (gOnlineTestRace.flags & bit) return false;
    gOnlineTestRace.flags |= bit;
    return true;
}

void NoteOnlineTestHostClosed(const std::string& reason) {
    const OnlineTestScenario* scenario = CurrentOnlineTestScenario();
    if (!SetUpRun() || gOnlineTestPassed || gOnlineTestScenario == "host-close") return;
    if (scenario->expectsClose && scenario->expectsClose(reason)) return;
    // The first reason is kept; later ones do not replace it.
    if (gOnlineTestFailure.empty()) gOnlineTestFailure = "Disconnected: " + reason;
}

void NoteOnlineTestRefusal(const std::string& reason) {
    if (!IsOnlineTestRun()) return;
    gOnlineTestRefusal = reason;
    // rfind at position 0 matches only at the start of the text, so this is a prefix test.
    if (reason.rfind("Championship is in progress.", 0) == 0) gOnlineTestRejections++;
}

void RunOnlineTestPump() {
    if (!SetUpRun() || gOnlineTestPassed) return;
    // Comes before the time limit, so that a recorded disconnection is reported as such.
    if (!gOnlineTestFailure.empty()) FailOnlineTest(gOnlineTestFailure);
    if (OnlineTestSinceStart() > kOnlineTestTimeLimitMs)
        FailOnlineTest("Online integration timed out: " + gOnlineStatusText);
    const OnlineTestScenario& scenario = *CurrentOnlineTestScenario();
    StartAutomatically(scenario);
    if (scenario.pump) scenario.pump();
}

void RunOnlineTestRaceChecks() {
    if (!SetUpRun() || gOnlineTestPassed || !gInOnlineRace || !gOnlineRaceLoaded) return;
    // Only the first running moment is kept, and it is set before the scenario's step, which may
    // measure from it.
    if (OnlineTestRacing() && !gOnlineTestRace.runningSeen) {
        gOnlineTestRace.runningSeen = true;
        gOnlineTestRace.runningMs = OnlineNowMs();
    }
    const OnlineTestScenario& scenario = *CurrentOnlineTestScenario();
    if (scenario.race) scenario.race();
}
