// Scripted online scenarios of the console: pickups granted through "/pickup"
// on both sides ("pickups", which "version-match", "debug-allow" and
// "normal-debug-allow" become), the debug host's live bots ("debug-tools":
// "/addbot", "/botpickup", "/removebot"), and the room rules a Battle Tag
// race takes ("rules").
#include <iterator>
#include <string>

#include "devtools/devtools_services.h"
#include "devtools/race_debug_tools.h"
#include "online/lobby_operations.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_mode_support.h"
#include "online/online_test_modes.h"
#include "online/online_test_scenarios.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"

using namespace online_modes;

namespace {

// Runs scripted race scenarios through callbacks gathered in the records at the end. The race
// callbacks read the time since the load, compare the replicated state on both sides with fixed
// values and pass at a set time, the client's one or two seconds before the host's. FailOnlineTest
// throws, so a check that does not hold leaves the callback before it can reach the pass.
constexpr int32_t kShockwave = 0;
constexpr int32_t kFireworks = 2;
// Bits for OnlineTestOnce, kept in gOnlineTestRace.flags; two steps sharing a bit would run only
// once between them.
constexpr uint32_t kPickupTyped = 1, kPickupsHeld = 2;

// Index of the next entry of kDebugToolsCommands to issue; at 5 none is left.
size_t gNextDebugCommand = 0;

bool Holds(int32_t slot, int32_t weapon, int32_t ammo) {
    const PLAYER_SLOT* car = SlotCar(slot);
    return car && car->heldWeapon == weapon && car->ammo == ammo;
}

// Both ends count: Within(3501, 4499) holds at 3501 and at 4499.
bool Within(uint64_t from, uint64_t to) {
    const uint64_t t = OnlineTestSinceLoad();
    return t >= from && t <= to;
}

// --- pickups ----------------------------------------------------------------------------------

void PickupsRace() {
    const uint64_t t = OnlineTestSinceLoad();
    // The time is tested first because OnlineTestOnce sets its bit when asked; the other way round
    // the step would be used up before 1000 ms.
    if (t >= 1000 && OnlineTestOnce(kPickupTyped)) {
        // Out of range: an unknown kind, more than 99 and none.
        if (RequestOnlinePickup(11, 1) || RequestOnlinePickup(6, 100) || RequestOnlinePickup(6, 0))
            FailOnlineTest("Invalid online pickup request accepted");
        ExecuteConsoleCommand(IsOnlineTestHost() ? "/pickup shockwave 17" : "/pickup fireworks 99", true);
    }
    // Both sides check both cars, so a grant seen only where it was typed fails.
    if (t > 3500 && OnlineTestOnce(kPickupsHeld) && !(Holds(0, kShockwave, 17) && Holds(1, kFireworks, 99)))
        FailOnlineTest("Host/client console pickup grant did not replicate to its owner");
    if (t >= (IsOnlineTestHost() ? 6000u : 5000u))
        PassOnlineTest("host and client console pickup grants, limits and snapshot replication");
}

// --- debug-tools ------------------------------------------------------------------------------

void DebugToolsLoaded() { gNextDebugCommand = 0; }

void DebugToolsRace() {
    // The loop catches up after a late update, and issues the two commands due at 7500 in one go,
    // in table order.
    if (IsOnlineTestHost())
        while (gNextDebugCommand < std::size(kDebugToolsCommands) &&
               OnlineTestSinceLoad() >= kDebugToolsCommands[gNextDebugCommand].atMs)
            ExecuteConsoleCommand(kDebugToolsCommands[gNextDebugCommand++].command, true);
    // The window lies between the grant at 2500 and the removal at 5000: two players and two bots
    // make 4.
    if (Within(3501, 4499) && !(gPlayerCount == 4 && Holds(2, kFireworks, 99)))
        FailOnlineTest("Live bot addition/pickup did not replicate");
    if (Within(6001, 6999) && !(gPlayerCount == 2 && IsCarSlotDetached(2) && IsCarSlotDetached(3)))
        FailOnlineTest("Live bot removal did not replicate");
    // One bot added at 7500 makes 3 players and must take slot 2 again, leaving slot 3 detached.
    if (OnlineTestSinceLoad() > 8500 && !(gPlayerCount == 3 && IsActiveBotSlot(2) && IsCarSlotDetached(3)))
        FailOnlineTest("Live bot slot reuse did not replicate");
    if (OnlineTestSinceLoad() >= (IsOnlineTestHost() ? 11000u : 10000u))
        PassOnlineTest("host live bot addition, pickup grant, removal and slot reuse replicated");
}

// --- rules ------------------------------------------------------------------------------------

void RulesSetUp() {
    // RulesRace expects these same four values back on both sides.
    SetOnlineRoomOptions(16, 5, 30, 0);
    SetOnlineReady(true);
}

void RulesRace() {
    if (gRoomRules.playerLimit != 16 || gRoomRules.laps != 5 || gRoomRules.timeLimitSeconds != 30 ||
        gRoomRules.carRating != 0 || gSession.laps != 5 || gSession.gameMode != GAME_MODE_BATTLE_TAG)
        FailOnlineTest("Room rules did not replicate into the race");
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        const int32_t car = p->car.carInfoIndex;
        // The 30 seconds of the room rules are 30000 ms, the most a car may have left.
        if (!IsCarInstalled(car) || !CarMatchesRoomRating(car) || p->battleTimeLeftMs > 30000)
            FailOnlineTest("Rating or battle timer not enforced");
    }
    if (OnlineTestSinceLoad() >= (IsOnlineTestHost() ? 6000u : 4000u))
        PassOnlineTest("player limit, laps, rating and 30-second battle timer replicated");
}

} // namespace

// Times must not decrease down the table: the loop stops at the first command not yet due, so an
// earlier one behind it would be held up.
const TimedCommand kDebugToolsCommands[5] = {
    {1000, "/addbot 2"},
    {2500, "/botpickup 2 fireworks 99"},
    {5000, "/removebot all"},
    {7500, "/addbot 1"},
    {7500, "/botpickup 2 shockwave 17"},
};

const OnlineTestScenario kOnlineTestPickups{"pickups", nullptr, nullptr, PickupsRace, nullptr, nullptr, false};
const OnlineTestScenario kOnlineTestDebugTools{"debug-tools", nullptr, nullptr, DebugToolsRace, DebugToolsLoaded,
                                               nullptr, false};
const OnlineTestScenario kOnlineTestRules{"rules", RulesSetUp, nullptr, RulesRace, nullptr, nullptr, false};
