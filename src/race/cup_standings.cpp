// The championship standings panel after a round: it slides in over 0.35 s
// while the points count up (from the left, or from below in a split-screen
// championship), and out again once the championship flow has shown every
// point. HUD units on the 640 x 480 canvas.
#include <algorithm>
#include <cwchar>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/text_table.h"
#include "physics/player_slots.h"
#include "race/championship.h"
#include "race/hud_colour.h"
#include "race/hud_view.h"
#include "race/race_frame.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/split_screen.h"
#include "render/draw_list.h"

float gStandingsAnimTime = 0.0f;
int32_t gStandingsShown = 0;

namespace {

constexpr float kSlideSeconds = 0.35f;
constexpr uint32_t kWhite = 0xffebebebu;
constexpr uint32_t kHeadline = 0xffffffffu;
constexpr uint32_t kPlaceGreen = 0xff10eb10u;
constexpr uint32_t kPointsYellow = 0xffebeb10u;
constexpr uint32_t kPendingRed = 0xffeb1010u;
constexpr uint32_t kOtherSplitEntrant = 0xff10ebebu;

void PublishTitle(const wchar_t* title)
{
    std::wcsncpy(gPublishedTitle, title, 255);
    gPublishedTitle[255] = L'\0';
    gTitlePublished = 1;
}

// The name colour of an entrant: white, or during the split-screen set-up a
// local player's own colour and every other entrant cyan.
uint32_t NameColour(const PLAYER_SLOT& player)
{
    if (!gSplitSetupActive) return kWhite;
    if (player.type != PLAYER_LOCAL) return kOtherSplitEntrant;
    const int32_t i = GetSplitPlayerIndex(&player);
    return i >= 0 && i < 4 ? 0xff000000u | kSplitPlayerColours[i] : kOtherSplitEntrant;
}

} // namespace

bool IsStandingsOverlayGone() { return gStandingsShown != 0 && gStandingsAnimTime <= 0.0f; }

void DrawCupStandings()
{
    const CHAMPIONSHIP_STATE& c = gChampionship;
    if (c.raceEndState != CUP_RESULTS_COUNTING) return;

    // 1. The slide: 0.35 s in, or out once every point is shown.
    const float step = std::max(0.0f, gRaceFrameDt) / kSlideSeconds;
    gStandingsAnimTime = std::clamp(gStandingsAnimTime + (gStandingsShown ? -step : step), 0.0f, 1.0f);
    const float e = 1.0f - HudSmooth(gStandingsAnimTime);

    const int32_t n = std::clamp(gRaceSetup.entryCount, 0, CUP_ENTRANTS);
    const bool split = IsSplitChampionshipRaceOver();
    float xo = 0.0f, r = 0.0f;
    if (split) {
        // 2. From below, centred vertically.
        r = (std::max(0.0f, (gAspectScale * 480.0f - 480.0f) / 2.0f) + 480.0f) * e +
            ((480.0f - float(n * 20 + 44)) / 2.0f - 146.0f);
        PublishTitle(L"Championship results");
    } else {
        // 3. From the left, under the header box.
        xo = -(std::max(0.0f, (640.0f / gAspectScale - 640.0f) / 2.0f) + 640.0f) * e;
        PublishTitle(HudTableText(46));
        DrawBox(0, xo + 48.0f, 86.0f, 544.0f, 52.0f, 34.0f, 0.0f);
    }

    // 4. The table box.
    DrawBox(0, xo + 48.0f, r + 146.0f, 544.0f, float(n * 20 + 44), 34.0f, 0.0f);
    ResetTextDrawState();
    SetHudTextScale(1.0f);

    // 5. The congratulations.
    const int32_t rounds = std::clamp(c.cup >= 1 && c.cup < CUP_COUNT ? gCups[c.cup].roundCount : 0, 0, CUP_MAX_ROUNDS);
    if (!split) {
        const bool last = c.round == rounds - 1;
        HudText(xo + 320.0f, 90.0f, kHeadline, HudTableText(last ? 244 : 242), TEXT_CENTRE | TEXT_FIT, 512.0f);
        HudText(xo + 320.0f, 111.0f, kHeadline, HudTableText(last ? 245 : 243), TEXT_CENTRE | TEXT_FIT, 512.0f);
    }

    // 6. The header row: player, one column per round so far, points.
    const uint32_t hud = 0xff000000u | GetHudColour();
    const float headerY = r + 151.0f;
    const int32_t played = std::clamp(c.round + 1, 1, CUP_MAX_ROUNDS);
    const float cw = 210.0f / float(played);
    HudText(xo + 72.0f, headerY, hud, HudTableText(196));
    for (int32_t i = 0; i < played; i++)
        HudText(xo + 252.0f + (float(i) + 0.5f) * cw, headerY, hud, HudFormat(L"%d", {TEXT_ARG::Int(i + 1)}),
                TEXT_CENTRE);
    HudText(xo + 528.0f, headerY, hud, HudTableText(248), TEXT_CENTRE | TEXT_FIT, 100.0f);

    // 7. One row per entrant, in standings order.
    for (int32_t d = 0; d < n; d++) {
        const CHAMP_STANDING& s = c.sortedStandings[d];
        const float y = r + 179.0f + 20.0f * float(d);
        const bool hasSlot = s.slot >= 0 && s.slot < PLAYER_SLOT_COUNT;
        if (hasSlot) {
            const PLAYER_SLOT& player = gPlayerSlots[s.slot];
            HudText(xo + 72.0f, y, NameColour(player), HudFormat(L"%S", {TEXT_ARG::Narrow(player.playerName)}),
                    TEXT_FIT, 170.0f);
        }
        for (int32_t i = 0; i < played; i++) {
            const int32_t place = s.place[i];
            const wchar_t* text = played <= 5 ? (place >= 0 && place < 16 ? HudTableText(226 + place) : L"")
                                              : HudFormat(L"%ld", {TEXT_ARG::Int(int64_t(place) + 1)});
            HudText(xo + 252.0f + (float(i) + 0.5f) * cw, y, kPlaceGreen, text, TEXT_CENTRE | TEXT_FIT, cw - 4.0f);
        }
        HudText(xo + 525.0f, y, kPointsYellow, HudFormat(L"%02ld", {TEXT_ARG::Int(s.points)}), TEXT_RIGHT);
        if (s.pending != 0) HudText(xo + 533.0f, y, kPendingRed, HudFormat(L"+%ld", {TEXT_ARG::Int(s.pending)}));
    }
    SetHudTextScale(1.0f);
}
