// The running race's lap timing, finishes, single-race wins and the estimated
// finish times of CPU cars still racing when the humans are done.
#include "race/race_timers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/race_progress.h"
#include "ai/route_data.h"
#include "frontend/frontend_services.h"
#include "level/level_queries.h"
#include "online/online_services.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/best_times.h"
#include "race/cup_levels.h"
#include "race/progress_flags.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "replay/replay_services.h"

namespace {

bool IsTimeTrial() { return gSession.gameMode == GAME_MODE_TIME_TRIAL; }

// Steps 1-3 of every timed car: the pause shift, the lap clock that starts at
// the first forward crossing after the car was put on the track, zone and
// progress, and the running lap time. True on a crossing that completes a
// lap; `over` is the part of the frame after the crossing. In Time Trial
// (`trialClock`) the race clock restarts with the lap clock.
bool RunLapClock(PLAYER_SLOT* p, int32_t now, int32_t shift, bool trialClock, int32_t* over)
{
    CAR& car = p->car;
    car.lapStartMs = WallClockAdd(car.lapStartMs, shift);
    const bool restart = p->progress.timingPending != 0;
    if (restart) {
        car.lapStartMs = now;
        if (trialClock) gRaceClockMs = 0;
    }
    UpdateCarZone(p);
    const bool crossed = ComputeRaceProgress(p, over) != 0;
    if (restart) {
        car.lapStartMs = WallClockSub(car.lapStartMs, *over);
        if (trialClock) gRaceClockMs = static_cast<uint32_t>(*over);
    }
    car.lapTimeMs = WallClockSub(now, car.lapStartMs);
    return crossed;
}

// A Single Race won by the first player slot on a championship level; the
// title screen announces new cars when that completes the tier.
void AwardSingleRaceWin(const PLAYER_SLOT* p)
{
    const int32_t level = gSession.levelIndex;
    if (p != &gPlayerSlots[0] || gSession.gameMode != GAME_MODE_SINGLE_RACE || p->finishPlace != 0 ||
        !IsCupLevelIndex(level))
        return;
    const LEVEL_ENTRY* entry = GetLevelEntry(level);
    if (!entry) return;
    const bool before = AllCupLevelsHaveFlag10(entry->cupTier);
    if (gStockProgressActive) *GetLevelProgressFlags(level) |= PROGRESS_SINGLE_RACE_WON;
    if (!before && AllCupLevelsHaveFlag10(entry->cupTier)) gPendingUnlockMessage = UNLOCK_MESSAGE_NEW_CARS;
}

void TimeLocalPlayer(PLAYER_SLOT* p, int32_t now, int32_t shift)
{
    const bool trial = IsTimeTrial();
    int32_t over = 0;
    if (!RunLapClock(p, now, shift, trial, &over)) return;

    CAR& car = p->car;
    const int32_t lap = WallClockSub(WallClockSub(now, car.lapStartMs), over);
    if (trial) {
        gRaceClockMs -= static_cast<uint32_t>(over);
        if (gGhostValid) {
            p->ghostGapShowTime = 2.0f;
            p->ghostGapMs = WallClockSub(lap, static_cast<int32_t>(gGhostBuffers.stored->lapTimeMs));
        }
    }
    car.lastLapMs = lap;
    car.lapsDone += 1;
    car.splitIndex = 0;
    car.hintIndex = 0;
    car.lapTimeMs = 0;
    car.lapStartMs = WallClockSub(now, over);
    RecordGhostLapEndSample(&gPlayerSlots[0]);
    car.bestLapMs = std::min(car.bestLapMs, lap);
    if (trial && car.bestTimeFlag) InsertTimeTrialLap(&car);
    // The next lap records for the first slot's car and player.
    SetRecordingGhostOwner(gPlayerSlots[0].car.carInfoIndex, gPlayerSlots[0].playerName);
    SpawnGhostCar();

    if (trial) {
        gRaceClockMs = static_cast<uint32_t>(over);
        return;   // time trials never finish
    }
    if (gSession.gameMode == GAME_MODE_TEST_DRIVE || gSession.gameMode == GAME_MODE_PRACTICE) return;
    if (gSession.laps < 0 || car.lapsDone != gSession.laps) return;

    PlayerFinished(p, gRaceTimeMs);
    car.raceTimeMs = static_cast<int32_t>(gRaceTimeMs);
    car.bestRaceMs = std::min(car.bestRaceMs, static_cast<int32_t>(gRaceTimeMs));
    PostFinishPrompt();
    AwardSingleRaceWin(p);
}

// Remote and CPU cars: laps and the best lap; a CPU car finishes here, a
// remote one through the online session.
void TimeOtherCar(PLAYER_SLOT* p, int32_t now, int32_t shift)
{
    int32_t over = 0;
    if (!RunLapClock(p, now, shift, false, &over)) return;
    CAR& car = p->car;
    car.lastLapMs = WallClockSub(WallClockSub(now, car.lapStartMs), over);
    car.lapsDone += 1;
    car.lapTimeMs = 0;
    car.lapStartMs = WallClockSub(now, over);
    car.bestLapMs = std::min(car.bestLapMs, car.lastLapMs);
    if (p->type != PLAYER_REMOTE && gSession.laps >= 0 && car.lapsDone == gSession.laps)
        PlayerFinished(p, gRaceTimeMs);
}

} // namespace

