/*
 * Copies a content path and turns its backslashes into slashes, so "a\b" gives "a/b" and a null
 * path gives an empty string.
 */
#include "app/data_paths.h"

std::unordered_map<std::string, std::string> gOverrideIndex;

std::string NormalizeDataPath(const char* path) {
    // TODO(paths): drive and gamedata/ prefixes.
    std::string s = path ? path : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string ResolveDataPath(const char* path) { return NormalizeDataPath(path); }

void IndexLevelOverrides(const char*, bool) { gOverrideIndex.clear(); }
