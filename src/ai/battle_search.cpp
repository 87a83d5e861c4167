// The least-cost search over the navigation graph that every bot plan runs:
// a Dijkstra search with a min-heap ordered by (cost, node), and for the star
// carrier the extra terms that shape an escape (border, climbing, turns,
// leaving against the car's look) with the three extra result arrays.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ai/ai_services.h"
#include "ai/battle_paths.h"

namespace {

constexpr float kAvoidPenalty = 1800.0f;
constexpr float kFleeCostLimit = 12000.0f;
constexpr float kBorderPenalty = 350.0f;
constexpr float kClimbFactor = 3.0f;
constexpr float kTurnFactor = 260.0f;
constexpr float kNearStart = 600.0f;
constexpr float kBackwardsFactor = 900.0f;
constexpr float kNearWaypointCost = 450.0f;

struct HEAP_ENTRY {
    float cost;
    int32_t node;
};
// std heaps keep the greatest on top: "greater" puts the smallest (cost, node) there.
struct HeapAfter {
    bool operator()(const HEAP_ENTRY& a, const HEAP_ENTRY& b) const
    {
        return a.cost > b.cost || (a.cost == b.cost && a.node > b.node);
    }
};

std::vector<HEAP_ENTRY> gHeap;   // reused by every search

float Distance3(VECTOR3 a, VECTOR3 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The horizontal unit vector from a to b, its length taken as at least 1.
std::pair<float, float> HorizontalUnit(VECTOR3 a, VECTOR3 b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len = std::max(std::sqrt(dx * dx + dz * dz), 1.0f);
    return {dx / len, dz / len};
}

} // namespace

void SearchNavCosts(int32_t start, std::vector<float>& costs, std::vector<int32_t>& parents, int32_t avoidNode,
                    const VECTOR3* fleeDirection, FleeExtras* extras)
{
    const size_t count = gNavNodes.size();
    costs.assign(count, NAV_UNREACHED_COST);
    parents.assign(count, -1);
    if (extras) {
        extras->pathLength.assign(count, 0.0f);
        extras->turnSum.assign(count, 0.0f);
        extras->nearWaypoint.assign(count, start);
    }
    gHeap.clear();
    if (start < 0 || size_t(start) >= count) return;
    const bool flee = fleeDirection != nullptr;
    const float fleeX = flee ? fleeDirection->x : 0.0f, fleeZ = flee ? fleeDirection->z : 0.0f;
    const VECTOR3 startPos = gNavNodes[size_t(start)].position;

    costs[size_t(start)] = 0.0f;
    gHeap.push_back({0.0f, start});
    while (!gHeap.empty()) {
        std::pop_heap(gHeap.begin(), gHeap.end(), HeapAfter{});
        const HEAP_ENTRY top = gHeap.back();
        gHeap.pop_back();
        const size_t u = size_t(top.node);
        if (flee && top.cost > kFleeCostLimit) break;
        if (top.cost != costs[u]) continue;
        const NAV_NODE& node = gNavNodes[u];
        const int32_t parent = parents[u];
        float ax = 0.0f, az = 0.0f;
        bool near = false;
        if (flee) {
            if (parent >= 0) std::tie(ax, az) = HorizontalUnit(gNavNodes[size_t(parent)].position, node.position);
            near = Distance3(node.position, startPos) < kNearStart;
        }
        for (const int32_t v : node.links) {
            const NAV_NODE& next = gNavNodes[size_t(v)];
            const float len = Distance3(node.position, next.position);
            float w = top.cost + len;
            if (v == avoidNode) w += kAvoidPenalty;
            float turn = 0.0f;
            if (flee) {
                const auto [sx, sz] = HorizontalUnit(node.position, next.position);
                if (next.clearance < 1) w += kBorderPenalty;
                w += kClimbFactor * std::max(0.0f, node.position.y - next.position.y);
                if (parent >= 0) {
                    turn = 1.0f - std::clamp(sx * ax + sz * az, -1.0f, 1.0f);
                    w += kTurnFactor * turn;
                }
                if (near) w += kBackwardsFactor * std::max(0.0f, -(sx * fleeX + sz * fleeZ));
            }
            if (!(w < costs[size_t(v)])) continue;
            costs[size_t(v)] = w;
            parents[size_t(v)] = int32_t(u);
            if (extras) {
                extras->pathLength[size_t(v)] = extras->pathLength[u] + len;
                extras->turnSum[size_t(v)] = extras->turnSum[u] + turn;
                extras->nearWaypoint[size_t(v)] = w <= kNearWaypointCost ? v : extras->nearWaypoint[u];
            }
            gHeap.push_back({w, v});
            std::push_heap(gHeap.begin(), gHeap.end(), HeapAfter{});
        }
    }
}
