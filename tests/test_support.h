// Helpers shared by the unit tests: scratch folders and small file writers.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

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

// Window and OpenGL tests need a display and skip without one, unless a
// display is promised: scripts/test starts Xvfb and sets
// KESTRUNE_REQUIRE_DISPLAY, and there a missing display fails the test.
bool DisplayRequired();

#define KS_SKIP_WITHOUT_DISPLAY(reason)                                              \
    do {                                                                             \
        if (kstest::DisplayRequired()) GTEST_FAIL() << "no display (required): " << (reason); \
        else GTEST_SKIP() << (reason);                                               \
    } while (0)

// Changes the current folder for the lifetime of the object.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir);
    ~ScopedCurrentDir();
private:
    std::filesystem::path previous_;
};

} // namespace kstest
