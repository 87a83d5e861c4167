/*
 * Chooses, lays out and draws the button prompts for the editor, photo mode and replays. A context
 * number and a prompt family become a list of icon names and labels, which DrawControlHints
 * measures, passes through LayoutControlHints and draws. The layout works only on the measured
 * sizes and the aspect scale, in a 640 by 480 space with margins added for other aspect ratios.
 * Icons that an atlas lacks are skipped both when measuring and when drawing, and the two must
 * agree or labels drift away from their icons.
 */
#include "app/control_hints.h"

#include <algorithm>

#include "app/input.h"
#include "app/prompt_atlas.h"
#include "app/prompt_text_scope.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_services.h"
#include "render/draw_list.h"

namespace {

constexpr float kRowPitch = 32.0f;
// Icons are drawn 24 high and each takes a slot of 26, which leaves a gap of 2 between cells.
constexpr float kIconCell = 24.0f;
constexpr float kIconAdvance = 26.0f;

// Trigger, shoulder and face-button base names of the pad families 1..3.
enum PadControl { PAD_RT, PAD_LT, PAD_LB, PAD_RB, PAD_FACE_Y, PAD_FACE_X, PAD_CONTROL_COUNT };
// Rows are families 1 to 3, reached as family - 1, and columns follow PadControl, so a new control
// needs a name in every row at the same place.
const char* const kPadControlNames[3][PAD_CONTROL_COUNT] = {
    {"rt", "lt", "lb", "rb", "button_y", "button_x"},
    {"trigger_r2", "trigger_l2", "trigger_l1", "trigger_r1", "button_triangle", "button_square"},
    {"button_r2", "button_l2", "button_l1", "button_r1", "button_y", "button_x"},
};

// Turns controls into icon names for one family. The family indexes tables without a check, so the
// callers clamp it first.
class HintNames {
public:
    explicit HintNames(int32_t family) : family_(family) {}
    bool Keyboard() const { return family_ == PROMPT_KEYBOARD; }
    std::string Pad(const char* base) const { return std::string(kPromptIconPrefixes[family_]) + base; }
    std::string Pad(PadControl control) const {
        // The keyboard has no row in the table, so it must return before the row index is worked
        // out.
        return Keyboard() ? std::string() : Pad(kPadControlNames[family_ - 1][control]);
    }
    std::string Glyph(int32_t glyph) const { return GetPromptIconName(family_, glyph); }
    // A pad glyph, or the keyboard icon of the keyboard family.
    std::string Either(int32_t padGlyph, const char* keyboard) const {
        return Keyboard() ? std::string(keyboard) : Glyph(padGlyph);
    }
    std::string Either(const char* padBase, const char* keyboard) const {
        return Keyboard() ? std::string(keyboard) : Pad(padBase);
    }

private:
    int32_t family_;
};

// These names are the same for every family, so mouse and keyboard icons also appear beside pad
// prompts; GetHintIconAtlas finds them in the keyboard atlas. The 0.0f is the hint's width, which
// isn't known until its label is measured.
void AddCameraHints(std::vector<ControlHint>& list) {
    list.push_back({{"mouse_right"}, L"Orbit", 0.0f});
    list.push_back({{"keyboard_w", "keyboard_a", "keyboard_s", "keyboard_d"}, L"Pan", 0.0f});
    list.push_back({{"mouse_scroll"}, L"Zoom", 0.0f});
    list.push_back({{"keyboard_g"}, L"Grid", 0.0f});
    list.push_back({{"keyboard_f5"}, L"Test drive", 0.0f});
}

std::vector<ControlHint> PhotoModeHints(const HintNames& n) {
    if (n.Keyboard())
        return {
            {{"keyboard_w", "keyboard_a", "keyboard_s", "keyboard_d"}, L"Move", 0.0f},
            {{"mouse_right"}, L"Hold to look", 0.0f},
            {{"keyboard_q", "keyboard_e"}, L"Up / down", 0.0f},
            {{"keyboard_z", "keyboard_c"}, L"Roll", 0.0f},
            {{"mouse_scroll"}, L"FOV", 0.0f},
            {{"keyboard_shift"}, L"Faster", 0.0f},
            {{"mouse_left"}, L"Save photo", 0.0f},
            {{"keyboard_h"}, L"Hide HUD", 0.0f},
            {{"keyboard_escape"}, L"Back", 0.0f},
        };
    return {
        {{n.Pad("stick_l")}, L"Move", 0.0f},
        {{n.Pad("stick_r")}, L"Look", 0.0f},
        {{n.Pad(PAD_RT), n.Pad(PAD_LT)}, L"Up / down", 0.0f},
        {{n.Pad(PAD_LB), n.Pad(PAD_RB)}, L"Roll", 0.0f},
        {{n.Pad("dpad_vertical")}, L"FOV", 0.0f},
        {{n.Glyph(PROMPT_GLYPH_CONFIRM)}, L"Save photo", 0.0f},
        {{n.Pad(PAD_FACE_X)}, L"Hide HUD", 0.0f},
        {{n.Glyph(PROMPT_GLYPH_BACK)}, L"Back", 0.0f},
    };
}

std::vector<ControlHint> EditorHints(int32_t context, const HintNames& n, bool variant, bool style) {
    // Contexts 7 to 9 are variants of placing and share mode 2. The original context is still
    // needed below, where it decides the rotation hints.
    const int32_t mode = context >= 7 && context <= 9 ? 2 : context;
    const ControlHint select{{n.Glyph(PROMPT_GLYPH_CONFIRM)}, mode == 2 ? L"Place" : L"Select", 0.0f};
    const ControlHint back{{n.Glyph(PROMPT_GLYPH_BACK)}, mode == 2 ? L"Menu" : L"Back", 0.0f};
    std::vector<ControlHint> list;
    switch (mode) {
    case 0:
        list = {{{n.Glyph(PROMPT_GLYPH_UP_DOWN)}, L"Navigate", 0.0f}, select, back};
        AddCameraHints(list);
        break;
    case 1:
        list.push_back({{n.Glyph(PROMPT_GLYPH_LEFT_RIGHT)}, L"Module", 0.0f});
        if (variant) list.push_back({{n.Glyph(PROMPT_GLYPH_UP_DOWN)}, L"Variant", 0.0f});
        list.push_back(select);
        list.push_back(back);
        if (style) list.push_back({{n.Either(PROMPT_GLYPH_ERASE, "keyboard_x")}, L"Style", 0.0f});
        break;
    case 2:
        list = {{{n.Either("dpad", "keyboard_arrows")}, L"Move", 0.0f}, select, back};
        // Context 7 reads "Rotate horizontal", 8 "Rotate vertical" and 2 plain "Rotate"; context 9
        // has no rotation hint.
        if (context != 9) {
            const wchar_t* rotate = context == 7 ? L"Rotate horizontal" : context == 8 ? L"Rotate vertical" : L"Rotate";
            list.push_back({{n.Either(PROMPT_GLYPH_ERASE, "keyboard_space")}, rotate, 0.0f});
        }
        if (context == 7 || context == 8) list.push_back({{"keyboard_r"}, L"Rotation axis", 0.0f});
        list.push_back({{n.Either(PROMPT_GLYPH_TEXT_ENTRY, "keyboard_delete")}, L"Erase", 0.0f});
        list.push_back({{"keyboard_page_up", "keyboard_page_down"}, L"Height", 0.0f});
        // Variant and Style name keyboard keys for every family here, while mode 1 uses the
        // family's own glyphs.
        if (variant) list.push_back({{"keyboard_z", "keyboard_c"}, L"Variant", 0.0f});
        if (style) list.push_back({{"keyboard_x"}, L"Style", 0.0f});
        AddCameraHints(list);
        break;
    case 3:
        list = {{{n.Glyph(PROMPT_GLYPH_UP_DOWN)}, L"Navigate", 0.0f}, select, back};
        break;
    case 4:
        list = {{{n.Either("dpad", "keyboard_arrows")}, L"Navigate / change", 0.0f}, select, back};
        break;
    case 5:
        // The bare name "keyboard" lacks the underscore that GetHintIconAtlas looks for, so it is
        // looked up in the atlas of the current family, not always in the keyboard's.
        list = {{{"keyboard"}, L"Track name", 0.0f}, select, back};
        break;
    case 6:
        list = {{{n.Glyph(PROMPT_GLYPH_LEFT_RIGHT)}, L"Object", 0.0f},
                {{n.Glyph(PROMPT_GLYPH_UP_DOWN)}, L"Category", 0.0f},
                select,
                back,
                {{n.Either(PROMPT_GLYPH_ERASE, "keyboard_x")}, L"Search", 0.0f}};
        break;
    // An unknown context still gets the select and back hints.
    default:
        list = {select, back};
        break;
    }
    return list;
}

} // namespace

