// Race progress along the AI zones and the position nodes: the progress zone,
// the distance to the finish line, the lap fraction with its crossings, the
// wrong-way warning, the HUD arrow and the race-order score.
#include "ai/race_progress.h"

#include <cmath>
#include <cstdint>

#include "ai/route_data.h"
#include "objects/world_object.h"
#include "platform/maths.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"

namespace {

constexpr float kArrowTurnRate = 3.0f;     // radians per second
constexpr float kWrongWayDot = 0.6f;
constexpr float kBelowOne = 0.99999994f;   // the largest float below 1

bool HaveZones() { return gAiZoneHeaders && gAiZoneIdCount > 0; }
bool HavePositionNodes() { return gPositionNodes && gPositionNodeCount > 0; }

// Whether the point lies within the three slabs of a box of the id; an id that
// is not one of the level's holds nothing.
bool InZoneSlabs(int32_t id, const VECTOR3& p)
{
    if (id < 0 || id >= gAiZoneIdCount) return false;
    const AI_ZONE_HEADER& header = gAiZoneHeaders[id];
    for (int32_t b = 0; b < header.count; ++b)
        if (IsPointInZoneSlabs(p, header.first[b])) return true;
    return false;
}

float DistanceSquared(const VECTOR3& a, const VECTOR3& b)
{
    const VECTOR3 d = a - b;
    return DotProduct(d, d);
}

// The nearest of the node and its neighbours, checked in the order previous 0,
// next 0, previous 1, next 1, ...: a neighbour must be strictly nearer than
// every one before it, the node itself first.
const POSITION_NODE* NearestNeighbour(const POSITION_NODE* node, const VECTOR3& p)
{
    const POSITION_NODE* best = node;
    float bestDist = DistanceSquared(node->pos, p);
    for (int k = 0; k < 4; ++k)
        for (const POSITION_NODE* candidate : {node->prev[k], node->next[k]}) {
            if (!candidate) continue;
            const float d = DistanceSquared(candidate->pos, p);
            if (d < bestDist) {
                best = candidate;
                bestDist = d;
            }
        }
    return best;
}

// The unit vector from `from` to `to`; zero when they coincide (or either is
// not finite), so that such a link adds no direction.
VECTOR3 UnitFromTo(const VECTOR3& from, const VECTOR3& to)
{
    const VECTOR3 d = to - from;
    const float length = std::sqrt(DotProduct(d, d));
    if (!(length > 0.0f) || !std::isfinite(length)) return {0, 0, 0};
    return d * (1.0f / length);
}

// The direction back along the lap at a node: the normalised sum of the unit
// vectors from its next nodes to it. A node without next nodes, or whose next
// nodes cancel out, takes the unit vectors from it to its previous nodes
// instead. False when neither gives a direction.
bool BackwardDirection(const POSITION_NODE& node, VECTOR3* out)
{
    // Sums of unit vectors shorter than this point nowhere in particular.
    constexpr float kMinSum = 1e-3f;
    VECTOR3 sum{0, 0, 0};
    for (const POSITION_NODE* next : node.next)
        if (next) sum = sum + UnitFromTo(next->pos, node.pos);
    float length = std::sqrt(DotProduct(sum, sum));
    if (!(length > kMinSum)) {
        sum = {0, 0, 0};
        for (const POSITION_NODE* prev : node.prev)
            if (prev) sum = sum + UnitFromTo(node.pos, prev->pos);
        length = std::sqrt(DotProduct(sum, sum));
        if (!(length > kMinSum)) return false;
    }
    *out = sum * (1.0f / length);
    return true;
}

// Turns the arrow toward the aim direction (world, horizontal or not) seen
// from the car, by at most 3 radians per second. With the aim straight ahead
// the angle is 3 pi / 4.
void TurnArrow(RACE_PROGRESS& progress, const MATRIX3& carMatrix, const VECTOR3& aim)
{
    const VECTOR3 local = WorldToLocal(carMatrix, aim);
    const float target = std::atan2(local.x, local.z) + 0.75f * kPi;
    float turn = std::remainder(target - progress.arrowAngle, kTwoPi);
    const float limit = kArrowTurnRate * gFrameDt;
    if (turn > limit) turn = limit;
    else if (turn < -limit) turn = -limit;
    float angle = progress.arrowAngle + turn;
    if (angle < 0.0f) angle += kTwoPi;
    else if (angle >= kTwoPi) angle -= kTwoPi;
    // A hair below 0 rounds up to 2 pi, which is 0.
    progress.arrowAngle = angle < kTwoPi ? angle : 0.0f;
}

} // namespace

