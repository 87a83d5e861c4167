// The level export: one EditorTrack becomes a level folder the race loads
// (world, collision with its grid, AI zones, position and AI nodes, objects,
// level information, texture pages, and the track itself as source.kttrack).
// Everything is written into "<destination>.building", which takes the
// destination's name by one rename once every file is complete; any failure
// after that folder was made removes it again.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor_track.h"

namespace ks_editor {

constexpr size_t kMaxWorldMeshFaces = 4096;
constexpr size_t kMaxCollisionFaces = 32766;

using ExportProgress = std::function<void(int)>;

// Stages reported: 0 entry, 1 traced, 2 object faces built, 3 world file
// opened, 4 collision file, 5 AI zones, 6 objects, 7 before each theme page
// copy, 8 draft written. Throws std::runtime_error with the status-line
// message or a file-system error; `destination` then does not exist.
void ExportTrack(const EditorTrack& track, const std::filesystem::path& destination,
                 const std::filesystem::path& assetFolder, const ExportProgress& progress);

// Texture page p's file-name letters: "a".."z", then "aa", "ba", ... ("lb" is 63).
std::string TexturePageSuffix(int page);

// Parts of the export the tests reach on their own.
// The .inf text for a route start and fog colour.
std::string LevelInfoText(const std::string& name, const VECTOR3& start, int32_t startRotation, uint32_t fogColour,
                          size_t extraTextures);
// The two reaches of a train (flags 0 and 1) from `position` along the yaw
// and pitch of `d` on the track's grid.
void TrainReaches(const EditorTrack& track, const Decoration& d, int32_t& ahead, int32_t& behind);

} // namespace ks_editor
