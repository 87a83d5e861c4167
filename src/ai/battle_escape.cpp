// Escape circuits and onward roads for the star carrier's flee plans, and the
// self-checks of both on small synthetic graphs.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "ai/ai_services.h"
#include "ai/battle_paths.h"

namespace {

// Answers two breadth-first questions about gNavNodes: whether a long second way joins two nodes,
// and whether a road leads on away from a node. Both queries restart the shared gEscapeQueue, so
// one must finish before the other begins. The check tables pair a graph builder with a query and
// its expected answer. RunNavGraphChecks replaces the contents of gNavNodes for each entry and
// leaves it empty, so a real graph has to be built after the checks.
constexpr float kCircuitMinGap = 1400.0f;
constexpr float kCircuitMinRound = 4000.0f;
constexpr float kCircuitLabelLimit = 9000.0f;
constexpr float kCircuitKeepOut = 650.0f;
constexpr float kOnwardDistance = 1200.0f;
constexpr float kOnwardBackTolerance = -128.0f;

// Reused by every query.
std::vector<float> gCircuitLabels;
std::vector<int32_t> gEscapeQueue;
std::vector<uint8_t> gEscapeSeen;

float Distance3(VECTOR3 a, VECTOR3 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

bool IsEscapeCircuit(int32_t from, int32_t to, int32_t through)
{
    const int32_t count = int32_t(gNavNodes.size());
    // A negative through is valid and selects the midpoint of the two ends as the centre to avoid.
    if (from < 0 || to < 0 || from >= count || to >= count || through >= count) return false;
    const NAV_NODE& a = gNavNodes[size_t(from)];
    const NAV_NODE& b = gNavNodes[size_t(to)];
    const float d = Distance3(a.position, b.position);
    if (d < kCircuitMinGap || a.clearance < 1 || b.clearance < 1) return false;
    float cx = (a.position.x + b.position.x) * 0.5f, cz = (a.position.z + b.position.z) * 0.5f;
    if (through >= 0) {
        cx = gNavNodes[size_t(through)].position.x;
        cz = gNavNodes[size_t(through)].position.z;
    }
    // -1 marks a node not yet reached; other labels are the length travelled from the start.
    gCircuitLabels.assign(size_t(count), -1.0f);
    gEscapeQueue.clear();
    gCircuitLabels[size_t(from)] = 0.0f;
    gEscapeQueue.push_back(from);
    for (size_t head = 0; head < gEscapeQueue.size(); ++head) {
        const int32_t u = gEscapeQueue[head];
        const float label = gCircuitLabels[size_t(u)];
        // The round is the direct distance plus the way found. The search expands by hops, so the
        // label belongs to a route with the fewest links, which need not be the shortest in units.
        // This test precedes the label limit, so a target labelled above 9000 still counts.
        if (u == to) return d + label >= kCircuitMinRound;
        if (label > kCircuitLabelLimit) continue;
        const NAV_NODE& node = gNavNodes[size_t(u)];
        for (const int32_t v : node.links) {
            const NAV_NODE& next = gNavNodes[size_t(v)];
            if (gCircuitLabels[size_t(v)] != -1.0f || next.clearance < 1) continue;
            const float ox = next.position.x - cx, oz = next.position.z - cz;
            // Keeps the second way apart from the first by refusing nodes within 650 horizontal
            // units of the centre. The start is queued without this test, but the target has to
            // pass it to be reached.
            if (ox * ox + oz * oz < kCircuitKeepOut * kCircuitKeepOut) continue;
            gCircuitLabels[size_t(v)] = label + Distance3(node.position, next.position);
            gEscapeQueue.push_back(v);
        }
    }
    return false;
}

bool EscapeContinues(int32_t from, int32_t away)
{
    const int32_t count = int32_t(gNavNodes.size());
    if (from < 0 || away < 0 || from >= count || away >= count) return false;
    const VECTOR3 origin = gNavNodes[size_t(from)].position;
    const VECTOR3 back = gNavNodes[size_t(away)].position;
    const float dx = origin.x - back.x, dz = origin.z - back.z;
    // The floor of 1 avoids a division by zero. When from equals away the direction is zero, so
    // every node passes the backward test below as 0 >= -128.
    const float len = std::max(std::sqrt(dx * dx + dz * dz), 1.0f);
    const float dirX = dx / len, dirZ = dz / len;
    gEscapeSeen.assign(size_t(count), 0);
    gEscapeQueue.clear();
    gEscapeSeen[size_t(from)] = 1;
    gEscapeQueue.push_back(from);
    for (size_t head = 0; head < gEscapeQueue.size(); ++head) {
        const VECTOR3 p = gNavNodes[size_t(gEscapeQueue[head])].position;
        const float hx = p.x - origin.x, hz = p.z - origin.z;
        // Distance is measured straight from the origin, not along the road, so circling inside a
        // small yard never adds up to an exit.
        if (hx * hx + hz * hz >= kOnwardDistance * kOnwardDistance) return true;
        for (const int32_t v : gNavNodes[size_t(gEscapeQueue[head])].links) {
            if (gEscapeSeen[size_t(v)]) continue;
            // Marked before the direction test: a refused node would be refused from any other
            // neighbour too, as the test depends on its position alone.
            gEscapeSeen[size_t(v)] = 1;
            const VECTOR3 q = gNavNodes[size_t(v)].position;
            // Allows one grid step of retreat. From node 5 heading +x, node 4 at -128 is queued
            // and node 3 at -256 is not.
            if ((q.x - origin.x) * dirX + (q.z - origin.z) * dirZ >= kOnwardBackTolerance) gEscapeQueue.push_back(v);
        }
    }
    return false;
}

// --- Self-checks ---------------------------------------------------------------------------

namespace {

void AddNode(float x, float z, int32_t clearance)
{
    // Clearance is given by hand because the checks run no clearance pass on these graphs; the
    // component is simply 0.
    gNavNodes.push_back(NAV_NODE{{x, 0.0f, z}, {}, 0, clearance});
}
void Link(int32_t a, int32_t b)
{
    gNavNodes[size_t(a)].links.push_back(b);
    gNavNodes[size_t(b)].links.push_back(a);
}
void BuildRoad(int32_t count)
{
    for (int32_t i = 0; i < count; ++i) AddNode(float(i) * 128.0f, 0.0f, 1);
    for (int32_t i = 0; i + 1 < count; ++i) Link(i, i + 1);
}
void BuildRoad18() { BuildRoad(18); }
void BuildRoad32() { BuildRoad(32); }

void BuildCourtyard()
{
    for (int32_t c = 0; c < 5; ++c)
        for (int32_t r = 0; r < 5; ++r) AddNode(float(c) * 128.0f, float(r) * 128.0f, 1);
    for (int32_t c = 0; c < 5; ++c)
        for (int32_t r = 0; r < 5; ++r)
            for (int32_t dc = -1; dc <= 1; ++dc)
                for (int32_t dr = -1; dr <= 1; ++dr) {
                    const int32_t nc = c + dc, nr = r + dr;
                    // Both ends of a pair are visited by the outer loops, so storing one direction
                    // here still gives links on both nodes.
                    if ((dc || dr) && nc >= 0 && nc < 5 && nr >= 0 && nr < 5)
                        gNavNodes[size_t(c * 5 + r)].links.push_back(nc * 5 + nr);
                }
}

void BuildSquareLoop(int32_t clearance)
{
    // Each side leaves out its last corner, which the next side supplies. Node 16 is therefore
    // (2048, 0), node 32 is (2048, 2048) and node 48 is (0, 2048).
    for (int32_t i = 0; i < 16; ++i) AddNode(float(i) * 128.0f, 0.0f, clearance);
    for (int32_t i = 0; i < 16; ++i) AddNode(2048.0f, float(i) * 128.0f, clearance);
    for (int32_t i = 0; i < 16; ++i) AddNode(2048.0f - float(i) * 128.0f, 2048.0f, clearance);
    for (int32_t i = 0; i < 16; ++i) AddNode(0.0f, 2048.0f - float(i) * 128.0f, clearance);
    for (int32_t i = 0; i < 64; ++i) {
        gNavNodes[size_t(i)].links.push_back((i + 1) % 64);
        // Adding 63 modulo 64 steps back by one without a negative index, so node 0 links to node
        // 63.
        gNavNodes[size_t(i)].links.push_back((i + 63) % 64);
    }
}
void BuildWideLoop() { BuildSquareLoop(1); }
void BuildSidewalkLoop() { BuildSquareLoop(0); }

} // namespace

// On the 18-node road, node 15 lies 1280 from node 5 and proves the exit, while node 17 has
// nothing ahead. In the courtyard the centre is at most about 362 from a corner, far short of
// 1200.
const NAV_GRAPH_CHECK kEscapeContinuationChecks[3] = {
    {BuildRoad18, [] { return EscapeContinues(5, 1); }, true, "Escape continuation failed open-road / blind-end test"},
    {BuildRoad18, [] { return EscapeContinues(17, 13); }, false, "Escape continuation failed open-road / blind-end test"},
    {BuildCourtyard, [] { return EscapeContinues(12, 2); }, false,
     "Escape continuation mistook a blind courtyard for an exit"},
};

// In the wide loop, avoiding corner 16 leaves the way past node 48: 4096 along the road plus about
// 2896 direct passes 4000. The sidewalk fails on clearance before any search. On the straight road
// the keep-out around node 12 blocks nodes 7 to 17 and cuts the only way.
const NAV_GRAPH_CHECK kEscapeCircuitChecks[3] = {
    {BuildWideLoop, [] { return IsEscapeCircuit(32, 0, 16); }, true, "Large escape circuit was rejected"},
    {BuildSidewalkLoop, [] { return IsEscapeCircuit(32, 0, -1); }, false, "Narrow sidewalk accepted as escape circuit"},
    {BuildRoad32, [] { return IsEscapeCircuit(24, 0, -1); }, false, "Blind straight road accepted as escape circuit"},
};

void RunNavGraphChecks(const NAV_GRAPH_CHECK* checks, size_t count, const char* passLine)
{
    for (size_t i = 0; i < count; ++i) {
        gNavNodes.clear();
        checks[i].build();
        const bool result = checks[i].query();
        // Emptied before the result is judged, so a failed check throws without leaving its
        // synthetic nodes behind.
        gNavNodes.clear();
        if (result != checks[i].expected) throw std::runtime_error(checks[i].message);
    }
    std::fputs(passLine, stderr);
}

void TestEscapeContinuation()
{
    RunNavGraphChecks(kEscapeContinuationChecks, 3,
                      "PASS Battle navigation: onward road, blind end and cyclic blind courtyard\n");
}

void TestEscapeCircuits()
{
    RunNavGraphChecks(kEscapeCircuitChecks, 3, "PASS Battle escape circuits: large loop, narrow sidewalk, blind road\n");
}
