// Speed-up pads (object type 9): a gate of two posts with an electric arc
// between them. A car whose body centre crosses the gate's plane between the
// posts leaves at the pad's speed along its own heading, in the pad's
// direction whichever way it came; a pad may alternate between two speeds and
// tints its posts by the speed it gives. The pad has no physics of its own:
// the car body's post-collision step applies it (ApplySpeedupPads).
#pragma once
#include <cstdint>

#include "objects/world_object.h"

struct CAR;

// One speed unit of the level parameters, in world units per second.
constexpr float SPEEDUP_PAD_SPEED_UNIT = 89.4454345703125f;
constexpr float SPEEDUP_PAD_HEIGHT = 120.0f;

struct SPEEDUP_PAD {
    float halfWidth;        // w = 5 p0, along the pad's right axis
    float height;           // against the pad's up axis
    float speedA;           // p1 speed units
    float speedB;           // p2 speed units
    float speed;            // given now; starts at speedA
    float period;           // p3 seconds between switches, 0 none
    float timer;            // seconds since the last switch
    PLANE crossPlane;       // normal look, through the position
    PLANE leftPlane;        // normal -right, through the left end
    PLANE topPlane;         // normal -up, through the top of the gate
    PLANE rightPlane;       // normal right, through the right end
    PLANE bottomPlane;      // normal up, through the position
    BOUND_BOX box;          // the two ends, the top point and the position
    VECTOR3 leftEnd;        // position - w right
    VECTOR3 rightEnd;       // position + w right
    float arcOffsetA;       // jitter of the arc's ends along the up axis, within +-22
    float arcOffsetB;
};

// Row 9: p0 half-width in units of 5, p1 and p2 the two speeds, p3 the
// alternation period in seconds. 0 when the post model cannot be had.
int InitSpeedupPad(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Every frame: after more than `period` seconds the pad switches to its other
// speed and its timer starts again from 0.
void SpeedupPadFrame(WORLD_OBJECT* object);
// Per view: the posts tinted by the speed, the arc (to a car's aerial passing
// under it) and two sparks at its ends. Its jitter is presentation only.
void DrawSpeedupPad(WORLD_OBJECT* object);
// The post tint for the pad's current speed: (196, 64, 0) at speedA to
// (71, 189, 0) at speedB, as 0xRRGGBB.
uint32_t SpeedupPadTint(const SPEEDUP_PAD* pad);
