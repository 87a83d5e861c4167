// The display-name order check of --test-settings on a small catalogue, and
// the failures it reports when the order is broken.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <cwchar>

#include "level/catalogue_order_scenario.h"
#include "level/content_discovery.h"
#include "level/content_fixture.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/race_session_setup.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"

namespace {

// Fixture that discovers a catalogue of one stock car, one stock level and two custom ones of each
// kind. Custom ids start at 49 for cars and 21 for levels.
class CatalogueOrderTest : public testing::Test {
protected:
    void SetUp() override {
        kstest::WriteCar(dir_, "car00", "Zero");
        kstest::WriteCar(dir_, "bbb", "beta");
        kstest::WriteCar(dir_, "aaa", "Alpha");
        kstest::WriteLevel(dir_, "track_00");
        // The names run against the folders: apple in zz becomes level 21 and Zulu in aa level 22,
        // so an order by folder would not pass.
        kstest::WriteLevel(dir_, "zz", "NAME 'apple'\n");
        kstest::WriteLevel(dir_, "aa", "NAME 'Zulu'\n");
        testing::internal::CaptureStdout();
        DiscoverContent();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        kstest::ForgetDiscoveredContent();
    }
    // The failure text of TestCatalogueOrder, or "" when it passed.
    std::string Run() {
        testing::internal::CaptureStdout();
        std::string failure;
        try {
            TestCatalogueOrder();
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        // Reached with or without an exception, so the capture is ended either way.
        out_ = testing::internal::GetCapturedStdout();
        return failure;
    }
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    std::string out_;
};

TEST_F(CatalogueOrderTest, DiscoveredCatalogueIsInOrder) {
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(out_, "PASS display-name order: 2 custom cars, 2 custom tracks; stock IDs preserved\n");
}

TEST_F(CatalogueOrderTest, BrokenOrderIsReported) {
    // Car 50 is beta, behind Alpha at 49. Aardvark belongs before Alpha, which breaks the order.
    std::snprintf(gCarInfo[50].name, sizeof gCarInfo[50].name, "Aardvark");
    EXPECT_EQ(Run(), "Custom cars are not ordered by display name");
    // Each fault is undone before the next, so that only one is present when the check runs.
    std::snprintf(gCarInfo[50].name, sizeof gCarInfo[50].name, "beta");
    // Able belongs before apple, which is level 21.
    std::wcscpy(GetLevelEntry(22)->displayName, L"Able");
    EXPECT_EQ(Run(), "Custom tracks are not ordered by display name");
    std::wcscpy(GetLevelEntry(22)->displayName, L"Zulu");
    // Puts a custom car's path in the place of stock car 3.
    gCarCatalogue[3] = "cars\\aaa\\parameters.txt";
    EXPECT_EQ(Run(), "Stock car IDs changed during catalogue sorting");
}

} // namespace
