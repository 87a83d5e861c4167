// The collision pass: contact bookkeeping, world handlers, the choice of
// pairs from the grid and the pair handlers.
#include "physics/body_collision.h"

#include <algorithm>
#include <cstring>

#include "level/custom_animations.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_primitives.h"
#include "physics/physics_services.h"
#include "race/session_state.h"
#include "race/split_screen.h"

WorldCollideFn gWorldCollideHandlers[COLLISION_CLASS_COUNT] = {nullptr, CollideBodyWithWorld,
                                                               CollideCarWithWorldHandler};
PairCollideFn gPairCollideHandlers[COLLISION_CLASS_COUNT][COLLISION_CLASS_COUNT] = {
    {nullptr, nullptr, nullptr},
    {nullptr, CollideBodyPair, CollideBodyWithCar},
    {nullptr, CollideCarWithBody, CollideCarPair},
};
uint8_t gCarPairHits[PLAYER_SLOT_COUNT * PLAYER_SLOT_COUNT];

namespace {

inline CAR* OwnerCar(WORLD_OBJECT* o) { return o->owner ? &o->owner->car : nullptr; }

inline bool ValidClass(int32_t c) { return c >= 0 && c < COLLISION_CLASS_COUNT; }

// A moving platform carries what stands on it even when that has no body
// collision of its own (a ghost car, a finished split-screen car).
bool IsAnimatedObject(const WORLD_OBJECT* o)
{
    return std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), o) != gAnimatedObjects.end();
}

// One candidate pair: its handler, and what a touch means beyond the contacts.
void CollidePair(WORLD_OBJECT* q, WORLD_OBJECT* o)
{
    if (!o->body.bodyCollide && !(o->owner && IsAnimatedObject(q))) return;
    if (!ValidClass(o->collisionClass)) return;
    const PairCollideFn handler = gPairCollideHandlers[q->collisionClass][o->collisionClass];
    if (!handler || !handler(q, o)) return;
    q->body.asleep = 0;
    o->body.asleep = 0;
    if (q->type == OBJECT_TYPE_CAR_BODY && o->type == OBJECT_TYPE_CAR_BODY) {
        MarkCarPairHit(q, o);
        return;
    }
    // The sprinkler's spray dies down while something touches its hose.
    if (q->type == OBJECT_TYPE_SPRINKLER_HOSE) TouchSprinklerHose(q);
    if (o->type == OBJECT_TYPE_SPRINKLER_HOSE) TouchSprinklerHose(o);
}

// The candidates of an object with near cells: the objects linked into those
// cells, each pair once (the lower id asks) and never two sleepers.
void CollideWithNearCells(WORLD_OBJECT* q)
{
    for (COLL_GRID_CELL* cell : q->nearCells) {
        if (!cell) break;
        for (WORLD_OBJECT* o = cell->objects; o; o = o->cellNext) {
            if (q->id >= o->id || (q->body.asleep && o->body.asleep)) continue;
            CollidePair(q, o);
        }
    }
}

} // namespace

void CollideObjects()
{
    gCollisionStats.nextBodyContact = 0;
    gCollisionStats.nextWheelContact = 0;
    // Hits are marked by slot index, so every slot's row is cleared, not only
    // those of the race's participants.
    std::memset(gCarPairHits, 0, sizeof gCarPairHits);

    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        RIGID_BODY& b = o->body;
        if (!b.worldCollide && !b.bodyCollide) continue;
        b.contacts = nullptr;
        b.contactCount = 0;
        b.worldContacts = 0;
        b.bodyContacts = 0;
        if (o->collisionClass == OBJECT_COLLIDE_CAR)
            if (CAR* car = OwnerCar(o)) ClearWheelContactList(car);
    }

    for (WORLD_OBJECT* q = gObjectList; q;) {
        WORLD_OBJECT* next = q->next;
        if (ValidClass(q->collisionClass)) {
            if (q->body.worldCollide)
                if (WorldCollideFn handler = gWorldCollideHandlers[q->collisionClass]) handler(q);
            if (q->body.bodyCollide) {
                if (q->nearCells[0]) {
                    CollideWithNearCells(q);
                } else {
                    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
                        if (o != q) CollidePair(q, o);
                }
            }
        }
        q = next;
    }
}

