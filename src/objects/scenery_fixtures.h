// Small objects that dress a level, each placed by the level file with four
// i32 parameters:
//   32 marker           kept with the creation defaults; no model, draws nothing
//   49 sound emitter    a level sound looping at the object, or once every 10..30 s
//   54 flame light      model 65 with a flickering warm light and a double glow above it
//   56 moving platform  model 66 sliding 400 units back and forth on a 3 s cycle of
//                       the wall clock, carrying the cars on it through its velocity
//   65 hanging lamp     model 78 hanging along the wobbling gravity, its glow below it
//   72 refused type     its init refuses; the level load carries on
// (The object spawner, row 42, is in objects/object_spawner.h.)
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_MARKER = 32;
constexpr int32_t OBJECT_TYPE_SOUND_EMITTER = 49;
constexpr int32_t OBJECT_TYPE_FLAME_LIGHT = 54;
constexpr int32_t OBJECT_TYPE_MOVING_PLATFORM = 56;
constexpr int32_t OBJECT_TYPE_HANGING_LAMP = 65;
constexpr int32_t OBJECT_TYPE_REFUSED = 72;

// --- Moving platform -----------------------------------------------------------

constexpr float PLATFORM_TRAVEL = 400.0f;          // units from home to the far end
constexpr uint32_t PLATFORM_CYCLE_MS = 3000;       // home, far end, home
constexpr int32_t PLATFORM_FAR_END_SOUND = 406;
constexpr int32_t PLATFORM_HOME_SOUND = 407;

struct PLATFORM_DATA {
    int32_t direction;         // first parameter: non-zero slides along +right, zero along -right
    float previousPhase;       // phase of the previous step
    float phase;               // 0 <= phase < 2: out while below 1, back from 1
    VECTOR3 home;              // the placement; one end of the travel
    uint32_t frameWallMs;      // the wall clock of the frame whose steps are running
    uint32_t stepInFrame;      // steps of this platform already run in that frame
};

// Refused (0) without model 66; otherwise an immovable body of the model's
// collision polygons.
int InitPlatform(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Every physics step: the place from the wall clock alone, the polygons moved
// with it and the velocity set from the move, so that cars standing on it are
// carried. The wall clock moves once a frame; the steps of a frame take the
// times 8 ms apart that end at it, so that each step moves the platform as far
// and a car on it is carried evenly rather than in jerks.
void MovePlatform(WORLD_OBJECT* object);
// The model drawn a little aside against the view's camera x.
void DrawPlatform(WORLD_OBJECT* object);
// The platform's offset from home along its right axis at a wall-clock time.
float PlatformOffset(const PLATFORM_DATA* platform, uint32_t wallTimeMs);
// The wall-clock time of the platform's step now running: gWallTimeMs less
// 8 ms for each step of this frame still to come (never below 0).
uint32_t PlatformStepTime(PLATFORM_DATA* platform);

// --- Flame light and hanging lamp ---------------------------------------------

struct FLAME_DATA {
    float intensity;           // 0..1; 0.5 at init, and for good without a light
};

// Refused (0) without model 65; takes a light when one is free.
int InitFlameLight(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Once a frame: the intensity drifts toward 0.5 and flickers at random, and the
// light's reach (600..1400) and colour follow it.
void UpdateFlameLight(WORLD_OBJECT* object);
// The model, then two glows 40 units above it as bright as the flame.
void DrawFlameLight(WORLD_OBJECT* object);

// Refused (0) without model 78; takes a steady light when one is free.
int InitHangingLamp(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Once a frame: up along the current gravity, look the world z made perpendicular to it.
void UpdateHangingLamp(WORLD_OBJECT* object);
// The model, then one glow 80 units along the current gravity.
void DrawHangingLamp(WORLD_OBJECT* object);
// Where the hanging lamp's glow sits: 80 units from its origin along the gravity.
VECTOR3 HangingLampGlowPoint(const WORLD_OBJECT* object);

// --- Sound emitter -------------------------------------------------------------

constexpr int32_t LEVEL_SOUND_ID_COUNT = 40;
// The stock levels' emitter sounds by first parameter; the sound played is the value + 42.
extern const int32_t LEVEL_SOUND_IDS[LEVEL_SOUND_ID_COUNT];

struct SOUND_EMITTER_DATA {
    int32_t sound;             // the sound number played
    int32_t playing;           // 1 while the random mode's sound plays
    float delay;               // seconds until the next play
};

// The sound of first parameter n: LEVEL_SOUND_IDS[n] + 42, or 200 + n on level
// index 20 and above; -1 for an index out of range (0..39, 0..47 there).
int32_t SoundEmitterSound(int32_t n, int32_t levelIndex);
// Third parameter 0: the sound loops at the object from the start; otherwise
// it plays once at random intervals. Refused (0) for a bad sound index.
int InitSoundEmitter(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Once a frame in the random mode: wait, play once to the end, wait 10..30 s.
void UpdateSoundEmitter(WORLD_OBJECT* object);

// --- Marker and refused type ---------------------------------------------------

int InitMarker(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);        // 1
int InitRefusedType(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);   // 0
