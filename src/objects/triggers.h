// The level's triggers: oriented boxes from the level's trigger file (".tri",
// level/trigger_file_format.h) that call the handler of their kind with any
// car whose body position lies inside them, once per race frame.
//
// Kinds (rows of gTriggerKinds): 0 piano keys (objects/piano.h), 1 split-time
// gate, 2 message gate (local players only, both), 3 camera-node choice and 5
// camera factor (registered by the camera code), 6 release of object
// spawners (object type 42), 8 a request to put the car back on the track;
// 4 and 7 have no handler. A handler gets the player, the call state, the
// trigger's parameter and its three slabs.
//
// Triggers draw no random numbers. Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct PLAYER_SLOT;

constexpr int32_t TRIGGER_KIND_COUNT = 9;

// Call state bits.
constexpr int32_t TRIGGER_FIRST_SINCE_LOAD = 0x1;   // the trigger's first call since the level loaded
constexpr int32_t TRIGGER_FIRST_IN_FRAME = 0x2;     // its first call in the current frame

using TRIGGER_HANDLER = void (*)(PLAYER_SLOT* player, int32_t state, int32_t parameter, const PLANE* slabs);

struct TRIGGER_KIND {
    TRIGGER_HANDLER handler;   // null: triggers of the kind are never tested
    int32_t localOnly;         // only local human players (PLAYER_LOCAL) are tested
};

struct TRIGGER {
    int32_t firstCall;         // 1 until the first call since loading
    int32_t lastFrame;         // gFrameCounter of the last call; the counter - 1 after loading
    int32_t kind;
    int32_t parameter;
    int32_t localOnly;
    VECTOR3 halfSizes;
    PLANE slabs[3];            // axis and -(axis . centre): inside when |axis . p + d| <= half
    TRIGGER_HANDLER handler;   // from the kind table when loaded
};

extern TRIGGER_KIND gTriggerKinds[TRIGGER_KIND_COUNT];
extern TRIGGER* gTriggers;
extern int32_t gTriggerCount;

// Installs a kind's handler for the triggers loaded after it. False for a
// kind outside 0..8.
bool RegisterTriggerKind(int32_t kind, TRIGGER_HANDLER handler, int32_t localOnly);

// Reads a trigger file over the level's triggers. A missing file leaves the
// level without any. A count beyond the file or a short record throws the
// asset error "Truncated trigger file <path>" and leaves none; a failed
// allocation throws "Can't alloc memory for triggers!".
void LoadTriggers(const char* path);
void FreeTriggers();
// Once per race frame after the physics steps: each trigger with a handler,
// in file order, against each active player in list order.
void UpdateTriggers();

// The handlers of kinds 1, 2, 6 and 8 (the piano's is in objects/piano.h).
// Split-time gate, Time Trial only: parameter -1 shows the lap against the
// stored ghost's; 0..9, when it is the car's next split, records the split
// (against the ghost's when there is one) and moves on.
void TriggerSplitGate(PLAYER_SLOT* player, int32_t state, int32_t parameter, const PLANE* slabs);
// Message gate: parameter = sequence x 65536 + message id. When the sequence
// is the car's next message index, the id (other than 11) becomes the shown
// sign and the index moves on.
void TriggerMessageGate(PLAYER_SLOT* player, int32_t state, int32_t parameter, const PLANE* slabs);
// On the trigger's first call since load: the first spawner whose id is the
// parameter makes one object of its type at its pose, launched along its
// look axis at 50 x its launch speed when that is positive.
void TriggerSpawnerRelease(PLAYER_SLOT* player, int32_t state, int32_t parameter, const PLANE* slabs);
// The car is asked to be put back on the track (CONTROL_REPOSITION).
void TriggerResetRequest(PLAYER_SLOT* player, int32_t state, int32_t parameter, const PLANE* slabs);
