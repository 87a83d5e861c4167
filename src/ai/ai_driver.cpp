// The CPU driver's set-up, its control source and one think: aggression,
// catch-up, perception, the steering target, the driving states, the weapon
// and the race-state corrections, ending in the control bytes it keeps.
#include "ai/ai_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "objects/world_object.h"
#include "physics/car_wheels.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

uint32_t gAiThinkCount = 0;

namespace {

constexpr float kThinkSeconds = 1.0f / 30.0f;
constexpr float kAggressionRate = 0.1f;             // per second
constexpr float kStartAggression = 0.5f;
constexpr float kCupOneAggressionMax = 0.25f;
constexpr float kCrawlSpeed = 268.3363f;
constexpr float kTurnSlowSpeed = 1788.9087f;        // states 10..13 drive gently above this
constexpr float kBackOutAlignment = 0.707f;
constexpr float kBackOnRouteAlignment = 0.2f;

// Seconds a state lasts before its "timer spent" checks apply.
float StateTime(int32_t state)
{
    switch (state) {
    case 5:
    case 6: return 2.0f;
    case 9: return 0.1f;
    case 10:
    case 11:
    case 12:
    case 13: return 3.0f;
    default: return 0.0f;
    }
}

// The aggression target changes when the attack starts or ends: 1 while
// attacking, otherwise 0 (a little random in the first championship cup).
void UpdateAggression(AI_DRIVER& ai, float dt)
{
    if (ai.aiNode && ai.aiAttack != ai.aiPrevAttack) {
        ai.aiPrevAttack = ai.aiAttack;
        if (ai.aiAttack) ai.aiAggressionTarget = 1.0f;
        else if (gSession.gameMode == GAME_MODE_CHAMPIONSHIP && gChampionship.cup == 1)
            ai.aiAggressionTarget = ks::gGameplayRandom.Unit() * kCupOneAggressionMax;
        else ai.aiAggressionTarget = 0.0f;
    }
    const float step = kAggressionRate * dt;
    if (ai.aiAggression < ai.aiAggressionTarget) ai.aiAggression = std::min(ai.aiAggression + step, ai.aiAggressionTarget);
    else ai.aiAggression = std::max(ai.aiAggression - step, ai.aiAggressionTarget);
}

// Catch-up: asks the car for more top speed while player 0 is far ahead in
// the race, for less while the driver is far ahead of player 0.
void ApplyCatchUp(PLAYER_SLOT* player, uint16_t* buttons)
{
    const PLAYER_SLOT& reference = gPlayerSlots[0];
    if (reference.type == PLAYER_GHOST || player == &reference) return;
    AI_DRIVER& ai = player->ai;
    const AI_DIFFICULTY_PROFILE& profile = *gAiProfile;

    int64_t lead = int64_t(reference.progress.raceScore) - player->progress.raceScore;
    const int64_t placesAhead = int64_t(reference.progress.racePlace) - player->progress.racePlace;
    if (placesAhead >= 2) {
        lead += int64_t(double(placesAhead - 1) * double(profile.placeSpread));
        lead = std::min<int64_t>(lead, 0);
    }

    if (double(lead) > double(profile.boostThreshold)) {
        const int64_t n = lead / int64_t(profile.boostThreshold);
        if (n > 0) {
            ai.aiCatchUp = 1;
            *buttons |= uint16_t((uint32_t(std::min<int64_t>(n, 3)) | 0xFFFCu) << 13);
        }
    } else if (double(lead) < -double(profile.slowDownThreshold)) {
        const int64_t n = -(lead / int64_t(profile.slowDownThreshold));
        if (n > 0) {
            ai.aiCatchUp = -1;
            *buttons |= uint16_t(uint32_t(std::min<int64_t>(n, 3)) << 13);
        }
    } else if (ai.aiCatchUp == 1 && profile.keepBoost) {
        *buttons |= CONTROL_SPEED_UP;
    } else if (ai.aiCatchUp == -1 && profile.keepSlowing) {
        *buttons |= CONTROL_SPEED_LEVEL_1;
    } else {
        ai.aiCatchUp = 0;
    }
}

bool WheelsHave(const CAR& car, int32_t a, int32_t b, uint32_t bits, bool both)
{
    const bool first = (car.wheels[a].flags & bits) != 0, second = (car.wheels[b].flags & bits) != 0;
    return both ? first && second : first || second;
}

// States 10..13: a full-lock run forward (10, 11) or in reverse (12, 13).
// Back on the route (alignment above 0.2) the car races again; a wheel at the
// end it drives toward meeting a wall, or a crawl once the run's time is out,
// turns it round into the opposite run.
void TurnRun(PLAYER_SLOT* player, float* steer, float* throttle, float lock, bool reverse, int32_t other)
{
    AI_DRIVER& ai = player->ai;
    if (ai.aiAlignment > kBackOnRouteAlignment) {
        ai.aiState = AI_STATE_RACE;
    } else if (reverse ? WheelsHave(player->car, 2, 3, WHEEL_ON_STEEP, false)
                       : WheelsHave(player->car, 0, 1, WHEEL_ON_STEEP, false)) {
        ai.aiState = other;
    } else if (ai.aiStateTimer < 0.0f && ai.aiSpeed < kCrawlSpeed) {
        ai.aiState = other;
    } else {
        *steer = lock;
        const bool slow = ai.aiSpeed < kTurnSlowSpeed;
        *throttle = reverse ? (slow ? 63.0f : 7.0f) : (slow ? -64.0f : -8.0f);
    }
}

void RunStateStep(PLAYER_SLOT* player, float* steer, float* throttle)
{
    AI_DRIVER& ai = player->ai;
    const CAR& car = player->car;
    switch (ai.aiState) {
    case AI_STATE_START:
        *steer = 0.0f;
        *throttle = 0.0f;
        ai.aiState = AI_STATE_LAUNCH;
        break;
    case AI_STATE_LAUNCH:
        ai.aiState = AI_STATE_RACE;
        break;
    case AI_STATE_RACE:
        CheckRaceState(player, steer, throttle);
        break;
    case AI_STATE_STUCK:
        if (WheelsHave(car, 0, 2, WHEEL_ON_SIDE, true)) {          // left side against a wall
            *steer = ai.aiRouteSign < 0 ? 127.0f : 63.0f;
            *throttle = -127.0f;
        } else if (WheelsHave(car, 1, 3, WHEEL_ON_SIDE, true)) {   // right side
            *steer = ai.aiRouteSign >= 0 ? -64.0f : -127.0f;
            *throttle = -127.0f;
        } else if (ai.aiAlignment > kBackOutAlignment && ai.aiRouteSign > 0) {
            ai.aiState = AI_STATE_RACE;
        } else {
            *throttle = -127.0f;
            if (ai.aiSideDist[1] > ai.aiSideDist[0]) {
                *steer = -127.0f;
                ai.aiState = AI_STATE_FORWARD_LEFT;
            } else {
                *steer = 127.0f;
                ai.aiState = AI_STATE_FORWARD_RIGHT;
            }
        }
        break;
    case AI_STATE_AIRBORNE:
        *steer = 0.0f;
        *throttle = -127.0f;
        if (car.groundContacts > 0) ai.aiState = AI_STATE_RACE;
        break;
    case AI_STATE_FORWARD_LEFT: TurnRun(player, steer, throttle, -127.0f, false, AI_STATE_REVERSE_RIGHT); break;
    case AI_STATE_FORWARD_RIGHT: TurnRun(player, steer, throttle, 127.0f, false, AI_STATE_REVERSE_LEFT); break;
    case AI_STATE_REVERSE_LEFT: TurnRun(player, steer, throttle, -127.0f, true, AI_STATE_FORWARD_RIGHT); break;
    case AI_STATE_REVERSE_RIGHT: TurnRun(player, steer, throttle, 127.0f, true, AI_STATE_FORWARD_LEFT); break;
    default:
        break;
    }
}

// The kept decision into the control input: steering and throttle replace
// what is there, the driver's buttons join the others.
void ApplyDecision(PLAYER_SLOT* player)
{
    CONTROL_INPUT& input = player->controls;
    input.steer = player->ai.aiSteer;
    input.throttle = player->ai.aiThrottle;
    input.buttons = uint16_t(input.buttons | player->ai.aiButtons);
}

// The node under the car among the nodes of the boxes of its progress zone.
AI_NODE* NodeInProgressZone(const PLAYER_SLOT* player)
{
    const int32_t zone = player->progress.progressZone;
    if (!gAiNodes || gAiNodeCount <= 0 || !gAiZoneHeaders || zone < 0 || zone >= gAiZoneIdCount) return nullptr;
    const VECTOR3 pos = player->body->body.pos;
    const AI_ZONE_HEADER& header = gAiZoneHeaders[zone];
    for (int32_t b = 0; b < header.count; ++b)
        for (AI_NODE* n = header.first[b].firstNode; n; n = n->zoneNext)
            if (IsPointOnNode(pos, *n)) return n;
    return nullptr;
}

} // namespace

