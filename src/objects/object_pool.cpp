#include "objects/world_object.h"

#include <memory>

#include "physics/collision_grid.h"

WORLD_OBJECT* gObjectList = nullptr;
WORLD_OBJECT* gFreeObjects = nullptr;
int32_t gObjectCount = 0;

static std::unique_ptr<WORLD_OBJECT[]> gObjectPool;
static WORLD_OBJECT* gObjectTail = nullptr;
static int32_t gNextObjectId = 0;

int InitObjectPool()
{
    gObjectPool = std::make_unique<WORLD_OBJECT[]>(OBJECT_POOL_SIZE);
    for (int i = 0; i < OBJECT_POOL_SIZE; ++i) {
        WORLD_OBJECT& o = gObjectPool[i];
        o.poolIndex = i;
        o.prev = i > 0 ? &gObjectPool[i - 1] : nullptr;
        o.next = i + 1 < OBJECT_POOL_SIZE ? &gObjectPool[i + 1] : nullptr;
    }
    gFreeObjects = &gObjectPool[0];
    gObjectList = gObjectTail = nullptr;
    gObjectCount = 0;
    gNextObjectId = 0;
    return 1;
}

WORLD_OBJECT* AllocObject()
{
    WORLD_OBJECT* o = gFreeObjects;
    if (!o) return nullptr;
    gFreeObjects = o->next;
    if (gFreeObjects) gFreeObjects->prev = nullptr;
    o->customAnimation = nullptr;
    o->owner = nullptr;
    o->collisionClass = 0;
    o->onMove = o->onPostCollision = o->onFrame = o->onDraw = o->onFree = o->onRecord = nullptr;
    o->savedMove = o->savedPostCollision = nullptr;
    o->followsHost = 0;
    for (COLL_GRID_CELL*& c : o->nearCells) c = nullptr;
    o->cell = -1;
    o->cellPrev = o->cellNext = nullptr;
    o->id = gNextObjectId++;
    o->next = nullptr;
    o->prev = gObjectTail;
    if (gObjectTail) gObjectTail->next = o;
    else gObjectList = o;
    gObjectTail = o;
    gObjectCount++;
    return o;
}

static void UnlinkActive(WORLD_OBJECT* o)
{
    if (o->prev) o->prev->next = o->next;
    else gObjectList = o->next;
    if (o->next) o->next->prev = o->prev;
    else gObjectTail = o->prev;
}

void DestroyObject(WORLD_OBJECT* o)
{
    if (o->onFree) o->onFree(o);
    FreeHullSetCopies(&o->body.shape);
    UnlinkObjectFromCell(o);
    o->onMove = o->onPostCollision = o->onFrame = o->onDraw = o->onFree = o->onRecord = nullptr;
    o->savedMove = o->savedPostCollision = nullptr;
    UnlinkActive(o);
    gObjectCount--;
    o->prev = nullptr;
    o->next = gFreeObjects;
    if (gFreeObjects) gFreeObjects->prev = o;
    gFreeObjects = o;
}

void DestroyAllObjects()
{
    while (gObjectList) DestroyObject(gObjectList);
    gObjectPool.reset();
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
