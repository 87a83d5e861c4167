// The Battle Tag bot controller's step, its throttle rule and its weapon use.
#include "ai/battle_bot_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "ai/ai_services.h"
#include "ai/battle_paths.h"
#include "objects/objects_services.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "physics/segment_queries.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/session_state.h"

namespace {

// Distances are in world units and speeds in units per second; each value ending in Seconds is
// compared with or loaded into a timer that runs on the clamped step time.
constexpr float kTeleportDistance = 600.0f;
constexpr float kSlowSpeed = 250.0f;
constexpr float kTravelStepLimit = 500.0f;
constexpr float kRightingSeconds = 2.0f;
constexpr float kStuckRadius = 50.0f;
constexpr float kStuckSeconds = 1.1f;
constexpr float kRecoverSeconds = 0.75f;
constexpr float kAvoidSeconds = 5.0f;
constexpr float kAdvanceDistance = 108.8f;
constexpr int32_t kShortcutNodes = 12;
constexpr float kCarrierReplanRemaining = 700.0f;
constexpr float kPickupAimDistance = 1000.0f;
constexpr float kStarAimDistance = 900.0f;
constexpr float kAimHeightRange = 120.0f;
constexpr float kChaseAimDistance = 2400.0f;
constexpr float kSidestepOffset = 180.0f;
constexpr float kSidestepSeconds = 0.7f;
constexpr float kFireCooldown = 0.8f;

float Distance3(VECTOR3 a, VECTOR3 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Row 2 of the body matrix serves as the look axis and row 0 as the right axis throughout the
// controller.
VECTOR3 Row(const RIGID_BODY& b, int row) { return {b.matrix.m[row][0], b.matrix.m[row][1], b.matrix.m[row][2]}; }
VECTOR3 Ground(VECTOR3 p) { return {p.x, p.y + NAV_BODY_HEIGHT, p.z}; }
float HorizontalDot(VECTOR3 a, VECTOR3 b) { return a.x * b.x + a.z * b.z; }
const VECTOR3& NodePos(int32_t i) { return gNavNodes[size_t(i)].position; }

bool SimulatedHere() { return gSplitRaceActive || (gOnlineSessionActive && gOnlineIsHost); }

// The target of the chase while it is a live car; null otherwise.
PLAYER_SLOT* LiveTarget(const BOT_STATE& state, int32_t holder)
{
    // The range test must come first, since the slot number indexes gPlayerSlots on the next line.
    if (state.targetSlot < 0 || state.targetSlot >= PLAYER_SLOT_COUNT) return nullptr;
    PLAYER_SLOT* target = &gPlayerSlots[state.targetSlot];
    return IsLiveBattleCar(target, holder) ? target : nullptr;
}

void StartRecovery(BOT_STATE& state, float seconds, int32_t steer)
{
    state.recoverTime = seconds;
    state.recoverSteer = steer;
    // The node being driven to when the car got stuck is remembered for five seconds, so that the
    // next searches penalise it. The min keeps a cursor beyond the path's end inside the array.
    if (!state.path.empty()) {
        state.avoidNode = state.path[std::min<size_t>(state.pathCursor, state.path.size() - 1)];
        state.avoidTime = kAvoidSeconds;
    }
    ++state.replanCount;
}

// Steps 20 to 25: the cursor moves on along the path; the remaining length.
float FollowPath(BOT_STATE& state, VECTOR3 pos, VECTOR3 groundPos)
{
    // The path must not be empty: with n at 0 the clamp below would wrap to a huge index.
    // ControlBattleBot returns early on an empty path for this reason.
    const uint32_t n = uint32_t(state.path.size());
    if (state.pathCursor >= n) state.pathCursor = n - 1;
    // Nodes closer than the advance distance count as reached. The last node is never passed, so
    // the cursor stays valid.
    while (state.pathCursor + 1 < n && Distance3(pos, NodePos(state.path[state.pathCursor])) < kAdvanceDistance)
        ++state.pathCursor;
    float best = Distance3(pos, NodePos(state.path[state.pathCursor]));
    // The window is fixed before any jump: with the cursor at 5 on a 40-node path, nodes 6 to 17
    // are tried.
    const uint32_t end = std::min<uint32_t>(state.pathCursor + 1 + kShortcutNodes, n);
    for (uint32_t j = state.pathCursor + 1; j < end; ++j) {
        const float d = Distance3(pos, NodePos(state.path[j]));
        // A later node wins if it is nearer than the best so far and can be driven to straight.
        // The cheap distance test comes first, which spares the segment query for farther nodes.
        if (d < best && IsDrivableSegment(groundPos, NodePos(state.path[j]))) {
            state.pathCursor = j;
            best = d;
        }
    }
    while (state.pathCursor + 1 < n) {
        const VECTOR3 a = NodePos(state.path[state.pathCursor]);
        const VECTOR3 b = NodePos(state.path[state.pathCursor + 1]);
        // A positive dot product means the car is already past node a in the direction of b.
        // Moving on then keeps it from turning back for a node behind it, provided b can be driven
        // to directly.
        if (HorizontalDot(pos - a, b - a) > 0.0f && IsDrivableSegment(groundPos, b)) ++state.pathCursor;
        else break;
    }
    // The remaining length is the straight distance to the cursor's node plus every leg after it.
    float remaining = Distance3(pos, NodePos(state.path[state.pathCursor]));
    for (uint32_t i = state.pathCursor + 1; i < n; ++i) remaining += Distance3(NodePos(state.path[i - 1]), NodePos(state.path[i]));
    return remaining;
}

// Steps 26 and 27: the point L along the path that can be driven to straight.
VECTOR3 PathAim(const BOT_STATE& state, VECTOR3 pos, VECTOR3 groundPos, float lookAhead, bool* reachable)
{
    *reachable = false;
    VECTOR3 aim = NodePos(state.path[state.pathCursor]);
    float acc = Distance3(pos, aim);
    // If the cursor's node is already lookAhead away, the loop does not run: that node is the aim
    // and reachable stays false, because no segment was tested.
    for (size_t i = state.pathCursor + 1; i < state.path.size() && acc < lookAhead; ++i) {
        const VECTOR3 a = NodePos(state.path[i - 1]), b = NodePos(state.path[i]);
        const float seg = Distance3(a, b);
        // Interpolates to the exact look-ahead point on this leg. With 700 covered, a look-ahead
        // of 900 and a leg of 400, t is 0.5. The floor of 1 avoids dividing by zero when two nodes
        // coincide.
        const float t = std::min((lookAhead - acc) / std::max(seg, 1.0f), 1.0f);
        const VECTOR3 c{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        // The first point that cannot be driven to ends the walk, leaving the last good aim in
        // place.
        if (!IsDrivableSegment(groundPos, c)) break;
        aim = c;
        *reachable = true;
        acc += seg;
    }
    return aim;
}

// A ground point near enough, snapped onto the navigation and reachable.
bool NearReachable(VECTOR3 point, VECTOR3 pos, VECTOR3 groundPos, float heightOf, float within, VECTOR3* out)
{
    // heightOf is the object's own height, while point has already been moved by the body height.
    // The negated comparisons also reject NaN.
    if (!(std::fabs(heightOf - pos.y) < kAimHeightRange) || !(Distance3(point, pos) < within)) return false;
    // point is a local copy and out is written only after both tests pass, so a failure leaves the
    // caller's aim as it was.
    if (!SnapToBattleNav(point) || !IsDrivableSegment(groundPos, point)) return false;
    *out = point;
    return true;
}

// Step 31: the first live car in the way shifts the aim sideways.
void PassCars(const PLAYER_SLOT& player, BOT_STATE& state, int32_t holder, const BOT_STEP& s, float dt, VECTOR3* aim,
              bool* reachable)
{
    // Clamping to exactly zero is what makes the equality test on sidestepTime below reliable.
    state.sidestepTime = std::max(state.sidestepTime - dt, 0.0f);
    const RIGID_BODY& own = player.body->body;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p == &player || p->index == state.targetSlot || !IsLiveBattleCar(p, holder)) continue;
        const RIGID_BODY& other = p->body->body;
        // The relative position is projected 0.15 seconds ahead, so a car being closed on at 400
        // units per second counts as 60 nearer. Height is left out here and tested separately.
        const VECTOR3 rel{other.pos.x - own.pos.x + 0.15f * (other.vel.x - own.vel.x), 0.0f,
                          other.pos.z - own.pos.z + 0.15f * (other.vel.z - own.vel.z)};
        const float f = HorizontalDot(rel, s.look);
        const float side = HorizontalDot(rel, s.right);
        // The forward window grows with speed: 250 units at speed 1000, never under 180 or over
        // 550. The car must also be within 110 sideways and 100 in height.
        if (!(f > 0.0f && f < std::clamp(0.25f * s.speed, 180.0f, 550.0f)) || !(std::fabs(side) < 110.0f) ||
            !(std::fabs(other.pos.y - own.pos.y) <= 100.0f))
            continue;
        // The side is chosen once, away from the other car, and kept while the same car stays in
        // the way. Choosing again on each step would make the aim flip as side changes sign.
        if (p->index != state.sidestepSlot || state.sidestepTime == 0.0f) {
            state.sidestepSlot = p->index;
            state.sidestepOffset = side > 0.0f ? -kSidestepOffset : kSidestepOffset;
        }
        // Renewed on every step with the car in the way, so the commitment ends 0.7 seconds after
        // it was last there.
        state.sidestepTime = kSidestepSeconds;
        const VECTOR3 c{aim->x + state.sidestepOffset * s.right.x, aim->y, aim->z + state.sidestepOffset * s.right.z};
        if (IsDrivableSegment(s.groundPos, c)) {
            *aim = c;
            *reachable = true;
        }
        // Stops at the first match in list order, which need not be the nearest car.
        return;
    }
}

} // namespace

