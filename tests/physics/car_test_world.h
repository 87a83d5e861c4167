// A small test car for the car collision and movement tests: no models and
// no COLL file, so that its wheels and its (optional) hull shape are all that
// collide, at known places. And a control source for tests that drive cars
// through their control input as a player would.
#pragma once
#include <cstdint>

#include "physics/maths.h"
#include "physics/player_slots.h"
#include "vehicle/car_info.h"

namespace cartest {

// Wheels of radius 15 at (+-40, 10, +-50) in body axes (wheel bottoms 25
// below the body origin), wheels 0 and 1 in front and steered, 2 and 3
// powered; springs of stiffness 450, damping 12 and restitution -0.85; body
// mass 2; top speed 3000.
inline CAR_INFO TestCar()
{
    CAR_INFO e{};
    e.steerRate = 3.0f;
    e.steerMod = 0.4f;
    e.engineRate = 4.5f;
    e.topSpeed = 3000.0f;
    e.topEnd = 55.0f;
    e.downforceMod = 2.0f;
    e.body.modelNum = -1;
    e.body.mass = 2.0f;
    e.body.inertia[0] = {1000, 0, 0};
    e.body.inertia[1] = {0, 1500, 0};
    e.body.inertia[2] = {0, 0, 600};
    e.body.gravity = 2200;
    e.body.hardness = 0.1f;
    e.body.resistance = 0.001f;
    e.body.angRes = 0.002f;
    e.body.resMod = 25.0f;
    e.body.grip = 0.01f;
    e.body.staticFriction = 0.8f;
    e.body.kineticFriction = 0.4f;
    for (int i = 0; i < 4; ++i) {
        const bool front = i < 2, left = i % 2 == 0;
        CAR_WHEEL_INFO& w = e.wheel[i];
        w.modelNum = -1;
        w.offset1 = {left ? -40.0f : 40.0f, 10, front ? 50.0f : -50.0f};
        w.radius = 15.0f;
        w.mass = 0.15f;
        w.gravity = 2200;
        w.grip = 0.016f;
        w.staticFriction = 1.9f;
        w.kineticFriction = 1.7f;
        w.axleFriction = 0.02f;
        w.steerRatio = front ? -0.45f : 0.0f;
        w.engineRatio = front ? 0.0f : 21000.0f;
        w.maxPos = 7.5f;
        w.skidWidth = 10.0f;
        w.isPresent = 1;
        w.isTurnable = front;
        w.isPowered = !front;
        e.spring[i] = {-1, {0, 0, 0}, 6.0f, 450.0f, 12.0f, -0.85f};
        e.axle[i] = {-1, {0, 0, 0}, 0.0f};
        e.pin[i] = {-1, {0, 0, 0}, 0.0f};
    }
    e.spinner.modelNum = -1;
    e.aerial.secModelNum = e.aerial.topModelNum = -1;
    return e;
}

constexpr float kWheelBottom = 25.0f;   // below the body origin, at rest

// What the scripted control source hands a slot every step, by slot index.
struct SCRIPTED_INPUT {
    int8_t steer;      // -127 full left .. 127 full right
    int8_t throttle;   // -127 full drive .. 127 full reverse
    uint16_t buttons;
};
inline SCRIPTED_INPUT script[PLAYER_SLOT_COUNT];

// The control source: slot->readControls = ScriptedControls makes the slot
// take `script[slot->index]` in every controls section.
inline void ScriptedControls(PLAYER_SLOT* slot)
{
    const SCRIPTED_INPUT& s = script[slot->index];
    slot->controls.steer = s.steer;
    slot->controls.throttle = s.throttle;
    slot->controls.buttons = s.buttons;
}

} // namespace cartest
