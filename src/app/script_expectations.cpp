/*
 * Compares the state of the running game with the expectation text of the current script step and
 * throws std::runtime_error at the first mismatch. RunScriptExpectationChecks receives a check
 * point and either runs one check that needs no keyword or walks one table and calls the rows that
 * match the expectation. The checks read game globals, the main loop's state and pixels read back
 * from the renderer, and they reach functions of other game parts through gScriptCheckServices.
 * Most stand alone, but backdrop-online-begin must run before backdrop-online-moving, because it
 * leaves the mark that the later step compares with.
 */
#include "app/script_expectations.h"

#include "app/entry.h"
#include "app/frame_loop.h"
#include "app/frame_pixel_checks.h"
#include "app/input.h"
#include "app/menu_script.h"
#include "audio/audio_services.h"
#include "devtools/devtools_services.h"
#include "frontend/frontend_services.h"
#include "frontend/menu_checks.h"
#include "frontend/player_settings_values.h"
#include "frontend/world/frontend_objects.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "online/online_checks.h"
#include "online/online_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/not_in_build.h"
#include "race/race_checks.h"
#include "race/race_hud.h"
#include "race/race_services.h"
#include "race/single_race_check.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "objects/world_object.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <vector>

// The entries are matched to the members of SCRIPT_CHECK_SERVICES by position alone. Two
// neighbours with the same signature can be swapped without a compile error, and the checks would
// then ask the wrong question, so a new entry has to go in at the same place as its member.
const SCRIPT_CHECK_SERVICES kGameScriptCheckServices = {
    RequireRaceFrame,
    RequireBackgroundRace,
    RequireSplitResetFade,
    RequirePodiumCeremony,
    IsStandingsListOn,
    IsLevel20Unlocked,
    AllCupLevelsHaveFlag20,
    IsCupResultWon,
    GetCupResultPlayerPlace,
    GetPodiumAnimatedCarCount,
    TestPodium,
    IsCarBodyModelLoaded,
    CurrentCameraHasTarget,
    GetCurrentCameraPosition,
    TestBackdropCinematicCamera,
    RunRaceRegression,
    TestBackdropSoundScale,
    RequireMenuPages,
    RequireTrackChoice,
    RequireTextEntry,
    RequireFrontendChoice,
    RequireLoadingScreen,
    RequireFadeOverlay,
    RequireIntroScene,
    GetMenuRowCount,
    GetMenuRowKind,
    GetMenuWidth,
    GetMenuMeasuredWidth,
    IsMainMenuPageCurrent,
    MenuPageShowsProgressTable,
    IsHudValueRow,
    IsSteeringAssistRowSelected,
    IsTextEntryActive,
    IsRememberedCarSelected,
    CarPreviewOnPlatform,
    CarPreviewMatchesPlatform,
    IsSplashScreenCurrent,
    GetFrontendCameraPlacement,
    GetFrontendCameraPositionEntry,
    RequireOnlinePlay,
    GetOnlineStatusText,
    GetOnlineRoomName,
    GetOnlineRoomPlayerLimit,
    GetOnlineRosterCount,
    IsOnlineRaceRunning,
};
// The writable copy that the checks call through. A member replaced here takes effect at the next
// call, while kGameScriptCheckServices keeps the original set to copy back from.
SCRIPT_CHECK_SERVICES gScriptCheckServices = kGameScriptCheckServices;

