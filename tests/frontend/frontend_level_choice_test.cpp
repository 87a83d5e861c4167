// The choice of the level shown behind the menus: a name from the settings file
// or the command line that no longer fits falls back to an installed level.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frontend_services.h"
#include "level/content_discovery.h"
#include "level/content_fixture.h"
#include "level/level_table.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"

namespace {

using kstest::WriteCar;
using kstest::WriteLevel;

class FrontendLevelChoiceTest : public testing::Test {
protected:
    void Discover() {
        WriteCar(dir_, "car00", "Zero");
        WriteLevel(dir_, "track_00");
        testing::internal::CaptureStdout();
        DiscoverContent();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        gCarShadows.clear();
        gCarCatalogue.clear();
        gCarInstalled.clear();
        gCarSkins.clear();
        AllocateCarInfo(0);
        ResetLevelTable();
        gFrontendLevelName = "frontend";
    }
    std::string Choose(const char* name) {
        gFrontendLevelName = "unchanged";
        ChooseFrontendLevel(name);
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

TEST_F(FrontendLevelChoiceTest, WithoutAnyFrontendWorldAnotherInstalledLevelServes) {
    Discover();
    EXPECT_EQ(Choose("frontend"), "track_00");
}

} // namespace
