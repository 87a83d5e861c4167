// The level object record and its pool of 1024. Every prop, weapon in flight,
// effect, piece of scenery and car body is a WORLD_OBJECT on one intrusive
// active list (gObjectList), driven by the handlers stored in the record; the
// kind of an object is a row of the object-type table (objects/object_types.h).
//
// Passes over the active list read an object's successor before calling its
// handler, so any handler may destroy its own object.
#pragma once
#include <cstdint>

#include "physics/rigid_body.h"

struct PLAYER_SLOT;
struct FORCE_FIELD;
struct LIGHT;
struct SOUND_SLOT;
struct KEY_ANIMATION;
struct COLL_GRID_CELL;
struct MODEL;

constexpr int OBJECT_POOL_SIZE = 1024;

// passFlags
constexpr uint32_t OBJECT_PASS_DRAW = 0x1;   // the draw pass calls onDraw
constexpr uint32_t OBJECT_PASS_MOVE = 0x2;   // the movement pass calls onMove

// renderFlags: CreateObject clears 0x516 and sets 0x269; bit 7 means the model
// was drawn in a view since the last physics step.
constexpr uint32_t OBJECT_RENDER_CREATE_CLEAR = 0x516;
constexpr uint32_t OBJECT_RENDER_CREATE_SET = 0x269;
constexpr uint32_t OBJECT_RENDER_DRAWN = 0x80;

// collisionClass
constexpr int32_t OBJECT_COLLIDE_NONE = 0;
constexpr int32_t OBJECT_COLLIDE_BODY = 1;
constexpr int32_t OBJECT_COLLIDE_CAR = 2;

constexpr int32_t OBJECT_TYPE_CAR_BODY = -1;

struct WORLD_OBJECT;
using OBJECT_HANDLER = void (*)(WORLD_OBJECT* object);

// One pose sample of a replicated object, as received from the host.
struct OBJECT_NET_SAMPLE {
    int32_t valid;
    VECTOR3 position;
    VECTOR3 velocity;
    VECTOR3 angularVelocity;
    QUAT rotation;
    uint32_t timeMs;
};

struct WORLD_OBJECT {
    RIGID_BODY body;                 // position and orientation are the body's
    int32_t type;                    // row of gObjectTypes; 76 custom animated; -1 car body
    int32_t poolIndex;               // set once when the pool is made
    uint32_t passFlags;
    uint32_t renderFlags;
    float envOffsetU;
    float envOffsetV;
    float envScale;
    PLAYER_SLOT* owner;              // the car's slot, the player who fired a weapon
    WORLD_OBJECT* linkedObject;      // partner of types that pair objects
    float cameraFactor;              // car body: the follow cameras' distance factor
    int32_t id;                      // unique within a race; replays and peers name objects by it
    float recordTimer;               // seconds since the last recorded position event
    VECTOR3 lastRecordedPos;
    VECTOR3 netTargetPos;            // interpolation target of a remote object
    QUAT netTargetQuat;
    uint32_t envColour;              // 0xRRGGBB
    int32_t model;                   // slot of gObjectModels, -1 none
    int32_t collisionClass;          // OBJECT_COLLIDE_*
    int32_t fieldLevel;              // field response level: only fields of this level and below act on it
    FORCE_FIELD* forceField;         // owned
    LIGHT* lights[2];                // marked, not owned
    SOUND_SLOT* loopSound;           // owned
    void* data;                      // private data of the type, owned
    OBJECT_HANDLER onMove;           // every physics step
    OBJECT_HANDLER onPostCollision;  // every physics step, after the collisions
    OBJECT_HANDLER onFrame;          // once per frame
    OBJECT_HANDLER onDraw;           // once per view
    OBJECT_HANDLER onFree;           // on destruction
    OBJECT_HANDLER onRecord;         // every physics step while a replay records
    OBJECT_HANDLER onSpare;          // never called
    OBJECT_NET_SAMPLE netSamples[3];
    uint32_t followsHost;            // 1: on an online client the pose follows the host's samples
    int32_t netSampleOrder[3];       // oldest, middle, newest
    int32_t netSampleCount;          // 0..3
    OBJECT_HANDLER savedMove;        // kept aside while the body rests or its player is held
    OBJECT_HANDLER savedPostCollision;
    const KEY_ANIMATION* keyAnimation;   // front-end keyframe animation, null none
    uint32_t createdMs;              // gRaceClockMs when the record was taken
    int32_t keyPosIndex;
    int32_t keyRotIndex;
    WORLD_OBJECT* prev;              // active or free list
    WORLD_OBJECT* next;
    COLL_GRID_CELL* nearCells[4];    // null-terminated
    int32_t cell;                    // grid cell whose object list holds the object, -1 none
    WORLD_OBJECT* cellPrev;
    WORLD_OBJECT* cellNext;
};

