// Guarded file access: every loader and saver opens game files through
// OpenGameFile. Reads go through the level's override folders; writes must lie
// inside the save folder. Broken content raises the asset error.
#pragma once
#include <cstdio>
#include <string>

// The save folder, relative to the data folder ("saves" in interactive runs,
// a folder of their own in verification runs). Every write is confined to it.
extern std::string gSaveDirectory;

// fopen with the guarantees above; null when the open fails (reads never throw).
// - The path is normalised (NormalizeDataPath) first.
// - Read modes ('r' without '+'): the path goes through ResolveDataPath; when
//   that file is missing, a case-insensitive match on disk is opened instead.
// - Every other mode ("wb", "wb+", "ab", also "rb+") is a write: the path, made
//   absolute and weakly canonical, must lie strictly below gSaveDirectory, else
//   runtime_error "Write outside save directory: <normalised path>" is thrown
//   before anything is opened. A dangling symbolic link as the last element is
//   refused the same way, since opening it would create its target. Writes open
//   the normalised path itself, never an override.
FILE* OpenGameFile(const char* path, const char* mode);

// fopen(path, "rb") for a regular file only: a folder, FIFO, socket or device
// gives null (errno EINVAL) at once, never blocking on a FIFO without a writer
// or feeding a reader from an endless device.
FILE* OpenRegularFile(const char* path);
// OpenGameFile(path, "rb") with the same rule: only a regular file opens.
FILE* OpenRegularGameFile(const char* path);

// True for the modes that OpenGameFile treats as reads.
bool IsReadMode(const char* mode);

// A name that verification runs may write as build/<name> (screenshots, the
// audio capture): letters, digits, '_', '.' and '-' only, and never "..".
bool IsBuildFileName(const std::string& name);

// Prints "ASSET: <kind>: <detail>" to stderr, flushes, and throws
// runtime_error("<kind>: <detail>"). Null kind means "Asset error", null
// detail "Unknown error".
[[noreturn]] void ThrowAssetError(const char* kind, const char* detail);
// The same line for an asset error the game goes on after; nothing thrown.
void ReportAssetError(const char* kind, const char* detail);

// Throws "Original level loader reported a fatal asset error".
[[noreturn]] void ThrowLevelLoaderFatalError();
