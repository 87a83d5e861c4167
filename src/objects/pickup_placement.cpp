// Object types 30 (the pickup placer) and 62 (the "global" weapon). Neither
// keeps an object: the init does its work and refuses, so that CreateObject
// destroys the half-made record again.
#include "objects/pickup_placement.h"

#include "audio/sound_events.h"
#include "level/models.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/segment_queries.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/session_state.h"

namespace {

constexpr int32_t kPickupStockModel = 35;
constexpr int32_t kZapObjectType = 28;
constexpr int32_t kPulseSound = 35;
constexpr float kTrapBehind = 128.0f;
constexpr float kTrapRaise = 40.0f;
constexpr float kTrapWallGap = 30.0f;

// Where a trap lies: 128 behind the rear of the car's collision box and 40
// up, or short of whatever is in between, 30 back toward the car.
VECTOR3 TrapPosition(const WORLD_OBJECT* object, const WORLD_OBJECT* carBody)
{
    const VECTOR3 look = MatrixRow(object->body.matrix, 2);
    const float rear = carBody->body.shape.modelBox.zmin;
    VECTOR3 target = object->body.pos + look * (rear - kTrapBehind);
    target.y -= kTrapRaise;
    const VECTOR3 from = carBody->body.pos;
    float fraction = 1.0f;
    RayCastWorld(&from, &target, &fraction, nullptr);
    if (fraction == 1.0f) SweepAgainstObjects(&from, &target, &fraction, carBody);
    if (fraction < 1.0f) target = from + (target - from) * fraction + MatrixRow(carBody->body.matrix, 2) * kTrapWallGap;
    return target;
}

} // namespace

int InitPickupObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    // A level record always places a level pickup; a player record (the
    // "clone" weapon) a trap behind that player's car.
    PLAYER_SLOT* player = record && record->kind == OBJECT_RECORD_PLAYER ? record->player : nullptr;
    const bool trap = player != nullptr;
    if (trap && !player->body) return 0;
    PICKUP_SLOT* slot = AllocPickupSlot(trap);
    if (!slot) return 0;
    slot->model = AcquireObjectModel(kPickupStockModel, false, 0);
    if (trap) {
        slot->state = PICKUP_WAITING;
        slot->timer = 0.0f;
        slot->reserved = 1;
        slot->home = slot->position = TrapPosition(object, player->body);
    } else {
        slot->state = PICKUP_DORMANT;
        slot->reserved = 0;
        slot->home = slot->position = object->body.pos;
    }
    const VECTOR3 p = slot->position;
    slot->box = BOUND_BOX{p.x - 30.0f, p.x + 30.0f, p.y - 25.0f, p.y + 55.0f, p.z - 30.0f, p.z + 30.0f};
    object->collisionClass = OBJECT_COLLIDE_NONE;
    object->body.worldCollide = 0;
    object->body.bodyCollide = 0;
    return 0;
}

int InitGlobalPulse(WORLD_OBJECT*, const OBJECT_INIT_RECORD* record)
{
    // Only a player record names the firing player; a remote player's pulse
    // is fired by its own machine.
    const PLAYER_SLOT* player = record && record->kind == OBJECT_RECORD_PLAYER ? record->player : nullptr;
    if (player && (player->type == PLAYER_LOCAL || player->type == PLAYER_CPU)) TriggerGlobalPulse(player->index);
    return 0;
}

void TriggerGlobalPulse(int32_t slotIndex)
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->index == slotIndex) continue;
        if (p->type != PLAYER_LOCAL && p->type != PLAYER_REMOTE && p->type != PLAYER_CPU) continue;
        if (p->body) {
            const OBJECT_INIT_RECORD zap = PlayerObjectRecord(p, 0);
            CreateObject(&p->body->body.pos, &p->body->body.matrix, kZapObjectType, &zap);
        }
        p->car.stunTime = 3.0f;
    }
    gPulseFlashTime = 0.5f;
    // Every view that exists shakes.
    if (gCurrentCamera) gCurrentCamera->shake = 0.5f;
    if (gSplitRaceActive) {
        for (CAMERA* camera : gSplitListenerCameras) {
            CAMERA* shaken = gBackgroundRaceActive ? gCurrentCamera : camera;
            if (shaken) shaken->shake = 0.5f;
        }
    }
    PlaySoundEvent(kPulseSound, 0, nullptr, 22050, 127);
}
