// AI nodes (.fan): loading, branch splitting, per-node geometry, assignment
// to zone boxes and the point queries.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "ai/route_data.h"
#include "ai/route_file_format.h"
#include "level/level_file_bytes.h"
#include "platform/maths.h"
#include "platform/file_access.h"

// Owns one array. The prev, next and zone list links are raw pointers into it, so it can't be
// moved or grown once they are set.
AI_NODE* gAiNodes = nullptr;
int16_t gAiNodeCount = 0;
// Nodes from the file fill indices 0 to gAiNodeFileCount - 1 and the copies made by splitting
// follow them, so gAiNodeCount is the sum of this and gAiSplitNodeCount.
int16_t gAiNodeFileCount = 0;
int16_t gAiSplitNodeCount = 0;
int32_t gAiStartNode = 0;

void FreeAiNodes()
{
    delete[] gAiNodes;
    gAiNodes = nullptr;
    gAiNodeCount = 0;
    gAiNodeFileCount = 0;
    gAiSplitNodeCount = 0;
    gAiStartNode = 0;
    // The zone boxes must not keep lists into the freed nodes.
    for (int32_t i = 0; i < gAiZoneCount; ++i) {
        gAiZones[i].nodeCount = 0;
        gAiZones[i].firstNode = nullptr;
    }
}

void LoadAiNodes(const char* path)
{
    // Freed before the file is opened, so a missing or unreadable file leaves no nodes rather than
    // those loaded before.
    FreeAiNodes();
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return;
    std::vector<uint8_t> bytes;
    const bool read = ReadRestOfFile(file, bytes);
    std::fclose(file);
    if (read) LoadAiNodesFromBytes(bytes.data(), bytes.size());
}

void LoadAiNodesFromBytes(const uint8_t* bytes, size_t size)
{
    FreeAiNodes();
    ks::ByteReader reader(bytes, size);
    AI_NODE_FILE_DATA data;
    if (!ReadAiNodeFile(reader, data)) return;   // bad header or a short file: no nodes

    const int32_t count = int32_t(data.nodes.size());
    const bool split = data.splitFlag != 0;
    // Splitting adds at most one copy per file node, so twice the count is enough and the array
    // never has to grow under the links. The trailing () zeroes the plain fields, which
    // NodeGeometry relies on for nodes without a successor.
    AI_NODE* nodes = new (std::nothrow) AI_NODE[size_t(split ? 2 * count : count)]();
    if (!nodes) return;
    // Turns a file index into a pointer; -1 or any other index outside the file's nodes becomes
    // null.
    auto link = [&](int32_t index) { return index >= 0 && index < count ? &nodes[index] : nullptr; };
    for (int32_t i = 0; i < count; ++i) {
        const AI_NODE_RECORD& r = data.nodes[size_t(i)];
        AI_NODE& n = nodes[i];
        n.type = r.type;
        n.flags = r.flags;
        n.weaponHints = r.weaponHints;
        n.racingLine = r.racingLine;
        n.attackLine = r.attackLine;
        n.kept[0] = r.kept8;
        n.kept[1] = r.kept20;
        n.kept[2] = r.kept24;
        for (int k = 0; k < 2; ++k) {
            n.prev[k] = link(r.prev[k]);
            n.next[k] = link(r.next[k]);
        }
        n.edgeA = {r.edgeA[0], r.edgeA[1], r.edgeA[2]};
        n.keptA = r.keptA;
        n.edgeB = {r.edgeB[0], r.edgeB[1], r.edgeB[2]};
        n.keptB = r.keptB;
        // The line point lies between the edges: with A at x 0, B at x 800 and racingLine 0.25 it
        // is at x 200.
        n.linePoint = n.edgeA + (n.edgeB - n.edgeA) * n.racingLine;
        // -1 marks a branching node for the splitting step.
        n.zone = n.next[1] ? -1 : AI_NODE_NO_ZONE;
    }
    // LinkAiNodes works on the globals, so they must be set before the call; splitting then raises
    // gAiNodeCount.
    gAiNodes = nodes;
    gAiNodeCount = int16_t(count);
    gAiNodeFileCount = int16_t(count);
    gAiStartNode = data.startNode >= 0 && data.startNode < count ? data.startNode : 0;
    LinkAiNodes(split);
}

