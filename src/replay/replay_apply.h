// Writing a recorded replay state into the running race during playback.
// Every write happens under the playback's apply guard, so sounds and new
// particles the written state triggers are suppressed. Main thread only.
#pragma once
#include "replay/file/replay_state.h"

// The clocks (gReplayWallTimeMs, gRaceClockMs, gRaceTimeMs, gCountdownMs) and
// every player record whose slot has a car: the body pose and every carried
// value back in the field it was captured from, except a held weapon outside
// -1..10, ammunition outside 0..99, wheel flags with unknown bits or other
// set-up bits than the wheel's and a surface material outside the table,
// which keep their live values; then the wheels' derived poses, the hull set
// and its collision cell, and (forced, or after a jump) the aerial reset.
void ApplyReplayPlayers(const ReplayState& state, bool forced);

// The pickups at playback time t (ms) between frames A and B: every slot of
// A's records (a state outside 0..4 keeps the live one), timer and position
// blended toward B's record while it is in the same state, then animated at
// gReplayWallTimeMs; A's star collections, each older by the time since A;
// the pulse flash timer A's less the time since A.
void ApplyReplayPickupsAndTimers(double t);

// The state's 1024 light records replace the light table, except a light kind
// outside the table or a cone of 0, which keep the live slot's values.
void ApplyReplayLights(const ReplayState& state);
// The skid-mark ring holds exactly the state's marks, oldest in slot 0.
void ApplyReplaySkidMarks(const ReplayState& state);

// The frame's particles and trails: slots it does not list freed; a listed
// particle written from its record when forced, when its slot is free or when
// its refresh bit is set, else left as the simulation moved it (and its trail
// with it); the live counts those of the frame.
void ApplyReplayParticles(const ReplayState& state, bool forced);

// Texture animations when the state holds two words per world animation:
// each recorded frame index inside the animation's frames, with its time.
void ApplyReplayTextureAnimations(const ReplayState& state);
// Objects by id: a transient type (weapon effects, the splash, the carried
// star) missing here is created under its recorded id; a live object of the
// record's type takes its draw flag, colour, pose, owner, effect values and
// private image; live objects the frame does not list are destroyed when
// transient and hidden otherwise. Car bodies are the players'.
void ApplyReplayObjects(const ReplayState& state);
// A whole frame: players, the Stunt Arena star collections, texture
// animations, objects, pickups, particles, lights and skid marks.
void ApplyReplayWorld(const ReplayState& state, bool forced);