void InitAiDriver(PLAYER_SLOT* player)
{
    if (!player->body) return;
    AI_DRIVER& ai = player->ai;
    ai.aiZoneFileIndex = ai.aiZoneId = ai.aiZoneBox = -1;
    ai.aiBranch = 0;
    ai.aiInZone = 0;
    for (int32_t id = 0; id < gAiZoneIdCount; ++id)
        if (FindCarZoneInId(player, id)) {
            ai.aiInZone = 1;
            break;
        }
    ai.aiNode = ai.aiLastNode = NodeInProgressZone(player);

    ai.aiLastBranchNode = ai.aiTargetNode = ai.aiPrevTargetNode = ai.aiLookNode = nullptr;
    ai.aiState = AI_STATE_START;
    const CAR& car = player->car;
    const bool known = gCarInfo && car.carInfoIndex >= 0 && car.carInfoIndex < gCarCount;
    const CAR_AI_INFO info = known ? gCarInfo[car.carInfoIndex].ai : CAR_AI_INFO{};
    ai.aiPickupBias = info.pickupBias;
    ai.aiBlockBias = info.blockBias;
    ai.aiOvertakeBias = info.overtakeBias;
    ai.aiSuspension = info.suspension;
    ai.aiAttack = 0;
    ai.aiPrevAttack = -1;
    ai.aiTopSpeed = car.topSpeed;
    ai.aiCarAhead = ai.aiCarBehind = nullptr;
    ai.aiCatchUp = 0;
    ai.aiAttackTimer = 0.0f;
    ai.aiAggression = ai.aiAggressionTarget = kStartAggression;
    ai.aiAimTolerance = 50.0f;
    ai.aiAimToleranceMax = 100.0f;
    ai.aiAimEdgeOffset = 150.0f;
    ai.aiAimGrowRate = 50.0f;
    ai.aiAimShrinkRate = 300.0f;
    ai.aiRerollBranch = 1;
    ai.aiSpeed = 0.0f;
    ai.aiSteer = ai.aiThrottle = 0;
    ai.aiButtons = 0;
    for (int k = 0; k < 2; ++k) ai.aiSideDist[k] = ai.aiPrevSideDist[k] = ai.aiLookSideDist[k] = ai.aiTargetSideDist[k] = 0.0f;
    ai.aiTuning = {info.underThresh, info.underRange, info.underFront, info.underRear, info.underMax,
                   info.overThresh, info.overRange, info.overMax, info.overAccThresh, info.overAccRange};

    RACE_PROGRESS& progress = player->progress;
    progress.offZoneTimer = progress.noNodeTimer = progress.overturnTimer = 0.0f;
    progress.stuckCheckPos = player->body->body.pos;
    progress.stuckCheckTimer = gAiProfile->stuckInterval;
    progress.racePlace = -1;
    progress.raceScore = 0;
    if (player->index >= 0 && player->index < PLAYER_SLOT_COUNT) gCarPutBacks[player->index] = 0;
}

