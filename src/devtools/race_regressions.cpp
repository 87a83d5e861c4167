// The named race regressions of menu scripts: an expectation beginning
// "race-" runs its check on the running race after the step's frames, then
// the checks every race step runs: the weapon given by WEAPON: was fired,
// the cars are finite, a paused race stands still, the status lines, the
// finish and a complete field.
//
// Rows are matched byte for byte, prefixed rows on their first characters;
// every row that matches runs, in the table's order. A text that names no
// row still runs the common checks.
#include "devtools/race_regressions.h"
#include "devtools/race_regression_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "devtools/devtools_services.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "level/platform_ride_checks.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "online/online_state.h"
#include "physics/car_controls.h"
#include "physics/collision_polys.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_overlays.h"
#include "race/race_setup.h"
#include "race/route_arrows.h"
#include "race/session_state.h"
#include "replay/ghost_cars.h"
#include "replay/replay_services.h"

RACE_REGRESSION_STATE gRaceRegressionState = {};

void ResetRaceRegressionState() { gRaceRegressionState = RACE_REGRESSION_STATE{}; }

PLAYER_SLOT& RegressionLocalPlayer()
{
    if (!gViewPlayer || !gViewPlayer->body) throw std::runtime_error("Race regressions need a running race");
    return *gViewPlayer;
}

