// The console scenarios of the scripted online run: pickups granted through
// "/pickup" on both sides, the debug host's live bots ("/addbot",
// "/botpickup", "/removebot"), and the room rules a Battle Tag race takes.
#include <string>

#include "devtools/devtools_services.h"
#include "devtools/race_debug_tools.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test_mode_support.h"
#include "online/online_test_modes.h"
#include "physics/player_slots.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"

using namespace online_modes;

namespace {

constexpr int32_t kShockwave = 0;
constexpr int32_t kFireworks = 2;

bool Holds(int32_t slot, int32_t weapon, int32_t ammo) {
    const PLAYER_SLOT* car = SlotCar(slot);
    return car && car->heldWeapon == weapon && car->ammo == ammo;
}

bool Within(const OnlineModeTick& tick, uint64_t from, uint64_t to) {
    return tick.sinceLoadMs >= from && tick.sinceLoadMs <= to;
}

} // namespace

const TimedCommand kDebugToolsCommands[5] = {
    {1000, "/addbot 2"},
    {2500, "/botpickup 2 fireworks 99"},
    {5000, "/removebot all"},
    {7500, "/addbot 1"},
    {7500, "/botpickup 2 shockwave 17"},
};

std::string CheckPickupsRace(const OnlineModeTick& tick) {
    if (tick.sinceLoadMs >= 1000 && !Once("pickup typed")) {
        // Out of range: an unknown kind, more than 99 and none.
        if (RequestOnlinePickup(11, 1) || RequestOnlinePickup(6, 100) || RequestOnlinePickup(6, 0))
            Fail("Invalid online pickup request accepted");
        ExecuteConsoleCommand(tick.host ? "/pickup shockwave 17" : "/pickup fireworks 99", true);
    }
    if (tick.sinceLoadMs > 3500 && !Once("pickups held")) {
        if (!Holds(0, kShockwave, 17) || !Holds(1, kFireworks, 99))
            Fail("Host/client console pickup grant did not replicate to its owner");
    }
    if (tick.sinceLoadMs >= (tick.host ? 6000u : 5000u))
        return "PASS online: host and client console pickup grants, limits and snapshot replication\n";
    return "";
}

std::string CheckDebugToolsRace(const OnlineModeTick& tick) {
    if (tick.host) {
        static size_t next = 0;
        if (!Once("debug commands")) next = 0;
        while (next < std::size(kDebugToolsCommands) && tick.sinceLoadMs >= kDebugToolsCommands[next].atMs)
            ExecuteConsoleCommand(kDebugToolsCommands[next++].command, true);
    }
    if (Within(tick, 3501, 4499) && !(gPlayerCount == 4 && Holds(2, kFireworks, 99)))
        Fail("Live bot addition/pickup did not replicate");
    if (Within(tick, 6001, 6999) && !(gPlayerCount == 2 && IsCarSlotDetached(2) && IsCarSlotDetached(3)))
        Fail("Live bot removal did not replicate");
    if (tick.sinceLoadMs > 8500 && !(gPlayerCount == 3 && IsActiveBotSlot(2) && IsCarSlotDetached(3)))
        Fail("Live bot slot reuse did not replicate");
    if (tick.sinceLoadMs >= (tick.host ? 11000u : 10000u))
        return "PASS online: host live bot addition, pickup grant, removal and slot reuse replicated\n";
    return "";
}

std::string CheckRulesRace(const OnlineModeTick& tick) {
    if (gRoomRules.playerLimit != 16 || gRoomRules.laps != 5 || gRoomRules.timeLimitSeconds != 30 ||
        gRoomRules.carRating != 0 || gSession.laps != 5 || gSession.gameMode != GAME_MODE_BATTLE_TAG)
        Fail("Room rules did not replicate into the race");
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        const int32_t car = p->car.carInfoIndex;
        if (!IsCarInstalled(car) || !CarMatchesRoomRating(car) || p->battleTimeLeftMs > 30000)
            Fail("Rating or battle timer not enforced");
    }
    if (tick.sinceLoadMs >= (tick.host ? 6000u : 4000u))
        return "PASS online: player limit, laps, rating and 30-second battle timer replicated\n";
    return "";
}
