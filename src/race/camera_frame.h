// Small pieces the camera modes share: the target's heading frame, the
// eye velocity, vector division and the common start of every setter. Internal to the camera files.
#pragma once
#include "platform/maths.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"

// Below this a length counts as zero and a vector is not divided by it.
constexpr float kCameraEpsilon = 1e-5f;

// The level frame of a heading: right R, the vertical U = (0, 1, 0), forward
// F. An offset o in this frame is o.x R + o.y U + o.z F in world axes.
struct HEADING_FRAME {
    VECTOR3 right;
    VECTOR3 forward;
};

// R = (rx, 0, rz) normalised, (1, 0, 0) when both are exactly 0; F = (-R.z, 0, R.x).
inline HEADING_FRAME MakeHeadingFrame(float rx, float rz)
{
    HEADING_FRAME f;
    f.right = (rx == 0.0f && rz == 0.0f) ? VECTOR3{1.0f, 0.0f, 0.0f} : NormalizeVector({rx, 0.0f, rz});
    f.forward = {-f.right.z, 0.0f, f.right.x};
    return f;
}

// The heading frame of an orientation: R from its look row (look.z, 0, -look.x).
inline HEADING_FRAME HeadingFrameOf(const MATRIX3& m) { return MakeHeadingFrame(m.m[2][2], -m.m[2][0]); }

inline VECTOR3 HeadingToWorld(const HEADING_FRAME& f, VECTOR3 o)
{
    return f.right * o.x + VECTOR3{0.0f, o.y, 0.0f} + f.forward * o.z;
}

inline VECTOR3 WorldToHeading(const HEADING_FRAME& f, VECTOR3 w)
{
    return {DotProduct(w, f.right), w.y, DotProduct(w, f.forward)};
}

inline VECTOR3 DivideVector(VECTOR3 v, float s) { return {v.x / s, v.y / s, v.z / s}; }

// vel = (pos - prevPos) / dt, zero when dt is not above 1e-5.
inline void StoreCameraVelocity(CAMERA* c)
{
    const float dt = gFrameDt;
    c->vel = dt > kCameraEpsilon ? DivideVector(c->pos - c->prevPos, dt) : VECTOR3{0.0f, 0.0f, 0.0f};
}

// What every setter does first: the mode, its steps, a fresh clock and full
// visibility.
inline void BeginCameraMode(CAMERA* c, int32_t mode, int32_t subType, CAMERA_STEP update, CAMERA_STEP orient)
{
    c->mode = mode;
    c->subType = subType;
    c->update = update;
    c->orient = orient;
    c->clock = 0.0f;
    c->lineOfSight = 1;
    c->visibility = 1.0f;
}
