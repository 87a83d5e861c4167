// The route's geometry, built once per race from the AI nodes: the tangents
// at the racing-line points, one sampled Bezier segment per node pressed onto
// the ground, and the arrows placed every 120 units along the main route.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/route_data.h"
#include "physics/segment_queries.h"
#include "platform/maths.h"
#include "race/race_services.h"
#include "race/route_arrows.h"

const float kRouteArrowShape[6][2] = {{0.0f, 36.0f},  {42.0f, -20.0f},  {30.0f, -30.0f},
                                      {0.0f, 10.0f},  {-30.0f, -30.0f}, {-42.0f, -20.0f}};

std::vector<ROUTE_SEGMENT> gRouteSegments;
std::vector<ROUTE_ARROW> gRouteArrows;
std::vector<ROUTE_ARROW> gRouteArrowSnapshot;
bool gRouteBuilt = false;
int32_t gRouteCurrentSegment = -1;
VECTOR3 gRouteLastPoint{};
int32_t gRouteArrowsDrawn = 0;
float gRouteNearestAhead = 1e30f;

namespace {

constexpr float kMinRatio = 0.15f, kMaxRatio = 0.85f;
constexpr float kMaxHandle = 280.0f;
constexpr int32_t kMinSteps = 16, kMaxSteps = 512;
constexpr float kSampleChord = 12.0f;
constexpr float kOutlineScale = 1.18f;
// The ground cast: from 100 above a point to 140 below it; a face counts as
// ground when its normal points up at least this much (+y is down).
constexpr float kCastAbove = 100.0f, kCastBelow = 140.0f;
constexpr float kGroundNormalY = -0.55f;
constexpr float kAboveGround = 3.0f;

// The index of a node link, -1 when it does not point into the node array.
int32_t NodeIndex(const AI_NODE* link)
{
    if (!link || !gAiNodes || gAiNodeCount <= 0) return -1;
    const auto first = reinterpret_cast<uintptr_t>(gAiNodes);
    const auto at = reinterpret_cast<uintptr_t>(link);
    if (at < first) return -1;
    const uintptr_t offset = at - first;
    if (offset % sizeof(AI_NODE) != 0) return -1;
    const uintptr_t index = offset / sizeof(AI_NODE);
    return index < uintptr_t(gAiNodeCount) ? int32_t(index) : -1;
}

// The first next link, or the second when the first is none.
int32_t NextNode(const AI_NODE& node)
{
    const int32_t first = NodeIndex(node.next[0]);
    return first >= 0 ? first : NodeIndex(node.next[1]);
}

int32_t PrevNode(const AI_NODE& node) { return NodeIndex(node.prev[0]); }

// The racing-line point with the ratio held inside the road.
VECTOR3 LinePoint(const AI_NODE& node)
{
    const float r = std::clamp(node.racingLine, kMinRatio, kMaxRatio);
    return node.edgeA + (node.edgeB - node.edgeA) * r;
}

// A vector of length 0.001 or less stays as it is.
VECTOR3 Normalise(VECTOR3 v)
{
    const float length = VectorLength(v);
    return length > 0.001f ? v * (1.0f / length) : v;
}

VECTOR3 Lerp(VECTOR3 a, VECTOR3 b, float t) { return a + (b - a) * t; }

// De Casteljau's evaluation of the segment's curve.
VECTOR3 CurvePoint(const ROUTE_SEGMENT& s, float t)
{
    const VECTOR3 a = Lerp(s.p0, s.p1, t), b = Lerp(s.p1, s.p2, t), c = Lerp(s.p2, s.p3, t);
    const VECTOR3 d = Lerp(a, b, t), e = Lerp(b, c, t);
    return Lerp(d, e, t);
}

// The curve's derivative (direction of travel) at t.
VECTOR3 CurveDirection(const ROUTE_SEGMENT& s, float t)
{
    const float u = 1.0f - t;
    return (s.p1 - s.p0) * (3.0f * u * u) + (s.p2 - s.p1) * (6.0f * u * t) + (s.p3 - s.p2) * (3.0f * t * t);
}

// The height 3 units above the upward face under (x, y, z), searched from 100
// above to 140 below; false when the cast finds no such face.
bool GroundHeight(float x, float y, float z, float* height)
{
    const VECTOR3 from{x, y - kCastAbove, z}, to{x, y + kCastBelow, z};
    float fraction = 1.0f;
    PLANE plane{0.0f, 0.0f, 0.0f, 0.0f};   // stays level unless a face was hit
    RayCastWorld(&from, &to, &fraction, &plane);
    if (!(fraction < 1.0f) || !(plane.ny <= kGroundNormalY)) return false;
    *height = y - kCastAbove + (kCastAbove + kCastBelow) * fraction - kAboveGround;
    return true;
}

// Intervals of a segment: 16 plus one for every 12 units of its chord, at most 512.
int32_t SampleSteps(float chord)
{
    const float extra = chord / kSampleChord;
    if (!(extra >= 0.0f)) return kMinSteps;   // a chord that is no number
    if (extra >= float(kMaxSteps - kMinSteps)) return kMaxSteps;
    return kMinSteps + int32_t(extra);
}

// Every node's tangent: along the bisector of its incoming and outgoing
// directions, as long as the shortest of 0.4 of either neighbour distance,
// 0.35 of the road width and 280. Zero without a next node.
void ComputeTangents(std::vector<VECTOR3>& tangents)
{
    tangents.assign(size_t(gAiNodeCount), VECTOR3{0.0f, 0.0f, 0.0f});
    for (int32_t i = 0; i < gAiNodeCount; ++i) {
        const AI_NODE& node = gAiNodes[i];
        const int32_t next = NextNode(node);
        if (next < 0) continue;
        const VECTOR3 c = LinePoint(node), n = LinePoint(gAiNodes[next]);
        const int32_t prev = PrevNode(node);
        const VECTOR3 p = prev >= 0 ? LinePoint(gAiNodes[prev]) : c * 2.0f - n;
        const VECTOR3 dir = Normalise(Normalise(c - p) + Normalise(n - c));
        const float handle = std::min({0.4f * VectorLength(c - p), 0.4f * VectorLength(n - c),
                                       0.35f * VectorLength(node.edgeA - node.edgeB), kMaxHandle});
        tangents[size_t(i)] = dir * handle;
    }
}

void BuildSegment(int32_t i, const std::vector<VECTOR3>& tangents)
{
    ROUTE_SEGMENT& s = gRouteSegments[size_t(i)];
    const int32_t next = NextNode(gAiNodes[i]);
    if (next < 0) return;
    s.next = next;
    s.p0 = LinePoint(gAiNodes[i]);
    s.p3 = LinePoint(gAiNodes[next]);
    s.p1 = s.p0 + tangents[size_t(i)];
    s.p2 = s.p3 - tangents[size_t(next)];
    const int32_t steps = SampleSteps(VectorLength(s.p0 - s.p3));
    s.samples.resize(size_t(steps) + 1);
    VECTOR3 previous = s.p0;
    float length = 0.0f;
    for (int32_t j = 0; j <= steps; ++j) {
        const VECTOR3 point = CurvePoint(s, float(j) / float(steps));
        if (j > 0) length += VectorLength(point - previous);
        previous = point;
        ROUTE_SAMPLE& sample = s.samples[size_t(j)];
        sample.position = point;
        sample.distance = length;
        GroundHeight(point.x, point.y, point.z, &sample.position.y);   // the curve height when there is no ground
    }
    s.length = length;
}

// The arrow `d` units along segment s, appended when its centre and every
// corner lie on upward faces.
void PlaceArrow(int32_t segment, float d)
{
    const ROUTE_SEGMENT& s = gRouteSegments[size_t(segment)];
    const auto found = std::lower_bound(s.samples.begin(), s.samples.end(), d,
                                        [](const ROUTE_SAMPLE& sample, float at) { return sample.distance < at; });
    if (found == s.samples.begin() || found == s.samples.end()) return;
    const size_t after = size_t(found - s.samples.begin());
    const ROUTE_SAMPLE& a = s.samples[after - 1];
    const ROUTE_SAMPLE& b = s.samples[after];
    const float within = (d - a.distance) / std::max(b.distance - a.distance, 0.001f);
    const float u = (within + float(after - 1)) / float(s.samples.size() - 1);

    ROUTE_ARROW arrow{};
    arrow.segment = segment;
    arrow.distance = d;
    arrow.centre = CurvePoint(s, u);
    const VECTOR3 dir = Normalise(CurveDirection(s, u));
    const float h = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    if (!(h >= 0.01f)) return;
    for (int32_t j = 0; j < ROUTE_ARROW_CORNERS; ++j) {
        const float side = kRouteArrowShape[j % 6][0], forward = kRouteArrowShape[j % 6][1];
        const float scale = (j < 6 ? 1.0f : kOutlineScale) / h;
        VECTOR3& corner = arrow.corners[j];
        corner.x = arrow.centre.x + (side * dir.z + forward * dir.x) * scale;
        corner.z = arrow.centre.z + (-side * dir.x + forward * dir.z) * scale;
        if (!GroundHeight(corner.x, arrow.centre.y, corner.z, &corner.y)) return;
    }
    if (!GroundHeight(arrow.centre.x, arrow.centre.y, arrow.centre.z, &arrow.centre.y)) return;
    gRouteArrows.push_back(arrow);
}

// The main route from the start node along the next links, once round: its
// segments marked and linked back, arrows every 120 units from 60 on, the
// spacing carried across the joints.
void PlaceArrows()
{
    const int32_t count = int32_t(gRouteSegments.size());
    std::vector<uint8_t> seen(size_t(count), 0);
    int32_t s = gAiStartNode >= 0 && gAiStartNode < count ? gAiStartNode : 0;
    float d = ROUTE_FIRST_ARROW;
    int32_t places = 0;
    while (s >= 0 && s < count && !seen[size_t(s)]) {
        seen[size_t(s)] = 1;
        ROUTE_SEGMENT& segment = gRouteSegments[size_t(s)];
        segment.onRoute = 1;
        if (segment.next >= 0) gRouteSegments[size_t(segment.next)].prevOnRoute = s;
        // A level whose nodes lie absurdly far apart (a length that is no
        // finite number, or more road than any level has) gets no more
        // arrows rather than a walk that never ends.
        if (std::isfinite(segment.length)) {
            for (; d < segment.length && places < ROUTE_MAX_ARROW_PLACES; d += ROUTE_ARROW_SPACING, ++places)
                PlaceArrow(s, d);
            d -= segment.length;
        }
        s = segment.next;
    }
}

} // namespace

void BuildRouteGeometry()
{
    gRouteSegments.clear();
    gRouteArrows.clear();
    const int32_t count = gAiNodes ? std::max<int32_t>(gAiNodeCount, 0) : 0;
    gRouteSegments.resize(size_t(count));
    if (count > 0) {
        std::vector<VECTOR3> tangents;
        ComputeTangents(tangents);
        for (int32_t i = 0; i < count; ++i) BuildSegment(i, tangents);
        PlaceArrows();
    }
    gRouteBuilt = true;
}

void ResetRouteArrows()
{
    gRouteSegments.clear();
    gRouteArrows.clear();
    gRouteArrowSnapshot.clear();
    gRouteBuilt = false;
    gRouteCurrentSegment = -1;
    gRouteLastPoint = VECTOR3{0.0f, 0.0f, 0.0f};
    gRouteArrowsDrawn = 0;
    gRouteNearestAhead = 1e30f;
}
