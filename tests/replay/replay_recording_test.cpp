// The recording session without a race: which races are recorded, the 125 ms
// sampling grid, pauses, a stalled writer, dated names and failed recordings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/state_engine.h"
#include "online/online_services.h"
#include "physics/physics_step.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_stream.h"
#include "replay/file/replay_writer.h"
#include "physics/skid_marks.h"
#include "replay/replay_capture.h"
#include "replay/replay_session.h"
#include "replay/replay_sounds.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Takes the place of the clock for file names, so they can be compared as text and several saves
// can share a millisecond.
ReplaySaveStamp FixedStamp() { return {2026, 3, 2, 9, 5, 3, 7, 4120}; }

// A session in a scratch data folder, with no race loaded: no players, so a
// capture holds the lights, pickups and whatever the global arrays hold.
class ReplayRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        // The session writes its cache and replays folders relative to the working directory, so
        // changing it keeps the files in the scratch folder.
        fs::current_path(dir_.path());
        savedSession_ = gSession;
        savedSetup_ = gRaceSetup;
        savedEngine_ = gCurrentStateEngine;
        gRaceSetup = {};
        gSession.gameMode = 0;
        gSession.paused = 0;
        // A non-zero start shows that recording time counts from the start of the recording, not
        // from the race clock's zero.
        gRaceClockMs = 5000;
        gReplaySaveStamp = FixedStamp;
    }
    void TearDown() override
    {
        // The session ends while its files are still reachable under the scratch folder; then held
        // samples are dropped, so the next test finds an empty queue.
        EndReplaySession();
        DiscardHeldSamples();
        gReplayHoldWriter = false;
        gReplayDrainEachSample = false;
        gSplitRaceActive = 0;
        gOnlineSessionActive = false;
        gSession = savedSession_;
        gRaceSetup = savedSetup_;
        gCurrentStateEngine = savedEngine_;
        gReplaySaveStamp = ReadReplaySaveStamp;
        gRecordingHeader.frameCount = 0;
        // Back out of the scratch folder before dir_ is destroyed with the fixture.
        fs::current_path(previous_);
    }

    // Samples queued while the writer was held go with a writer started and stopped.
    static void DiscardHeldSamples()
    {
        std::ostringstream nowhere;
        ReplayHeader header;
        InitReplayHeader(header);
        StartReplayWriter(nowhere, header);
        // Stopped before returning, since the writer was given a stream that is local to this
        // function.
        StopReplayWriter();
    }

    // One frame at this recording time (ms since the recording started).
    static void FrameAt(uint32_t recordingMs)
    {
        // Relative to the 5000 at which the recordings here start; a test that starts a second one
        // must set the clock back first.
        gRaceClockMs = 5000 + recordingMs;
        CaptureReplaySample();
    }

    static std::string SaveError(const std::string& target = "")
    {
        // An empty result means the save went through; an empty target asks for a dated name.
        try {
            SaveReplayRecording(target);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    kstest::ScratchDir dir_;
    fs::path previous_;
    SESSION_STATE savedSession_;
    RACE_SETUP savedSetup_;
    CStateEngine* savedEngine_ = nullptr;
};

TEST_F(ReplayRecording, OnlyModesWithoutTheirOwnRecordsAreRecordedOffline)
{
    struct Case {
        int32_t mode;
        bool split, online, recorded;
    };
    // Offline, modes 1, 8, 9 and 17 are refused; the rows lift that with a split race for 1 and 9,
    // and with an online session for 8 and 17.
    const Case cases[] = {
        {0, false, false, true},  {2, false, false, true},  {3, false, false, true}, {1, false, false, false},
        {8, false, false, false}, {9, false, false, false}, {17, false, false, false}, {1, true, false, true},
        {9, true, false, true},   {8, false, true, true},   {17, false, true, true},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        gSplitRaceActive = c.split;
        gOnlineSessionActive = c.online;
        EXPECT_EQ(IsReplayRecordingAllowed(), c.recorded) << "mode " << c.mode << " split " << c.split;
        StartReplayRecording();
        EXPECT_EQ(gReplayRecording, c.recorded) << "mode " << c.mode;
        EXPECT_EQ(HasSavableRecording(), c.recorded) << "mode " << c.mode;
        if (!c.recorded) {
            EXPECT_EQ(SaveError(), "No recorded race is available.") << "mode " << c.mode;
        }
        EndReplaySession();
    }
}

TEST_F(ReplayRecording, SamplesFallOnTheGridOfRecordingTime)
{
    StartReplayRecording();
    ASSERT_TRUE(gReplayRecording);
    struct Step {
        uint32_t ms;
        uint32_t frames;   // after the frame
        uint32_t durationMs;
    };
    // Due times stay on multiples of 125: the frame at 130 takes the sample due at 125, and the
    // next is due at 250, not 255. At 1000 several due times have passed, yet one sample is taken,
    // and 1125 is next. The duration is the time of the last sample itself, 130 rather than 125.
    const Step steps[] = {{120, 1, 0},   {130, 2, 130}, {240, 2, 130}, {260, 3, 260},
                          {370, 3, 260}, {380, 4, 380}, {1000, 5, 1000}, {1010, 5, 1000}, {1125, 6, 1125}};
    EXPECT_EQ(gRecordingHeader.frameCount, 1u) << "the start takes the first sample";
    for (const Step& s : steps) {
        FrameAt(s.ms);
        EXPECT_EQ(gRecordingHeader.frameCount, s.frames) << "at " << s.ms << " ms";
        EXPECT_EQ(gRecordingHeader.durationMs, s.durationMs) << "at " << s.ms << " ms";
    }
}

TEST_F(ReplayRecording, AnOfflinePauseStopsTheRecordingClockAnOnlineOneDoesNot)
{
    gReplayDrainEachSample = true;   // frames come faster than a writer keeps up with here
    for (bool online : {false, true}) {
        gOnlineSessionActive = online;
        // FrameAt left the clock at 15000 in the first round; the second must start from 5000
        // again.
        gRaceClockMs = 5000;
        StartReplayRecording();
        gSession.paused = 1;
        // 625 frames of 16 ms end exactly at 10000. Online, 10000 / 125 = 80 due times plus the
        // sample at the start make 81; offline just the one at the start remains.
        for (uint32_t ms = 16; ms <= 10000; ms += 16) FrameAt(ms);
        gSession.paused = 0;
        EXPECT_EQ(gRecordingHeader.frameCount, online ? 81u : 1u) << (online ? "online" : "offline");
        EXPECT_EQ(gReplayElapsedMs, online ? 10000.0 : 0.0);
        EndReplaySession();
    }
}

TEST_F(ReplayRecording, AStalledWriterHoldsEightAndTheNextDueSampleIsTriedEveryFrame)
{
    gReplayHoldWriter = true;
    StartReplayRecording();
    // The start took one sample, so seven more fill the queue of eight.
    for (uint32_t k = 1; k <= 7; k++) FrameAt(k * 125);
    EXPECT_EQ(gRecordingHeader.frameCount, 8u);
    EXPECT_TRUE(IsReplayQueueFull());
    FrameAt(1000);
    EXPECT_EQ(gRecordingHeader.frameCount, 8u) << "the ninth waits";
    EXPECT_EQ(gReplayNextSampleMs, 1000.0) << "its due time stays";
    const uint32_t attempts = gReplaySampleCount;
    FrameAt(1016);
    EXPECT_EQ(gRecordingHeader.frameCount, 8u);
    EXPECT_EQ(gReplaySampleCount, attempts) << "a skipped sample is not counted";
    // Starting and stopping a writer empties the queue, so the sample still due at 1000 fits at
    // the next frame.
    DiscardHeldSamples();   // the writer catches up
    FrameAt(1032);
    EXPECT_EQ(gRecordingHeader.frameCount, 9u);
    EXPECT_EQ(gRecordingHeader.durationMs, 1032u);
    // The late sample carries its real time, 1032, but the next due time stays on the grid: 1125,
    // not 1157.
    EXPECT_EQ(gReplayNextSampleMs, 1125.0);
}

TEST_F(ReplayRecording, ADatedNameIsNeverReused)
{
    EXPECT_EQ(FormatReplayFileName(FixedStamp()), "2026-03-02 09-05-03-007-4120.ktr");
    StartReplayRecording();
    FrameAt(125);
    // Each save prints one line; they are collected here and compared below file by file.
    testing::internal::CaptureStdout();
    ASSERT_EQ(SaveError(), "");
    // Copied, because the next save overwrites the global.
    const std::string first = gLastSavedReplayPath;
    FrameAt(250);
    ASSERT_EQ(SaveError(), "");   // the same millisecond
    const std::string second = gLastSavedReplayPath;
    FrameAt(375);
    ASSERT_EQ(SaveError(), "");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, "replays/2026-03-02 09-05-03-007-4120.ktr");
    EXPECT_EQ(second, "replays/2026-03-02 09-05-03-007-4120-2.ktr");
    EXPECT_EQ(gLastSavedReplayPath, "replays/2026-03-02 09-05-03-007-4120-3.ktr");
    // Each file is whole and holds the frames recorded up to its save.
    const std::pair<std::string, uint32_t> files[] = {{first, 2}, {second, 3}, {gLastSavedReplayPath, 4}};
    std::istringstream lines(output);
    // The start plus one frame before the first save makes 2; the recording runs on after a save,
    // so each later file holds one more.
    for (const auto& [path, frames] : files) {
        ReplayStream stream(path);
        std::vector<uint8_t> head(REPLAY_HEADER_SIZE);
        stream.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        ks::ByteReader in(head.data(), head.size());
        const ReplayHeader header = ReadReplayHeader(in);
        EXPECT_EQ(header.frameCount, frames) << path;
        std::string line;
        std::getline(lines, line);
        // The time per sample varies from run to run, so the line is checked before and after that
        // number, not as a whole.
        const std::string expected = "Replay recording: " + std::to_string(frames) + " frames, " +
                                     std::to_string(fs::file_size(path)) + " bytes, main thread ";
        EXPECT_EQ(line.substr(0, expected.size()), expected);
        EXPECT_NE(line.find(" ms/sample (" + std::to_string(frames) + " samples), " +
                            std::to_string(header.durationMs) + " ms, 0 players"),
                  std::string::npos)
            << line;
    }
    EXPECT_FALSE(fs::exists(first + ".tmp"));
}