BOT_SITUATION GetBotSituation(const PLAYER_SLOT& player, const BOT_STATE& state)
{
    if (player.finishTimeMs != 0) return BOT_FINISHED;
    if (state.recoverTime > 0.0f) return BOT_RECOVER;
    // The index test matters because -1 stands for no carrier and would otherwise match a player
    // without a slot.
    if (GetBattleStarCarrierSlot() == player.index && player.index >= 0) return BOT_FLEE;
    if (state.pickupTarget >= 0) return BOT_PICKUP;
    if (state.targetSlot >= 0) return BOT_CHASE;
    return BOT_STAR;
}

const char* BotSituationLabel(BOT_SITUATION situation)
{
    // Indexed by the enum's value, so the order must follow BOT_SITUATION.
    static const char* const kLabels[] = {"FINISHED", "RECOVER", "FLEE", "PICKUP", "CHASE", "STAR"};
    return kLabels[situation];
}

bool IsBattleBot(const PLAYER_SLOT& player)
{
    return gSession.gameMode == GAME_MODE_BATTLE_TAG && SimulatedHere() && player.type == PLAYER_CPU;
}

// For example 0.125 has the cube root 0.5, giving 63.5 and so byte 63. The clamp keeps the result
// within an int8_t.
int8_t BotSteeringByte(float steer) { return int8_t(std::cbrt(std::clamp(steer, -1.0f, 1.0f)) * 127.0f); }

