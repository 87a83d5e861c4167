// The four CPU difficulty profiles and the one in force. The race setup picks
// the profile before any car exists; the car controls read its speed steps
// (a CPU driver's speed-up and slow-down requests), the catch-up reads its
// thresholds and the car reset its stuck and overturn limits.
//
// Speeds are in world units per second.
#pragma once
#include <cstdint>

struct AI_DIFFICULTY_PROFILE {
    float boostThreshold;        // score lead of player 0 above which a driver asks for speed
    float slowDownThreshold;     // score lead of a driver above which it asks to slow down
    float placeSpread;           // score added per place when a driver is two or more places ahead of player 0
    int32_t keepBoost;           // non-zero: after a boost, keep asking for speed level 0 inside the band
    int32_t keepSlowing;         // non-zero: after a slow-down, keep asking for slow-down level 1 inside the band
    float boostSteps[4];         // top-speed increase per speed-up level 0..3
    float slowDownSteps[3];      // top-speed change per slow-down level 1..3
    float stuckInterval;         // seconds between two stuck checks
    float stuckDistance;         // a car that moved less counts as stuck
    float stuckDistanceSquared;
    float overturnTime;          // seconds upside down or on its side before the car is righted
};

constexpr int32_t AI_PROFILE_COUNT = 4;

extern const AI_DIFFICULTY_PROFILE gAiProfiles[AI_PROFILE_COUNT];
// Never null: row 0 until a race setup chooses another.
extern const AI_DIFFICULTY_PROFILE* gAiProfile;

// Points gAiProfile at a row; a row outside 0..3 gives row 0.
void SelectAiProfile(int32_t row);
// The row for a race of a championship cup: cup 1 row 1, cups 2 and 3 row 2,
// cup 4 row 3, any other cup (the custom championship) row 1. Cup 0 or below
// means no championship: row 0, the default.
int32_t AiProfileRowForCup(int32_t cup);
