// The two weapons thrown as free bodies: the water bomb (object type 21) and
// the ball (type 25). Both are spheres that the physics step moves and
// collides like any other body; their own code only ages them, listens to
// their impacts and draws them.
//
// The water bomb is lobbed forward and bursts on a hard floor landing, on
// touching another body or at 30 s: a splash where it lands and a push on
// every car within 700 units, the firing car included. Walls wear it down but
// never burst it. Its life and the lever of the push come from the gameplay
// stream.
//
// The ball is dropped behind the car, swells to full size in half a second,
// rolls for 30 s with a rolling sound that follows its speed and shrinks away
// in its last second.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "physics/collision_file_format.h"

struct WORLD_OBJECT;
struct OBJECT_INIT_RECORD;

constexpr int32_t WATER_BOMB_MODEL = 40;   // stock model rows
constexpr int32_t BALL_MODEL = 39;

constexpr float WATER_BOMB_LIFETIME = 30.0f;
constexpr float WATER_BOMB_REACH = 700.0f;

struct WATER_BOMB {
    float age;        // seconds since the launch
    float life;       // strength left; the bomb bursts below 0
    float wobble;     // horizontal scale of the drawn balloon
    float squash;     // vertical scale, 2 - wobble
};

struct BALL {
    float age;        // seconds since the drop
    float radius;     // current collision and drawing radius
    HULL_SPHERE sphere;   // the ball's own collision sphere in body axes: its radius changes
};

// The body of a thrown sphere: its material and one sphere of the caller's
// (kept alive by the caller), copied into the world at the object's pose.
struct THROWN_BODY {
    float mass;
    float grip;
    float kineticFriction;
};
// 0 when the world copies of the sphere cannot be made.
int SetThrownBody(WORLD_OBJECT* object, const THROWN_BODY& material, HULL_SPHERE* sphere);

// Record {player, 0}; the object stands at the firing car's body pose.
int InitWaterBomb(WORLD_OBJECT* bomb, const OBJECT_INIT_RECORD* record);
void UpdateWaterBomb(WORLD_OBJECT* bomb);
void DrawWaterBomb(WORLD_OBJECT* bomb);
// The burst at the bomb's last contact plane: the sound, the splash (not while
// a replay state is applied), the push on the cars near it; then it goes.
void BurstWaterBomb(WORLD_OBJECT* bomb);

int InitBall(WORLD_OBJECT* ball, const OBJECT_INIT_RECORD* record);
void UpdateBall(WORLD_OBJECT* ball);
void DrawBall(WORLD_OBJECT* ball);
// The ball's radius at an age: 4 growing to 64 in the first half second, 64,
// shrinking back to 4 in the last second of 30.
float BallRadiusAt(float age);
