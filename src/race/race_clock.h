// The race's clocks and its start: the five-second countdown with its beeps
// and start signal, the immediate start of the modes that have no countdown,
// and the start of a replay's playback part-way through the recording.
//
// All "now" values are the wall clock gWallTimeMs (platform/frame_clock.h).
// The countdown counts down as gCountdownEndMs - now: it is never 0 while it
// runs (a countdown that lands exactly on 0 shows 1 ms) and becomes 0 on the
// first frame on which the end time has passed; that frame gives the start
// signal and releases the held cars. While the countdown runs, a paused
// offline race moves the end time on by every frame it stands; an online one
// keeps running. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t RACE_COUNTDOWN_MS = 5000;
constexpr int32_t COUNTDOWN_SOUND = 7;          // the beeps and the start signal
constexpr int32_t COUNTDOWN_BEEP_HZ = 22050;
constexpr int32_t START_SIGNAL_HZ[2] = {31000, 37000};

extern int32_t gRaceTimingActive;  // the timers run (an online client holds it at 0 until the host starts)
extern int32_t gCountdownMs;       // ms left of the start countdown; 0 once the race runs
extern int32_t gCountdownEndMs;    // wall time at which the countdown ends
extern int32_t gRaceStartMs;       // wall time of the start signal
extern uint32_t gRaceTimeMs;       // race time since the start signal, recomputed every frame
extern uint32_t gRaceFrameMs;      // this race frame's milliseconds (gFrameMs, copied by the race update)
extern bool gRaceStarted;          // the start signal of the running race has been given

// Arms the 5000 ms countdown from now and zeroes the step remainder, the race
// clock, the race time and gFrameDt. The online host calls it to release a
// race every peer has loaded.
void ArmStartCountdown();
// A countdown that still runs ends now, as on the frame its end time passes:
// the start signal sounds, the race starts now and the held cars are let go.
// An online client calls it when the host's snapshot says the race runs.
// Nothing once the race runs.
void EndStartCountdown();
// The race load's start of a counted-down race, once the cars exist: the
// current camera sweeps the grid toward gViewPlayer's car, every car but the
// ghosts is held, the timers run, ghost recording is off, the event ring
// records (and does not play), playback stepping is off, and the countdown
// is armed.
void SetUpRaceStart();
// The start of Time Trial, Practice, Test Drive and the single-player Stunt
// Arena: no countdown. The countdown reads 1 ms and ends on the next frame
// with the clocks at 4999 ms, as if the countdown had just run; the event
// ring neither records nor plays; every car gets its own handlers back.
void StartRaceAtOnce();
// The start of a replay's playback whose oldest event lies at firstEventMs.
// From 0 the full countdown runs with every car but the ghosts held. A later
// first event starts the clocks 1000 ms before it: the countdown shows what
// is left of its 5000 ms (0 when nothing is), and the race start lies that
// far back.
void StartPlaybackAt(uint32_t firstEventMs);

// Once per race frame, after the physics steps. While the countdown runs:
// the pause shift, the beeps at the 3000, 2000 and 1000 ms boundaries (sound
// 7 at 22050 Hz), the start signal (sound 7 at 31000 and 37000 Hz) with the
// overshoot as race clock in Time Trial, Multiplayer, Battle Tag and an
// online Stunt Arena race, the cars' release, and each car's zone and race
// progress (no lap counts). Once the race runs: the lap timing of every car
// (race/race_timers.h). Nothing while gRaceTimingActive is 0.
void UpdateRaceTimers();
