// The background build job: errors through the future, the job's own copy
// of the track, the stage it reports, and the wait before the theme goes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include "editor/build_job.h"
#include "editor/circuit.h"
#include "editor/editor_assets.h"
#include "editor/editor_services.h"
#include "editor/track_draft.h"
#include "generated_content.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

class BuildJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kstest::MakeGeneratedContentView(root_.path()));
        saved_ = std::move(gEditorAssets);
        gEditorAssets = LoadEditorAssets(root_ / "edit/trackunit.qtu");
    }
    void TearDown() override
    {
        // The wait comes first because the last line replaces gEditorAssets, which a job still
        // running may be reading.
        WaitForTrackBuildJob();
        gEditorBuildJob = {};
        gEditorAssets = std::move(saved_);
    }
    kstest::ScratchDir root_;
    EditorAssets saved_;
};

TEST_F(BuildJob, ExportsItsOwnCopyAndReportsStages)
{
    // The output path "levels/jobtrack" is relative, so it lands in the scratch content view.
    kstest::ScopedCurrentDir cwd(root_.path());
    EditorTrack track = BuildStarterCircuit();
    // The expected text is taken before the edits below. If the job shared the caller's track, the
    // new name or the extra pickup could show up in source.kttrack.
    const std::string started = WriteTrackDraft(track);
    gEditorExportStage = 0;
    gEditorBuildJob = StartTrackBuildJob(track, "levels/jobtrack");
    // Edits while the job runs stay out of the level.
    track.name = "Changed";
    track.pickups.push_back({3000, 0, 3000});
    WaitForTrackBuildJob();
    // Ready and not yet consumed: the wait leaves the result in the future, and the get() after it
    // takes it and would rethrow a build error.
    ASSERT_EQ(gEditorBuildJob.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_NO_THROW(gEditorBuildJob.get());
    EXPECT_EQ(gEditorExportStage.load(), 8);
    EXPECT_EQ(kstest::ReadWholeFile("levels/jobtrack/source.kttrack"), started);
}

TEST_F(BuildJob, FailuresArriveThroughTheFuture)
{
    kstest::ScopedCurrentDir cwd(root_.path());
    EditorTrack track = BuildStarterCircuit();
    track.name = "";
    gEditorExportStage = 0;
    gEditorBuildJob = StartTrackBuildJob(track, "levels/nameless");
    try {
        // get() blocks until the job ends and rethrows its exception on this thread, so no
        // separate wait is needed.
        gEditorBuildJob.get();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Use a track name of 1-24 characters.");
    }
    // The name is rejected before the first stage is reported and before the output folder is
    // made.
    EXPECT_EQ(gEditorExportStage.load(), 0);
    EXPECT_FALSE(fs::exists("levels/nameless"));
}

TEST_F(BuildJob, PollingReturnsAtOnceAndTheWaitWaits)
{
    // The latch holds the job open, so the timeout below is certain and not a matter of timing.
    // The job refers to these locals, so it must end before they go out of scope.
    std::latch release(1);
    std::atomic<bool> finished{false};
    // std::launch::async is needed: a deferred task would report future_status::deferred instead
    // of timeout.
    gEditorBuildJob = std::async(std::launch::async, [&] {
        release.wait();
        finished = true;
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(gEditorBuildJob.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    // The main thread is about to block in the wait, so another thread has to open the latch;
    // without it the test would hang.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.count_down();
    });
    WaitForTrackBuildJob();
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(gEditorBuildJob.valid());   // the result stays for the frame update
    opener.join();
    // The editor's close waits the same way.
    CloseTrackEditor();
    WaitForTrackBuildJob();   // nothing running: returns
}

} // namespace
