/*
 * Keeps drafts and built levels in numbered slots, found by probing the disk for the first free
 * name. Saving writes the track to such a slot and rescans the folder, which rebuilds the path
 * list and the label list together so that one index serves both. An export takes a free folder in
 * the same way, records its path and kind in the editor's globals and starts the build job.
 * AppendExportedLevelRow reads those globals again, so it has to run before another export
 * replaces them.
 */
#include "editor/draft_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "ai/position_node_header.h"
#include "editor/build_job.h"
#include "editor/editor_modes.h"
#include "editor/editor_state.h"
#include "editor/track_draft.h"
#include "frontend/frontend_services.h"
#include "level/catalogue_names.h"
#include "level/level_table.h"
#include "platform/file_access.h"

namespace fs = std::filesystem;

namespace ks_editor {

namespace {

constexpr const char kDraftsSwitch[] = "KESTRUNE_EDITOR_DRAFTS";
constexpr const char kDraftExtension[] = ".kttrack";

// symlink_status looks at the entry itself, so a link whose target is gone still counts as
// existing and keeps its slot.
bool Exists(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

} // namespace

fs::path EditorDraftsFolder()
{
    const char* chosen = std::getenv(kDraftsSwitch);
    if (chosen && *chosen) return chosen;
    return fs::path(gSaveDirectory) / "editor";
}

fs::path MakeFreeSlotPath(const fs::path& folder, const char* prefix, const char* suffix)
{
    for (int n = 1; n <= kMaxSlotNumber; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%04d%s", prefix, n, suffix);
        const fs::path path = folder / name;
        // A lone "track-0003.kttrack.tmp" is enough to block number 3, even with no finished draft
        // beside it.
        if (Exists(path) || Exists(path.string() + ".building") || Exists(path.string() + ".tmp")) continue;
        return path;
    }
    throw std::runtime_error("All track slots are occupied.");
}

// The name after "KTTRACK <n>": a quoted string (backslash escapes) or one
// word. False when the header is another or the quote does not close within
// `head`.
static bool ReadDraftName(std::string_view head, std::string& name)
{
    std::istringstream in{std::string(head)};
    std::string word;
    int version = 0;
    if (!(in >> word >> version) || word != "KTTRACK") return false;
    in >> std::ws;
    if (in.peek() != '"') return static_cast<bool>(in >> name);
    in.get();
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        if (c == '"') return true;
        if (c == '\\') {
            c = in.get();
            if (c == std::char_traits<char>::eof()) break;
        }
        name += char(c);
    }
    return false;
}

std::wstring DraftLabelFromText(std::string_view head, const std::string& stem)
{
    std::string name;
    // An unclosed quote leaves the characters read so far in name, so a failed read has to replace
    // them with the stem.
    if (!ReadDraftName(head, name) || name.empty()) name = stem;
    if (name.size() > kMaxDraftLabelName) name.resize(kMaxDraftLabelName);
    std::wstring label;
    // Going through unsigned char keeps a byte such as 0xE9 at 233 where char is signed, instead
    // of widening a negative value.
    for (const char c : name) label += wchar_t(static_cast<unsigned char>(c));
    label += L"  [";
    for (const char c : stem) label += wchar_t(static_cast<unsigned char>(c));
    label += L"]";
    return label;
}

std::wstring DraftLabel(const fs::path& draft)
{
    std::string head;
    if (FILE* f = OpenRegularFile(draft.c_str())) {
        head.resize(kDraftLabelReadLimit);
        head.resize(std::fread(head.data(), 1, head.size(), f));
        std::fclose(f);
    }
    return DraftLabelFromText(head, draft.stem().string());
}

void ScanTrackDrafts()
{
    gEditorDraftPaths.clear();
    std::error_code ec;
    // With the error_code forms a missing or unreadable folder ends the loop and gives an empty
    // list, not an exception.
    for (fs::directory_iterator it(EditorDraftsFolder(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == kDraftExtension) gEditorDraftPaths.push_back(it->path());
    std::sort(gEditorDraftPaths.begin(), gEditorDraftPaths.end());
    gEditorDraftLabels.clear();
    for (const fs::path& p : gEditorDraftPaths) gEditorDraftLabels.push_back(DraftLabel(p));
    const int32_t count = int32_t(gEditorDraftPaths.size());
    // std::clamp needs an upper bound that is not below the lower one, so an empty list, where
    // count - 1 is -1, is handled apart.
    gEditorSelectedDraft = count == 0 ? 0 : std::clamp(gEditorSelectedDraft, 0, count - 1);
}

void SaveDraftToNewSlot()
{
    if (!gEditorNameText.empty()) gEditorTrack.name = gEditorNameText;
    const fs::path path = MakeFreeSlotPath(EditorDraftsFolder(), "track-", kDraftExtension);
    SaveTrackDraft(gEditorTrack, path);
    ScanTrackDrafts();
    gEditorSelectedDraft = std::max(0, int32_t(gEditorDraftPaths.size()) - 1);
    PlayEditorSound("constrct");
    SetEditorStatus("Track saved. Earlier versions are kept.");
}

void StartTrackExport(bool testDrive)
{
    if (gLevelCount > LEVEL_MAX - 1) throw std::runtime_error("Track list is full.");
    gEditorExportIsTestDrive = testDrive;
    const fs::path path = testDrive ? MakeFreeSlotPath("cache/editor-test-drive", "kt-test-", "")
                                    : MakeFreeSlotPath("levels", "kt-edit-", "");
    gEditorExportPath = path;
    gEditorExportDone = false;
    // Reset before the job starts, so that progress left by an earlier export is not taken for
    // this one's.
    gEditorExportStage.exchange(0);
    SetEditorMode(ExportProgress);
    gEditorBuildJob = StartTrackBuildJob(gEditorTrack, path);
}

void AppendExportedLevelRow()
{
    if (gLevelCount > LEVEL_MAX - 1)
        throw std::runtime_error("Track list is full. Restart after removing an unused track.");
    // gLevelCount includes the stock levels but this table does not: with no custom level yet the
    // index is 0.
    LEVEL_ENTRY& row = gCustomLevelBase[gLevelCount - LEVEL_STOCK_COUNT];
    row = LEVEL_ENTRY{};
    const std::string folder = gEditorExportPath.filename().string();
    std::snprintf(row.folder, sizeof row.folder, "%s", folder.c_str());
    std::string relative = gEditorExportPath.generic_string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    FormatLevelPath(row.path, "D:\\%s", relative.c_str());
    std::string name = gEditorTrack.name.substr(0, kMaxDraftLabelName);
    const std::wstring display = CodePageToWide(name);
    // wmemcpy adds no terminator. The copy stops one short of LEVEL_NAME_SIZE and relies on the
    // cleared row for the closing zero.
    std::wmemcpy(row.displayName, display.data(), std::min<size_t>(display.size(), LEVEL_NAME_SIZE - 1));
    row.flags = gEditorExportIsTestDrive ? 0u : LEVEL_OPEN | LEVEL_NORMAL_UNLOCKED | LEVEL_MIRROR_UNLOCKED;
    row.cupTier = -1;
    row.kind = LEVEL_KIND_CUSTOM_RACE;
    if (FILE* pan = OpenRegularFile((gEditorExportPath / (folder + ".pan")).c_str())) {
        float lap = 0.0f;
        if (ReadPositionNodeLapLength(pan, &lap)) row.lapLength = lap / 200.0f;
        std::fclose(pan);
    }
    // Counted only once the row is filled in, so an exception further up leaves the table's length
    // as it was.
    gLevelCount += 1;
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", row.path);
}

} // namespace ks_editor
