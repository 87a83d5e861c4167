// The two fields that change with time: the wind walks through its 32 gust
// keys, and on rocking levels gravity leans back and forth about x and z.
#include <cmath>

#include "physics/force_fields.h"
#include "platform/frame_clock.h"

VECTOR3 gWobbledGravityDir{0.0f, 1.0f, 0.0f};

void UpdateWindGusts()
{
    if (!gWindField) return;
    gWindKeyTime += gFrameDt;
    if (gWindKeyTime <= gWindKeys[gWindKeyIndex].duration) return;
    gWindKeyTime = 0.0f;
    gWindKeyIndex = (gWindKeyIndex + 1) % WIND_KEY_COUNT;
    gWindField->params.linear.direction = gWindKeys[gWindKeyIndex].direction;
    gWindField->params.linear.strength = gWindKeys[gWindKeyIndex].strength;
}

namespace {

// The tilt in radians of one axis at time w / 2 pi. An axis whose phase
// (time times the period's rate) is not finite does not rock: a period of 0,
// or one so short that the phase overflows, would make gravity NaN. Nor does
// an amplitude too large for a finite angle.
float TiltAngle(float w, float amplitude, float period)
{
    const float phase = w / period;
    if (!std::isfinite(phase)) return 0.0f;
    const float angle = float(std::cos(double(phase))) * amplitude * kRevolution / 360.0f;
    return std::isfinite(angle) ? angle : 0.0f;
}

} // namespace

void WobbleGravity(float seconds, float amplitudeX, float amplitudeZ, float periodX, float periodZ)
{
    if (amplitudeX == 0.0f && amplitudeZ == 0.0f) {
        gWobbledGravityDir = gGravityDir;
        return;
    }
    if (!gGravityField) return;
    const float w = kRevolution * seconds;
    const float a = TiltAngle(w, amplitudeX, periodX);
    const float b = TiltAngle(w, amplitudeZ, periodZ);
    const float ca = float(std::cos(double(a))), sa = float(std::sin(double(a)));
    const float cb = float(std::cos(double(b))), sb = float(std::sin(double(b)));
    const VECTOR3 g = gGravityDir;
    const VECTOR3 g1{g.x, g.y * ca + g.z * sa, -g.y * sa + g.z * ca};
    const VECTOR3 g2{g1.x * cb + g1.y * sb, -g1.x * sb + g1.y * cb, g1.z};
    gWobbledGravityDir = g2;
    gGravityField->params.linear.direction = g2;
}
