// The water-spraying objects of a level: the sprinkler (row 40), whose head
// turns slowly and swings back and forth, spraying while it swings one way and
// clicking as it turns back; the hose (row 41), linked to a sprinkler by
// number, which lowers that sprinkler's pressure while anything touches it;
// and the spray jet (row 71), an invisible emitter that throws water in a
// fixed world direction while it is in view.
//
// The sprinkler and the hose are immovable bodies of collision polygons. A
// hose names its sprinkler by object id and looks it up before each use, so a
// touch after the sprinkler is gone changes nothing. Sparks and the starting
// phase draw from the presentation random stream. Main thread only.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_SPRINKLER = 40;
constexpr int32_t OBJECT_TYPE_SPRAY_JET = 71;

constexpr int32_t SPRINKLER_BASE_MODEL = 44, SPRINKLER_HEAD_MODEL = 45, SPRINKLER_HOSE_MODEL = 46;
// The stock level with index 3 has sprinkler models of its own.
constexpr int32_t SPRINKLER_ALT_LEVEL = 3;
constexpr int32_t SPRINKLER_ALT_BASE_MODEL = 82, SPRINKLER_ALT_HEAD_MODEL = 83;
constexpr int32_t SPRINKLER_CLICK_SOUND = 128;
constexpr float SPRINKLER_SWING_RATE = 14.285f;   // radians a second of the swing at full pressure
constexpr float SPRINKLER_LOW_PRESSURE = 0.2f;
constexpr float SPRINKLER_HOSE_HOLD = 0.2f;       // seconds the pressure keeps falling after a touch

struct SPRINKLER_DATA {
    int32_t link;             // link number from the level file
    int32_t soundArmed;       // 1 when the turn-back click may sound
    int32_t baseModel;        // gObjectModels slot, -1 none
    int32_t headModel;
    VECTOR3 headPosition;     // pivot of the head
    MATRIX3 headMatrix;
    float phase;              // turning angle, revolutions
    float previousSwing;      // swing of the previous step, revolutions
    float swingPhase;         // radians
    float pressure;           // 0.2..1
    float pressureTimer;      // seconds since the hose was last touched, capped at 1
};

struct HOSE_DATA {
    int32_t link;
    int32_t linked;           // 1 once a sprinkler of the link was found
    int32_t sprinklerId;      // its object id, looked up before each use
};

struct JET_DATA {
    uint64_t zoneMask;        // visibility-box mask of x -/+ 64, y - 64 .. y + 256, z -/+ 64
    float emitTimer;
};

// Row 40: base and head models, a random starting phase, full pressure, an
// immovable body of the base's polygons. 0 when the base cannot be loaded.
int InitSprinkler(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Every physics step: pressure, turn and swing; the click (sound 128 at
// volume pressure x 127) and, when drawn since the last step, six sparks as
// the head swings back.
void MoveSprinkler(WORLD_OBJECT* object);
void DrawSprinkler(WORLD_OBJECT* object);

// Row 41: model 46 as an immovable body; 0 without it.
int InitHose(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Every physics step until linked: the first sprinkler of the list with the
// hose's link number.
void LinkHoseToSprinkler(WORLD_OBJECT* hose);
// The sprinkler the hose is linked to, while it still exists; else null.
WORLD_OBJECT* FindHoseSprinkler(const WORLD_OBJECT* hose);

// Row 71. Returns 1.
int InitSprayJet(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Every physics step while seen: at most one spark every 0.01 s.
void MoveSprayJet(WORLD_OBJECT* object);
// Draws nothing; marks the jet seen when its zone is shown and its
// 768-unit sphere is in view.
void DrawSprayJet(WORLD_OBJECT* object);
