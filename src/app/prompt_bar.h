// The menu prompt bar (DrawMenuPromptBar, declared with the frontend
// services): glyph and label pairs in rows, right-aligned in the lower right
// corner on a panel. Over a running race it slides up in 0.2 s of game time
// and back down when the page leaves; in the frontend it stands still.
//
// Layout is kept apart from drawing: LayoutPromptBar places everything from
// label sizes measured at the bar's text scale, so that it can be checked with
// any measure.
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/frontend_services.h"

constexpr float PROMPT_TEXT_SCALE = 0.58f;
constexpr float PROMPT_SLIDE_SECONDS = 0.2f;

// How far the bar has slid in, 0..1; 0 whenever the bar is not drawn.
extern float gPromptBarShown;

// One prompt as measured: the label's width and height at the bar's scale.
struct PROMPT_MEASURE {
    float labelWidth, labelHeight;
};

struct PROMPT_BAR_ITEM {
    int32_t glyph;
    const wchar_t* label;
    int32_t row;          // 0 = top row
    float cellX;          // left of the 24-wide glyph cell
    float rowTop;         // top of the item's row
    float labelX, labelY; // where the label is drawn
};

struct PROMPT_BAR_LAYOUT {
    std::vector<PROMPT_BAR_ITEM> items;
    int32_t rows = 0;
    float widestRow = 0.0f;
    float right = 0.0f, bottom = 0.0f, top = 0.0f;
    float panelX = 0.0f, panelY = 0.0f, panelWidth = 0.0f, panelHeight = 0.0f;
};

// Places the prompts for the canvas aspect (gAspectScale's meaning), the row
// width limit (220 on the narrow waiting room, else by the margins) and, over
// a race, the slide (shown 0..1).
PROMPT_BAR_LAYOUT LayoutPromptBar(const std::vector<MenuPrompt>& prompts, const std::vector<PROMPT_MEASURE>& sizes,
                                  float aspectScale, bool narrow, bool raceRunning, float shown);

// The step of the slide this frame: over a race the game frame time / 0.2 s,
// negative while sliding out; the new amount is clamped to 0..1. Without a
// race the bar shows at once (0, the layout does not slide).
float AdvancePromptSlide(float shown, bool raceRunning, float frameDt, bool slidingOut);