// A branching node N becomes two: N keeps next[0], a copy C appended after
// the last node takes the old branch, and the nodes leading into N branch to C.
static void SplitBranches()
{
    int32_t used = gAiNodeCount;
    for (int32_t i = 0; i < gAiNodeFileCount; ++i) {
        AI_NODE* n = &gAiNodes[i];
        // The -1 mark matters as well as the link. A node that leads into a split node gains a
        // next[1] below but loses its mark, so it isn't split in its turn when the loop reaches
        // it.
        if (n->zone != -1 || !n->next[1]) continue;
        AI_NODE* c = &gAiNodes[used++];
        *c = *n;
        AI_NODE* target = n->next[1];
        c->next[0] = target;
        c->next[1] = nullptr;
        c->zone = AI_NODE_NO_ZONE;
        n->next[1] = nullptr;
        // The target's back link must move to the copy, because n no longer leads there. The
        // copy's own prev links came with the struct copy, so it has the same predecessors as n.
        for (AI_NODE*& p : target->prev)
            if (p == n) {
                p = c;
                break;
            }
        for (AI_NODE* p : n->prev)
            if (p && p->next[0] == n) {
                p->next[1] = c;      // replaces any branch it had
                p->zone = AI_NODE_NO_ZONE;
            }
        // Each half takes the type of the node it now leads to, replacing the type read from the
        // file; n keeps its own if it has no next[0].
        c->type = target->type;
        if (n->next[0]) n->type = n->next[0]->type;
        n->zone = AI_NODE_NO_ZONE;
    }
    gAiSplitNodeCount = int16_t(used - gAiNodeFileCount);
    gAiNodeCount = int16_t(used);
}

static VECTOR3 Unit(VECTOR3 v, VECTOR3 fallback)
{
    const float len = std::sqrt(DotProduct(v, v));
    // Written as !(len > 0) so that NaN also takes the fallback, as does a length that overflowed
    // to infinity.
    if (!(len > 0.0f) || !std::isfinite(len)) return fallback;
    return v * (1.0f / len);
}

// Horizontal unit to the right of a horizontal forward direction (+y is down).
static VECTOR3 RightOf(VECTOR3 f) { return {f.z, 0.0f, -f.x}; }

// A vertical plane through p and q (and the point 64 above p) whose normal is
// `normal` normalised, or `fallback` when p and q coincide seen from above.
static AI_SIDE_PLANE SidePlane(VECTOR3 p, VECTOR3 q, VECTOR3 normal, VECTOR3 fallback)
{
    AI_SIDE_PLANE plane;
    plane.normal = Unit(normal, fallback);
    const VECTOR3 above{p.x, p.y - 64.0f, p.z};
    // A point x is on the plane when dot(normal, x) + dist is 0. The callers pass horizontal
    // normals, so `above` gives the same dot product as p. With normal (1, 0, 0) and both points
    // at x 10, dist is -(10 + 10 + 10) / 3 = -10.
    plane.dist = -DotProduct(plane.normal, p + q + above) / 3.0f;
    return plane;
}

static void NodeGeometry(AI_NODE& n)
{
    // Geometry follows next[0] alone. A node without it gets zero length and no corridor or
    // planes, and IsPointOnNode turns it away before it reads them.
    const AI_NODE* next = n.next[0];
    if (!next) {
        n.length = 0.0f;
        n.invLength = 0.0f;
        return;
    }
    // Stored as min x, min z, max x, max z, the order in which IsPointOnNode reads them for its
    // quick rejection.
    n.corridor[0] = std::min({n.edgeA.x, n.edgeB.x, next->edgeA.x, next->edgeB.x});
    n.corridor[1] = std::min({n.edgeA.z, n.edgeB.z, next->edgeA.z, next->edgeB.z});
    n.corridor[2] = std::max({n.edgeA.x, n.edgeB.x, next->edgeA.x, next->edgeB.x});
    n.corridor[3] = std::max({n.edgeA.z, n.edgeB.z, next->edgeA.z, next->edgeB.z});

    // Coincident line points take the direction the edges imply (A left of
    // the travel), and a node without width straight ahead along +z.
    const VECTOR3 across = n.edgeB - n.edgeA;
    const VECTOR3 implied = Unit({-across.z, 0.0f, across.x}, {0.0f, 0.0f, 1.0f});
    const VECTOR3 ahead = next->linePoint - n.linePoint;
    n.forward = Unit({ahead.x, 0.0f, ahead.z}, implied);
    // The length keeps the height difference that forward drops: ahead (3, 4, 0) gives length 5
    // and forward (1, 0, 0).
    n.length = std::sqrt(DotProduct(ahead, ahead));
    n.invLength = n.length > 0.0f ? 1.0f / n.length : 0.0f;
    const VECTOR3 u = Unit(across, RightOf(n.forward));
    // The double cross product removes the part of u that lies along forward, so side is at right
    // angles to the travel even where the edges are set at a slant. If the edges run along the
    // travel nothing is left, and the plain right-hand direction is used.
    n.side = Unit(CrossProduct(n.forward, CrossProduct(u, n.forward)), RightOf(n.forward));

    const VECTOR3 da = next->edgeA - n.edgeA, db = next->edgeB - n.edgeB;
    // With A on the left of the travel both normals point into the corridor: edges running along
    // +z give (1, 0, 0) for A and (-1, 0, 0) for B.
    n.planeA = SidePlane(n.edgeA, next->edgeA, {da.z, 0.0f, -da.x}, RightOf(n.forward));
    n.planeB = SidePlane(n.edgeB, next->edgeB, {-db.z, 0.0f, db.x}, RightOf(n.forward) * -1.0f);
}

