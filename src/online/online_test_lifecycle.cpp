// Scripted online scenarios of a side that goes in the middle of a race: a
// game process ended from outside ("host-close", "client-close"), a client
// that resets its session ("disconnect") or leaves the race and waits
// ("wait", and any name nobody lists), and a host racing alone ("solo"). The
// host keeps racing, then leaves, and must be back in its lobby safely.
#include <string>

#include "objects/world_object.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_scenarios.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/session_state.h"

namespace {

constexpr uint64_t kCloseAfterMs = 6000;
constexpr uint64_t kClientCloseHostCheckMs = 10000;
constexpr uint64_t kDepartureAfterMs = 6000;
constexpr uint64_t kHostCheckMs = 9500;
constexpr uint64_t kLobbyAfterLoadMs = 12000;

bool gClientLeft = false;     // the client reset its session or left the race
bool gHostChecked = false;    // the host's in-race checks held and it left

void PrintClosing() { PassOnlineTest("closing only this game process"); }

// --- host-close and client-close ------------------------------------------------------------

void HostCloseRace() {
    if (IsOnlineTestHost() && OnlineTestRacing() && OnlineTestSinceLoad() > kCloseAfterMs) PrintClosing();
}

// The client's race ended with its host: back on the frontend, session gone.
void HostClosePump() {
    if (IsOnlineTestHost() || gOnlineTestRaceCount == 0) return;
    if (!gOnlineSessionActive && !gInOnlineRace) PassOnlineTest("client returned to frontend after host process closed");
}

void ClientCloseRace() {
    if (!IsOnlineTestHost()) {
        if (OnlineTestRacing() && OnlineTestSinceLoad() > kCloseAfterMs) PrintClosing();
        return;
    }
    if (OnlineTestSinceLoad() <= kClientCloseHostCheckMs) return;
    if (!gOnlineRaceRunning || gRaceEndRequest != 0) FailOnlineTest("Client process closure interrupted host race");
    if (!gOnlinePeers.empty()) return;   // the killed client's connection has not timed out yet
    if (gOnlineDepartedInRace.size() != 1) FailOnlineTest("Client process closure interrupted host race");
    PassOnlineTest("host race continued after client process closed");
}

// --- disconnect, wait, solo -----------------------------------------------------------------

const PLAYER_SLOT* SecondCar() {
    const PLAYER_SLOT& slot = gPlayerSlots[1];
    return slot.type != PLAYER_NONE && slot.body ? &slot : nullptr;
}

void CheckHostRace() {
    const std::string& name = gOnlineTestScenario;
    if (!OnlineTestRacing()) FailOnlineTest("Departure interrupted the host race");
    if (name == "solo") {
        if (gRoster.size() != 1 || !gRaceTimingActive || gCountdownMs > 0) FailOnlineTest("Solo online did not start");
    } else {
        const PLAYER_SLOT* second = SecondCar();
        if (gRoster.size() != 2 || !gOnlineDeparted.count(gRoster[1].playerId) || !second ||
            second->body->body.bodyCollide != 0)
            FailOnlineTest("Departed car slot or collision state is invalid");
    }
    if (name == "disconnect" && (!gOnlinePeers.empty() || gOnlineDepartedInRace.size() != 1))
        FailOnlineTest("Disconnected peer remained live");
    if (name == "wait" && gOnlinePeers.size() != 1) FailOnlineTest("Waiting client lost connection");
}

void LifecycleRace() {
    if (IsOnlineTestHost()) {
        if (gHostChecked || OnlineTestSinceLoad() <= kHostCheckMs) return;
        CheckHostRace();
        gHostChecked = true;
        LeaveOnlineRace();
        return;
    }
    if (gClientLeft || !OnlineTestRacing() || OnlineTestSinceLoad() <= kDepartureAfterMs) return;
    gClientLeft = true;
    if (gOnlineTestScenario == "disconnect") {
        ResetOnlineSession();
        PassOnlineTest("client disconnected during race");
        return;
    }
    LeaveOnlineRace();
}

void LifecyclePump() {
    if (gInOnlineRace || gOnlineTestRaceCount == 0) return;
    if (IsOnlineTestHost()) {
        if (gHostChecked && gOnlineSessionActive && OnlineTestSinceLoad() >= kLobbyAfterLoadMs)
            PassOnlineTest("lifecycle host continued after departure and returned safely");
        return;
    }
    if (gClientLeft && gOnlineSessionActive && !gOnlineLocal.leaving)
        PassOnlineTest("waiting client stayed connected until race ended");
}

} // namespace

const OnlineTestScenario kOnlineTestHostClose{"host-close", nullptr, HostClosePump, HostCloseRace, nullptr, nullptr,
                                              false};
const OnlineTestScenario kOnlineTestClientClose{"client-close", nullptr, nullptr, ClientCloseRace, nullptr, nullptr,
                                                false};
const OnlineTestScenario kOnlineTestLifecycle{"", nullptr, LifecyclePump, LifecycleRace, nullptr, nullptr, false};
