// The once-per-frame update of the players, before the physics steps:
// UpdateRaceOrderAndObjects ranks the cars into gRaceOrder, starts the water
// splashes and runs the object pass; the per-frame handler of each car body
// (one of five, chosen by the player type) keeps the car's sounds, timers,
// weapon roulette, lock-on target and standstill stopwatches up to date.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "physics/player_slots.h"
#include "physics/surface_tables.h"   // SURFACE_MATERIAL_COUNT rows of the sound tables

struct WORLD_OBJECT;

// --- Race order --------------------------------------------------------------------------
// Leader first; entries past the ranked players are null.
extern PLAYER_SLOT* gRaceOrder[PLAYER_SLOT_COUNT];
// Every active player's race score, then a stable insertion sort of the
// players in list order (a tie keeps last frame's racePlace order) and their
// new racePlace.
void RankRaceOrder();
// Every player with a car body that has just entered water gets the splash
// object and sound at its body.
void StartWaterSplashes();
// UpdateRaceOrderAndObjects (physics/physics_services.h) is RankRaceOrder,
// StartWaterSplashes and then the object pass, RunObjectFramePass.

// --- Player frame handlers -----------------------------------------------------------------
// The per-frame handler of every car body, by player type: local and demo
// cars, CPU cars, online peers, ghosts and sample-driven cars.
void UpdateLocalPlayerFrame(WORLD_OBJECT* object);
void UpdateAIPlayerFrame(WORLD_OBJECT* object);
void UpdateRemotePlayerFrame(WORLD_OBJECT* object);
void UpdateGhostPlayerFrame(WORLD_OBJECT* object);
void UpdateSampledPlayerFrame(WORLD_OBJECT* object);

// The steps a handler runs, in this order. Each handler runs its own subset:
//                 stopwatch sounds reset timers roulette tracking flip22 jiggle
//   local (1, 6)     x        x      x     x       x        x             x
//   CPU (3)                   x      x     x       x                      x
//   remote (2)                x            x       x        x             x
//   ghost (4)                 x            x       x                      x
//   sampled (5)               x            x       x              x       x
// The table is a record of pointers so that a test can see which steps run.
struct PLAYER_FRAME_STEPS {
    void (*stopwatches)(PLAYER_SLOT* player);
    void (*carSounds)(PLAYER_SLOT* player);
    void (*checkReset)(PLAYER_SLOT* player);
    void (*timers)(PLAYER_SLOT* player);
    void (*roulette)(PLAYER_SLOT* player);
    void (*tracking)(PLAYER_SLOT* player);
    void (*flipWheels)(CAR* car);          // car 22 only
    void (*jiggle)(CAR* car, float amount);
};
extern PLAYER_FRAME_STEPS gPlayerFrameSteps;
extern const PLAYER_FRAME_STEPS kDefaultPlayerFrameSteps;

// --- The steps ---------------------------------------------------------------------------
// Standstill-to-speed stopwatches (15 and 25 units of the HUD's speed).
void UpdateCarStopwatches(PLAYER_SLOT* player);
// Engine revs, rolling-surface and skid loops, the steering servo, their
// volumes and pitches.
void UpdateCarSounds(PLAYER_SLOT* player);
// Stun, flash, bomb and star timers, the aerial's growth, the impact sound and
// the perfect start.
void UpdatePlayerTimers(PLAYER_SLOT* player);
// The weapon roulette and the lock-on target.
void UpdateWeaponRoulette(PLAYER_SLOT* player);
// Car 22 drives on either side: while it lies upside down (up axis y below
// -0.85) the steering and engine ratios of its four wheels have the opposite
// sign of the car's own, and once it stands upright (above 0.85) they have
// the car's own sign again. In between nothing changes.
void FlipWheelsWhenInverted(CAR* car);

// --- Sound tables and rules --------------------------------------------------------------
constexpr int32_t SOUND_IMPACT = 14;
constexpr int32_t SOUND_ROLLING = 28;
constexpr int32_t SOUND_SERVO = 29;
constexpr int32_t SOUND_SKID = 32;
constexpr int32_t SOUND_SKID_SOFT = 33;
constexpr int32_t SOUND_SPLASH = 34;
extern const int32_t gRollingSoundByMaterial[SURFACE_MATERIAL_COUNT];
extern const int32_t gSkidSoundByMaterial[SURFACE_MATERIAL_COUNT];
// The material most skidding wheels are on (present, touching, spinning or
// clipped), the lowest among equal counts; -1 when no wheel skids.
int32_t ChooseSkidKind(const CAR* car);

// The roulette's shown position for its target and time left, in 0..11.
float RoulettePosition(float target, float timeLeft);
// A start-boost mark that earns the perfect start.
inline bool IsPerfectStartMark(int32_t mark) { return mark >= 801 && mark <= 899; }
constexpr float PERFECT_START_SPEED = 89.4454345703125f * 5.0f;
