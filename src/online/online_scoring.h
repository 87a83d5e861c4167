// What the host scores beyond the ordinary finish: the rounds of an online
// championship (points, the wait for every human's continue, the next round
// or the cup's end) and the online Stunt Arena (each player's own stars, the
// places by stars and finish time, the time-out that finishes everyone).
// Also when the result menu of an online race opens. Main thread only.
#pragma once
#include <cstdint>

struct PLAYER_SLOT;

constexpr int32_t kOnlinePointsTable[6] = {10, 6, 4, 3, 2, 1};
constexpr uint64_t kOnlineRoundContinueDelayMs = 5000;
constexpr int32_t kOnlineStarSound = 26;

struct OnlineStuntTime {
    int32_t elapsedSeconds = 0;
    int32_t remainingSeconds = 0;
};
OnlineStuntTime GetOnlineStuntTime();
bool HasOnlineStuntStar(const PLAYER_SLOT* player, int32_t star);
int32_t GetOnlineStuntStarCount(const PLAYER_SLOT* player);
// 1-based: one place for every other player with more stars, or as many and
// an earlier finish.
int32_t GetOnlineStuntPosition(const PLAYER_SLOT* player);
// Host: the player collected the star (once per player; none after the time).
void CollectOnlineStuntStar(PLAYER_SLOT* player, int32_t star);
void ContinueOnlineChampionship();
// Host, each race update: the Stunt Arena time-out, the round's points and
// the change of round.
void UpdateOnlineScoring();
