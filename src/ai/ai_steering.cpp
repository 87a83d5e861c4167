// How the CPU driver steers and drives in the race state: the steering target
// along the route, the race-state checks, steering at the target, the under-
// and oversteer correction, the edge avoidance ahead and the speed limits of
// the node types.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/ai_geometry.h"
#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"

namespace {

constexpr float kCrawlSpeed = 268.3363f;          // slower than this a car counts as stuck
constexpr float kBombAimDistance = 600.0f;        // a bomb carrier aims at a car ahead this near
constexpr float kOutsideRaceLook = 200.0f;
constexpr float kRaceLook = 600.0f;               // plus a tenth of the speed
constexpr float kRaceLookWithoutNode = 2000.0f;
constexpr float kAimToleranceMin = 50.0f;
constexpr float kAttackScoreGap = 500.0f;
constexpr float kAttackTime = 4.0f;
constexpr float kLookAheadSeconds = 0.35f;
constexpr int32_t kLookAheadNodes = 10;
constexpr float kEdgeMargin = 20.0f;
constexpr float kBrakeOffRouteSpeed = 1788.9087f;
constexpr float kStopOffRouteSpeed = 2683.363f;
constexpr int32_t kUprightContactsForCorrections = 3;

float Clamp127(float v) { return std::clamp(v, -127.0f, 127.0f); }

// Where a driver of the given aggression crosses the node: its racing line
// shifted toward the attack line.
VECTOR3 AggressiveLinePoint(const AI_NODE& node, float aggression)
{
    const float ratio = node.racingLine + (node.attackLine - node.racingLine) * aggression;
    return node.edgeA + (node.edgeB - node.edgeA) * ratio;
}

// Sideways speed of the body at wheel i: its point velocity there along the
// wheel's side axis.
float WheelSideSpeed(const CAR& car, const RIGID_BODY& body, int32_t i)
{
    const WHEEL& wheel = car.wheels[i];
    const VECTOR3 pointVel = body.vel + CrossProduct(body.angVel, wheel.centre - body.pos);
    return DotProduct(pointVel, MatrixRow(wheel.matrix, 0));
}

} // namespace

int8_t AiControlByte(float value)
{
    if (std::isnan(value)) return 0;
    return int8_t(std::trunc(Clamp127(value)));
}

float ComputeSteeringTarget(PLAYER_SLOT* player)
{
    AI_DRIVER& ai = player->ai;
    const VECTOR3 pos = player->body->body.pos;
    const float dt = gFrameDt;

    // A CPU car with the bomb drives at the car just ahead.
    PLAYER_SLOT* ahead = ai.aiCarAhead;
    if (player->type == PLAYER_CPU && player->car.bombCarried && ahead && ahead->body &&
        ai.aiDistAhead < kBombAimDistance) {
        ai.aiTarget = ahead->body->body.pos;
        const VECTOR3 d = AiHorizontalUnit(ai.aiTarget - pos);
        ai.aiSteerError = DotProduct({d.z, 0.0f, -d.x}, ai.aiHeading);
        return std::fabs(DotProduct(ai.aiHeading, d));
    }

    float look = kOutsideRaceLook;
    if (ai.aiState == AI_STATE_RACE) look = ai.aiNode ? kRaceLook + 0.1f * ai.aiSpeed : kRaceLookWithoutNode;
    ai.aiLookDistance = look;

    AI_NODE* from = nullptr;
    float left = look;
    if (ai.aiNode) {
        from = ai.aiNode;
        left += ai.aiDistAlong;
    } else {
        from = ai.aiLastNode;
    }
    if (!from) {
        ai.aiTarget = pos;
        ai.aiTargetNode = nullptr;
        ai.aiSteerError = 0.0f;
        return 1.0f;
    }

    // Along the route by the branches the driver would take, to the node
    // whose stretch holds the point `look` ahead.
    AI_NODE* to = nullptr;
    for (int32_t step = 0;; ++step) {
        to = from->next[ChooseBranch(player, from)];
        left -= from->length;
        if (left < 0.0f || !to || step >= AiWalkLimit()) break;
        from = to;
    }
    const VECTOR3 p = AggressiveLinePoint(*from, ai.aiAggression);
    VECTOR3 target = p;
    // A node without the next node has no stretch: the target is its own line point.
    if (to && from->length > 0.0f) {
        const VECTOR3 q = AggressiveLinePoint(*to, ai.aiAggression);
        target = p + (q - p) * ((from->length + left) / from->length);
    }
    ai.aiTarget = target;
    ai.aiTargetNode = from;

    const VECTOR3 d = AiHorizontalUnit(target - pos);
    const VECTOR3 side{d.z, 0.0f, -d.x};
    ai.aiTargetSideDist[0] = AiSideDistance(from->planeA, target);
    ai.aiTargetSideDist[1] = AiSideDistance(from->planeB, target);
    const float edgeRoom = std::fabs(std::min(ai.aiTargetSideDist[0], ai.aiTargetSideDist[1]) - ai.aiAimEdgeOffset);

    const VECTOR3 miss = pos + ai.aiHeading * look - target;
    ai.aiSteerError = miss.x * side.x + miss.z * side.z;

    const float facing = DotProduct(ai.aiHeading, d);
    float result;
    if (std::fabs(ai.aiSteerError) > ai.aiAimTolerance) {
        ai.aiAimTolerance = std::min(ai.aiAimTolerance + ai.aiAimGrowRate * dt, std::min(ai.aiAimToleranceMax, edgeRoom));
        result = facing;
    } else {
        ai.aiAimTolerance = std::max(ai.aiAimTolerance - ai.aiAimShrinkRate * dt, kAimToleranceMin);
        result = 1.5f * facing;
    }
    return std::clamp(result, -1.0f, 1.0f);
}

