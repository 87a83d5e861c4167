// What the race HUD's drawing steps share while one view is drawn: the
// layout, the view player and the derived positions, and the small drawing
// helpers of its quads and texts. Internal to the HUD (race/hud_*.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/text_format.h"
#include "race/race_hud.h"

struct PLAYER_SLOT;

constexpr uint32_t HUD_WHITE = 0xffebebebu;
constexpr uint32_t HUD_YELLOW = 0xffebeb10u;
constexpr uint32_t HUD_GOLD = 0xffe4d590u;
constexpr uint32_t HUD_GLASS = 0xc0ffffffu;   // the signs', compass' and icons' colour
constexpr int32_t HUD_PAGE = 86;              // gfx/fxpage2.bmp
constexpr int32_t HUD_STAR_PAGE = 85;         // gfx/fxpage1.bmp
constexpr int32_t HUD_TEXT_PAGE = 80;         // the font page

struct HUD_VIEW {
    HUD_LAYOUT layout;
    PLAYER_SLOT* player;   // gViewPlayer
    int32_t mode;          // gSession.gameMode
    bool finished;         // the view player has finished
    bool split;            // a split-screen race runs
    bool mirrored;         // the track is mirrored
    bool perPlayerStars;   // IsPerPlayerStarMode()
    bool onlineStunt;      // an online Stunt Arena race
    bool pickups;          // the session places pickups
    // The amounts of the slides (HUD units) and the column positions.
    float R, P, O, U, V;
    float L, X, T, B;
    int32_t Li;
    uint32_t hudColour;    // GetHudColour() with alpha 0xff

    // Not Practice, Stunt Arena or Test Drive.
    bool Racing() const;
    // The mode is none of the given ones.
    bool Not(int32_t a, int32_t b = -1, int32_t c = -1, int32_t d = -1, int32_t e = -1) const;
};

// The pictures, drawn first: the box, the failed-to-qualify panel, the stars, the signs,
// the compass or the star pointer, the speed bars, the weapon slot and the
// network-lag icon.
void DrawHudQuads(HUD_VIEW& v);
// Then the texts: the star counts, the ammunition, the race message, the
// ghost split, the lap, Battle Tag, race and Time Trial columns, the speed,
// the camera read-out and the lap counter.
void DrawHudColumns(HUD_VIEW& v);
// Place, standings list and the gaps to the neighbours.
void DrawHudPlaceAndGaps(HUD_VIEW& v);
// The finishing place in big digits (releases the rocket view).
void DrawHudFinishDigits(HUD_VIEW& v);
// The last and best lap.
void DrawHudLastLaps(HUD_VIEW& v);
// The results table and the failed-to-qualify banner's text.
void DrawHudResults(HUD_VIEW& v);
// The online waiting list.
void DrawHudWaitingList(HUD_VIEW& v);
// The failed-to-qualify banner shows (its panel and its text).
bool IsFailedToQualify(const HUD_VIEW& v);

// --- Helpers -----------------------------------------------------------------------
// The slides' ease: x^2 (3 - 2x) of x in 0..1.
float HudSmooth(float x);
// The font scale `scale` of the layout (1 for most texts).
void SetHudTextScale(float scale);
// 2-D blend mode 2 (translucent quads, the alpha from the vertex colours) or
// 1 (the weapon icons: additive), depth test and fog off.
void UseHudBlend(int32_t mode);
// Makes the texture page current for the quads that follow.
void UseHudPage(int32_t page);
// A text of the HUD at (x, y) with the font's current scale.
void HudText(float x, float y, uint32_t colour, const wchar_t* text, uint32_t flags = 0, float maxWidth = 0.0f);
// The width of a text at the font's current scale.
float HudTextWidth(const wchar_t* text);
// The text table's text of an id, empty when the table has none.
const wchar_t* HudTableText(int32_t id);
// A text formatted with the wide formatter into the HUD's line buffer.
const wchar_t* HudFormat(const wchar_t* format, std::initializer_list<TEXT_ARG> args);
