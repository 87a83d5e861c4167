// libFuzzer target for the two pickup event appliers of replays and online
// requests. A small race is set up once: a pool with two car bodies, a few
// placed pickups. The first byte picks the applier and the payload length;
// the rest is the payload. Whatever is applied must leave every player with
// a weapon it may hold and at most 99 shots, and every slot in a known state.
#include <cstdint>
#include <cstring>
#include <memory>

#include "objects/object_types.h"
#include "objects/pickups.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static PLAYER_SLOT* sPlayers[2];

static int Refuse(WORLD_OBJECT*, const OBJECT_INIT_RECORD*) { return 0; }

static void SetUpRace() {
    InitObjectPool();
    InstallObjectTypeTable();
    for (int32_t type : {18, 19, 20, 21, 22, 24, 25, 27, 62}) RegisterObjectType(type, Refuse, 0);
    ResetPickups();
    const VECTOR3 at{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const OBJECT_INIT_RECORD level = LevelObjectRecord(0, 0, 0, 0);
        const VECTOR3 p{float(i) * 100, 0, 0};
        CreateObject(&p, &gIdentityMatrix, 30, &level);
    }
    for (int i = 0; i < 2; ++i) {
        sPlayers[i] = new PLAYER_SLOT{};
        sPlayers[i]->index = i;
        sPlayers[i]->type = PLAYER_LOCAL;
        const OBJECT_INIT_RECORD none{};
        WORLD_OBJECT* body = CreateObject(&at, &gIdentityMatrix, 26, &none);
        body->type = OBJECT_TYPE_CAR_BODY;
        body->owner = sPlayers[i];
        sPlayers[i]->body = body;
    }
    sPlayers[0]->next = sPlayers[1];
    sPlayers[1]->prev = sPlayers[0];
    gPlayerList = sPlayers[0];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        SetUpRace();
        ready = true;
    }
    if (size == 0) return 0;
    const bool got = data[0] & 1;
    const uint8_t* payload = data + 1;
    const size_t length = size - 1;
    if (got) ApplyGotPickupEvent(payload, length);
    else ApplyGeneratePickupEvent(payload, length);

    for (PLAYER_SLOT* p : sPlayers) {
        Check(p->heldWeapon == WEAPON_NONE || IsHoldableWeapon(p->heldWeapon));
        Check(p->ammo >= 0 && p->ammo <= 99);
        // Fire what is held so that the weapon table is read with it.
        if (p->heldWeapon != WEAPON_NONE) UseWeapon(p->body);
    }
    for (const PICKUP_SLOT& s : gPickups) Check(s.state >= PICKUP_WAITING && s.state <= PICKUP_FREE);
    return 0;
}
