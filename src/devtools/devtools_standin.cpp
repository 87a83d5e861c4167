// Stand-ins until the console companion and crash handler are built.
#include "devtools/devtools_services.h"

#include "platform/not_in_build.h"

#include <cstdio>

int RunDebugConsoleProcess(int, char**) { return 0; }

void InstallCrashHandler() {
    // Line-buffered output keeps scenario lines in order with the error stream.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

void StartDebugConsole(bool) {}
void CloseConsoleChannel() {}
std::vector<std::string> DrainConsoleCommands() { return {}; }
void ExecuteConsoleCommand(const std::string&, bool) {}

ConsoleChannel* gConsoleChannel = nullptr;

// Nothing turns noclip or the free camera on yet.
bool gNoclipEnabled = false;
bool gFreecamEnabled = false;
void ResetDebugToolState() {}
void ClearTestViewOverrides() {}
void UpdateFreecamInput() {}
void ApplyFreecamView() {}
void DrawBotDebugOverlay() {}
void DrawBattleBotDebugOverlay() {}
int32_t gModelTestMode = 0;   // the race test commands never set it in this build

// The command names of the race verification commands; prefixed ones take an argument.
static const char* const kRaceCommandPrefixes[] = {
    "TEST_VIEW:", "TEST_SECOND_VIEW:", "TEST_WORLD_ENV:", "VIEW_PARTICLE:", "FINISH_POSITION_", "TEST_LEVEL:", "WEAPON:",
};
static const char* const kRaceCommands[] = {
    "TEST_UNLOCK_TRACK_VARIANTS", "NO_FRONTENDS", "TEST_ROOF_DROP", "WET_SURFACE", "CUSTOM_VIEW", "PLATFORM_RIDE",
    "PLATFORM_DROP", "PLATFORM_NEXT", "TEST_VIEW_OFF", "VIEW_BUBBLES", "VIEW_POPCORN", "VIEW_STEAM", "VIEW_WINDOW",
    "VIEW_PICKUP", "VIEW_WATER", "VIEW_SKY", "PIANO_WHITE", "PIANO_BLACK", "PIANO_RELEASE", "PIANO_WHITE_AGAIN",
    "PIANO_BLACK_AGAIN", "VIEW_BATTLE_ARROW", "FINISH_RACE", "FINISH_REVERSE", "FINISH_LONG_NAMES",
    "FINISH_LOCAL_CUP", "FINISH_CUP", "LOSE_CUP", "LOSE_CUP_LAST", "TRIAL_HUD", "TRIAL_HUD_NEGATIVE", "HOLD_ROCKET",
    "FIRE", "ZAP", "COLLECT_STAR", "DRIVE", "AUTODRIVE", "RETURN_FRONTEND", "REPLAY", "TEST_TRIAL_REPOSITION",
};
bool IsRaceTestCommand(const std::string& action) {
    for (const char* prefix : kRaceCommandPrefixes)
        if (action.rfind(prefix, 0) == 0) return true;
    for (const char* name : kRaceCommands)
        if (action == name) return true;
    return false;
}
void RunRaceTestCommand(const std::string&) { throw ks::NotInBuild("the race test harness"); }
void TestFrontendReflections(RendererFacade&, RenderWorldHolder&, bool) { throw ks::NotInBuild("the scene diagnostics"); }
void TestLoadingScreen(RendererFacade&) { throw ks::NotInBuild("the loading screen test"); }
