#include "objects/world_object.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>

#include "ai/race_progress.h"
#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "physics/force_fields.h"
#include "physics/collision_grid.h"
#include "physics/hull_set.h"
#include "physics/physics_services.h"
#include "scene/dynamic_lights.h"
#include "scene/scene_services.h"

WORLD_OBJECT* gObjectPool = nullptr;
WORLD_OBJECT* gObjectList = nullptr;
WORLD_OBJECT* gObjectTail = nullptr;
int32_t gObjectCount = 0;
WORLD_OBJECT* gFreeObjects = nullptr;
int32_t gNextObjectId = 0;
int32_t gNextNegativeObjectId = 0;
// Until a level sets it, no object is outside the world.
BOUND_BOX gObjectWorldBox = {-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX};

// --- Init records ---------------------------------------------------------------

OBJECT_INIT_RECORD LevelObjectRecord(int32_t p0, int32_t p1, int32_t p2, int32_t p3)
{
    OBJECT_INIT_RECORD r{};
    r.kind = OBJECT_RECORD_LEVEL;
    r.params[0] = p0;
    r.params[1] = p1;
    r.params[2] = p2;
    r.params[3] = p3;
    return r;
}

OBJECT_INIT_RECORD PlayerObjectRecord(PLAYER_SLOT* player, int32_t word)
{
    OBJECT_INIT_RECORD r{};
    r.kind = OBJECT_RECORD_PLAYER;
    r.player = player;
    r.word = word;
    return r;
}

OBJECT_INIT_RECORD ModelObjectRecord(MODEL* model)
{
    OBJECT_INIT_RECORD r{};
    r.kind = OBJECT_RECORD_MODEL;
    r.model = model;
    return r;
}

int32_t ObjectRecordParam(const OBJECT_INIT_RECORD* record, int i)
{
    if (!record || record->kind != OBJECT_RECORD_LEVEL || i < 0 || i > 3) return 0;
    return record->params[i];
}

// --- Lists ------------------------------------------------------------------------
// The active list is doubly linked; the free list is a stack through `next`
// whose records keep a null `prev`, so that a record is active exactly when its
// neighbours (or the list head) point back at it.

static void UnlinkActive(WORLD_OBJECT* o)
{
    if (o->prev) o->prev->next = o->next;
    else gObjectList = o->next;
    if (o->next) o->next->prev = o->prev;
    else gObjectTail = o->prev;
}

static bool IsOnActiveList(const WORLD_OBJECT* o)
{
    return o->prev ? o->prev->next == o : gObjectList == o;
}

int InitObjectPool()
{
    if (gObjectPool) DestroyAllObjects();
    gObjectList = gObjectTail = gFreeObjects = nullptr;
    gObjectCount = 0;
    gNextObjectId = 0;
    gNextNegativeObjectId = 0;
    gObjectPool = new (std::nothrow) WORLD_OBJECT[OBJECT_POOL_SIZE]();
    if (!gObjectPool) return 0;   // no pool: every allocation fails
    for (int i = 0; i < OBJECT_POOL_SIZE; ++i) {
        WORLD_OBJECT& o = gObjectPool[i];
        o.poolIndex = i;
        o.next = i + 1 < OBJECT_POOL_SIZE ? &gObjectPool[i + 1] : nullptr;
    }
    gFreeObjects = &gObjectPool[0];
    return 1;
}

WORLD_OBJECT* AllocObject()
{
    WORLD_OBJECT* o = gFreeObjects;
    if (!o) return nullptr;
    gFreeObjects = o->next;

    o->owner = nullptr;
    o->data = nullptr;
    o->forceField = nullptr;
    o->linkedObject = nullptr;
    o->lights[0] = o->lights[1] = nullptr;
    o->loopSound = nullptr;
    o->onMove = o->onPostCollision = o->onFrame = o->onDraw = nullptr;
    o->onFree = o->onRecord = o->onSpare = nullptr;
    o->followsHost = 0;
    o->cameraFactor = 1.0f;
    o->recordTimer = 0.0f;
    o->lastRecordedPos = {1e6f, 1e6f, 1e6f};
    o->createdMs = gRaceClockMs;
    o->id = gNextObjectId++;
    o->keyAnimation = nullptr;
    o->keyPosIndex = o->keyRotIndex = 0;
    for (COLL_GRID_CELL*& c : o->nearCells) c = nullptr;
    o->cell = -1;
    o->cellPrev = o->cellNext = nullptr;

    o->next = nullptr;
    o->prev = gObjectTail;
    if (gObjectTail) gObjectTail->next = o;
    else gObjectList = o;
    gObjectTail = o;
    gObjectCount++;
    return o;
}

