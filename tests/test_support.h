// Helpers shared by the unit tests: scratch folders and small file writers.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kstest {

// A fresh folder under the system temp folder, removed with its contents when
// the object goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }
    // Writes a file (creating its parent folders) and returns its full path.
    std::filesystem::path write(std::string_view rel, std::string_view bytes) const;
private:
    std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& file);

// The input of the route files fuzz target (fuzz/route_files_fuzz.cpp) for a
// level's route files at `base` + ".taz", ".fan" and ".pan": the sizes of the
// first two as 16-bit little-endian numbers, then the three files.
std::string RouteFilesFuzzSeed(const std::filesystem::path& base);

// Window and OpenGL tests need a display and skip without one, unless a
// display is promised: scripts/test starts Xvfb and sets
// KESTRUNE_REQUIRE_DISPLAY, and there a missing display fails the test.
bool DisplayRequired();

#define KS_SKIP_WITHOUT_DISPLAY(reason)                                              \
    do {                                                                             \
        if (kstest::DisplayRequired()) GTEST_FAIL() << "no display (required): " << (reason); \
        else GTEST_SKIP() << (reason);                                               \
    } while (0)

// Sets environment variables for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    explicit ScopedEnv(std::initializer_list<std::pair<std::string, std::string>> values) {
        for (auto& [name, value] : values) set(name, value);
    }
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.push_back({name, old ? std::make_unique<std::string>(old) : nullptr});
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }
private:
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> saved_;
};

// Changes the current folder for the lifetime of the object.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir);
    ~ScopedCurrentDir();
private:
    std::filesystem::path previous_;
};

} // namespace kstest
