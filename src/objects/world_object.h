// The level object record and its pool of 1024: a free list and one active
// list (gObjectList), behaviour through the handlers in the record. Only the
// fields that the code built so far uses are here.
#pragma once
#include <cstdint>

#include "physics/rigid_body.h"

struct CUSTOM_ANIMATION_INSTANCE;
struct PLAYER_SLOT;
struct COLL_GRID_CELL;

constexpr int OBJECT_POOL_SIZE = 1024;

// passFlags
constexpr uint32_t OBJECT_PASS_DRAW = 0x1;   // the draw pass calls onDraw
constexpr uint32_t OBJECT_PASS_MOVE = 0x2;   // the movement pass calls onMove

struct WORLD_OBJECT;
using OBJECT_HANDLER = void (*)(WORLD_OBJECT* object);

struct WORLD_OBJECT {
    RIGID_BODY body;           // position and orientation are the body's
    int32_t type;              // row of the object-type table; 76 custom animated; -1 car body
    int32_t poolIndex;
    uint32_t passFlags;
    uint32_t renderFlags;      // 0x80: drawn since the last physics step
    PLAYER_SLOT* owner;        // a car body's slot, the player who fired a weapon; null for none
    int32_t id;
    int32_t collisionClass;    // 0 none, 1 body, 2 car
    int32_t privateData[4];    // type 46 (frontend car): the car id it shows first
    CUSTOM_ANIMATION_INSTANCE* customAnimation;   // type 76
    OBJECT_HANDLER onMove;             // once per physics step
    OBJECT_HANDLER onPostCollision;    // once per physics step, after the collision pass
    OBJECT_HANDLER onFrame;            // once per frame
    OBJECT_HANDLER onDraw;
    OBJECT_HANDLER onFree;
    OBJECT_HANDLER onRecord;           // replay recorder, once per step while recording
    uint32_t followsHost;              // 1: on an online client the pose follows the host's samples
    OBJECT_HANDLER savedMove;          // onMove kept aside while the body rests or its player is held
    OBJECT_HANDLER savedPostCollision; // onPostCollision kept aside likewise
    WORLD_OBJECT* prev;
    WORLD_OBJECT* next;
    COLL_GRID_CELL* nearCells[4];      // up to four grid cells around the object, null-terminated
    int32_t cell;                      // the grid cell whose object list holds the object; -1 none
    WORLD_OBJECT* cellPrev;            // links of that list
    WORLD_OBJECT* cellNext;
};

extern WORLD_OBJECT* gObjectList;    // head of the active list
extern WORLD_OBJECT* gFreeObjects;   // head of the free list
extern int32_t gObjectCount;         // active objects

// Allocates the pool and threads every record onto the free list in pool
// order; empties the active list. Returns 1.
int InitObjectPool();
// Takes the head of the free list and appends it at the tail of the active
// list, handlers and links reset. Null when the pool is full (or not made).
WORLD_OBJECT* AllocObject();
// Calls onFree, clears the handlers, unlinks the object and pushes it at the
// head of the free list.
void DestroyObject(WORLD_OBJECT* object);
// Destroys every active object in list order and releases the pool.
void DestroyAllObjects();
// Relinks the object as the head of the active list.
void MoveObjectToListHead(WORLD_OBJECT* object);
