/*
 * Runs the content generator into a shared folder and hands out views of it.
 * SharedGeneratedContent takes a file lock and compares the generator's stamp with the first line
 * of a list file beside the folder; if they differ, Generate rebuilds both. The list also holds a
 * size and hash per file, which SharedGeneratedContentChanges compares with the folder as it is
 * now. MakeGeneratedContentView mirrors the folder into a directory of the caller's. The shared
 * path and the process-wide view are function statics, so a failure also lasts for the rest of the
 * process.
 */
#include "generated_content.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "test_support.h"

namespace fs = std::filesystem;

namespace kstest {

namespace {

// Holds an exclusive lock on a file for its lifetime.
class FileLock {
public:
    // The lock belongs to the open file, so O_CLOEXEC matters: without it the generator started by
    // Generate would inherit the descriptor and could keep the lock held.
    explicit FileLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

uint64_t HashBytes(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    // Read as unsigned char, since a negative char would also flip the upper bits of the hash.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Relative path -> "size hash", for every file below root.
std::map<std::string, std::string> FileList(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string bytes = ReadWholeFile(e.path());
        std::ostringstream line;
        line << bytes.size() << ' ' << std::hex << HashBytes(bytes);
        files[fs::relative(e.path(), root).generic_string()] = line.str();
    }
    return files;
}

// What identifies the generator binary: its size and modification time.
std::string GeneratorStamp() {
#ifdef KESTRUNE_CONTENT_TOOL
    struct stat st {};
    if (::stat(KESTRUNE_CONTENT_TOOL, &st) != 0) return "";
    return "generator " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
#else
    return "";
#endif
}

fs::path SharedFolder() {
#ifdef KESTRUNE_TEST_CONTENT_DIR
    return KESTRUNE_TEST_CONTENT_DIR;
#else
    return {};
#endif
}

// The list lies beside the folder and not in it, so FileList does not count it as content.
fs::path ListFile(const fs::path& shared) { return shared.string() + ".list"; }

// The stamp line of the list file, or "".
std::string StoredStamp(const fs::path& shared) {
    std::ifstream in(ListFile(shared));
    std::string line;
    std::getline(in, line);
    return line;
}

bool Generate(const fs::path& shared, const std::string& stamp) {
#ifdef KESTRUNE_CONTENT_TOOL
    std::error_code ec;
    const fs::path tmp = shared.string() + ".new";
    // The old list goes first: if the run breaks off later, no stamp is left to vouch for a
    // half-made folder.
    fs::remove(ListFile(shared), ec);
    fs::remove_all(shared, ec);
    fs::remove_all(tmp, ec);
    const std::string cmd = std::string("\"") + KESTRUNE_CONTENT_TOOL + "\" \"" + tmp.string() + "\" >/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    std::ofstream list(ListFile(shared).string() + ".new");
    list << stamp << '\n';
    // The name comes last because it may contain spaces; the reader splits at the second space
    // only.
    for (const auto& [name, line] : FileList(tmp)) list << line << ' ' << name << '\n';
    list.close();
    // The folder is moved into place before its list, so the stamp appears only once the content
    // is there.
    fs::rename(tmp, shared, ec);
    if (ec) return false;
    fs::rename(ListFile(shared).string() + ".new", ListFile(shared), ec);
    return !ec && list.good();
#else
    (void)shared, (void)stamp;
    return false;
#endif
}

} // namespace

const fs::path& SharedGeneratedContent() {
    static const fs::path path = [] {
        const fs::path shared = SharedFolder();
        const std::string stamp = GeneratorStamp();
        if (shared.empty() || stamp.empty()) return fs::path();
        fs::create_directories(shared.parent_path());
        FileLock lock(shared.string() + ".lock");
        std::error_code ec;
        // Checked with the lock held, so a process that had to wait finds the fresh stamp and does
        // not generate again.
        if (StoredStamp(shared) == stamp && fs::is_directory(shared, ec)) return shared;
        return Generate(shared, stamp) ? shared : fs::path();
    }();
    return path;
}

bool MakeGeneratedContentView(const fs::path& dir) {
    const fs::path& shared = SharedGeneratedContent();
    if (shared.empty()) return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const auto& e : fs::recursive_directory_iterator(shared)) {
        const fs::path target = dir / fs::relative(e.path(), shared);
        if (e.is_directory()) {
            // The iterator gives a directory before its contents, so the folder exists by the time
            // its files are linked.
            fs::create_directories(target, ec);
        } else if (e.is_regular_file()) {
            fs::create_hard_link(e.path(), target, ec);
            if (ec) fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing, ec);
        }
        if (ec) return false;
    }
    return true;
}

const fs::path& GeneratedContent() {
    static ScratchDir dir;
    static const fs::path path = MakeGeneratedContentView(dir.path()) ? dir.path() : fs::path();
    return path;
}

std::string SharedGeneratedContentChanges() {
    const fs::path& shared = SharedGeneratedContent();
    if (shared.empty()) return "the content generator did not run\n";
    std::map<std::string, std::string> stored;
    std::ifstream in(ListFile(shared));
    std::string line;
    std::getline(in, line);  // the stamp
    while (std::getline(in, line)) {
        // "12 af63 gfx/a b.bmp" becomes the name "gfx/a b.bmp" with the sum "12 af63". A line with
        // fewer than two spaces is skipped.
        const size_t second = line.find(' ', line.find(' ') + 1);
        if (second != std::string::npos) stored[line.substr(second + 1)] = line.substr(0, second);
    }
    std::string changes;
    const std::map<std::string, std::string> now = FileList(shared);
    for (const auto& [name, sum] : now) {
        auto it = stored.find(name);
        if (it == stored.end()) changes += "added: " + name + "\n";
        else if (it->second != sum) changes += "changed: " + name + "\n";
    }
    for (const auto& [name, sum] : stored)
        if (!now.count(name)) changes += "gone: " + name + "\n";
    return changes;
}

} // namespace kstest