void ResetRaceProgress(RACE_PROGRESS* progress)
{
    progress->progressZone = 0;
    progress->positionNode = gPositionStartNode;
    progress->remaining = 0.0f;
    progress->lapFraction = 0.0f;
    progress->backwardCrossing = 1;
    progress->timingPending = 1;
}

bool UpdateCarZone(PLAYER_SLOT* player)
{
    if (!HaveZones() || !player->body) return false;
    int32_t& zone = player->progress.progressZone;
    // A zone left over from another level starts again from the first id.
    if (zone < 0 || zone >= gAiZoneIdCount) zone = 0;
    const VECTOR3 pos = player->body->body.pos;

    const AI_ZONE_HEADER& here = gAiZoneHeaders[zone];
    for (int32_t b = 0; b < here.count; ++b)
        if (IsPointInZone(pos, here.first[b])) return true;

    const int32_t next = zone + 1 < gAiZoneIdCount ? zone + 1 : 0;
    const int32_t previous = zone > 0 ? zone - 1 : gAiZoneIdCount - 1;
    for (int32_t id : {next, previous})
        if (InZoneSlabs(id, pos)) {
            zone = id;
            return true;
        }
    return false;
}

int32_t ComputeRaceProgress(PLAYER_SLOT* player, int32_t* crossingMs)
{
    if (crossingMs) *crossingMs = 0;
    if (!HavePositionNodes() || !HaveZones() || !player->body) return 0;
    RACE_PROGRESS& progress = player->progress;
    const RIGID_BODY& body = player->body->body;
    const VECTOR3 pos = body.pos;
    if (progress.positionNode < 0 || progress.positionNode >= gPositionNodeCount)
        progress.positionNode = gPositionStartNode;

    const float oldFraction = progress.lapFraction;
    const bool inside = InZoneSlabs(progress.progressZone, pos);
    const POSITION_NODE* node = &gPositionNodes[progress.positionNode];
    VECTOR3 back;
    bool haveBack = false;
    if (inside) {
        node = NearestNeighbour(node, pos);
        progress.positionNode = int32_t(node - gPositionNodes);
        haveBack = BackwardDirection(*node, &back);
        // A node that gives no direction keeps the distance as it was.
        if (haveBack) {
            progress.remaining = DotProduct(back, pos - node->pos) + node->remaining;
            progress.wrongWay = DotProduct(back, MatrixRow(body.matrix, 2)) > kWrongWayDot;
            float step = progress.remaining / gLapLength - oldFraction;
            if (step > 0.5f) step -= 1.0f;
            else if (step < -0.5f) step += 1.0f;
            float fraction = oldFraction + step;
            if (fraction >= 1.0f) fraction -= 1.0f;
            else if (fraction < 0.0f) fraction += 1.0f;
            // A hair past the line rounds up to 1: keep it just below, so the
            // crossing still shows.
            progress.lapFraction = fraction < 1.0f ? fraction : kBelowOne;
        }
    } else {
        progress.wrongWay = 1;
        haveBack = BackwardDirection(*node, &back);
    }

    // The arrow points along the track ahead of the car's node.
    if (player->type == PLAYER_LOCAL && haveBack) TurnArrow(progress, body.matrix, back * -1.0f);

    if (!inside) return 0;
    const float newFraction = progress.lapFraction;
    if (oldFraction < 0.25f && newFraction > 0.75f) {
        // Forward over the line: the part of the frame's travel that lies
        // past the line gives the time since the crossing.
        if (crossingMs && (progress.backwardCrossing == 0 || progress.timingPending == 1))
            *crossingMs = int32_t((1.0f - newFraction) / (oldFraction + 1.0f - newFraction) * gFrameDt * 1000.0f);
        progress.timingPending = 0;
        if (progress.backwardCrossing == 1) {
            progress.backwardCrossing = 0;
            return 0;
        }
        return 1;
    }
    if (oldFraction > 0.75f && newFraction < 0.25f) progress.backwardCrossing = 1;
    return 0;
}

int32_t ComputeRaceScore(const RACE_PROGRESS& progress, int32_t lapsDone)
{
    // Just past the line, until the car reaches the next position node, the
    // distance still to go is negative: it is the lap less that distance.
    float toGo = progress.remaining;
    if (toGo < 0.0f) toGo += gLapLength;
    else if (toGo >= gLapLength) toGo -= gLapLength;
    const float laps = float(int64_t(lapsDone) - progress.backwardCrossing);
    const float score = laps * gLapLength - toGo;
    // float(INT32_MAX) rounds up to 2^31.
    if (!(score > -2147483648.0f)) return INT32_MIN;
    if (score >= 2147483648.0f) return INT32_MAX;
    return int32_t(score);
}
