/*
 * Manages a fixed pool of player slots, moving each between a free list and an active list that
 * share the same two links. InitPlayerSlots has to run first, since the free list is empty until
 * then. CreatePlayer takes a slot and a body object, builds and places the car, then has
 * SetPlayerType install the callbacks that drive it; RemovePlayer undoes this and returns the
 * slot. Each body also keeps saved default handlers, which let HoldAllCars freeze the cars and
 * RestorePlayerHandlers release them.
 */
#include "physics/player_slots.h"

#include "ai/ai_services.h"
#include "audio/audio_services.h"
#include "audio/sound_events.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"

PLAYER_SLOT gPlayerSlots[PLAYER_SLOT_COUNT];
PLAYER_SLOT* gPlayerList = nullptr;
PLAYER_SLOT* gPlayerListTail = nullptr;
PLAYER_SLOT* gFreePlayerSlots = nullptr;
int32_t gPlayerCount = 0;
FINISH_ENTRY gFinishTable[PLAYER_SLOT_COUNT];

namespace {

constexpr int32_t kFrontendLevel = 13;

// Engine sound event of a car: the Tindrel toys 29..32 sound 6, car 33 sound
// 38, others 24 with a class other than 0 (electric), else 22.
int EngineSound(int32_t car)
{
    if (car >= 29 && car <= 32) return 6;
    if (car == 33) return 38;
    // Only cars outside 29..33 reach this lookup. It has no bounds check, so the car must be a
    // valid row of gCarInfo.
    return gCarInfo[car].carClass != 0 ? 24 : 22;
}

// Overwrites both links, so the slot must already be off the active list. The slot freed last is
// the next one handed out.
void PushFree(PLAYER_SLOT* slot)
{
    slot->prev = nullptr;
    slot->next = gFreePlayerSlots;
    if (gFreePlayerSlots) gFreePlayerSlots->prev = slot;
    gFreePlayerSlots = slot;
}

// The free list's head joins the tail of the active list.
void TakeFreeHead(PLAYER_SLOT* slot)
{
    // The slot must be the free head. Its next link is read here before the lines below reuse it
    // for the active list.
    gFreePlayerSlots = slot->next;
    if (gFreePlayerSlots) gFreePlayerSlots->prev = nullptr;
    slot->next = nullptr;
    slot->prev = gPlayerListTail;
    if (gPlayerListTail) gPlayerListTail->next = slot;
    else gPlayerList = slot;
    gPlayerListTail = slot;
}

} // namespace

void UnlinkPlayerSlot(PLAYER_SLOT* slot)
{
    // A missing neighbour means the slot is at that end, so the list's head or tail moves instead.
    // Removing the only player leaves both null.
    if (slot->prev) slot->prev->next = slot->next;
    else gPlayerList = slot->next;
    if (slot->next) slot->next->prev = slot->prev;
    else gPlayerListTail = slot->prev;
}

void InitPlayerSlots()
{
    for (int i = 0; i < PLAYER_SLOT_COUNT; ++i) {
        PLAYER_SLOT& s = gPlayerSlots[i];
        // Wipes the whole slot, so the index and links must be set after it. No car or body is
        // freed here.
        s = PLAYER_SLOT{};
        s.index = i;
        s.prev = i > 0 ? &gPlayerSlots[i - 1] : nullptr;
        s.next = i + 1 < PLAYER_SLOT_COUNT ? &gPlayerSlots[i + 1] : nullptr;
    }
    gFreePlayerSlots = &gPlayerSlots[0];
    gPlayerList = gPlayerListTail = nullptr;
    gPlayerCount = 0;
}

PLAYER_SLOT* CreatePlayer(int32_t type, int32_t controlSourceKind, int32_t car, const VECTOR3* position,
                          const MATRIX3* orientation)
{
    // Slot and body are both secured before either player list changes, so a failure needs no
    // undoing.
    PLAYER_SLOT* slot = gFreePlayerSlots;
    if (!slot) return nullptr;
    WORLD_OBJECT* body = AllocObject();
    if (!body) return nullptr;
    MoveObjectToListHead(body);

    TakeFreeHead(slot);
    body->owner = slot;
    slot->body = body;
    slot->car.body = body;

    slot->type = type;
    slot->controlSourceKind = controlSourceKind;
    slot->readControls = nullptr;
    slot->applyControls = nullptr;
    slot->outOfPlay = 0;
    slot->car.controlState = 1;

    // A car body: moved by the physics step, drawn by the car renderer.
    body->passFlags = (body->passFlags | OBJECT_PASS_MOVE) & ~OBJECT_PASS_DRAW;
    body->type = -1;
    body->onDraw = nullptr;
    body->onFree = nullptr;
    body->onRecord = nullptr;

    SetControlSource(slot, controlSourceKind);

    // A reused slot still holds its last player's values, because RemovePlayer clears only the
    // type and body pointers.
    slot->rouletteTime = 0.0f;
    slot->startBoostMark = 0;
    slot->heldWeapon = -1;
    slot->ammo = 0;
    slot->needsLock = 0;
    slot->lockTarget = nullptr;
    slot->lockTime = 0.0f;
    slot->pickupExcluded = 0;
    slot->cameraNode = -1;
    slot->previousCameraNode = -1;
    slot->finishTimeMs = 0;
    slot->battleTimeLeftMs = 120000;
    slot->starHolder = 0;
    slot->onlineLoaded = 0;
    ResetCar(&slot->car);
    // Counted before the car is built, so that the RemovePlayer call in the catch block brings the
    // count back to where it was.
    gPlayerCount++;

    try {
        SetupCarFromInfo(slot, car);
    } catch (...) {
        RemovePlayer(slot);
        throw;
    }
    PlaceCar(&slot->car, position, orientation);
    // Comes after the car is built and placed, so the frame and move handlers never belong to a
    // half-made car.
    SetPlayerType(slot, type);

    // The engine sound follows the body; the per-frame update raises its volume.
    SOUND_SLOT* sound = nullptr;
    if (gSession.levelIndex != kFrontendLevel) {
        PlayCarSoundEvent(EngineSound(car), 1, body, &sound, 22050, 127);
        if (sound) SetSoundSlotVolume(sound, 0);
    }
    // Stays null on the frontend level or when no sound was obtained; the impact sound then plays
    // without a body.
    slot->car.soundHandles[0] = sound;

    FindCarZone(slot);
    ResetRaceProgress(&slot->progress);
    UpdateCarZone(slot);
    ComputeRaceProgress(slot, nullptr);
    InitAiDriver(slot);
    return slot;
}

