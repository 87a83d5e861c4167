// F5 to the test drive and back: the temporary level folder, its row of the
// track list, the session and the menus' race choices.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "editor/circuit.h"
#include "editor/editor_frame.h"
#include "editor/editor_modes.h"
#include "editor/editor_services.h"
#include "editor/editor_shell_fixture.h"
#include "frontend/state_engine.h"

using namespace ks_editor;
namespace fs = std::filesystem;

namespace {

// Opens the editor on the starter circuit with menu choices that differ from what a test drive
// sets. The drive needs reverse and mirror at 0, so starting from 1 makes both the change and its
// undoing visible.
class TestDriveReturn : public kstest::EditorShellTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the lines after it change the state it prepares.
        EditorShellTest::SetUp();
        UseOwnDataFolder();
        gEditorTrack = BuildStarterCircuit();
        OpenSettled();
        gSession.gameMode = GAME_MODE_EDITOR;
        gMenuRaceOptions.track = 4, gMenuRaceOptions.reverse = 1, gMenuRaceOptions.mirror = 1;
        gSession.reverse = 1;
        std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", "D:\\levels\\track_04");
    }
    // F5, the build job awaited, and the frame update's poll.
    void StartTestDrive()
    {
        // Taken before F5, because a started drive adds a row. The old count is therefore also the
        // index of the new row.
        countBefore_ = gLevelCount;
        HandleEditorKey(KEY_F5, 0);
        // A failed ASSERT leaves only this helper, not the test that called it. The tests
        // therefore check started_ or gEditorTestDriveActive themselves before going on.
        ASSERT_EQ(gEditorMode, ExportProgress);
        WaitForTrackBuildJob();
        // Captured around the poll alone, so started_ holds only what PollTrackExport prints and
        // nothing from the key press or the build.
        testing::internal::CaptureStdout();
        PollTrackExport();
        started_ = testing::internal::GetCapturedStdout();
    }
    int32_t countBefore_ = 0;
    std::string started_;
};

// Takes an index into the whole track list. The custom rows have an array of their own that starts
// after the stock levels, hence the subtraction: the first custom track, at index
// LEVEL_STOCK_COUNT, is element 0.
bool RowIsZero(int32_t index)
{
    const LEVEL_ENTRY zero{};
    return std::memcmp(&gCustomLevelBase[index - LEVEL_STOCK_COUNT], &zero, sizeof zero) == 0;
}

TEST_F(TestDriveReturn, F5DrivesATemporaryRowAndTheReturnPutsEverythingBack)
{
    StartTestDrive();
    // An ASSERT, because the rest makes no sense without a running drive. The status is wide text,
    // so the failure message shows only its length.
    ASSERT_EQ(started_, "Track editor: test drive started\n") << gEditorStatus.size();
    const fs::path folder = fs::path("cache/editor-test-drive/kt-test-0001");
    EXPECT_EQ(gEditorTestDrivePath, folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(gEditorTestDriveActive);
    EXPECT_FALSE(gEditorActive);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_TEST_DRIVE);
    EXPECT_EQ(gLevelCount, countBefore_ + 1);
    // The menu's track choice now points at the row just added at the end of the list.
    EXPECT_EQ(gMenuRaceOptions.track, countBefore_);
    EXPECT_EQ(gMenuRaceOptions.reverse, 0);
    EXPECT_EQ(gMenuRaceOptions.mirror, 0);
    EXPECT_EQ(gSession.reverse, 0);
    EXPECT_EQ(gCustomLevelBase[countBefore_ - LEVEL_STOCK_COUNT].flags, 0u);
    EXPECT_STREQ(gCustomLevelBase[countBefore_ - LEVEL_STOCK_COUNT].folder, "kt-test-0001");
    EXPECT_NE(gRaceRequested, 0);

    testing::internal::CaptureStdout();
    // Has to undo the folder, the row, the session and the menu choices together; the values
    // expected below are those from SetUp.
    ReturnFromEditorTestDrive();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Track editor: test drive returned\n");
    EXPECT_FALSE(gEditorTestDriveActive);
    EXPECT_EQ(gLevelCount, countBefore_);
    // Lowering the count would already hide the row. It must be cleared as well, so that no
    // remains of the temporary track stay behind in the table.
    EXPECT_TRUE(RowIsZero(countBefore_));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(gEditorTestDrivePath.empty());
    EXPECT_EQ(gSession.gameMode, GAME_MODE_EDITOR);
    EXPECT_EQ(gSession.reverse, 1);
    EXPECT_EQ(gMenuRaceOptions.track, 4);
    EXPECT_EQ(gMenuRaceOptions.reverse, 1);
    EXPECT_EQ(gMenuRaceOptions.mirror, 1);
    EXPECT_STREQ(gSelectedTrackPath, "D:\\levels\\track_04");
    EXPECT_EQ(gEditorRequest, 1);
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    EXPECT_EQ(gEditorMenu, &gMenu);

    // Reset first, because the return above left it at 1; otherwise the second call could raise
    // the request again without being noticed.
    gEditorRequest = 0;
    testing::internal::CaptureStdout();
    ReturnFromEditorTestDrive();   // no test drive: nothing
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(gEditorRequest, 0);
}

