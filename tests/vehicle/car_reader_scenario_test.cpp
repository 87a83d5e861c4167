// The car half of the "--test-car-reader" verification.
#include "vehicle/car_reader_scenario.h"

#include "vehicle/car_info.h"
#include "vehicle/parameter_reader.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// The car reader's self-check is run on good, missing and wrong fixtures. Success prints this
// exact line to stdout; failure throws std::runtime_error, and the missing-fixture case also looks
// for the text on stderr. The tests capture the output streams around the call and must end each
// capture before starting another, as GoogleTest allows one per stream.
const char kPassLine[] =
    "PASS car parameter reader: LF/CRLF, comments, adjacent braces, optional fields and all four wheels\n";

TEST(CarReaderScenario, PassesOnTheFixturesAndRestoresCarZero) {
    AllocateCarInfo(3);
    // Marker values for car zero. The check reads its fixtures into the car table, so it has to
    // put these back afterwards, along with the car count, the label and an empty target list.
    gCarInfo[0].carClass = 77;
    GetCarInfoExt(0)->hoodLook = 9.0f;
    gCarParamFileLabel = "car parameters";

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TestCarReader(std::string(KESTRUNE_FIXTURE_DIR) + "/car-reader");
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();  // the reader's own warnings
    EXPECT_EQ(out, kPassLine);

    EXPECT_EQ(gCarCount, 3);
    EXPECT_EQ(gCarInfo[0].carClass, 77);
    EXPECT_EQ(GetCarInfoExt(0)->hoodLook, 9.0f);
    EXPECT_EQ(gCarParamTargetCount, 0);
    EXPECT_EQ(gCarParamFileLabel, "car parameters");
    *GetCarInfoExt(0) = CAR_INFO_EXT{};
    AllocateCarInfo(0);
}

TEST(CarReaderScenario, DefaultFixtureFolderIsInTheSourceTree) {
    // weakly_canonical brings both paths to one form, so a different spelling of the same folder
    // does not fail the test.
    EXPECT_EQ(std::filesystem::weakly_canonical(DefaultCarReaderFixtureDir()),
              std::filesystem::weakly_canonical(std::string(KESTRUNE_FIXTURE_DIR) + "/car-reader"));
}

TEST(CarReaderScenario, RunsWithoutACarTableAndWithTheDataFolderAsCurrentFolder) {
    kstest::ScratchDir data;
    kstest::ScopedCurrentDir inside(data.path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TestCarReader();
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, kPassLine);
    EXPECT_EQ(gCarCount, 0);
}

TEST(CarReaderScenario, MissingFixtureFails) {
    kstest::ScratchDir empty;
    testing::internal::CaptureStderr();
    try {
        TestCarReader(empty.path().string());
        // Reached when nothing was thrown; the capture is ended before the failure is reported.
        testing::internal::GetCapturedStderr();
        FAIL() << "no failure without fixtures";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Reader test: Missing fixture");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ASSET: Reader test: Missing fixture\n"), std::string::npos);
    }
}

TEST(CarReaderScenario, WrongFixtureValuesFail) {
    kstest::ScratchDir dir;
    dir.write("lf.txt", "{ CLASS 1 }\n");
    dir.write("crlf.txt", "{ CLASS 1 }\r\n");
    testing::internal::CaptureStderr();
    EXPECT_THROW(
        {
            try {
                TestCarReader(dir.path().string());
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Reader test: Car section values were lost or assigned to the wrong section");
                // Rethrown so that EXPECT_THROW still sees the exception after its text has been
                // checked.
                throw;
            }
        },
        std::runtime_error);
    testing::internal::GetCapturedStderr();
}

} // namespace
