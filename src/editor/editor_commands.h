// Every edit of the track goes through one command handler, the input
// handler of the editor's menu page: it gets the eight menu actions and acts
// by the current mode. An edit is made on a copy of the track and installed
// only when every check passed, after the old track went onto the undo stack.
#pragma once
#include <cstdint>

#include "editor/editor_track.h"

struct MENU_STATE;

namespace ks_editor {

// Menu actions as the menu controller numbers them.
enum EditorAction : int32_t {
    ActionUp = 0,
    ActionDown = 1,
    ActionLeft = 2,
    ActionRight = 3,
    ActionBack = 4,
    ActionSelect = 5,
    Action6 = 6,
    Action7 = 7,
};

// The page's input handler: true when the controller should play the
// action's sound. A failing edit leaves the track as it was; its message
// becomes the status line with the "warning" sound (not in mode 5).
int32_t HandleEditorCommand(MENU_STATE* menu, int32_t action);
// A deep copy of a track.
EditorTrack CopyEditorTrack(const EditorTrack& track);
// A copy of gEditorTrack onto the undo stack; the oldest of 32 is dropped.
void PushUndoSnapshot();
// The newest snapshot becomes gEditorTrack; nothing on an empty stack.
void UndoLastEdit();
// The next or previous module of the current variant chain, stopping at
// either end.
void CycleModuleVariant(int32_t step);
// The other style's default module of the current category.
void ToggleModuleStyle();
// The object mode 3 would place: the selected palette entry turned, resting
// on the elevation level at the object cursor.
Decoration MakePlacementDecoration();

} // namespace ks_editor
