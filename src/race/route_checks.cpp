// TestRouteArrows: the route guide's verification checks. The first call of
// a race keeps a copy of the arrows; later calls compare the arrows with it.
#include <cmath>
#include <stdexcept>

#include "platform/maths.h"
#include "race/route_arrows.h"

namespace {

void Check(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

bool SameCorners(const ROUTE_ARROW& a, const ROUTE_ARROW& b)
{
    for (int32_t j = 0; j < ROUTE_ARROW_CORNERS; ++j)
        if (a.corners[j].x != b.corners[j].x || a.corners[j].y != b.corners[j].y || a.corners[j].z != b.corners[j].z)
            return false;
    return true;
}

// Every joint: the end direction of a segment is the start direction of the next.
bool TangentsContinuous()
{
    for (const ROUTE_SEGMENT& s : gRouteSegments) {
        if (s.next < 0 || size_t(s.next) >= gRouteSegments.size()) continue;
        const ROUTE_SEGMENT& n = gRouteSegments[size_t(s.next)];
        const VECTOR3 end = s.p3 - s.p2, start = n.p1 - n.p0;
        const float endLength = VectorLength(end), startLength = VectorLength(start);
        if (!(endLength > 0.01f && startLength > 0.01f)) continue;
        if (VectorLength(end * (1.0f / endLength) - start * (1.0f / startLength)) > 0.001f) return false;
    }
    return true;
}

// From 100 to 500 units the proximity fade never falls and rises at most
// 0.004 a unit.
bool ProximityFadeSmooth()
{
    float previous = RouteProximityFade(100.0f);
    for (int32_t r = 101; r <= 500; ++r) {
        const float fade = RouteProximityFade(float(r));
        if (fade < previous || fade - previous > 0.004f) return false;
        previous = fade;
    }
    return true;
}

// One second of fading from 0 towards 1 ends at 1 - e^(-1 / 0.12) at any
// frame rate.
bool FadeIndependentOfFrameRate()
{
    const float expected = 1.0f - std::exp(-1.0f / ROUTE_FADE_TIME);
    for (int32_t fps : {30, 60, 144}) {
        float fade = 0.0f;
        for (int32_t frame = 0; frame < fps; ++frame) fade = RouteFadeStep(fade, 1.0f, 1.0f / float(fps));
        if (!(std::fabs(fade - expected) <= 1e-5f)) return false;
    }
    return true;
}

} // namespace

void TestRouteArrows()
{
    Check(gRouteNearestAhead > 0.0f, "Route arrow rendered behind the car");
    Check(gRouteBuilt && !gRouteArrows.empty(), "Route guide geometry missing");
    if (gRouteArrowSnapshot.empty()) gRouteArrowSnapshot = gRouteArrows;
    Check(gRouteArrowSnapshot.size() == gRouteArrows.size(), "Route arrows changed count while driving");
    for (size_t i = 0; i < gRouteArrows.size(); ++i) {
        const ROUTE_ARROW& arrow = gRouteArrows[i];
        const bool onRoute = arrow.segment >= 0 && size_t(arrow.segment) < gRouteSegments.size() &&
                             gRouteSegments[size_t(arrow.segment)].onRoute;
        Check(onRoute && arrow.segment == gRouteArrowSnapshot[i].segment, "Route arrows switched navigation branches");
        Check(SameCorners(arrow, gRouteArrowSnapshot[i]), "Route arrow world positions moved");
    }
    Check(TangentsContinuous(), "Route curve tangent is discontinuous");
    Check(ProximityFadeSmooth(), "Route proximity fade discontinuity");
    Check(FadeIndependentOfFrameRate(), "Route fade depends on FPS");
}
