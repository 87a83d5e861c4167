// The editor's geometry: the faces of placed modules, of the empty cells and
// of the room around the track stretched to the grid's size, for the view
// (visual build) and the level export (visual and collision builds).
// World units: 1000 per cell, y down, elevation level L at y = -125 L.
#pragma once
#include <vector>

#include "editor/editor_assets.h"
#include "editor/editor_track.h"
#include "platform/vector3.h"

namespace ks_editor {

using FaceGroups = std::vector<std::vector<Face>>;

// The faces of the module stored in `cell`, anchored at (x, y). Visual build:
// meshes 0 and 1 of each unit's set; collision build: mesh 2. With `skirts`,
// a raised placement also gets four side quads down to y = 0.
std::vector<Face> BuildModuleFaces(const EditorAssets& assets, const EditorCell& cell, int32_t x, int32_t y,
                                   bool collision, bool skirts);
// Every module, empty-cell tile and room group of `track` on gEditorAssets.
// Throws "Module extends outside the track." for a footprint leaving the grid.
FaceGroups BuildTrackFaces(const EditorTrack& track, bool collision);
// `faces` of the 16 x 16 reference room fitted to the track's size: walls and
// floors stretched by the zone rule, window groups moved rigidly, textured
// quads re-tiled (visual build) and walls dimmed near the edges of small grids.
std::vector<Face> FitRoomFaces(const EditorTrack& track, const std::vector<Face>& faces, bool window,
                               bool collision);
// Whether a room group is a window group: every vertex inside the window's
// box and one above the floor.
bool IsWindowGroup(const std::vector<Face>& faces);
// Removes every pair of faces covering the same vertices facing opposite
// ways; the rest keep their order.
void RemoveBackToBackFaces(std::vector<Face>& faces);
// The unit normal of (a - b) x (c - b); zero when that is not longer than 0.0001.
VECTOR3 PlaneNormal(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c);

} // namespace ks_editor
