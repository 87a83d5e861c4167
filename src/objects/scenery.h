// Animated scenery: six object types that never collide and never move by
// physics, only turn, bob or rock about where the level placed them.
//   row 0  spinning barrel   rolls about its right axis at p0 x 2^-15 turns a tick
//   row 8  boat (21 + p0)    bobs 15 units and rocks on two axes, periods of its own
//   row 10 radar             sweeps upright with a blue and a red spot light
//   row 11 balloon           floats 16 units up and down
//   row 12 rocking horse     rocks and creaks (sound 437) twice a swing
//   row 17 spaceman          tumbles by a fixed turn every frame
// Barrel, boat and balloon animate only while drawn; the horse creaks drawn or
// not but rocks only while drawn; the radar and the spaceman always run. The
// boats' periods and the balloon's and horse's phases come from the
// presentation stream: none of it touches the simulation.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_BARREL = 0;
constexpr int32_t OBJECT_TYPE_BOAT = 8;
constexpr int32_t OBJECT_TYPE_RADAR = 10;
constexpr int32_t OBJECT_TYPE_BALLOON = 11;
constexpr int32_t OBJECT_TYPE_ROCKING_HORSE = 12;
constexpr int32_t OBJECT_TYPE_SPACEMAN = 17;

constexpr int32_t BOAT_MODEL_COUNT = 2;   // p0 0 or 1: stock models 21 and 22
constexpr int32_t ROCKING_HORSE_CREAK_SOUND = 437;
constexpr int32_t ROCKING_HORSE_FORWARD_HZ = 22050;
constexpr int32_t ROCKING_HORSE_BACK_HZ = 20000;

struct BARREL {
    float spinRate;            // turns per tick
};

struct BOAT {
    float baseY;               // the placed height
    float rollTime, rollPeriod;     // seconds; period 4..6
    float bobTime, bobPeriod;       // period 2..3
    float pitchTime, pitchPeriod;   // period 4..6
    float spare;
    MATRIX3 baseOrientation;   // the placed orientation
};
static_assert(sizeof(BOAT) == 68, "a boat's private data is 68 bytes");

struct RADAR {
    float sweepTime;           // seconds of game time
};

struct BALLOON {
    float floatTime;           // seconds, from a random start
    float baseY;
};

struct ROCKING_HORSE {
    float creakLatch;          // +0.01: the next creak is forward, -0.01: back
    float rockPhase;           // radians
    MATRIX3 baseOrientation;
};
static_assert(sizeof(ROCKING_HORSE) == 44, "a rocking horse's private data is 44 bytes");

// Inits: 1, or 0 when the model cannot be had.
int InitBarrel(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitBoat(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitRadar(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitBalloon(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitRockingHorse(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitSpaceman(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);

void BarrelFrame(WORLD_OBJECT* object);
void BoatFrame(WORLD_OBJECT* object);
void RadarFrame(WORLD_OBJECT* object);
void BalloonFrame(WORLD_OBJECT* object);
void RockingHorseFrame(WORLD_OBJECT* object);
void SpacemanFrame(WORLD_OBJECT* object);
