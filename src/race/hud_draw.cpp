// The race HUD of one view: the per-view state swap of split-screen races,
// the layout and the slides' amounts, then the drawing steps in order.
#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

#include "frontend/menu/menu_font.h"
#include "frontend/menu_checks.h"
#include "frontend/frontend_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/not_in_build.h"
#include "race/hud_colour.h"
#include "race/hud_format.h"
#include "race/hud_view.h"

#include "frontend/menu/text_table.h"
#include "race/hud_widgets.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "online/online_services.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

namespace {

wchar_t sLine[256];   // the text HudFormat formats last

// Reads the swapped HUD globals into one value. The fields must match those InstallViewState
// writes, since one left out here would be lost at the next swap.
HUD_VIEW_STATE CurrentViewState()
{
    HUD_VIEW_STATE s;
    std::copy(std::begin(gHudBarLevels), std::end(gHudBarLevels), s.barLevels);
    s.position = gHudPosition;
    s.wrongWayShown = gWrongWayShown;
    s.finishDigitSize = gFinishDigitSize;
    s.resultsTableY = gResultsTableY;
    s.wrongWayTimer = gWrongWayTimer;
    s.sinkSlide = gHudSinkSlide;
    return s;
}

void InstallViewState(const HUD_VIEW_STATE& s)
{
    std::copy(std::begin(s.barLevels), std::end(s.barLevels), gHudBarLevels);
    gHudPosition = s.position;
    gWrongWayShown = s.wrongWayShown;
    gFinishDigitSize = s.finishDigitSize;
    gResultsTableY = s.resultsTableY;
    gWrongWayTimer = s.wrongWayTimer;
    gHudSinkSlide = s.sinkSlide;
}

// Split view i's state in the globals while it is drawn; written back and the
// globals restored however the drawing is left.
class SplitViewScope {
public:
    // Members initialise in declaration order, ahead of the body, so saved_ captures the globals
    // before view i's state replaces them.
    explicit SplitViewScope(int32_t i) : view_(gHudViews[i]), saved_(CurrentViewState()) { InstallViewState(view_); }
    ~SplitViewScope()
    {
        // The write-back comes first: once saved_ is installed, what the drawing changed in the
        // globals would be gone.
        view_ = CurrentViewState();
        InstallViewState(saved_);
    }
    SplitViewScope(const SplitViewScope&) = delete;
    SplitViewScope& operator=(const SplitViewScope&) = delete;

private:
    HUD_VIEW_STATE& view_;
    HUD_VIEW_STATE saved_;
};

// The HUD's transform while it draws; the caller's afterwards, also on an
// exception. The caller's text scale comes back too.
class LayoutScope {
public:
    explicit LayoutScope(HUD_LAYOUT& layout) : layout_(layout)
    {
        // Fills the layout that the destructor hands to RestoreUiTransform, so the referenced
        // object must outlive this scope; DrawHudView's v does, being declared first.
        ComputeHudLayout(&layout_);
        if (gMenuFont) {
            scaleX_ = gMenuFont->scaleX;
            scaleY_ = gMenuFont->scaleY;
        }
    }
    ~LayoutScope()
    {
        RestoreUiTransform(&layout_);
        SetTextScale(scaleX_, scaleY_);
    }
    LayoutScope(const LayoutScope&) = delete;
    LayoutScope& operator=(const LayoutScope&) = delete;

private:
    HUD_LAYOUT& layout_;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
};

// Advances the sink slide, decides whether the HUD shows, then fills one HUD_VIEW that the drawing
// steps share.
void DrawHudView()
{
    PLAYER_SLOT* player = gViewPlayer;
    if (!player) return;
    const bool finished = player->finishTimeMs != 0;
    const float step = 4.0f * std::max(0.0f, gRaceFrameDt);
    // Moves by 4 a second, so a full slide takes a quarter second; a frame of 0.05 s adds 0.2. It
    // runs ahead of the early return below, so it keeps moving while the HUD is hidden.
    gHudSinkSlide = std::clamp(gHudSinkSlide + (gStandingsListOn || finished ? step : -step), 0.0f, 1.0f);

    const bool valueRow = IsHudPreviewRowCurrent();
    const bool shown = gResultsMenuSlide < 1.0f && !(gSplitRaceActive && gSession.paused);
    if (!shown && !valueRow) return;

    HUD_VIEW v{};
    LayoutScope scope(v.layout);
    const HUD_LAYOUT& l = v.layout;
    v.player = player;
    v.mode = gSession.gameMode;
    v.finished = finished;
    v.split = gSplitRaceActive != 0;
    v.mirrored = gSession.mirror != 0;
    v.perPlayerStars = IsPerPlayerStarMode();
    v.onlineStunt = v.mode == GAME_MODE_STUNT_ARENA && gInOnlineRace && gOnlineMode == ONLINE_MODE_STUNT_ARENA;
    v.pickups = gSession.pickups != 0;
    const float u = valueRow ? 0.0f : HudSmooth(gResultsMenuSlide);
    const float h = HudSmooth(gHudSinkSlide);
    // Slide amounts, zero at rest. With gResultsMenuSlide at 0.5, HudSmooth gives 0.5 and an
    // offsetX of 40 makes R 200.
    v.R = (l.offsetX + 360.0f) * u;
    v.P = (l.offsetY + 240.0f) * u;
    v.O = (l.offsetY + 480.0f) * u;
    v.U = 64.0f * h;
    v.V = 90.0f * h;
    v.L = 16.0f - l.offsetX - v.R;
    // Each part is truncated by itself, so this can differ from L: offsetX 10.7 and R 0.6 give 6
    // here against 4.7. The bounds keep the subtraction inside int32.
    v.Li = 16 - HudTrunc(l.offsetX, -100000, 100000) - HudTrunc(v.R, -100000, 100000);
    v.X = l.offsetX + 624.0f + v.R;
    v.T = -l.offsetY;
    v.B = l.offsetY;
    v.hudColour = 0xff000000u | GetHudColour();

    // Pictures go first, so the text lies over them. They leave their own blend and page selected,
    // hence the reset of the text state before the columns.
    DrawHudQuads(v);
    ResetTextDrawState();
    SetHudTextScale(1.0f);
    DrawHudColumns(v);
    DrawHudPlaceAndGaps(v);
    DrawHudFinishDigits(v);
    DrawHudLastLaps(v);
    DrawHudResults(v);
    DrawHudWaitingList(v);
    SelectTexturePage(HUD_TEXT_PAGE);
}

}  // namespace

