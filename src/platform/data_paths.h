// Game-data paths: one normal form for every content path, and the per-level
// override folders (<level>/custom, <level>/custom/reversed) that replace stock
// files by name while that level is current.
//
// All content paths are relative to the data folder (the current directory).
// Content is authored on case-insensitive systems, so names in data files may
// differ in letter case from the files on disk: ResolveDataPath stays a pure
// string operation, and openers that miss fall back to FindFileIgnoringCase
// (OpenGameFile does so for every read).
#pragma once
#include <string>
#include <unordered_map>

// Lower-cased file name -> path (generic form, relative to the data folder) of
// the override file. Rebuilt whole by IndexLevelOverrides; main thread only.
extern std::unordered_map<std::string, std::string> gOverrideIndex;

// "D:\x\y" / "d:/x/y" / "gamedata/x/y" / "GameData\x\y" -> "x/y".
// Backslashes become slashes, a leading "D:/" (only drive D) and then a leading
// "gamedata/" (any case) are dropped. Nothing else changes: case, ".", "..",
// doubled slashes stay. Null gives "".
std::string NormalizeDataPath(const char* path);

// The file to open for a content path: the normalised path, or its override
// when the path lies under gfx/, models/, wavs/, cars/ or levels/ and the
// current level overrides its file name. No file-system access.
std::string ResolveDataPath(const char* path);

// Rebuilds the override index for a level folder (any accepted path form):
// the files directly in <folder>/custom, then, when reversed, the files in
// <folder>/custom/reversed, which win over custom for the same name. Missing
// folders add nothing; errors while listing are thrown as filesystem_error.
void IndexLevelOverrides(const char* folder, bool reversed);

// Enters every regular file directly inside dir (no sub-folders) into the index.
void IndexOverrideFolder(const std::string& dir);

// A content path as messages name it: the file the game opens for it, as a
// path relative to the data folder ("levels/track_00/track_00.pan", not the
// stored "D:\levels\track_00\track_00.pan"); the case-insensitive match on
// disk when only that exists.
std::string MessagePath(const char* path);

// ASCII lower-casing as used for every content-name comparison.
std::string LowerAscii(std::string s);

// Finds an existing file or folder whose path equals `path` when letter case is
// ignored (element by element, exact names preferred, then the first
// case-insensitive match in name order). Returns the path as it exists on disk,
// or "" when nothing matches. Lists folders, so call it only after an exact
// open or lookup has missed.
std::string FindFileIgnoringCase(const std::string& path);