// A detected keyboard wins over GetPromptFamily. With a pad detected, the family from
// GetPromptFamily is used unless that is the keyboard, in which case the detected pad is shown.
int32_t GetHintFamily() {
    if (gDetectedPromptFamily == PROMPT_KEYBOARD) return PROMPT_KEYBOARD;
    const int32_t family = GetPromptFamily();
    return family != PROMPT_KEYBOARD ? family : gDetectedPromptFamily;
}

std::vector<ControlHint> BuildControlHints(int32_t context, int32_t family, bool variantAvailable,
                                           bool styleAvailable) {
    // Clamped because HintNames indexes its tables with the family.
    const HintNames names(std::clamp(family, 0, 3));
    if (context == -1) return PhotoModeHints(names);
    return EditorHints(context, names, variantAvailable, styleAvailable);
}

const PromptAtlas& GetHintIconAtlas(const std::string& icon, int32_t family) {
    // The prefix is nine characters long including the underscore, so "keyboard_w" matches and
    // "keyboard" alone does not.
    const bool keyboardKey = icon.size() > 8 && icon.compare(0, 9, "keyboard_") == 0;
    const bool mouse = icon.compare(0, 6, "mouse_") == 0;
    return gPromptAtlases[keyboardKey || mouse ? PROMPT_KEYBOARD : std::clamp(family, 0, 3)];
}

