// The Battle Tag bots' navigation graph: the arena's drivable surface sampled
// from the collision polygons on a 128-unit grid at every race start with
// bots. Each grid point on a floor-like polygon with room for a car beside and
// above it becomes a node; nodes in neighbouring cells are linked when a car
// can drive straight between them. Every node carries its connected component
// and its clearance (link hops to the edge of the surface).
//
// The node index is a node's identity everywhere (links, paths, bot records).
// The graph is built by ResetBattleBots (ai/ai_services.h) and stays unchanged
// for the race. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/vector3.h"

struct NAV_NODE {
    VECTOR3 position;              // on the polygon's plane (ground level; a car body is 28 above)
    std::vector<int32_t> links;    // nodes driven to directly; every link is stored on both nodes
    int32_t component;             // connected component, -1 until labelled
    int32_t clearance;             // hops to the nearest border node, 0 on the border, -1 none reachable
};

// The grid indices of a 128-unit cell; its grid point is (x * 128, z * 128).
struct NAV_CELL_KEY {
    int32_t x, z;
    bool operator==(const NAV_CELL_KEY&) const = default;
};
struct NavCellHash {
    size_t operator()(const NAV_CELL_KEY& k) const
    {
        const uint64_t v = (uint64_t(uint32_t(k.x)) << 32) | uint32_t(k.z);
        return size_t(v * 0x9E3779B97F4A7C15ull >> 16);
    }
};

constexpr float NAV_CELL_SIZE = 128.0f;
constexpr int32_t NAV_MAX_NODES = 100000;
constexpr double NAV_MAX_POLY_SAMPLES = 250000.0;
// Cell indices beyond this (about 1.4e11 units) belong to no cell: a polygon
// whose bounds reach past it is skipped and a query point there finds nothing.
constexpr double NAV_MAX_CELL_INDEX = 1073741824.0;   // 2^30
constexpr float NAV_BODY_HEIGHT = 28.0f;       // a car body above its ground point
constexpr float NAV_ROOM_REACH = 42.0f;        // free space beside a node, half a lane apart
constexpr float NAV_HEADROOM = 72.0f;          // free space above a node's ground point
constexpr float NAV_DUPLICATE_HEIGHT = 12.0f;  // nodes of one cell closer in height are one
constexpr float NAV_LANE_STEP = 24.0f;         // ground samples along a lane at most this far apart
constexpr float NAV_SLOPE_LIMIT = 1.16f;       // rise per horizontal unit between ground samples
constexpr int32_t NAV_BORDER_LINKS = 8;        // a node with fewer links lies on the border
constexpr int32_t NAV_MATERIAL_OUT_OF_BOUNDS = 8;

extern std::vector<NAV_NODE> gNavNodes;
extern std::unordered_map<NAV_CELL_KEY, std::vector<int32_t>, NavCellHash> gNavCells;

// World rays cast by the navigation's tests on the main thread so far (the
// benchmark reports them).
extern uint64_t gNavRayCasts;

// A ray is clear when RayCastWorld's hit fraction lies above 0.995.
bool IsNavRayClear(VECTOR3 from, VECTOR3 to);
// A plane normal's y below -0.65: the surface faces up (+y points down).
inline bool IsFloorLikeNormal(float ny) { return ny < -0.65f; }

// The cell a world point belongs to: x / 128 and z / 128 each rounded to the
// nearest integer, halves away from zero. False for a point that is not
// finite or lies past NAV_MAX_CELL_INDEX.
bool GetNavCellKey(VECTOR3 point, NAV_CELL_KEY* key);
// The indices listed in a cell; null for a cell without nodes.
const std::vector<int32_t>* FindNavCell(NAV_CELL_KEY key);

// The number of steps a lane of this horizontal length is sampled in:
// max(1, ceil(length / 24)); the ground is probed at steps + 1 points.
int32_t NavLaneSteps(float horizontalLength);
// The slope rule between two consecutive ground samples `horizontal` apart:
// the height change is at most horizontal * 1.16 + 2.
bool PassesNavSlope(float previousGround, float ground, float horizontal);

// IsDrivableSegment (ai/ai_services.h), adding the rays it casts to *rays. It
// only reads the world, so the link pass runs it on several threads at once.
bool IsDrivableSegmentCountingRays(VECTOR3 from, VECTOR3 to, uint64_t* rays);

// Links every node to the drivable nodes of its eight neighbour cells (never
// within its own cell), each pair once, in node order; BOT_STATS.edges counts
// the pairs. The segment tests run in parallel chunks of nodes, the links are
// stored afterwards in the order a single pass would store them.
void LinkNavNodes();
// Labels the connected components from 0 in node order (depth-first, with an
// explicit stack); returns their number.
int32_t LabelNavComponents();