// The cleanup deletes a whole folder, so it must refuse a path that is not a direct child of the
// test drive root, and must do so before it changes anything.
TEST_F(TestDriveReturn, AFolderOutsideTheRootIsNeverDeleted)
{
    StartTestDrive();
    ASSERT_TRUE(gEditorTestDriveActive);
    // The same folder name under another parent shows that a matching last component is not
    // enough.
    fs::create_directories("cache/other/kt-test-0001");
    // The paths climb out of the root, end in a slash and so have an empty file name, lie under
    // another parent, name the root itself, or lead back to it through "a/..".
    for (const char* path : {"cache/editor-test-drive/..", "cache/editor-test-drive/kt-test-0001/",
                             "cache/other/kt-test-0001", "cache/editor-test-drive", "cache/editor-test-drive/a/.."}) {
        SCOPED_TRACE(path);
        gEditorTestDrivePath = path;
        try {
            CleanupEditorTestDrive();
            ADD_FAILURE() << "cleaned up";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid temporary test drive directory");
        }
        // A refused cleanup leaves the drive active and its row in the list, so a later call with
        // the right path can still finish the job.
        EXPECT_TRUE(gEditorTestDriveActive);
        EXPECT_TRUE(fs::is_directory("cache/editor-test-drive/kt-test-0001"));
        EXPECT_TRUE(fs::is_directory("cache/other/kt-test-0001"));
        EXPECT_EQ(gLevelCount, countBefore_ + 1);
    }
    // The real path is put back because the drive is still active and its folder still waits to be
    // removed.
    gEditorTestDrivePath = "cache/editor-test-drive/kt-test-0001";
}

// Here the cleanup runs without ReturnFromEditorTestDrive, and must remove the folder and the row
// by itself.
TEST_F(TestDriveReturn, AShutdownDuringTheDriveRemovesTheFolder)
{
    StartTestDrive();
    ASSERT_TRUE(fs::is_directory("cache/editor-test-drive/kt-test-0001"));
    CleanupEditorTestDrive();   // what the shutdown and the fatal-error report call
    EXPECT_FALSE(fs::exists("cache/editor-test-drive/kt-test-0001"));
    EXPECT_FALSE(gEditorTestDriveActive);
    EXPECT_EQ(gLevelCount, countBefore_);
    EXPECT_NO_THROW(CleanupEditorTestDrive());   // once only
}

// Goes through the steps of StartTestDrive by hand, because the list has to become full between
// the end of the build and the poll.
TEST_F(TestDriveReturn, ATestDriveTheTrackListCannotTakeLeavesNoFolder)
{
    const int32_t count = gLevelCount;
    HandleEditorKey(KEY_F5, 0);
    ASSERT_EQ(gEditorMode, ExportProgress);
    WaitForTrackBuildJob();
    // Only the count is raised, no rows are filled, so the real value must be restored before the
    // test ends.
    gLevelCount = LEVEL_MAX;
    PollTrackExport();
    EXPECT_FALSE(gEditorTestDriveActive);
    EXPECT_TRUE(gEditorActive);
    EXPECT_EQ(gEditorStatus, L"Track list is full. Restart after removing an unused track.");
    EXPECT_FALSE(fs::exists("cache/editor-test-drive/kt-test-0001"));
    gLevelCount = count;
    // The menu's choice is still the one from SetUp: a refused drive must not have switched the
    // track.
    EXPECT_EQ(gMenuRaceOptions.track, 4);
}

} // namespace