namespace {

// Returns a reference and not a copy, so a member of gScriptCheckServices that was replaced after
// startup is seen by the checks.
const SCRIPT_CHECK_SERVICES& S() { return gScriptCheckServices; }

// The throw is how a check fails; a normal return is a pass. It leaves the calling check at once,
// so nothing after a failed Check runs, neither the rest of that check nor the later rows of its
// table.
void Check(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

const MainLoopState& Loop(const SCRIPT_CHECK& c) { return c.loop.state; }
const std::string& Expectation(const SCRIPT_CHECK& c) { return c.step->expectation; }

// The running flag alone is not enough: while the loading countdown is above zero the race does
// not count as reached.
bool RaceFrameReady(const MainLoopState& state) { return state.raceRunning && state.loadingCountdown == 0; }

// The folder of a level; "" for an index outside the table.
std::string LevelFolder(int32_t index) {
    // An empty folder name cannot equal a fixed name such as "marlowisk", so an index outside the
    // table makes the track checks fail with their own message and no null entry is read.
    const LEVEL_ENTRY* entry = GetLevelEntry(index);
    return entry ? std::string(entry->folder) : std::string();
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The menus' chosen track is the level of that folder (letter case ignored).
bool ChosenTrackIs(const char* folder) { return SameTextIgnoringCase(LevelFolder(gMenuRaceOptions.track), folder); }

// A name field of 16 bytes that may lack its terminator.
std::string NameField(const char (&field)[16]) { return std::string(field, strnlen(field, sizeof field)); }

// The frame as it was read back after the last present.
struct READ_BACK {
    // Pixels and size are kept together because each area count needs both. The checks hold the
    // READ_BACK in a local variable while they count in what Pixels() returns.
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    FRAME_PIXELS Pixels() const { return FRAME_PIXELS{rgba, width, height}; }
};

// Each call reads the renderer again. A check that compares several counts therefore reads once
// and does all its counting on that one frame, as the spark and finish digit checks do.
READ_BACK ReadBack(const SCRIPT_CHECK& c) {
    READ_BACK frame;
    ReadFramePixels(*c.loop.renderer, frame.rgba);
    GetRenderFrameSize(*c.loop.renderer, frame.width, frame.height);
    return frame;
}

// ---- every frame ---------------------------------------------------------------------

// The press-start screen keeps the frontend camera on its fixed position.
void CheckPressStartCamera(const SCRIPT_CHECK& c) {
    const MainLoopState& state = Loop(c);
    // This runs at every frame point, so it has to stay silent wherever the press-start rule does
    // not apply: in another startup phase, with a background race active, or with one waiting to
    // load.
    if (state.startupPhase != 0 || gBackgroundRaceActive || state.backgroundLoadPending) return;
    if (!S().IsSplashScreenCurrent()) return;
    VECTOR3 position{}, target{};
    S().GetFrontendCameraPlacement(position, target);
    // The tolerance holds for each axis by itself, not for the distance. An offset of 0.009 on all
    // three axes still counts as fixed, while 0.02 on a single axis fails.
    const bool still = std::fabs(position.x - target.x) <= 0.01f && std::fabs(position.y - target.y) <= 0.01f &&
                       std::fabs(position.z - target.z) <= 0.01f;
    Check(still, "Press Start camera moved away from its fixed position");
}

// ---- keywords before the step counts as checked ----------------------------------------

void CheckScaledKphSaved(const SCRIPT_CHECK&) {
    // A file that cannot be opened yields no words, so saved stays false and the check fails just
    // as it does for a wrong value.
    std::ifstream file(gPlayerSettingsPath);
    std::string word;
    bool saved = false;
    while (!saved && file >> word) {
        if (word != "speed_units") continue;
        std::string value;
        if (!(file >> value)) break;
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it, so an old error would otherwise
        // spoil a good value. The end pointer must have moved and must stand at the end of the
        // word: "4" passes, while "4x" and "x" do not.
        errno = 0;
        const long units = std::strtol(value.c_str(), &end, 10);
        saved = end != value.c_str() && *end == 0 && errno == 0 && units == 4;
    }
    Check(saved, "Options exit did not save Scaled KPH");
}

void CheckRaceReached(const SCRIPT_CHECK& c) {
    // The Require call comes before any state is read, so whatever it throws is reported ahead of
    // the plain mismatch message. The other checks with a Require call keep the same order.
    S().RequireRaceFrame();
    Check(RaceFrameReady(Loop(c)), "Compatibility test did not reach a running race");
}

// The pause menu's next race restarted the race mirrored and reversed.
void CheckNextRaceVariants(const SCRIPT_CHECK& c) {
    CheckRaceReached(c);
    // Both copies of the options must agree: the session's and those of the race setup. A restart
    // that carried the variants into only one of them fails.
    Check(gSession.mirror == 1 && gSession.reverse == 1 && gRaceSetup.mirror == 1 && gRaceSetup.reverse == 1,
          "Next race did not restart mirrored and reversed");
}

// The count must match exactly, so a surplus row fails as well as an absent one. The caller's
// message tells which menu was meant.
void CheckMenuRows(int32_t rows, const char* message) {
    S().RequireMenuPages();
    Check(S().GetMenuRowCount() == rows, message);
}
void CheckContentCustomOnly(const SCRIPT_CHECK&) {
    CheckMenuRows(1, "Custom-only cup menu contains missing stock cups");
}
void CheckContentSingleModes(const SCRIPT_CHECK&) {
    CheckMenuRows(3, "Single-player menu contains unavailable modes");
}
void CheckContentSplitModes(const SCRIPT_CHECK&) {
    CheckMenuRows(1, "Split-screen menu contains unavailable modes");
}

// The name wheel stands in the custom frontend worlds for pads; the keyboard
// types into the text entry.
void CheckNameWheel(const SCRIPT_CHECK&) {
    // The text entry must be active exactly when a frontend level other than "frontend" is loaded
    // and the prompt family is not zero. On "frontend" it must be inactive whatever the family is.
    const bool active = S().IsTextEntryActive();
    const bool wheel = gFrontendLevelName != "frontend" && gDetectedPromptFamily != 0;
    Check(active == wheel, "Name entry did not select the expected wheel/keyboard UI");
}

void CheckRememberedCarPreview(const SCRIPT_CHECK&) {
    // The service is called on its own line so that it runs even when gSelectedCar is not 1.
    // Placed after the && it would be skipped in that case, and an exception from it would be
    // hidden behind the ordinary message. Several later checks use this form.
    const bool remembered = S().IsRememberedCarSelected();
    Check(gSelectedCar == 1 && remembered, "Remembered car missing from frontend display");
}

void CheckPlatformCarPreview(const SCRIPT_CHECK&) {
    Check(S().CarPreviewOnPlatform(), "Selection preview is not following its moving platform");
}

void CheckStationaryCarPreview(const SCRIPT_CHECK&) {
    Check(S().CarPreviewMatchesPlatform(), "Selection preview is still moving after landing");
}

// "hud-values-<scale>-<centre>": the HUD settings the menu left.
void CheckHudValues(const SCRIPT_CHECK& c) {
    // The row is tested before the numbers, so a step that left the HUD rows reports that and not
    // a wrong value. For "hud-values-120-1" the settings must then hold scale 120 and centre 1.
    Check(S().IsHudValueRow(), "HUD settings preview is not active on the selected row");
    long scale = 0, centre = 0;
    const bool parsed = ParseHudValuesExpectation(Expectation(c), scale, centre);
    Check(parsed && scale == gPlayerSettings.hud_scale && centre == gPlayerSettings.center_hud,
          "HUD settings step or limit failed");
}

// Every step: the HUD's canvas transform is back to identity.
void CheckHudTransform(const SCRIPT_CHECK&) {
    // The floats are compared exactly, without a tolerance: scale 1 and both offsets 0. Its table
    // row has no keyword, so it runs for any step that reaches it, even one with an empty
    // expectation.
    Check(gUiTransform[0] == 1.0f && gUiTransform[1] == 0.0f && gUiTransform[2] == 0.0f,
          "HUD transform leaked outside HUD drawing");
}

void CheckStandingsOn(const SCRIPT_CHECK&) { Check(S().IsStandingsListOn(), "Race standings should be enabled"); }
void CheckStandingsOff(const SCRIPT_CHECK&) { Check(!S().IsStandingsListOn(), "Race standings should be disabled"); }

void CheckOmbrixSettings(const SCRIPT_CHECK&) {
    const bool unlocked = S().IsLevel20Unlocked();
    S().RequireMenuPages();
    Check(unlocked && S().GetMenuRowCount() == 11, "Automatic Ombrix mode or settings menu mismatch");
}

// The two visibility checks differ by a single row, 6 against 7, and raise the same text, so the
// step's expectation is what tells them apart in a failure.
void CheckSingleSettingsSame(const SCRIPT_CHECK&) { CheckMenuRows(6, "Single race settings visibility failed"); }
void CheckSingleSettingsCategory(const SCRIPT_CHECK&) { CheckMenuRows(7, "Single race settings visibility failed"); }

void CheckSingleSettingsRace(const SCRIPT_CHECK& c) {
    S().RequireRaceFrame();
    CheckSingleRaceSettings(Loop(c).raceRunning);
}

void CheckIntroDisabledStart(const SCRIPT_CHECK& c) {
    const bool splash = S().IsSplashScreenCurrent();
    Check(Loop(c).startupPhase == 0 && splash, "Disabled intro did not open Press Start directly");
}

void CheckIntroOptionOff(const SCRIPT_CHECK&) { Check(gPlayerSettings.startup_intro == 0, "Startup intro toggle failed"); }
void CheckIntroOptionOn(const SCRIPT_CHECK&) { Check(gPlayerSettings.startup_intro != 0, "Startup intro toggle failed"); }

void CheckYawSetting(bool on) {
    S().RequireMenuPages();
    const bool row = S().IsSteeringAssistRowSelected();
    // Any non-zero setting counts as on, and the comparison with the wanted value covers both
    // directions. The steering row must be selected as well, so the right value on another row
    // still fails.
    Check(row && (gPlayerSettings.yaw_feedback_steering != 0) == on, "Yaw steering option selection/toggle failed");
}
void CheckYawSettingOn(const SCRIPT_CHECK&) { CheckYawSetting(true); }
void CheckYawSettingOff(const SCRIPT_CHECK&) { CheckYawSetting(false); }
void CheckYawSettingHidden(const SCRIPT_CHECK&) {
    S().RequireMenuPages();
    // Looks at the selection only; the value of the steering setting plays no part here.
    Check(!S().IsSteeringAssistRowSelected(), "Yaw description selection did not leave its row");
}

void CheckAutumnFrontend(const SCRIPT_CHECK&) {
    S().RequireFrontendChoice();
    // Serves two keywords, the direct choice and the return to it. Besides the frontend's name it
    // wants session level 13, which the backdrop checks expect too.
    Check(gFrontendLevelName == "track_24" && gSession.levelIndex == 13, "Selected frontend not restored");
}
void CheckSpringFrontend(const SCRIPT_CHECK&) {
    S().RequireFrontendChoice();
    Check(gFrontendLevelName == "track_25", "Spring frontend selection failed");
}

// The race clock and the first car's place when the online lobby opened.
struct ONLINE_BACKDROP_MARK {
    // Tells a mark that was made from the untouched default. A clock value of 0 could not do this,
    // as it may be a real reading.
    bool taken = false;
    uint32_t raceClockMs = 0;
    // False when there was no car body to mark; position then holds zeros and must not be compared
    // with.
    bool hasCar = false;
    VECTOR3 position{};
};
// Lives from one step to the next. CheckOnlineBackdropBegin writes it and
// CheckOnlineBackdropMoving only reads it, so several moving steps can be measured against the
// same start.
ONLINE_BACKDROP_MARK gOnlineBackdropMark;

// The lobby backdrop means all three at once: a race runs behind the menus, the player is in an
// online session, and the online race itself has not begun.
bool InOnlineLobbyBackdrop() { return gBackgroundRaceActive && gOnlineSessionActive && !gInOnlineRace; }

// Gives null both for an empty player list and for a first player without a body, so callers have
// one case to test.
const WORLD_OBJECT* FirstCarBody() { return gPlayerList && gPlayerList->body ? gPlayerList->body : nullptr; }

void CheckOnlineBackdropBegin(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    S().RequireBackgroundRace();
    Check(InOnlineLobbyBackdrop(), "Online backdrop test did not reach the lobby");
    // The whole mark is reset first. Without this, a second run that finds no car would keep
    // hasCar and the position of the first run.
    gOnlineBackdropMark = ONLINE_BACKDROP_MARK();
    gOnlineBackdropMark.taken = true;
    gOnlineBackdropMark.raceClockMs = gRaceClockMs;
    if (const WORLD_OBJECT* body = FirstCarBody()) {
        gOnlineBackdropMark.hasCar = true;
        gOnlineBackdropMark.position = body->body.pos;
    }
}

void CheckOnlineBackdropMoving(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    S().RequireBackgroundRace();
    const ONLINE_BACKDROP_MARK& mark = gOnlineBackdropMark;
    const WORLD_OBJECT* body = FirstCarBody();
    // A car must have been there at both moments, and it must differ in x or z. A change of height
    // alone, such as a car settling on its springs, does not count as driving.
    const bool moved = mark.hasCar && body &&
                       (body->body.pos.x != mark.position.x || body->body.pos.z != mark.position.z);
    // The clock must be strictly later than the mark: marked at 5000 ms, a reading of 5016 passes
    // and 5000 fails. If no begin step ran, mark.taken is false and the check fails whatever the
    // clock says.
    Check(InOnlineLobbyBackdrop() && mark.taken && gRaceClockMs > mark.raceClockMs && moved,
          "Online lobby froze its race backdrop");
    std::printf("PASS online lobby: backdrop physics and car positions keep advancing\n");
    // The line is printed only after Check has returned, and the flush writes it out at once, so
    // it stays in the log even if a later step ends the program abruptly.
    std::fflush(stdout);
}

int32_t CountInstalledCars() {
    int32_t count = 0;
    for (int32_t car = 0; car < gCarCount; car++)
        if (IsCarInstalled(car)) count++;
    return count;
}

// A custom-only data folder: every car behind the menus is the one custom car.
void CheckCustomOnlyBackdrop(const SCRIPT_CHECK&) {
    S().RequireBackgroundRace();
    // With the stock range proved empty here, the single installed car counted further down must
    // be one with an index of STOCK_CAR_COUNT or higher.
    for (int32_t car = 0; car < STOCK_CAR_COUNT; car++)
        Check(!IsCarInstalled(car), "Stock car leaked into custom-only fixture");
    int32_t players = 0;
    for (const PLAYER_SLOT* player = gPlayerList; player; player = player->next) {
        players++;
        // A player slot that is not CPU driven fails the check here, whereas CheckBackdropRace
        // passes over such slots. The car index is tested as installed before its body model is
        // asked for.
        const bool visible = player->type == PLAYER_CPU && IsCarInstalled(player->car.carInfoIndex) &&
                             S().IsCarBodyModelLoaded(player);
        Check(visible, "Background selected an absent or invisible car");
    }
    Check(CountInstalledCars() == 1 && players == 8, "Single custom car did not fill the background grid");
    std::printf("PASS custom-only backdrop: full grid of installed cars with loaded body models\n");
    std::fflush(stdout);
}

// Exact comparison without a tolerance. It is used to show that a camera is not at a given place,
// so the smallest difference is enough.
bool SamePosition(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The folder of the race setup's level: its row's folder, else the last part of its path.
std::string RaceSetupLevelFolder() {
    const int32_t index = FindRaceSetupLevel(gRaceSetup);
    // A level found in the table uses its row's folder. Otherwise the name is cut from the setup's
    // path, whose field may lack a terminator, and both kinds of slash count: "levels/oak" and
    // "levels\oak" each give "oak", and a path without a slash is taken whole.
    if (index >= 0) return LevelFolder(index);
    const std::string path(gRaceSetup.levelFolder, strnlen(gRaceSetup.levelFolder, sizeof gRaceSetup.levelFolder));
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CheckBackdropRace(const SCRIPT_CHECK& c) {
    S().RequireBackgroundRace();
    long cars = 0, moving = 0;
    for (const PLAYER_SLOT* player = gPlayerList; player; player = player->next) {
        if (player->type != PLAYER_CPU) continue;
        cars++;
        // A CPU car without a body still counts towards the eight cars, but it cannot count as
        // moving.
        if (!player->body) continue;
        const VECTOR3& v = player->body->body.vel;
        // Compares squared speeds to save the root: more than 100 means faster than 10 over the
        // ground, with vertical speed left out. A velocity of x 8 and z 8 gives 128 and counts; x
        // 6 and z 8 gives exactly 100 and does not.
        if (v.x * v.x + v.z * v.z > 100.0f) moving++;
    }
    // Printed before the checks, so the figures behind a failure are already in the log when the
    // exception is thrown.
    std::printf("BACKDROP %s: cars %ld moving %ld countdown %lu menu level %ld\n", Expectation(c).c_str(), cars,
                moving, static_cast<unsigned long>(static_cast<uint32_t>(gCountdownMs)),
                static_cast<long>(gSession.levelIndex));
    std::fflush(stdout);
    // Half the grid is enough for the moving test, so up to four of the eight cars may be standing
    // or slow while the race still counts as running.
    Check(gBackgroundRaceActive && cars == 8 && moving >= 4 && gCountdownMs == 0 && gSession.levelIndex == 13,
          "Background race is not running behind the menus");
    // The && matters: the camera is asked for its target only when there is one, and its position
    // is read below only after both tests have held.
    const bool followed = gCurrentCamera && S().CurrentCameraHasTarget();
    Check(followed && !SamePosition(S().GetCurrentCameraPosition(), S().GetFrontendCameraPositionEntry(4)),
          "Menu moved the background race camera");
    // Only the exact keyword compares track names. A longer text such as "backdrop-race-custom-x"
    // does not enter here, yet it matches two table rows by prefix, so CheckCustomOnlyBackdrop
    // runs first and this check after it.
    if (Expectation(c) == "backdrop-race-custom")
        Check(SameTextIgnoringCase(gBackdropTrackName, RaceSetupLevelFolder()),
              "Chosen custom background track was not loaded");
    S().TestBackdropSoundScale(0.2f);
    // The gap is stored and printed before it is judged, so its size is known on a failure too. A
    // gap of exactly 1000 still passes.
    const float gap = S().TestBackdropCinematicCamera();
    std::printf("BACKDROP camera cut gap %.0f\n", static_cast<double>(gap));
    std::fflush(stdout);
    Check(!(gap > 1000.0f), "Background race camera glides after a cut");
}

void CheckFrontendMenuRows(int32_t rows) {
    S().RequireMenuPages();
    // The row count and the width are tested together: the box must be exactly as wide as the
    // measured width, so a box left over from another page fails even when its rows are right.
    Check(S().GetMenuRowCount() == rows && S().GetMenuWidth() == S().GetMenuMeasuredWidth(),
          "Frontend menu box does not match its rows");
}
void CheckFrontendMenuOneRow(const SCRIPT_CHECK&) { CheckFrontendMenuRows(1); }
void CheckFrontendMenuTwoRows(const SCRIPT_CHECK&) { CheckFrontendMenuRows(2); }

void CheckBackdropFrontend(const SCRIPT_CHECK&) {
    S().RequireBackgroundRace();
    // Ending the background race is only half of it; level 13 must be the session's level again
    // and a current camera must be set.
    Check(!gBackgroundRaceActive && gSession.levelIndex == 13 && gCurrentCamera,
          "Frontend scene not restored from background race");
}

void CheckFrontendRestored(const SCRIPT_CHECK&) {
    S().RequireFrontendChoice();
    Check(gFrontendLevelName == "frontend", "Base frontend selection failed");
}

void CheckStuntSelectBase(const SCRIPT_CHECK&) {
    S().RequireTrackChoice();
    Check(gMenuRaceOptions.track == 15, "Base arena not selectable");
}

void CheckStuntSelectVorrow(const SCRIPT_CHECK&) {
    S().RequireTrackChoice();
    Check(ChosenTrackIs("vorrowstunt"), "Vorrow arena not selectable");
}

void CheckStuntVorrowStart(const SCRIPT_CHECK&) {
    S().RequireTrackChoice();
    // Looks at the session's level and not at the menus' choice, since the two can differ once a
    // race starts. The regression run below is reached only when the right arena was loaded.
    Check(SameTextIgnoringCase(LevelFolder(gSession.levelIndex), "vorrowstunt"), "Arena selection was overridden");
    S().RunRaceRegression("race-vorrow-start");
}

// ---- the menu title ---------------------------------------------------------------------

// The main menu and "Extras" show the progress table exactly when the complete
// stock content is installed, and then only under "Extras".
void CheckProgressTableVisibility(const SCRIPT_CHECK& c) {
    const bool extras = c.title == "Extras";
    // Pages other than the main menu and "Extras" carry no rule about the table and are left
    // alone. The title is tested first, so under "Extras" the main menu question is not asked.
    if (!extras && !S().IsMainMenuPageCurrent()) return;
    const bool shown = S().MenuPageShowsProgressTable();
    // On the main menu extras is false, so the table must be hidden whatever is installed. Under
    // "Extras" it must be shown with a full installation and hidden without one.
    Check(shown == (extras && gFullInstallation != 0), "Progress table visibility does not match stock content");
}

// ---- online keywords, after the MENU line ----------------------------------------------------

void CheckOnlineInvalidIp(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    const std::string status = S().GetOnlineStatusText();
    // The status is compared as a whole sentence, so rewording that message means changing it here
    // as well. No session may have been opened by the refused address.
    Check(!gOnlineSessionActive && status == "Enter a valid IP address or hostname without a port", "Join accepted an explicit port");
}

void CheckOnlineConnectingIp(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    Check(gOnlineSessionActive, "Bare IP did not start connecting");
}

void CheckOnlineBattleConfig(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    S().RequireMenuPages();
    const LEVEL_ENTRY* track = GetLevelEntry(gMenuRaceOptions.track);
    // The entry can be null for a track index outside the table, so it is tested before its kind
    // is read.
    Check(gOnlineMode == 1 && track && track->kind == LEVEL_KIND_BATTLE, "Battle track filter failed");
}

void CheckOnlineBattleRunning(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    Check(gInOnlineRace && gSession.gameMode == GAME_MODE_BATTLE_TAG, "Battle mode did not start");
}

void CheckOnlineConfiguredLobby(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    const std::string room = S().GetOnlineRoomName();
    const int32_t limit = S().GetOnlineRoomPlayerLimit();
    Check(gOnlineSessionActive && room == "Kestrune game" && limit == 8 && gOnlineMode != 1,
          "Room configuration did not survive track selection");
}

void CheckOnlineSoloRunning(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    const bool running = S().IsOnlineRaceRunning();
    const int32_t players = S().GetOnlineRosterCount();
    Check(gInOnlineRace && running && players == 1, "Solo online race did not start");
}

void CheckOnlineSoloWaiting(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    Check(gOnlineSessionActive && !gInOnlineRace, "Pause menu did not return to connected waiting room");
}

// Rows count from 0, so index 2 is the third entry, Options. The test of its kind catches a menu
// that still has four rows but in another order.
void CheckOnlinePause(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    S().RequireMenuPages();
    // Resume, Return to waiting room, Options, Leave online.
    Check(S().GetMenuRowCount() == 4 && S().GetMenuRowKind(2) == 3, "Online pause menu is missing actions or Options");
}

void CheckOnlineLobbyConnected(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    const int32_t players = S().GetOnlineRosterCount();
    Check(gOnlineSessionActive && gOnlineIsHost && players == 1, "Lobby navigation disconnected the room");
}

void CheckOnlineDisconnected(const SCRIPT_CHECK&) {
    S().RequireOnlinePlay();
    Check(!gOnlineSessionActive, "Confirmed leave kept the room connected");
}

// ---- keywords after the expected title ------------------------------------------------------

void CheckStartupState(const SCRIPT_CHECK& c, int32_t phase, int32_t slide, int32_t fade, const char* message) {
    // The three values must hold at the same moment. Phase 1 is the slides, counted from 0, phase
    // 2 the 3D intro, phase 3 its fade out and phase 0 the press-start screen. Phase 1, slide 1
    // and a fade in thus mean that the second slide is appearing.
    const MainLoopState& state = Loop(c);
    Check(state.startupPhase == phase && state.slideIndex == slide && gScreenFadeMode == fade, message);
}
void CheckSlideFirstIn(const SCRIPT_CHECK& c) { CheckStartupState(c, 1, 0, SCREEN_FADE_IN, "First slide did not fade in"); }
void CheckSlideFirstOut(const SCRIPT_CHECK& c) {
    CheckStartupState(c, 1, 0, SCREEN_FADE_OUT, "First slide did not fade out");
}
void CheckSlideSecondIn(const SCRIPT_CHECK& c) {
    CheckStartupState(c, 1, 1, SCREEN_FADE_IN, "Enter did not advance exactly one slide");
}
void CheckSlideHeld(const SCRIPT_CHECK& c) {
    const MainLoopState& state = Loop(c);
    // Slide 1 must still be current with no fade under way. A held key that was taken as a second
    // press would already have begun a fade or left this phase.
    Check(state.startupPhase == 1 && state.slideIndex == 1 && !state.slideFading, "Held Enter skipped the next slide");
}
void CheckSlideSecondOut(const SCRIPT_CHECK& c) {
    CheckStartupState(c, 1, 1, SCREEN_FADE_OUT, "Second slide did not fade out");
}
void CheckSlideIntroIn(const SCRIPT_CHECK& c) {
    Check(Loop(c).startupPhase == 2 && gScreenFadeMode == SCREEN_FADE_IN, "Second Enter did not fade into the 3D intro");
}
void CheckStartupFadeOut(const SCRIPT_CHECK& c) {
    Check(Loop(c).startupPhase == 3 && gScreenFadeMode == SCREEN_FADE_OUT, "Intro did not fade out");
}
void CheckStartupFadeBlack(const SCRIPT_CHECK& c) {
    S().RequireIntroScene();
    S().RequireFadeOverlay();
    const READ_BACK frame = ReadBack(c);
    Check(IsFrameBlack(frame.Pixels()), "Intro switched before reaching black");
}
void CheckStartupFadeIn(const SCRIPT_CHECK& c) {
    Check(Loop(c).startupPhase == 0 && gScreenFadeMode == SCREEN_FADE_IN, "Press Start did not fade in");
}
void CheckStartupTrailEarly(const SCRIPT_CHECK& c) {
    S().RequireIntroScene();
    const READ_BACK frame = ReadBack(c);
    const int64_t red = CountPixels(frame.Pixels(), kTrailGlowRect, IsGlowRedPixel);
    const int64_t white = CountPixels(frame.Pixels(), kTrailGlowRect, IsGlowWhitePixel);
    // White has an upper limit as well as red a lower one, so a glow that washed out to white
    // fails. The test for zero or more is needed because a negative count would slip under the
    // upper limit.
    Check(red >= kTrailMinRed && white >= 0 && white <= kTrailMaxWhite,
          "Intro spark atlas did not produce the compact red/white glow");
}
void CheckStartupDriveby(const SCRIPT_CHECK& c) {
    S().RequireIntroScene();
    const READ_BACK frame = ReadBack(c);
    Check(CountPixels(frame.Pixels(), kDrivebyRect, IsLitFloorPixel) >= kDrivebyMinLit,
          "Intro floor did not receive the original runtime lights");
}
void CheckStartupPressStart(const SCRIPT_CHECK& c) {
    const bool splash = S().IsSplashScreenCurrent();
    Check(Loop(c).startupPhase == 0 && splash, "Startup did not reach Press Start");
}

void CheckCustomTrackSelected(const SCRIPT_CHECK&) {
    S().RequireTrackChoice();
    Check(ChosenTrackIs("marlowisk"), "Custom track not selected through original menu");
}

void CheckMenuNameEdited(const SCRIPT_CHECK&) {
    S().RequireTextEntry();
    Check(NameField(gLocalPlayers[0].name) == "PlayeAa0", "Namewheel edit produced the wrong name");
}

void CheckCheatSoplune(const SCRIPT_CHECK&) {
    S().RequireTextEntry();
    Check(IsLevelVariantUnlocked(12, true, true), "Name entry did not activate SOPLUNE");
}

void CheckCheatBramwick(const SCRIPT_CHECK&) {
    S().RequireTextEntry();
    // The start value demands a table with at least one car; otherwise an empty catalogue would
    // pass without a single car being looked at. The loop tests all first, so a null table is not
    // read and the first car that cannot be selected ends it.
    bool all = gCarInfo != nullptr && gCarCount > 0;
    for (int32_t car = 0; all && car < gCarCount; car++) all = gCarInfo[car].selectable != 0;
    Check(all, "Name entry did not activate BRAMWICK");
}

void CheckCheatTrackVariants(const SCRIPT_CHECK&) {
    S().RequireTrackChoice();
    // Being unlocked and being chosen are separate: both options must be on in the menus, and the
    // chosen track must have the mirrored and reversed variant unlocked.
    Check(gMenuRaceOptions.mirror && gMenuRaceOptions.reverse &&
              IsLevelVariantUnlocked(gMenuRaceOptions.track, true, true),
          "Unlocked track variants cannot be selected");
}

void CheckGameSettingsChanged(const SCRIPT_CHECK&) {
    Check(gPlayerSettings.speed_units == 1, "Game settings did not change");
}

void CheckAudioSettingsChanged(const SCRIPT_CHECK& c) {
    const MainLoopState& state = Loop(c);
    // Both volumes must be strictly below those kept in the loop's state, so an unchanged volume
    // fails. Music must still be enabled, which rules out a test that merely switched it off.
    Check(gPlayerSettings.music_volume < state.savedMusicVolume && gPlayerSettings.sfx_volume < state.savedSfxVolume &&
              gPlayerSettings.music_enabled != 0,
          "Audio settings did not change");
}

void CheckCupPodium(const SCRIPT_CHECK&) {
    S().RequirePodiumCeremony();
    const bool won = S().IsCupResultWon();
    const bool completed = S().AllCupLevelsHaveFlag20(gChampionship.cup);
    Check(gPodiumPending && won && completed, "Cup did not reach the original podium and save completion");
}

void CheckCupLoserPodium(const SCRIPT_CHECK&) {
    S().RequirePodiumCeremony();
    const bool won = S().IsCupResultWon();
    const int32_t place = S().GetCupResultPlayerPlace();
    // A place of 4 or worse is required besides the lost result; third place fails here.
    Check(gPodiumPending && !won && place > 3, "Cup game over did not reach the original loss sequence");
}

void CheckCupPodiumCars(const SCRIPT_CHECK&) {
    S().RequirePodiumCeremony();
    const int32_t animated = S().GetPodiumAnimatedCarCount();
    // The state is checked before TestPodium is called, so that test runs only while the podium is
    // pending and at least one car is animated.
    Check(gPodiumPending && animated >= 1, "Podium cars were not animated");
    S().TestPodium();
}

void CheckCupCompleted(const SCRIPT_CHECK& c) {
    S().RequirePodiumCeremony();
    Check(!gPodiumPending && !Loop(c).raceRunning, "Podium did not return to frontend");
}

void CheckFadeFrontendHalf(const SCRIPT_CHECK& c) {
    Check(!Loop(c).raceRunning && gScreenFadeMode == SCREEN_FADE_OUT, "Frontend did not fade before loading");
}
void CheckFadeFrontendBlack(const SCRIPT_CHECK& c) {
    Check(!Loop(c).raceRunning && gScreenFadeMode == SCREEN_FADE_OUT, "Frontend switched before reaching black");
}
void CheckFadeFromMenuRace(const SCRIPT_CHECK& c) {
    S().RequireRaceFrame();
    Check(Loop(c).raceRunning && gScreenFadeMode == SCREEN_FADE_IN, "Race did not fade in after menu transition");
}
void CheckFadeResetBlack(const SCRIPT_CHECK&) {
    S().RequireSplitResetFade();
    // A reposition darkens with its own fade mode, SCREEN_FADE_DARKEN, and not with
    // SCREEN_FADE_OUT as the change from the frontend to a race does.
    Check(gScreenFadeMode == SCREEN_FADE_DARKEN, "Reposition did not fade out");
}
void CheckFadeResetReturn(const SCRIPT_CHECK&) {
    S().RequireSplitResetFade();
    Check(gScreenFadeMode == SCREEN_FADE_IN, "Reposition did not fade in");
}

// ---- keywords after the screenshot ---------------------------------------------------------

// The reposition fade of one split-screen view leaves the other view lit.
void CheckSplitReset(const SCRIPT_CHECK& c, bool firstView) {
    S().RequireSplitResetFade();
    const READ_BACK frame = ReadBack(c);
    const HALF_COUNTS lit = CountNonBlackHalves(frame.rgba);
    // The first view is the top half of the frame and the second the bottom half.
    const size_t faded = firstView ? lit.top : lit.bottom;
    const size_t shown = firstView ? lit.bottom : lit.top;
    // Both limits are needed. The dark limit alone would accept a frame that is black all over,
    // and the lit limit alone would accept one where no fade took place. The dark half may keep a
    // few lit pixels up to its limit.
    Check(faded <= kSplitResetDarkMax && shown >= kSplitResetLitMin, "Reset fade did not isolate its player's viewport");
}
void CheckSplitResetFirst(const SCRIPT_CHECK& c) { CheckSplitReset(c, true); }
void CheckSplitResetSecond(const SCRIPT_CHECK& c) { CheckSplitReset(c, false); }

// The loading logo's black key lets the background through.
void CheckFadeLoading(const SCRIPT_CHECK& c) {
    S().RequireLoadingScreen();
    const READ_BACK frame = ReadBack(c);
    const PIXEL_RECT& rect = kLoadingLogoKeyRect;
    // The edges of a PIXEL_RECT belong to it, hence the + 1: rows 10 to 19 are ten rows. The
    // product is formed in 64 bits to match the type of the count.
    const int64_t all = int64_t(rect.bottom - rect.top + 1) * int64_t(rect.right - rect.left + 1);
    // Every pixel of the rectangle must show the background; one pixel of black key fails the
    // check.
    Check(CountPixels(frame.Pixels(), rect, IsLogoBackgroundPixel) == all,
          "Loading logo black key obscured background");
}

// Every big digit of the finish-digit test frame is in its box: white where
// its silhouette is, the race showing through its transparent padding.
void CheckFinishDigits(const SCRIPT_CHECK& c) {
    const READ_BACK frame = ReadBack(c);
    for (int32_t digit = 0; digit < 10; digit++) {
        const PIXEL_RECT box = FinishDigitBox(digit, frame.width, frame.height);
        const int64_t all = int64_t(box.bottom - box.top + 1) * int64_t(box.right - box.left + 1);
        const int64_t white = CountPixels(frame.Pixels(), box, IsDigitWhitePixel);
        const std::string which = "Finish digit " + std::to_string(digit);
        // Multiplying the count avoids the rounding of a division. With a share of 4 and a box of
        // 400 pixels, 99 white pixels give 396 and fail, while 100 give 400 and pass. A negative
        // count is refused before the multiplication.
        if (white < 0 || white * kFinishDigitWhiteShare < all)
            throw std::runtime_error(which + " was not drawn in its box");
        // The opposite limit on the same count: enough of the box must not be white. A solid white
        // block passes the test above and is caught here.
        if ((all - white) * kFinishDigitClearShare < all)
            throw std::runtime_error(which + " fills its box without transparent padding");
    }
}

// The race HUD of the running race: its lap counter, time column, place and
// speed bars show where the layout puts them.
void CheckRaceHud(const SCRIPT_CHECK& c) {
    HUD_LAYOUT layout{};
    ComputeHudLayout(&layout);
    // Follows ComputeHudLayout with the same layout, as only the numbers in it are wanted here and
    // nothing is drawn. CheckHudTransform fails a later step if gUiTransform is not back at
    // identity.
    RestoreUiTransform(&layout);
    const HUD_PLACEMENT placement{layout.scale, layout.offsetX, layout.offsetY, gAspectScale};
    const READ_BACK frame = ReadBack(c);
    struct ELEMENT {
        const char* name;
        // A reference, so the area named in the array below must outlive it; the layout constants
        // do.
        const HUD_AREA& area;
        bool (*test)(const uint8_t* rgba);
        int64_t minimum;
        int64_t count;
    };
    ELEMENT elements[] = {
        {"lap counter", kHudLapArea, IsHudColourPixel, kHudLapMin, 0},
        {"time column", kHudTimesArea, IsHudColourPixel, kHudTimesMin, 0},
        {"place", kHudPlaceArea, IsHudWhitePixel, kHudPlaceMin, 0},
        {"speed bars", kHudBarsArea, IsSpeedBarPixel, kHudBarsMin, 0},
    };
    // All four counts are taken before any is judged, so the printed line shows the whole HUD even
    // when the first element is the one that fails.
    for (ELEMENT& e : elements)
        e.count = CountPixels(frame.Pixels(), HudAreaRect(e.area, placement, frame.width, frame.height), e.test);
    std::printf("HUD %s: lap %lld times %lld place %lld bars %lld\n", Expectation(c).c_str(),
                static_cast<long long>(elements[0].count), static_cast<long long>(elements[1].count),
                static_cast<long long>(elements[2].count), static_cast<long long>(elements[3].count));
    std::fflush(stdout);
    // The least count goes through HudPixelMinimum with the same placement and frame size that
    // gave the rectangle, so the limit and the area it applies to rest on the same values. The
    // first element below its limit is named.
    for (const ELEMENT& e : elements)
        if (e.count < HudPixelMinimum(e.minimum, placement, frame.width, frame.height))
            throw std::runtime_error(std::string("Race HUD not drawn: ") + e.name);
}

// Pixels of two areas of the canvas, each with its least count: the
// elements a drawn table shows where its layout puts them.
struct CANVAS_ELEMENT {
    const char* name;
    const HUD_AREA& area;
    bool (*test)(const uint8_t* rgba);
    int64_t minimum;
};

// The array is taken by reference with its length of 2, so a list of another length does not
// compile. The counts and the printed line rely on exactly two elements.
void CheckCanvasElements(const SCRIPT_CHECK& c, const char* what, float scale, const CANVAS_ELEMENT (&elements)[2]) {
    // The offsets are zero for both tables that come through here; only the scale differs between
    // callers.
    const HUD_PLACEMENT placement{scale, 0.0f, 0.0f, gAspectScale};
    const READ_BACK frame = ReadBack(c);
    int64_t counts[2] = {};
    for (int i = 0; i < 2; i++)
        counts[i] = CountPixels(frame.Pixels(), HudAreaRect(elements[i].area, placement, frame.width, frame.height),
                                elements[i].test);
    std::printf("%s %s: %s %lld %s %lld\n", what, Expectation(c).c_str(), elements[0].name,
                static_cast<long long>(counts[0]), elements[1].name, static_cast<long long>(counts[1]));
    std::fflush(stdout);
    for (int i = 0; i < 2; i++)
        if (counts[i] < HudPixelMinimum(elements[i].minimum, placement, frame.width, frame.height))
            throw std::runtime_error(std::string(what) + " not drawn: " + elements[i].name);
}

// The results table has dropped in: the finishers' names and times are read.
void CheckResultsTable(const SCRIPT_CHECK& c) {
    HUD_LAYOUT layout{};
    ComputeHudLayout(&layout);
    RestoreUiTransform(&layout);
    const CANVAS_ELEMENT elements[2] = {{"names", kResultsNamesArea, IsHudColourPixel, kResultsNamesMin},
                                        {"times", kResultsTimesArea, IsHudWhitePixel, kResultsTimesMin}};
    // Only the scale of the HUD layout is handed on; its offsets are not used for the results
    // table.
    CheckCanvasElements(c, "Results table", layout.scale, elements);
}

// The standings panel is in: the round's places and the points are read.
void CheckCupStandingsPanel(const SCRIPT_CHECK& c) {
    const CANVAS_ELEMENT elements[2] = {{"places", kStandingsPlacesArea, IsPlaceGreenPixel, kStandingsPlacesMin},
                                        {"points", kStandingsPointsArea, IsPointsYellowPixel, kStandingsPointsMin}};
    // The standings panel is measured at scale 1, so the HUD scale chosen in the settings does not
    // move its areas.
    CheckCanvasElements(c, "Championship standings", 1.0f, elements);
}

// The route arrows lie on the road ahead: their green is counted there.
void CheckRouteArrowsShown(const SCRIPT_CHECK& c) {
    const HUD_PLACEMENT placement{1.0f, 0.0f, 0.0f, gAspectScale};
    const READ_BACK frame = ReadBack(c);
    const int64_t count =
        CountPixels(frame.Pixels(), HudAreaRect(kRouteArrowsArea, placement, frame.width, frame.height),
                    IsArrowGreenPixel);
    std::printf("ROUTE %s: arrow pixels %lld\n", Expectation(c).c_str(), static_cast<long long>(count));
    std::fflush(stdout);
    if (count < HudPixelMinimum(kRouteArrowsMin, placement, frame.width, frame.height))
        throw std::runtime_error("Route arrows not drawn");
}

// ---- the tables ------------------------------------------------------------------------

struct EXPECTATION_CHECK {
    const char* keyword;   // null: every step
    bool prefix;           // the expectation begins with the keyword
    // Reports a failure by throwing; returning normally means the expectation holds.
    void (*check)(const SCRIPT_CHECK& check);
};

// In the order they are tested.
const EXPECTATION_CHECK kKeywordChecks[] = {
    {"options-saved-scaled-kph", false, CheckScaledKphSaved},
    {"race-camera", false, CheckRaceReached},
    {"next-race-variants", false, CheckNextRaceVariants},
    {"glimvale-driving", false, CheckRaceReached},
    {"race-bruiser-loaded", false, CheckRaceReached},
    {"race-bruiser-driving", false, CheckRaceReached},
    {"content-custom-only", false, CheckContentCustomOnly},
    {"content-single-modes", false, CheckContentSingleModes},
    {"content-split-modes", false, CheckContentSplitModes},
    {"name-wheel-", true, CheckNameWheel},
    {"remembered-car-preview-", true, CheckRememberedCarPreview},
    {"platform-car-preview-", true, CheckPlatformCarPreview},
    {"stationary-car-preview-", true, CheckStationaryCarPreview},
    {"hud-values-", true, CheckHudValues},
    {nullptr, false, CheckHudTransform},
    {"standings-on", true, CheckStandingsOn},
    {"ombrix-auto-settings", false, CheckOmbrixSettings},
    {"standings-off", true, CheckStandingsOff},
    {"single-settings-same", false, CheckSingleSettingsSame},
    {"single-settings-category", false, CheckSingleSettingsCategory},
    {"single-settings-race", false, CheckSingleSettingsRace},
    {"intro-disabled-start", false, CheckIntroDisabledStart},
    {"intro-option-off", false, CheckIntroOptionOff},
    {"intro-option-on", false, CheckIntroOptionOn},
    {"yaw-setting-on", false, CheckYawSettingOn},
    {"yaw-setting-off", false, CheckYawSettingOff},
    {"yaw-setting-hidden", false, CheckYawSettingHidden},
    {"frontend-hood-autumn", false, CheckAutumnFrontend},
    {"frontend-custom-return", false, CheckAutumnFrontend},
    {"frontend-hood-spring", false, CheckSpringFrontend},
    {"frontend-cancel", false, CheckSpringFrontend},
    {"backdrop-online-begin", false, CheckOnlineBackdropBegin},
    {"backdrop-online-moving", false, CheckOnlineBackdropMoving},
    {"backdrop-race-custom-", true, CheckCustomOnlyBackdrop},
    {"backdrop-race", true, CheckBackdropRace},
    {"frontend-menu-one-row", false, CheckFrontendMenuOneRow},
    {"frontend-menu-two-rows", false, CheckFrontendMenuTwoRows},
    {"backdrop-frontend", false, CheckBackdropFrontend},
    {"frontend-restored", false, CheckFrontendRestored},
    {"stunt-select-base", false, CheckStuntSelectBase},
    {"stunt-select-vorrow", false, CheckStuntSelectVorrow},
    {"stunt-summary-vorrow", false, CheckStuntSelectVorrow},
    {"stunt-vorrow-start", false, CheckStuntVorrowStart},
};

// These keywords match whole, not by prefix, so their order has no effect. An expectation found in
// none of the rows is not an error here: RunRows simply calls nothing.
const EXPECTATION_CHECK kOnlineChecks[] = {
    {"online-invalid-ip", false, CheckOnlineInvalidIp},
    {"online-connecting-ip", false, CheckOnlineConnectingIp},
    {"online-battle-config", false, CheckOnlineBattleConfig},
    {"online-battle-running", false, CheckOnlineBattleRunning},
    {"online-configured-lobby", false, CheckOnlineConfiguredLobby},
    {"online-solo-running", false, CheckOnlineSoloRunning},
    {"online-solo-waiting", false, CheckOnlineSoloWaiting},
    {"online-pause", false, CheckOnlinePause},
    {"online-lobby-connected", false, CheckOnlineLobbyConnected},
    {"online-disconnected", false, CheckOnlineDisconnected},
};

// The startup keywords, then the track, name, cheat, settings, podium and fade
// keywords. ("startup-three-cars", "frontend-effects-", "race-" and "tuzzo-"
// are hooks of their owners, app/script_hooks.h.)
const EXPECTATION_CHECK kLateChecks[] = {
    {"slide-first-in", false, CheckSlideFirstIn},
    {"slide-first-out", false, CheckSlideFirstOut},
    {"slide-second-in", false, CheckSlideSecondIn},
    {"slide-held", false, CheckSlideHeld},
    {"slide-second-out", false, CheckSlideSecondOut},
    {"slide-intro-in", false, CheckSlideIntroIn},
    {"startup-fade-out", false, CheckStartupFadeOut},
    {"startup-fade-black", false, CheckStartupFadeBlack},
    {"startup-fade-in", false, CheckStartupFadeIn},
    {"startup-trail-early", false, CheckStartupTrailEarly},
    {"startup-driveby", false, CheckStartupDriveby},
    {"startup-press-start", false, CheckStartupPressStart},
    {"custom-track-selected", false, CheckCustomTrackSelected},
    {"menu-name-edited", false, CheckMenuNameEdited},
    {"cheat-soplune", false, CheckCheatSoplune},
    {"cheat-bramwick", false, CheckCheatBramwick},
    {"cheat-track-variants", false, CheckCheatTrackVariants},
    {"menu-game-changed", false, CheckGameSettingsChanged},
    {"menu-audio-changed", false, CheckAudioSettingsChanged},
    {"cup-podium", false, CheckCupPodium},
    {"cup-loser-podium", false, CheckCupLoserPodium},
    {"cup-podium-cars", false, CheckCupPodiumCars},
    {"cup-completed", false, CheckCupCompleted},
    {"fade-frontend-half", false, CheckFadeFrontendHalf},
    {"fade-frontend-black", false, CheckFadeFrontendBlack},
    {"fade-from-menu-race", false, CheckFadeFromMenuRace},
    {"fade-reset-black", false, CheckFadeResetBlack},
    {"fade-reset-return", false, CheckFadeResetReturn},
};

const EXPECTATION_CHECK kCaptureChecks[] = {
    {"split-reset-first", false, CheckSplitResetFirst},
    {"split-reset-second", false, CheckSplitResetSecond},
    {"fade-loading", false, CheckFadeLoading},
    {"fade-loading-second", false, CheckFadeLoading},
    {"finish-digits", false, CheckFinishDigits},
    {"hud-drawn", false, CheckRaceHud},
    {"hud-wide", false, CheckRaceHud},
    {"cup-results-table", false, CheckResultsTable},
    {"cup-standings-counted", false, CheckCupStandingsPanel},
    {"route-arrows-shown", false, CheckRouteArrowsShown},
    {"track-screen-", true, [](const SCRIPT_CHECK& c) {
         // The lambda saves a named function for one row. The size handed over belongs to the same
         // read back as the pixels, so rows are cut at the right width.
         const READ_BACK frame = ReadBack(c);
         CheckTrackScreenPixels(frame.rgba, frame.width, frame.height);
     }},
};

bool Matches(const EXPECTATION_CHECK& row, const std::string& expectation) {
    // Has to come first: comparing a std::string with a null keyword is undefined behaviour.
    if (!row.keyword) return true;
    // rfind with start 0 can only match at the very beginning, so it tests a prefix without
    // searching the rest. "hud-values-100-1" matches the prefix "hud-values-", while the exact row
    // "fade-loading" does not match "fade-loading-second", which has a row of its own.
    return row.prefix ? expectation.rfind(row.keyword, 0) == 0 : expectation == row.keyword;
}

template <size_t N>
bool AnyKeyword(const EXPECTATION_CHECK (&rows)[N], const std::string& expectation) {
    // A row without a keyword is passed over because Matches accepts any text for it; otherwise
    // every expectation would count as known.
    for (const EXPECTATION_CHECK& row : rows)
        if (row.keyword && Matches(row, expectation)) return true;
    return false;
}

// Runs every row the step's expectation matches, in table order. A part that
// is not built names itself with the expectation.
template <size_t N>
void RunRows(const EXPECTATION_CHECK (&rows)[N], const SCRIPT_CHECK& check) {
    const std::string& expectation = check.step->expectation;
    for (const EXPECTATION_CHECK& row : rows) {
        if (!Matches(row, expectation)) continue;
        try {
            row.check(check);
        } catch (const ks::NotInBuild& missing) {
            // Only ks::NotInBuild is reworded. The exception of a failed Check passes through
            // unchanged, and either kind ends the walk, so later matching rows are not run.
            throw std::runtime_error(ks::NotInBuildMessage("Script check '" + expectation + "'", missing));
        }
    }
}

// A check without a keyword is made only when its owner is there.
void RunIfOwnerBuilt(void (*fn)(const SCRIPT_CHECK&), const SCRIPT_CHECK& check) {
    // Only ks::NotInBuild is dropped. A real mismatch still leaves as an exception, so the checks
    // that run without a keyword can fail a step too.
    try {
        fn(check);
    } catch (const ks::NotInBuild&) {
    }
}

// The all-cars walk: the car that reached the track selection.
void RecordSelectedCar(const SCRIPT_CHECK& check) {
    // The cars go into a set, so one that reaches the track selection again is not counted twice.
    if (check.title == "Select Track" && check.step->action == "A") gMenuScript.selectedCarSet.insert(gSelectedCar);
}

} // namespace

// For "hud-values-120-1" the text after the prefix is "120-1": the first strtol stops at the dash
// with 120, and the second reads 1. The result is true only when both numbers were read; scale may
// already have been written when it is false. Text after the second number is not examined.
bool ParseHudValuesExpectation(const std::string& expectation, long& scale, long& centre) {
    const char kPrefix[] = "hud-values-";
    if (expectation.rfind(kPrefix, 0) != 0) return false;
    const char* text = expectation.c_str() + std::strlen(kPrefix);
    char* end = nullptr;
    errno = 0;
    scale = std::strtol(text, &end, 10);
    // Needs at least one digit, a dash right after the number and no overflow. Returning here on
    // overflow also means errno is still 0 for the second strtol.
    if (end == text || *end != '-' || errno != 0) return false;
    const char* second = end + 1;
    centre = std::strtol(second, &end, 10);
    return end != second && errno == 0;
}

bool IsScriptExpectationKeyword(const std::string& expectation) {
    // A match on a prefix is enough to count as known. "hud-values-abc" is accepted here, and its
    // malformed numbers are reported only when CheckHudValues runs.
    return AnyKeyword(kKeywordChecks, expectation) || AnyKeyword(kOnlineChecks, expectation) ||
           AnyKeyword(kLateChecks, expectation) || AnyKeyword(kCaptureChecks, expectation);
}

void RunScriptExpectationChecks(ScriptCheckPoint point, const SCRIPT_CHECK& check) {
    // Each point runs its own table or check, so a keyword is tested only at the point its table
    // belongs to. There is no default: a value outside these cases does nothing.
    switch (point) {
    case SCRIPT_CHECK_FRAME:
        RunIfOwnerBuilt(CheckPressStartCamera, check);
        break;
    case SCRIPT_CHECK_KEYWORDS:
        RunRows(kKeywordChecks, check);
        break;
    case SCRIPT_CHECK_TITLE:
        RunIfOwnerBuilt(CheckProgressTableVisibility, check);
        break;
    case SCRIPT_CHECK_AFTER_MENU_LINE:
        RunRows(kOnlineChecks, check);
        break;
    case SCRIPT_CHECK_AFTER_EXPECTED_MENU:
        RunRows(kLateChecks, check);
        // Comes after the late checks, so a car is recorded only when those that matched the step
        // have passed; a throw from RunRows skips it.
        RecordSelectedCar(check);
        break;
    case SCRIPT_CHECK_AFTER_CAPTURE:
        RunRows(kCaptureChecks, check);
        break;
    }
}
