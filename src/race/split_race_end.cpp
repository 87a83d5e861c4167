// The end of a split race: the Stunt Arena's time limit, the test that every
// player is done, and the scoring that follows (finishing places, points
// 10, 6, 4, 3, 2, 1 for places 1 to 6, championship standings and the
// session's wins). The results then take over the screen.
#include <algorithm>
#include <iterator>

#include "frontend/menu/menu_controller.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/championship.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_engine.h"
#include "race/split_screen.h"


namespace {

// The clamp keeps each per-player index below SPLIT_MAX_PLAYERS, which is also the size of the
// places array in EndSplitRace.
int32_t Players() { return std::clamp(gSplitPlayerCount, 0, SPLIT_MAX_PLAYERS); }

// A finish time of 0 means still racing, so a car finished at race time 0 is given 1 ms instead;
// otherwise IsSplitRaceDone would go on waiting for it.
uint32_t RaceTimeAtLeast1() { return gRaceTimeMs != 0 ? gRaceTimeMs : 1u; }

// gSplitCupRound counts from 0: in a cup of 4 rounds, round 3 is the last because 3 + 1 >= 4.
bool IsLastCupRound() {
    const int32_t cup = std::clamp(gSplitCup, 0, 5);
    return gSplitCupRound + 1 >= gCups[cup].roundCount;
}

// Must run before AwardPoints: points then holds the total from earlier rounds and pending what
// this race adds. A car with 14 points that earns 6 here gets 14 and 6, and gSplitPoints becomes
// 20 afterwards.
void FillChampionshipStandings() {
    gChampionship.cup = gSplitCup;
    gChampionship.round = gSplitCupRound;
    gChampionship.nextAction = CUP_NEXT_ROUND;
    const int32_t round = std::clamp(gSplitCupRound, 0, CUP_MAX_ROUNDS - 1);
    const int32_t rows = std::min(gRaceSetup.entryCount, CUP_ENTRANTS);
    for (int32_t k = 0; k < rows; ++k) {
        const PLAYER_SLOT& slot = gPlayerSlots[k];
        CHAMP_STANDING& row = gChampionship.standings[k];
        row.slot = k;
        row.points = gSplitPoints[k];
        row.car = gRaceSetup.entries[k].car;
        const bool finished = slot.finishTimeMs != 0;
        // A car without a finish time is stored as place -1 and has nothing pending.
        row.place[round] = finished ? slot.finishPlace : -1;
        row.timeMs[round] = slot.finishTimeMs;
        row.pending = finished ? GetCupPlacePoints(slot.finishPlace) : 0;
        // sortedStandings starts as a copy in slot order; no sorting takes place here.
        gChampionship.sortedStandings[k] = row;
    }
}

void AwardPoints() {
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->finishTimeMs != 0 && p->finishPlace >= 0 && p->finishPlace < 6 && p->index >= 0 &&
            p->index < int32_t(std::size(gSplitPoints)))
            gSplitPoints[p->index] += GetCupPlacePoints(p->finishPlace);
}

// Relies on AwardPoints having run, since a cup is decided on the new totals. A cup counts as a
// win only after its last round; in the other modes first place in this race is enough.
void AwardWins() {
    const bool championship = gSplitGameMode == GAME_MODE_CHAMPIONSHIP;
    if (championship && !IsLastCupRound()) return;
    int32_t best = 0;
    // The best total is taken over CPU cars too, so a bot in the lead leaves the players without a
    // win. Equal totals share it: with 30, 30 and 24 points both leaders are credited.
    for (int32_t k = 0; k < gRaceSetup.entryCount && k < int32_t(std::size(gSplitPoints)); ++k)
        best = std::max(best, gSplitPoints[k]);
    for (int32_t i = 0; i < Players(); ++i) {
        const PLAYER_SLOT* car = gSplitPlayerCars[i];
        if (!car) continue;
        const bool won = championship ? gSplitPoints[car->index] >= best
                                      : car->finishTimeMs != 0 && car->finishPlace == 0;
        if (won) ++gSplitPlayers[i].wins;
    }
}

} // namespace

// The clock stands still until the countdown reaches 0. Players who finished before the limit keep
// their own time; the others are all finished at the same race time.
void StepSplitStuntLimit() {
    if (gSplitGameMode != GAME_MODE_STUNT_ARENA || gCountdownMs != 0) return;
    gStuntElapsed += gFrameDt;
    if (gStuntElapsed < float(gSplitTimeLimit)) return;
    for (int32_t i = 0; i < Players(); ++i)
        if (gSplitPlayerCars[i] && gSplitPlayerCars[i]->finishTimeMs == 0)
            PlayerFinished(gSplitPlayerCars[i], RaceTimeAtLeast1());
}

// In Battle Tag the CPU cars must be finished too. In the other modes the split players alone
// decide, and a player without a car counts as not done.
bool IsSplitRaceDone() {
    if (gSplitGameMode == GAME_MODE_BATTLE_TAG) {
        for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
            if ((p->type == PLAYER_LOCAL || p->type == PLAYER_REMOTE || p->type == PLAYER_CPU) &&
                p->finishTimeMs == 0)
                return false;
        return true;
    }
    // A split race always has players; without any (a race the split rules
    // are only borrowed for) nobody's finish can end it.
    if (Players() == 0) return false;
    for (int32_t i = 0; i < Players(); ++i)
        if (!gSplitPlayerCars[i] || gSplitPlayerCars[i]->finishTimeMs == 0) return false;
    return true;
}

void EndSplitRace() {
    // UpdateSplitRace returns early once this is set, so the scoring below is not repeated on the
    // next frame.
    gSplitRaceOver = 1;
    const int32_t mode = gSplitGameMode;
    // The race can end with CPU cars still on the track, and they need times before the standings
    // and points are worked out.
    if (mode == GAME_MODE_SINGLE_RACE || mode == GAME_MODE_CHAMPIONSHIP) EstimateCpuFinishTimes();
    if (mode == GAME_MODE_STUNT_ARENA) {
        // Places by stars; computed for everyone before any place changes.
        int32_t places[SPLIT_MAX_PLAYERS] = {};
        // finishPlace counts from 0, hence the minus 1: first place is stored as 0, which
        // AwardWins tests for.
        for (int32_t i = 0; i < Players(); ++i)
            if (gSplitPlayerCars[i]) places[i] = GetStuntPlace(gSplitPlayerCars[i]) - 1;
        for (int32_t i = 0; i < Players(); ++i)
            if (gSplitPlayerCars[i]) gSplitPlayerCars[i]->finishPlace = places[i];
    }
    if (mode == GAME_MODE_CHAMPIONSHIP) FillChampionshipStandings();
    AwardPoints();
    AwardWins();

    gSplitMenuPlayer = 0;
    gMenuPlayer = 0;
    // The race stays unpaused, so the cars drive on behind the results.
    gSession.paused = 0;
    switch (mode) {
    case GAME_MODE_SINGLE_RACE:
    case GAME_MODE_BATTLE_TAG:
    case GAME_MODE_STUNT_ARENA:
        TakeOverSplitScreen(SPLIT_ENGINE_RESULTS);
        ShowMenu(nullptr);
        break;
    case GAME_MODE_CHAMPIONSHIP:
        TakeOverSplitScreen(SPLIT_ENGINE_CUP_RESULTS);
        ResetHudViews();
        gChampionship.raceEndState = CUP_RESULTS_COUNTING;
        ShowMenu(nullptr);
        break;
    default:
        TakeOverSplitScreen(SPLIT_ENGINE_PAUSED);
        ShowMenu(&gSplitResultsPage);
        break;
    }
}
