// Guarded file access: every loader and saver opens game files through
// OpenGameFile. Reads go through the level's override folders; writes must lie
// inside the save folder. Broken content raises the asset error.
#pragma once
#include <cstdio>
#include <string>

// The save folder, relative to the data folder ("saves" in interactive runs).
extern std::string gSaveDirectory;

// fopen with the guarantees above; null when the open fails. Throws
// "Write outside save directory: <path>" for a write mode outside gSaveDirectory.
FILE* OpenGameFile(const char* path, const char* mode);

// Prints "ASSET: <kind>: <detail>" to stderr and throws runtime_error("<kind>: <detail>").
// Null kind means "Asset error", null detail "Unknown error".
[[noreturn]] void ThrowAssetError(const char* kind, const char* detail);

// Throws "Original level loader reported a fatal asset error".
[[noreturn]] void ThrowLevelLoaderFatalError();