// The key table and the switch list the same nine controls in the same order, so they must be
// changed together. A control outside 0 to 8 gives an empty name, which makes
// DrawReplayControlHints draw nothing.
std::string GetReplayControlIconName(int32_t control, int32_t family) {
    static const char* const kKeys[9] = {"keyboard_space", "keyboard_arrow_left", "keyboard_arrow_right",
                                         "keyboard_s",     "keyboard_p",          "keyboard_c",
                                         "keyboard_escape", "keyboard_f",         "keyboard_h"};
    if (control < 0 || control > 8) return std::string();
    if (family == PROMPT_KEYBOARD) return kKeys[control];
    // The keyboard has returned by now, so the clamp starts at 1 and the pad table always has a
    // row to read.
    const HintNames n(std::clamp(family, 1, 3));
    switch (control) {
    case 0: return n.Glyph(PROMPT_GLYPH_CONFIRM);
    case 1: return n.Pad(PAD_LT);
    case 2: return n.Pad(PAD_RT);
    case 3: return n.Pad("dpad_up");
    case 4: return n.Pad(PAD_LB);
    case 5: return n.Pad(PAD_RB);
    case 6: return n.Glyph(PROMPT_GLYPH_BACK);
    case 7: return n.Pad(PAD_FACE_Y);
    default: return n.Pad(PAD_FACE_X);
    }
}

HINT_BAR_LAYOUT LayoutControlHints(const std::vector<HINT_MEASURE>& sizes, float aspectScale, bool photoMode) {
    HINT_BAR_LAYOUT layout;
    // A scale below 1 widens the space beyond 640 units: at 0.75 it is 853.3 wide, so the margin
    // is 106.7 on each side. `limit` is the full width less 24 at each end, 805.3 here, and
    // `right` is 722.7.
    const float marginX = std::max(0.0f, (640.0f / aspectScale - 640.0f) / 2.0f);
    const float limit = 2.0f * marginX + 640.0f - 48.0f;
    const float right = marginX + 640.0f - 24.0f;

    std::vector<int32_t> rowOf(sizes.size());
    std::vector<float> rowWidths;
    std::vector<float> widths(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Adds the icon slots, 6 before the label and 20 after the hint. Two icons and a label 50
        // wide take 52 + 6 + 50 + 20 = 128.
        widths[i] = kIconAdvance * float(sizes[i].iconCount) + 6.0f + sizes[i].labelWidth + 20.0f;
        // Starts a new row when the hint would pass the limit. At scale 1 the limit is 592, so
        // widths 300, 250 and 100 put the third on a second row, as 650 is too wide. A hint wider
        // than the limit still gets a row to itself.
        if (rowWidths.empty() || (rowWidths.back() > 0.0f && rowWidths.back() + widths[i] > limit))
            rowWidths.push_back(0.0f);
        rowWidths.back() += widths[i];
        rowOf[i] = int32_t(rowWidths.size()) - 1;
    }
    layout.rows = int32_t(rowWidths.size());
    for (float width : rowWidths) layout.widestRow = std::max(layout.widestRow, width);

    const float rows = float(layout.rows);
    // Rows are stacked up from 16 above the bottom, so more rows raise the top: two rows at scale
    // 1 give 480 - 16 - 64 = 400. A scale above 1 moves the bottom down.
    layout.top = std::max(0.0f, (480.0f * aspectScale - 480.0f) / 2.0f) + 480.0f - 16.0f - kRowPitch * rows;
    // The panel is sized for the widest row, with 8 of padding at each side and 4 above and below.
    // Photo mode centres it on x 320; other contexts align it to the right.
    layout.panelX = (photoMode ? 320.0f - layout.widestRow / 2.0f : right - layout.widestRow) - 8.0f;
    layout.panelY = layout.top - 4.0f;
    layout.panelWidth = layout.widestRow + 16.0f;
    layout.panelHeight = kRowPitch * rows + 8.0f;

    // Each row has its own pen, so a short row is centred or right-aligned by its own width and
    // not by the panel's.
    std::vector<float> pens(rowWidths.size());
    for (size_t r = 0; r < rowWidths.size(); ++r)
        pens[r] = photoMode ? 320.0f - rowWidths[r] / 2.0f : right - rowWidths[r];
    for (size_t i = 0; i < sizes.size(); ++i) {
        HINT_BAR_ITEM item;
        item.row = rowOf[i];
        item.x = pens[item.row];
        item.rowTop = layout.top + kRowPitch * float(item.row);
        item.labelX = item.x + kIconAdvance * float(sizes[i].iconCount) + 6.0f;
        // Centres the label on rowTop + 14, the middle of an icon drawn 24 high from rowTop + 2. A
        // label 16 high starts at rowTop + 6.
        item.labelY = item.rowTop + (28.0f - sizes[i].labelHeight) / 2.0f;
        layout.items.push_back(item);
        pens[item.row] += widths[i];
    }
    return layout;
}

