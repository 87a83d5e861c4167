// Module footprints and the edits of a track's grid. Every edit works on a
// copy and installs it only when every check passed; a failure throws
// std::runtime_error with the status-line message and leaves the track as
// it was.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/editor_assets.h"
#include "editor/editor_track.h"
#include "platform/vector3.h"

namespace ks_editor {

struct GridCell {
    int32_t x = 0, y = 0;
    bool operator==(const GridCell&) const = default;
};

// The quarter-turn rule: one turn maps a planar offset (u, v) to (v, -u);
// `rotation` counts turns modulo 4.
void TurnOffset(int32_t rotation, float& u, float& v);
// `origin` plus `offset` turned in x and z, y added unchanged.
VECTOR3 RotateOffset(int32_t rotation, VECTOR3 offset, VECTOR3 origin);

// The cells of a module anchored at (x, y), one per placement in order.
// Throws "Unknown track module." or "This module extends outside the grid."
// (outside 0..63).
std::vector<GridCell> GetModuleFootprint(const EditorAssets& assets, int32_t module, int32_t rotation,
                                         int32_t elevation, int32_t x, int32_t y);
// Clears every anchor cell whose module covers (x, y).
void RemoveModulesCovering(EditorTrack& track, const EditorAssets& assets, int32_t x, int32_t y);
// The anchor cell of gEditorTrack's first module covering the cursor cell;
// {0, 0, 0} when none does.
EditorCell FindModuleAtCursor();

void PlaceModule(EditorTrack& track, const EditorAssets& assets, int32_t module, int32_t rotation, int32_t elevation,
                 int32_t x, int32_t y);
// New grid size, nothing moved.
void ResizeEditorGrid(EditorTrack& track, int32_t width, int32_t height);
// Moves every module, pickup and object by whole cells.
void MoveEditorTrack(EditorTrack& track, int32_t dx, int32_t dy);

} // namespace ks_editor
