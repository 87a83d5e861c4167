// What start-up reads from the command line and the environment: the run mode,
// the start-up options it removes, and the search for the game-data folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

enum class RunMode {
    ConsoleCompanion,  // "--debug-console": the process is the console companion
    Interactive,       // plain launch or "--interactive"
    Scripted,          // "--test-menu <script>"
    Scenario,          // any other first argument
};

struct LaunchOptions {
    int32_t rendererChoice = -1;   // -1 not given, 0 auto, 1 vulkan, 2 opengl
    uint32_t windowWidth = 0;      // from -window; 0 when not given
    uint32_t windowHeight = 0;
    bool debug = false;            // -debug
    bool interactive = false;
    bool scripted = false;
    bool companionStarted = false;
    bool profile = false;          // KESTRUNE_PROFILE is set
    bool traceScreens = false;     // KESTRUNE_TRACE_SCREENS is set
    bool serialFrame = false;      // KESTRUNE_SERIAL_FRAME: the audio job runs inline
    bool stableEffects = false;    // --test-stable-effects (non-interactive runs)
    bool benchmark = false;        // a benchmark replay was loaded
    int32_t frameBudget = 1050;    // frames a non-interactive run executes
};

// Digits only, minimum..16384; throws the option's messages.
uint32_t ParseWindowDimension(const char* text, uint32_t minimum);

// Removes -render/--renderer, -window and -debug from argv (shifting the later
// entries down, terminating null included) and stores them in options.
// Throws the option errors.
void RemoveStartupOptions(int& argc, char** argv, LaunchOptions& options);

// The run mode of a command line after the start-up options were removed.
RunMode DeriveRunMode(int argc, char** argv);

// "levels" and "cars" are both folders of `folder`.
bool HasGameData(const std::filesystem::path& folder);

// The data folder for an executable that lives in `exeFolder`: the folder itself,
// the parent of an "x64" folder, the first folder up a build tree that holds the
// data (or whose "game" subfolder does), then its "game" subfolder if that has it.
std::filesystem::path FindGameDataFolder(const std::filesystem::path& exeFolder);

// The folder of the running executable.
std::filesystem::path GetExecutableFolder();

// True when any argument from index `from` on equals `option`; its index in *at.
bool FindArgument(int argc, char** argv, int from, const char* option, int* at = nullptr);
