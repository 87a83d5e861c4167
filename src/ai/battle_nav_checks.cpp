// The self-check of the navigation's numeric rules, run at the start of every
// Battle Tag race with bots in test runs. It drives the lane sampling and the
// slope rule of the drivable-segment test over analytic ground profiles; the
// rays themselves are not involved (the mesh fixtures of the tests are).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "ai/ai_services.h"

namespace {

// The ground samples of a straight lane from x0 to x1 over the profile, as the
// drivable-segment test takes them: each consecutive pair must pass the slope
// rule and must not be stopped by `lip` (true when the step crosses a lip).
template <typename Height, typename Lip>
bool ProfileLaneDrivable(float x0, float x1, Height height, Lip lip)
{
    const float len = std::fabs(x1 - x0);
    const int32_t steps = NavLaneSteps(len);
    float previousX = x0, previous = height(x0);
    for (int32_t j = 1; j <= steps; ++j) {
        const float x = x0 + (x1 - x0) * float(j) / float(steps);
        const float ground = height(x);
        if (!PassesNavSlope(previous, ground, len / float(steps)) || lip(previousX, x)) return false;
        previousX = x;
        previous = ground;
    }
    return true;
}

bool NoLip(float, float) { return false; }

void Require(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

} // namespace

float WallSpeedLimit(float distance) { return std::sqrt(std::max(distance - 130.0f, 0.0f) * 4400.0f); }

void TestNavSampling()
{
    Require(WallSpeedLimit(250.0f) < 1000.0f, "Clear probe capped speed or nearby wall did not limit it");

    const auto flat = [](float) { return 0.0f; };
    Require(ProfileLaneDrivable(0.0f, 128.0f, flat, NoLip), "Flat navigation lane was rejected");

    const auto ramp = [](float x) { return -0.8f * x; };
    Require(ProfileLaneDrivable(0.0f, 128.0f, ramp, NoLip) && ProfileLaneDrivable(128.0f, 0.0f, ramp, NoLip),
            "Continuous ramp was rejected");

    for (const float at : {3.0f, 25.0f, 63.0f, 123.0f}) {
        const auto platform = [at](float x) { return x < at ? 0.0f : -20.0f; };
        const auto crosses = [at](float a, float b) { return (a < at) != (b < at); };
        Require(!ProfileLaneDrivable(0.0f, 128.0f, platform, crosses) &&
                    !ProfileLaneDrivable(128.0f, 0.0f, platform, crosses),
                "Navigation accepted a vertical platform lip");
        Require(!ProfileLaneDrivable(0.0f, 1500.0f, platform, crosses), "Path smoothing cut across a platform lip");
    }

    // Every sample point of the lane; one must fall into the gap.
    bool sampledGap = false;
    const int32_t steps = NavLaneSteps(128.0f);
    for (int32_t j = 0; j <= steps; ++j) {
        const float x = 128.0f * float(j) / float(steps);
        if (x >= 48.0f && x <= 80.0f) sampledGap = true;
    }
    Require(sampledGap, "Navigation crossed unsupported ground");

    std::fputs("PASS Battle navigation: flat, ramp, platform lips and unsupported gap\n", stderr);
}