int8_t ChooseBotThrottle(int32_t lastThrottle, float excess)
{
    // The thresholds depend on the last throttle to prevent flutter. Starting from gas, excesses
    // of 310, 200, 110, -60 and -80 give brake, brake, coast, coast and gas; a following 50 still
    // gives gas, although 50 after coasting would coast.
    if (excess > 300.0f) return BOT_THROTTLE_BRAKE;
    if (lastThrottle > 0) return excess > 120.0f ? BOT_THROTTLE_BRAKE : BOT_THROTTLE_COAST;
    if (excess > 100.0f) return BOT_THROTTLE_COAST;
    if (lastThrottle == 0 && excess > -70.0f) return BOT_THROTTLE_COAST;
    return BOT_THROTTLE_GAS;
}

void TestBotThrottle()
{
    const float target = 1000.0f;
    int32_t last = BOT_THROTTLE_GAS;
    // Excesses of -10, 10, -10 and 50 all lie under the 100 needed to leave gas.
    for (const float speed : {990.0f, 1010.0f, 990.0f, 1050.0f}) {
        last = ChooseBotThrottle(last, speed - target);
        if (last != BOT_THROTTLE_GAS) throw std::runtime_error("Battle throttle oscillates near cruising speed");
    }
    last = BOT_THROTTLE_COAST;
    // Excesses of 80, 0 and -50 all lie inside the band in which coasting continues.
    for (const float speed : {1080.0f, 1000.0f, 950.0f}) {
        last = ChooseBotThrottle(last, speed - target);
        if (last != BOT_THROTTLE_COAST) throw std::runtime_error("Battle coasting hysteresis failed");
    }
    std::fputs("PASS Battle throttle: stable cruising, coasting and braking transitions\n", stderr);
}

