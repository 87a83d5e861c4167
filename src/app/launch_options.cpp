/*
 * Takes the start-up options out of the command line, sorts what remains into a run mode, and
 * locates the folder holding the game data. RemoveStartupOptions edits argc and argv in place and
 * must run before DeriveRunMode, which looks for its mode word at index 1 only. Unusable option
 * values end in exceptions, while the folder checks use error codes, so a path that cannot be
 * examined counts as having no data.
 */
#include "app/launch_options.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

uint32_t ParseWindowDimension(const char* text, uint32_t minimum) {
    if (!text || !*text) throw std::runtime_error("-window requires integer width and height");
    // Digits are checked first because stoul alone would skip leading blanks, accept a sign and
    // stop at trailing text: "640x" would pass as 640.
    for (const char* p = text; *p; p++)
        if (*p < '0' || *p > '9') throw std::runtime_error("-window requires integer width and height");
    unsigned long value = std::stoul(text);  // too large: the conversion's own out_of_range
    if (value < minimum || value > 16384)
        throw std::runtime_error("-window dimensions must be 320..16384 x 240..16384");
    return static_cast<uint32_t>(value);
}

// Removes `count` entries at `index`, shifting the rest (and the terminating null) down.
static void RemoveArguments(int& argc, char** argv, int index, int count) {
    // The last copy moves the terminating null. With argc 5, index 1 and count 2, entries 3, 4 and
    // 5 land on 1, 2 and 3, and argc becomes 3.
    for (int i = index; i + count <= argc; i++) argv[i] = argv[i + count];
    argc -= count;
}

void RemoveStartupOptions(int& argc, char** argv, LaunchOptions& options) {
    // The index stays put after a removal, since the next entry has moved into that slot. A
    // repeated option is therefore consumed too, and its last value wins.
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "-render") == 0 || std::strcmp(argv[i], "--renderer") == 0) {
            if (i + 1 >= argc) throw std::runtime_error("-render requires auto, vulkan or opengl");
            const char* value = argv[i + 1];
            if (std::strcmp(value, "auto") == 0) options.rendererChoice = 0;
            else if (std::strcmp(value, "vulkan") == 0) options.rendererChoice = 1;
            else if (std::strcmp(value, "opengl") == 0) options.rendererChoice = 2;
            else throw std::runtime_error("Renderer must be auto, vulkan or opengl");
            RemoveArguments(argc, argv, i, 2);
        } else {
            i++;
        }
    }
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "-window") == 0) {
            if (i + 2 >= argc) throw std::runtime_error("Usage: -window width height (320..16384 x 240..16384)");
            options.windowWidth = ParseWindowDimension(argv[i + 1], 320);
            options.windowHeight = ParseWindowDimension(argv[i + 2], 240);
            RemoveArguments(argc, argv, i, 3);
        } else {
            i++;
        }
    }
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "-debug") == 0) {
            options.debug = true;
            RemoveArguments(argc, argv, i, 1);
        } else {
            i++;
        }
    }
}

RunMode DeriveRunMode(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--debug-console") == 0) return RunMode::ConsoleCompanion;
    if (argc <= 1 || std::strcmp(argv[1], "--interactive") == 0) return RunMode::Interactive;
    // Without a script argument argc is 2, so "--test-menu" alone falls through to Scenario.
    if (argc >= 3 && std::strcmp(argv[1], "--test-menu") == 0) return RunMode::Scripted;
    return RunMode::Scenario;
}

bool HasGameData(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder / "levels", ec) &&
           std::filesystem::is_directory(folder / "cars", ec);
}

std::filesystem::path FindGameDataFolder(const std::filesystem::path& exeFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = exeFolder;
    if (folder.filename() == "x64" && HasGameData(folder.parent_path())) folder = folder.parent_path();
    // Only a CMakeCache.txt here or one level up starts the climb; otherwise unrelated parent
    // folders are not searched.
    if (fs::is_regular_file(folder / "CMakeCache.txt", ec) ||
        fs::is_regular_file(folder.parent_path() / "CMakeCache.txt", ec)) {
        for (;;) {
            if (HasGameData(folder) || HasGameData(folder / "game")) break;
            fs::path parent = folder.parent_path();
            // The parent of a root is the root itself, and a relative path runs out to an empty
            // one; either ends the loop.
            if (parent == folder || parent.empty()) break;  // the root
            folder = parent;
        }
    }
    // A "game" subfolder with data wins even when the folder itself has data.
    if (HasGameData(folder / "game")) folder /= "game";
    return folder;
}

std::filesystem::path GetExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

bool FindArgument(int argc, char** argv, int from, const char* option, int* at) {
    for (int i = from; i < argc; i++) {
        if (std::strcmp(argv[i], option) == 0) {
            // When nothing matches, *at keeps its earlier value.
            if (at) *at = i;
            return true;
        }
    }
    return false;
}
