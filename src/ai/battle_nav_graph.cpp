// The navigation graph over the sampled nodes: links between neighbour cells,
// clearance, components, and the two point queries the bots use.
#include <algorithm>
#include <cmath>
#include <deque>

#include "ai/ai_services.h"
#include "platform/parallel_chunks.h"

namespace {

// Joins sampled nodes into a graph, derives clearance and components from the links, and finds
// nodes by position. Linking has to come first, because both labelling passes spread along the
// links. LinkNavNodes gathers candidates through the cell map and tests them in parallel, but
// changes the graph only in a serial pass afterwards. FindNearestNavNode scans the whole node
// list, whereas SnapToBattleNav looks only at the nine cells around its point.
constexpr float kNearestHeightWeight = 9.0f;   // height differences count three times in distance
constexpr float kSnapHeightReach = 400.0f;
constexpr float kSnapHeightWeight = 0.25f;
constexpr size_t kLinkChunkNodes = 256;        // nodes per parallel chunk of the link pass

} // namespace

void LinkNavNodes()
{
    const int32_t count = int32_t(gNavNodes.size());
    // Per node, the higher-numbered neighbours it links to, in the order the
    // cells and their lists give them.
    std::vector<std::vector<int32_t>> accepted(static_cast<size_t>(count));
    const size_t chunks = (size_t(count) + kLinkChunkNodes - 1) / kLinkChunkNodes;
    // Each chunk writes only its own counter and the accepted lists of its own nodes, so no lock
    // is needed. With 600 nodes there are three chunks, the last covering 512 to 599.
    std::vector<uint64_t> chunkRays(chunks, 0);
    RunParallelChunks(chunks, [&](size_t chunk) {
        const int32_t first = int32_t(chunk * kLinkChunkNodes);
        const int32_t last = std::min(count, first + int32_t(kLinkChunkNodes));
        for (int32_t p = first; p < last; ++p) {
            const NAV_NODE& from = gNavNodes[size_t(p)];
            NAV_CELL_KEY home;
            if (!GetNavCellKey(from.position, &home)) continue;
            for (int32_t ox = -1; ox <= 1; ++ox)
                for (int32_t oz = -1; oz <= 1; ++oz) {
                    if (ox == 0 && oz == 0) continue;   // nodes of one cell are never linked
                    const std::vector<int32_t>* cell = FindNavCell({home.x + ox, home.z + oz});
                    if (!cell) continue;
                    // The steepest rise the slope limit allows over the cell distance: about 148
                    // straight and 210 diagonally. It discards hopeless pairs before any ray is
                    // cast.
                    const float rise = std::sqrt(float(ox * ox + oz * oz)) * NAV_CELL_SIZE * NAV_SLOPE_LIMIT;
                    for (int32_t s : *cell) {
                        // The lower index tests the pair, so its rays are cast once and the serial
                        // pass adds the reverse link.
                        if (s <= p) continue;
                        const NAV_NODE& to = gNavNodes[size_t(s)];
                        if (!(std::fabs(from.position.y - to.position.y) <= rise)) continue;
                        if (IsDrivableSegmentCountingRays(from.position, to.position, &chunkRays[chunk]))
                            accepted[size_t(p)].push_back(s);
                    }
                }
        }
    });
    // Runs after all chunks have finished and in node order, so the link order does not depend on
    // thread timing. Appending to both nodes inside the chunks would let two threads touch the
    // same list.
    for (int32_t p = 0; p < count; ++p)
        for (int32_t s : accepted[size_t(p)]) {
            gNavNodes[size_t(p)].links.push_back(s);
            gNavNodes[size_t(s)].links.push_back(p);
            ++gBotStats.edges;
        }
    for (uint64_t rays : chunkRays) gNavRayCasts += rays;
}

