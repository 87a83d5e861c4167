// The Battle Tag bot controller: on every physics step of a Battle Tag race
// run here (split-screen, or the host of an online game) it drives each AI
// car as a player would, through its CONTROL_INPUT: star-holder bookkeeping
// and path requests (ai/battle_paths.h), righting and reversing out when
// stuck, path following with a look-ahead aim, pure-pursuit steering and a
// target speed, the obstacle avoidance and driving assists, the throttle with
// hysteresis and the weapon decision. Main thread only; a step without a path
// search allocates nothing.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

struct PLAYER_SLOT;
struct BOT_STATE;
struct RIGID_BODY;

// What a bot is doing, derived from its records (never stored); first match wins.
enum BOT_SITUATION : int32_t {
    BOT_FINISHED,   // not driven
    BOT_RECOVER,    // reversing
    BOT_FLEE,       // carries the star
    BOT_PICKUP,     // the path leads through a pickup
    BOT_CHASE,      // after the carrier
    BOT_STAR,       // to the ready star, or wandering
};
BOT_SITUATION GetBotSituation(const PLAYER_SLOT& player, const BOT_STATE& state);
// "FINISHED", "RECOVER", "FLEE", "PICKUP", "CHASE" or "STAR".
const char* BotSituationLabel(BOT_SITUATION situation);

// A Battle Tag AI car that this peer drives: the game mode is Battle Tag, the
// race is split-screen or hosted here online, and the player type is CPU.
bool IsBattleBot(const PLAYER_SLOT& player);

// The steering byte asking for `steer` (-1..1): cbrt(steer) x 127 towards
// zero, as the car physics takes an AI car's byte back as (byte / 127)^3.
int8_t BotSteeringByte(float steer);

// The throttle byte for a speed `excess` above target after `lastThrottle`:
// BRAKE above 300 over; from BRAKE it stays above 120 over, else COAST; from
// GAS or COAST, COAST above 100 over, COAST kept down to 70 under, else GAS.
int8_t ChooseBotThrottle(int32_t lastThrottle, float excess);
// The throttle self-check; prints its PASS line or throws a runtime error.
void TestBotThrottle();

// The weapon decision at the end of a controlled step: counts collected
// pickups and used shots, and presses fire (0x10) when the held weapon suits
// the cars around.
void UseBotWeapon(PLAYER_SLOT& player, BOT_STATE& state, float dt);

// --- Obstacle avoidance and driving assists ------------------------------------------------

// The free fraction (0..1) of `length` along the heading `angle` (radians from
// the look axis, positive towards the right axis): three rays 48.3 apart at
// the origin's height; a ray that meets a floor-like surface is not blocked.
float MeasureBotClearance(const RIGID_BODY& body, VECTOR3 origin, float length, float angle);

// The values of one controlled step that the assists read and change.
struct BOT_STEP {
    VECTOR3 position, groundPos, look, right;
    float speed;
    VECTOR3 aim;
    bool aimReachable;   // the aim has passed IsDrivableSegment from groundPos in this step
    float aimAngle;
    float r;             // horizontal aim distance, at least 100
    float lateral;
    float targetSpeed;
    float cap;
    bool chasing;
    float chasedDistance;   // to the chased car, while chasing
    float steer;
    float steerScale, wheelbase, speedFactor, rayLength;
    float dt;
};
// The wall check with its heading search, the wall speed and stop rules, and
// the route assistance, which writes the body's velocity x and z and its
// angular velocity y, all in world axes (the frame RIGID_BODY keeps them in).
void RunBotAssists(PLAYER_SLOT& player, BOT_STATE& state, BOT_STEP& step);
