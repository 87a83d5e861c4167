// The race HUD's place, standings list and neighbour gaps.
// Scores count in laps (seconds held in Battle Tag); a score difference
// times the lap length / 200 is a gap in metres.
#include <algorithm>
#include <cmath>

#include "ai/route_data.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/text_table.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/hud_format.h"
#include "race/hud_view.h"
#include "race/hud_widgets.h"
#include "race/race_services.h"
#include "race/session_state.h"

namespace {

// Ranks the cars against the view player, then draws the place, the sliding standings list and the
// gap to the nearest car on either side. One RANKING is filled from the current scores, and the
// list and both neighbour lines measure against it. Ranking also writes gHudPosition and
// gViewFinishTimeMs, so it has to run before the place is drawn. The list sorts the slots itself,
// because there finished cars stand by finishing place and not by score.
constexpr uint32_t kViewPlayerColour = 0xffffff00u;
constexpr uint32_t kEntryColour = 0xffffffffu;
constexpr float kUnitsPerMetre = 200.0f;

struct RANKING {
    float s0;                      // the view player's score
    int32_t place;
    const PLAYER_SLOT* ahead;      // the nearest car ahead, null none
    float aheadScore;
    const PLAYER_SLOT* behind;     // the nearest car not ahead, null none
    float behindScore;
};

// The view player's place, its neighbours and the finish time every view
// reads once all the others have finished too.
RANKING RankViewPlayer(const PLAYER_SLOT* view)
{
    // The place starts at 1 and rises by one for each car with a strictly higher score, so a tied
    // car counts as behind with a gap of 0. For 2.1 against 2.4, 2.1 and 1.8 the place is 2, with
    // 2.4 ahead and 2.1 behind.
    RANKING r{GetHudRaceScore(view), 1, nullptr, 0.0f, nullptr, 0.0f};
    gViewFinishTimeMs = view->finishTimeMs;
    for (const PLAYER_SLOT* q = gPlayerList; q; q = q->next) {
        if (q == view || q->type == PLAYER_NONE) continue;
        const float s = GetHudRaceScore(q);
        if (s > r.s0) {
            ++r.place;
            if (!r.ahead || s < r.aheadScore) r.ahead = q, r.aheadScore = s;
        } else if (!r.behind || s > r.behindScore) {
            r.behind = q, r.behindScore = s;
        }
        // One other car without a finish time clears the value, and nothing later in the loop sets
        // it again.
        if (q->finishTimeMs == 0) gViewFinishTimeMs = 0;
    }
    // finishPlace counts from 0. It replaces the counted place once the view player has finished,
    // while the neighbours still come from the scores.
    if (view->finishTimeMs != 0) r.place = view->finishPlace + 1;
    gHudPosition = r.place;
    return r;
}

// The standings order: finishers first by place, then by score, then by slot.
bool StandsBefore(const PLAYER_SLOT* a, const PLAYER_SLOT* b)
{
    const bool fa = a->finishTimeMs != 0, fb = b->finishTimeMs != 0;
    if (fa != fb) return fa;
    if (fa) return a->finishPlace < b->finishPlace;
    const float sa = GetStandingsScore(a), sb = GetStandingsScore(b);
    if (sa != sb) return sa > sb;
    return a->index < b->index;
}

float BodyDistance(const PLAYER_SLOT* a, const PLAYER_SLOT* b)
{
    if (!a->body || !b->body) return 0.0f;
    const VECTOR3& p = a->body->body.pos;
    const VECTOR3& q = b->body->body.pos;
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void DrawStandingsList(const HUD_VIEW& v, const RANKING& ranking)
{
    const PLAYER_SLOT* entries[PLAYER_SLOT_COUNT];
    int32_t n = 0;
    for (const PLAYER_SLOT* q = gPlayerList; q && n < PLAYER_SLOT_COUNT; q = q->next) {
        if (q->type == PLAYER_NONE) continue;
        int32_t k = n++;
        for (; k > 0 && StandsBefore(q, entries[k - 1]); --k) entries[k] = entries[k - 1];
        entries[k] = q;
    }
    if (n == 0) return;

    const HUD_LAYOUT& l = v.layout;
    const int32_t cols = n > 12 ? 2 : 1;
    const int32_t rows = (n + cols - 1) / cols;
    const float top = 132.0f - l.offsetY;
    // Rows shrink as the list grows. With offsetY 0 and 12 cars the limits are 258 / 12 = 21.5 and
    // 0.75 * 16.67 = 12.5, so a row is 12.5 units high.
    const float rowH = std::min((l.offsetY + 402.0f - top - 12.0f) / float(rows),
                                0.75f * std::min(20.0f, 200.0f / float(rows)));
    const float colW = 0.75f * (n > 12 ? 204.0f : 264.0f);
    const float w = float(cols) * colW + 20.0f, h = float(rows) * rowH + 12.0f;
    // At slide 0 the box lies its own width plus 26 units further left; at 1 it is at rest.
    const float x = 8.0f - l.offsetX - v.R - (w + 26.0f) * (1.0f - HudSmooth(gStandingsListSlide));
    const float y = std::max(top, std::min(240.0f - h / 2.0f, l.offsetY + 402.0f - h));
    DrawBox(0, x, y, w, h, 34.0f, 0.0f);

    const bool battle = v.mode == GAME_MODE_BATTLE_TAG;
    SetHudTextScale(rowH / 20.0f);
    for (int32_t k = 0; k < n; ++k) {
        const PLAYER_SLOT* e = entries[k];
        const float ex = x + 10.0f + float(k / rows) * colW, ey = y + 3.75f + float(k % rows) * rowH;
        const bool own = e == v.player;
        const uint32_t colour = own ? kViewPlayerColour : kEntryColour;
        HudText(ex + 6.0f, ey, colour, HudFormat(L"%ld.", {TEXT_ARG::Int(k + 1)}));
        if (own) {
            HudText(ex + 70.5f, ey, kViewPlayerColour, L"-", TEXT_RIGHT);
        } else {
            float g = 0.0f;
            // A distance has no sign, so in Battle Tag the row supplies it: rows from the view
            // player's place onward count as behind.
            if (battle) g = BodyDistance(e, v.player) / kUnitsPerMetre * (k >= ranking.place - 1 ? -1.0f : 1.0f);
            else g = (GetHudRaceScore(e) - ranking.s0) * gLapLength / kUnitsPerMetre;
            // A positive g is a car ahead and is written with a minus, matching the neighbour
            // lines.
            HudText(ex + 70.5f, ey, StandingsGapColour(g),
                    HudFormat(L"%s%ld%s", {TEXT_ARG::Wide(g > 0.0f ? L"-" : L"+"),
                                           TEXT_ARG::Int(HudTrunc(std::fabs(g))), TEXT_ARG::Wide(gTextTable[57])}),
                    TEXT_RIGHT);
        }
        HudText(ex + 76.5f, ey, colour, HudFormat(L"%S", {TEXT_ARG::Narrow(e->playerName)}), TEXT_FIT,
                colW - 85.5f);
    }
    SetHudTextScale(1.0f);
}

// One neighbour's gap and name at (x, y): `sign` "-" ahead, "+" behind.
void DrawNeighbour(const HUD_VIEW& v, const PLAYER_SLOT* q, float d, float y, const wchar_t* sign, bool ahead)
{
    const bool battle = v.mode == GAME_MODE_BATTLE_TAG;
    // The colour step reaches its limit of 511 at about 40 seconds in Battle Tag and about 50
    // metres elsewhere.
    const int32_t c = HudRound(d * (battle ? 12.75f : 10.24f), INT32_MIN, 511);
    const float x = 90.0f - v.layout.offsetX - v.R;
    const TEXT_ARG metres = TEXT_ARG::Int(HudTrunc(d));
    const wchar_t* gap = battle ? HudFormat(L"%s%lds ", {TEXT_ARG::Wide(sign), metres})
                                : HudFormat(L"%s%ld%s ", {TEXT_ARG::Wide(sign), metres, TEXT_ARG::Wide(gTextTable[57])});
    // HudFormat writes into the HUD's line buffer, so the gap has to be drawn before the name is
    // formatted.
    HudText(x, y, ahead ? AheadGapColour(c) : BehindGapColour(c), gap, TEXT_RIGHT);
    HudText(x, y, HUD_WHITE, HudFormat(L"%0.12S", {TEXT_ARG::Narrow(q->playerName)}), TEXT_FIT,
            battle ? 98.0f : 126.0f);
}

}  // namespace

void DrawHudPlaceAndGaps(HUD_VIEW& v)
{
    if (!v.Racing()) return;
    const RANKING r = RankViewPlayer(v.player);
    // Testing the slide instead of the switch keeps the list drawn while it moves out.
    if (gStandingsListSlide > 0.0f) DrawStandingsList(v, r);
    SetHudTextScale(1.5f);
    HudText(v.L, v.B + 374.0f + v.U, HUD_WHITE,
            HudFormat(L"%ld%s", {TEXT_ARG::Int(gHudPosition), TEXT_ARG::Wide(OrdinalSuffix(gHudPosition))}));
    SetHudTextScale(1.0f);

    // Battle Tag scores are already seconds and stay unscaled. Elsewhere 0.05 of a lap of 100000
    // units is 5000 / 200 = 25 metres.
    const float toMetres = v.mode == GAME_MODE_BATTLE_TAG ? 1.0f : gLapLength / kUnitsPerMetre;
    if (r.ahead) DrawNeighbour(v, r.ahead, (r.aheadScore - r.s0) * toMetres, v.B + 418.0f + v.V, L"-", true);
    if (r.behind) DrawNeighbour(v, r.behind, (r.s0 - r.behindScore) * toMetres, v.B + 438.0f + v.V, L"+", false);
}
