// The chase set-up of the online verification: the human's car is moved to a
// node some way along the graph, away from the other cars, so that the bots
// have a carrier to chase from the first frame.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "ai/ai_services.h"
#include "ai/battle_paths.h"
#include "objects/objects_services.h"
#include "physics/car_setup.h"
#include "physics/player_slots.h"

namespace {

// Picks a node whose route cost from the human's car suits a chase, then sets the car down there
// at rest. One SearchNavCosts call fills the cost and parent arrays; the scan reads the costs to
// choose the node, and the chosen node's parent then settles which way the car is turned. Bot
// records are reset last, once the car has been placed.
constexpr float kRouteMin = 1500.0f;
constexpr float kRouteMax = 3500.0f;
constexpr float kRouteWanted = 2200.0f;
constexpr float kOthersAway = 1100.0f;

std::vector<float> gChaseCosts;
std::vector<int32_t> gChaseParents;

float Distance3(VECTOR3 a, VECTOR3 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool OtherCarNear(const PLAYER_SLOT& human, VECTOR3 at, int32_t holder)
{
    // The human's own slot is skipped, or the car's present position would rule out nodes around
    // it.
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p != &human && IsLiveBattleCar(p, holder) && Distance3(p->body->body.pos, at) < kOthersAway) return true;
    return false;
}

} // namespace

void TestBattleChase(PLAYER_SLOT& human)
{
    // A human without a body yields -1 here and ends in the same exception as an empty graph.
    const int32_t start = human.body ? FindNearestNavNode(human.body->body.pos, -1) : -1;
    if (gNavNodes.empty() || start < 0) throw std::runtime_error("No bot navigation near spawn");
    SearchNavCosts(start, gChaseCosts, gChaseParents, -1, nullptr, nullptr);

    const int32_t holder = GetBattleStarCarrierSlot();
    int32_t chosen = -1;
    float bestGap = 0.0f;
    for (size_t i = 0; i < gNavNodes.size(); ++i) {
        const float cost = gChaseCosts[i];
        if (cost < kRouteMin || cost > kRouteMax || gNavNodes[i].links.size() < 3) continue;
        if (OtherCarNear(human, gNavNodes[i].position, holder)) continue;
        const float gap = std::fabs(cost - kRouteWanted);
        // The strict comparison keeps the lower index on a tie. Costs 1900 and 2450 have gaps 300
        // and 250, so 2450 wins.
        if (chosen < 0 || gap < bestGap) {
            chosen = int32_t(i);
            bestGap = gap;
        }
    }
    if (chosen < 0) throw std::runtime_error("No separated Battle Tag chase fixture");

    const VECTOR3 ground = gNavNodes[size_t(chosen)].position;
    const VECTOR3 back = gNavNodes[size_t(gChaseParents[size_t(chosen)])].position;
    // +y points down, so subtracting the body height lifts the car off the ground point.
    const VECTOR3 at{ground.x, ground.y - NAV_BODY_HEIGHT, ground.z};
    const VECTOR3 facing{back.x, back.y - NAV_BODY_HEIGHT, back.z};
    MATRIX3 orientation{};
    BuildLookMatrix(&at, &facing, &orientation);
    PlaceCar(&human.car, &at, &orientation);
    human.body->body.vel = VECTOR3{0.0f, 0.0f, 0.0f};

    ResetBotState(gBotStates[human.index]);
    gLastStarHolder = human.index;
    gBotStats.transfers = 0;
    gBotStats.stealsFromHumans = 0;
    gBotStats.chaseTravel = 0.0f;
    gBotStats.fleeTravel = 0.0f;
    std::fprintf(stderr, "Battle chase fixture: human %ld, %.0f-unit navigation route\n", long(human.index),
                 double(gChaseCosts[size_t(chosen)]));
}
