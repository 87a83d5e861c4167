// What follows the end of a split race: the results over the race (state
// 81) until player 1 confirms, a championship round's standings counting up
// (state 80), and ContinueSplitChampionship after the result menu: the next
// round, or the podium once the cup is done.
#include "race/split_results.h"

#include <algorithm>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/state_engine.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/championship.h"
#include "race/race_frame.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_draw.h"
#include "race/split_engine.h"
#include "race/split_screen.h"
#include "replay/replay_screens.h"

namespace {

bool PlayerOneConfirms()
{
    const int32_t action = gLocalInputs[0].menuAction;
    return action == MENU_CONFIRM || action == MENU_START;
}

// Player 1 may go on: the race is over and the results have stood 3 s.
bool ConfirmedAfterDelay() { return gSplitRaceOver && gSplitResultsTimer >= 3.0f && PlayerOneConfirms(); }

void CloseScreens()
{
    ShowMenu(nullptr);
    gCurrentStateEngine = nullptr;
}

} // namespace

bool IsSplitResultsOverlayVisible()
{
    if (!gSplitRaceActive || !gSplitRaceOver) return false;
    const int32_t mode = gSplitGameMode;
    if (mode != GAME_MODE_SINGLE_RACE && mode != GAME_MODE_BATTLE_TAG && mode != GAME_MODE_STUNT_ARENA) return false;
    const float p = std::clamp(GetSplitResultMenuRamp(), 0.0f, 1.0f);
    return -600.0f * p * p * (3.0f - 2.0f * p) > -600.0f;
}

void StepSplitResults(int32_t state)
{
    if (state == SPLIT_ENGINE_RESULTS) {
        if (ConfirmedAfterDelay()) OpenResultMenu(nullptr);
        return;
    }
    if (gStandingsShown && gStandingsAnimTime <= 0.0f) {
        OpenResultMenu(ContinueSplitChampionship);
        return;
    }
    const float frameDt = gFrameDt;
    gFrameDt = gRaceFrameDt;
    UpdateChampionshipResults(ConfirmedAfterDelay());
    gFrameDt = frameDt;
}

void ContinueSplitChampionship()
{
    const int32_t cup = std::clamp(gSplitCup, 1, 5);
    if (gSplitCupRound + 1 < gCups[cup].roundCount) {
        gSplitCupRound += 1;
        SetupSplitRace();
        gRaceEndRequest = 5;
    } else {
        const CHAMP_STANDING* rows = gChampionship.sortedStandings;
        const int32_t entries = std::clamp(gRaceSetup.entryCount, 1, CUP_ENTRANTS);
        gPodiumInfo.cupFinished = 1;
        for (int32_t k = 0; k < 3; ++k) gPodiumInfo.cars[k] = rows[std::min(k, entries - 1)].car;
        gPodiumInfo.playerCar = SplitPlayerCar(0);
        gPodiumPending = true;
        gRaceEndRequest = 1;
    }
    CloseScreens();
}
