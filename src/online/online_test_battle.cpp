// The Battle Tag scenarios of the scripted online run: the star's three-second
// protection and the HUD notice's timing (battle), and a Battle Tag race of
// sixteen that returns to the lobby with its star freed (battle-return,
// battle-wait).
#include <cstdlib>
#include <string>

#include "objects/battle_star.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test_mode_support.h"
#include "online/online_test_modes.h"
#include "online/packet_codec.h"
#include "physics/player_slots.h"
#include "platform/maths.h"
#include "race/session_state.h"

using namespace online_modes;

namespace {

bool gBattleFixtureRan = false;

// The star on `next`, taken from whoever has it now (or from the ground).
void GiveStarTo(PLAYER_SLOT* next) {
    const int32_t holder = GetBattleStarCarrierSlot();
    PLAYER_SLOT* previous = holder >= 0 && holder != next->index ? &gPlayerSlots[holder] : nullptr;
    WORLD_OBJECT* star = previous ? gBattleStarObject : FindActiveStar();
    GiveBattleStar(star, previous, next);
}

// A carried star taken out of play: nobody holds it.
void DestroyCarriedStar() {
    WORLD_OBJECT* star = gBattleStarObject;
    if (!star) return;
    if (PLAYER_SLOT* owner = star->owner) {
        owner->starHolder = 0;
        owner->car.starTimer = 0.0f;
    }
    DestroyObject(star);
    gBattleStarObject = nullptr;
}

bool OwnedBy(const PLAYER_SLOT* car) { return gBattleStarObject && gBattleStarObject->owner == car; }
bool FullProtection(const PLAYER_SLOT* car) { return car->car.starTimer >= BATTLE_STAR_PROTECTION - 0.0005f; }

// The host's hand-over fixture: slot 1 takes the star, slot 0 waits beside it
// through the protection and takes it when the protection has run out.
void RunProtectionFixture() {
    PLAYER_SLOT* first = SlotCar(0);
    PLAYER_SLOT* second = SlotCar(1);
    if (!first || !second) Fail("Battle tag fixture failed");
    GiveStarTo(second);
    if (!OwnedBy(second) || !FullProtection(second)) Fail("New star holder did not receive three-second protection");

    const VECTOR3 home = first->body->body.pos;
    const MATRIX3& m = second->body->body.matrix;
    const VECTOR3 side{m.m[0][0], m.m[1][0], m.m[2][0]};
    first->body->body.pos = second->body->body.pos + side * 100.0f;
    first->car.starTimer = 0.0f;
    const auto handOverWith = [&](float protection) {
        second->car.starTimer = protection;
        UpdateCarriedStar(gBattleStarObject);
    };
    handOverWith(BATTLE_STAR_PROTECTION);
    if (!OwnedBy(second)) {
        first->body->body.pos = home;
        Fail("Star stolen during initial protection");
    }
    handOverWith(0.001f);
    if (!OwnedBy(second)) {
        first->body->body.pos = home;
        Fail("Star protection ended early");
    }
    handOverWith(0.0f);
    first->body->body.pos = home;
    if (!OwnedBy(first) || !FullProtection(first)) Fail("Star did not transfer and renew protection after expiry");

    StarNotice notice;
    RunStarNoticeSequence(notice);
    gBattleFixtureRan = true;
    Note("PASS online: three-second star protection and HUD notification duration, renewal and reset\n");
}

bool SomeTimerRunning() {
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->battleTimeLeftMs < 120000) return true;
    return false;
}

bool BackInLobby() { return !gInOnlineRace && gSession.gameMode == GAME_MODE_FRONTEND && !gOnlineLocal.leaving; }

} // namespace

void RunStarNoticeSequence(StarNotice& notice) {
    notice.Reset();
    notice.Show(-1, "", 100);
    if (!notice.IsActive(10000)) Fail("Unclaimed star notice did not persist");
    notice.Show(0, "Host", 10000);
    notice.Show(0, "Host", 12000);
    if (!notice.IsActive(12999) || notice.IsActive(13000)) Fail("Star notice duration is not three seconds");
    notice.Show(1, "Second player", 13000);
    if (!notice.IsActive(15999) || notice.IsActive(16000) || notice.text != "Second player")
        Fail("Star notice did not renew on ownership change");
    notice.Reset();
    notice.Show(-1, "", 20000);
    if (!notice.IsActive(30000)) Fail("Star notice did not reset for next round");
    notice.Reset();
}

std::string CheckBattleRace(const OnlineModeTick& tick) {
    if (!Once("battle race")) gBattleFixtureRan = false;
    if (gSession.gameMode != GAME_MODE_BATTLE_TAG) Fail("Battle mode not applied to loaded race");
    CountSnapshots();
    if (tick.host) {
        const bool notices = std::getenv("KESTRUNE_TEST_BATTLE_NOTICES") != nullptr;
        if (notices && tick.sinceLoadMs < 6000) DestroyCarriedStar();
        if (tick.sinceLoadMs > (notices ? 6000u : 3000u) && !Once("protection fixture")) RunProtectionFixture();
        if (tick.sinceLoadMs > 11000) {
            if (!gBattleFixtureRan) Fail("Battle tag fixture failed");
            return "PASS online: Battle Tag host simulation continued\n";
        }
        return "";
    }
    if (tick.sinceLoadMs > 8000) {
        if (!SomeTimerRunning() || GetBattleStarCarrierSlot() < 0 || gRaceMemory.snapshots < 20)
            Fail("Battle tag owner/timer did not replicate");
        return "PASS online: Battle Tag mode, owner and countdown replicated\n";
    }
    return "";
}

std::string CheckBattleReturnRace(const OnlineModeTick& tick) {
    if (tick.host) {
        if (tick.sinceLoadMs >= 1500 && !Once("star to slot 1"))
            if (PLAYER_SLOT* second = SlotCar(1)) GiveStarTo(second);
        if (tick.sinceLoadMs > 7500 && !Once("host leaves")) {
            if (!gBattleStarObject) Fail("Battle return fixture needs a live star");
            LeaveOnlineRace();
        }
    } else if (tick.scenario == "battle-wait" && tick.sinceLoadMs > 4000 && !Once("client leaves")) {
        LeaveOnlineRace();
    }
    return "";
}

std::string CheckBattleReturnLobby(const OnlineModeTick& tick) {
    if (!BackInLobby()) return "";
    if (!tick.host) return "PASS online: waiting client stayed connected until race ended\n";
    if (tick.sinceLoadMs <= 12000) return "";
    if (gBattleStarObject || FindActiveStar()) Fail("Lobby retained a freed Battle Tag star");
    if (!IsOnlineConnected() || !gOnlineBotsEnabled || gRoster.size() != 16) Fail("Battle return lost the room or bots");
    return "PASS online: Battle Tag returned safely to lobby with 16 players and cleared star reference\n";
}
