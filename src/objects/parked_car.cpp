#include "objects/parked_car.h"

#include <new>

#include "objects/object_frame.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "scene/scene_services.h"

namespace {

PLAYER_SLOT* SlotOf(WORLD_OBJECT* object) { return static_cast<PLAYER_SLOT*>(object->data); }

} // namespace

int InitParkedCar(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*)
{
    if (IsObjectExcluded(EXCLUDE_MULTIPLAYER | EXCLUDE_BATTLE_TAG | EXCLUDE_ONLINE_STUNT_ARENA)) return 0;
    // Every header field of the slot starts defined (zero controls let the
    // car's rest test put it to sleep).
    PLAYER_SLOT* slot = new (object->data) PLAYER_SLOT{};
    slot->type = PLAYER_CPU;
    slot->index = 0;
    slot->heldWeapon = -1;
    slot->applyControls = nullptr;
    slot->body = object;
    slot->car.controlState = 1;
    slot->car.body = object;
    object->owner = slot;

    object->collisionClass = OBJECT_COLLIDE_CAR;
    object->onMove = object->savedMove = MoveCar;
    object->onPostCollision = object->savedPostCollision = UpdateCarBody;
    // onRecord (the position events of a recorded race) arrives with the event ring.
    object->onFrame = ParkedCarFrame;
    object->onDraw = DrawParkedCar;
    object->onFree = FreeParkedCar;
    object->passFlags |= OBJECT_PASS_DRAW | OBJECT_PASS_MOVE;
    object->type = 7;
    object->forceField = nullptr;

    // ResetCar starts the body afresh, so the placement is taken first.
    const VECTOR3 position = object->body.pos;
    const MATRIX3 orientation = object->body.matrix;
    ResetCar(&slot->car);
    SetupCarFromInfo(slot, PARKED_CAR_INFO);
    PlaceCar(&slot->car, &position, &orientation);
    return 1;
}

void ParkedCarFrame(WORLD_OBJECT* object)
{
    if (!(object->body.matrix.m[1][1] < 0.5f)) return;
    CAR& car = SlotOf(object)->car;
    car.righting = 0;   // a new righting target is taken
    car.rightTimer = 0.0;
    car.rightKeepPush = 1;
    car.rightWaitStill = 0;
    object->onMove = MoveCarRighting;
}

void DrawParkedCar(WORLD_OBJECT* object)
{
    PLAYER_SLOT* slot = SlotOf(object);
    UpdateCarPose(&slot->car);
    DrawCar(slot);
}

void FreeParkedCar(WORLD_OBJECT* object)
{
    PLAYER_SLOT* slot = SlotOf(object);
    if (!slot) return;
    FreeCar(slot);
    slot->~PLAYER_SLOT();
}
