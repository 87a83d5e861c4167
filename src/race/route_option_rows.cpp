// The route-arrow, HUD colour and split-screen option rows.
#include <algorithm>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/player_settings_values.h"
#include "race/hud_colour.h"
#include "race/race_option_rows.h"
#include "race/race_services.h"

// The two route-arrow rows share one draw function, so these pointers are what tells them apart,
// both when drawing and when handling input. AddRouteOptionRows sets them again each time it adds
// the rows.
MENU_ROW* gRouteArrowsRow = nullptr;
MENU_ROW* gArrowColourRow = nullptr;

namespace {

constexpr uint32_t kRowFlags = ROW_SELECTABLE | ROW_ENABLED | ROW_VALUE;
constexpr float kValueColumn = 110.0f;
constexpr int32_t kHudColourChoices = 7;   // default and the six named colours
// Cycling the HUD colour steps over this index in both directions.
constexpr int32_t kUnofferedHudColour = 2;
constexpr int32_t kSplitHudLayouts = 3;

// An index outside 0 to rowCount - 1 gives null, so a caller may pass rowCount - 1 of an empty
// menu.
MENU_ROW* RowAt(const MENU_STATE* menu, int32_t index)
{
    return index >= 0 && index < menu->rowCount ? menu->rows[index] : nullptr;
}

MENU_ROW* CursorRow(const MENU_STATE* menu)
{
    const MENU_PAGE* page = menu->currentPage;
    return page ? RowAt(menu, page->cursor) : nullptr;
}

// The draw function doubles as the row's identity: HandleRouteOptionRow chooses the handler by
// comparing it. A row given another draw function would no longer react to input here.
MENU_ROW* AddValueRow(MENU_STATE* menu, const wchar_t* label, MENU_ROW_DRAW draw)
{
    MENU_ROW* row = RowAt(menu, AddMenuRowText(label, kRowFlags));
    if (row) row->draw = draw;
    return row;
}

// The value stands one gap to the right of the label column, at the height of row `index`; the
// first argument of the draw call is true only for the row under the cursor.
void DrawValue(MENU_STATE* menu, MENU_PAGE* page, int32_t index, const wchar_t* text, uint32_t colour)
{
    const float x = menu->x + menu->labelWidth + MENU_COLUMN_GAP;
    const float y = menu->y + MENU_ROW_PITCH * float(index);
    gMenuServices.DrawValueWithArrows(page && page->cursor == index, colour, x, y, text, menu->valueWidth);
}

// The stored setting is clamped because the result indexes kColourNames and kColourValues
// directly.
int32_t ArrowColourIndex() { return std::clamp(gPlayerSettings.route_arrow_color, 0, HUD_COLOUR_COUNT - 1); }

bool IsSplitHudRow(const MENU_ROW* row) { return row && row->draw == DrawSplitHudOptionValue; }

void AddSplitHudRow(MENU_STATE* menu) { AddValueRow(menu, L"Split screen HUD", DrawSplitHudOptionValue); }

// The page grows or shrinks at once to its rows.
void Remeasure(MENU_STATE* menu)
{
    MeasureMenuPage(*menu);
    menu->width = menu->measuredWidth;
    menu->height = menu->measuredHeight;
}

bool NextRow(MENU_STATE* menu, MENU_ROW* row)
{
    MenuNextSelectableRow(menu, menu->currentPage, row);
    return true;
}

// A stored value out of range is clamped before stepping, so 7 counts as 2 and a step right gives
// 0. Going left adds 2 instead of subtracting 1, which keeps the operand of % from going negative:
// 0 becomes 2.
bool HandleSplitHud(MENU_STATE* menu, MENU_ROW* row, int32_t action)
{
    int32_t& layout = gPlayerSettings.split_screen_hud_layout;
    const int32_t held = std::clamp(layout, 0, kSplitHudLayouts - 1);
    if (action == MENU_HANDLER_LEFT) layout = (held + kSplitHudLayouts - 1) % kSplitHudLayouts;
    else if (action == MENU_HANDLER_RIGHT) layout = (held + 1) % kSplitHudLayouts;
    else if (action == MENU_HANDLER_SELECT) return NextRow(menu, row);
    else return false;
    return true;
}

// With two values, left and right both toggle. The split HUD row exists only for the horizontal
// split, so the toggle also adds or removes that row and measures the page again.
bool HandleSplitScreen(MENU_STATE* menu, MENU_ROW* row, int32_t action)
{
    if (action == MENU_HANDLER_SELECT) return NextRow(menu, row);
    if (action != MENU_HANDLER_LEFT && action != MENU_HANDLER_RIGHT) return false;
    int32_t& vertical = gPlayerSettings.split_screen_vertical;
    vertical = vertical ? 0 : 1;
    if (!vertical) AddSplitHudRow(menu);
    else if (IsSplitHudRow(RowAt(menu, menu->rowCount - 1))) menu->rowCount = int16_t(menu->rowCount - 1);
    Remeasure(menu);
    return true;
}

// Steps through 0 to 6 with wrap-around, leaving out 2: right from 1 gives 3, left from 3 gives 1,
// and left from 0 gives 6.
bool HandleHudColour(MENU_STATE* menu, MENU_ROW* row, int32_t action)
{
    const int32_t index = GetHudColourIndex();
    int32_t& stored = gPlayerSettings.hud_color;
    if (action == MENU_HANDLER_RIGHT) {
        stored = (index + 1) % kHudColourChoices;
        if (stored == kUnofferedHudColour) stored = kUnofferedHudColour + 1;
    } else if (action == MENU_HANDLER_LEFT) {
        stored = (index + kHudColourChoices - 1) % kHudColourChoices;
        if (stored == kUnofferedHudColour) stored = kUnofferedHudColour - 1;
    } else if (action == MENU_HANDLER_SELECT) {
        return NextRow(menu, row);
    } else {
        return false;
    }
    return true;
}

// Left is off and right is on, without wrapping, so repeating a direction changes nothing.
bool HandleRouteArrows(MENU_STATE* menu, MENU_ROW* row, int32_t action)
{
    if (action == MENU_HANDLER_LEFT) gPlayerSettings.route_arrows = 0;
    else if (action == MENU_HANDLER_RIGHT) gPlayerSettings.route_arrows = 1;
    else if (action == MENU_HANDLER_SELECT) return NextRow(menu, row);
    else return false;
    return true;
}

bool HandleArrowColour(int32_t action)
{
    const int32_t colour = ArrowColourIndex();
    if (action == MENU_HANDLER_RIGHT) gPlayerSettings.route_arrow_color = (colour + 1) % HUD_COLOUR_COUNT;
    else if (action == MENU_HANDLER_LEFT)
        gPlayerSettings.route_arrow_color = (colour + HUD_COLOUR_COUNT - 1) % HUD_COLOUR_COUNT;
    else return false;
    return true;
}

} // namespace

