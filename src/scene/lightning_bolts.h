// Lightning: an electric discharge between two world points becomes a ribbon
// of screen quads in the effect list (page 85, additive, depth bias -128),
// sorted with the other effects. One segment per 8 units of span, at most 64;
// a span of 4 units or less draws nothing.
//
//  - AddLightningBolt: along a cubic Bezier curve, shaken by the shared jitter
//    table, with a random thickness and grey brightness, black at both ends
//    (the carried battle star, the electric aura).
//  - AddLightningArc: a straight arc waving sideways like a travelling sine,
//    pointed at both ends, full white (the speed-up pads).
//
// Both follow the millisecond clock gWallTimeMs: the jitter entry the ribbons
// start at is drawn anew at most once per 20 ms (all ribbons of one interval
// share it), the arc's wave length at most once per 500 ms. Their random
// numbers only change what is shown: they come from the presentation stream.
// Called from draw handlers, once per view, for the current view.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

constexpr int BOLT_JITTER_COUNT = 32;
constexpr int LIGHTNING_MAX_SEGMENTS = 64;

extern VECTOR3 gBoltJitter[BOLT_JITTER_COUNT];   // offsets, each component in -2..2
extern int32_t gBoltJitterStart;                 // first jitter entry of the next ribbon (0..31)
extern float gArcWaveDivisor;                    // 9..15: world length per radian of the arc's wave

// Fills gBoltJitter with new offsets (the race load, once per race).
void FillBoltJitter();
// Forgets the last jitter and wave ticks, so that the next ribbon draws both
// anew (a new race, a test).
void ResetLightningTicks();

// style selects the texture strip: 0 the aura's, non-zero the star's.
void AddLightningBolt(const VECTOR3* from, const VECTOR3* to, const VECTOR3* fromBend, const VECTOR3* toBend,
                      int32_t style);
void AddLightningArc(const VECTOR3* from, const VECTOR3* to);