namespace {

// The regressions outside the "race-" names: the Tindrel race's result rows
// and the track-addressed pages of Corvelline.
constexpr char kTindrelResults[] = "tindrel-results";
constexpr char kTrackAddressing[] = "corvelline-";

// The championship standings stay on screen until their exit slide is over.
void TestCupSlidingOut(const std::string&)
{
    if (IsStandingsOverlayGone())
        throw std::runtime_error("Standings disappeared before their exit animation completed");
}

// The route guide as a menu script left it: "race-route-off" switched off
// with nothing drawn, every other "race-route-" name on and drawn, and
// "race-route-cyan" coloured cyan.
void TestRouteGuide(const std::string& name)
{
    TestRouteArrows();
    const bool enabled = gPlayerSettings.route_arrows != 0;
    const bool drawn = gRouteArrowsDrawn > 0;
    const bool off = name == "race-route-off";
    if (off ? (enabled || drawn) : (!enabled || !drawn)) throw std::runtime_error("Route arrow visibility mismatch");
    if (name == "race-route-cyan" && gPlayerSettings.route_arrow_color != 1)
        throw std::runtime_error("Route arrow color menu did not update");
    std::printf("PASS route guide: enabled=%ld color=%ld arrows=%u\n", long(gPlayerSettings.route_arrows),
                long(gPlayerSettings.route_arrow_color), unsigned(gRouteArrowsDrawn));
    std::fflush(stdout);
}

template <void (*Check)()>
void Run(const std::string&)
{
    Check();
}

template <int32_t Kind>
void Platform(const std::string&)
{
    TestPlatformSupport(Kind);
}

enum RACE_MATCH : int32_t {
    MATCH_EXACT = 0,
    MATCH_PREFIX = 1,         // every text that begins with the name
    MATCH_PREFIX_DIGIT = 2,   // ... followed by a digit
};

struct RACE_REGRESSION {
    const char* name;
    int32_t match;   // RACE_MATCH
    void (*run)(const std::string& text);
};

const RACE_REGRESSION kRegressions[] = {
    // Race setup and menus.
    {"race-variants-normal", MATCH_EXACT, TestTrackVariants},
    {"race-variants-both", MATCH_EXACT, TestTrackVariants},
    {kTrackAddressing, MATCH_PREFIX, TestTrackAddressing},
    {"race-new-original", MATCH_EXACT, RememberNewRaceCars},
    {"race-new-cancelled", MATCH_EXACT, TestNewRaceCancelled},
    {"race-new-configured", MATCH_EXACT, TestNewRaceConfigured},
    {"race-options-complete", MATCH_EXACT, TestRaceOptionsPages},
    {"race-options-controls", MATCH_EXACT, TestRaceOptionsPage},
    {"race-options-video", MATCH_EXACT, TestRaceOptionsPage},
    {"race-options-resumed", MATCH_EXACT, TestRaceOptionsResumed},
    {"race-route-", MATCH_PREFIX, TestRouteGuide},
    {"race-right-car", MATCH_EXACT, Run<TestAutoRight>},
    {"race-yaw-steering", MATCH_EXACT, Run<TestYawFeedback>},
    // Debug console tools.
    {"race-pause-camera-begin", MATCH_EXACT, BeginPauseCamera},
    {"race-pause-camera-end", MATCH_EXACT, EndPauseCamera},
    {"race-debug-noclip-hold", MATCH_EXACT, HoldDebugNoclip},
    {"race-debug-noclip-end", MATCH_EXACT, EndDebugNoclip},
    {"race-debug-reset", MATCH_EXACT, TestDebugReset},
    {"race-debug-tools", MATCH_EXACT, TestDebugTools},
    {"race-console-pickup", MATCH_EXACT, TestConsolePickup},
    // Race fixtures and scenes.
    {"race-wet-spray", MATCH_EXACT, TestWetSpray},
    {"race-world-env", MATCH_PREFIX, TestWorldEnvironment},
    {"race-roof-", MATCH_PREFIX, TestRoofCollision},
    {"race-ospel-grid", MATCH_PREFIX, TestOspelGrid},
    {"race-tail-", MATCH_PREFIX, TestAnimatedTrackTextures},
    {"race-fairground", MATCH_PREFIX, TestFairground},
    {"race-platform-driven", MATCH_EXACT, Platform<PLATFORM_CHECK_DRIVEN>},
    {"race-platform-baseline", MATCH_EXACT, Platform<PLATFORM_CHECK_BASELINE>},
    {"race-platform-cycle", MATCH_EXACT, TestPlatformCycle},
    {"race-custom-animation", MATCH_EXACT, Run<TestCustomAnimationCollision>},
    {"race-hollendune-petals", MATCH_EXACT, TestHollendunePetals},
    {"race-cup-local-finish", MATCH_EXACT, TestCupLocalFinish},
    {"race-piano-", MATCH_PREFIX, TestPianoOverlays},
    {"race-star-flash", MATCH_EXACT, TestStarFlash},
    {"race-star-recovered", MATCH_EXACT, TestStarFlash},
    {"race-garden-render", MATCH_EXACT, TestSceneRender},
    {"race-museum-render", MATCH_EXACT, TestSceneRender},
    // Results, championships and modes.
    {"race-results-visible", MATCH_EXACT, TestResultsVisible},
    {"race-started", MATCH_EXACT, TestCountdownBeeps},
    {"race-vorrow-start", MATCH_EXACT, TestVorrowStart},
    {"race-star-collected", MATCH_EXACT, TestStarCollected},
    {"race-cup-round-", MATCH_PREFIX, TestCupRound},
    {"race-cup-points", MATCH_EXACT, TestCupPoints},
    {"race-cup-sliding-out", MATCH_EXACT, TestCupSlidingOut},
    {"race-cup-menu", MATCH_EXACT, TestCupMenu},
    {"race-cup-retry", MATCH_EXACT, TestCupRetry},
    {"race-trial-loaded", MATCH_EXACT, TestTrialLoaded},
    {"race-mode-", MATCH_PREFIX_DIGIT, TestGameMode},
    {"race-trial-lap", MATCH_EXACT, TestTrialLap},
    {"race-bomb-active", MATCH_EXACT, TestBombDarkening},
    {"race-bomb-recovered", MATCH_EXACT, TestBombDarkening},
    {"race-reset-ghost", MATCH_EXACT, TestResetGhost},
    {"race-target", MATCH_EXACT, TestRocketTarget},
    {"race-rocket-camera", MATCH_EXACT, TestRocketCamera},
    {"race-rocket-camera-done", MATCH_EXACT, TestRocketCameraDone},
    {"race-reset-done", MATCH_EXACT, TestResetDone},
    {"race-zapped", MATCH_EXACT, TestZapped},
    {kTindrelResults, MATCH_EXACT, TestTindrelResults},
    // The project's own.
    {"race-cpu-field", MATCH_EXACT, Run<TestCpuField>},
    {"race-battle-round", MATCH_EXACT, Run<TestBattleRound>},
};

bool Matches(const RACE_REGRESSION& r, const std::string& text)
{
    if (r.match == MATCH_EXACT) return text == r.name;
    if (text.rfind(r.name, 0) != 0) return false;
    const size_t length = std::strlen(r.name);
    return r.match == MATCH_PREFIX || (text.size() > length && text[length] >= '0' && text[length] <= '9');
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The race keywords the script runner checks itself: they check a running
// race and nothing a regression would make.
const char* const kRunnerKeywords[] = {"race-camera", "race-bruiser-loaded", "race-bruiser-driving"};

// ---- The common checks ----------------------------------------------------------------

// 1. The weapon WEAPON: gave was fired through the car's own controls: it is
// gone, or fewer shots are left. WEAPON: with nothing to fire (no
// ammunition) only forgets the weapon.
void CheckWeaponControl(const PLAYER_SLOT& local)
{
    RACE_TEST_VIEWS& t = gRaceTestViews;
    if (t.weapon < 0) return;
    if (t.weaponAmmo != 0) {
        if (local.heldWeapon == t.weapon && local.ammo >= t.weaponAmmo)
            throw std::runtime_error("Original weapon control did not consume ammunition");
        std::printf("PASS weapon %ld consumed via original controls\n", long(t.weapon));
        std::fflush(stdout);
    }
    t.weapon = -1;
}

// 2.
void CheckFinitePositions()
{
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (!p->body) continue;
        const VECTOR3& pos = p->body->body.pos;
        if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z))
            throw std::runtime_error("Non-finite race physics");
    }
}

