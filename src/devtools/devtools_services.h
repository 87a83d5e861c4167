// Developer tools the shell calls: the console companion, its command channel
// and the crash handler.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "devtools/console_channel.h"    // the shared block, the drain, CloseConsoleChannel
#include "devtools/console_companion.h"  // RunDebugConsoleProcess, the companion's role
#include "devtools/console_start.h"      // StartDebugConsole
#include "devtools/crash_handler.h"      // InstallCrashHandler
void ExecuteConsoleCommand(const std::string& command, bool raceActive);

// --- The race's developer tools ------------------------------------------------------
// Noclip and the free camera: while either is on, the local players' controls
// are zero.
extern bool gNoclipEnabled;
extern bool gFreecamEnabled;
// Noclip, free camera and bot tools off; called by the race reset and teardown.
void ResetDebugToolState();
// The free camera's input and view, and the bot debug overlays of the race frame.
void UpdateFreecamInput();
void ApplyFreecamView();
void DrawBotDebugOverlay();
void DrawBattleBotDebugOverlay();
// Set by the race test commands for the model-rendering test: the race load
// then hides every placed pickup.
extern int32_t gModelTestMode;

// --- Verification ------------------------------------------------------------------
struct RendererFacade;
struct RenderWorldHolder;
// The race verification commands of menu scripts (fixtures, views, finishes,
// weapons, race ends), run while a race is running.
bool IsRaceTestCommand(const std::string& action);
void RunRaceTestCommand(const std::string& action);
// The named race regressions: script expectations beginning "race-" that the
// script runner does not check itself (devtools/race_regressions.h). The
// named check, then the checks of every race step and the race's status
// lines; a text naming no check runs those alone. A failed check throws its
// message; a check whose part is not in this build throws ks::NotInBuild.
bool IsRaceRegressionName(const std::string& expectation);
void RunRaceRegression(const std::string& name);
// "CHECK_LIGHTING" and "CHECK_SHADOW": reflections (and the shadow) of the frontend world.
void TestFrontendReflections(RendererFacade& renderer, RenderWorldHolder& holder, bool shadow);
// "--test-loading-screen": draws the loading screen over a level.
void TestLoadingScreen(RendererFacade& renderer);