bool HUD_VIEW::Racing() const
{
    return mode != GAME_MODE_PRACTICE && mode != GAME_MODE_STUNT_ARENA && mode != GAME_MODE_TEST_DRIVE;
}

bool HUD_VIEW::Not(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) const
{
    return mode != a && mode != b && mode != c && mode != d && mode != e;
}

// Mode 1 turns vertex alpha off, so its callers must fade through the colour, as DrawWeaponSlot
// does; other values take the vertex-alpha set. gBlendPreset is kept in step with the fields.
void UseHudBlend(int32_t mode)
{
    DrawState& s = gDrawState;
    s.depthTest = 0;
    s.fogEnable = 0;
    s.blendEnable = 1;
    if (mode == 1) {
        s.useVertexAlpha = 0;
        s.alphaReference = 128;
        s.blendFunction = 1;
        s.stateMode = 1;
    } else {
        s.useVertexAlpha = 1;
        s.alphaReference = 0;
        s.blendFunction = 2;
        s.stateMode = 3;
    }
    gBlendPreset = int16_t(mode == 1 ? 1 : 2);
}

// Smoothstep: 0 and 1 map to themselves with zero slope there, and 0.25 gives 0.0625 x 2.5 =
// 0.156. The input is not clamped.
float HudSmooth(float x) { return x * x * (3.0f - 2.0f * x); }

void UseHudPage(int32_t page) { SelectTexturePage(page); }

void SetHudTextScale(float scale) { SetTextScale(scale, scale); }

void HudText(float x, float y, uint32_t colour, const wchar_t* text, uint32_t flags, float maxWidth)
{
    DrawText(x, y, colour, text, flags, maxWidth);
}

float HudTextWidth(const wchar_t* text)
{
    float width = 0.0f, height = 0.0f;
    if (GetTextExtent(text, &width, &height) != TEXT_OK) return 0.0f;
    return width;
}

// An id out of range or a null table entry gives an empty string, so callers need no null check.
const wchar_t* HudTableText(int32_t id)
{
    const wchar_t* text = id >= 0 && id < TEXT_COUNT ? gTextTable[id] : nullptr;
    return text ? text : L"";
}

// The result points into sLine and lasts until the next call, so use or copy it before formatting
// again.
const wchar_t* HudFormat(const wchar_t* format, std::initializer_list<TEXT_ARG> args)
{
    FormatWideText(sLine, std::size(sLine), format, args.begin(), args.size());
    return sLine;
}

bool IsHudPreviewRowCurrent()
{
    // Only the options pages have the HUD rows; while the shared settings rows
    // are not built no row is one of them.
    if (!IsMenuPageOpen()) return false;
    try {
        return IsHudValueRow();
    } catch (const ks::NotInBuild&) {
        return false;
    }
}

void DrawRaceHud()
{
    if (!gSplitRaceActive) {
        DrawHudView();
        return;
    }
    int32_t i = GetSplitPlayerIndex(gViewPlayer);
    // An index outside 0..3 falls back to view 0, which keeps the gHudViews access in range.
    if (i < 0 || i > 3) i = 0;
    SplitViewScope scope(i);
    DrawHudView();
}