// The init record a creator hands to a type's init. On 64 bits one pointer
// cannot carry both a level record and a {player, word} pair, so the record is
// tagged: a type reads only the kind it takes, and a type that takes a player
// or a model refuses any other kind (objects/object_types.h).
enum OBJECT_RECORD_KIND : int32_t {
    OBJECT_RECORD_NONE = 0,     // the creator passes nothing
    OBJECT_RECORD_LEVEL = 1,    // the four i32 parameters of a level file's object record
    OBJECT_RECORD_PLAYER = 2,   // {player (may be null), second word}: weapons and effects
    OBJECT_RECORD_MODEL = 3,    // a loaded model: the shattering model
};

struct OBJECT_INIT_RECORD {
    OBJECT_RECORD_KIND kind;
    int32_t params[4];          // level: p0..p3
    PLAYER_SLOT* player;        // player: the firing player
    int32_t word;               // player: the second word
    MODEL* model;               // model
};

OBJECT_INIT_RECORD LevelObjectRecord(int32_t p0, int32_t p1, int32_t p2, int32_t p3);
OBJECT_INIT_RECORD PlayerObjectRecord(PLAYER_SLOT* player, int32_t word);
OBJECT_INIT_RECORD ModelObjectRecord(MODEL* model);
// Parameter i (0..3) of a level record; 0 for any other record or none.
int32_t ObjectRecordParam(const OBJECT_INIT_RECORD* record, int i);

// --- Pool state ---------------------------------------------------------------

extern WORLD_OBJECT* gObjectPool;    // the 1024 records; null between levels
extern WORLD_OBJECT* gObjectList;    // head of the active list
extern WORLD_OBJECT* gObjectTail;
extern int32_t gObjectCount;         // active objects
extern WORLD_OBJECT* gFreeObjects;   // head of the free list
extern int32_t gNextObjectId;        // the id of the next allocation
extern int32_t gNextNegativeObjectId;   // -1, -2, ... for types that keep clear of gNextObjectId
extern BOUND_BOX gObjectWorldBox;    // objects outside it are removed by the per-frame pass

// Allocates the pool zero-filled and threads the records onto the free list in
// pool order with their poolIndex; empties the active list and both id
// counters. Returns 1, or 0 (no pool) when the allocation fails.
int InitObjectPool();
// Takes the head of the free list and appends it at the tail of the active
// list, with the reset fields of a fresh record. Null when the pool is full.
WORLD_OBJECT* AllocObject();
// Makes an object of a type at a pose: the creation defaults, the type's
// private data and init. Null for a type outside 0..73, a full pool, or a
// refused init (the half-made object is destroyed, onFree included).
WORLD_OBJECT* CreateObject(const VECTOR3* position, const MATRIX3* orientation, int32_t type,
                           const OBJECT_INIT_RECORD* initRecord);
// Frees everything the object owns, in a fixed order, and puts the record at
// the head of the free list. Any code may call it, the object's own handlers too.
void DestroyObject(WORLD_OBJECT* object);
// Destroys every active object in list order and releases the pool.
void DestroyAllObjects();
// Relinks the object as the head of the active list.
void MoveObjectToListHead(WORLD_OBJECT* object);
// The first active object from the head with this id, or null.
WORLD_OBJECT* FindObjectById(int32_t id);
// The first object in the list of that type whose private data begins with
// the 32-bit word; null when none.
WORLD_OBJECT* FindObjectByTypeAndWord(int32_t type, int32_t word);
// Sample order 0, 1, 2, no valid sample, each sample the body's current pose.
void ResetObjectNetSamples(WORLD_OBJECT* object);
// The per-frame pass: every active object's onFrame, then, while it is still
// active, the world-box test (x, then z, then y; strictly outside destroys it,
// a car body instead asks for its car to be put back on the track).
void RunObjectFramePass();
