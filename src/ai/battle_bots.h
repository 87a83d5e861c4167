// The records of the Battle Tag bots: one BOT_STATE per player slot, the
// BOT_STATS counters the bot code fills and the debugging reads, and the
// shared planner and timing state. ResetBattleBots (ai/ai_services.h) puts
// them all back at every race start. Main thread only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/vector3.h"

constexpr int32_t BOT_SLOT_COUNT = 30;

// The throttle bytes a bot drives with.
constexpr int32_t BOT_THROTTLE_GAS = -127;
constexpr int32_t BOT_THROTTLE_COAST = 0;
constexpr int32_t BOT_THROTTLE_BRAKE = 127;

// One player slot's bot; the member initialisers are the values after a reset.
struct BOT_STATE {
    std::vector<int32_t> path;        // NAV_NODE indices, start node first
    uint32_t pathCursor = 0;          // index into path of the node being driven to
    float repathTime = 0.0f;          // seconds until the planner is asked again
    float stuckTime = 0.0f;           // seconds spent within 50 units of stuckAnchor
    float recoverTime = 0.0f;         // seconds of reversing left
    float unsupportedTime = 0.0f;     // seconds without a supporting wheel contact
    float fireCooldown = 0.0f;        // seconds before the bot may fire again
    int32_t pickupTarget = -1;        // pickup slot the path leads through
    int32_t lastAmmo = 0;             // ammunition seen in the last step
    int32_t avoidNode = -1;           // node the searches penalise while avoidTime > 0
    float avoidTime = 0.0f;
    bool hadWeapon = false;           // held ammunition in the last step
    VECTOR3 stuckAnchor{0.0f, 0.0f, 0.0f};
    VECTOR3 lastPosition{0.0f, 0.0f, 0.0f};
    bool hasLastPosition = false;
    int32_t seenHolder = -2;          // star carrier seen in the last step (-1 none)
    int32_t targetSlot = -1;          // car being chased
    int32_t replanCount = 0;          // recoveries and circling detections
    int32_t lastFleeGoal = -1;        // node of the last flee plan
    float pathAge = 0.0f;             // seconds since the path was planned
    float bestRemaining = 1e30f;      // smallest remaining path length seen
    float noProgressTime = 0.0f;      // seconds without improving bestRemaining by more than 100
    float turnSum = 0.0f;             // radians turned while not progressing
    float lastHeading = 0.0f;
    bool hasHeading = false;
    bool queued = false;              // waits in gBotPlanQueue
    int32_t plannedHolder = -2;       // carrier when planned; -2 forces a new plan
    int32_t plannedReplanCount = -1;  // replanCount when planned
    VECTOR3 plannedRef{0.0f, 0.0f, 0.0f};   // carrier (or ready star) position when planned
    float lastSteer = 0.0f;           // -1..1
    int32_t recoverSteer = 1;         // steering sign while reversing
    int32_t lastThrottle = BOT_THROTTLE_COAST;
    int32_t sidestepSlot = -1;        // car being passed
    float sidestepOffset = 0.0f;      // sideways aim offset while passing, +/-180
    float sidestepTime = 0.0f;        // seconds the pass stays committed
    VECTOR3 aim{0.0f, 0.0f, 0.0f};    // steering target of the last step
    bool hasAim = false;
};

// The bots' counters: 32 four-byte fields, u32 counts and f32 sums.
struct BOT_STATS {
    uint32_t nodes;                // navigation nodes built
    uint32_t edges;                // navigation links built, one per linked pair
    uint32_t plans;
    uint32_t chasePlans;
    uint32_t fleePlans;
    uint32_t transfers;            // star-holder changes to an AI car
    uint32_t stealsFromHumans;
    uint32_t recoveries;
    uint32_t retainedRoutes;
    uint32_t escapeLoops;
    uint32_t orbitRecoveries;
    uint32_t pickupRoutes;
    uint32_t pickupsCollected;
    uint32_t weaponUses;
    uint32_t stealsFromFinished;
    float peakPlanMs;
    float peakFrameMs;
    uint32_t peakPlansPerFrame;
    uint32_t deferredPlans;
    uint32_t escapeRoutes;
    float escapeLengthSum;
    float driftSeconds;
    float cornerAssistSeconds;
    float wallBrakingSeconds;
    float chaseBoostSeconds;
    float chaseTravel;
    float fleeTravel;
    float drivingSeconds;
    float brakingSeconds;
    float slowSeconds;
    float reversingSeconds;
    float routeAssistSeconds;
};
static_assert(sizeof(BOT_STATS) == 128);

// The planner's request queue: a double-ended queue of player slots, each
// at most once, in a fixed ring of BOT_SLOT_COUNT entries so that requests
// never allocate. A push into a full ring is ignored.
class BOT_PLAN_QUEUE {
public:
    BOT_PLAN_QUEUE() = default;
    BOT_PLAN_QUEUE(std::initializer_list<int32_t> slots)
    {
        for (const int32_t slot : slots) push_back(slot);
    }
    bool empty() const { return count_ == 0; }
    uint32_t size() const { return count_; }
    int32_t front() const { return slots_[head_]; }
    int32_t operator[](uint32_t i) const { return slots_[(head_ + i) % BOT_SLOT_COUNT]; }
    void clear() { head_ = count_ = 0; }
    void push_back(int32_t slot)
    {
        if (count_ < BOT_SLOT_COUNT) slots_[(head_ + count_++) % BOT_SLOT_COUNT] = slot;
    }
    void push_front(int32_t slot)
    {
        if (count_ == BOT_SLOT_COUNT) return;
        head_ = (head_ + BOT_SLOT_COUNT - 1) % BOT_SLOT_COUNT;
        slots_[head_] = slot;
        ++count_;
    }
    void pop_front()
    {
        if (count_ == 0) return;
        head_ = (head_ + 1) % BOT_SLOT_COUNT;
        --count_;
    }
    // Removes the slot where it waits, keeping the others' order.
    void erase(int32_t slot)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count_; ++i)
            if ((*this)[i] != slot) slots_[(head_ + kept++) % BOT_SLOT_COUNT] = (*this)[i];
        count_ = kept;
    }

private:
    int32_t slots_[BOT_SLOT_COUNT] = {};
    uint32_t head_ = 0;
    uint32_t count_ = 0;
};

extern BOT_STATE gBotStates[BOT_SLOT_COUNT];   // indexed by player slot
extern BOT_STATS gBotStats;
extern int32_t gLastStarHolder;                // carrier slot seen by the last controller call, -1 none
extern BOT_PLAN_QUEUE gBotPlanQueue;           // slots waiting for a path search, each at most once
extern int32_t gLastPlanFrame;                 // gFrameCounter of the last search, -1 none
extern int32_t gPlanTimingFrame;               // gFrameCounter of the frame being timed, -1 none
extern float gPlanFrameMs;                     // search milliseconds in that frame
extern uint32_t gPlanFrameCount;               // searches in that frame

// Frees the record's path and writes the reset values.
void ResetBotState(BOT_STATE& bot);

// The speed a bot may carry towards a wall `distance` ahead: sqrt(max(distance
// - 130, 0) * 4400).
float WallSpeedLimit(float distance);
