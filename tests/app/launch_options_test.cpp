/*
 * Checks which options are taken out of argv, what they store, which run mode the remaining
 * arguments give, and how the game data folder is found. Each table row is copied into a writable
 * argv, passed through RemoveStartupOptions with a fresh LaunchOptions, and then compared.
 * DeriveRunMode runs after the removal, so it judges only what is left. The folder test builds
 * small trees in one scratch folder; its steps share them, so their order matters.
 */
#include "app/launch_options.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// argv as the program gets it: a writable array with a terminating null.
struct Argv {
    // The strings are in storage before the loop takes their addresses. Use an Argv in place: a
    // copy would still point at the first one's strings.
    explicit Argv(std::vector<std::string> args) : storage(std::move(args)) {
        for (std::string& a : storage) pointers.push_back(a.data());
        pointers.push_back(nullptr);
    }
    // Leaves out the closing null, so argv()[argc()] is that null before any removal.
    int argc() const { return static_cast<int>(storage.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// One command line and what it must leave behind. argcAfter counts the program name too; renderer
// -1 and size 0 x 0 mean that no such option was given.
struct ModeCase {
    std::vector<std::string> args;
    RunMode mode;
    int argcAfter;
    int32_t renderer;
    uint32_t width, height;
    bool debug;
};

// Traced row: `kestrune -render vulkan --test-menu a.txt -debug` has six arguments. The renderer
// pair and -debug go, three stay, and the mode is Scripted. When an option is repeated the last
// one wins: auto, then opengl, gives 2.
TEST(LaunchOptions, RunModeAndOptionRemoval) {
    const ModeCase cases[] = {
        {{"kestrune"}, RunMode::Interactive, 1, -1, 0, 0, false},
        {{"kestrune", "-debug"}, RunMode::Interactive, 1, -1, 0, 0, true},
        {{"kestrune", "--interactive", "-render", "opengl"}, RunMode::Interactive, 2, 2, 0, 0, false},
        {{"kestrune", "-window", "320", "240"}, RunMode::Interactive, 1, -1, 320, 240, false},
        {{"kestrune", "--test-menu", "a.txt"}, RunMode::Scripted, 3, -1, 0, 0, false},
        {{"kestrune", "--test-menu"}, RunMode::Scenario, 2, -1, 0, 0, false},
        {{"kestrune", "-render", "vulkan", "--test-menu", "a.txt", "-debug"}, RunMode::Scripted, 3, 1, 0, 0, true},
        {{"kestrune", "--test-settings", "--renderer", "auto", "--renderer", "opengl"}, RunMode::Scenario, 2, 2, 0, 0, false},
        {{"kestrune", "--frontend", "x"}, RunMode::Scenario, 3, -1, 0, 0, false},
        {{"kestrune", "--debug-console", "1", "2", "3"}, RunMode::ConsoleCompanion, 5, -1, 0, 0, false},
        {{"kestrune", "-window", "16384", "16384", "--test-x"}, RunMode::Scenario, 2, -1, 16384, 16384, false},
    };
    for (const ModeCase& c : cases) {
        Argv a(c.args);
        // The call lowers this local count, while a.argc() keeps the original one, so the checks
        // below use the local.
        int argc = a.argc();
        LaunchOptions options;
        RemoveStartupOptions(argc, a.argv(), options);
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "plain");
        EXPECT_EQ(argc, c.argcAfter);
        EXPECT_EQ(a.argv()[argc], nullptr);  // the terminating null moves down too
        EXPECT_EQ(DeriveRunMode(argc, a.argv()), c.mode);
        EXPECT_EQ(options.rendererChoice, c.renderer);
        EXPECT_EQ(options.windowWidth, c.width);
        EXPECT_EQ(options.windowHeight, c.height);
        EXPECT_EQ(options.debug, c.debug);
    }
}

// For -window the rows part three failures: a missing value gives the usage line, trailing text as
// in 64x the integer message, and a whole number beyond its limits the range message. 319, 239 and
// 16385 each lie one step outside.
TEST(LaunchOptions, OptionErrors) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"kestrune", "-render"}, "-render requires auto, vulkan or opengl"},
        {{"kestrune", "--renderer", "fast"}, "Renderer must be auto, vulkan or opengl"},
        {{"kestrune", "-window", "640"}, "Usage: -window width height (320..16384 x 240..16384)"},
        {{"kestrune", "-window", "64x", "480"}, "-window requires integer width and height"},
        {{"kestrune", "-window", "", "480"}, "-window requires integer width and height"},
        {{"kestrune", "-window", "319", "480"}, "-window dimensions must be 320..16384 x 240..16384"},
        {{"kestrune", "-window", "640", "16385"}, "-window dimensions must be 320..16384 x 240..16384"},
        {{"kestrune", "-window", "640", "239"}, "-window dimensions must be 320..16384 x 240..16384"},
    };
    for (const auto& c : cases) {
        Argv a(c.args);
        int argc = a.argc();
        LaunchOptions options;
        try {
            RemoveStartupOptions(argc, a.argv(), options);
            // Without this a row that throws nothing would pass unnoticed.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A number too large to convert fails with the conversion's own error.
    EXPECT_THROW(ParseWindowDimension("99999999999999999999999", 320), std::out_of_range);
}

TEST(LaunchOptions, DataFolderSearch) {
    kstest::ScratchDir root;
    namespace fs = std::filesystem;
    // A build tree inside a checkout whose game/ folder holds the data.
    root.write("checkout/game/levels/.keep", "");
    root.write("checkout/game/cars/.keep", "");
    // CMake leaves this file at the top of a build tree, which makes release look like one.
    root.write("checkout/build/release/CMakeCache.txt", "");
    fs::create_directories(root / "checkout/build/release/tests");
    EXPECT_EQ(FindGameDataFolder(root / "checkout/build/release"), root / "checkout/game");
    EXPECT_EQ(FindGameDataFolder(root / "checkout/build/release/tests"), root / "checkout/game");
    // The walk stops at the first folder that holds the data itself.
    root.write("checkout/build/levels/.keep", "");
    // Must come after the two checks above: from here on build holds both folders and is met
    // before checkout/game.
    root.write("checkout/build/cars/.keep", "");
    EXPECT_EQ(FindGameDataFolder(root / "checkout/build/release"), root / "checkout/build");
    // An x64 folder right under the data folder.
    root.write("install/levels/.keep", "");
    root.write("install/cars/.keep", "");
    fs::create_directories(root / "install/x64");
    EXPECT_EQ(FindGameDataFolder(root / "install/x64"), root / "install");
    // Outside a build tree the folder is kept, or its game/ subfolder taken.
    fs::create_directories(root / "plain");
    EXPECT_EQ(FindGameDataFolder(root / "plain"), root / "plain");
    // checkout has no levels or cars of its own, so game is taken, although build qualifies by now
    // as well.
    EXPECT_EQ(FindGameDataFolder(root / "checkout"), root / "checkout/game");
    // A data folder needs both levels and cars.
    root.write("half/levels/.keep", "");
    EXPECT_FALSE(HasGameData(root / "half"));
    EXPECT_TRUE(HasGameData(root / "install"));
}

} // namespace
