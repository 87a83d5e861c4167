// What the CPU driver knows of its car: speed, zone box, the AI node under the
// car with the offsets from its racing line, the heading, the cars around it,
// and the branch it takes at a node.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/ai_geometry.h"
#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/random.h"

namespace {

constexpr float kNodeSearchDistance = 2000.0f;      // from the node the car was on
constexpr float kLostNodeSearchDistance = 6000.0f;  // from the last node, once the car lost it
constexpr float kNoNeighbour = 1e6f;
constexpr int64_t kNeverTaken = -2147483647;

// The zone box: the car's own id, then the next and the previous id (both
// wrap); false when none of those holds the car.
bool FindZoneNearId(PLAYER_SLOT* player, int32_t id)
{
    if (FindCarZoneInId(player, id)) return true;
    const int32_t count = gAiZoneIdCount;
    if (count <= 0) return false;
    const int32_t next = id + 1 < count ? id + 1 : 0;
    const int32_t prev = id > 0 ? id - 1 : count - 1;
    return FindCarZoneInId(player, next) || FindCarZoneInId(player, prev);
}

// The next node a walk takes from `node` by `branch`, or the other one when
// that one is absent.
AI_NODE* NextOnRoute(const AI_NODE* node, int32_t branch)
{
    AI_NODE* next = node->next[branch];
    return next ? next : node->next[branch ^ 1];
}

// From `start` along the branches the driver would choose, for the node under
// the car until `distance` of route (the lengths of the nodes left behind) is
// used up.
AI_NODE* WalkForNode(PLAYER_SLOT* player, AI_NODE* start, float distance, const VECTOR3& pos)
{
    AI_NODE* node = start;
    for (int32_t step = 0; node && step <= AiWalkLimit(); ++step) {
        if (IsPointOnNode(pos, *node)) return node;
        if (distance <= 0.0f) return nullptr;
        AI_NODE* next = NextOnRoute(node, ChooseBranch(player, node));
        if (!next) return nullptr;
        distance -= node->length;
        node = next;
    }
    return nullptr;
}

int64_t BranchValue(const AI_DRIVER& ai, const AI_NODE* next, int32_t i)
{
    if (!next) return kNeverTaken;
    switch (next->type) {
    case 1:
    case 9: return int64_t(ai.aiPickupBias) - ai.aiBranchRandom[i];   // pickups along it
    case 3:
    case 5: return int64_t(ai.aiSuspension) - ai.aiBranchRandom[i];   // rough going
    case 2:
    case 15: return -1000;
    case 6: return -100;
    case 10: return 100;
    case 11: return -500;
    case 12: return kNeverTaken;
    default: return 0;
    }
}

} // namespace

int32_t ChooseBranch(const PLAYER_SLOT* player, const AI_NODE* node)
{
    if (!node || !node->next[1]) return 0;
    const AI_DRIVER& ai = player->ai;
    return BranchValue(ai, node->next[0], 0) < BranchValue(ai, node->next[1], 1) ? 1 : 0;
}

AI_NODE* FindNodeAlongRoute(PLAYER_SLOT* player, AI_NODE* node, int32_t branch, float distance)
{
    if (!player->body) return nullptr;
    const VECTOR3 pos = player->body->body.pos;
    branch = branch != 0 ? 1 : 0;
    for (int32_t step = 0; node && distance > 0.0f && step <= AiWalkLimit(); ++step) {
        if (IsPointOnNode(pos, *node)) return node;
        node = NextOnRoute(node, branch);
        if (!node) return nullptr;
        distance -= node->length;
    }
    return nullptr;
}

