// A small valid editor theme for the editor tests: one quad unit, a start
// grid module and a three-group room, written with the theme writer.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/editor_assets.h"

namespace kstest {

ks_editor::EditorAssets SmallEditorTheme();

} // namespace kstest