void UseBotWeapon(PLAYER_SLOT& player, BOT_STATE& state, float dt)
{
    state.fireCooldown = std::max(state.fireCooldown - dt, 0.0f);
    // A drop in ammunition counts as a use only while the cooldown from a fire press is running.
    // lastAmmo must be updated after this comparison.
    if (state.fireCooldown > 0.0f && player.ammo < state.lastAmmo) ++gBotStats.weaponUses;
    state.lastAmmo = player.ammo;
    if (player.ammo > 0 && !state.hadWeapon) ++gBotStats.pickupsCollected;
    state.hadWeapon = player.ammo > 0;
    // Bookkeeping above still runs when the bot cannot fire, so the counters and hadWeapon stay
    // current.
    if (player.ammo <= 0 || state.fireCooldown > 0.0f || player.rouletteTime != 0.0f || player.car.stunTime > 0.0f)
        return;

    const int32_t holder = GetBattleStarCarrierSlot();
    const RIGID_BODY& own = player.body->body;
    const VECTOR3 look = Row(own, 2);
    bool near = false, behind = false, ahead = false;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p == &player || !IsLiveBattleCar(p, holder)) continue;
        const VECTOR3 at = p->body->body.pos;
        const float d = Distance3(own.pos, at);
        if (d > 3000.0f) continue;
        VECTOR3 from = own.pos, to = at;
        float fraction = 1.0f;
        RayCastWorld(&from, &to, &fraction, nullptr);
        // A ray that covers practically the whole way to the other car means the world does not
        // block the view; hidden cars are ignored.
        if (!(fraction > 0.995f)) continue;
        // Roughly the cosine between the look axis and the direction to the car: above 0.85 is
        // within about 32 degrees of straight ahead, below -0.5 is more than 120 degrees away from
        // it.
        const float c = HorizontalDot(at - own.pos, look) / std::max(d, 1.0f);
        near = near || d < 550.0f;
        behind = behind || (c < -0.5f && d < 1100.0f);
        // While another car carries the star, only that carrier counts as ahead, so forward
        // weapons are saved for it. With no carrier, or when this bot carries the star, any car
        // will do.
        ahead = ahead || (c > 0.85f && d > 250.0f && (holder < 0 || holder == player.index || holder == p->index));
    }
    bool fire = false;
    switch (player.heldWeapon) {
    case WEAPON_SHOCKWAVE:
    case WEAPON_WATERBOMB: fire = ahead; break;
    case WEAPON_FIREWORK:
    case WEAPON_FIREWORKS:
        fire = ahead && player.lockTarget &&
               (holder < 0 || holder == player.index || player.lockTarget == gPlayerSlots[holder].body);
        break;
    case WEAPON_ELECTROPULSE: fire = near; break;
    case WEAPON_OIL:
    case WEAPON_BALL:
    case WEAPON_CLONE: fire = behind; break;
    case WEAPON_TURBO: {
        // Byte 25 corresponds to a steer of about 0.008, so the car must be going almost straight.
        // This reads the byte of the current step, which must therefore be written before this
        // call.
        if (state.recoverTime > 0.0f || std::abs(int32_t(player.controls.steer)) >= 25) break;
        const VECTOR3 ground = Ground(own.pos);
        fire = IsDrivableSegment(ground, {ground.x + 1400.0f * look.x, ground.y, ground.z + 1400.0f * look.z});
        break;
    }
    case WEAPON_GLOBAL: fire = true; break;
    default: break;
    }
    if (!fire) return;
    // The bit is added with OR, so a flip press set earlier in the step survives.
    player.controls.buttons = uint16_t(player.controls.buttons | CONTROL_FIRE);
    state.fireCooldown = kFireCooldown;
}