// Returns the top of the first row, so a caller can keep other things above the bar; the panel
// itself begins 4 higher.
float DrawControlHints(int32_t context, bool variantAvailable, bool styleAvailable) {
    const int32_t family = GetHintFamily();
    std::vector<ControlHint> hints = BuildControlHints(context, family, variantAvailable, styleAvailable);
    // Stays alive until the function returns, so the labels are measured and drawn within the same
    // scope.
    const PromptTextScope text;
    std::vector<HINT_MEASURE> sizes;
    for (ControlHint& hint : hints) {
        HINT_MEASURE size{0, 0.0f, 0.0f};
        for (const std::string& icon : hint.icons)
            if (FindPromptIcon(GetHintIconAtlas(icon, family), icon)) ++size.iconCount;
        const PROMPT_MEASURE label = MeasurePromptLabel(hint.label);
        size.labelWidth = label.labelWidth;
        size.labelHeight = label.labelHeight;
        hint.width = kIconAdvance * float(size.iconCount) + 6.0f + size.labelWidth + 20.0f;
        sizes.push_back(size);
    }
    // The items come back in the order of `sizes`, one per hint, so the drawing loop can use one
    // index for both.
    const HINT_BAR_LAYOUT layout = LayoutControlHints(sizes, gAspectScale, context == -1);
    gMenuServices.DrawBox(0, layout.panelX, layout.panelY, layout.panelWidth, layout.panelHeight, 34.0f, 0.0f);
    for (size_t i = 0; i < hints.size(); ++i) {
        const HINT_BAR_ITEM& item = layout.items[i];
        float x = item.x;
        for (const std::string& name : hints[i].icons) {
            const PromptAtlas& atlas = GetHintIconAtlas(name, family);
            const PROMPT_ICON_RECT* icon = FindPromptIcon(atlas, name);
            // A missing icon takes no slot, just as it wasn't counted while measuring.
            if (!icon) continue;
            // Scales to a height of 24 and keeps the proportions, then centres the icon in its
            // cell: 32 by 64 becomes 12 wide and starts 6 in. A wide icon spills over both sides
            // of the cell by the same amount.
            const float width = kIconCell * icon->width / icon->height;
            DrawAtlasIcon(atlas, *icon, x + (kIconCell - width) / 2.0f, item.rowTop + 2.0f, width, kIconCell);
            x += kIconAdvance;
        }
        gMenuServices.DrawText(item.labelX, item.labelY, 0xFFFFFFFFu, hints[i].label, 0, 0.0f);
    }
    return layout.top;
}

void DrawReplayControlHints(int32_t control, float centreX, float top) {
    const int32_t family = GetHintFamily();
    const std::string name = GetReplayControlIconName(control, family);
    if (name.empty()) return;
    // The name was built for this same family, so its atlas can be used directly, without the
    // prefix test of GetHintIconAtlas.
    const PromptAtlas& atlas = gPromptAtlases[family];
    const PROMPT_ICON_RECT* icon = FindPromptIcon(atlas, name);
    if (!icon) return;
    // Scales to a height of 22 and centres on centreX: a 64 by 32 icon becomes 44 wide and starts
    // 22 to the left.
    const float width = 22.0f * icon->width / icon->height;
    DrawAtlasIcon(atlas, *icon, centreX - width / 2.0f, top, width, 22.0f);
}
