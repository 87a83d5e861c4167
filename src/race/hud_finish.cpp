// The race HUD after the view player's finish and before an online race
// runs: the finishing place in big digits, the results
// table with the failed-to-qualify banner, and the waiting list.
#include <algorithm>
#include <cwchar>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/text_table.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/hud_format.h"
#include "race/hud_view.h"
#include "race/hud_widgets.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"

namespace {

constexpr float kSlideSpeed = 1500.0f;   // HUD units a second of the table and the banner

// A text at the font's current scale with `spacing` units between its characters.
void DrawSpacedText(float x, float y, uint32_t colour, const wchar_t* text, float spacing)
{
    for (const wchar_t* c = text; *c; ++c) {
        const wchar_t one[2] = {*c, 0};
        HudText(x, y, colour, one);
        x += HudTextWidth(one) + spacing;
    }
}

// The rocket picture-in-picture view ends with the race.
void ReleaseRocketCamera()
{
    if (!gRocketCamera) return;
    gRocketCamera->inUse = 0;
    gRocketCamera = nullptr;
}

}  // namespace

void DrawHudFinishDigits(HUD_VIEW& v)
{
    if (!v.finished || v.perPlayerStars) {
        gFinishDigitSize = 300.0f;
        return;
    }
    gFinishDigitSize = std::max(32.0f, gFinishDigitSize - 500.0f * gFrameDt);
    const float s = gFinishDigitSize;
    const uint32_t colour =
        s < 44.0f ? HUD_WHITE : uint32_t(HudTrunc(300.0f - s, 0, 255)) << 24 | (HUD_WHITE & 0xffffffu);
    const float y = 36.0f - v.layout.offsetY - v.O;
    const int32_t p = gHudPosition;
    UseHudPage(HUD_TEXT_PAGE);
    UseHudBlend(2);
    float last = 320.0f - s / 2.0f;
    if (p >= 10) {
        DrawBigDigit(p / 10 % 10, colour, 320.0f - s, y, s, 2.0f * s);
        last = 320.0f;
    }
    DrawBigDigit(p % 10, colour, last, y, s, 2.0f * s);
    SetHudTextScale(1.5f);
    // Ten units between the letters at the layout's text size.
    DrawSpacedText(last + s - 2.0f, y + 0.16f * s - 6.0f, HUD_GOLD, OrdinalSuffix(p), 10.0f);
    SetHudTextScale(1.0f);
    ReleaseRocketCamera();
}

void DrawHudResults(HUD_VIEW& v)
{
    const int32_t state = gChampionship.raceEndState;
    const bool stateShowsTable = state == 0 || state == 2 || state == 3 || state == 4;
    const bool splitCupOver = v.split && v.mode == GAME_MODE_CHAMPIONSHIP && IsSplitChampionshipRaceOver();
    if (v.finished && stateShowsTable && !splitCupOver) {
        if (!v.split) DrawResultsTable(gResultsTableY - v.O);
        if (IsMenuPageOpen() || state == 3 || state == 4)
            gResultsTableY = std::max(-480.0f, gResultsTableY - kSlideSpeed * gFrameDt);
        else
            gResultsTableY = std::min(0.0f, gResultsTableY + kSlideSpeed * gFrameDt);
    } else {
        gResultsTableY = -480.0f;
    }

    if (!IsFailedToQualify(v)) {
        gFailBannerX = -640.0f;
        return;
    }
    const wchar_t* text = gTextTable[246];
    const float n = float(std::wcslen(text));
    DrawTextFitted(HUD_WHITE, text, (80.0f - n) * 4.0f - float(HudTrunc(gFailBannerX, -100000, 100000)) + 8.0f, 100.0f,
                   8.0f, 16.0f);
    gFailBannerX = std::min(state == 3 ? 0.0f : 640.0f, gFailBannerX + kSlideSpeed * gFrameDt);
}

void DrawHudWaitingList(HUD_VIEW& v)
{
    const bool online = v.mode == GAME_MODE_MULTIPLAYER || v.mode == GAME_MODE_BATTLE_TAG || v.onlineStunt;
    if (!online || gRaceTimingActive != 0) return;
    const float offsetY = v.layout.offsetY;
    float y = 84.0f - offsetY;
    bool listed = false;
    for (const PLAYER_SLOT* q = gPlayerList; q; q = q->next) {
        if (q->type == PLAYER_NONE || q->onlineLoaded) continue;
        HudText(320.0f, y, HUD_WHITE, HudFormat(L"%S", {TEXT_ARG::Narrow(q->playerName)}), TEXT_CENTRE);
        y += 20.0f;
        listed = true;
    }
    const bool host = gSession.networkRole == 1;
    HudText(320.0f, 52.0f - offsetY, v.hudColour, gTextTable[listed || host ? 294 : 295], TEXT_CENTRE);
}
