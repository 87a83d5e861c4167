/*
 * Draws the editor's panels, text and carousels on a 640 x 480 canvas from the gEditor globals,
 * once per call of DrawEditorUi. That function publishes the title, picks one panel by mode, then
 * lays the menu bar, placement status, hints and status line over it. VisibleEditorCanvas gives
 * the visible edges and EditorModePanel turns them into the panel rectangle that the drawing
 * helpers share. Text goes through DrawEditorText, apart from the arrowed values in the track
 * settings. Drawers that change the global draw state save it first and put it back afterwards.
 */
#include "editor/editor_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "editor/draft_slots.h"
#include "editor/editor_modes.h"
#include "editor/editor_frame.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/module_catalogue.h"
#include "editor/track_geometry.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "render/draw_list.h"

namespace ks_editor {

namespace {

constexpr const wchar_t* kPaletteCategoryNames[kObjectPaletteCategories] = {L"Pickups", L"Game objects", L"Models",
                                                                           L"Effects"};
constexpr const wchar_t* kExportStages[9] = {L"Validating circuit",     L"Building modules", L"Optimizing collisions",
                                             L"Writing world",          L"Writing collision mesh",
                                             L"Writing navigation",     L"Writing pickups",  L"Copying textures",
                                             L"Finishing export"};

// Turns each byte into one wide character, so a multi-byte UTF-8 sequence comes out as several
// characters. Reading through unsigned char keeps bytes of 0x80 and above from sign-extending into
// huge values.
std::wstring Widen(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(wchar_t(c));
    return out;
}

std::wstring Capitalised(std::wstring text)
{
    if (!text.empty()) text[0] = wchar_t(std::towupper(text[0]));
    return text;
}

float Smooth(float p) { return (3.0f - 2.0f * p) * p * p; }

// Flips each time gEditorClock advances by 0.5: 0.3 gives floor(0.6) = 0, shown, and 0.7 gives
// floor(1.4) = 1, hidden.
bool BlinkOn() { return int64_t(std::floor(2.0f * gEditorClock)) % 2 == 0; }

// A category with a single style has the same default module in both fields, so differing defaults
// are the test for two styles.
bool HasTwoStyles(int32_t category)
{
    if (category < 0 || category >= kModuleCategoryCount) return false;
    return kModuleCategories[category].firstStyleDefault != kModuleCategories[category].secondStyleDefault;
}

std::wstring CategoryName(int32_t category)
{
    if (category < 0 || category >= kModuleCategoryCount) return {};
    return Capitalised(Widen(kModuleCategories[category].name));
}

void DrawPanelBox(float x, float y, float w, float h)
{
    gMenuServices.DrawBox(0, x, y, w, h, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
}

void DrawModuleCarousel(const EditorPanel& p, float hp)
{
    const float c = gEditorPaletteScroll;
    // k0 is the slot nearest the scroll position. Slots further than 1.4 away are dropped, so at
    // scroll 3.3 slots 2, 3 and 4 are drawn, with distances 1.3, 0.3 and 0.7.
    const int32_t k0 = int32_t(std::floor(c + 0.5f));
    for (int j = -2; j <= 2; ++j) {
        const int32_t k = k0 + j;
        const float d = std::fabs(float(k) - c);
        if (d > 1.4f) continue;
        // The scroll position may go below zero or past the last category. The % operator keeps
        // the sign of k, so the count is added and the remainder taken again to land in range.
        const int32_t category = ((k % kModuleCategoryCount) + kModuleCategoryCount) % kModuleCategoryCount;
        EditorCell cell;
        // The current category shows the module the user has chosen; its neighbours show their
        // first style's default.
        cell.module = category == gEditorCategory ? gEditorModule : kModuleCategories[category].firstStyleDefault;
        if (!IsThemeModule(cell.module)) continue;   // a module the theme lacks has no picture
        std::vector<Face> faces;
        try {
            faces = BuildModuleFaces(gEditorAssets, cell, 0, 0, false, false);
        } catch (const std::exception&) {
            continue;   // a module the theme lacks has no picture
        }
        // The picture shrinks from full size at the centre to half size one slot away and stays at
        // half beyond that. Neighbouring centres are 0.28 panel widths apart, so with the scroll
        // at 3 slot 4 is centred at 0.78 of the width.
        const float s = 1.0f - std::min(d, 1.0f) * 0.5f;
        const float bw = 0.4f * p.width * s, bh = (hp - 76.0f) * s;
        const float cx = ((float(k) - c) * 0.28f + 0.5f) * p.width + p.x, cy = 0.53f * hp + p.top;
        DrawFacePreview(cx - bw / 2, cy - bh / 2, bw, bh, {}, std::move(faces));
    }
}

void DrawObjectCarousel(const EditorPanel& p, float hp, const std::vector<int32_t>& list)
{
    const int32_t n = int32_t(list.size());
    if (n == 0) return;
    const float c = gEditorPaletteScroll;
    const int32_t k0 = int32_t(std::floor(c + 0.5f));
    for (int j = -2; j <= 2; ++j) {
        // With one entry the wrap below would map all five slots to it and show copies beside the
        // centre one.
        if (n == 1 && j != 0) continue;
        const int32_t k = k0 + j;
        const float d = std::fabs(float(k) - c);
        if (d > 1.4f) continue;
        // Wraps in both directions, as in the module carousel: with five entries, k = -1 gives (-1
        // + 5) % 5 = 4, the last one.
        const int32_t element = ((k % n) + n) % n;
        const Decoration& entry = gEditorPalette.at(size_t(list[size_t(element)]));
        std::vector<Face> bounds, faces;
        try {
            faces = GetDecorationFaces(entry, true);
            // The framing comes from the unanimated pose, so the picture keeps its scale and
            // centre while the animated faces move. If either build throws, the entry is skipped.
            bounds = GetDecorationFaces(entry, false);
        } catch (const std::exception&) {
            continue;
        }
        const float s = 1.0f - std::min(d, 1.0f) * 0.5f;
        const float bw = 0.4f * p.width * s, bh = (hp - 76.0f) * s;
        const float cx = ((float(k) - c) * 0.28f + 0.5f) * p.width + p.x, cy = 0.53f * hp + p.top;
        DrawFacePreview(cx - bw / 2, cy - bh / 2, bw, bh, bounds, std::move(faces));
    }
}

void DrawCarousel(const EditorPanel& p)
{
    const float hp = p.height;
    // The panel is flat, so it is drawn blended and without depth testing; the saved state is put
    // back at the end for whatever is drawn next.
    const DrawState saved = gDrawState;
    gDrawState.blendEnable = 1;
    gDrawState.depthTest = 0;
    DrawPanelBox(p.x, p.top, p.width, hp);
    const float mid = p.x + p.width / 2, inner = p.width - 40.0f;
    if (gEditorMode == ModulePalette) {
        DrawEditorText(CategoryName(gEditorCategory).c_str(), kEditorTextColour, mid, p.top + 12, inner, TEXT_CENTRE);
        DrawModuleCarousel(p, hp);
        const std::wstring count = FormatVariantLabel();
        if (!count.empty()) DrawEditorText(count.c_str(), kEditorTextColour, mid, p.top + hp - 28, inner, TEXT_CENTRE);
    } else {
        // Clamped because the value indexes both the palette lists and the category names.
        const int32_t category = std::clamp(gEditorPaletteCategory, 0, kObjectPaletteCategories - 1);
        const std::vector<int32_t>& list = gEditorPaletteLists[category];
        // GetSelectedPaletteEntry is called only in the other branch, where the list is known to
        // have an entry.
        if (list.empty()) {
            DrawEditorText(L"No matching objects", kEditorTextColour, mid, p.top + 12, inner, TEXT_CENTRE);
        } else {
            const Decoration& entry = GetSelectedPaletteEntry();
            DrawEditorText(Capitalised(Widen(entry.name)).c_str(), kEditorTextColour, mid, p.top + 12, inner,
                           TEXT_CENTRE);
            const wchar_t* kind = entry.liveType < 0 ? L"Static model"
                                  : entry.category == 3 ? L"Game effect"
                                                        : L"Game object";
            DrawEditorText(kind, kEditorTextColour, mid, p.top + 34, inner, TEXT_CENTRE);
            DrawObjectCarousel(p, hp, list);
        }
        wchar_t count[96];
        // The row is stored from zero and shown from one; an empty list reads 0 / 0.
        std::swprintf(count, 96, L"%ls   %d / %d%ls", kPaletteCategoryNames[category],
                      list.empty() ? 0 : gEditorPaletteRow + 1, int(list.size()),
                      category == 3 ? L"   Effect marker" : L"");
        DrawEditorText(count, kEditorTextColour, mid, p.top + hp - 48, inner, TEXT_CENTRE);
        const std::wstring search =
            L"Search: " + Widen(gEditorSearchText) + (gEditorSearchActive && BlinkOn() ? L"_" : L"");
        DrawEditorText(search.c_str(), gEditorSearchActive ? kEditorStatusColour : kEditorTextColour, p.x + 24,
                       p.top + hp - 26, p.width - 48, 0);
    }
    gDrawState = saved;
}

void DrawTrackSettings(const EditorPanel& p)
{
    DrawPanelBox(p.x, p.top, p.width, 138);
    static const wchar_t* const kRows[4] = {L"Width", L"Height", L"Shift horizontal", L"Shift vertical"};
    for (int j = 0; j < 4; ++j) {
        DrawDialogRow(p, j, kRows[j]);
        wchar_t value[16];
        // Rows 0 and 1 show the current grid size. Rows 2 and 3 are actions without a value, so
        // they show a fixed word between the arrows.
        if (j == 0) std::swprintf(value, 16, L"%d", gEditorTrack.width);
        else if (j == 1) std::swprintf(value, 16, L"%d", gEditorTrack.height);
        else std::wcscpy(value, L"Move");
        gMenuServices.DrawValueWithArrows(gEditorDialogRow == j, kEditorTextColour, p.x + 250, p.top + 5 + 20.0f * j,
                                          value, p.width - 280);
    }
    // Back is row 4 but sits at 105, not at the 85 that the 20-unit spacing would give, which
    // leaves a blank line above it.
    DrawEditorText(L"Back", gEditorDialogRow == 4 ? kEditorHighlightColour : kEditorTextColour, p.x + 24, p.top + 105,
                   p.width - 48, 0);
}

void DrawExportProgress(const EditorPanel& p)
{
    DrawPanelBox(p.x, p.top, 300, 220);
    // Read once so that the label and the bar agree even if the stage advances meanwhile, and
    // clamped to the nine names.
    const int32_t stage = std::clamp(gEditorExportStage.load(), 0, 8);
    DrawEditorText(gEditorExportDone ? L"Export complete" : kExportStages[stage], kEditorRowColour, p.x + 24,
                   p.top + 24, 252, 0);
    // Stage 0 shows 10 and stage 8 shows 90, so the bar reaches 100 only once the export is done.
    DrawValueBar(gEditorExportDone ? 100.0f : float(stage + 1) * 10.0f, p.x + 24, p.top + 80, 252, 20);
    DrawEditorText(gEditorExportDone ? L"Available in the track list" : L"Preparing your track...",
                   kEditorFooterColour, p.x + 24, p.top + 130, 252, 0);
}

void DrawDialog(const EditorPanel& p)
{
    switch (gEditorMode) {
    case SaveDialog: {
        DrawPanelBox(p.x, p.top, p.width, 150);
        const std::wstring name = L"Name: " + Widen(gEditorNameText) + (gEditorNameEditActive && BlinkOn() ? L"_" : L"");
        DrawDialogRow(p, 0, name.c_str());
        DrawDialogRow(p, 1, L"Save track");
        DrawDialogRow(p, 2, L"Cancel");
        break;
    }
    case LoadDialog: {
        DrawPanelBox(p.x, p.top, p.width, p.height);
        if (gEditorDraftLabels.empty()) {
            DrawDialogRow(p, 0, L"No saved tracks");
            break;
        }
        // Eleven labels fit. The list starts to scroll at row 11 and keeps the selected label on
        // the bottom line: row 12 gives first = 2 and shows rows 2 to 12.
        const int32_t first = gEditorDialogRow >= 11 ? gEditorDialogRow - 10 : 0;
        for (int32_t i = first; i < int32_t(gEditorDraftLabels.size()) && i < first + 11; ++i) {
            const uint32_t colour = i == gEditorDialogRow ? kEditorHighlightColour : kEditorRowColour;
            // Placed relative to the first visible label, which is why DrawDialogRow, placing by
            // absolute index, is not used here.
            DrawEditorText(gEditorDraftLabels[size_t(i)].c_str(), colour, p.x + 24, p.top + 5 + 20.0f * float(i - first),
                           p.width - 48, 0);
        }
        break;
    }
    case NewDialog:
        DrawPanelBox(p.x, p.top, p.width, 175);
        DrawDialogRow(p, 0, L"New empty track");
        DrawDialogRow(p, 1, L"New starter circuit");
        DrawDialogRow(p, 2, L"Cancel");
        break;
    case LeaveDialog:
        DrawPanelBox(p.x, p.top, p.width, 175);
        DrawDialogRow(p, 0, L"Keep editing");
        DrawDialogRow(p, 1, L"Save and return to Main Menu");
        DrawDialogRow(p, 2, L"Return without saving");
        break;
    case ReplaceDialog:
        DrawPanelBox(p.x, p.top, p.width, 175);
        DrawDialogRow(p, 0, L"Keep current draft");
        DrawDialogRow(p, 1, L"Replace current draft");
        break;
    // The menu and placement modes have no dialog, so nothing is drawn for them.
    default: break;
    }
}

void DrawMenuBar(MENU_STATE* menu, const EditorCanvas& v)
{
    const float q = gEditorMenuBarSlide;
    if (q <= 0.0f) return;
    const float e = Smooth(q);
    // Fully hidden, the box starts 212 units left of the visible edge; being 208 wide, it ends 4
    // units outside. Fully open, it starts 24 units inside.
    const float x = v.left + 24.0f - (1.0f - e) * 236.0f;
    DrawPanelBox(x, v.top + 114, 208, 178);
    // Falls back to the editor's own page so the highlighted row can still be found without a menu
    // or a current page.
    const MENU_PAGE* page = menu && menu->currentPage ? menu->currentPage : &gEditorMenuPage;
    for (int row = 0; row < kEditorMenuBarRows; ++row)
        DrawEditorText(gEditorMenuBarLabels[row], row == page->cursor ? kEditorHighlightColour : kEditorTextColour,
                       x + 20, v.top + 119 + 20.0f * float(row), 168, 0);
}

void DrawStatusBox(const EditorCanvas& v)
{
    if (gEditorMode != PlaceModules && gEditorMode != PlaceObjects) return;
    const std::wstring second = gEditorMode == PlaceModules ? FormatVariantLabel() : std::wstring();
    // The box grows from 38 to 58 units when there is a second line, which only module placement
    // can supply.
    DrawPanelBox(v.left + 24, v.top + 98, 340, second.empty() ? 38 : 58);
    std::wstring first;
    if (gEditorMode == PlaceModules) {
        first = CategoryName(gEditorCategory);
    } else {
        const int32_t category = std::clamp(gEditorPaletteCategory, 0, kObjectPaletteCategories - 1);
        if (!gEditorPaletteLists[category].empty()) first = Widen(GetSelectedPaletteEntry().name);
    }
    DrawEditorText(first.c_str(), kEditorStatusColour, v.left + 40, v.top + 103, 308, 0);
    if (!second.empty()) DrawEditorText(second.c_str(), kEditorTextColour, v.left + 40, v.top + 123, 308, 0);
}

} // namespace

EditorCanvas VisibleEditorCanvas()
{
    // Only one margin can be above zero. A gAspectScale of 0.75 gives 640 / 0.75 = 853.3, so 106.7
    // extra units on the left and right; 1.25 gives 600, so 60 extra units at the top and bottom.
    const float mx = std::max(0.0f, (640.0f / gAspectScale - 640.0f) / 2.0f);
    const float my = std::max(0.0f, (480.0f * gAspectScale - 480.0f) / 2.0f);
    return {-mx, 640.0f + mx, -my, 480.0f + my};
}

EditorPanel EditorModePanel()
{
    const EditorCanvas v = VisibleEditorCanvas();
    const float y0 = v.top + 98.0f, h = v.bottom - y0;
    EditorPanel p{};
    const int32_t mode = gEditorMode;
    if (mode == ModulePalette || mode == ObjectPalette) {
        p.x = v.left + 24.0f;
        p.width = v.right - v.left - 48.0f;
    } else {
        // Palettes span the visible width less 24 units a side. Other panels are capped at a fixed
        // width and centred on x = 320, so they stay in the middle whatever the window's shape.
        p.width = std::min(v.right - v.left - 48.0f, mode == TrackSettings ? 360.0f : mode == ExportProgress ? 300.0f : 420.0f);
        p.x = 320.0f - p.width / 2.0f;
    }
    p.top = y0;
    // At slide 0 the top is y0 + h + 32, which is 32 units below the visible bottom; at slide 1 it
    // rests at y0. On a plain 4:3 canvas y0 is 98 and the panel height is 480 - 98 - 96 = 286.
    if (mode == ModulePalette || mode == ObjectPalette || mode == TrackSettings)
        p.top = y0 + (h + 32.0f) * (1.0f - Smooth(gEditorPanelSlide));
    p.height = h - 96.0f;
    return p;
}

void CreateEditorMenuBar(MENU_STATE*, MENU_PAGE*)
{
    ScanTrackDrafts();
    // The order matters, because DrawMenuBar highlights the label whose index equals the page's
    // cursor.
    static constexpr const wchar_t* kLabels[kEditorMenuBarRows] = {L"Modules", L"Objects", L"Adjust", L"Save",
                                                                   L"New",     L"Load",    L"Export", L"Quit"};
    for (int row = 0; row < kEditorMenuBarRows; ++row) {
        std::wcsncpy(gEditorMenuBarLabels[row], kLabels[row], 127);
        // wcsncpy adds no terminator when the text fills the 127 characters, so the last one is
        // set by hand.
        gEditorMenuBarLabels[row][127] = 0;
        AddMenuRowText(gEditorMenuBarLabels[row], ROW_SELECTABLE | ROW_ENABLED);
    }
}

void DrawEditorText(const wchar_t* text, uint32_t colour, float x, float y, float width, int32_t flags)
{
    // The menu font is shared, so its scale is set to 1 for this line and then restored; without
    // that, text drawn later would change size. The font may be null, in which case the scale is
    // left alone. TEXT_FIT is added to whatever flags the caller passes.
    float scaleX = 1.0f, scaleY = 1.0f;
    if (gMenuFont) {
        scaleX = gMenuFont->scaleX;
        scaleY = gMenuFont->scaleY;
        gMenuFont->scaleX = gMenuFont->scaleY = 1.0f;
    }
    gMenuServices.ResetTextDrawState();
    gMenuServices.DrawText(x, y, colour, text, uint32_t(flags) | TEXT_FIT, width);
    if (gMenuFont) {
        gMenuFont->scaleX = scaleX;
        gMenuFont->scaleY = scaleY;
    }
}

void DrawDialogRow(const EditorPanel& panel, int32_t index, const wchar_t* text)
{
    DrawEditorText(text, index == gEditorDialogRow ? kEditorHighlightColour : kEditorRowColour, panel.x + 24,
                   panel.top + 5 + 20.0f * float(index), panel.width - 48, TEXT_FIT);
}

std::wstring FormatVariantLabel()
{
    const std::vector<int32_t> chain = GetActiveVariants(gEditorCategory);
    const int n = int(chain.size());
    const auto it = std::find(chain.begin(), chain.end(), gEditorModule);
    // Position counted from one, or 0 when the current module is not among the active variants.
    // The third of four in a second style reads "Variant 3 / 4   Style 2 / 2".
    const int i = it == chain.end() ? 0 : int(it - chain.begin()) + 1;
    const int s = IsSecondStyleModule(gEditorCategory, gEditorModule) ? 2 : 1;
    const bool twoStyles = HasTwoStyles(gEditorCategory);
    // Zero-filled, so a category with a single style and fewer than two variants returns an empty
    // string, which callers take as no label.
    wchar_t text[80] = {};
    if (n >= 2) {
        if (twoStyles) std::swprintf(text, 80, L"Variant %d / %d   Style %d / 2", i, n, s);
        else std::swprintf(text, 80, L"Variant %d / %d", i, n);
    } else if (twoStyles) {
        std::swprintf(text, 80, L"Style %d / 2", s);
    }
    return text;
}

const wchar_t* EditorModeTitle(int32_t mode)
{
    switch (mode) {
    case ModulePalette: return L"Modules";
    case ObjectPalette: return L"Objects";
    case TrackSettings: return L"Track Settings";
    case SaveDialog: return L"Save Track";
    case LoadDialog: return L"Load Track";
    case NewDialog: return L"New Track";
    case ExportProgress: return L"Export Track";
    case LeaveDialog: return L"Leave Editor";
    case ReplaceDialog: return L"Replace Track";
    default: return L"Track Editor";
    }
}

int32_t EditorHintContext()
{
    switch (gEditorMode) {
    case Menu: return 0;
    case ObjectPalette: return 6;
    case ModulePalette: return 1;
    case PlaceModules: return 2;
    case PlaceObjects: {
        const int32_t category = std::clamp(gEditorPaletteCategory, 0, kObjectPaletteCategories - 1);
        if (!gEditorPaletteLists[category].empty()) {
            const int32_t live = GetSelectedPaletteEntry().liveType;
            // These two live types have their own hint context, which takes precedence over the
            // choice by rotation axis below.
            if (live == 30 || live == 50) return 9;
        }
        return gEditorRotateVertical ? 8 : 7;
    }
    case TrackSettings: return 4;
    case SaveDialog:
        if (gEditorNameEditActive) return 5;
        return 3;
    default: return 3;
    }
}

bool EditorVariantsAvailable()
{
    if (gEditorMode != PlaceModules && gEditorMode != ModulePalette && gEditorMode != ObjectPalette) return false;
    return GetActiveVariants(gEditorCategory).size() >= 2;
}

bool EditorStylesAvailable()
{
    if (gEditorMode != PlaceModules && gEditorMode != ModulePalette && gEditorMode != ObjectPalette) return false;
    return HasTwoStyles(gEditorCategory);
}

void DrawEditorUi(MENU_STATE* menu, MENU_PAGE*)
{
    // The draw state, transform and aspect flag are globals shared with other drawers. They are
    // saved before anything is drawn and restored at the end, so a new early return between the
    // two would leak them.
    const DrawState savedState = gDrawState;
    float savedTransform[3];
    std::copy(gUiTransform, gUiTransform + 3, savedTransform);
    const uint8_t savedAspect = gForceUiAspect;
    gForceUiAspect = 1;

    std::wcsncpy(gPublishedTitle, EditorModeTitle(gEditorMode), 255);
    gPublishedTitle[255] = 0;
    gTitlePublished = 1;
    if (menu) menu->title = gPublishedTitle;

    const EditorCanvas v = VisibleEditorCanvas();
    const EditorPanel panel = EditorModePanel();
    switch (gEditorMode) {
    case ModulePalette:
    case ObjectPalette: DrawCarousel(panel); break;
    case TrackSettings: DrawTrackSettings(panel); break;
    case ExportProgress: DrawExportProgress(panel); break;
    default: DrawDialog(panel); break;
    }
    DrawMenuBar(menu, v);
    DrawStatusBox(v);
    // Drawn before the status line because the returned top edge is what positions that line.
    const float hintTop = DrawControlHints(EditorHintContext(), EditorVariantsAvailable(), EditorStylesAvailable());
    // The status line sits one line above the hint bar: commands and failed
    // exports say why here.
    if (!gEditorStatus.empty())
        DrawEditorText(gEditorStatus.c_str(), kEditorStatusColour, v.left + 24, hintTop - 24, v.right - v.left - 48, 0);

    gDrawState = savedState;
    gBlendPreset = 0;
    std::copy(savedTransform, savedTransform + 3, gUiTransform);
    gForceUiAspect = savedAspect;
}

} // namespace ks_editor
