// The firework (weapons 1 and 2, object type 19): a small rocket with a smoke
// trail that flies for at most 1.2 s, homing on the car the firing player had
// locked, then bursts into sparks with a flash of light and throws the cars
// within 500 units about. A rocket made without a player, or whose launch is
// blocked within 35 units of the car's front, is a dud: it bursts in its
// first physics step where it stands (the podium's plain bursts are such
// rockets). When the firing player or the locked car is the view player, the
// rocket view follows it (race/rocket_view.h).
//
// The locked car is checked every step: once its body is gone or its slot has
// no player the rocket flies on unguided.
//
// The blast's lever arms draw from ks::gGameplayRandom (they change the
// cars' motion); the afterglow's flicker from ks::gPresentationRandom. Main
// thread, physics step.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct WORLD_OBJECT;
struct OBJECT_INIT_RECORD;
struct TRAIL;

constexpr int32_t OBJECT_TYPE_FIREWORK = 19;
constexpr int32_t FIREWORK_STOCK_MODEL = 38;
constexpr int32_t FIREWORK_TEXTURE_PAGE = 85;

constexpr float FIREWORK_FLIGHT = 1.2f;       // the timer at which it bursts
constexpr float FIREWORK_AFTERGLOW = 2.0f;    // the timer at which its light is gone
constexpr float FIREWORK_LAUNCH_CLEARANCE = 35.0f;
constexpr float FIREWORK_PROXIMITY = 100.0f;  // it bursts this close to another car
constexpr float FIREWORK_BLAST_REACH = 500.0f;

// The private data of a type-19 object; the rocket view reads the target
// from its first word.
struct FIREWORK {
    WORLD_OBJECT* target;     // the locked car body; null for an unguided rocket
    int32_t exploded;         // 1 once the burst has happened
    float timer;              // seconds since the launch; 1.2 means it bursts now
    int32_t spare[2];
    TRAIL* trail;             // its smoke, null when none
    float trailTimer;         // seconds since the trail's last point
};

// Row 19's init, record {player (may be null), 0}; refuses only when the
// rocket model cannot be had.
int InitFirework(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// The physics step: flight, trail and proximity; the burst; the afterglow;
// the end. May destroy the object.
void MoveFirework(WORLD_OBJECT* object);

// The blast impulse on a car body offset (dx, dy, dz) from the burst; zero
// beyond 500 units. Closer than 75 units it is as strong as at 75.
VECTOR3 FireworkBlastImpulse(VECTOR3 offset);
// Whether the body is a car body on gPlayerList whose slot holds a player.
bool IsLiveCarBody(const WORLD_OBJECT* body);
