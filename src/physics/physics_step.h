// The fixed 8 ms physics step. Once per frame the race, the race behind the
// menus and the frontend world call RunPhysicsSteps, which turns the frame's
// milliseconds into whole steps (at most ten; the remainder carries into the
// next frame) and runs each step as a fixed sequence of passes:
//
//   controls    the control sources and the car controls, the gravity tilt
//   replay      every object's record handler while the event ring records
//   movement    every object's move handler (MoveAllObjects)
//   collisions  the collision pass, then every object's post-collision handler
//
// then the wind gusts and the race clock (+8 ms). Inside the steps gFrameDt
// reads exactly 0.008; it is restored afterwards. Every walk over the object
// list reads the next object before calling a handler, so a handler may
// destroy its own object.
//
// Profiling (switches read once per process): KESTRUNE_PROFILE_DETAIL prints
// "CPU_DETAIL physicsStep ..." averages every 600 steps; KESTRUNE_PROFILE_SPIKE_MS
// prints a "CPU_SPIKE physicsStep ..." line for every step at least that long.
#pragma once
#include <cstdint>

constexpr uint32_t PHYSICS_STEP_MS = 8;
constexpr float PHYSICS_STEP_SECONDS = 0.008f;
constexpr uint32_t MAX_STEPS_PER_FRAME = 10;

extern uint32_t gStepRemainderMs;   // carried into the next frame, 0..7
extern uint32_t gStepsThisFrame;    // 0..10
extern uint32_t gRaceClockMs;       // +8 per step, plus the skipped surplus of an overlong frame
extern float gAiThinkTimer;         // countdown of the 30 Hz tick, ms
extern int32_t gTick30Hz;           // 1 on the steps on which the 30 Hz tick fires

void RunPhysicsSteps();
// The movement pass of one step.
void MoveAllObjects();
// The step profiler's end of frame; called at the end of every step.
void ReportPhysicsProfile();