void UpdateAiTracking(PLAYER_SLOT* player)
{
    if (!player->body) return;
    AI_DRIVER& ai = player->ai;
    const RIGID_BODY& body = player->body->body;
    const VECTOR3 pos = body.pos;
    ai.aiSpeed = VectorLength(body.vel);

    // The zone box, near the last one first.
    bool inZone = false;
    if (ai.aiZoneId >= 0) {
        ai.aiInZone = 1;
        inZone = FindZoneNearId(player, ai.aiZoneId);
    }
    if (!inZone) {
        ai.aiInZone = FindCarZone(player) ? 1 : 0;
        if (!ai.aiInZone) return;
    }

    // The node, along the route from the one the car was on.
    AI_NODE* node = nullptr;
    AI_NODE* start = ai.aiNode ? ai.aiNode : ai.aiLastNode;
    if (start) {
        const float distance = ai.aiNode ? kNodeSearchDistance : kLostNodeSearchDistance;
        node = WalkForNode(player, start, distance, pos);
        if (!node) node = FindNodeAlongRoute(player, start, ai.aiBranch, distance);
    }
    if (!node) node = FindNodeByZone(player->progress.progressZone, pos);

    if (!node) {
        ai.aiNode = nullptr;
        ai.aiDistAlong = 0.0f;
        ai.aiLateral = 0.0f;
        ai.aiRouteSign = 0;
    } else {
        ai.aiNode = ai.aiLastNode = node;
        if (node->next[1]) ai.aiLastBranchNode = node;
        const VECTOR3 rel = pos - node->linePoint;
        ai.aiDistAlong = DotProduct(rel, node->forward);
        ai.aiLateral = DotProduct(rel, node->side);
        const float along = DotProduct(ai.aiHeading, node->forward);
        ai.aiRouteSign = along > 0.0f ? 1 : along < 0.0f ? -1 : 0;
    }

    // A new branching target node draws the branch random numbers anew, once
    // the car has been on a branching node since the last draw.
    if (ai.aiTargetNode != ai.aiPrevTargetNode) {
        ai.aiPrevTargetNode = ai.aiTargetNode;
        if (ai.aiTargetNode && ai.aiTargetNode->next[1] && ai.aiRerollBranch) {
            ai.aiRerollBranch = 0;
            ai.aiBranchRandom[0] = ks::gGameplayRandom.Next() & 0x7FFF;
            ai.aiBranchRandom[1] = ks::gGameplayRandom.Next() & 0x7FFF;
        }
    }
}

void FindNeighbourCars(PLAYER_SLOT* player)
{
    AI_DRIVER& ai = player->ai;
    ai.aiCarAhead = ai.aiCarBehind = nullptr;
    ai.aiDistAhead = ai.aiDistBehind = kNoNeighbour;
    if (!player->body) return;
    const VECTOR3 pos = player->body->body.pos;
    const int32_t zone = ai.aiZoneId;
    for (PLAYER_SLOT* other = gPlayerList; other; other = other->next) {
        if (other == player || other->type == PLAYER_NONE || other->type == PLAYER_GHOST || !other->body) continue;
        const int32_t otherZone = other->ai.aiZoneId;
        if (otherZone != zone && otherZone != zone - 1 && otherZone != zone + 1) continue;
        const VECTOR3 offset = other->body->body.pos - pos;
        const float ax = std::fabs(offset.x), ay = std::fabs(offset.y), az = std::fabs(offset.z);
        const float largest = std::max({ax, ay, az});
        const float distance = largest + (ax + ay + az - largest) * 0.25f;
        if (DotProduct(offset, ai.aiHeading) >= 0.0f) {
            if (distance < ai.aiDistAhead) {
                ai.aiDistAhead = distance;
                ai.aiCarAhead = other;
            }
        } else if (distance < ai.aiDistBehind) {
            ai.aiDistBehind = distance;
            ai.aiCarBehind = other;
        }
    }
}

void UpdateAiPerception(PLAYER_SLOT* player)
{
    UpdateAiTracking(player);
    if (player->body) player->ai.aiHeading = AiHorizontalUnit(MatrixRow(player->body->body.matrix, 2));
    FindNeighbourCars(player);
}
