// The named race regressions of menu scripts: an expectation beginning
// "race-" runs its check on the running race after the step's frames.
#include <stdexcept>
#include <string>

#include "ai/ai_services.h"
#include "devtools/devtools_services.h"
#include "physics/car_controls.h"
#include "platform/not_in_build.h"
#include "race/race_overlays.h"

namespace {

// The championship standings stay on screen until their exit slide is over.
void TestCupSlidingOut()
{
    if (IsStandingsOverlayGone())
        throw std::runtime_error("Standings disappeared before their exit animation completed");
}

struct RACE_REGRESSION {
    const char* name;
    void (*run)();
};

const RACE_REGRESSION kRegressions[] = {
    {"race-right-car", TestAutoRight},
    {"race-yaw-steering", TestYawFeedback},
    {"race-cpu-field", TestCpuField},
    {"race-cup-sliding-out", TestCupSlidingOut},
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
    for (const RACE_REGRESSION& r : kRegressions) {
        if (name == r.name) {
            r.run();
            return;
        }
    }
    throw ks::NotInBuild("the race regression suite");
}
