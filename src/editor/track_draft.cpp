/*
 * Turns an EditorTrack into whitespace-separated text and back, and keeps that text on disk.
 * Saving validates the track, writes the text under a temporary name beside the target, then
 * renames it if the target name is still free. Loading reads a bounded block and hands it to the
 * parser, which fills a new track; a failed check throws, so callers do not receive a half-read
 * draft. The writer and the parser must agree on token order: header, grid size, cells, pickups,
 * objects.
 */
#include "editor/track_draft.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "editor/circuit.h"
#include "editor/editor_assets.h"
#include "editor/module_grid.h"
#include "editor/placed_objects.h"

namespace ks_editor {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// Renames `from` to `to` only when `to` does not exist.
void RenameWithoutReplacing(const fs::path& from, const fs::path& to)
{
    // The kernel tests for the target and renames in one step, so a draft created after
    // SaveTrackDraft looked for one yields EEXIST instead of being overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the flag: link the new name, then drop the old.
        if (link(from.c_str(), to.c_str()) == 0) {
            // The data is already reachable as `to` here; if this fails, only the extra name stays
            // behind.
            unlink(from.c_str());
            return;
        }
        // link also reports EEXIST for a taken name, so both routes share the error handling
        // below.
        error = errno;
    }
    if (error == EEXIST) Fail("This draft already exists. Choose a new slot.");
    throw fs::filesystem_error("rename", from, to, std::error_code(error, std::generic_category()));
}

} // namespace

std::string WriteTrackDraft(const EditorTrack& track)
{
    std::ostringstream out;
    // std::quoted escapes quotes and backslashes, so a name with spaces comes back as one token.
    out << "KTTRACK " << kTrackDraftVersion << ' ' << std::quoted(track.name) << '\n';
    out << track.width << ' ' << track.height << '\n';
    // No count is written: for this version the parser expects kEditorGridMax squared cells,
    // whatever the track's width and height.
    for (const EditorCell& c : track.cells) out << c.module << ' ' << c.rotation << ' ' << c.elevation << '\n';
    out << track.pickups.size() << '\n';
    for (const VECTOR3& p : track.pickups) out << p.x << ' ' << p.y << ' ' << p.z << '\n';
    out << track.objects.size() << '\n';
    for (const Decoration& o : track.objects) {
        // The field order must match the extraction order in ParseTrackDraft, with yaw directly
        // before pitch.
        out << std::quoted(o.name) << ' ' << std::quoted(o.modelPath) << ' ' << std::quoted(o.texturePath) << ' '
            << o.category << ' ' << o.liveType << ' ' << o.yawSteps << ' ' << o.pitchSteps;
        for (int32_t f : o.flags) out << ' ' << f;
        out << ' ' << o.position.x << ' ' << o.position.y << ' ' << o.position.z << '\n';
    }
    return out.str();
}

void SaveTrackDraft(const EditorTrack& track, const fs::path& path)
{
    // Validation comes before any disk access, so a rejected track leaves no file or directory
    // behind.
    ValidateTrackName(track.name);
    ValidatePickups(track);
    ValidatePlacedObjects(track);
    if (fs::exists(path)) Fail("This draft already exists. Choose a new slot.");
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // Appending keeps the temporary file in the target's directory, so the rename stays within one
    // file system: "a.kttrack" is written as "a.kttrack.tmp".
    fs::path temporary = path;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) Fail("Cannot save track.");
    out << WriteTrackDraft(track);
    // Closing flushes the buffer, so a full disk can show up only now; the check must precede the
    // rename.
    out.close();
    if (!out) Fail("Cannot finish track save.");
    RenameWithoutReplacing(temporary, path);
}