void RemovePlayer(PLAYER_SLOT* slot)
{
    // This also makes a second removal of the same slot harmless.
    if (!slot || !slot->body) return;   // a free slot has no body
    // Cameras let go of the body and the car is freed while the body still exists; only then is it
    // destroyed.
    StopCamerasFollowing(slot->body);
    FreeCar(slot);
    DestroyObject(slot->body);
    // Unlinking must come before PushFree, which overwrites the links needed to mend the active
    // list.
    UnlinkPlayerSlot(slot);
    PushFree(slot);
    gPlayerCount--;
    slot->type = PLAYER_NONE;
    slot->body = nullptr;
    slot->car.body = nullptr;
}

void SetPlayerType(PLAYER_SLOT* slot, int32_t type)
{
    slot->type = type;
    // Types outside 1..7, such as PLAYER_NONE, are stored but leave the callbacks as they were.
    if (type < PLAYER_LOCAL || type > PLAYER_HELD) return;
    slot->car.controlState = 1;
    WORLD_OBJECT* body = slot->body;
    switch (type) {
    case PLAYER_LOCAL:
    case PLAYER_CPU:
        slot->applyControls = ApplyCarControls;
        body->onFrame = type == PLAYER_LOCAL ? UpdateLocalPlayerFrame : UpdateAIPlayerFrame;
        body->onMove = MoveCar;
        body->onPostCollision = UpdateCarBody;
        body->onRecord = RecordCarControlEvent;
        body->collisionClass = 2;
        break;
    case PLAYER_REMOTE:
        // The switch is left with the body's present handlers, and these become the saved defaults
        // below. Handlers installed later must be saved as well if RestorePlayerHandlers is to
        // bring them back.
        break;   // the online session installs its handlers
    case PLAYER_GHOST:
        body->onFrame = UpdateGhostPlayerFrame;
        body->onMove = MoveGhostCar;
        body->onPostCollision = nullptr;
        body->collisionClass = 0;
        // Overrides the 1 set above for every type; PlayerFinished uses the same state for cars
        // that others pass through.
        slot->car.controlState = 2;
        break;
    case PLAYER_SAMPLED:
        slot->readControls = ReadSampleControls;
        slot->applyControls = ApplyCarControls;
        body->onFrame = UpdateSampledPlayerFrame;
        body->onMove = MoveCar;
        body->onPostCollision = UpdateCarBody;
        body->onRecord = nullptr;
        body->collisionClass = 2;
        // Drops input left from the previous driver, so the first sample does not start from old
        // buttons or steering.
        slot->controls = CONTROL_INPUT{};
        break;
    case PLAYER_DEMO:
        slot->applyControls = ApplyCarControls;
        body->onFrame = UpdateLocalPlayerFrame;
        body->onMove = MoveCar;
        body->onPostCollision = UpdateCarBody;
        body->collisionClass = 2;
        slot->demoDriverTimer = 0.0f;
        break;
    case PLAYER_HELD:
        slot->applyControls = ApplyCarControls;
        body->onFrame = nullptr;
        body->onMove = MoveCarHeld;
        body->onPostCollision = UpdateCarBody;
        body->collisionClass = 2;
        slot->demoDriverTimer = 0.0f;
        break;
    }
    // Reached by every case, so a type change while cars are held replaces the held move and its
    // default together.
    body->savedMove = body->onMove;
    body->savedPostCollision = body->onPostCollision;
}

void HoldAllCars()
{
    // Only onMove changes: savedMove still has the handler to return to, and timers and sounds go
    // on through onFrame.
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->type != PLAYER_GHOST && p->body) p->body->onMove = MoveCarHeld;
}

void RestorePlayerHandlers()
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (!p->body) continue;
        // Ghosts are included, though holding skips them; for them this normally puts back what is
        // already there.
        p->body->onMove = p->body->savedMove;
        p->body->onPostCollision = p->body->savedPostCollision;
    }
}
