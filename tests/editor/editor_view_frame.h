// One editor frame as the tests and benchmarks draw it: the editor's own
// view (room colour, scene faces, grid, ghost, pickups, cursor box), then,
// when asked, the editor's panels. Draws into the open render frame.
#pragma once

#include "editor/editor_frame.h"
#include "editor/editor_ui.h"

namespace kstest {

inline void DrawEditorTestFrame(bool panels)
{
    ks_editor::DrawEditorView();
    if (panels) ks_editor::DrawEditorUi(nullptr, nullptr);
}

} // namespace kstest
