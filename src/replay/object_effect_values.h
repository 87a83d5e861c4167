// The effect state of live objects (the list format is in
// replay/file/object_effect_state.h): written from an object's private record
// and written back into it. Which fields carry the values:
//   18 shockwave    age, radius, last position
//   19 firework     timer, exploded
//   20 bomb         spin count (written, never applied: it sizes the spin
//                   array), fireball radius, blast centre, exploding flag; per
//                   flame its position, velocity, age, size and life
//   21 water bomb   age, life, wobble, squash
//   22 electro      age, victim count; per victim its slot index, bolt end, bolt start
//   23 oil slick    landed, timer, ground, size, target size, y low, y high, corners
//   25 ball         age, radius          27 turbo   age, duration
//   35 bomb glow    timer
// Capture and apply draw no random numbers and change nothing else.
#pragma once
#include <span>
#include <vector>

struct WORLD_OBJECT;

// The shared reference triple a bomb that is not exploding writes for each flame.
constexpr float kBombIdleReference[3] = {0.0f, 0.0f, 0.0f};

std::vector<float> WriteEffectState(const WORLD_OBJECT* object);
// A list checked by ReadEffectState back into the object's record; the bomb's
// exploding flag sets its draw handler, each electro victim index its slot.
void ApplyEffectState(WORLD_OBJECT* object, std::span<const float> values);
