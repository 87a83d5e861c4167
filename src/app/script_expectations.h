// The expectation keywords of menu scripts: checks of the game's state, the
// title on screen and the read-back frame at the last frame of a step. The
// runner (app/menu_script.h) calls them at fixed points of its checks.
//
// A keyword reads the state of the part of the game that owns it, through
// SCRIPT_CHECK_SERVICES. While that part is a stand-in its functions throw
// ks::NotInBuild and the step fails with "Script check '<expectation>' needs
// <owner>, which is not available in this build": a check never passes on a
// value nobody made. The checks without a keyword (the Press Start camera of
// every frame, the progress-table rule of the main menu) are left out while
// their owner is missing.
#pragma once
#include <cstdint>
#include <string>

#include "platform/vector3.h"

struct FrameLoopContext;
struct ScriptStep;
struct PLAYER_SLOT;

enum ScriptCheckPoint {
    SCRIPT_CHECK_FRAME,                // every frame, before the steps that end on it
    SCRIPT_CHECK_KEYWORDS,             // a step's keywords, before it counts as checked
    SCRIPT_CHECK_TITLE,                // with the menu title, before its MENU line
    SCRIPT_CHECK_AFTER_MENU_LINE,      // after the MENU line, before the expected title
    SCRIPT_CHECK_AFTER_EXPECTED_MENU,  // after the expected title matched
    SCRIPT_CHECK_AFTER_CAPTURE,        // after the step's screenshot
};

struct SCRIPT_CHECK {
    FrameLoopContext& loop;
    const ScriptStep* step;     // null at SCRIPT_CHECK_FRAME
    const std::string& title;   // the menu title on screen ("" before it is read)
};

// An expectation keyword of these checks (whole texts and prefixes).
bool IsScriptExpectationKeyword(const std::string& expectation);
// Throws the keyword's message when its check fails.
void RunScriptExpectationChecks(ScriptCheckPoint point, const SCRIPT_CHECK& check);
// "hud-values-<scale>-<centre>": the two numbers; false when they are not there.
bool ParseHudValuesExpectation(const std::string& expectation, long& scale, long& centre);

// Everything the checks read of parts other than the shell, so that the tests
// can run them against fakes. gScriptCheckServices holds the game's own
// (race/race_checks.h, frontend/menu_checks.h, online/online_checks.h,
// audio/audio_services.h, devtools/devtools_services.h).
struct SCRIPT_CHECK_SERVICES {
    // Race session.
    void (*RequireRaceFrame)();
    void (*RequireBackgroundRace)();
    void (*RequireSplitResetFade)();
    void (*RequirePodiumCeremony)();
    bool (*IsStandingsListOn)();
    bool (*IsLevel20Unlocked)();
    bool (*AllCupLevelsHaveFlag20)(int32_t cup);
    bool (*IsCupResultWon)();
    int32_t (*GetCupResultPlayerPlace)();
    int32_t (*GetPodiumAnimatedCarCount)();
    void (*TestPodium)();
    bool (*IsCarBodyModelLoaded)(const PLAYER_SLOT* player);
    bool (*CurrentCameraHasTarget)();
    VECTOR3 (*GetCurrentCameraPosition)();
    float (*TestBackdropCinematicCamera)();
    void (*RunRaceRegression)(const std::string& name);
    // Audio.
    void (*TestBackdropSoundScale)(float scale);
    // Menus and frontend.
    void (*RequireMenuPages)();
    void (*RequireTrackChoice)();
    void (*RequireTextEntry)();
    void (*RequireFrontendChoice)();
    void (*RequireLoadingScreen)();
    void (*RequireFadeOverlay)();
    void (*RequireIntroScene)();
    int32_t (*GetMenuRowCount)();
    int32_t (*GetMenuRowKind)(int32_t row);
    float (*GetMenuWidth)();
    float (*GetMenuMeasuredWidth)();
    bool (*IsMainMenuPageCurrent)();
    bool (*MenuPageShowsProgressTable)();
    bool (*IsHudValueRow)();
    bool (*IsSteeringAssistRowSelected)();
    bool (*IsTextEntryActive)();
    bool (*IsRememberedCarSelected)();
    bool (*CarPreviewOnPlatform)();
    bool (*CarPreviewMatchesPlatform)();
    bool (*IsSplashScreenCurrent)();
    void (*GetFrontendCameraPlacement)(VECTOR3& position, VECTOR3& target);
    VECTOR3 (*GetFrontendCameraPositionEntry)(int32_t index);
    // Online play.
    void (*RequireOnlinePlay)();
    std::string (*GetOnlineStatusText)();
    std::string (*GetOnlineRoomName)();
    int32_t (*GetOnlineRoomPlayerLimit)();
    int32_t (*GetOnlineRosterCount)();
    bool (*IsOnlineRaceRunning)();
};
extern SCRIPT_CHECK_SERVICES gScriptCheckServices;
extern const SCRIPT_CHECK_SERVICES kGameScriptCheckServices;