// 3. Two paused steps in a row of an offline race see the same race time and
// the same local car position; the record is rewritten by every call.
void CheckPause(const PLAYER_SLOT& local)
{
    RACE_REGRESSION_STATE& s = gRaceRegressionState;
    const VECTOR3 pos = local.body->body.pos;
    const bool paused = gSession.paused != 0;
    const bool stood = s.raceTimeMs == gRaceTimeMs && std::memcmp(&s.localPos, &pos, sizeof pos) == 0;
    const bool offline = !gOnlineSessionActive;
    s.raceTimeMs = gRaceTimeMs;
    s.localPos = pos;
    const bool wasPaused = s.wasPaused != 0;
    s.wasPaused = paused ? 1 : 0;
    if (offline && paused && wasPaused && !stood) throw std::runtime_error("Race advanced while paused");
}

// 4. The replay ran to its end in the replay's own menu.
void CheckReplayEnded(const std::string& text)
{
    if (text != "race-replay-ended") return;
    if (!gPlaybackStepping || !gEventReplay.playing || !gCurrentStateEngine)
        throw std::runtime_error("Replay did not finish in the original menu");
}

long NodeIndex(const AI_NODE* node)
{
    if (!node || !gAiNodes) return -1;
    return long(node - gAiNodes);
}

// 5. The status of the race and one line per player.
void PrintRaceStatus(const std::string& text, const PLAYER_SLOT& local)
{
    const VECTOR3& pos = local.body->body.pos;
    std::printf("RACE %s: players=%ld time=%lu countdown=%lu paused=%ld lap=%ld finish=%lu pos=%.1f %.1f %.1f "
                "contacts=%ld pickups=%ld\n",
                text.c_str(), long(gPlayerCount), static_cast<unsigned long>(gRaceTimeMs),
                static_cast<unsigned long>(std::max<int32_t>(gCountdownMs, 0)), long(gSession.paused),
                long(local.car.lapsDone), static_cast<unsigned long>(local.finishTimeMs), double(pos.x),
                double(pos.y), double(pos.z), long(local.car.contactCount), long(gPickupCount));
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        std::printf("  car %ld lap %ld finish %lu node %ld\n", long(p->index), long(p->car.lapsDone),
                    static_cast<unsigned long>(p->finishTimeMs), NodeIndex(p->ai.aiNode));
    std::fflush(stdout);
}

// 6.
void CheckFinished(const std::string& text, const PLAYER_SLOT& local)
{
    if (text != "race-finished") return;
    if (local.finishTimeMs == 0 || local.car.lapsDone < gSession.laps) throw std::runtime_error("Race did not finish");
}

// 8. A world to drive on, and every participant (and the ghost car) in the
// race; the debug-tools sequence adds and takes out bots itself.
void CheckComplete(const std::string& text)
{
    bool complete = gWorldPolyCount > 0;
    if (complete && !StartsWith(text, "race-debug-tools"))
        complete = gPlayerCount == gRaceSetup.entryCount + (gGhostCar ? 1 : 0);
    if (!complete) throw std::runtime_error("Incomplete race simulation");
}

} // namespace

void RunNamedRaceRegressions(const std::string& text)
{
    for (const RACE_REGRESSION& r : kRegressions)
        if (Matches(r, text)) r.run(text);
}

void RunCommonRaceChecks(const std::string& text)
{
    const PLAYER_SLOT& local = RegressionLocalPlayer();
    CheckWeaponControl(local);
    CheckFinitePositions();
    CheckPause(local);
    CheckReplayEnded(text);
    PrintRaceStatus(text, local);
    CheckFinished(text, local);
    CheckLargeTrackCollision(text);   // 7.
    CheckComplete(text);
}

bool IsRaceRegressionName(const std::string& expectation)
{
    for (const char* keyword : kRunnerKeywords)
        if (expectation == keyword) return false;
    return StartsWith(expectation, "race-") || expectation == kTindrelResults ||
           StartsWith(expectation, kTrackAddressing);
}

void RunRaceRegression(const std::string& name)
{
    RunNamedRaceRegressions(name);
    RunCommonRaceChecks(name);
}