void PostFinishPrompt()
{
    const wchar_t* text = gTextTable[FINISH_PROMPT_TEXT];
    PostRaceMessage(text ? text : L"Press START to continue", L"", FINISH_PROMPT_COLOUR, 0xEBEBEB,
                    FINISH_PROMPT_PRIORITY, 3600.0f);
}

void RunLapTimers()
{
    const int32_t now = static_cast<int32_t>(gWallTimeMs);
    const int32_t shift = gSession.paused && !gOnlineSessionActive ? static_cast<int32_t>(gRaceFrameMs) : 0;
    gRaceStartMs = WallClockAdd(gRaceStartMs, shift);
    gRaceTimeMs = static_cast<uint32_t>(WallClockSub(now, gRaceStartMs));

    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        int32_t over = 0;
        switch (p->type) {
        case PLAYER_LOCAL:
            TimeLocalPlayer(p, now, shift);
            break;
        case PLAYER_REMOTE:
        case PLAYER_CPU:
            TimeOtherCar(p, now, shift);
            break;
        case PLAYER_GHOST:
            RunLapClock(p, now, shift, false, &over);   // no laps are counted
            break;
        case PLAYER_SAMPLED:
            UpdateCarZone(p);
            ComputeRaceProgress(p, nullptr);
            break;
        default:
            break;
        }
    }
}

void EstimateCpuFinishTimes()
{
    const float lapLength = gLapLength;
    const float total = static_cast<float>(gSession.laps) * lapLength;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->type != PLAYER_CPU || p->finishTimeMs != 0) continue;
        float toGo = p->progress.remaining;
        if (toGo < 0.0f) toGo += lapLength;
        // A car still at the start has covered nothing: count one unit, so
        // it finishes far behind instead of dividing by zero.
        const float covered =
            std::max(1.0f, static_cast<float>(p->car.lapsDone + 1) * lapLength - std::min(lapLength, toGo));
        const float estimate = static_cast<float>(gRaceTimeMs) / covered * total;
        // 0 would mean "still racing"; beyond u32 (or not a number) is last.
        constexpr float kLast = 4294967040.0f;   // the largest float below 2^32
        uint32_t ms;
        if (std::isnan(estimate) || estimate >= kLast) ms = static_cast<uint32_t>(kLast);
        else if (estimate < 1.0f) ms = 1;
        else ms = static_cast<uint32_t>(estimate);
        PlayerFinished(p, ms);
    }
}