TEST_F(ReplayRecording, AnUnwritableCacheFailsTheRecordingNotTheRace)
{
    // A plain file named cache stands where the folder has to be made, so the recording file
    // cannot be created.
    dir_.write("cache", "a file where the folder goes");
    StartReplayRecording();
    EXPECT_TRUE(gReplayRecordingFailed.load());
    EXPECT_FALSE(HasSavableRecording());
    FrameAt(125);   // the race goes on, unrecorded
    EXPECT_EQ(gRecordingHeader.frameCount, 0u);
    // Unlike SaveReplayRecording, which throws, this save turns the failure into a message.
    SaveRecordingAsReplay();
    EXPECT_EQ(gReplayMessageText, L"Replay could not be saved.\nReplay recording failed (check free disk space).");
    EXPECT_FALSE(fs::exists("replays"));
}

TEST_F(ReplayRecording, SavingFromTheMenuNamesTheFile)
{
    StartReplayRecording();
    FrameAt(125);
    testing::internal::CaptureStdout();
    SaveRecordingAsReplay();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gReplayMessageText, L"Replay saved successfully.\n2026-03-02 09-05-03-007-4120.ktr");
    EXPECT_TRUE(fs::exists("replays/2026-03-02 09-05-03-007-4120.ktr"));
}

TEST_F(ReplayRecording, TheRecordingFileGoesWithTheRace)
{
    StartReplayRecording();
    // With an empty path the later check that the file is gone would pass for the wrong reason.
    ASSERT_FALSE(gReplayRecordingPath.empty());
    EXPECT_TRUE(fs::exists(gReplayRecordingPath));
    EndReplaySession();
    EXPECT_FALSE(fs::exists(gReplayRecordingPath));
    EXPECT_FALSE(gReplayRecording);
    EXPECT_EQ(SaveError(), "No recorded race is available.");
}

} // namespace

namespace {

// The sections capture fills from the global arrays alone, without a race.
TEST(ReplayCaptureSections, SkidMarksSoundsAndStarsAreTakenOnlyWhenThere)
{
    // The ring is global; this copy is put back at the end for the tests that follow.
    const SKID_MARK_RING savedMarks = gSkidMarks;
    InitReplayHeader(gRecordingHeader);
    gSkidMarks = {};
    // Three marks in the ring, oldest first from slot 7998 round to slot 0;
    // the middle one has faded to nothing.
    const uint32_t colours[3] = {0x80ffffffu, 0u, 0x40202020u};
    for (int k = 0; k < 3; k++) {
        SKID_MARK& m = gSkidMarks.marks[(7998 + k) % SKID_MARK_COUNT];
        for (int c = 0; c < 4; c++) {
            m.colour[c] = colours[k];
            // The x of each corner is the mark's number, which later shows the order the marks
            // were captured in.
            m.corner[c] = {float(k), float(c), 0};
        }
        // The low half, 3, is captured as w and the high half, 5, as x.
        m.visiboxMask = 0x0000000500000003ull;
    }
    // next is the slot after the newest mark, so the oldest is at next - count = -2, which wraps
    // to 7998.
    gSkidMarks.next = 1;
    gSkidMarks.count = 3;
    gReplaySoundEvents = {{3, 22050, 100, 1, 2, 3, 0, 1}};
    const ReplayState first = CaptureReplayState();
    const ReplayState second = CaptureReplayState();
    ASSERT_EQ(first.skidMarks.size(), 2u) << "a mark faded to nothing is not taken";
    EXPECT_EQ(first.skidMarks[0].intensity[0], colours[0]);
    EXPECT_EQ(first.skidMarks[1].intensity[0], colours[2]);
    EXPECT_EQ(first.skidMarks[1].corners[0][0], 2.0f) << "oldest first";
    EXPECT_EQ(first.skidMarks[0].w, 3u);
    EXPECT_EQ(first.skidMarks[0].x, 5u);
    ASSERT_EQ(first.sounds.size(), 1u);
    EXPECT_EQ(first.sounds[0].frequency, 22050);
    EXPECT_TRUE(second.sounds.empty()) << "the sound moved into the first sample";
    EXPECT_TRUE(gReplaySoundEvents.empty());
    EXPECT_TRUE(first.stars.empty()) << "not a Stunt Arena race";
    // Lights and pickups come in full number even with no race loaded, unlike the lists that vary
    // in length.
    EXPECT_EQ(first.lights.size(), size_t(REPLAY_LIGHT_COUNT));
    EXPECT_EQ(first.pickups.size(), size_t(REPLAY_PICKUP_COUNT));
    EXPECT_TRUE(first.players.empty());
    gSkidMarks = savedMarks;
}

} // namespace