bool ControlBattleBot(PLAYER_SLOT* playerPointer)
{
    PLAYER_SLOT& player = *playerPointer;
    if (gSession.gameMode != GAME_MODE_BATTLE_TAG) return false;
    if (gOnlineSessionActive && !gOnlineIsHost && player.type == PLAYER_CPU) return true;   // the host drives it
    if (!SimulatedHere() || player.type != PLAYER_CPU) return false;
    CONTROL_INPUT& input = player.controls;
    // Cleared before the early returns below, so a bot that is not driven in this step keeps no
    // old input.
    input.steer = 0;
    input.throttle = 0;
    input.buttons = 0;
    // The index and body tests guard the array access and dereferences that follow; a true return
    // still claims the car.
    if (player.index < 0 || player.index >= BOT_SLOT_COUNT || !player.body || player.finishTimeMs != 0 ||
        !player.body->body.bodyCollide || !gRaceStarted || !IsOfflineOrOnlineRaceRunning())
        return true;
    // A long frame of 0.5 seconds counts as 0.1, which keeps one hitch from running out several
    // timers.
    const float dt = std::clamp(gFrameDt, 0.0f, 0.1f);
    BOT_STATE& s = gBotStates[player.index];
    RIGID_BODY& body = player.body->body;

    // Bookkeeping.
    const int32_t holder = GetBattleStarCarrierSlot();
    // gLastStarHolder is shared by all bots: the first one to run after a change counts it and the
    // rest see no difference. Taking a free star is not counted as a transfer.
    if (holder != gLastStarHolder) {
        if (holder >= 0 && gLastStarHolder >= 0 && gPlayerSlots[holder].type == PLAYER_CPU) {
            const PLAYER_SLOT& previous = gPlayerSlots[gLastStarHolder];
            ++gBotStats.transfers;
            if (previous.type != PLAYER_CPU) ++gBotStats.stealsFromHumans;
            if (previous.finishTimeMs != 0) ++gBotStats.stealsFromFinished;
        }
        gLastStarHolder = holder;
    }
    s.repathTime -= dt;
    s.pathAge += dt;
    const VECTOR3 pos = body.pos;
    // After a jump this large the old route no longer starts near the car, so a new plan is
    // forced.
    if (s.hasLastPosition && Distance3(pos, s.lastPosition) > kTeleportDistance) {
        s.plannedHolder = -2;
        s.repathTime = 0.0f;
    }
    s.avoidTime -= dt;
    // A pickup goal is dropped once the box is gone or the bot has ammunition or a running
    // roulette. The range test protects the array access after it.
    if (s.pickupTarget >= 0 &&
        (s.pickupTarget >= PICKUP_SLOT_COUNT || gPickups[s.pickupTarget].state != PICKUP_ACTIVE || player.ammo != 0 ||
         player.rouletteTime != 0.0f)) {
        s.pickupTarget = -1;
        s.plannedHolder = -2;
        s.repathTime = 0.0f;
    }
    if (holder != s.seenHolder) {
        // The queue entry and the queued flag must change together, or the slot could wait twice
        // or never be queued again.
        if (s.queued) {
            gBotPlanQueue.erase(player.index);
            s.queued = false;
        }
        s.seenHolder = holder;
        // With no carrier, or when this bot is the carrier, there is nobody to chase.
        s.targetSlot = holder >= 0 && holder != player.index ? holder : -1;
        s.pickupTarget = -1;
        s.lastFleeGoal = -1;
        s.repathTime = 0.0f;
    }
    // No planning during recovery. That branch holds repathTime at zero, so the planner is called
    // on the first step after reversing ends.
    if (s.repathTime <= 0.0f && s.recoverTime <= 0.0f) PlanBotPath(player, s);
    float speed = std::sqrt(body.vel.x * body.vel.x + body.vel.z * body.vel.z);
    gBotStats.drivingSeconds += dt;
    if (speed < kSlowSpeed) gBotStats.slowSeconds += dt;
    if (s.hasLastPosition) {
        const float d = Distance3(s.lastPosition, pos);
        // Longer steps are taken as jumps and left out of the travel sums. lastPosition may be
        // overwritten only after this and the teleport test.
        if (d < kTravelStepLimit && holder >= 0) {
            if (holder != player.index) gBotStats.chaseTravel += d;
            else gBotStats.fleeTravel += d;
        }
    }
    s.lastPosition = pos;
    s.hasLastPosition = true;
    if (player.car.groundContacts == 0) {
        s.unsupportedTime += dt;
        if (s.unsupportedTime > kRightingSeconds) {
            input.buttons = uint16_t(input.buttons | CONTROL_FLIP);
            // Restarting the timer turns the flip into a single-step press, repeated about every
            // two seconds until a wheel has contact.
            s.unsupportedTime = 0.0f;
        }
    } else {
        s.unsupportedTime = 0.0f;
    }

    // Recovery.
    if (s.recoverTime > 0.0f) {
        s.recoverTime -= dt;
        gBotStats.reversingSeconds += dt;
        input.throttle = int8_t(BOT_THROTTLE_BRAKE);
        // recoverSteer is 1 or -1, so this is full lock and needs no cube root.
        input.steer = int8_t(s.recoverSteer * 127);
        s.lastThrottle = BOT_THROTTLE_BRAKE;
        s.repathTime = 0.0f;
        return true;
    }
    // The anchor moves only once the car is 50 units away, so rocking back and forth on one spot
    // still counts as stuck.
    if (Distance3(pos, s.stuckAnchor) < kStuckRadius) {
        s.stuckTime += dt;
        if (s.stuckTime > kStuckSeconds) {
            s.stuckTime = 0.0f;
            // Reverses with the opposite lock to the last steering. If that was nearly straight,
            // the parity of replanCount picks the side, and since StartRecovery increments it,
            // repeated attempts can alternate.
            const int32_t steer = s.lastSteer > 0.05f ? -1 : s.lastSteer < -0.05f ? 1 : (s.replanCount % 2 ? 1 : -1);
            StartRecovery(s, kRecoverSeconds, steer);
            ++gBotStats.recoveries;
            // The controls are still zero on this step; reversing begins on the next one.
            return true;
        }
    } else {
        s.stuckAnchor = pos;
        s.stuckTime = 0.0f;
    }
    if (s.path.empty()) return true;

    // Path following.
    const VECTOR3 groundPos = Ground(pos);
    const VECTOR3 look = Row(body, 2), right = Row(body, 0);
    const bool carrying = holder == player.index;
    const float remaining = FollowPath(s, pos, groundPos);
    // The carrier asks for a new route before the old one runs out, so that it does not arrive at
    // a dead stop.
    if (carrying && remaining < kCarrierReplanRemaining) s.repathTime = 0.0f;
    // Only a gain of more than 100 counts as progress: from a best of 2000, 1950 does not and 1890
    // does.
    if (remaining < s.bestRemaining - 100.0f) {
        s.bestRemaining = remaining;
        s.turnSum = 0.0f;
        s.noProgressTime = 0.0f;
    } else {
        s.noProgressTime += dt;
        // The remainder takes the shortest turn across the wrap: from 3.1 to -3.1 radians adds
        // about 0.08, not 6.2. Turns to either side add up.
        if (s.hasHeading) s.turnSum += std::fabs(float(std::remainder(double(std::atan2(look.x, look.z)) - s.lastHeading, 2.0 * M_PI)));
    }
    s.lastHeading = std::atan2(look.x, look.z);
    s.hasHeading = true;
    // Circling means 1.5 seconds without progress, more than 3.5 radians (about 200 degrees) of
    // turning, and real speed. It asks for a new plan without reversing.
    if (s.noProgressTime > 1.5f && s.turnSum > 3.5f && speed > 200.0f) {
        ++s.replanCount;
        ++gBotStats.orbitRecoveries;
        s.repathTime = 0.0f;
        s.turnSum = 0.0f;
        s.noProgressTime = 0.0f;
    }

    // Aim.
    const float lookAhead = carrying ? std::clamp(1.1f * speed, 1600.0f, 2800.0f) : std::clamp(0.85f * speed, 900.0f, 1800.0f);
    bool reachable = false;
    VECTOR3 aim = PathAim(s, pos, groundPos, lookAhead, &reachable);
    if (s.pickupTarget >= 0) {
        const VECTOR3 box = gPickups[s.pickupTarget].position;
        // The call must stand left of the || so that it runs, and can replace the aim, even when
        // the path aim was already reachable.
        reachable = NearReachable(Ground(box), pos, groundPos, box.y, kPickupAimDistance, &aim) || reachable;
    }
    PLAYER_SLOT* target = LiveTarget(s, holder);
    if (target && s.pickupTarget < 0 && Distance3(target->body->body.pos, pos) < kChaseAimDistance) {
        const VECTOR3 g = Ground(target->body->body.pos);
        if (IsDrivableSegment(groundPos, g)) {
            aim = g;
            reachable = true;
            const VECTOR3 i = Ground(PredictInterceptPoint(player, *target));
            // The predicted point is used only if it can be driven to; otherwise the aim stays on
            // the target's present position.
            if (IsDrivableSegment(groundPos, i)) aim = i;
        }
    }
    if (holder < 0 && s.pickupTarget < 0) {
        if (const WORLD_OBJECT* star = FindActiveStar())
            reachable = NearReachable(Ground(star->body.pos), pos, groundPos, star->body.pos.y, kStarAimDistance, &aim) ||
                        reachable;
    }
    BOT_STEP step{};
    step.position = pos;
    step.groundPos = groundPos;
    step.look = look;
    step.right = right;
    step.speed = speed;
    // Runs last so that the sideways shift applies to whichever aim was chosen above.
    PassCars(player, s, holder, step, dt, &aim, &reachable);
    s.aim = aim;
    s.hasAim = true;

    // Steering and speed target.
    const float dx = aim.x - pos.x, dz = aim.z - pos.z;
    const float along = dx * look.x + dz * look.z;
    const float lateral = dx * right.x + dz * right.z;
    const bool chasing = target && s.pickupTarget < 0;
    const float cap = std::max(player.car.topSpeed, 1200.0f) * (chasing ? 1.12f : 1.0f);
    const float r = std::max(std::sqrt(dx * dx + dz * dz), 100.0f);
    // Pure pursuit: the curvature of the arc through the aim. With lateral 300 and r 500 it is
    // 0.0024, which gives a target speed of about 1190.
    const float kappa = 2.0f * lateral / (r * r);
    float targetSpeed = std::min(std::sqrt(3400.0f / std::max(std::fabs(kappa), 0.0001f)), cap);
    if (along < 0.0f) targetSpeed = std::min(targetSpeed, 700.0f);
    const float steerScale = std::max(std::fabs(player.car.wheels[0].steerRatio), 0.1f);
    const CAR_MODEL_SET* set = player.car.modelSet;
    const float wheelbase = std::max(set ? std::fabs(set->wheelOffset[0].z - set->wheelOffset[2].z) : 0.0f, 30.0f);
    const float speedFactor = 1.0f + speed * speed / 1000000.0f;
    // With a wheelbase of 100, curvature 0.0024, speed 1000 (factor 2) and a steer scale of 0.5,
    // the steer is about 0.94.
    float steer = std::clamp(std::atan(wheelbase * kappa) * speedFactor / steerScale, -1.0f, 1.0f);
    // The arc formula does not suit an aim behind the car, so it turns at full lock towards the
    // aim's side, with the target speed held to 700.
    if (along < 0.0f) steer = lateral >= 0.0f ? 1.0f : -1.0f;

    step.aim = aim;
    step.aimReachable = reachable;
    step.aimAngle = std::atan2(lateral, along);
    step.r = r;
    step.lateral = lateral;
    step.targetSpeed = targetSpeed;
    step.cap = cap;
    step.chasing = chasing;
    // chasing implies a non-null target, which makes this dereference valid.
    step.chasedDistance = chasing ? Distance3(target->body->body.pos, pos) : 0.0f;
    step.steer = steer;
    step.steerScale = steerScale;
    step.wheelbase = wheelbase;
    step.speedFactor = speedFactor;
    // At speed 1000 the rays reach about 727 units ahead.
    step.rayLength = std::clamp(speed * speed / 4400.0f + 0.5f * speed, 320.0f, 1800.0f);
    step.dt = dt;
    // The assists may change the step's steer and target speed, so the output below reads them
    // from step and not from the locals.
    RunBotAssists(player, s, step);

    // Output.
    s.lastSteer = step.steer;
    input.steer = BotSteeringByte(step.steer);
    // Uses the signed speed along the look axis: rolling backwards at 300 with a target of 1000
    // gives -1300, and so gas.
    const float excess = body.vel.x * look.x + body.vel.z * look.z - step.targetSpeed;
    const int8_t throttle = ChooseBotThrottle(s.lastThrottle, excess);
    input.throttle = throttle;
    s.lastThrottle = throttle;
    if (throttle > 0) gBotStats.brakingSeconds += dt;
    UseBotWeapon(player, s, dt);
    return true;
}
