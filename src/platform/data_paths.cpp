/*
 * Turns content paths into openable ones in two independent stages. The string stage normalises a
 * path and swaps in an override if gOverrideIndex holds its lower-cased file name. The disk stage
 * walks the folders element by element to find a spelling that differs in letter case.
 * IndexLevelOverrides has to run before the lookups it should affect, and its entries stay in
 * force until it next clears the index.
 */
#include "platform/data_paths.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

std::unordered_map<std::string, std::string> gOverrideIndex;

static char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string s) {
    for (char& c : s) c = LowerChar(c);
    return s;
}

std::string NormalizeDataPath(const char* path) {
    std::string s = path ? path : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s.size() > 2 && (s[0] == 'D' || s[0] == 'd') && s[1] == ':' && s[2] == '/')
        s.erase(0, 3);
    static const char kGameData[] = "gamedata/";
    if (s.size() >= 9 && LowerAscii(s.substr(0, 9)) == kGameData)
        s.erase(0, 9);
    return s;
}

// Folders whose files a level's override folders may replace.
static bool IsOverridable(const std::string& lowerPath) {
    // Lower case to match the lowered path the caller passes; the closing slash keeps a folder
    // such as carsold/ from matching cars/.
    static const char* const kPrefixes[] = {"gfx/", "models/", "wavs/", "cars/", "levels/"};
    for (const char* prefix : kPrefixes)
        if (lowerPath.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) return true;
    return false;
}

std::string ResolveDataPath(const char* path) {
    std::string n = NormalizeDataPath(path);
    std::string lower = LowerAscii(n);
    if (!gOverrideIndex.empty() && IsOverridable(lower)) {
        // Only the file name is the key, so gfx/a.bmp and cars/x/a.bmp both resolve to the same
        // override.
        auto it = gOverrideIndex.find(lower.substr(lower.rfind('/') + 1));
        if (it != gOverrideIndex.end()) return it->second;
    }
    return n;
}

void IndexOverrideFolder(const std::string& dir) {
    fs::path folder = dir;
    if (!fs::is_directory(folder)) {
        // Level folders and "custom" may be spelt in another case than on disk.
        std::string found = FindFileIgnoringCase(dir);
        if (found.empty() || !fs::is_directory(found)) return;
        folder = found;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        // Assignment replaces an earlier entry, which is why the reversed folder is indexed after
        // custom.
        gOverrideIndex[LowerAscii(entry.path().filename().string())] = entry.path().generic_string();
    }
}

void IndexLevelOverrides(const char* folder, bool reversed) {
    gOverrideIndex.clear();
    fs::path f = NormalizeDataPath(folder);
    IndexOverrideFolder((f / "custom").generic_string());
    if (reversed) IndexOverrideFolder((f / "custom" / "reversed").generic_string());
}

// Walks the remaining elements below `base`, preferring the exact spelling at
// each level and trying case-insensitive matches in name order otherwise.
static bool FindBelow(const fs::path& base, const std::vector<std::string>& elements, size_t index,
                      fs::path* found) {
    if (index == elements.size()) {
        *found = base;
        return true;
    }
    const std::string& name = elements[index];
    std::error_code ec;
    fs::path exact = base / name;
    // An existing exact match can still fail further down. With both levels/ and Levels/ on disk
    // and the file only in Levels/, the search comes back here and tries the other spelling.
    if (fs::exists(exact, ec) && FindBelow(exact, elements, index + 1, found)) return true;
    if (name == "." || name == "..") return false;

    std::vector<std::string> matches;
    const std::string lowerName = LowerAscii(name);
    // An empty base is listed as the current directory, but results are still built on base, so
    // they carry no leading "./".
    fs::directory_iterator it(base.empty() ? fs::path(".") : base, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (candidate != name && LowerAscii(candidate) == lowerName) matches.push_back(candidate);
    }
    // Directory listing order is unspecified; sorting makes the choice between several matches
    // repeatable.
    std::sort(matches.begin(), matches.end());
    for (const std::string& match : matches)
        if (FindBelow(base / match, elements, index + 1, found)) return true;
    return false;
}

std::string FindFileIgnoringCase(const std::string& path) {
    fs::path p = path;
    fs::path base = p.root_path();
    std::vector<std::string> elements;
    // A trailing slash yields an empty last element, which would match no name.
    for (const fs::path& element : p.relative_path())
        if (!element.empty()) elements.push_back(element.string());
    if (elements.empty()) return std::string();
    fs::path found;
    if (!FindBelow(base, elements, 0, &found)) return std::string();
    return found.generic_string();
}

std::string MessagePath(const char* path) {
    if (!path) return std::string();
    const std::string resolved = ResolveDataPath(path);
    std::error_code error;
    // The error_code overload keeps a file-system error in this check from throwing.
    if (resolved.empty() || std::filesystem::exists(resolved, error)) return resolved;
    const std::string found = FindFileIgnoringCase(resolved);
    // With no match on disk, the message still names the path that was looked for.
    return found.empty() ? resolved : found;
}