void ControlAiCar(PLAYER_SLOT* player)
{
    if (ControlBattleBot(player)) return;
    if (gTick30Hz) {
        const float stepDt = gFrameDt;
        gFrameDt = kThinkSeconds;
        DecideAi(player);
        gFrameDt = stepDt;
    } else {
        ApplyDecision(player);
    }
}

void DecideAi(PLAYER_SLOT* player)
{
    if (!player->body) return;
    ++gAiThinkCount;
    AI_DRIVER& ai = player->ai;
    const float dt = gFrameDt;
    // The working values start from the input as the think finds it (the
    // controls pass leaves steering and throttle at 0 after every step).
    float steer = player->controls.steer;
    float throttle = player->controls.throttle;
    uint16_t buttons = 0;

    UpdateAggression(ai, dt);
    ApplyCatchUp(player, &buttons);
    UpdateAiPerception(player);

    if (ai.aiNode) {
        ai.aiBranch = int16_t(ChooseBranch(player, ai.aiNode));
        if (ai.aiNode->next[1]) ai.aiRerollBranch = 1;
    } else {
        ai.aiBranch = 0;
    }
    ai.aiAlignment = ComputeSteeringTarget(player);
    ai.aiAbsAlignment = std::fabs(ai.aiAlignment);

    if (ai.aiState != ai.aiPrevState) {
        ai.aiStateTimer = StateTime(ai.aiState);
        ai.aiPrevState = ai.aiState;
    }
    if (ai.aiStateTimer > 0.0f) ai.aiStateTimer -= dt;

    RunStateStep(player, &steer, &throttle);
    UseAiWeapon(player, &buttons);
    if (ai.aiState == AI_STATE_RACE) {
        CorrectSlide(player, &steer, &throttle);
        AvoidEdges(player, &steer, &throttle);
        ApplyNodeSpeedLimit(player, &throttle);
    }

    ai.aiSteer = AiControlByte(steer);
    ai.aiThrottle = AiControlByte(throttle);
    ai.aiButtons = buttons;
    ApplyDecision(player);
}
