// Track drafts: a whole EditorTrack as text (".kttrack"), kept in the user's
// draft slots and in every exported level as source.kttrack. The writer
// makes version 5; the reader takes versions 1 to 5, tokens separated by any
// whitespace (so CR LF drafts load).
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

#include "editor/editor_track.h"

namespace ks_editor {

constexpr int kTrackDraftVersion = 5;
constexpr size_t kMaxTrackDraftBytes = 2097151;

// Writes `track` to `path`, which must not exist; a draft saved into the slot
// meanwhile is never replaced. Throws std::runtime_error with the status-line
// message, or a file-system error.
void SaveTrackDraft(const EditorTrack& track, const std::filesystem::path& path);
// The draft's text as SaveTrackDraft writes it.
std::string WriteTrackDraft(const EditorTrack& track);
// Reads the draft at `path` (at most kMaxTrackDraftBytes, read once) into a
// new track; footprints are checked against gEditorAssets.
EditorTrack LoadTrackDraft(const std::filesystem::path& path);
// The same on the draft's text.
EditorTrack ParseTrackDraft(const std::string& text);

} // namespace ks_editor
