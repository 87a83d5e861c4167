// Drawing the current page: the frame box, the row labels, the standard value
// draws and the value slider.
#include "frontend/menu/menu_controller.h"

#include <algorithm>
#include <cwchar>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/text_table.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"

namespace {

const wchar_t* RowLabel(const MENU_ROW* row) {
    if (row->textId != -1) return GetMenuText(row->textId);
    if (row->flags & ROW_LITERAL) return static_cast<const wchar_t*>(row->data);
    return nullptr;
}

uint32_t LabelColour(bool enabled, bool highlighted) {
    if (enabled) return highlighted ? MENU_COLOUR_HIGHLIGHT : MENU_COLOUR_TEXT;
    return highlighted ? MENU_COLOUR_DISABLED_HIGHLIGHT : MENU_COLOUR_DISABLED;
}

// A label whose part up to and including its first ':' is drawn in yellow.
bool DrawPrefixedLabel(const MENU_STATE& menu, const wchar_t* label, float x, float y) {
    const wchar_t* colon = std::wcschr(label, L':');
    if (!colon) return false;
    wchar_t prefix[256];
    const size_t length = std::min<size_t>(static_cast<size_t>(colon - label) + 1, std::size(prefix) - 1);
    std::wmemcpy(prefix, label, length);
    prefix[length] = L'\0';
    gMenuServices.DrawText(x, y, MENU_COLOUR_VALUE, prefix, TEXT_FIT, menu.labelWidth);
    const float prefixWidth = MeasureMenuText(prefix);
    gMenuServices.DrawText(x + prefixWidth, y, MENU_COLOUR_TEXT, colon + 1, TEXT_FIT,
                           menu.labelWidth - prefixWidth);
    return true;
}

void DrawMenuRowLabel(const MENU_STATE& menu, int32_t index) {
    const MENU_ROW* row = menu.rows[index];
    const wchar_t* label = RowLabel(row);
    if (!label) return;
    const bool enabled = (row->flags & ROW_ENABLED) != 0;
    const bool highlighted = menu.currentPage->cursor == index;
    const float x = menu.x;
    const float y = menu.y + MENU_ROW_PITCH * static_cast<float>(index);
    const uint32_t prefixed = ROW_LABEL_PREFIX | ROW_LITERAL | ROW_ENABLED;
    if ((row->flags & prefixed) == prefixed && !highlighted && DrawPrefixedLabel(menu, label, x, y)) return;
    gMenuServices.DrawText(x, y, LabelColour(enabled, highlighted), label, TEXT_FIT, menu.labelWidth);
}

float ValueX(const MENU_STATE* menu) { return menu->x + menu->labelWidth + MENU_COLUMN_GAP; }
float RowY(const MENU_STATE* menu, int32_t index) { return menu->y + MENU_ROW_PITCH * static_cast<float>(index); }
uint32_t ValueColour(const MENU_ROW* row) { return (row->flags & ROW_ENABLED) ? MENU_COLOUR_TEXT : MENU_COLOUR_DISABLED; }

void DrawToggleRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index, int32_t onText, int32_t offText) {
    const wchar_t* text = GetMenuText(*static_cast<const int32_t*>(row->data) ? onText : offText);
    if (!text) return;
    gMenuServices.DrawValueWithArrows(page->cursor == index, ValueColour(row), ValueX(menu), RowY(menu, index), text,
                                      menu->valueWidth);
}

