/*
 * Decides each frame whether button hints are due for the menu page or the race results, then
 * places and draws them. DrawMenuPromptBar advances gPromptBarShown, builds the prompts, measures
 * them and passes both lists to LayoutPromptBar, whose positions it draws as panel, icons and
 * labels. gPromptBarShown carries the slide from frame to frame, and each path that hides the bar
 * for want of a page or font sets it to 0, so the next appearance over a race slides in from the
 * start. LayoutPromptBar and AdvancePromptSlide work on their arguments alone.
 */
#include "app/prompt_bar.h"

#include <algorithm>

#include "app/desktop_settings.h"
#include "app/input.h"
#include "app/menu_prompts.h"
#include "app/prompt_atlas.h"
#include "app/prompt_text_scope.h"
#include "editor/editor_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/draw_list.h"

float gPromptBarShown = 0.0f;

namespace {

constexpr float kRowPitch = 30.0f;
constexpr float kGlyphCell = 24.0f;
constexpr float kItemExtra = 46.0f;   // the glyph cell, the gap and the space after the label
constexpr float kLabelOffset = 30.0f;

// Two null pointers do not count as a match, so having no current page never equals a page that
// was not registered.
bool IsPage(const MENU_PAGE* page, const MENU_PAGE* known) { return page && known && page == known; }
bool Holds(bool (*predicate)()) { return predicate && predicate(); }

} // namespace

// sizes must hold one entry per prompt, in the same order.
PROMPT_BAR_LAYOUT LayoutPromptBar(const std::vector<MenuPrompt>& prompts, const std::vector<PROMPT_MEASURE>& sizes,
                                  float aspectScale, bool narrow, bool raceRunning, float shown) {
    PROMPT_BAR_LAYOUT layout;
    // At aspect scale 1 the margin is 0 and right is 624. At 0.75 the canvas is 853.3 wide, the
    // margin 106.7 and right 730.7; bottom stays 466, since the height grows only for scales above
    // 1.
    const float marginX = std::max(0.0f, (640.0f / aspectScale - 640.0f) / 2.0f);
    layout.right = marginX + 640.0f - 16.0f;
    layout.bottom = std::max(0.0f, (480.0f * aspectScale - 480.0f) / 2.0f) + 480.0f - 14.0f;
    const float limit = narrow ? 220.0f : std::min(2.0f * marginX + 640.0f - 40.0f, 600.0f);

    // Rows, left to right: a new row when the next item would pass the limit.
    std::vector<int32_t> rowOf(prompts.size());
    std::vector<float> rowWidths;
    for (size_t i = 0; i < prompts.size(); ++i) {
        const float width = sizes[i].labelWidth + kItemExtra;
        // With limit 220 and labels 60, 70 and 40 wide, the items take 106, 116 and 86: 106 + 116
        // passes the limit, so the rows are 106 and 202. An item wider than the limit still gets a
        // row to itself.
        if (rowWidths.empty() || (rowWidths.back() > 0.0f && rowWidths.back() + width > limit)) rowWidths.push_back(0.0f);
        rowWidths.back() += width;
        rowOf[i] = int32_t(rowWidths.size()) - 1;
    }
    layout.rows = int32_t(rowWidths.size());
    for (float width : rowWidths) layout.widestRow = std::max(layout.widestRow, width);

    const float rows = float(layout.rows);
    layout.top = layout.bottom - kRowPitch * rows;
    // An eased curve, flat at both ends: shown 0.5 leaves half the way, 27 units for one row. At
    // shown 0 the top lies 24 below layout.bottom, which puts even the panel's edge past the
    // canvas, 14 below bottom.
    if (raceRunning) layout.top += (kRowPitch * rows + 24.0f) * (1.0f - (3.0f - 2.0f * shown) * shown * shown);
    layout.panelX = layout.right - layout.widestRow - 8.0f;
    layout.panelY = layout.top - 4.0f;
    layout.panelWidth = layout.widestRow + 12.0f;
    layout.panelHeight = kRowPitch * rows + 8.0f;

    std::vector<float> pens(rowWidths.size());
    // Each row gets its own pen, starting so that its last item ends at layout.right.
    for (size_t r = 0; r < rowWidths.size(); ++r) pens[r] = layout.right - rowWidths[r];
    for (size_t i = 0; i < prompts.size(); ++i) {
        const int32_t row = rowOf[i];
        PROMPT_BAR_ITEM item;
        item.glyph = prompts[i].glyph;
        item.label = prompts[i].label;
        item.row = row;
        item.cellX = pens[row];
        item.rowTop = layout.top + kRowPitch * float(row);
        item.labelX = item.cellX + kLabelOffset;
        item.labelY = item.rowTop + (28.0f - sizes[i].labelHeight) / 2.0f;
        layout.items.push_back(item);
        pens[row] += sizes[i].labelWidth + kItemExtra;
    }
    return layout;
}

