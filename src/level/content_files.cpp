/*
 * Tries a content path as written and turns to the case-insensitive search when that misses;
 * file-system errors are taken as a miss and do not throw.
 */
#include "level/content_files.h"

#include <filesystem>

#include "platform/data_paths.h"

namespace fs = std::filesystem;

std::string FindContentPath(const std::string& path) {
    if (path.empty()) return std::string();
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    return FindFileIgnoringCase(path);
}

bool IsContentFile(const std::string& path) {
    std::error_code ec;
    if (!path.empty() && fs::is_regular_file(path, ec)) return true;
    // A path that exists but is of the other kind comes back unchanged, so the test below rejects
    // it.
    std::string found = FindContentPath(path);
    return !found.empty() && fs::is_regular_file(found, ec);
}

bool IsContentDirectory(const std::string& path) {
    std::error_code ec;
    if (!path.empty() && fs::is_directory(path, ec)) return true;
    std::string found = FindContentPath(path);
    return !found.empty() && fs::is_directory(found, ec);
}
