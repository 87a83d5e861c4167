#include "platform/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_access.h"

namespace fs = std::filesystem;

namespace {

std::string Why(const std::string& file, int error) { return file + ": " + std::strerror(error); }

// Writes, flushes and fsyncs the temporary file. On failure the reason is
// set and the file (when it was made) is removed again.
bool WriteTemporary(const std::string& tmp, std::string_view bytes, bool guarded, std::string& reason) {
    FILE* file = guarded ? OpenGameFile(tmp.c_str(), "wb") : std::fopen(tmp.c_str(), "wb");
    if (!file) {
        reason = Why(tmp, errno);
        return false;
    }
    int error = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno ? errno : EIO;
    if (!error && std::fflush(file) != 0) error = errno;
    if (!error && fsync(fileno(file)) != 0) error = errno;
    if (std::fclose(file) != 0 && !error) error = errno;
    if (!error) return true;
    reason = Why(tmp, error);
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return false;
}

// The rename is only on the disk once its folder is: best effort, a folder
// that cannot be synced does not undo a save that is in place.
void SyncFolderOf(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

bool WriteSaveFile(const std::string& path, std::string_view bytes, const SAVE_FILE_OPTIONS& options,
                   std::string* reason, SAVE_FILE_FAILURE* failure) {
    std::string why;
    SAVE_FILE_FAILURE step = SAVE_FAILED_WRITE;
    try {
        const fs::path target(path);
        if (target.has_parent_path()) {
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            if (ec) {
                if (reason) *reason = target.parent_path().string() + ": " + ec.message();
                if (failure) *failure = SAVE_FAILED_WRITE;
                return false;
            }
        }
        const std::string tmp =
            options.uniqueTemporary ? path + "." + std::to_string(long(getpid())) + ".tmp" : path + ".tmp";
        if (!WriteTemporary(tmp, bytes, options.guarded, why)) {
            if (reason) *reason = why;
            if (failure) *failure = SAVE_FAILED_WRITE;
            return false;
        }
        if (std::rename(tmp.c_str(), path.c_str()) == 0) {
            SyncFolderOf(target);
            return true;
        }
        // The rename's error is the one to report, whatever the copy says.
        step = SAVE_FAILED_REPLACE;
        why = "cannot replace " + path + " with " + tmp + ": " + std::strerror(errno);
        std::error_code ec;
        if (options.copyWhenRenameFails && fs::copy_file(tmp, target, fs::copy_options::overwrite_existing, ec)) {
            fs::remove(tmp, ec);
            SyncFolderOf(target);
            return true;
        }
        fs::remove(tmp, ec);
    } catch (const std::exception& e) {
        // OpenGameFile refuses a target outside the save folder; paths that
        // cannot be converted end here too.
        why = e.what();
    }
    if (reason) *reason = why;
    if (failure) *failure = step;
    return false;
}