static void LateralLimits(AI_NODE& n)
{
    const VECTOR3 across = n.edgeB - n.edgeA;
    n.width = std::sqrt(DotProduct(across, across));
    n.distAToLine = n.width * n.racingLine;
    n.distLineToB = n.width - n.distAToLine;
    // The limits are offsets from the line point, negative towards A. They stop 200 short of the
    // edge and never exceed a quarter of the width. With width 1000 and racingLine 0.3, A is 300
    // away, so the minimum is -100; B is 700 away, so the maximum is 500 cut to 250. A line
    // already within 200 of an edge gets 0 on that side.
    n.lateralMin = std::max(-n.width / 4.0f, std::min(0.0f, 200.0f - n.distAToLine));
    n.lateralMax = std::min(n.width / 4.0f, std::max(0.0f, n.distLineToB - 200.0f));
}

void LinkAiNodes(bool split)
{
    if (!gAiNodes) return;
    // Splitting comes first because it changes next[0] and the node count, and the loops below
    // must cover the copies too. It needs the doubled array that the loader allocates when the
    // split flag is set.
    if (split) SplitBranches();
    for (int32_t i = 0; i < gAiNodeCount; ++i) NodeGeometry(gAiNodes[i]);
    for (int32_t i = 0; i < gAiNodeCount; ++i) LateralLimits(gAiNodes[i]);
}

// ---- assignment to zone boxes -------------------------------------------------

namespace {

// Depth-first search for the nearest node with a zone through next (or
// previous) links, first link first. Every node is visited once, so a loop
// without any zoned node ends the search.
struct ZonedNodeSearch {
    // Holds one entry per node with the number of the last pass that visited it, so a new search
    // only raises `pass` and needs no clearing. It must be sized to gAiNodeCount and zeroed before
    // the first Find.
    std::vector<uint32_t> mark;
    std::vector<AI_NODE*> stack;
    uint32_t pass = 0;

    // Follows first links as far as they go before it tries a second link, and returns null if no
    // zoned node is reached. The starting node is marked at once, so it is never its own result.
    AI_NODE* Find(AI_NODE* from, bool forward)
    {
        ++pass;
        stack.clear();
        mark[size_t(from - gAiNodes)] = pass;
        auto push = [&](AI_NODE* n) {
            // Second link pushed first so that the first link is searched first.
            AI_NODE* const* links = forward ? n->next : n->prev;
            for (int k = 1; k >= 0; --k)
                if (links[k] && mark[size_t(links[k] - gAiNodes)] != pass) stack.push_back(links[k]);
        };
        push(from);
        while (!stack.empty()) {
            AI_NODE* n = stack.back();
            stack.pop_back();
            uint32_t& m = mark[size_t(n - gAiNodes)];
            // Nodes are marked when popped, not when pushed, so one reached by two routes can be
            // on the stack twice; the second entry is dropped here.
            if (m == pass) continue;
            m = pass;
            if (n->zone != AI_NODE_NO_ZONE) return n;
            push(n);
        }
        return nullptr;
    }
};

} // namespace

