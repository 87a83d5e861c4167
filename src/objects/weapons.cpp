/*
 * Turns the weapon a player holds into a world object and keeps the player's weapon state in step.
 * UseWeapon looks up the object type by weapon number, creates the object at the car body with the
 * player in its init record, and takes one shot from the ammunition. The state lives in
 * PLAYER_SLOT, where the last shot clears the weapon together with its lock; the marker drawing
 * reads that same lock. Weapon numbers index the tables directly, so a number needs an entry in
 * each of them before it can be fired.
 */
#include "objects/weapons.h"

#include <cmath>

#include "audio/sound_events.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/maths.h"
#include "race/race_load.h"
#include "render/draw_list.h"
#include "scene/effect_polys.h"

const char* const gPickupNames[WEAPON_COUNT] = {
    "shockwave", "firework", "fireworks", "bomb", "waterbomb", "electropulse",
    "oil",       "ball",     "turbo",     "clone", "global",
};
// Weapons 1 and 2 fire the same object type and differ in their ammunition, 1 against 3.
const int32_t gWeaponObjectTypes[WEAPON_COUNT] = {18, 19, 19, 20, 21, 22, 24, 25, 27, 30, 62};
const int32_t gWeaponAmmo[WEAPON_COUNT] = {1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1};
const int32_t gWeaponNeedsLock[WEAPON_COUNT] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr int16_t kEffectPage = 85;

// The lock goes together with the weapon, and a null target also stops DrawTargetLockMarker.
void ClearWeapon(PLAYER_SLOT* player)
{
    player->heldWeapon = WEAPON_NONE;
    player->ammo = 0;
    player->needsLock = 0;
    player->lockTarget = nullptr;
    player->lockTime = 0.0f;
}

// Type 29's one frame: a shove forward and upward (+Y is down), then it goes.
void ShoveOwnerCar(WORLD_OBJECT* object)
{
    PLAYER_SLOT* player = object->owner;
    if (player && player->body) {
        RIGID_BODY& body = player->body->body;
        // Scaling by the mass gives every car the same change of speed, 1000 forward and 1000 up.
        // It is added to the impulse already gathered, so other pushes in the frame are kept.
        const VECTOR3 push = (MatrixRow(body.matrix, 2) - MatrixRow(body.matrix, 1)) * (body.mass * 1000.0f);
        body.impulse = body.impulse + push;
    }
    DestroyObject(object);
}

} // namespace

bool IsHoldableWeapon(int32_t weapon)
{
    // Number 11 lies in the gap and is refused.
    return (weapon >= 0 && weapon < WEAPON_COUNT) || weapon == WEAPON_REMOTE;
}

void UseWeapon(WORLD_OBJECT* carBody)
{
    PLAYER_SLOT* player = carBody ? carBody->owner : nullptr;
    if (!player || !IsHoldableWeapon(player->heldWeapon)) return;
    // Handled before the lookup, because 12 lies past the end of the tables.
    if (player->heldWeapon == WEAPON_REMOTE) {
        player->heldWeapon = WEAPON_NONE;
        player->ammo = 0;
        return;
    }
    // A refused or failed creation still spends the shot.
    const OBJECT_INIT_RECORD record = PlayerObjectRecord(player, 0);
    CreateObject(&carBody->body.pos, &carBody->body.matrix, gWeaponObjectTypes[player->heldWeapon], &record);
    // Comes after the creation, so the new object can still find the player's lock during its
    // set-up. Ammunition of 3 drops to 2 and the weapon stays; 1 drops to 0 and clears it.
    if (--player->ammo <= 0) ClearWeapon(player);
}

// The player must have a body.
VECTOR3 WeaponLaunchPoint(const PLAYER_SLOT* player)
{
    const RIGID_BODY& body = player->body->body;
    return TransformPoint(body.matrix, body.pos, player->car.weapons);
}

void PlayOwnerSound(WORLD_OBJECT* object, int32_t sound, bool loop)
{
    // The object stands in for the car body: its owner is the firing player.
    PlayCarSoundEvent(sound, loop ? 1 : 0, object, loop ? &object->loopSound : nullptr, 22050, 127);
}

void DrawTargetLockMarker(PLAYER_SLOT* player)
{
    if (!player || !player->lockTarget) return;
    const float t = player->lockTime;
    const float b = 2.0f * t;
    // The settled look, half a turn a second. During the first half second the size shrinks from
    // 90 to 30 instead, 60 at t = 0.25, with one full turn, so it meets this size without a jump.
    float halfSize = 30.0f, angle = b / 4.0f * kTwoPi;
    if (t < 0.5f) {
        if (std::fmod(10.0f * t, 2.0f) >= 1.0f) return;   // 0.1 s on, 0.1 s off
        halfSize = (3.0f - 2.0f * b) * 30.0f;
        angle = b * kTwoPi;
    }
    // Brightness rises with time, 127 at t = 0.25, and stays at 255 from half a second on.
    const uint32_t a = b < 1.0f ? uint32_t(int32_t(b * 255.0f)) & 0xff : 255u;

    EFFECT_SPRITE sprite{};
    sprite.sizeX = sprite.sizeY = halfSize;
    sprite.u = 0.125f;
    sprite.v = 0.875f;
    sprite.du = sprite.dv = 0.125f;
    sprite.texturePage = kEffectPage;
    sprite.colour = player == gViewPlayer ? a << 8 : a << 16;

    const float c = std::cos(angle), s = std::sin(angle);
    const MATRIX3 turn{{{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    const WORLD_OBJECT* target = player->lockTarget;
    // A target that belongs to a player with a car is marked at that car and not at the object
    // itself.
    if (target->owner && target->owner->body) target = target->owner->body;
    gDrawState.fogEnable = 1;
    AddOrientedSprite(&target->body.pos, &turn, &sprite, 1, -256.0f);
    // Switched off again so that later drawing is not fogged.
    gDrawState.fogEnable = 0;
}

int InitInertObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*)
{
    object->body.worldCollide = 0;
    object->body.bodyCollide = 0;
    object->collisionClass = OBJECT_COLLIDE_NONE;
    object->onDraw = nullptr;
    return 1;
}

int InitShoveObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    // Refused without a player, because ShoveOwnerCar finds the car through the owner.
    if (!record || !record->player) return 0;
    object->owner = record->player;
    object->onFrame = ShoveOwnerCar;
    return 1;
}
