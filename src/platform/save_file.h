// Saves: a file the game writes for the player (settings, progress, best
// times, drafts) is written whole to "<target>.tmp", flushed to the disk, and
// only then renamed over the target. A crash, a full disk or a failed write
// therefore leaves the previous file or the new one, never half of either.
#pragma once
#include <string>
#include <string_view>

struct SAVE_FILE_OPTIONS {
    // Open the temporary file through OpenGameFile, which refuses a target
    // outside the save folder (gSaveDirectory).
    bool guarded = false;
    // When the rename fails, copy the temporary file over the target instead.
    bool copyWhenRenameFails = false;
    // "<target>.<process id>.tmp" instead of "<target>.tmp": for files that
    // several running instances may replace at once (caches).
    bool uniqueTemporary = false;
};

// The step a failed save stopped at.
enum SAVE_FILE_FAILURE : int {
    SAVE_FAILED_WRITE = 1,     // the folder or the temporary file could not be made or written
    SAVE_FAILED_REPLACE = 2,   // the temporary file was written but could not replace the target
};

// Writes `bytes` to `path` as above; missing parent folders are created.
// Returns false on failure and puts the first failure into *reason (when
// given): "<file>: <why>", the step that went wrong first, not a later
// fallback, and the step into *failure (when given). The target is then
// untouched and the temporary file removed. Never throws.
bool WriteSaveFile(const std::string& path, std::string_view bytes, const SAVE_FILE_OPTIONS& options,
                   std::string* reason, SAVE_FILE_FAILURE* failure = nullptr);
