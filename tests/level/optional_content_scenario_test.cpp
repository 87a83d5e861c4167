// The catalogue checks of a partial installation, on the generator's minimal
// data folder: it passes as discovered, and each way of offering what is not
// installed fails with its own message.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "generated_content.h"
#include "level/content_discovery.h"
#include "level/level_table.h"
#include "level/optional_content_scenario.h"
#include "race/race_session_setup.h"
#include "race/race_setup.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// Runs content discovery in a generated minimal data folder, then calls the catalogue checks on
// the globals it filled, first untouched and then with one thing spoiled at a time. Failure turns
// a thrown message into a string, so the tests can compare it with the expected text. Within the
// second test all cases share one discovery, so whatever a case spoils has to be put back before
// the next.
class OptionalContentTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kstest::MakeGeneratedContentView(dir_.path()));
        // DiscoverContent takes no path, so the folder must be current before it runs; the
        // optional delays entering it until the files have been generated.
        inside_.emplace(dir_.path() / "fixtures/minimal");
        testing::internal::CaptureStdout();
        DiscoverContent();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override { kstest::ForgetDiscoveredContent(); }

    // Gives the lowest matching index, or -1 when no car matches; callers must rule out -1 before
    // indexing with it.
    int32_t FirstCar(bool installed) const {
        for (int32_t car = 0; car < gCarCount; car++)
            if (IsCarInstalled(car) == installed) return car;
        return -1;
    }

    kstest::ScratchDir dir_;
    std::optional<kstest::ScopedCurrentDir> inside_;
};

// An empty result means that nothing was thrown. Exceptions other than std::runtime_error pass
// through and fail the test.
std::string Failure(const std::function<void()>& check) {
    try {
        check();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST_F(OptionalContentTest, MinimalFolderPassesAsDiscovered) {
    EXPECT_EQ(Failure([] { CheckOptionalContentCatalogue("x"); }), "");
    EXPECT_EQ(Failure([] { CheckRandomCarPicks(PickRandomCpuCar); }), "");
    // Without a complete first cup or a saved championship there is none to play.
    EXPECT_EQ(Failure([] { CheckOptionalContentCatalogue("bronze"); }),
              "Championship availability does not match installed content");
}

TEST_F(OptionalContentTest, OfferingWhatIsNotInstalledFails) {
    const int32_t installed = FirstCar(true), missing = FirstCar(false);
    ASSERT_GE(installed, 0);
    ASSERT_GE(missing, 0);
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> check;
        const char* failure;
    };
    // The last case spoils no global: its picker returns the index just below the custom cars. The
    // unary plus turns that lambda into a plain function pointer.
    const Case cases[] = {
        {"installed car locked", [&] { gCarInfo[installed].selectable = 0; },
         [] { CheckOptionalContentCatalogue("x"); }, "Missing car offered or installed car locked"},
        {"missing car selectable", [&] { gCarInfo[missing].selectable = 1; },
         [] { CheckOptionalContentCatalogue("x"); }, "Missing car offered or installed car locked"},
        {"missing car CPU-selectable", [&] { GetCarInfoExt(missing)->cpuSelectable = 1; },
         [] { CheckOptionalContentCatalogue("x"); }, "Missing CPU car offered"},
        {"full installation claimed", [] { gFullInstallation = 1; }, [] { CheckOptionalContentCatalogue("x"); },
         "Minimal installation detection failed"},
        {"random pick of a missing car", [] {},
         [&] { CheckRandomCarPicks(+[]() -> int32_t { return FIRST_CUSTOM_CAR - 1; }); },
         "Random car picked missing stock content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this copy the car locked by the first case would still be locked in the second,
        // which expects the same message and would pass for the wrong reason.
        const CAR_INFO savedInstalled = gCarInfo[installed], savedMissing = gCarInfo[missing];
        const CAR_INFO_EXT savedExt = *GetCarInfoExt(missing);
        const int32_t savedFull = gFullInstallation;
        c.spoil();
        EXPECT_EQ(Failure(c.check), c.failure);
        gCarInfo[installed] = savedInstalled;
        gCarInfo[missing] = savedMissing;
        *GetCarInfoExt(missing) = savedExt;
        gFullInstallation = savedFull;
    }
}

} // namespace