void CollideAllObjects()
{
    CollideObjects();
    for (WORLD_OBJECT* o = gObjectList; o;) {
        WORLD_OBJECT* next = o->next;
        if (o->onPostCollision) o->onPostCollision(o);
        o = next;
    }
}

void CollideBodyWithWorld(WORLD_OBJECT* object)
{
    RIGID_BODY& b = object->body;
    const int32_t home = GridCellIndex(&b.pos);
    if (home < 0 || home >= gCollisionGrid.cellCount) return;
    const COLL_GRID_CELL& cell = gCollisionGrid.cells[home];
    // A real grid's cells are sorted by the polygons' lowest y: once a polygon
    // starts below the body, so do all after it. (The one cell of a 0 x 0 grid
    // is not sorted.)
    const bool sorted = gCollisionGrid.cellsX > 0;
    const BOUND_BOX& box = b.shape.worldBox;
    for (int32_t k = 0; k < cell.count; ++k) {
        // The kept box first: the polygon is read only when it meets the body.
        const COLL_BOX_RECORD& polyBox = CellEntryBox(cell, k);
        if (sorted && polyBox.ymin > box.ymax) break;
        if (!BoxesOverlap(polyBox, box)) continue;
        const COLL_POLY* poly = CellEntryPoly(cell.entries[k]);
        if (!(poly->flags & COLL_POLY_NOT_SOLID)) CollideBodyWithPoly(&b, poly);
    }
}

void CollideCarWithWorldHandler(WORLD_OBJECT* object)
{
    if (CAR* car = OwnerCar(object)) CollideCarWithWorld(car);
}

int32_t CollideBodyPair(WORLD_OBJECT* a, WORLD_OBJECT* b)
{
    if (a->body.asleep && b->body.asleep) return 0;
    if (!BoxesOverlap(a->body.shape.worldBox, b->body.shape.worldBox)) return 0;
    return CollideBodies(&a->body, &b->body) > 0 ? 1 : 0;
}

int32_t CollideCarWithBody(WORLD_OBJECT* carObject, WORLD_OBJECT* body)
{
    CAR* car = OwnerCar(carObject);
    const BOUND_BOX* carBox = car ? GetCarBox(car) : nullptr;
    if (!carBox || !BoxesOverlap(*carBox, body->body.shape.worldBox)) return 0;
    const int32_t n = CollideBodies(&carObject->body, &body->body) + CollideWheelsWithBody(car, &body->body);
    if (n <= 0) return 0;
    carObject->body.restTime = 0.0f;
    carObject->body.timeOffGround = 0.0f;
    return 1;
}

int32_t CollideBodyWithCar(WORLD_OBJECT* body, WORLD_OBJECT* carObject)
{
    return CollideCarWithBody(carObject, body);
}

int32_t CollideCarPair(WORLD_OBJECT* a, WORLD_OBJECT* b)
{
    if (gSplitRaceActive && !gSplitCarCollision) return 0;
    CAR* carA = OwnerCar(a);
    CAR* carB = OwnerCar(b);
    const BOUND_BOX* boxA = carA ? GetCarBox(carA) : nullptr;
    const BOUND_BOX* boxB = carB ? GetCarBox(carB) : nullptr;
    if (!boxA || !boxB || !BoxesOverlap(*boxA, *boxB)) return 0;
    int32_t n;
    if (gSession.physicsMode != PHYSICS_MODE_SIMULATION) {
        n = CollideCarsSimple(carA, carB);
    } else {
        n = CollideBodies(&a->body, &b->body);
        n += CollideWheelsWithBody(carA, &b->body);
        n += CollideWheelsWithBody(carB, &a->body);
        n += CollideCarWheels(carA, carB);
    }
    if (n <= 0) return 0;
    a->body.restTime = b->body.restTime = 0.0f;
    a->body.timeOffGround = b->body.timeOffGround = 0.0f;
    return 1;
}

void MarkCarPairHit(const WORLD_OBJECT* a, const WORLD_OBJECT* b)
{
    if (!a->owner || !b->owner) return;
    const int32_t i = a->owner->index, j = b->owner->index;
    if (i < 0 || i >= PLAYER_SLOT_COUNT || j < 0 || j >= PLAYER_SLOT_COUNT) return;
    gCarPairHits[std::min(i, j) * PLAYER_SLOT_COUNT + std::max(i, j)] |= 1;
}