void ComputeNavClearance()
{
    std::deque<int32_t> queue;
    for (size_t n = 0; n < gNavNodes.size(); ++n) {
        NAV_NODE& node = gNavNodes[n];
        // Every border node starts the search at 0 together, which makes the first value to reach
        // an inner node its smallest hop count. If no node has fewer than eight links, all stay at
        // -1.
        node.clearance = node.links.size() < size_t(NAV_BORDER_LINKS) ? 0 : -1;
        if (node.clearance == 0) queue.push_back(int32_t(n));
    }
    while (!queue.empty()) {
        // The reference points into gNavNodes, not the queue, so it stays valid after the pop.
        const NAV_NODE& front = gNavNodes[size_t(queue.front())];
        queue.pop_front();
        for (int32_t l : front.links) {
            NAV_NODE& next = gNavNodes[size_t(l)];
            if (next.clearance != -1) continue;
            next.clearance = front.clearance + 1;
            queue.push_back(l);
        }
    }
}

int32_t LabelNavComponents()
{
    int32_t components = 0;
    std::vector<int32_t> stack;
    for (size_t n = 0; n < gNavNodes.size(); ++n) {
        // Relies on unlabelled nodes holding -1 on entry. A node without links becomes a component
        // of its own.
        if (gNavNodes[n].component != -1) continue;
        const int32_t label = components++;
        gNavNodes[n].component = label;
        stack.push_back(int32_t(n));
        while (!stack.empty()) {
            const int32_t top = stack.back();
            stack.pop_back();
            for (int32_t l : gNavNodes[size_t(top)].links) {
                if (gNavNodes[size_t(l)].component != -1) continue;
                // Labelled when pushed rather than when popped, so a node reached from several
                // neighbours enters the stack once.
                gNavNodes[size_t(l)].component = label;
                stack.push_back(l);
            }
        }
    }
    return components;
}

int32_t FindNearestNavNode(VECTOR3 point, int32_t component)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return -1;
    int32_t best = -1;
    double bestScore = 0.0;
    for (size_t n = 0; n < gNavNodes.size(); ++n) {
        const NAV_NODE& node = gNavNodes[n];
        // Nodes without links are passed over, since no route could leave them; component -1
        // accepts any component.
        if (node.links.empty() || (component != -1 && node.component != component)) continue;
        const double dx = double(node.position.x) - point.x;
        const double dz = double(node.position.z) - point.z;
        // The point is taken at body height: a body at y -28 over ground at y 0 gives a difference
        // of 0. After weighting, 50 units of height count like 150 horizontal ones.
        const double dy = double(node.position.y) - point.y - NAV_BODY_HEIGHT;
        const double score = dx * dx + dz * dz + kNearestHeightWeight * dy * dy;
        if (best < 0 || score < bestScore) {
            best = int32_t(n);
            bestScore = score;
        }
    }
    return best;
}

bool SnapToBattleNav(VECTOR3& point)
{
    NAV_CELL_KEY home;
    // Only y is checked here, because the cell key depends on x and z alone and refuses bad values
    // itself.
    if (!std::isfinite(point.y) || !GetNavCellKey(point, &home)) return false;
    const NAV_NODE* best = nullptr;
    float bestScore = 0.0f;
    for (int32_t ox = -1; ox <= 1; ++ox)
        for (int32_t oz = -1; oz <= 1; ++oz) {
            const std::vector<int32_t>* cell = FindNavCell({home.x + ox, home.z + oz});
            if (!cell) continue;
            for (int32_t n : *cell) {
                const NAV_NODE& node = gNavNodes[size_t(n)];
                const float dy = std::fabs(node.position.y - point.y);
                const float h = std::hypot(node.position.x - point.x, node.position.z - point.z);
                // The nine cells reach further than one cell size, so this trims them to a circle
                // of 128 units around the point.
                if (!(dy <= kSnapHeightReach) || !(h < NAV_CELL_SIZE)) continue;
                // Here height counts for little: a node 20 away and 200 higher scores 70 and beats
                // a level one 100 away.
                const float score = kSnapHeightWeight * dy + h;
                if (!best || score < bestScore) {
                    best = &node;
                    bestScore = score;
                }
            }
        }
    if (!best) return false;
    // Only the height is replaced, with ground level and no body offset; x and z stay as given,
    // and a failed search leaves the point untouched.
    point.y = best->position.y;
    return true;
}
