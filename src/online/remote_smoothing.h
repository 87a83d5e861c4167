// Bodies another peer owns, inside the fixed 8 ms physics step: each one is
// pulled toward its newest received motion (gOnlineRemoteMotion), carried
// forward over the message's age; errors beyond 500 units are taken over
// whole, a correction never pushes into a contact, and a prop the host marks
// asleep rests on the received pose. Also the pose of remote cars and
// objects from their sample rings, the local car's control source in an
// online race and the counters of the scripted online run. Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct PLAYER_SLOT;
struct WORLD_OBJECT;

constexpr uint64_t kRemoteMotionLifeMs = 500;       // older motion leaves the body to itself
constexpr float kRemoteLeadLimit = 0.15f;           // seconds a motion is carried forward at most
constexpr float kRemoteTakeOverError = 250000.0f;   // squared: beyond 500 units the motion is taken whole
constexpr float kRemoteRestError = 4.0f;            // squared: within 2 units an asleep prop rests
constexpr float kRemoteWakeError = 0.01f;           // squared: beyond 0.1 units a resting prop wakes
constexpr float kRemotePositionRate = 12.0f;
constexpr float kRemoteRotationRate = 18.0f;
constexpr float kSampleTimeEpsilon = 0.001f;        // seconds: sample times closer than this coincide
constexpr int32_t kOnlineTestPropId = 0x7FFF0001;

// The counters of a scripted online run, zeroed when the race has loaded.
extern uint32_t gOnlineTestStepCount;
extern uint32_t gOnlineTestContactSteps;
extern uint32_t gOnlineTestCarContacts;
extern uint32_t gOnlineTestPropResponses;
extern bool gOnlineTestCarParked;   // the host's car stands parked in the client's path
extern uint64_t gOnlineTestLoadMs;

// 1 - e^(-rate d), d the step's time limited to 0..0.1 s.
float ComputeSmoothingBlend(float rate);
// The normalised spherical blend along the shorter arc from a (s 0) to b (s 1).
QUAT SlerpQuat(const QUAT& a, const QUAT& b, float s);

// Client: the controls the last Controls message carried (the fire bit
// cleared); the own car drives exactly those.
#include "physics/player_slots.h"
extern CONTROL_INPUT gOnlineSentControls;
// The control source of the local car in an online race: on a client the
// steer, throttle and buttons of gOnlineSentControls; on the host its own
// controls, held at rest (no throttle, the finished bit) while a scripted run
// keeps it parked (gOnlineTestCarParked).
void ReadOnlineLocalControls(PLAYER_SLOT* slot);
