// Scripted online scenarios of Battle Tag: the star's three-second protection
// and the HUD notice's timing ("battle"), and a room of sixteen whose race
// returns to the lobby with its star freed, the client racing on
// ("battle-return") or leaving the race first ("battle-wait").
#include <cstdlib>
#include <string>

#include "objects/battle_star.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/lobby_operations.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_mode_support.h"
#include "online/online_test_modes.h"
#include "online/online_test_scenarios.h"
#include "online/packet_codec.h"
#include "physics/player_slots.h"
#include "platform/maths.h"
#include "race/race_clock.h"
#include "race/session_state.h"

using namespace online_modes;

namespace {

constexpr uint32_t kProtectionFixture = 1, kStarGiven = 2, kHostLeft = 4, kClientLeft = 8;

bool gFixtureRan = false;    // host: the protection fixture held in this race
bool gRacingSeen = false;    // the start signal of this race has been given
uint64_t gRacingFromMs = 0;  // and how long after the load it was

// The star on `next`, taken from whoever has it now (or from the ground).
void GiveStarTo(PLAYER_SLOT* next) {
    const int32_t holder = GetBattleStarCarrierSlot();
    PLAYER_SLOT* previous = holder >= 0 && holder != next->index ? &gPlayerSlots[holder] : nullptr;
    GiveBattleStar(previous ? gBattleStarObject : FindActiveStar(), previous, next);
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

// Slot 1 takes the star; slot 0, put beside it, waits through the protection
// and takes it once the protection has run out; then the notice's script.
void RunProtectionFixture() {
    PLAYER_SLOT* first = SlotCar(0);
    PLAYER_SLOT* second = SlotCar(1);
    if (!first || !second) FailOnlineTest("Battle tag fixture failed");
    GiveStarTo(second);
    if (!OwnedBy(second) || !FullProtection(second))
        FailOnlineTest("New star holder did not receive three-second protection");

    const VECTOR3 home = first->body->body.pos;
    const MATRIX3& m = second->body->body.matrix;
    first->body->body.pos = second->body->body.pos + VECTOR3{m.m[0][0], m.m[1][0], m.m[2][0]} * 100.0f;
    first->car.starTimer = 0.0f;
    const auto handOverWith = [&](float protection, const char* failure) {
        second->car.starTimer = protection;
        UpdateCarriedStar(gBattleStarObject);
        if (OwnedBy(second)) return;
        first->body->body.pos = home;
        FailOnlineTest(failure);
    };
    handOverWith(BATTLE_STAR_PROTECTION, "Star stolen during initial protection");
    handOverWith(0.001f, "Star protection ended early");
    second->car.starTimer = 0.0f;
    UpdateCarriedStar(gBattleStarObject);
    first->body->body.pos = home;
    if (!OwnedBy(first) || !FullProtection(first))
        FailOnlineTest("Star did not transfer and renew protection after expiry");

    StarNotice notice;
    RunStarNoticeSequence(notice);
    gFixtureRan = true;
    PassOnlineTest("three-second star protection and HUD notification duration, renewal and reset", false);
}

bool SomeTimerRunning() {
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->battleTimeLeftMs < 120000) return true;
    return false;
}

// --- battle -----------------------------------------------------------------------------------

void BattleLoaded() {
    gFixtureRan = false;
    gRacingSeen = false;
    gRacingFromMs = 0;
}

// Milliseconds since the start signal (0 before it), `t` being the time since the load.
uint64_t RacingFor(uint64_t t) {
    if (!gRacingSeen && gRaceStarted) {
        gRacingSeen = true;
        gRacingFromMs = t;
    }
    return gRacingSeen ? t - gRacingFromMs : 0;
}

// With the notice captures the star lies unclaimed for the first 1.5 s of
// racing (the captures are taken once a notice has shown 300 ms while racing),
// timed from the start signal, however long the load and countdown took.
constexpr uint64_t kUnclaimedRacingMs = 1500;

void BattleRace() {
    if (gSession.gameMode != GAME_MODE_BATTLE_TAG) FailOnlineTest("Battle mode not applied to loaded race");
    const uint64_t t = OnlineTestSinceLoad();
    const uint64_t racing = RacingFor(t);
    const bool notices = std::getenv("KESTRUNE_TEST_BATTLE_NOTICES") != nullptr;
    const bool unclaimedOver = !notices || racing > kUnclaimedRacingMs;
    if (IsOnlineTestHost()) {
        if (!unclaimedOver) DestroyCarriedStar();
        if (t > 3000 && unclaimedOver && OnlineTestOnce(kProtectionFixture)) RunProtectionFixture();
        if (t > 11000 && (!notices || racing > kUnclaimedRacingMs + 5000)) {
            if (!gFixtureRan) FailOnlineTest("Battle tag fixture failed");
            PassOnlineTest("Battle Tag host simulation continued");
        }
        return;
    }
    if (t <= 8000 || (notices && racing <= kUnclaimedRacingMs + 2000)) return;
    if (!SomeTimerRunning() || GetBattleStarCarrierSlot() < 0 || gOnlineTestSnapshots < 20)
        FailOnlineTest("Battle tag owner/timer did not replicate");
    PassOnlineTest("Battle Tag mode, owner and countdown replicated");
}

// --- battle-return, battle-wait ---------------------------------------------------------------

void BattleReturnSetUp() {
    SetOnlineRoomOptions(16, 3, 120, 0);
    SetOnlineRoomBots(true);
    SetOnlineReady(true);
}

void BattleReturnRace() {
    const uint64_t t = OnlineTestSinceLoad();
    if (IsOnlineTestHost()) {
        if (t >= 1500 && OnlineTestOnce(kStarGiven))
            if (PLAYER_SLOT* second = SlotCar(1)) GiveStarTo(second);
        if (t > 7500 && OnlineTestOnce(kHostLeft)) {
            if (!gBattleStarObject) FailOnlineTest("Battle return fixture needs a live star");
            LeaveOnlineRace();
        }
        return;
    }
    if (gOnlineTestScenario == "battle-wait" && t > 4000 && OnlineTestOnce(kClientLeft)) {
        LeaveOnlineRace();
    }
}

void BattleReturnPump() {
    if (gOnlineTestRaceCount == 0 || !BackInLobby()) return;
    if (!IsOnlineTestHost()) {
        PassOnlineTest("waiting client stayed connected until race ended");
        return;
    }
    if (OnlineTestSinceLoad() <= 12000) return;
    if (gBattleStarObject || FindActiveStar()) FailOnlineTest("Lobby retained a freed Battle Tag star");
    if (!IsOnlineConnected() || !gOnlineBotsEnabled || gRoster.size() != 16)
        FailOnlineTest("Battle return lost the room or bots");
    PassOnlineTest("Battle Tag returned safely to lobby with 16 players and cleared star reference");
}

} // namespace

