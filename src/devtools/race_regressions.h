// The named race regressions of menu scripts (RunRaceRegression in
// devtools/devtools_services.h): the rows of the table, the checks every call
// runs after them, and the state kept from one call to the next.
//
// A row inspects the running race (gViewPlayer is the local player); one with
// its own message throws std::runtime_error with it on the first failure; a
// row whose part of the game is not in this build throws ks::NotInBuild. Main
// thread only, between frames of a scripted run.
#pragma once
#include <cstdint>
#include <string>

#include "platform/vector3.h"
#include "race/cameras.h"

struct PLAYER_SLOT;

// Kept between calls; zero at program start (ResetRaceRegressionState).
struct RACE_REGRESSION_STATE {
    int32_t firstCar;        // race-new-original: the local grid entry's car
    int32_t nextCar;         // ... and NextSelectableCar of it
    int32_t wasPaused;       // the pause record of the previous call
    uint32_t raceTimeMs;
    VECTOR3 localPos;
    CAMERA camera;           // race-pause-camera-begin: the current camera then
};
extern RACE_REGRESSION_STATE gRaceRegressionState;
void ResetRaceRegressionState();

// The local player with a car body, or "Race regressions need a running race".
PLAYER_SLOT& RegressionLocalPlayer();

// The named checks alone, in the table's order: every row whose name equals
// the text, or whose prefix begins it.
void RunNamedRaceRegressions(const std::string& text);
// The checks every call runs after the named ones, and the status lines.
void RunCommonRaceChecks(const std::string& text);

// The rows of the race setup and the menus (race_regression_setup.cpp).
void TestTrackVariants(const std::string& text);      // race-variants-normal, race-variants-both
void RememberNewRaceCars(const std::string& text);    // race-new-original
void TestNewRaceCancelled(const std::string& text);   // race-new-cancelled
void TestNewRaceConfigured(const std::string& text);  // race-new-configured
void TestRaceOptionsPages(const std::string& text);   // race-options-complete
void TestRaceOptionsPage(const std::string& text);    // race-options-controls, race-options-video
void TestRaceOptionsResumed(const std::string& text); // race-options-resumed

// The rows of the debug console tools (race_regression_console.cpp).
void BeginPauseCamera(const std::string& text);       // race-pause-camera-begin
void EndPauseCamera(const std::string& text);         // race-pause-camera-end
void HoldDebugNoclip(const std::string& text);        // race-debug-noclip-hold
void EndDebugNoclip(const std::string& text);         // race-debug-noclip-end
void TestDebugReset(const std::string& text);         // race-debug-reset
void TestDebugTools(const std::string& text);         // race-debug-tools
void TestConsolePickup(const std::string& text);      // race-console-pickup

// The rows of results, championships and game modes (race_regression_results.cpp).
// The decimal number the text holds from `from` to its end; -1 for none, for
// any other character and beyond the i32 range.
int32_t ReadRegressionNumber(const std::string& text, size_t from);
void TestResultsVisible(const std::string& text);     // race-results-visible
void TestCountdownBeeps(const std::string& text);     // race-started
void TestCupRound(const std::string& text);           // race-cup-round-N
void TestCupPoints(const std::string& text);          // race-cup-points
void TestCupMenu(const std::string& text);            // race-cup-menu
void TestCupRetry(const std::string& text);           // race-cup-retry
void TestTrialLoaded(const std::string& text);        // race-trial-loaded
void TestTrialLap(const std::string& text);           // race-trial-lap
void TestGameMode(const std::string& text);           // race-mode-N
void TestTindrelResults(const std::string& text);     // tindrel-results
void TestRocketTarget(const std::string& text);       // race-target
void TestRocketCamera(const std::string& text);       // race-rocket-camera
void TestRocketCameraDone(const std::string& text);   // race-rocket-camera-done
void TestResetDone(const std::string& text);          // race-reset-done
void TestZapped(const std::string& text);             // race-zapped
void TestStarFlash(const std::string& text);          // race-star-flash, race-star-recovered
void TestStarCollected(const std::string& text);      // race-star-collected
void TestVorrowStart(const std::string& text);        // race-vorrow-start
void TestCupLocalFinish(const std::string& text);     // race-cup-local-finish
void TestBombDarkening(const std::string& text);      // race-bomb-active, race-bomb-recovered
void TestResetGhost(const std::string& text);         // race-reset-ghost
