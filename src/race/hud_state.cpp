// The race HUD's layout, its slides and the standings toggle, the per-view
// state records and the race scores the place, gaps and standings read.
#include "race/race_hud.h"

#include <algorithm>
#include <cstring>

#include "ai/route_data.h"
#include "frontend/player_settings_values.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "race/hud_widgets.h"
#include "race/race_checks.h"
#include "race/race_frame.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "replay/replay_sounds.h"
#include "scene/view_state.h"

// Holds the HUD's shared state and works out the layout, slides and scores that its drawing code
// reads. ComputeHudLayout replaces the global UI transform for a view and keeps the old one in the
// layout, so RestoreUiTransform has to follow with the same layout. The toggle only flips a
// switch; UpdateHudSlides turns it into gradual movement frame by frame.
int32_t gStandingsListOn = 0;
float gStandingsListSlide = 0.0f;
float gHudSinkSlide = 0.0f;
float gResultsMenuSlide = 0.0f;
int32_t gHudPosition = 0;
int32_t gWrongWayShown = 0;
float gWrongWayTimer = 0.0f;
float gFinishDigitSize = 300.0f;
float gResultsTableY = -480.0f;
float gFailBannerX = -640.0f;
int32_t gChallengeBlinkMs = 2000;
uint32_t gViewFinishTimeMs = 0;
HUD_VIEW_STATE gHudViews[4] = {};

namespace {

constexpr float kBattleTagHoldMs = 120000.0f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The share of the lap the car still has to drive, 0..1. The race progress
// keeps it beside the distance; the place and gaps count in laps.
float LapShareToGo(const PLAYER_SLOT* p) { return p->progress.lapFraction; }

bool IsBattleTag() { return gSession.gameMode == GAME_MODE_BATTLE_TAG; }
bool IsTimeTrial() { return gSession.gameMode == GAME_MODE_TIME_TRIAL; }

}  // namespace

void ComputeHudLayout(HUD_LAYOUT* out)
{
    std::memcpy(out->savedUiTransform, gUiTransform, sizeof out->savedUiTransform);
    out->savedForceUiAspect = gForceUiAspect;
    const PLAYER_SETTINGS_VALUES& s = gPlayerSettings;
    out->scale = float(s.hud_scale) / 100.0f;
    out->splitLayout = gSplitRaceActive && gSplitViewIndex >= 0 ? 1 : 0;
    out->centre = out->splitLayout ? 0.0f : float(s.center_hud) / 100.0f;
    // Only a gAspectScale below 1 gives a side margin, and only one above 1 gives a margin at top
    // and bottom. At 0.75 the canvas would be 853.33 units wide, which leaves 106.67 on each side.
    out->marginX = std::max(0.0f, (640.0f / gAspectScale - 640.0f) / 2.0f);
    // With two players and split_screen_vertical 0, a nonzero layout setting can only narrow the
    // margin: 2 removes it, other values cap it at 106.67.
    if (out->splitLayout && gSplitPlayerCount == 2 && s.split_screen_vertical == 0 && s.split_screen_hud_layout != 0)
        out->marginX = std::min(out->marginX, s.split_screen_hud_layout == 2 ? 0.0f : 106.66666f);
    const float marginY = std::max(0.0f, (gAspectScale * 480.0f - 480.0f) / 2.0f);
    // Dividing by the scale cancels the shrinking about the centre, so the columns still reach the
    // margin. With margin 106.67, centre 0 and scale 0.8 the offset is 426.67 / 0.8 - 320 =
    // 213.33.
    out->offsetX = ((1.0f - out->centre) * out->marginX + 320.0f) / out->scale - 320.0f;
    out->offsetY = ((1.0f - out->centre) * marginY + 240.0f) / out->scale - 240.0f;
    gUiTransform[0] = out->scale;
    // These shifts keep the point (319.5, 239.5) in place under the scale; at 0.8 they are 63.9
    // and 47.9.
    gUiTransform[1] = (1.0f - out->scale) * 319.5f;
    gUiTransform[2] = (1.0f - out->scale) * 239.5f;
    gForceUiAspect = 0;
}

void RestoreUiTransform(const HUD_LAYOUT* layout)
{
    std::memcpy(gUiTransform, layout->savedUiTransform, sizeof layout->savedUiTransform);
    gForceUiAspect = layout->savedForceUiAspect;
}

float GetStandingsScore(const PLAYER_SLOT* p)
{
    if (IsBattleTag()) return -float(p->battleTimeLeftMs);
    const float pending = float(p->progress.timingPending);
    if (IsTimeTrial()) return -LapShareToGo(p) - pending;
    // Higher is better: 2 laps done with 0.25 to go score 1.75, and a timingPending of 1 lowers
    // that to 0.75.
    return float(p->car.lapsDone) - LapShareToGo(p) - pending;
}

float GetHudRaceScore(const PLAYER_SLOT* p)
{
    if (IsBattleTag()) {
        const float limitMs =
            gOnlineSessionActive ? float(GetRoomTimeLimitSeconds()) * 1000.0f : kBattleTagHoldMs;
        // Turns time left into seconds held, so 90000 ms left of 120000 scores 30. The limit is
        // the same for each car, so the order matches GetStandingsScore.
        return (limitMs - float(p->battleTimeLeftMs)) / 1000.0f;
    }
    return GetStandingsScore(p);
}

void UpdateHudSlides()
{
    // A frame time of 0.05 moves a slide by 0.2, so five such frames complete it. A negative frame
    // time counts as 0.
    const float step = 4.0f * std::max(0.0f, gRaceFrameDt);
    if (IsViewedPlayerFinished()) gStandingsListOn = 0;
    gStandingsListSlide = Clamp01(gStandingsListSlide + (gStandingsListOn ? step : -step));
    const bool menu = gSession.paused || gReplayRecordingFinished;
    gResultsMenuSlide = Clamp01(gResultsMenuSlide + (menu ? step : -step));
}

void ToggleRaceHud()
{
    const int32_t mode = gSession.gameMode;
    if (gSplitRaceActive || IsViewedPlayerFinished()) return;
    if (mode == GAME_MODE_PRACTICE || mode == GAME_MODE_STUNT_ARENA || mode == GAME_MODE_TEST_DRIVE) return;
    gStandingsListOn = !gStandingsListOn;
}

void ResetHudViews()
{
    for (HUD_VIEW_STATE& view : gHudViews) {
        view = HUD_VIEW_STATE{};
        // These two fields don't start at zero: the digits begin at size 300 and the table one
        // canvas height above the view.
        view.finishDigitSize = 300.0f;
        view.resultsTableY = -480.0f;
    }
    gStandingsListOn = 0;
    gStandingsListSlide = 0.0f;
    gHudSinkSlide = 0.0f;
    gResultsMenuSlide = 0.0f;
    gStandingsAnimTime = 0.0f;
    gStandingsShown = 0;
}

// --- What the menu-script checks and race test commands read and set -----------------

bool IsStandingsListOn() { return gStandingsListOn != 0; }

void SetChallengeBeatenBlink(int32_t ms) { gChallengeBlinkMs = ms; }