void RunStarNoticeSequence(StarNotice& notice) {
    notice.Reset();
    notice.Show(-1, "", 100);
    if (!notice.IsActive(10000)) FailOnlineTest("Unclaimed star notice did not persist");
    notice.Show(0, "Host", 10000);
    notice.Show(0, "Host", 12000);
    if (!notice.IsActive(12999) || notice.IsActive(13000)) FailOnlineTest("Star notice duration is not three seconds");
    notice.Show(1, "Second player", 13000);
    if (!notice.IsActive(15999) || notice.IsActive(16000) || notice.text != "Second player")
        FailOnlineTest("Star notice did not renew on ownership change");
    notice.Reset();
    notice.Show(-1, "", 20000);
    if (!notice.IsActive(30000)) FailOnlineTest("Star notice did not reset for next round");
    notice.Reset();
}

const OnlineTestScenario kOnlineTestBattle{"battle", nullptr, nullptr, BattleRace, BattleLoaded, nullptr, false};
const OnlineTestScenario kOnlineTestBattleReturn{"battle-return", BattleReturnSetUp, BattleReturnPump,
                                                 BattleReturnRace, nullptr, nullptr, false};
const OnlineTestScenario kOnlineTestBattleWait{"battle-wait", BattleReturnSetUp, BattleReturnPump, BattleReturnRace,
                                               nullptr, nullptr, false};
