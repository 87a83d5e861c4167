// The default scripted race's weapon fixture. Host: one paused controls pass
// at 4 s must keep the remote car's input; at 5 s the client's car gets the
// firework and the host watches for the shot the client's single fire press
// makes (at 7 s); from 6 s it gives itself every weapon in turn every
// 700 ms and fires it, and passes its bomb to the client's car by a marked
// touch. Client: counts the weapon kinds the snapshots show and whether its
// car carried the bomb. All but the pause check count on
// OnlineTestFixtureClock, as the client's press does.
#include <cinttypes>
#include <cstdio>

#include "objects/bomb.h"
#include "objects/pickups.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "online/online_race_flow.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_default.h"
#include "online/owner_motion.h"
#include "physics/body_collision.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/session_state.h"

namespace {

constexpr uint64_t kPauseAtMs = 4000;
constexpr uint64_t kClientWeaponAtMs = 5000;
constexpr uint64_t kWeaponsFromMs = 6000;
constexpr uint64_t kWeaponEveryMs = 700;

enum : uint32_t { PAUSE_CHECKED = 0x100, CLIENT_ARMED = 0x200, BOMB_PASSED = 0x400, CLIENT_FIRED = 0x800,
                  BOMB_CARRIED = 0x1000 };

int32_t gNextWeapon = 0;   // host: the weapon it gives itself next

// Host: the session paused for one pass of the remote car's control source.
void CheckPausedInput() {
    PLAYER_SLOT* remote = OnlineTestSlot(1);
    if (!remote || !remote->readControls) return;
    const bool paused = gSession.paused != 0;
    gSession.paused = 1;
    remote->readControls(remote);
    gSession.paused = paused;
    const CONTROL_INPUT& in = remote->controls;
    if (in.throttle != 0) return;
    const ReceivedControls& received = gOnlineReceivedControls[gRoster[1].playerId];
    std::printf("ONLINE pause input y=%d age=%llu power=%f finish=%lu local=%u slot=%ld handler=%d\n", in.throttle,
                static_cast<unsigned long long>(OnlineNowMs() - received.receivedMs), double(remote->car.engine),
                static_cast<unsigned long>(remote->finishTimeMs), unsigned(remote->type == PLAYER_LOCAL),
                static_cast<long>(remote->index), remote->readControls == ApplyRemoteControls ? 1 : 0);
    std::fflush(stdout);
    FailOnlineTest("Host pause stopped remote controls");
}

WORLD_OBJECT* BombOf(const PLAYER_SLOT* carrier) {
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == OBJECT_TYPE_BOMB && o->owner == carrier && o->onMove == MoveBombWithCarrier) return o;
    return nullptr;
}

// Host: its bomb goes to the client's car on a touch.
void PassBomb(PLAYER_SLOT* own, PLAYER_SLOT* remote) {
    WORLD_OBJECT* bomb = BombOf(own);
    if (!bomb) FailOnlineTest("Host bomb transfer failed");
    MarkCarPairHit(own->body, remote->body);
    MoveBombWithCarrier(bomb);
    if (bomb->owner != remote || !remote->car.bombCarried) FailOnlineTest("Host bomb transfer failed");
    gOnlineTestRace.flags |= BOMB_PASSED;
}

void HostWeapons(uint64_t since) {
    PLAYER_SLOT* own = OnlineTestSlot(0);
    PLAYER_SLOT* remote = OnlineTestSlot(1);
    if (!own || !remote) return;
    if (since >= kPauseAtMs && gCountdownMs <= 0 && OnlineTestOnce(PAUSE_CHECKED)) CheckPausedInput();
    const uint64_t round = OnlineTestFixtureClock(since);
    if (round >= kClientWeaponAtMs && OnlineTestOnce(CLIENT_ARMED)) GivePickup(remote, WEAPON_FIREWORK, 0);
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->owner == remote && o->type == gWeaponObjectTypes[WEAPON_FIREWORK]) gOnlineTestRace.flags |= CLIENT_FIRED;
    if (round < kWeaponsFromMs || gNextWeapon >= WEAPON_COUNT) return;
    if (round < kWeaponsFromMs + kWeaponEveryMs * uint64_t(gNextWeapon)) return;
    const int32_t weapon = gNextWeapon++;
    GivePickup(own, weapon, 0);
    if (own->heldWeapon >= 0 && own->ammo > 0) UseWeapon(own->body);
    if (weapon == WEAPON_BOMB) PassBomb(own, remote);
}

void ClientWeapons() {
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        for (int32_t w = 0; w < WEAPON_COUNT; w++)
            if (o->type == gWeaponObjectTypes[w] && o->type >= 0) gOnlineTestRace.weaponKindsSeen |= 1u << w;
    const PLAYER_SLOT* own = GetOnlineLocalSlot();
    if (own && own->car.bombCarried) gOnlineTestRace.flags |= BOMB_CARRIED;
}

int32_t CountBits(uint32_t bits) {
    int32_t n = 0;
    for (; bits; bits &= bits - 1) n++;
    return n;
}

} // namespace

PLAYER_SLOT* OnlineTestSlot(int32_t index) {
    if (index < 0 || index >= PLAYER_SLOT_COUNT || size_t(index) >= gRoster.size()) return nullptr;
    PLAYER_SLOT* slot = &gPlayerSlots[index];
    return slot->type != PLAYER_NONE && slot->body ? slot : nullptr;
}

void ResetOnlineTestFixtures() {
    gNextWeapon = 0;
    ResetOnlineTestProps();
}

void RunOnlineTestWeapons(uint64_t since) {
    if (!OnlineTestRacing()) return;
    if (IsOnlineTestHost()) HostWeapons(since);
    else ClientWeapons();
}

void CheckOnlineTestWeapons() {
    const uint32_t flags = gOnlineTestRace.flags;
    if (IsOnlineTestHost()) {
        if (!(flags & CLIENT_FIRED)) FailOnlineTest("Client fire edge did not survive a dropped input packet");
        if (!(flags & BOMB_PASSED)) FailOnlineTest("Host bomb transfer failed");
        return;
    }
    if (!(flags & BOMB_CARRIED)) FailOnlineTest("Bomb transfer did not replicate");
    if (CountBits(gOnlineTestRace.weaponKindsSeen) < 3) FailOnlineTest("Weapon replication was not observed");
}
