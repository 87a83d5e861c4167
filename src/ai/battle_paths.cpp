// The bots' path planner: the keep test, the shared request queue with its
// one search per race frame, the goal choice by situation (chase, flee, star,
// pickup detour, wander) and the intercept prediction.
#include "ai/battle_paths.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_services.h"
#include "objects/objects_services.h"
#include "physics/player_slots.h"
#include "race/race_frame.h"

namespace {

// Each call of PlanBotPath ends in one of three ways: the bot keeps its path, waits in the shared
// queue, or runs a search and takes a new path. The search fills the file-level result arrays, and
// the goal choosers read costs, parents and extras from them, so a chooser makes sense only after
// the search of the same plan. The path is then rebuilt by following the parents back from the
// goal. The situation stored with it is what KeepsPath compares on later calls.
constexpr float kPickupKeepDistance = 180.0f;
constexpr float kFleeKeepRemaining = 700.0f;
constexpr float kChaseReplanDistance = 400.0f;
constexpr float kChaseKeepAge = 1.5f;
constexpr float kChaseKeepHolderMove = 600.0f;
constexpr float kStarKeepDistance = 180.0f;
constexpr float kKeptRepath = 0.35f;
constexpr float kGoalNodeReach = 250.0f;
constexpr float kPickupDetourHolderDistance = 2200.0f;
constexpr float kPickupReach = 1800.0f;
constexpr float kPickupDetourLimit = 150.0f;
constexpr float kPickupShared = 600.0f;
constexpr float kWanderCost = 1800.0f;
constexpr float kFleeWanderCost = 5500.0f;
constexpr float kFleeRepath = 1.5f;
constexpr size_t kFleeExamined = 24;

// Result arrays of the planner's searches, reused from plan to plan.
std::vector<float> gPlanCosts;
std::vector<int32_t> gPlanParents;
// Filled only by a carrier's search; after any other plan it still holds the values of an earlier
// flee search, so only ChooseFleeGoal may read it.
FleeExtras gPlanExtras;
struct FLEE_CANDIDATE {
    float score;
    int32_t node;
};
std::vector<FLEE_CANDIDATE> gFleeCandidates;
std::vector<int32_t> gFleeExamined;

float Distance3(VECTOR3 a, VECTOR3 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
const VECTOR3& NodePos(int32_t i) { return gNavNodes[size_t(i)].position; }
VECTOR3 BodyPos(const PLAYER_SLOT& p) { return p.body->body.pos; }
// Row 2 of the body matrix is the direction the car faces.
VECTOR3 LookRow(const PLAYER_SLOT& p)
{
    const auto& m = p.body->body.matrix.m;
    return {m[2][0], m[2][1], m[2][2]};
}
// Neither vector is normalised here, so with a unit look the result is a distance along it,
// negative behind the car.
float HorizontalDot(VECTOR3 a, VECTOR3 b) { return a.x * b.x + a.z * b.z; }

// The distance from pos to the path node at the cursor plus the path's links from there on.
float RemainingPathLength(const BOT_STATE& state, VECTOR3 pos)
{
    // The path must not be empty, or n - 1 wraps round; KeepsPath tests that first. A cursor past
    // the end counts as the last node, leaving just the straight distance to it.
    const size_t n = state.path.size();
    const size_t cursor = std::min<size_t>(state.pathCursor, n - 1);
    float remaining = Distance3(pos, NodePos(state.path[cursor]));
    for (size_t i = cursor + 1; i < n; ++i) remaining += Distance3(NodePos(state.path[i - 1]), NodePos(state.path[i]));
    return remaining;
}

bool KeepsPath(const PLAYER_SLOT& bot, const BOT_STATE& state, const PLAYER_SLOT* holder, int32_t holderIndex)
{
    // A new carrier, or a replanCount raised since the plan, discards the path whatever its kind.
    if (state.path.empty() || state.plannedHolder != holderIndex || state.plannedReplanCount != state.replanCount)
        return false;
    const VECTOR3 pos = BodyPos(bot);
    const float dEnd = Distance3(pos, NodePos(state.path.back()));
    // This comes before the chase test, so a bot on a pickup detour is not turned away by the
    // carrier's movement.
    if (state.pickupTarget >= 0) return dEnd > kPickupKeepDistance;
    if (holder == &bot) return RemainingPathLength(state, pos) > kFleeKeepRemaining;
    if (holder && IsLiveBattleCar(holder, holderIndex)) {
        if (dEnd <= kChaseReplanDistance) return false;
        // An older chase path survives while the carrier has stayed near its planned position: at
        // age 2.0 it is kept after a move of 500 and dropped after 700.
        return state.pathAge < kChaseKeepAge || Distance3(BodyPos(*holder), state.plannedRef) < kChaseKeepHolderMove;
    }
    const WORLD_OBJECT* star = FindActiveStar();
    // With neither a carrier to chase nor a star this is false, so a wander path is planned anew
    // each time.
    return star && dEnd > kStarKeepDistance && Distance3(star->body.pos, state.plannedRef) < kStarKeepDistance;
}

// The queued flag and the queue entry change together, which keeps a slot from being queued twice.
void Withdraw(BOT_STATE& state, int32_t slot)
{
    if (!state.queued) return;
    gBotPlanQueue.erase(slot);
    state.queued = false;
}

// A queued slot is served only while it is an AI car that drives.
bool StillWantsPlan(int32_t slot)
{
    // Only the front of the queue is served, so a slot that can no longer drive would hold up all
    // those behind it.
    const PLAYER_SLOT& p = gPlayerSlots[slot];
    return p.body && p.body->body.bodyCollide && p.type == PLAYER_CPU && p.finishTimeMs == 0 &&
           gBotStates[slot].recoverTime <= 0.0f;
}

// The flee goal: the best-scored distant node that closes an escape circuit,
// else the first examined one from which the surface goes on; -1 none.
int32_t ChooseFleeGoal(const PLAYER_SLOT& bot, const BOT_STATE& state, int32_t holderIndex)
{
    const VECTOR3 pos = BodyPos(bot);
    const VECTOR3 look = LookRow(bot);
    const VECTOR3 vel = bot.body->body.vel;
    // Weighs the first direction of the escape by speed: at 800 a route starting straight ahead
    // gains 720 and one straight behind loses 720. The floor of 300 keeps some preference for a
    // standing car.
    const float pace = std::clamp(std::sqrt(vel.x * vel.x + vel.z * vel.z), 300.0f, 1500.0f);
    gFleeCandidates.clear();
    for (size_t i = 0; i < gNavNodes.size(); ++i) {
        const NAV_NODE& node = gNavNodes[i];
        const float cost = gPlanCosts[i], length = gPlanExtras.pathLength[i];
        // The upper cost limit equals the one where the flee search stops, so it removes both
        // unreached nodes and those whose cost was not yet final. Cost includes penalties, which
        // is why the real length has its own range.
        if (cost < 3000.0f || cost > 12000.0f || node.clearance < 1 || length < 2800.0f || length > 9000.0f) continue;
        // A long route may curl back to where it began, so the straight distance is tested too.
        if (Distance3(node.position, pos) < 1600.0f) continue;
        float threat = 6000.0f;
        for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            if (p == &bot || !IsLiveBattleCar(p, holderIndex)) continue;
            const RIGID_BODY& b = p->body->body;
            // Rivals are taken half a second ahead on their present course. With none within 6000
            // the threat stays at 6000, the largest value it can have.
            threat = std::min(threat, Distance3(node.position, {b.pos.x + 0.5f * b.vel.x, b.pos.y, b.pos.z + 0.5f * b.vel.z}));
        }
        const float ahead = HorizontalDot(node.position - pos, look);
        const VECTOR3 w = NodePos(gPlanExtras.nearWaypoint[i]) - pos;
        // The near waypoint shows which way the route sets out, while `ahead` only shows where it
        // ends. The floor of 1 avoids a division by zero when the waypoint lies at the car.
        const float lead = HorizontalDot(w, look) / std::max(std::sqrt(w.x * w.x + w.z * w.z), 1.0f);
        // For example, length 5000, threat 3000, turn sum 1, ahead 1000, pace 800 and lead 1 give
        // 1400 + 1800 - 500 + 180 + 720 = 3600.
        float score = 0.28f * std::min(length, 7000.0f) + 0.6f * threat - 500.0f * gPlanExtras.turnSum[i] +
                      0.18f * ahead + 0.9f * pace * lead;
        // The bonus keeps the carrier from swinging between goals of similar score; it is withheld
        // while the bot is avoiding a node.
        if (int32_t(i) == state.lastFleeGoal && state.avoidTime <= 0.0f) score += 450.0f;
        gFleeCandidates.push_back({score, int32_t(i)});
    }
    // Best first, the higher node on equal scores; taken from a heap as far as the examination goes.
    const auto after = [](const FLEE_CANDIDATE& a, const FLEE_CANDIDATE& b) {
        return a.score < b.score || (a.score == b.score && a.node < b.node);
    };
    std::make_heap(gFleeCandidates.begin(), gFleeCandidates.end(), after);

    gFleeExamined.clear();
    int32_t fallback = -1;
    for (auto end = gFleeCandidates.end(); end != gFleeCandidates.begin(); --end) {
        if (gFleeExamined.size() >= kFleeExamined) break;
        // The best remaining candidate moves to the last place of the shrinking range, where the
        // next line reads it.
        std::pop_heap(gFleeCandidates.begin(), end, after);
        const FLEE_CANDIDATE candidate = *(end - 1);
        const int32_t c = candidate.node;
        const VECTOR3 cp = NodePos(c);
        bool close = false;
        // Candidates within 500 of an examined one are skipped without counting towards the limit
        // of 24, so the examination spreads over different places.
        for (const int32_t e : gFleeExamined) close = close || Distance3(NodePos(e), cp) < 500.0f;
        if (close) continue;
        gFleeExamined.push_back(c);

        // The anchor is the first node back along the route that lies at least 1800 from the
        // candidate, or the start if none does.
        int32_t anchor = c;
        while (Distance3(NodePos(anchor), cp) < 1800.0f && gPlanParents[size_t(anchor)] >= 0)
            anchor = gPlanParents[size_t(anchor)];
        bool wide = true;
        for (int32_t n = c; n != anchor && n >= 0; n = gPlanParents[size_t(n)]) wide = wide && gNavNodes[size_t(n)].clearance >= 1;
        // The middle of that stretch is found by walking back half its length: with 6000 at the
        // candidate and 4000 at the anchor, `mid` is the first node at least 1000 back. The
        // circuit must keep clear of it, so the stretch just driven cannot serve as the way round.
        const float half = 0.5f * (gPlanExtras.pathLength[size_t(c)] - gPlanExtras.pathLength[size_t(anchor)]);
        int32_t mid = c;
        float walked = 0.0f;
        while (walked < half && gPlanParents[size_t(mid)] >= 0) {
            const int32_t parent = gPlanParents[size_t(mid)];
            walked += Distance3(NodePos(mid), NodePos(parent));
            mid = parent;
        }
        if (wide && IsEscapeCircuit(c, anchor, mid)) {
            ++gBotStats.escapeLoops;
            return c;
        }
        // Kept only in case no candidate closes a circuit; a later one that does still wins over
        // it.
        if (fallback < 0 && EscapeContinues(c, anchor)) fallback = c;
    }
    return fallback;
}

// The pickup detour of a chasing bot without a weapon: the cheapest active
// level pickup ahead of it that costs at most 150 more than going straight to
// the goal (600 more for every other bot heading for it); -1 none.
int32_t ChoosePickupNode(const PLAYER_SLOT& bot, BOT_STATE& state, int32_t goal, int32_t component, int32_t holderIndex)
{
    const VECTOR3 pos = BodyPos(bot);
    const VECTOR3 look = LookRow(bot);
    // The starting value is also a ceiling: a pickup scoring 1800 or more is never chosen.
    float best = kPickupReach;
    int32_t bestNode = -1;
    for (int32_t i = 0; i < PICKUP_SLOT_COUNT; ++i) {
        const PICKUP_SLOT& pickup = gPickups[i];
        if (pickup.state != PICKUP_ACTIVE || pickup.reserved != 0) continue;
        if (Distance3(pickup.position, pos) > kPickupReach) continue;
        const int32_t n = FindNearestNavNode(pickup.position, component);
        // A pickup too far from its nearest node would not be collected by driving to that node.
        if (n < 0 || Distance3(NodePos(n), pickup.position) > kGoalNodeReach) continue;
        const float cost = gPlanCosts[size_t(n)];
        if (cost > kPickupReach) continue;
        float detour = 0.0f;
        if (goal >= 0) {
            // The way on from the pickup is estimated as a straight line, so the detour can be
            // negative on a winding route. With cost 900, 1300 on to the goal and a goal cost of
            // 2100 it is 100, within the limit.
            detour = Distance3(NodePos(n), NodePos(goal)) + cost - gPlanCosts[size_t(goal)];
            if (detour > kPickupDetourLimit || !(cost < gPlanCosts[size_t(goal)])) continue;
        }
        if (HorizontalDot(NodePos(n) - pos, look) < 0.0f) continue;
        // In that example the score is 1000; one other bot heading for the pickup makes it 1600,
        // and two make it 2200, which rules it out.
        float score = std::max(detour, 0.0f) + cost;
        for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
            if (p != &bot && p->type == PLAYER_CPU && IsLiveBattleCar(p, holderIndex) &&
                gBotStates[p->index].pickupTarget == i)
                score += kPickupShared;
        if (score < best) {
            best = score;
            // The slot index is stored for KeepsPath and for the other bots' scores, while the
            // node is returned as the goal. The caller has reset the index to -1 before.
            state.pickupTarget = i;
            bestNode = n;
        }
    }
    return bestNode;
}

// The farthest node below the cost limit (a carrier's only off the border).
int32_t ChooseWanderGoal(bool fleeing)
{
    const float limit = fleeing ? kFleeWanderCost : kWanderCost;
    int32_t goal = -1;
    float best = 0.0f;
    for (size_t i = 0; i < gNavNodes.size(); ++i) {
        const float cost = gPlanCosts[i];
        // The start has cost 0 and unreached nodes lie far above the limit, so neither can be
        // chosen.
        if (!(cost > 0.0f && cost < limit) || (fleeing && gNavNodes[i].clearance < 1)) continue;
        if (goal < 0 || cost > best) {
            goal = int32_t(i);
            best = cost;
        }
    }
    return goal;
}

} // namespace