// A frame of 0.05 s moves the bar by 0.25. A negative frame time counts as 0, so it cannot reverse
// the slide.
float AdvancePromptSlide(float shown, bool raceRunning, float frameDt, bool slidingOut) {
    if (!raceRunning) return 0.0f;
    const float step = std::max(frameDt, 0.0f) / PROMPT_SLIDE_SECONDS;
    return std::clamp(shown + (slidingOut ? -step : step), 0.0f, 1.0f);
}

void DrawMenuPromptBar(const MENU_STATE* menu, bool raceRunning) {
    const MENU_PROMPT_SOURCES& s = gMenuPromptSources;
    const MENU_PAGE* page = menu ? menu->currentPage : nullptr;
    // The split-screen set-up and the editor's menu draw their own.
    if (IsPage(page, s.splitSetupPage) || IsPage(page, s.editorMenuPage)) {
        gPromptBarShown = 0.0f;
        return;
    }
    const bool results = raceRunning &&
                         (gSession.gameMode == GAME_MODE_CHAMPIONSHIP || Holds(s.IsSplitChampionshipRaceOver)) &&
                         gChampionship.raceEndState == 4;
    // A non-null page implies a non-null menu, which the reads through menu below rely on.
    const bool pageShown = page && menu->slideState != MENU_SLIDE_OPEN;
    if (!gMenuFont || !(results || pageShown)) {
        gPromptBarShown = 0.0f;
        return;
    }
    // Results take precedence over a page. A page that slides out with another one requested keeps
    // the bar up, so it does not dip between pages.
    const bool slidingOut = results ? Holds(s.IsRaceEndTallyFinished)
                                    : menu->slideState == MENU_SLIDE_OUT && !menu->requestedPage;
    gPromptBarShown = AdvancePromptSlide(gPromptBarShown, raceRunning, gRaceFrameDt, slidingOut);

    int32_t family = GetPromptFamily();
    // Settled before the prompts are built, because both they and the icon names depend on the
    // family.
    if (gRebindAction >= 0 && gPromptStyle == 0) family = PROMPT_KEYBOARD;
    static const wchar_t kContinue[] = L"Continue";
    const std::vector<MenuPrompt> prompts =
        results ? std::vector<MenuPrompt>{{PROMPT_GLYPH_CONFIRM, kContinue}} : BuildMenuPrompts(*menu, family);
    if (prompts.empty()) return;

    // Must come before measuring and live through drawing, so that labels are drawn at the scale
    // they were measured at.
    const PromptTextScope text;
    std::vector<PROMPT_MEASURE> sizes;
    for (const MenuPrompt& prompt : prompts) sizes.push_back(MeasurePromptLabel(prompt.label));
    const PROMPT_BAR_LAYOUT layout = LayoutPromptBar(prompts, sizes, gAspectScale,
                                                     IsPage(page, s.narrowWaitingRoomPage), raceRunning,
                                                     gPromptBarShown);
    gMenuServices.DrawBox(0, layout.panelX, layout.panelY, layout.panelWidth, layout.panelHeight, 34.0f, 0.0f);
    const PromptAtlas& atlas = gPromptAtlases[family];
    for (const PROMPT_BAR_ITEM& item : layout.items) {
        // at() throws for an unknown name, so the family's atlas has to be loaded before the bar
        // is drawn.
        const PROMPT_ICON_RECT& icon = atlas.icons.at(GetPromptIconName(family, item.glyph));
        // The height is fixed and the width follows the icon's shape: 64 x 128 texels become 12 x
        // 24, moved 6 right to sit centred in the cell.
        const float width = kGlyphCell * icon.width / icon.height;
        DrawAtlasIcon(atlas, icon, item.cellX + (kGlyphCell - width) / 2.0f, item.rowTop + 2.0f, width, kGlyphCell);
        gMenuServices.DrawText(item.labelX, item.labelY, 0xFFFFFFFFu, item.label, 0, 0.0f);
    }
}
