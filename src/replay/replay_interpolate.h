// Interpolation between two consecutive replay frames A and B: positions on a
// cubic Hermite curve whose tangents are the recorded velocities (a straight
// line where the tangents disagree with the chord), orientations by
// shortest-arc spherical interpolation, scalars linearly, wheel spin angles
// with the whole turns the average spin rate implies. A body that jumped
// between the samples (a respawn) stays at A until B takes over.
#pragma once
#include "platform/maths.h"
#include "replay/file/replay_state.h"

// The state at playback time t (ms) between A and B (B may be a copy of A):
// the five clock words, the player records and, unless playersOnly, the
// object records and effect values. Every other list stays empty.
ReplayState InterpolateReplayState(const ReplayState& a, const ReplayState& b, bool playersOnly, double t);
// The pose at fraction f (0..1) of the dt seconds between two samples.
ReplayPose InterpolateBodyPose(const ReplayPose& a, const ReplayPose& b, float f, float dt);
VECTOR3 HermitePosition(VECTOR3 pa, VECTOR3 va, VECTOR3 pb, VECTOR3 vb, float f, float dt);
MATRIX3 SlerpMatrix(const MATRIX3& ma, const MATRIX3& mb, float f);