// Places the certain nodes first, then uses them to settle those in overlapping boxes, and last
// builds each box's node list. Zones and nodes must both be loaded. Node zones are indices into
// gAiZones, not zone ids.
void AssignAiNodesToZones()
{
    if (!gAiZones || gAiZoneCount <= 0 || !gAiNodes || gAiNodeCount <= 0) return;
    std::vector<int32_t> holding(static_cast<size_t>(gAiZoneCount));
    int32_t zoned = 0;
    for (int32_t i = 0; i < gAiNodeCount; ++i) {
        AI_NODE& n = gAiNodes[i];
        n.zone = AI_NODE_NO_ZONE;
        // Only a node held by exactly one box is settled in this pass; the rest wait until the
        // neighbours are known.
        if (FindZonesAtPoint(n.linePoint, holding.data(), nullptr, gAiZoneCount) == 1) {
            n.zone = holding[0];
            ++zoned;
        }
    }

    ZonedNodeSearch search;
    search.mark.assign(size_t(gAiNodeCount), 0);
    for (int32_t i = 0; i < gAiNodeCount; ++i) {
        AI_NODE& n = gAiNodes[i];
        if (n.zone != AI_NODE_NO_ZONE) continue;
        const int32_t found = FindZonesAtPoint(n.linePoint, holding.data(), nullptr, gAiZoneCount);
        // A line point outside all boxes keeps AI_NODE_NO_ZONE and joins no list.
        if (found == 0) continue;
        int32_t zone = AI_NODE_NO_ZONE;
        const AI_NODE* ahead = zoned ? search.Find(&n, true) : nullptr;
        const AI_NODE* behind = ahead ? search.Find(&n, false) : nullptr;
        if (ahead && behind) {
            // Prefers a box between the zones found behind and ahead. With 4 behind, 6 ahead and
            // boxes 5, 6 and 12 holding the point, 5 and 6 qualify and the later one, 6, wins.
            const int32_t lo = std::min(behind->zone, ahead->zone), hi = std::max(behind->zone, ahead->zone);
            for (int32_t k = 0; k < found; ++k)
                if (holding[size_t(k)] >= lo && holding[size_t(k)] <= hi) zone = holding[size_t(k)];  // ascending
        }
        if (zone == AI_NODE_NO_ZONE) zone = holding[0];
        n.zone = zone;
        ++zoned;
    }

    for (int32_t z = 0; z < gAiZoneCount; ++z) {
        gAiZones[z].nodeCount = 0;
        gAiZones[z].firstNode = nullptr;
    }
    // Remembers the tail of each list, so nodes are appended in array order without walking the
    // list.
    std::vector<AI_NODE*> last(static_cast<size_t>(gAiZoneCount), nullptr);
    for (int32_t i = 0; i < gAiNodeCount; ++i) {
        AI_NODE& n = gAiNodes[i];
        n.zonePrev = n.zoneNext = nullptr;
        if (n.zone < 0 || n.zone >= gAiZoneCount) continue;
        AI_ZONE& box = gAiZones[n.zone];
        AI_NODE*& tail = last[size_t(n.zone)];
        if (tail) {
            tail->zoneNext = &n;
            n.zonePrev = tail;
        } else {
            box.firstNode = &n;
        }
        tail = &n;
        ++box.nodeCount;
    }
}

// ---- point queries --------------------------------------------------------------

bool IsPointOnNode(const VECTOR3& point, const AI_NODE& node)
{
    const AI_NODE* next = node.next[0];
    if (!next) return false;
    const float* c = node.corridor;
    if (!(point.x >= c[0] && point.x <= c[2] && point.z >= c[1] && point.z <= c[3])) return false;
    // The corners go round the outline, A, B, next B, next A; another order would make the sides
    // cross. Height plays no part in the test.
    const VECTOR3 quad[4] = {node.edgeA, node.edgeB, next->edgeB, next->edgeA};
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const VECTOR3 &a = quad[i], &b = quad[j];
        // Counts the sides crossed going towards +x; an odd number means inside. Having one end
        // strictly above point.z and the other not skips sides of constant z, so the division
        // can't be by zero, and counts a shared corner once.
        if ((a.z > point.z) != (b.z > point.z)) {
            const float x = a.x + (point.z - a.z) * (b.x - a.x) / (b.z - a.z);
            if (point.x < x) inside = !inside;
        }
    }
    return inside;
}

AI_NODE* FindNodeByZone(int32_t zoneId, const VECTOR3& point)
{
    if (!gAiZoneHeaders || !gAiNodes || zoneId < 0 || zoneId >= gAiZoneIdCount) return nullptr;
    // Tries the given id, then the next, then the previous, wrapping at the ends of the lap. With
    // 8 ids, 7 gives 7, 0, 6 and 0 gives 0, 1, 7.
    const int32_t ids[3] = {zoneId, zoneId + 1 < gAiZoneIdCount ? zoneId + 1 : 0,
                            zoneId > 0 ? zoneId - 1 : gAiZoneIdCount - 1};
    for (int32_t id : ids) {
        const AI_ZONE_HEADER& h = gAiZoneHeaders[id];
        // Walks the lists built by AssignAiNodesToZones, so nothing is found until that has run.
        for (int32_t b = 0; b < h.count; ++b)
            for (AI_NODE* n = h.first[b].firstNode; n; n = n->zoneNext)
                if (IsPointOnNode(point, *n)) return n;
    }
    return nullptr;
}
