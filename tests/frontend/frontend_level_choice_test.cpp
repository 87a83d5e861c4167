// The choice of the level shown behind the menus: a name from the settings file
// or the command line that no longer fits falls back to an installed level.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frontend_services.h"
#include "frontend/world/frontend_world.h"
#include "level/content_discovery.h"
#include "level/content_fixture.h"
#include "level/level_table.h"
#include "race/race_session_setup.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"

namespace {

using kstest::WriteCar;
using kstest::WriteLevel;

class FrontendLevelChoiceTest : public testing::Test {
protected:
    void Discover(bool withTrack = true) {
        WriteCar(dir_, "car00", "Zero");
        if (withTrack) WriteLevel(dir_, "track_00");
        testing::internal::CaptureStdout();
        DiscoverContent();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        kstest::ForgetDiscoveredContent();
        gFrontendLevelName = "frontend";
        gFrontendLevelSetting = "frontend";
    }
    // The backdrop chosen; the saved setting follows it.
    std::string Choose(const char* name) {
        gFrontendLevelName = "unchanged";
        gFrontendLevelSetting = "unchanged";
        ChooseFrontendLevel(name);
        EXPECT_EQ(gFrontendLevelSetting, gFrontendLevelName) << name;
        return gFrontendLevelName;
    }
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(FrontendLevelChoiceTest, OnlyAnInstalledFrontendWorldIsKept) {
    WriteLevel(dir_, "frontend");
    WriteLevel(dir_, "world", "GAMETYPE 3\n");
    WriteLevel(dir_, "mytrack");
    Discover();
    struct Case {
        const char* name;
        const char* chosen;
    } cases[] = {
        {"frontend", "frontend"},
        {"world", "world"},
        {"WORLD", "world"},          // folder names ignore case
        {"FRONTEND", "frontend"},
        {"../../invalid", "frontend"},
        {"gone", "frontend"},        // no longer installed: the first frontend world
        {"", "frontend"},
        {"track_00", "frontend"},    // a race track is no backdrop world
        {"mytrack", "frontend"},
        {"intro", "frontend"},
    };
    for (const Case& c : cases) EXPECT_EQ(Choose(c.name), c.chosen) << c.name;
}

TEST_F(FrontendLevelChoiceTest, WithoutTheStockFrontendTheFirstInstalledWorldServes) {
    WriteLevel(dir_, "world", "GAMETYPE 3\n");
    Discover();
    EXPECT_EQ(Choose("frontend"), "world");
}

TEST_F(FrontendLevelChoiceTest, WithoutAnyFrontendWorldTheFirstSingleRaceTrackServes) {
    WriteLevel(dir_, "stunts");                     // row 15, before any custom race track
    WriteLevel(dir_, "mytrack");
    Discover(false);
    EXPECT_EQ(Choose("frontend"), "mytrack");
    EXPECT_TRUE(IsRaceTrackFrontend());
}

TEST_F(FrontendLevelChoiceTest, WithoutAnyRaceTrackTheFirstInstalledLevelServes) {
    WriteLevel(dir_, "track_16");
    WriteLevel(dir_, "stunts");
    Discover(false);
    EXPECT_EQ(Choose("frontend"), "stunts");        // row 15 comes before the battle arena's 16
}

TEST_F(FrontendLevelChoiceTest, WithNothingInstalledNothingChanges) {
    // The stock rows name folders that this data folder does not hold.
    EXPECT_EQ(Choose("frontend"), "unchanged");
}

} // namespace
