// The named race regressions of menu scripts: an expectation beginning
// "race-" runs its check on the running race after the step's frames.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "ai/ai_services.h"
#include "devtools/devtools_services.h"
#include "frontend/player_settings_values.h"
#include "level/platform_ride_checks.h"
#include "physics/car_controls.h"
#include "platform/not_in_build.h"
#include "race/race_overlays.h"
#include "race/route_arrows.h"

namespace {

// The championship standings stay on screen until their exit slide is over.
void TestCupSlidingOut()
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

struct RACE_REGRESSION {
    const char* name;
    void (*run)();
};

const RACE_REGRESSION kRegressions[] = {
    {"race-right-car", TestAutoRight},
    {"race-yaw-steering", TestYawFeedback},
    {"race-cpu-field", TestCpuField},
    {"race-battle-round", TestBattleRound},
    {"race-cup-sliding-out", TestCupSlidingOut},
    {"race-custom-animation", TestCustomAnimationCollision},
    {"race-platform-baseline", [] { TestPlatformSupport(PLATFORM_CHECK_BASELINE); }},
    {"race-platform-driven", [] { TestPlatformSupport(PLATFORM_CHECK_DRIVEN); }},
};

// The race keywords the script runner checks itself: they check a running
// race and nothing a regression would make.
const char* const kRunnerKeywords[] = {"race-camera", "race-bruiser-loaded", "race-bruiser-driving"};

} // namespace

bool IsRaceRegressionName(const std::string& expectation)
{
    for (const char* keyword : kRunnerKeywords)
        if (expectation == keyword) return false;
    return expectation.rfind("race-", 0) == 0;
}

void RunRaceRegression(const std::string& name)
{
    if (name.rfind("race-route-", 0) == 0) {
        TestRouteGuide(name);
        return;
    }
    for (const RACE_REGRESSION& r : kRegressions) {
        if (name == r.name) {
            r.run();
            return;
        }
    }
    throw ks::NotInBuild("the race regression suite");
}
