// Where the editor keeps its work: numbered draft slots in the drafts folder
// (a save never overwrites, it takes the next free slot), numbered export and
// test-drive level folders, the draft list with its labels, and the level
// table row of a finished export.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ks_editor {

constexpr int kMaxSlotNumber = 9999;
constexpr size_t kMaxDraftLabelName = 24;
// The draft scan reads at most this much of a file for its label.
constexpr size_t kDraftLabelReadLimit = 4096;

// KESTRUNE_EDITOR_DRAFTS when it is set and not empty, else "editor" in the
// save folder (gSaveDirectory).
std::filesystem::path EditorDraftsFolder();
// The first of folder / (prefix + nnnn + suffix), n = 0001..9999, for which
// neither that path nor it with ".building" or ".tmp" appended exists.
// Throws "All track slots are occupied.".
std::filesystem::path MakeFreeSlotPath(const std::filesystem::path& folder, const char* prefix, const char* suffix);
// The list label of a draft from the first bytes of its file: its quoted
// name (at most 24 characters) when the text starts "KTTRACK <n> "<name>"",
// else the stem; then "  [stem]".
std::wstring DraftLabelFromText(std::string_view head, const std::string& stem);
// The same for a draft file: only a regular file is read, and only its first
// kDraftLabelReadLimit bytes.
std::wstring DraftLabel(const std::filesystem::path& draft);

// Rebuilds gEditorDraftPaths (the ".kttrack" entries of the drafts folder in
// path order) and gEditorDraftLabels; keeps gEditorSelectedDraft in range.
void ScanTrackDrafts();
// Saves gEditorTrack (named gEditorNameText when that is not empty) into a
// new slot, rescans and selects it, plays "constrct" and says so.
void SaveDraftToNewSlot();
// Starts the export (or test-drive build) of gEditorTrack into a new numbered
// folder on the build job and shows its progress (mode 9). Throws "Track list
// is full." when the level table is full.
void StartTrackExport(bool testDrive);
// Adds the finished export's row to the level table and selects it. Throws
// "Track list is full. Restart after removing an unused track.".
void AppendExportedLevelRow();

} // namespace ks_editor
