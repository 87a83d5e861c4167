// The table of finishers that drops in over the race once the view player
// has finished: place, finish time (or star count in per-player star mode)
// and name of every racer who has finished, the view player's row pulsing.
// Up to 12 racers one column with rows 20 apart; more, two columns with rows
// 15 apart at font scale 0.8. HUD units on the 640 x 480 canvas.
#include <algorithm>
#include <cmath>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/text_table.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/hud_colour.h"
#include "race/hud_format.h"
#include "race/hud_view.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/split_screen.h"

namespace {

constexpr uint32_t kTextColour = 0xebebebu;
constexpr uint32_t kOtherSplitRacer = 0x10ebebu;
constexpr int32_t kOneColumnMax = 12;

// The name colour (0xRRGGBB): during the split-screen set-up a local player's
// own colour and every other racer cyan; otherwise the HUD colour.
uint32_t NameColour(const PLAYER_SLOT* player)
{
    if (!gSplitSetupActive) return GetHudColour();
    if (player->type != PLAYER_LOCAL) return kOtherSplitRacer;
    const int32_t i = GetSplitPlayerIndex(player);
    return i >= 0 && i < 4 ? kSplitPlayerColours[i] : kOtherSplitRacer;
}

// The widest line of a text at the font's current scale.
float TextWidth(const wchar_t* text) { return HudTextWidth(text); }

} // namespace

int32_t DrawResultsTable(float yOffset)
{
    HUD_LAYOUT layout;
    ComputeHudLayout(&layout);

    const int32_t entryCount = std::clamp(gRaceSetup.entryCount, 0, PLAYER_SLOT_COUNT);
    const int32_t racers = std::max(gPlayerCount, 0);
    const bool big = racers > kOneColumnMax;
    const float width = big ? 2.0f * layout.offsetX + 608.0f : 560.0f;
    const float left = (640.0f - width) / 2.0f;
    const float colW = big ? width / 2.0f : width;
    const float height = big ? float((racers + 1) / 2) * 15.0f + 45.0f : float(entryCount) * 20.0f + 48.0f;
    DrawBox(0, left, (big ? 116.0f : 150.0f) + yOffset, width, height, 34.0f, 0.0f);
    const float x0 = left + 16.0f;
    const float rowTop = (big ? 154.0f : 190.0f) + yOffset;
    const int32_t rowsPerColumn = std::max(1, (racers + 1) / 2);

    // The finishers in finishing order; in per-player star mode by stunt place.
    PLAYER_SLOT* list[PLAYER_SLOT_COUNT];
    for (int32_t i = 0; i < entryCount; i++) list[i] = gFinishTable[i].timeMs != 0 ? gFinishTable[i].player : nullptr;
    const bool stars = IsPerPlayerStarMode();
    if (stars) {
        std::stable_sort(list, list + entryCount, [](const PLAYER_SLOT* a, const PLAYER_SLOT* b) {
            if (!a || !b) return a && !b;
            return GetStuntPlace(a) < GetStuntPlace(b);
        });
    }

    const uint32_t hud = GetHudColour();
    wchar_t value[64];
    int32_t n = 0;
    for (int32_t h = 0; h < entryCount; h++) {
        PLAYER_SLOT* p = list[h];
        if (!p) continue;
        if (n == 0) {
            SetHudTextScale(1.5f);
            HudText(320.0f, rowTop - 35.0f, 0xff000000u | hud,
                    HudTableText(gSession.gameMode == GAME_MODE_BATTLE_TAG ? 259 : 260), TEXT_CENTRE);
            SetHudTextScale(1.0f);
        }
        uint32_t alpha = 0xff;
        if (p == gViewPlayer) {
            gHudPosition = stars ? GetStuntPlace(p) : n + 1;
            if (!gSplitSetupActive)
                alpha = uint32_t(std::min(255, HudTrunc(192.0f + 64.0f * std::sin(float(gWallTimeMs) / 200.0f))));
        }
        const uint32_t colour = alpha << 24 | kTextColour;

        const float scale = big ? 0.8f : 1.0f;
        SetHudTextScale(scale);
        const int32_t row = big ? n % rowsPerColumn : n;
        const float colX = x0 + (big ? float(n / rowsPerColumn) * colW : 0.0f);
        const float rowY = rowTop + float(row) * (big ? 15.0f : 20.0f);

        HudText(colX, rowY, colour, HudFormat(L"%2.2ld", {TEXT_ARG::Int(stars ? GetStuntPlace(p) : h + 1)}));
        if (stars) {
            const TEXT_ARG args[2] = {TEXT_ARG::Int(GetPlayerStarCount(p)), TEXT_ARG::Int(gLevelStarCount)};
            FormatWideText(value, std::size(value), L"%ld / %ld stars", args, 2);
        } else {
            FormatUnsignedTime(value, std::size(value), p->finishTimeMs);
        }
        const float valueX = colX + colW - 32.0f;
        HudText(valueX, rowY, colour, value, TEXT_RIGHT);

        // The name between the place and the value, shrunk to the room left
        // and kept on the row's baseline.
        const wchar_t* name = HudFormat(L"%0.16S", {TEXT_ARG::Narrow(p->playerName)});
        const float room = valueX - TextWidth(value) - 12.0f - (colX + 28.0f);
        const float nameWidth = TextWidth(name);
        const float shrunk = nameWidth > room && nameWidth > 0.0f ? std::max(room, 0.0f) / nameWidth : 1.0f;
        const float u = scale * shrunk;
        SetHudTextScale(u);
        HudText(colX + 28.0f, rowY + (scale - u) * 10.0f, alpha << 24 | NameColour(p), name);
        SetHudTextScale(1.0f);
        n++;
    }
    RestoreUiTransform(&layout);
    return n;
}