WORLD_OBJECT* CreateObject(const VECTOR3* position, const MATRIX3* orientation, int32_t type,
                           const OBJECT_INIT_RECORD* initRecord)
{
    if (type < 0 || type >= OBJECT_TYPE_COUNT) return nullptr;
    WORLD_OBJECT* o = AllocObject();
    if (!o) return nullptr;

    o->passFlags = OBJECT_PASS_DRAW | OBJECT_PASS_MOVE;
    o->renderFlags = (o->renderFlags & ~OBJECT_RENDER_CREATE_CLEAR) | OBJECT_RENDER_CREATE_SET;
    o->envOffsetU = 0.0f;
    o->envOffsetV = 0.0f;
    o->envScale = 1.0f;
    o->linkedObject = nullptr;
    o->type = type;
    o->envColour = 0x808080;
    o->model = -1;
    o->collisionClass = OBJECT_COLLIDE_NONE;
    o->fieldLevel = 0;
    o->lights[0] = o->lights[1] = nullptr;
    o->forceField = nullptr;
    o->loopSound = nullptr;
    o->onMove = o->onPostCollision = o->onFrame = o->onFree = o->onSpare = nullptr;
    o->onDraw = DrawObjectModel;
    o->followsHost = 0;

    InitRigidBody(&o->body);
    SetBodyPosition(&o->body, position, orientation);

    const OBJECT_TYPE row = gObjectTypes[type];
    o->data = nullptr;
    bool dataFailed = false;
    if (row.dataSize > 0) {
        o->data = std::malloc(size_t(row.dataSize));
        dataFailed = o->data == nullptr;
    }
    // An init is never handed a missing private block, nor a record of a kind
    // its type does not take (a level integer is never a player or a model).
    bool accepted = false;
    try {
        accepted = !dataFailed && row.init && ObjectTypeAcceptsRecord(type, initRecord) && row.init(o, initRecord) != 0;
    } catch (...) {
        DestroyObject(o);   // an init that throws (a car set-up) leaves nothing half made
        throw;
    }
    if (!accepted) {
        DestroyObject(o);
        return nullptr;
    }
    if (o->body.bodyCollide) MoveObjectToListHead(o);
    return o;
}

void DestroyObject(WORLD_OBJECT* o)
{
    if (!o) return;
    // 1. The carried battle star is gone.
    if (gBattleStarObject == o) gBattleStarObject = nullptr;
    // 2.
    if (o->onFree) o->onFree(o);
    // 3. The looping sound stops and its slot is given back.
    StopObjectLoopSound(o);
    // 4. Lights are marked free.
    for (LIGHT*& light : o->lights) {
        if (light) light->flags = 0;
        light = nullptr;
    }
    // 5.
    std::free(o->data);
    o->data = nullptr;
    // 6.
    if (o->forceField) {
        RemoveForceField(o->forceField);
        o->forceField = nullptr;
    }
    // 7. The body's own copies of its collision shape.
    FreeHullSetCopies(&o->body.shape);
    // 8. Out of its grid cell's object list.
    UnlinkObjectFromCell(o);
    // 9.
    o->onDraw = o->onMove = o->onPostCollision = o->onFrame = o->onFree = nullptr;
    o->savedMove = o->savedPostCollision = nullptr;
    // 10. The most recently destroyed record is the next one allocated.
    UnlinkActive(o);
    gObjectCount--;
    o->prev = nullptr;
    o->next = gFreeObjects;
    gFreeObjects = o;
}

void DestroyAllObjects()
{
    while (gObjectList) DestroyObject(gObjectList);
    delete[] gObjectPool;
    gObjectPool = nullptr;
    gObjectList = gObjectTail = gFreeObjects = nullptr;
    gObjectCount = 0;
}

void MoveObjectToListHead(WORLD_OBJECT* o)
{
    if (!o->prev) return;
    UnlinkActive(o);
    o->prev = nullptr;
    o->next = gObjectList;
    if (gObjectList) gObjectList->prev = o;
    else gObjectTail = o;
    gObjectList = o;
}

WORLD_OBJECT* FindObjectById(int32_t id)
{
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->id == id) return o;
    return nullptr;
}

WORLD_OBJECT* FindObjectByTypeAndWord(int32_t type, int32_t word)
{
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == type && o->data && *static_cast<const int32_t*>(o->data) == word) return o;
    return nullptr;
}

void ResetObjectNetSamples(WORLD_OBJECT* o)
{
    for (int i = 0; i < 3; ++i) {
        o->netSampleOrder[i] = i;
        OBJECT_NET_SAMPLE& s = o->netSamples[i];
        s.valid = 0;
        s.position = o->body.pos;
        s.velocity = o->body.vel;
        s.angularVelocity = o->body.angVel;
        s.rotation = o->body.quat;
        s.timeMs = 0;
    }
    o->netSampleCount = 0;
}

// A position that is not a number lies nowhere in the world: it counts as
// outside, so that a car whose body went NaN is put back as a lost car is.
static bool IsOutsideWorldBox(const VECTOR3& p)
{
    const BOUND_BOX& b = gObjectWorldBox;
    if (!(p.x >= b.xmin && p.x <= b.xmax)) return true;
    if (!(p.z >= b.zmin && p.z <= b.zmax)) return true;
    return !(p.y >= b.ymin && p.y <= b.ymax);
}

void RunObjectFramePass()
{
    WORLD_OBJECT* next = nullptr;
    for (WORLD_OBJECT* o = gObjectList; o; o = next) {
        next = o->next;
        const int32_t id = o->id;
        if (o->onFrame) {
            o->onFrame(o);
            // Destroyed by its own handler (the record may even be a new object by now).
            if (!IsOnActiveList(o) || o->id != id) continue;
        }
        if (!IsOutsideWorldBox(o->body.pos)) continue;
        if (o->type == OBJECT_TYPE_CAR_BODY) {
            if (!o->owner) continue;
            // A body that is not finite cannot wait for its driver's button
            // (a local player's controls never carry it): it is put back now.
            const VECTOR3& p = o->body.pos;
            if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) RepositionCarOnTrack(o->owner);
            else o->owner->controls.buttons |= CONTROL_REPOSITION;
        } else {
            DestroyObject(o);
        }
    }
}
