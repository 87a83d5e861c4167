// The car auras: four object types that show an effect as a glowing shell
// round a car (objects/car_shell.h). The object never moves; its shell is
// drawn on the owner's car every view.
//
//   type  aura           made by                         on          lasts
//   22    electro pulse  weapon 5                        the firer   10 s
//   27    turbo          weapon 8                        the firer   10 s
//   28    zap            the electro pulse, global pulse the stunned the stun
//   35    bomb glow      the bomb (objects/bomb.h)       the carrier 1 s
//
// The electro pulse zaps every other car within 384 units in sight of its
// owner: an idle car (stun -3) is stunned for 3 s and gets a zap; a car
// already stunned or recovering is only a victim (a bolt joins it to the
// owner). The turbo doubles the top speed and lets it fall back to the base
// over its 10 s, with grip 2 and downforce 4, then gives the car its
// CAR_INFO values back; fired while stunned it only ends the stun. Every aura
// ends when its owner's slot empties (player type 0).
//
// Inits take the record {player} and return 0 when the block cannot be had.
// Spins, light flicker and bolt sparks draw from ks::gPresentationRandom.
// Main thread only.
#pragma once
#include <cstdint>

#include "objects/car_shell.h"
#include "platform/maths.h"

struct WORLD_OBJECT;
struct OBJECT_INIT_RECORD;
struct PLAYER_SLOT;
struct SOUND_SLOT;

constexpr int32_t OBJECT_TYPE_ELECTRO_PULSE = 22;
constexpr int32_t OBJECT_TYPE_TURBO = 27;
constexpr int32_t OBJECT_TYPE_ZAP = 28;
constexpr int32_t OBJECT_TYPE_BOMB_GLOW = 35;

constexpr float ELECTRO_PULSE_REACH = 384.0f;     // squared 147456
constexpr float ELECTRO_PULSE_LIFETIME = 10.0f;
constexpr float ELECTRO_STUN = 3.0f;
constexpr float STUN_IDLE = -3.0f;
constexpr float TURBO_DURATION = 10.0f;
constexpr int32_t ELECTRO_MAX_VICTIMS = 30;       // one per player slot

struct ELECTRO_PULSE {
    float age;
    CAR_SHELL shell;
    int32_t victimCount;                          // victims of this frame
    VECTOR3 victimPoints[ELECTRO_MAX_VICTIMS];    // bolt ends in the victims' body frames (0)
    VECTOR3 carrierPoints[ELECTRO_MAX_VICTIMS];   // bolt starts in the owner's body frame (0)
    PLAYER_SLOT* victims[ELECTRO_MAX_VICTIMS];
    SOUND_SLOT* zapSound;                         // looping while there is a victim; null otherwise
};

struct TURBO {
    float age;
    float duration;
    CAR_SHELL shell;
};

struct ZAP {
    CAR_SHELL shell;
};

struct BOMB_GLOW {
    float timer;
    CAR_SHELL shell;
};

int InitElectroPulse(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitTurbo(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitZap(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitBombGlow(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);

// onFrame handlers. Each may destroy its object.
void UpdateElectroPulse(WORLD_OBJECT* object);
void AnimateTurboEffect(WORLD_OBJECT* object);
void AnimateZapEffect(WORLD_OBJECT* object);
void AnimateBombGlow(WORLD_OBJECT* object);
// The electro pulse's shell alone (swirl by gFrameDt and grey), without its
// light, sound, age or victims: what a replay shows of it.
void AnimateElectroPulseShell(WORLD_OBJECT* object);
// The turbo's onMove, every physics step: the boost, and at its end the
// car's own values back.
void StepTurbo(WORLD_OBJECT* object);
// onDraw: the electro pulse's shell and bolts; the other three's shell.
void DrawElectroPulse(WORLD_OBJECT* object);
void DrawCarShell(WORLD_OBJECT* object);

// The shells' grey levels (0..255).
int32_t ElectroPulseGrey(float age);
int32_t TurboGrey(float age, float duration);
int32_t ZapGrey(float stunTime);
int32_t BombGlowGrey(float timer);

// The car's own looping sound for an effect on it (22050 Hz, volume 127,
// following the car body) into the object's loopSound; a plain looping sound
// when the car has no engine sound.
void StartCarEffectLoop(WORLD_OBJECT* object, PLAYER_SLOT* player, int32_t sound);
