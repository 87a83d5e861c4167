// Game-data paths: one normal form for every content path, and the per-level
// override folders (<level>/custom, <level>/custom/reversed) that replace stock
// files by name while that level is current.
#pragma once
#include <string>
#include <unordered_map>

// Lower-cased file name -> path relative to the data folder of the override file.
extern std::unordered_map<std::string, std::string> gOverrideIndex;

// "D:\x\y" / "gamedata/x/y" / "x/y" -> "x/y" (backslashes become slashes).
std::string NormalizeDataPath(const char* path);
// The file to open for a content path, after the level's overrides.
std::string ResolveDataPath(const char* path);
// Rebuilds the override index for a level folder (any accepted path form).
void IndexLevelOverrides(const char* folder, bool reversed);
