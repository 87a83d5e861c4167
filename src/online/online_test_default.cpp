// The default scripted online scenario: two humans, the automatic start, the
// remote car driven over the network, the host's snapshots and the client's
// owner motion, finish results sent back, then the lobby and a second race.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "objects/world_object.h"
#include "online/car_motion.h"
#include "online/online_race_flow.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_default.h"
#include "online/online_test_scenarios.h"
#include "online/remote_smoothing.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"

namespace {

// Times count from this side's own race load. The 2,500 ms between the finish and the checks leave
// the finish times room to reach the client before it compares them.
constexpr uint64_t kFinishAtMs = 15500;
constexpr uint64_t kChecksAtMs = 18000;
constexpr uint64_t kSecondRaceHostPassMs = 22000;
constexpr uint64_t kSecondRaceClientPassMs = 20000;
constexpr uint32_t kFinishBaseMs = 60000;
constexpr float kRemoteMoveLimit = 100.0f;

// Bits spent through OnlineTestOnce; they live in gOnlineTestRace, which is cleared at every load,
// so each race starts with all of them unspent.
enum : uint32_t { FINISHED = 1, CHECKED = 2, OWNER_SAID = 4 };   // the fixtures use the bits from 0x100

uint64_t gSecondRaceLoadMs = 0;   // host: when the second race loaded

// Sum of the x and z distances, not the straight line; height is left out, so a car that only
// drops or settles has not moved. From (0, 0) to (60, 50) gives 110, which passes the limit of
// 100.
float GroundMove(const VECTOR3& from, const VECTOR3& to) { return std::fabs(to.x - from.x) + std::fabs(to.z - from.z); }

void CheckRemoteMoved() {
    const PLAYER_SLOT* remote = OnlineTestSlot(gOnlineTestRace.remoteSlot);
    if (remote) {
        const VECTOR3& from = gOnlineTestRace.remoteStart;
        const VECTOR3& to = remote->body->body.pos;
        std::fprintf(stderr, "ONLINE test: remote car from %.0f %.0f %.0f to %.0f %.0f %.0f\n", double(from.x),
                     double(from.y), double(from.z), double(to.x), double(to.y), double(to.z));
    }
    // A missing car fails like one that stood still, and exactly 100 is still too little.
    if (!remote || GroundMove(gOnlineTestRace.remoteStart, remote->body->body.pos) <= kRemoteMoveLimit)
        FailOnlineTest("Remote car did not move");
}

// Host at 15,500: every car gets the room's laps and finishes at 60 s + 1 s a slot.
void FinishEveryCar() {
    for (size_t i = 0; i < gRoster.size(); i++)
        if (PLAYER_SLOT* slot = OnlineTestSlot(int32_t(i))) {
            // Written straight into the slots: slot 0 gets 60,000 and slot 1 gets 61,000, the
            // exact values CheckFirstRaceClient looks for.
            slot->car.lapsDone = gRoomRules.laps;
            slot->finishTimeMs = kFinishBaseMs + 1000u * uint32_t(i);
        }
}

void CheckFirstRaceHost() {
    // At least one stale packet must have been counted: a run in which none turned up has not
    // exercised the rejection.
    if (gOnlineTestOwnerMotions < 100 || gOnlineStaleOwnerMotion == 0)
        FailOnlineTest("Owner motion stream or stale packet rejection missing");
}

void CheckFirstRaceClient() {
    // This counter and the step count restart at zero with each load, so both minimums have to be
    // reached within this race.
    if (gOnlineTestSnapshots < 20) FailOnlineTest("Missing authoritative snapshots");
    if (gOnlineTestStepCount < 100) FailOnlineTest("Local physics or snapshot processing did not run");
    if (OnlineTestOnce(OWNER_SAID))
        std::printf("OWNER: %u offline physics steps, %u snapshots with zero owner pose/velocity overwrites, "
                    "%u local contact steps, %u car-car contacts\n",
                    gOnlineTestStepCount, gOnlineTestSnapshots, gOnlineTestContactSteps, gOnlineTestCarContacts);
    for (size_t i = 0; i < gRoster.size() && i < 2; i++) {
        const PLAYER_SLOT* slot = OnlineTestSlot(int32_t(i));
        if (!slot || slot->finishTimeMs != kFinishBaseMs + 1000u * uint32_t(i))
            FailOnlineTest("Finish results did not replicate");
    }
}

void DefaultRace() {
    const uint64_t since = OnlineTestSinceLoad();
    const bool host = IsOnlineTestHost();
    if (gOnlineTestRaceCount == 1) {
        RunOnlineTestWeapons(since);
        RunOnlineTestProps(since);
        if (host && since >= kFinishAtMs && OnlineTestOnce(FINISHED)) FinishEveryCar();
        // The time is tested first, so the bit is not spent on an update that comes too early.
        if (since < kChecksAtMs || !OnlineTestOnce(CHECKED)) return;
        CheckRemoteMoved();
        if (host) CheckFirstRaceHost();
        else CheckFirstRaceClient();
        if (host) CheckOnlineTestWeapons();
        CheckOnlineTestProps();
        if (!host) CheckOnlineTestWeapons();
        std::fflush(stdout);
        // Only the host ends the race, and only after its own checks, which read the cars of the
        // running race.
        if (host) EndOnlineRace();
        return;
    }
    // The client's limit is 2,000 ms shorter, so it normally goes first and the host passes in
    // DefaultPump; this is the host's fallback.
    if (since >= (host ? kSecondRaceHostPassMs : kSecondRaceClientPassMs))
        PassOnlineTest("two players, synchronized start, remote driving, snapshots, lobby and second race");
}

void DefaultLoaded() {
    ResetOnlineTestFixtures();
    // The race count has already gone up when this hook runs, so 2 means the race that has just
    // loaded.
    if (gOnlineTestRaceCount == 2) gSecondRaceLoadMs = OnlineNowMs();
}

// Host: the client went after its second race had run 18 s.
void DefaultPump() {
    if (!IsOnlineTestHost() || gOnlineTestRaceCount < 2 || !gOnlinePeers.empty()) return;
    if (OnlineNowMs() - gSecondRaceLoadMs > kChecksAtMs) PassOnlineTest("client completed second race smoke test");
}

} // namespace

const OnlineTestScenario kOnlineTestDefault{"", nullptr, DefaultPump, DefaultRace, DefaultLoaded, nullptr, true};
