/*
 * Defines the one global track and the operations that overwrite a whole track: the two moves and
 * the reset.
 */
#include "editor/editor_track.h"

#include <utility>

namespace ks_editor {

// Must stay defined above gEditorTrackReset: globals in one file initialise in order of
// definition, so the reset runs on a constructed track.
EditorTrack gEditorTrack;

namespace {
// The program starts with a reset track, as the editor expects on first open.
const bool gEditorTrackReset = (ResetEditorTrack(gEditorTrack), true);
} // namespace

EditorTrack::EditorTrack(EditorTrack&& other) noexcept
    : width(other.width),
      height(other.height),
      name(std::exchange(other.name, std::string())),
      cells(other.cells),
      pickups(std::exchange(other.pickups, {})),
      objects(std::exchange(other.objects, {}))
{
}

EditorTrack& EditorTrack::operator=(EditorTrack&& other) noexcept
{
    if (this == &other) return *this;
    width = other.width;
    height = other.height;
    name = std::exchange(other.name, std::string());
    cells = other.cells;
    pickups = std::exchange(other.pickups, {});
    objects = std::exchange(other.objects, {});
    return *this;
}

void ResetEditorTrack(EditorTrack& track)
{
    track.width = 16;
    track.height = 16;
    track.name = "New track";
    // Clears the whole 64 x 64 array, so enlarging the grid later uncovers no old modules.
    track.cells.fill(EditorCell{});
    track.pickups.clear();
    track.objects.clear();
}

} // namespace ks_editor
