#include "platform/file_access.h"

#include "platform/data_paths.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

std::string gSaveDirectory = "saves";

bool IsReadMode(const char* mode) {
    return mode && mode[0] == 'r' && !std::strchr(mode, '+');
}

// Absolute and weakly canonical, without a trailing empty element ("a/b/" -> "a/b").
static fs::path CanonicalForCheck(const std::string& path) {
    fs::path p = fs::weakly_canonical(fs::absolute(path));
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

// True when `target` has every element of `folder` in the same places and at
// least one element more.
static bool IsStrictlyInside(const fs::path& folder, const fs::path& target) {
    auto t = target.begin();
    for (const fs::path& element : folder) {
        if (t == target.end() || *t != element) return false;
        ++t;
    }
    return t != target.end();
}

static void CheckWriteTarget(const std::string& normalized) {
    fs::path save = CanonicalForCheck(gSaveDirectory);
    fs::path target = CanonicalForCheck(normalized);
    bool inside = IsStrictlyInside(save, target);
    if (inside) {
        // weakly_canonical stops at a dangling link and keeps its name, but
        // fopen would follow it and create the file wherever it points.
        std::error_code ec;
        fs::file_status link = fs::symlink_status(normalized, ec);
        if (!ec && fs::is_symlink(link) && !fs::exists(fs::status(normalized, ec))) inside = false;
    }
    if (!inside) throw std::runtime_error("Write outside save directory: " + normalized);
}

FILE* OpenGameFile(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string normalized = NormalizeDataPath(path);
    if (!IsReadMode(mode)) {
        CheckWriteTarget(normalized);
        return std::fopen(normalized.c_str(), mode);
    }
    std::string resolved = ResolveDataPath(normalized.c_str());
    FILE* file = std::fopen(resolved.c_str(), mode);
    if (!file && (errno == ENOENT || errno == ENOTDIR)) {
        int saved = errno;
        std::string found = FindFileIgnoringCase(resolved);
        if (!found.empty() && found != resolved) file = std::fopen(found.c_str(), mode);
        if (!file) errno = saved;
    }
    return file;
}

void ThrowAssetError(const char* kind, const char* detail) {
    if (!kind) kind = "Asset error";
    if (!detail) detail = "Unknown error";
    std::fprintf(stderr, "ASSET: %s: %s\n", kind, detail);
    std::fflush(stderr);
    throw std::runtime_error(std::string(kind) + ": " + detail);
}

void ThrowLevelLoaderFatalError() {
    throw std::runtime_error("Original level loader reported a fatal asset error");
}