void SteerToTarget(PLAYER_SLOT* player, float* steer)
{
    const AI_DRIVER& ai = player->ai;
    float amount = player->car.steerScale * std::sqrt(std::max(0.0f, 1.0f - ai.aiAbsAlignment));
    if (!(amount >= 0.0f)) amount = 0.0f;
    amount = std::min(1.0f, 0.5f * amount);
    // A zero error steers left.
    *steer = (ai.aiSteerError < 0.0f ? 127.0f : -127.0f) * amount;
}

void CheckRaceState(PLAYER_SLOT* player, float* steer, float* throttle)
{
    AI_DRIVER& ai = player->ai;
    const CAR& car = player->car;
    // The three tests in this order, a later one replacing an earlier: a car
    // with no upright wheel contact always ends in state 8.
    int32_t state = AI_STATE_RACE;
    const bool scraping = car.groundContacts < car.contactCount || player->body->body.contactCount > 0;
    if (scraping && ai.aiSpeed < kCrawlSpeed) state = AI_STATE_STUCK;
    if (ai.aiRouteSign < 0) state = AI_STATE_STUCK;
    if (car.groundContacts <= 0) state = AI_STATE_AIRBORNE;
    if (state != AI_STATE_RACE) {
        ai.aiState = state;
        return;
    }

    SteerToTarget(player, steer);
    *throttle = -127.0f;

    // Attack a car just ahead in the race that is not attacking itself.
    const PLAYER_SLOT* ahead = ai.aiCarAhead;
    if (ahead && int64_t(ahead->progress.raceScore) - player->progress.raceScore < int64_t(kAttackScoreGap)) {
        ai.aiAttackTimer = kAttackTime;
        ai.aiAttack = ahead->ai.aiAttack == 0 ? 1 : 0;
    } else if (ai.aiAttackTimer > 0.0f) {
        ai.aiAttackTimer -= gFrameDt;
        if (ai.aiAttackTimer <= 0.0f) ai.aiAttack = 0;
    }
}

