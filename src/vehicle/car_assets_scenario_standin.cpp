// Stand-in until the car and catalogue verification steps are built: their
// keywords are known, and running one reports that it is missing.
#include "vehicle/car_assets_scenario.h"

#include "platform/not_in_build.h"

static const char kCarAssetScenario[] = "the car asset scenario";

bool IsCarAssetAction(const std::string& action) {
    static const char* const kNames[] = {"TEST_CARBOX_MEMORY", "TEST_RACERS_16", "TEST_SINGLE_SKIN",
                                         "TEST_CUSTOM_SKINS",  "PLATFORM_RIDE",  "PLATFORM_DROP",
                                         "PLATFORM_NEXT"};
    for (const char* name : kNames)
        if (action == name) return true;
    return action.rfind("TEST_CAR:", 0) == 0 || action.rfind("TEST_EMPTY_PART_CAR:", 0) == 0;
}

void TestCarAssets(const std::string&) { throw ks::NotInBuild(kCarAssetScenario); }

bool IsCarAssetScenarioLabel(const std::string& expectation) {
    static const char* const kPrefixes[] = {"box-", "preview-", "empty-car-", "ai-menu-", "ai-field-", "car-assets-"};
    for (const char* prefix : kPrefixes)
        if (expectation.rfind(prefix, 0) == 0) return true;
    return false;
}

void RunCarAssetScenario(const std::string&) { throw ks::NotInBuild(kCarAssetScenario); }
