// The Battle Tag bots' path planner: one least-cost search over the
// navigation graph (ai/battle_nav.h) per plan, then a goal by the bot's
// situation (chase the carrier's intercept point, flee to an escape circuit,
// take the ready star, detour through a pickup, or wander). All bots share
// one request queue (gBotPlanQueue) and at most one search runs per race
// frame; the carrier's request goes to the front. The planner draws no random
// numbers. Main thread only.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vector3.h"

struct PLAYER_SLOT;
struct BOT_STATE;

// Costs of a search that reached no node, the largest finite float.
constexpr float NAV_UNREACHED_COST = 3.40282347e+38f;

// The flee search's per-node extras.
struct FleeExtras {
    std::vector<float> pathLength;       // 3-D link lengths from the start
    std::vector<float> turnSum;          // sum of (1 - cos) of the turns along the path
    std::vector<int32_t> nearWaypoint;   // last node on the path with cost <= 450 (the start before one)
};

// The Dijkstra search from `start` over the whole graph: costs and parents
// (resized to the node count; -1 for the start and unreached nodes), links
// into `avoidNode` (-1 none) costing 1800 more. With `fleeDirection` (and
// `extras`, both given or both null) the carrier's terms are added: border
// nodes, climbing, turns and leaving against the car's look near the start;
// that search ends past cost 12000. Equal costs are settled lower node first.
void SearchNavCosts(int32_t start, std::vector<float>& costs, std::vector<int32_t>& parents, int32_t avoidNode,
                    const VECTOR3* fleeDirection, FleeExtras* extras);

// Keeps the bot's path while it is useful, or queues the bot for a search and,
// when it is the bot's turn and no search ran in this race frame, plans a new
// path. Called by the controller when the repath timer has run out.
void PlanBotPath(PLAYER_SLOT& bot, BOT_STATE& state);

// Where to aim at a moving car: ahead of it by the time to reach it (at least
// 1200 units/s), at most 0.55 s (1.15 s with two cars nearer to it than
// `self`), ramped in from 180 units away.
VECTOR3 PredictInterceptPoint(PLAYER_SLOT& self, PLAYER_SLOT& target);

// `to` can be reached from `from` (at least 1400 apart, both off the border)
// around a loop that keeps 650 away from `through` (-1: their midpoint), so
// that the straight gap plus the way round is at least 4000.
bool IsEscapeCircuit(int32_t from, int32_t to, int32_t through);
// The surface goes on from `from` away from `away`: a node 1200 away
// (horizontally) is reached without heading back more than 128 towards `away`.
bool EscapeContinues(int32_t from, int32_t away);

// A car the bots see: on the active list with a colliding body and not
// finished, unless it carries the star (slot `holder`, -1 none); a finished
// carrier counts even though its body no longer collides.
bool IsLiveBattleCar(const PLAYER_SLOT* player, int32_t holder);

// One self-check on a synthetic graph: build() fills gNavNodes, query() must
// give `expected`, else a runtime error with `message` is thrown.
struct NAV_GRAPH_CHECK {
    void (*build)();
    bool (*query)();
    bool expected;
    const char* message;
};
// Runs the checks in order, emptying gNavNodes after each (and on failure),
// then prints passLine to standard error.
void RunNavGraphChecks(const NAV_GRAPH_CHECK* checks, size_t count, const char* passLine);
extern const NAV_GRAPH_CHECK kEscapeContinuationChecks[3];   // onward road, blind end, blind courtyard
extern const NAV_GRAPH_CHECK kEscapeCircuitChecks[3];        // large loop, narrow sidewalk, blind road
// The self-checks ResetBattleBots runs in test runs.
void TestEscapeContinuation();
void TestEscapeCircuits();

// The online verification's chase set-up: puts the human's car on a node 1500
// to 3500 (closest to 2200) along the graph from where it stands, away from
// the other cars, facing back along its route; resets its bot record and the
// chase counters and makes it the last seen carrier.
void TestBattleChase(PLAYER_SLOT& human);

// The planning-time peaks of BOT_STATS from one search that began at `start`.
void RecordPlanTiming(std::chrono::steady_clock::time_point start);
