// Car controls: the controls section of every 8 ms physics step. Each active
// player's control source fills its slot's CONTROL_INPUT (steer, throttle,
// buttons); the section masks the input by the race state (stun, pause,
// finish, countdown), works out the pressed and held buttons and hands the
// input to the slot's apply callback, which for every car is ApplyCarControls:
// steering and engine shaping, the speed commands of the CPU drivers,
// righting, repositioning (or the Battle Tag jump), the horn, firing and the
// weapon cheat.
//
// CONTROL_INPUT conventions: steer -127 (full left) .. 127 (full right);
// throttle -127 (full forward drive) .. 127 (full reverse), the engine aiming
// at -throttle/127; buttons as below. Local and CPU players start every step
// with steer and throttle 0 and every player with buttons 0, so that their
// sources set them anew; remote and sample-driven players keep their last
// steer and throttle.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "physics/player_slots.h"

struct WORLD_OBJECT;

// CONTROL_INPUT::buttons beyond those of player_slots.h.
constexpr uint16_t CONTROL_CHEAT_WEAPON = 0x200;   // cycles the cheat weapon
constexpr uint16_t CONTROL_KEPT = 0x1000;          // survives every mask
// Bits 0x2000..0xE000 are the CPU drivers' speed commands (ai/ai_driver.h):
// with 0x8000 a boost of level (buttons >> 13) & 3, without it a slow-down of
// level buttons >> 13 (1..3).

// The weapon cheat is on: button 0x200 hands out the next weapon.
extern int32_t gCheatWeapons;
// The weapon the cheat handed out last, 0..10.
extern int32_t gCheatWeaponIndex;

// The controls section of one physics step, for every active player in order.
void ProcessPlayerControls();
// Installs the control source of a kind (CONTROL_SOURCE_*, race/race_setup.h:
// 1 local, 5 samples, 6 the frontend demo driver, anything else none) and
// clears the whole CONTROL_INPUT.
void SetControlSource(PLAYER_SLOT* slot, int32_t kind);
// The local player's source: the input record of its split-screen position
// (record 0 outside split-screen), mirrored on mirrored tracks, with the yaw
// feedback when the player setting asks for it; then AutoRightCar.
void ReadLocalControls(PLAYER_SLOT* slot);
// Raises the right-the-car button (0x20) once a local racer has spent just
// under three seconds on its side or upside down while touching something;
// the timer stands while paused and restarts at any other moment.
void AutoRightCar(PLAYER_SLOT* slot);
// The sample-driven source: steer, throttle and buttons of the car's newest sample.
void ReadSampleControls(PLAYER_SLOT* slot);
// The apply callback of every car player type.
void ApplyCarControls(CONTROL_INPUT* controls, WORLD_OBJECT* body);

// The race regressions of the controls, on the view player's car (a local
// player in a loaded race). Each puts back everything it changes, also when
// it fails, and throws a runtime error with its message on a failure.
// "race-yaw-steering": the yaw feedback of ReadLocalControls.
void TestYawFeedback();
// "race-right-car": the automatic righting timer and the right-the-car button.
void TestAutoRight();