bool IsLiveBattleCar(const PLAYER_SLOT* player, int32_t holder)
{
    if (!player || player->type == PLAYER_NONE || !player->body) return false;
    // A split-screen finisher leaves play (its body stops colliding) but keeps
    // a star it carries until another car takes it: it stays a car to chase.
    if (player->index == holder && player->finishTimeMs != 0) return true;
    return player->body->body.bodyCollide && player->finishTimeMs == 0;
}

VECTOR3 PredictInterceptPoint(PLAYER_SLOT& self, PLAYER_SLOT& target)
{
    const VECTOR3 own = BodyPos(self), at = BodyPos(target);
    const VECTOR3 vel = target.body->body.vel;
    const float dx = at.x - own.x, dz = at.z - own.z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    // The floor of 1200 keeps the division below valid for a car with little or no top speed.
    const float s = std::max(0.9f * self.car.topSpeed, 1200.0f);
    float t = dist / s;
    // Solves |d + v * t| = s * t for t, squared into a quadratic. A target 1300 ahead driving away
    // at 600, chased at 1800, gives 1300 / 1200 = 1.08, which the limit cuts to 0.55, so the aim
    // lies 330 ahead of it.
    const float a = vel.x * vel.x + vel.z * vel.z - s * s;
    const float b = 2.0f * (dx * vel.x + dz * vel.z);
    const float c = dist * dist;
    const float disc = b * b - 4.0f * a * c;
    // With nearly equal speeds the division would blow up, and a negative discriminant means no
    // meeting point; both keep the plain distance over speed.
    if (std::fabs(a) > 1.0f && disc >= 0.0f) {
        const float root = std::sqrt(disc);
        const float t1 = (-b - root) / (2.0f * a), t2 = (root - b) / (2.0f * a);
        if (t1 > 0.0f && t2 > 0.0f) t = std::min(t1, t2);
        else if (t1 > 0.0f) t = t1;
        else if (t2 > 0.0f) t = t2;
    }
    const int32_t holder = GetBattleStarCarrierSlot();
    int32_t crowd = 0;
    const float selfDistance = dist;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p != &self && p != &target && IsLiveBattleCar(p, holder) && Distance3(BodyPos(*p), at) < selfDistance)
            ++crowd;
    // With two other cars already nearer to the target, this one aims further ahead of it.
    const float limit = crowd >= 2 ? 1.15f : 0.55f;
    t = std::clamp(t, 0.0f, limit);
    // The lead fades as the cars close: none up to 180 away, half at 505, full from 830.
    const float ramp = std::clamp((dist - 180.0f) / 650.0f, 0.0f, 1.0f);
    return {at.x + t * ramp * vel.x, at.y, at.z + t * ramp * vel.z};
}