EditorTrack ParseTrackDraft(const std::string& text)
{
    std::istringstream in(text);
    EditorTrack track;
    ResetEditorTrack(track);
    std::string magic;
    int version = 0;
    std::string name;
    if (!(in >> magic >> version >> std::quoted(name)) || magic != "KTTRACK" || version < 1 ||
        version > kTrackDraftVersion)
        Fail("Invalid track draft.");
    ValidateTrackName(name);
    track.name = name;
    // Versions 1 and 2 store no size, so the track keeps the one ResetEditorTrack gave it.
    if (version >= 3) {
        if (!(in >> track.width >> track.height) || track.width < 1 || track.width > kEditorGridMax ||
            track.height < 1 || track.height > kEditorGridMax)
            Fail("Invalid grid size.");
    }
    // Side length of the stored square, not of the track. With n = 16, v = 17 is the cell x = 1, y
    // = 1.
    const int n = version <= 2 ? 16 : kEditorGridMax;
    std::set<std::pair<int32_t, int32_t>> occupied;
    for (int v = 0; v < n * n; ++v) {
        const int x = v % n, y = v / n;
        EditorCell c;
        if (!(in >> c.module >> c.rotation >> c.elevation)) Fail("Incomplete track draft.");
        // The casts turn negative values into huge ones, so one comparison rejects both ends: -1
        // becomes 4294967295.
        if (uint32_t(c.rotation) > 3 || uint32_t(c.elevation) > uint32_t(kMaxElevation))
            Fail("Invalid module transform.");
        const auto cells = GetModuleFootprint(gEditorAssets, c.module, c.rotation, c.elevation, x, y);
        // Empty cells claim nothing; for a module, a failed insert means another one already
        // covers that position.
        if (c.module != 0)
            for (const GridCell& g : cells)
                if (!occupied.insert({g.x, g.y}).second) Fail("Overlapping modules in draft.");
        track.Cell(x, y) = c;
    }
    if (version >= 2) {
        size_t count = 0;
        // The bound is checked before reserve, so a corrupt count cannot ask for a huge
        // allocation.
        if (!(in >> count) || count > size_t(kMaxEditorPickups)) Fail("Invalid pickup count.");
        track.pickups.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            VECTOR3 p{};
            if (!(in >> p.x >> p.y >> p.z) || !IsValidPickupPosition(track, p)) Fail("Invalid pickup position.");
            track.pickups.push_back(p);
        }
    }
    if (version >= 4) {
        size_t count = 0;
        if (!(in >> count) || count > size_t(kMaxPlacedObjects)) Fail("Invalid object count.");
        track.objects.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            Decoration o;
            int32_t yaw = 0;
            if (!(in >> std::quoted(o.name) >> std::quoted(o.modelPath) >> std::quoted(o.texturePath) >> o.category >>
                  o.liveType >> yaw))
                Fail("Invalid object data.");
            if (version == 4) {
                if (uint32_t(yaw) > 3) Fail("Invalid legacy object rotation.");
                // Version 4 has no pitch and counts yaw in units twice as large: 3 becomes 6
                // steps.
                o.yawSteps = 2 * yaw;
                o.pitchSteps = 0;
            } else {
                o.yawSteps = yaw;
                if (!(in >> o.pitchSteps)) Fail("Invalid object pitch.");
            }
            // These two live types carry no rotation. Their yaw and pitch tokens are still read,
            // to keep the stream in step, and then dropped.
            if (o.liveType == 30 || o.liveType == 50) o.yawSteps = o.pitchSteps = 0;
            if (!(in >> o.flags[0] >> o.flags[1] >> o.flags[2] >> o.flags[3])) Fail("Invalid object flags.");
            if (!(in >> o.position.x >> o.position.y >> o.position.z)) Fail("Invalid object position.");
            track.objects.push_back(std::move(o));
        }
        ValidatePlacedObjects(track);
    }
    ResizeEditorGrid(track, track.width, track.height);
    ValidatePickups(track);
    in >> std::ws;
    // Trailing whitespace is accepted; any other character after the last expected token rejects
    // the draft.
    if (in.peek() != std::char_traits<char>::eof()) Fail("Unexpected track draft data.");
    return track;
}

EditorTrack LoadTrackDraft(const fs::path& path)
{
    // Raises the file-system error of a missing file.
    if (fs::file_size(path) > kMaxTrackDraftBytes) Fail("Track draft is too large.");
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("Invalid track draft.");
    // One bounded read: a file that grew since its size was taken is refused
    // rather than read on.
    std::string text(kMaxTrackDraftBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // Reading a file shorter than the buffer sets the stream's fail state, which is normal here;
    // gcount gives the bytes that did arrive.
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxTrackDraftBytes) Fail("Track draft is too large.");
    return ParseTrackDraft(text);
}

} // namespace ks_editor
