// Control hints outside the menus (DrawControlHints and DrawReplayControlHints,
// declared with the frontend services): the hint bar of photo mode (context
// -1, rows centred) and of the track editor (contexts 0..9, rows right-aligned),
// and the single glyphs beside the replay viewer's buttons.
//
// Unlike the menu prompts a hint may show several icons, pad hints may mix in
// keyboard and mouse icons, and an icon the atlas lacks is left out: it takes
// no room and its label stays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PromptAtlas;

struct ControlHint {
    std::vector<std::string> icons;
    const wchar_t* label;
    float width;   // measured by the layout
};

// Keyboard while the device used last is the keyboard; otherwise the prompt
// family, or the detected family when that is the keyboard. A forced prompt
// style thus only chooses among the pad families here.
int32_t GetHintFamily();

// The hint list of a context for a family, in drawing order.
std::vector<ControlHint> BuildControlHints(int32_t context, int32_t family, bool variantAvailable,
                                           bool styleAvailable);

// The atlas an icon is looked up in: the keyboard-and-mouse atlas for
// "keyboard_…" names (longer than 8 characters) and "mouse_…" names, else the
// atlas of the hint family.
const PromptAtlas& GetHintIconAtlas(const std::string& icon, int32_t family);

// The icon of replay control 0..8 for a family ("" outside 0..8).
std::string GetReplayControlIconName(int32_t control, int32_t family);

// One hint as measured: the icons its atlases hold, and the label's size at
// the bar's text scale.
struct HINT_MEASURE {
    int32_t iconCount;
    float labelWidth, labelHeight;
};

struct HINT_BAR_ITEM {
    int32_t row;          // 0 = top row
    float x;              // left of the first icon cell
    float rowTop;
    float labelX, labelY;
};

struct HINT_BAR_LAYOUT {
    std::vector<HINT_BAR_ITEM> items;
    int32_t rows = 0;
    float widestRow = 0.0f;
    float top = 0.0f;
    float panelX = 0.0f, panelY = 0.0f, panelWidth = 0.0f, panelHeight = 0.0f;
};

// Places the hints for the canvas aspect (gAspectScale's meaning): photo mode
// centres every row on x = 320, the editor right-aligns them.
HINT_BAR_LAYOUT LayoutControlHints(const std::vector<HINT_MEASURE>& sizes, float aspectScale, bool photoMode);