void PlanBotPath(PLAYER_SLOT& bot, BOT_STATE& state)
{
    const int32_t holderIndex = GetBattleStarCarrierSlot();
    PLAYER_SLOT* holder = holderIndex >= 0 ? &gPlayerSlots[holderIndex] : nullptr;
    const VECTOR3 pos = BodyPos(bot);
    const bool isHolder = holder == &bot;

    // The keep test comes before queueing, and a kept path also cancels a request still waiting
    // from an earlier call.
    if (KeepsPath(bot, state, holder, holderIndex)) {
        Withdraw(state, bot.index);
        ++gBotStats.retainedRoutes;
        state.repathTime = kKeptRepath;
        return;
    }

    // The place in the queue is settled once: a bot that becomes the carrier while already waiting
    // is not moved to the front.
    if (!state.queued) {
        if (isHolder) gBotPlanQueue.push_front(bot.index);
        else gBotPlanQueue.push_back(bot.index);
        state.queued = true;
    }
    while (!gBotPlanQueue.empty() && !StillWantsPlan(gBotPlanQueue.front())) {
        // Clearing the flag lets the dropped bot queue again later; the dropped slot may be the
        // calling bot itself.
        gBotStates[gBotPlanQueue.front()].queued = false;
        gBotPlanQueue.pop_front();
    }
    // A waiting bot keeps its old path, and its repath timer is not restarted here. Being first is
    // not enough if this frame's search has been used.
    if (gBotPlanQueue.empty() || gBotPlanQueue.front() != bot.index || gLastPlanFrame == int32_t(gFrameCounter)) {
        ++gBotStats.deferredPlans;
        return;
    }
    gBotPlanQueue.pop_front();
    state.queued = false;
    // Set before the start node is looked up, so a plan that finds none still uses up the frame.
    gLastPlanFrame = int32_t(gFrameCounter);
    const auto started = std::chrono::steady_clock::now();

    state.path.clear();
    state.pathCursor = 0;
    state.targetSlot = -1;
    state.pickupTarget = -1;
    // Spreads the bots' next requests: slots 0 to 3 wait 1.0, 1.075, 1.15 and 1.225.
    state.repathTime = 1.0f + float(bot.index % 4) * 0.075f;
    ++gBotStats.plans;

    const int32_t start = FindNearestNavNode(pos, -1);
    if (start >= 0) {
        const int32_t avoid = state.avoidTime > 0.0f ? state.avoidNode : -1;
        const VECTOR3 look = LookRow(bot);
        const VECTOR3 flee{look.x, 0.0f, look.z};
        SearchNavCosts(start, gPlanCosts, gPlanParents, avoid, isHolder ? &flee : nullptr,
                       isHolder ? &gPlanExtras : nullptr);
        const int32_t component = gNavNodes[size_t(start)].component;
        const WORLD_OBJECT* star = FindActiveStar();
        int32_t goal = -1;
        if (holder && !isHolder && IsLiveBattleCar(holder, holderIndex)) {
            ++gBotStats.chasePlans;
            state.targetSlot = holderIndex;
            const VECTOR3 intercept = PredictInterceptPoint(bot, *holder);
            // Goals are looked up within the start's component, as nodes of another one could not
            // be reached.
            goal = FindNearestNavNode(intercept, component);
            // A predicted point far from any node is off the drivable graph, so the carrier's
            // present position is used instead.
            if (goal < 0 || Distance3(NodePos(goal), intercept) > kGoalNodeReach)
                goal = FindNearestNavNode(BodyPos(*holder), component);
            if (bot.ammo == 0 && bot.rouletteTime == 0.0f &&
                Distance3(BodyPos(*holder), pos) > kPickupDetourHolderDistance) {
                const int32_t pickupNode = ChoosePickupNode(bot, state, goal, component, holderIndex);
                if (pickupNode >= 0) {
                    ++gBotStats.pickupRoutes;
                    goal = pickupNode;
                }
            }
        } else if (isHolder) {
            ++gBotStats.fleePlans;
            goal = ChooseFleeGoal(bot, state, holderIndex);
            // Stored before the wander fallback, so a wander goal never earns the bonus for the
            // last flee goal.
            state.lastFleeGoal = goal;
            state.repathTime = kFleeRepath;
        } else if (star) {
            goal = FindNearestNavNode(star->body.pos, component);
        }
        if (goal < 0) goal = ChooseWanderGoal(isHolder);

        // The limit lies far above any real route cost and far below NAV_UNREACHED_COST. If it
        // fails, the path stays empty and KeepsPath refuses it.
        if (goal >= 0 && gPlanCosts[size_t(goal)] <= 1e20f) {
            for (int32_t n = goal; n >= 0; n = gPlanParents[size_t(n)]) state.path.push_back(n);
            std::reverse(state.path.begin(), state.path.end());
            // Node 0 is the one nearest the car and may lie behind it, so driving begins at node 1
            // when there is one.
            state.pathCursor = state.path.size() > 1 ? 1 : 0;
            if (isHolder) {
                float length = 0.0f;
                for (size_t i = 1; i < state.path.size(); ++i)
                    length += Distance3(NodePos(state.path[i - 1]), NodePos(state.path[i]));
                ++gBotStats.escapeRoutes;
                gBotStats.escapeLengthSum += length;
            }
            state.plannedHolder = holderIndex;
            state.plannedReplanCount = state.replanCount;
            state.pathAge = 0.0f;
            state.bestRemaining = 1e30f;
            state.turnSum = 0.0f;
            state.noProgressTime = 0.0f;
            // Later keep tests measure how far the carrier or the star has moved from this point.
            if (holder) state.plannedRef = BodyPos(*holder);
            else if (star) state.plannedRef = star->body.pos;
        }
    }
    RecordPlanTiming(started);
}

// Searches timed in the same race frame are summed, so two of 0.4 and 0.3 ms give a plan peak of
// 0.4 and a frame peak of 0.7.
void RecordPlanTiming(std::chrono::steady_clock::time_point start)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const float ms = float(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000000.0f;
    if (gPlanTimingFrame != int32_t(gFrameCounter)) {
        gPlanTimingFrame = int32_t(gFrameCounter);
        gPlanFrameMs = 0.0f;
        gPlanFrameCount = 0;
    }
    gPlanFrameMs += ms;
    gPlanFrameCount += 1;
    gBotStats.peakPlanMs = std::max(gBotStats.peakPlanMs, ms);
    gBotStats.peakFrameMs = std::max(gBotStats.peakFrameMs, gPlanFrameMs);
    gBotStats.peakPlansPerFrame = std::max(gBotStats.peakPlansPerFrame, gPlanFrameCount);
}