void CorrectSlide(PLAYER_SLOT* player, float* steer, float* throttle)
{
    const CAR& car = player->car;
    if (car.groundContacts < kUprightContactsForCorrections) return;
    AI_DRIVER& ai = player->ai;
    const AI_TUNING& t = ai.aiTuning;
    const RIGID_BODY& body = player->body->body;
    const float u = WheelSideSpeed(car, body, 0);   // front
    const float v = WheelSideSpeed(car, body, 2);   // rear

    float w = 0.0f;
    if ((u < 0.0f) == (v < 0.0f)) {
        const float over = std::fabs(v) - std::fabs(u) - t.overThresh;
        const float under = std::fabs(u + v) - t.underThresh;
        if (over > 0.0f) w = std::min(t.overMax, over / t.overRange);
        else if (under > 0.0f) w = -std::min(t.underMax, under / t.underRange);
    } else {
        const float over = std::fabs(u - v) - t.overThresh;
        if (over > 0.0f) w = std::min(t.overMax, over / t.overRange);
    }
    ai.aiSlideCorrection = w;

    if (w < 0.0f) {
        // Understeer: steer harder the way the car already steers, and lift
        // unless both ends slide fast.
        *steer = Clamp127(*steer + (*steer < 0.0f ? w : -w) * 127.0f);
        if (!(std::fabs(u) > t.underFront && std::fabs(v) > t.underRear)) *throttle = -127.0f * (1.0f + w);
    } else if (w > 0.0f) {
        // Oversteer: counter-steer against the front's slide and ease off.
        *steer = Clamp127((car.steer + (u < 0.0f ? -w : w)) * 127.0f);
        const float slide = std::max(std::fabs(u), std::fabs(v)) - t.overAccThresh;
        if (slide > 0.0f) *throttle = -127.0f * (1.0f - std::min(1.5f, slide / t.overAccRange));
    }
}

void AvoidEdges(PLAYER_SLOT* player, float* steer, float* throttle)
{
    AI_DRIVER& ai = player->ai;
    AI_NODE* node = ai.aiNode;
    if (!node || player->car.groundContacts < kUprightContactsForCorrections) return;
    const RIGID_BODY& body = player->body->body;

    ai.aiPrevSideDist[0] = ai.aiSideDist[0];
    ai.aiPrevSideDist[1] = ai.aiSideDist[1];
    ai.aiSideDist[0] = AiSideDistance(node->planeA, body.pos);
    ai.aiSideDist[1] = AiSideDistance(node->planeB, body.pos);

    // Where the car is in 0.35 s, on the current node or one of the nine after it.
    ai.aiLookPoint = body.pos + body.vel * kLookAheadSeconds;
    AI_NODE* look = nullptr;
    AI_NODE* candidate = ai.aiNode;
    for (int32_t i = 0; candidate && i < kLookAheadNodes; ++i, candidate = candidate->next[0])
        if (IsPointOnNode(ai.aiLookPoint, *candidate)) {
            look = candidate;
            break;
        }
    ai.aiLookNode = look;

    if (!look) {
        // Off the road ahead: brake, and straighten up when fast.
        if (ai.aiSpeed > kStopOffRouteSpeed) {
            *steer = 0.0f;
            *throttle = 127.0f;
        } else if (ai.aiSpeed > kBrakeOffRouteSpeed) {
            *throttle = 127.0f;
        }
        return;
    }

    const float toA = AiSideDistance(look->planeA, ai.aiLookPoint);
    const float toB = AiSideDistance(look->planeB, ai.aiLookPoint);
    ai.aiLookSideDist[0] = toA;
    ai.aiLookSideDist[1] = toB;
    // Steer away from an edge closer than 20; what full lock cannot take brakes.
    if (toA < kEdgeMargin) {
        *steer += (kEdgeMargin - toA) / kEdgeMargin * 127.0f;
        if (*steer > 127.0f) {
            *throttle = std::min(127.0f, *throttle + (*steer - 127.0f));
            *steer = 127.0f;
        }
    } else if (toB < kEdgeMargin) {
        *steer -= (kEdgeMargin - toB) / kEdgeMargin * 127.0f;
        if (*steer < -127.0f) {
            *throttle = std::min(127.0f, *throttle + (-127.0f - *steer));
            *steer = -127.0f;
        }
    }
}

void ApplyNodeSpeedLimit(PLAYER_SLOT* player, float* throttle)
{
    const AI_DRIVER& ai = player->ai;
    if (!ai.aiNode) return;
    const float speed = ai.aiSpeed;
    switch (ai.aiNode->type) {
    case 4:
        if (speed > 2236.1357f) *throttle = 127.0f;
        break;
    case 7:
        if (speed > ai.aiTopSpeed * 0.25f) *throttle = 127.0f;
        break;
    case 14:
        if (player->car.carClass != 1) break;
        [[fallthrough]];
    case 13:
        *throttle = speed > 1788.9087f ? 0.0f : -63.0f;
        break;
    case 16:
        if (speed > 1341.6815f) *throttle = 127.0f;
        break;
    case 17:
        if (speed > 1788.9087f) *throttle = 127.0f;
        break;
    case 18:
        if (speed > 2683.363f) *throttle = 127.0f;
        break;
    default:
        break;
    }
}
