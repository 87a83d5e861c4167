// Sampling one collision polygon onto the navigation grid.
#include <cmath>

#include "ai/ai_services.h"
#include "physics/collision_primitives.h"

namespace {

// The edge planes' tolerance: a grid point this far outside an edge still lies on the polygon.
constexpr float kEdgeTolerance = 2.0f;

// Room for a car: from the point raised to body height, 42 units clear
// towards +x, -x, +z and -z, and clear up to 72 above the ground.
bool HasRoomForCar(VECTOR3 ground)
{
    const VECTOR3 body{ground.x, ground.y - NAV_BODY_HEIGHT, ground.z};
    const VECTOR3 ends[5] = {{body.x + NAV_ROOM_REACH, body.y, body.z},
                             {body.x - NAV_ROOM_REACH, body.y, body.z},
                             {body.x, body.y, body.z + NAV_ROOM_REACH},
                             {body.x, body.y, body.z - NAV_ROOM_REACH},
                             {ground.x, ground.y - NAV_HEADROOM, ground.z}};
    for (const VECTOR3& end : ends)
        if (!IsNavRayClear(body, end)) return false;
    return true;
}

bool IsInsidePolygon(const COLL_POLY& poly, VECTOR3 p)
{
    for (int e = 0; e < PolyEdgeCount(poly); ++e)
        if (!(PlaneDistance(poly.edge[e], p) <= kEdgeTolerance)) return false;   // NaN lies outside
    return true;
}

bool HasNodeNearHeight(const std::vector<int32_t>& cell, float y)
{
    for (int32_t n : cell)
        if (std::fabs(gNavNodes[size_t(n)].position.y - y) < NAV_DUPLICATE_HEIGHT) return true;
    return false;
}

} // namespace

void SampleNavPolygon(const COLL_POLY_RECORD& poly)
{
    const float nx = poly.plane.n[0], ny = poly.plane.n[1], nz = poly.plane.n[2], d = poly.plane.d;
    if (!IsFloorLikeNormal(ny) || poly.material == NAV_MATERIAL_OUT_OF_BOUNDS) return;
    // The grid ranges in double precision; bounds that are not finite or lie
    // past any cell key never reach the integer conversion.
    const double i0 = std::ceil(double(poly.box.xmin) / NAV_CELL_SIZE);
    const double i1 = std::floor(double(poly.box.xmax) / NAV_CELL_SIZE);
    const double k0 = std::ceil(double(poly.box.zmin) / NAV_CELL_SIZE);
    const double k1 = std::floor(double(poly.box.zmax) / NAV_CELL_SIZE);
    for (double v : {i0, i1, k0, k1})
        if (!(std::fabs(v) <= NAV_MAX_CELL_INDEX)) return;
    if (i1 < i0) return;
    if ((i1 - i0 + 1.0) * (k1 - k0 + 1.0) > NAV_MAX_POLY_SAMPLES) return;

    for (int32_t i = int32_t(i0); i <= int32_t(i1); ++i)
        for (int32_t k = int32_t(k0); k <= int32_t(k1); ++k) {
            const float x = float(i) * NAV_CELL_SIZE, z = float(k) * NAV_CELL_SIZE;
            const float y = -(nx * x + nz * z + d) / ny;
            const VECTOR3 point{x, y, z};
            if (!IsInsidePolygon(poly, point)) continue;
            const NAV_CELL_KEY key{i, k};
            const std::vector<int32_t>* cell = FindNavCell(key);
            if (cell && HasNodeNearHeight(*cell, y)) continue;
            if (!HasRoomForCar(point)) continue;
            if (gNavNodes.size() >= size_t(NAV_MAX_NODES)) return;
            gNavCells[key].push_back(int32_t(gNavNodes.size()));
            gNavNodes.push_back({point, {}, -1, 0});
        }
}
