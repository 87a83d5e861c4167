// Start-up content discovery: the level table, the car catalogue and every
// car's parameters, what is installed, the default car and track.
#pragma once
#include <string>
#include <vector>

// The whole start-up scan of the data folder (the current directory). Throws
// runtime_error when no car or no playable track is installed; a car whose
// parameters fail is reported (ReportContentError) and left uninstalled.
void DiscoverContent();

// Loads the environment pictures into texture pages 82 and 83, prepares the
// car boxes and loads the stock car-box atlases into pages 85..87. Called
// once the renderer exists.
void PreloadCommonTextures();

// The level folders under `levelsDir` that discovery would add as custom
// levels, in the order it adds them (sorted by path, at most 235); skipped
// folders are left out, overlong names with their message on stdout.
std::vector<std::string> FindCustomLevelFolders(const std::string& levelsDir);
