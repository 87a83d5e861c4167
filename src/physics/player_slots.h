// The 30 player slots: every car of a race belongs to one. A slot holds the
// car, its control source and per-step controls, and the race state of its
// owner. Its PLAYER_TYPE decides which callbacks drive the car; changing the
// type swaps them. Free slots and active slots are two doubly linked lists
// through the same links; the active list keeps creation order.
//
// Main thread only; the pool is not re-entrant.
#pragma once
#include <cstdint>

#include "ai/ai_services.h"
#include "physics/car_record.h"
#include "platform/maths.h"

struct WORLD_OBJECT;
struct PLAYER_SLOT;

constexpr int PLAYER_SLOT_COUNT = 30;
constexpr int PLAYER_NAME_SIZE = 17;   // the longest name, 16 characters, and its terminator

enum PLAYER_TYPE : int32_t {
    PLAYER_NONE = 0,       // free slot
    PLAYER_LOCAL = 1,      // local human
    PLAYER_REMOTE = 2,     // car of an online peer; its handlers come from the online session
    PLAYER_CPU = 3,        // CPU driver
    PLAYER_GHOST = 4,      // replays a recorded lap, no collisions
    PLAYER_SAMPLED = 5,    // driven by recorded or received control samples
    PLAYER_DEMO = 6,       // frontend demo car with the random driver
    PLAYER_HELD = 7,       // held in place, no per-frame handler
};

// CONTROL_INPUT::buttons (further bits belong to the car controls).
constexpr uint16_t CONTROL_FIRE = 0x10;
constexpr uint16_t CONTROL_FLIP = 0x20;
constexpr uint16_t CONTROL_REPOSITION = 0x40;
constexpr uint16_t CONTROL_HORN = 0x80;
constexpr uint16_t CONTROL_FINISHED = 0x800;

// A slot's controls for one step.
struct CONTROL_INPUT {
    int32_t changed;           // bit 0 steering, bit 1 throttle, bit 2 buttons changed since the last step
    int8_t steer;              // -127..127
    int8_t previousSteer;
    int8_t throttle;           // -127..127
    int8_t previousThrottle;
    uint16_t buttons;
    uint16_t pressed;          // went down this step
    uint16_t held;             // gathered until the consumer clears them
    uint16_t previousButtons;
};

using ReadControlsFn = void (*)(PLAYER_SLOT* slot);
using ApplyControlsFn = void (*)(CONTROL_INPUT* controls, WORLD_OBJECT* body);

struct PLAYER_SLOT {
    int32_t heldWeapon;        // -1 none
    int32_t index;             // 0..29, fixed; the car's skin is texture page 64 + index
    int32_t type;              // PLAYER_TYPE, 0 when free
    PLAYER_SLOT* prev;         // links of the list the slot is on
    PLAYER_SLOT* next;
    int32_t controlSourceKind; // the grid entry's control source: 1 local, 2 none, 5 samples, 6 demo driver
    ReadControlsFn readControls;     // fills `controls` once per step; null for none
    ApplyControlsFn applyControls;   // turns the step's controls into car commands
    CONTROL_INPUT controls;
    WORLD_OBJECT* body;        // the car's body object
    CAR car;
    CAR_MODEL_SET modelSet;    // what the car has loaded (car.modelSet points here)
    AI_DRIVER ai;
    RACE_PROGRESS progress;    // lap progress, race order and car reset (ai/race_progress.h)
    int32_t ammo;              // shots of the held weapon, 0 when none is held, at most 99
    float rouletteTarget;      // the weapon the running roulette will give (drawn by the pickup)
    float rouletteItem;        // the roulette's shown position, 0..11
    float rouletteTime;        // seconds the roulette still turns, 0 none
    int32_t needsLock;         // the held weapon aims at a locked car
    WORLD_OBJECT* lockTarget;  // body of the car the held weapon locks on to, null none
    float lockTime;            // seconds the same target has been held
    int32_t pickupExcluded;    // the car takes no pickup
    uint32_t finishTimeMs;     // race time at the finish, 0 while racing
    int32_t finishPlace;       // 0-based place in gFinishTable
    int32_t ghostGapMs;        // Time Trial: the last lap against the stored ghost's, for the HUD
    float ghostGapShowTime;    // seconds the HUD still shows that gap
    uint32_t battleTimeLeftMs; // Battle Tag: star-holding time still needed, 120000 at creation
    int32_t starHolder;        // Battle Tag: 1 while the car carries the star
    int32_t signIndex;         // row of the HUD's sign table the last message gate raised (11: no sign)
    float signTime;            // the sign's timer: 640 when raised, run down by the HUD at 720 a second
    int32_t onlineLoaded;      // the online session learnt that the player has loaded the race; 0 at creation
    int32_t startBoostMark;    // countdown ms left when the local player first gave throttle, 0 none
    float demoDriverTimer;
    char playerName[PLAYER_NAME_SIZE];   // up to 16 characters, NUL-terminated
    int32_t outOfPlay;         // takes no part in play
    int32_t rosterId;          // online participant id, 0 offline
    int32_t cameraNode;        // camera node triggered in this frame, -1 none
    int32_t previousCameraNode;
};

// One finisher: time 0 marks an empty entry.
struct FINISH_ENTRY {
    uint32_t timeMs;
    PLAYER_SLOT* player;
};

extern PLAYER_SLOT gPlayerSlots[PLAYER_SLOT_COUNT];
extern PLAYER_SLOT* gPlayerList;        // active players in creation order
extern PLAYER_SLOT* gPlayerListTail;
extern PLAYER_SLOT* gFreePlayerSlots;
extern int32_t gPlayerCount;
extern FINISH_ENTRY gFinishTable[PLAYER_SLOT_COUNT];   // by time, empty entries last

// Every slot free (index order), no active player, count 0.
void InitPlayerSlots();
// A player in the first free slot with a new body object at the head of the
// object list; null, changing nothing, when no slot or no object is free. An
// exception from building the car removes the half-made player and passes on.
PLAYER_SLOT* CreatePlayer(int32_t type, int32_t controlSourceKind, int32_t car, const VECTOR3* position,
                          const MATRIX3* orientation);
// Frees the car and its body; the slot goes to the head of the free list.
void RemovePlayer(PLAYER_SLOT* slot);
// Takes an active slot off gPlayerList, mending the list round it; the
// slot's own links and gPlayerCount are the caller's.
void UnlinkPlayerSlot(PLAYER_SLOT* slot);
// Sets the type and the callbacks, handlers and collision class of its row;
// the body's move and post-collision handlers become its defaults.
void SetPlayerType(PLAYER_SLOT* slot, int32_t type);
// Every player but ghosts gets the held move handler; defaults stay.
void HoldAllCars();
// Every player's body gets its default move and post-collision handlers back.
void RestorePlayerHandlers();
// Records a finish at the given race time (0 is taken as 1 ms) in the finish
// table, finishes the last Battle Tag players, posts the finish message and
// turns the view player's camera to the orbit view.
void PlayerFinished(PLAYER_SLOT* slot, uint32_t timeMs);