// A numeric value row: "%d", or with a slider the slider and 52 px to its
// right a percentage (the value's position in its range, or the raw value).
void DrawNumberRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index, bool positionInRange) {
    const MENU_VALUE* v = static_cast<const MENU_VALUE*>(row->data);
    const bool highlighted = page->cursor == index;
    const uint32_t colour = ValueColour(row);
    const float x = ValueX(menu);
    const float y = RowY(menu, index);
    wchar_t text[48];
    float textX = x;
    if (v->slider) {
        DrawValueSlider(*v->value, v->min, v->max, x, y, (row->flags & ROW_ENABLED) != 0);
        gMenuServices.ResetTextDrawState();
        int64_t percent = *v->value;
        if (positionInRange)
            percent = v->max != v->min ? (int64_t(*v->value) - v->min) * 100 / (int64_t(v->max) - v->min) : 0;
        std::swprintf(text, std::size(text), L"%lld%%", static_cast<long long>(percent));
        textX = x + 52.0f;
    } else {
        std::swprintf(text, std::size(text), L"%d", *v->value);
    }
    if (highlighted) std::wcsncat(text, L" \u2192", std::size(text) - std::wcslen(text) - 1);
    gMenuServices.DrawText(textX, y, colour, text, TEXT_FIT, menu->valueWidth);
    if (highlighted) gMenuServices.DrawText(x, y, colour, L"\u2190 ", TEXT_RIGHT, 0.0f);
}

} // namespace

void DrawMenuRows(MENU_STATE& menu) {
    MENU_PAGE* page = menu.currentPage;
    if (!page) return;
    if (!(page->flags & PAGE_NO_FRAME) && menu.width > 0.0f && menu.height > 0.0f)
        gMenuServices.DrawBox(0, menu.x - 20.0f, menu.y - 5.0f, menu.width + 40.0f, menu.height + 20.0f, 34.0f, 0.0f);
    gMenuServices.ResetTextDrawState();
    if (page->draw) page->draw(&menu, page);
    if (page->flags & PAGE_CUSTOM) return;
    for (int32_t i = 0; i < menu.rowCount; i++)
        if (menu.rows[i]->draw) menu.rows[i]->draw(&menu, page, menu.rows[i], i);
    gMenuServices.ResetTextDrawState();
    for (int32_t i = 0; i < menu.rowCount; i++) DrawMenuRowLabel(menu, i);
}

void DrawToggleOnOffRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index) {
    DrawToggleRow(menu, page, row, index, TEXT_ON, TEXT_OFF);
}

void DrawToggleYesNoRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index) {
    DrawToggleRow(menu, page, row, index, TEXT_YES, TEXT_NO);
}

void DrawRangePercentRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index) {
    DrawNumberRow(menu, page, row, index, true);
}

void DrawPercentValueRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index) {
    DrawNumberRow(menu, page, row, index, false);
}

void DrawValueSlider(int32_t value, int32_t min, int32_t max, float x, float y, bool enabled) {
    // An empty range shows an empty slider.
    float f = max != min ? static_cast<float>(double(value) - min) / static_cast<float>(double(max) - min) : 0.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    const float cut = x + 50.0f * f;
    const uint32_t left = 0xBBFF0000u;
    const uint32_t right = 0xBB000000u | (static_cast<uint32_t>(255.0f * (1.0f - f)) << 16) |
                           (static_cast<uint32_t>(255.0f * f) << 8);
    const DrawVertex wedge[4] = {CanvasVertex(x, y + 19.0f, 0x80000000u), CanvasVertex(x + 50.0f, y + 1.0f, 0x80000000u),
                                 CanvasVertex(x + 50.0f, y + 21.0f, 0x80000000u),
                                 CanvasVertex(x, y + 21.0f, 0x80000000u)};
    const DrawVertex fill[4] = {CanvasVertex(x, y + 19.0f, left), CanvasVertex(cut, y + 19.0f - 18.0f * f, right),
                                CanvasVertex(cut, y + 21.0f, right), CanvasVertex(x, y + 21.0f, left)};
    SelectTexturePage(-1);
    gDrawState.depthTest = 0;
    gDrawState.fogEnable = 0;
    SwitchBlendPreset(2);
    gDrawState.blendFunction = 2;
    DrawPrimitives(wedge, PRIM_QUADS, 4, nullptr);
    if (enabled) {
        SwitchBlendPreset(1);
        gDrawState.blendFunction = 1;
    }
    DrawPrimitives(fill, PRIM_QUADS, 4, nullptr);
}
