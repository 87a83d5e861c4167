#include "platform/file_access.h"

#include "platform/data_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

std::string gSaveDirectory = "saves";

bool IsBuildFileName(const std::string& name) {
    if (name.find("..") != std::string::npos) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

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

// The read side of OpenGameFile: the resolved file, or on a miss the file that
// matches it when letter case is ignored, opened by `open`.
template <class Open>
static FILE* OpenResolvedForReading(const std::string& normalized, Open open) {
    std::string resolved = ResolveDataPath(normalized.c_str());
    FILE* file = open(resolved.c_str());
    if (!file && (errno == ENOENT || errno == ENOTDIR)) {
        int saved = errno;
        std::string found = FindFileIgnoringCase(resolved);
        if (!found.empty() && found != resolved) file = open(found.c_str());
        if (!file) errno = saved;
    }
    return file;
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
    return OpenResolvedForReading(normalized, [mode](const char* p) { return std::fopen(p, mode); });
}

FILE* OpenRegularFile(const char* path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    // Non-blocking, so that opening a FIFO returns at once; the flag is
    // cleared again for the regular file that remains.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

FILE* OpenRegularGameFile(const char* path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    return OpenResolvedForReading(NormalizeDataPath(path), OpenRegularFile);
}

void ReportAssetError(const char* kind, const char* detail) {
    std::fprintf(stderr, "ASSET: %s: %s\n", kind ? kind : "Asset error", detail ? detail : "Unknown error");
    std::fflush(stderr);
}

void ThrowAssetError(const char* kind, const char* detail) {
    if (!kind) kind = "Asset error";
    if (!detail) detail = "Unknown error";
    ReportAssetError(kind, detail);
    throw std::runtime_error(std::string(kind) + ": " + detail);
}

void ThrowLevelLoaderFatalError() {
    throw std::runtime_error("Original level loader reported a fatal asset error");
}
