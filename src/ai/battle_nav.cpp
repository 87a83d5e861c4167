// The navigation graph's storage, its cell keys and the ray rules every test
// of the graph shares: clear rays, the slope rule between ground samples, the
// lip test and the drivable-segment test the bots also run every control step.
#include <algorithm>
#include <cmath>

#include "ai/ai_services.h"
#include "physics/segment_queries.h"

// Defines the graph's storage and judges world geometry by casting rays. A segment is tested as
// three parallel lanes: each needs a clear ray at body height, then ground probes whose
// consecutive hits go through the slope and lip tests. The plain forms count their rays in
// gNavRayCasts, while the counting form writes to the caller's counter so that parallel callers
// can keep separate ones.
std::vector<NAV_NODE> gNavNodes;
std::unordered_map<NAV_CELL_KEY, std::vector<int32_t>, NavCellHash> gNavCells;
uint64_t gNavRayCasts = 0;

namespace {

constexpr float kClearFraction = 0.995f;
constexpr float kLaneSpacing = 42.0f;       // the side lanes' offset from the middle one
constexpr float kGroundProbeAbove = 18.0f;  // the ground ray starts this far above a sample ...
constexpr float kGroundProbeBelow = 26.0f;  // ... and ends this far below it
constexpr float kLipHeight = 5.0f;          // the lip ray runs this far above the lower sample ...
constexpr float kLipOvershoot = 3.0f;       // ... to this far beyond the higher one

bool RayClear(VECTOR3 from, VECTOR3 to, uint64_t& rays)
{
    float fraction = 1.0f;
    ++rays;
    RayCastWorld(&from, &to, &fraction, nullptr);
    return fraction > kClearFraction;
}

bool LipTest(VECTOR3 a, VECTOR3 b, uint64_t& rays)
{
    // The larger y is the lower point, as +y points down.
    const VECTOR3 low = b.y > a.y ? b : a;
    const VECTOR3 high = b.y > a.y ? a : b;
    const float dx = high.x - low.x, dz = high.z - low.z;
    const float len = std::max(std::sqrt(dx * dx + dz * dz), 1.0f);
    const VECTOR3 from{low.x, low.y - kLipHeight, low.z};
    // The ray is level. For a 20-unit step up from y 0 it runs at y -5 and meets the step's
    // upright face; the overshoot carries it past the upper sample.
    const VECTOR3 to{high.x + dx / len * kLipOvershoot, from.y, high.z + dz / len * kLipOvershoot};
    float fraction = 1.0f;
    PLANE plane{};
    ++rays;
    RayCastWorld(&from, &to, &fraction, &plane);
    // A hit on a floor-like surface is accepted, since a continuous ramp also rises through the
    // level ray.
    return fraction > kClearFraction || IsFloorLikeNormal(plane.ny);
}

} // namespace

bool IsNavRayClear(VECTOR3 from, VECTOR3 to) { return RayClear(from, to, gNavRayCasts); }

bool GetNavCellKey(VECTOR3 point, NAV_CELL_KEY* key)
{
    // For example, x = 64 gives 0.5 and rounds to cell 1, while x = -64 gives cell -1.
    const double i = std::round(double(point.x) / NAV_CELL_SIZE);
    const double k = std::round(double(point.z) / NAV_CELL_SIZE);
    // Written as a negated comparison so that NaN fails too; it also keeps the conversions below
    // within int32 range.
    if (!(std::fabs(i) <= NAV_MAX_CELL_INDEX && std::fabs(k) <= NAV_MAX_CELL_INDEX)) return false;
    key->x = int32_t(i);
    key->z = int32_t(k);
    return true;
}

const std::vector<int32_t>* FindNavCell(NAV_CELL_KEY key)
{
    const auto it = gNavCells.find(key);
    return it == gNavCells.end() ? nullptr : &it->second;
}

int32_t NavLaneSteps(float horizontalLength)
{
    const float steps = std::ceil(horizontalLength / NAV_LANE_STEP);
    // At least one step, so callers can divide by the result. A length of 128 gives 5.33, hence 6
    // steps of about 21.3.
    return steps > 1.0f ? int32_t(steps) : 1;
}

bool PassesNavSlope(float previousGround, float ground, float horizontal)
{
    // Steps of 21.3 units allow a height change of about 26.7.
    return std::fabs(ground - previousGround) <= horizontal * NAV_SLOPE_LIMIT + 2.0f;
}

bool PassesLipTest(VECTOR3 a, VECTOR3 b) { return LipTest(a, b, gNavRayCasts); }

bool IsDrivableSegmentCountingRays(VECTOR3 from, VECTOR3 to, uint64_t* rays)
{
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    if (!std::isfinite(len) || !std::isfinite(from.y) || !std::isfinite(to.y)) return false;
    // Ends less than a unit apart horizontally pass without a ray, whatever their height
    // difference; this also keeps the division by len sound.
    if (len < 1.0f) return true;
    // The travel direction turned by a quarter: driving along +x puts the side lanes at z -42 and
    // +42.
    const float sideX = -dz / len * kLaneSpacing, sideZ = dx / len * kLaneSpacing;
    const int32_t steps = NavLaneSteps(len);
    const float stepLength = len / float(steps);
    for (int s = -1; s <= 1; ++s) {
        const VECTOR3 start{from.x + float(s) * sideX, from.y, from.z + float(s) * sideZ};
        const VECTOR3 end{to.x + float(s) * sideX, to.y, to.z + float(s) * sideZ};
        if (!RayClear({start.x, start.y - NAV_BODY_HEIGHT, start.z}, {end.x, end.y - NAV_BODY_HEIGHT, end.z}, *rays))
            return false;
        VECTOR3 previous{};
        for (int32_t j = 0; j <= steps; ++j) {
            const float t = float(j) / float(steps);
            const VECTOR3 p{start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t,
                            start.z + (end.z - start.z) * t};
            const VECTOR3 above{p.x, p.y - kGroundProbeAbove, p.z};
            const VECTOR3 below{p.x, p.y + kGroundProbeBelow, p.z};
            float fraction = 1.0f;
            PLANE plane{};
            ++*rays;
            RayCastWorld(&above, &below, &fraction, &plane);
            if (!(fraction < 1.0f) || !IsFloorLikeNormal(plane.ny)) return false;
            // The probe spans 44 units, so a fraction of 0.5 puts the ground 22 below its start, 4
            // below the sample.
            const VECTOR3 ground{p.x, above.y + (kGroundProbeAbove + kGroundProbeBelow) * fraction, p.z};
            // The first sample of a lane has no predecessor; the comparison starts afresh in each
            // lane.
            if (j > 0 && (!PassesNavSlope(previous.y, ground.y, stepLength) || !LipTest(previous, ground, *rays)))
                return false;
            previous = ground;
        }
    }
    return true;
}

bool IsDrivableSegment(VECTOR3 from, VECTOR3 to) { return IsDrivableSegmentCountingRays(from, to, &gNavRayCasts); }
