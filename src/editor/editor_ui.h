// The editor's two-dimensional interface, drawn by the editor page's draw
// callback over the editor view: the menu bar, the module and object
// carousels, the track settings panel, the dialogs, the export progress
// panel, the placement status box, the status line and the control hints.
// Nothing here changes editor state.
#pragma once
#include <cstdint>
#include <string>

struct MENU_STATE;
struct MENU_PAGE;

namespace ks_editor {

// Text colours (ARGB).
constexpr uint32_t kEditorTextColour = 0xFFEBEBEBu;
constexpr uint32_t kEditorHighlightColour = 0xFFEB7D20u;
constexpr uint32_t kEditorRowColour = 0xFFFFFFFFu;
constexpr uint32_t kEditorStatusColour = 0xFFEBEB10u;
constexpr uint32_t kEditorFooterColour = 0xFFEEEEEEu;

// The part of the 640 x 480 canvas the window shows (wider or taller than
// the canvas when the window's aspect differs from 4:3).
struct EditorCanvas {
    float left, right, top, bottom;
};
EditorCanvas VisibleEditorCanvas();

// A panel's rectangle on the canvas.
struct EditorPanel {
    float x, top, width, height;
};
// The panel of the current mode (its top slid for modes 2, 4 and 5).
EditorPanel EditorModePanel();

// The page's create callback: rescans the drafts and adds the eight
// menu-bar labels as rows.
void CreateEditorMenuBar(MENU_STATE* menu, MENU_PAGE* page);
// One line of text at scale 1, fitted to `width`.
void DrawEditorText(const wchar_t* text, uint32_t colour, float x, float y, float width, int32_t flags);
// Row `index` of a dialog panel, highlighted when it is gEditorDialogRow.
void DrawDialogRow(const EditorPanel& panel, int32_t index, const wchar_t* text);
// "Variant i / n", "Variant i / n   Style s / 2", "Style s / 2" or "".
std::wstring FormatVariantLabel();
// The title of a mode: "Modules", "Objects", ... "Track Editor".
const wchar_t* EditorModeTitle(int32_t mode);
// The hint bar's context for the current mode, and its two flags.
int32_t EditorHintContext();
bool EditorVariantsAvailable();
bool EditorStylesAvailable();
// The page's draw callback.
void DrawEditorUi(MENU_STATE* menu, MENU_PAGE* page);

} // namespace ks_editor