// The order of the calls is the order of the rows on the page. The value column is widened to at
// least 110 and keeps a larger width set before.
void AddRouteOptionRows(MENU_STATE* menu)
{
    gRouteArrowsRow = AddValueRow(menu, L"Route arrows", DrawRouteArrowColourOptionValue);
    gArrowColourRow = AddValueRow(menu, L"Arrow color", DrawRouteArrowColourOptionValue);
    AddValueRow(menu, L"HUD color", DrawHudColourOptionValue);
    menu->valueWidth = std::max(menu->valueWidth, kValueColumn);
}

// Call this after the page's other rows are added: HandleSplitScreen can take the split HUD row
// away again only while it is the last one.
void AddSplitScreenOptionRows(MENU_STATE* menu)
{
    AddValueRow(menu, L"Split screen", DrawSplitScreenOptionValue);
    menu->valueWidth = std::max(menu->valueWidth, MeasureMenuText(L"Horizontal"));
    if (!gPlayerSettings.split_screen_vertical) AddSplitHudRow(menu);
}

// True means the action was used up. False leaves it to the caller: no menu, no row under the
// cursor, a row of another kind, or an action the row has no use for.
bool HandleRouteOptionRow(MENU_STATE* menu, int32_t action)
{
    MENU_ROW* row = menu ? CursorRow(menu) : nullptr;
    if (!row) return false;
    if (IsSplitHudRow(row)) return HandleSplitHud(menu, row, action);
    if (row->draw == DrawSplitScreenOptionValue) return HandleSplitScreen(menu, row, action);
    if (row->draw == DrawHudColourOptionValue) return HandleHudColour(menu, row, action);
    if (row->draw != DrawRouteArrowColourOptionValue) return false;
    if (row == gRouteArrowsRow) return HandleRouteArrows(menu, row, action);
    if (row == gArrowColourRow) return HandleArrowColour(action);
    return false;
}

void DrawRouteArrowColourOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index)
{
    if (row == gRouteArrowsRow) {
        DrawValue(menu, page, index, gPlayerSettings.route_arrows ? L"On" : L"Off", MENU_COLOUR_TEXT);
    } else if (row == gArrowColourRow) {
        const int32_t colour = ArrowColourIndex();
        // The OR sets the alpha byte to full, whatever the table entry holds there.
        DrawValue(menu, page, index, kColourNames[colour], 0xFF000000u | kColourValues[colour]);
    }
}

void DrawHudColourOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index)
{
    // Index 0 is the default colour and has no entry in the name table, so names are shifted by
    // one: index 3 shows kColourNames[2].
    const int32_t colour = GetHudColourIndex();
    DrawValue(menu, page, index, colour == 0 ? L"Default" : kColourNames[colour - 1], 0xFF000000u | GetHudColour());
}

void DrawSplitScreenOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index)
{
    DrawValue(menu, page, index, gPlayerSettings.split_screen_vertical ? L"Vertical" : L"Horizontal",
              MENU_COLOUR_TEXT);
}

void DrawSplitHudOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index)
{
    // Layouts other than 1 and 2 show as full width.
    const int32_t layout = gPlayerSettings.split_screen_hud_layout;
    DrawValue(menu, page, index, layout == 2 ? L"4:3" : layout == 1 ? L"16:9" : L"Full width", MENU_COLOUR_TEXT);
}
