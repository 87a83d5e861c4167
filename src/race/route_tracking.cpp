// Following a car along the route: the nearest point of a segment's sample
// polyline, and the current segment moved forward or back along the main
// route as the car drives (found afresh when the car jumps).
#include <algorithm>

#include "platform/maths.h"
#include "race/route_arrows.h"

namespace {

constexpr int32_t kMaxMoves = 8;

bool OnRoute(int32_t segment)
{
    return segment >= 0 && size_t(segment) < gRouteSegments.size() && gRouteSegments[size_t(segment)].onRoute;
}

// The on-route segment nearest to the point (the first on ties); -1 when no
// segment is on the route.
int32_t NearestOnRouteSegment(const VECTOR3& point)
{
    int32_t best = -1;
    float bestOffset = 0.0f;
    for (size_t s = 0; s < gRouteSegments.size(); ++s) {
        if (!gRouteSegments[s].onRoute) continue;
        float offset = 0.0f;
        FindNearestOnRouteSegment(int32_t(s), point, &offset);
        if (best < 0 || offset < bestOffset) {
            best = int32_t(s);
            bestOffset = offset;
        }
    }
    return best;
}

// The segment the car moves on to from `current`, or `current` when it stays.
int32_t StepAlongRoute(int32_t current, const VECTOR3& point)
{
    const ROUTE_SEGMENT& c = gRouteSegments[size_t(current)];
    float offsetC = 0.0f;
    const float alongC = FindNearestOnRouteSegment(current, point, &offsetC);
    if (OnRoute(c.next) && alongC > 0.65f * c.length) {
        const ROUTE_SEGMENT& n = gRouteSegments[size_t(c.next)];
        float offsetN = 0.0f;
        const float alongN = FindNearestOnRouteSegment(c.next, point, &offsetN);
        if (alongN > std::min(0.2f * n.length, 25.0f) && offsetC + 5.0f > offsetN) return c.next;
    }
    if (c.prevOnRoute >= 0 && size_t(c.prevOnRoute) < gRouteSegments.size() && alongC < 0.2f * c.length) {
        const ROUTE_SEGMENT& p = gRouteSegments[size_t(c.prevOnRoute)];
        float offsetP = 0.0f;
        const float alongP = FindNearestOnRouteSegment(c.prevOnRoute, point, &offsetP);
        if (alongP < p.length - std::min(0.3f * p.length, 40.0f) && offsetC > offsetP + 20.0f) return c.prevOnRoute;
    }
    return current;
}

} // namespace

float FindNearestOnRouteSegment(int32_t segment, const VECTOR3& point, float* offset)
{
    if (offset) *offset = 1e30f;
    if (segment < 0 || size_t(segment) >= gRouteSegments.size()) return 0.0f;
    const std::vector<ROUTE_SAMPLE>& samples = gRouteSegments[size_t(segment)].samples;
    if (samples.size() < 2) return 0.0f;
    float best = 1e30f, along = 0.0f;
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        const ROUTE_SAMPLE& a = samples[i];
        const ROUTE_SAMPLE& b = samples[i + 1];
        const VECTOR3 ab = b.position - a.position;
        const float t = std::clamp(DotProduct(point - a.position, ab) / std::max(DotProduct(ab, ab), 0.001f), 0.0f, 1.0f);
        const float distance = VectorLength(point - (a.position + ab * t));
        if (distance < best) {
            best = distance;
            along = a.distance + t * (b.distance - a.distance);
        }
    }
    if (offset) *offset = best;
    return along;
}

int32_t UpdateRouteSegment(const VECTOR3& point)
{
    const bool known = gRouteCurrentSegment >= 0 && size_t(gRouteCurrentSegment) < gRouteSegments.size();
    if (!known || VectorLength(point - gRouteLastPoint) > ROUTE_FULL_SEARCH_JUMP) {
        const int32_t nearest = NearestOnRouteSegment(point);
        if (nearest >= 0) gRouteCurrentSegment = nearest;
    } else {
        for (int32_t move = 0; move < kMaxMoves; ++move) {
            const int32_t next = StepAlongRoute(gRouteCurrentSegment, point);
            if (next == gRouteCurrentSegment) break;
            gRouteCurrentSegment = next;
        }
    }
    gRouteLastPoint = point;
    return gRouteCurrentSegment;
}
