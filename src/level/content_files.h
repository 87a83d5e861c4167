// File-system checks of content paths. Content names may differ in letter case
// from the files on disk, so a miss falls back to a case-insensitive match.
#pragma once
#include <string>

// The path as it exists on disk (the given path when it exists as written), or
// "" when nothing matches. The path is used as given: normalise it first.
std::string FindContentPath(const std::string& path);
bool IsContentFile(const std::string& path);        // a regular file
bool IsContentDirectory(const std::string& path);   // a directory
