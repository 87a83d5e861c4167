#include "test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kstest {

ScratchDir::ScratchDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("kestrune-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScratchDir::write(std::string_view rel, std::string_view bytes) const {
    std::filesystem::path file = path_ / rel;
    std::filesystem::create_directories(file.parent_path());
    // A new file, never the old one rewritten: the old one may be a hard link
    // into content other tests share.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

bool DisplayRequired() { return std::getenv("KESTRUNE_REQUIRE_DISPLAY") != nullptr; }

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

std::string RouteFilesFuzzSeed(const std::filesystem::path& base)
{
    const std::string zones = ReadWholeFile(base.string() + ".taz"), nodes = ReadWholeFile(base.string() + ".fan");
    std::string seed;
    for (const size_t n : {zones.size(), nodes.size()}) {
        seed += char(n & 0xff);
        seed += char((n >> 8) & 0xff);
    }
    return seed + zones + nodes + ReadWholeFile(base.string() + ".pan");
}

} // namespace kstest

#if defined(__SANITIZE_ADDRESS__)
// The leak checker's scan of dynamic TLS blocks (recorded by intercepting
// __tls_get_addr) can read a stale block of the GL driver's threads and crash
// its tracer at exit ("Tracer caught signal 11"), failing a test that passed.
// Without the interception the static TLS and the stacks are still scanned.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif
