// Sound events kept for a replay: only while a recording runs, never for menu
// sounds or a paused game, at most 2048 between samples.
#include "replay/replay_sounds.h"

#include <gtest/gtest.h>

#include "race/race_services.h"
#include "replay/replay_services.h"

namespace {

// The first part tries the conditions one at a time, the second fills the event list beyond its
// limit.
TEST(ReplaySounds, RecordsOnlyWhileARecordingRuns)
{
    struct Case {
        const char* what;
        bool recording, viewing, background, finished, failed, paused;
        int32_t sound;
        bool kept;
    };
    // The first row is the accepted case, and each refused row differs from it in one value. Sound
    // 22 marks the upper edge of the refused menu sounds: 21 is dropped, 22 is kept.
    const Case cases[] = {
        {"recording", true, false, false, false, false, false, 3, true},
        {"not recording", false, false, false, false, false, false, 3, false},
        {"viewing a replay", true, true, false, false, false, false, 3, false},
        {"background race", true, false, true, false, false, false, 3, false},
        {"recording finished", true, false, false, true, false, false, 3, false},
        {"recording failed", true, false, false, false, true, false, 3, false},
        {"paused", true, false, false, false, false, true, 3, false},
        {"menu sound 18", true, false, false, false, false, false, 18, false},
        {"menu sound 21", true, false, false, false, false, false, 21, false},
        {"sound 22", true, false, false, false, false, false, 22, true},
    };
    const SESSION_STATE savedSession = gSession;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gReplaySoundEvents.clear();
        gReplayRecording = c.recording;
        gReplayViewing = c.viewing;
        gBackgroundRaceActive = c.background;
        gReplayRecordingFinished = c.finished;
        gReplayRecordingFailed = c.failed;
        gSession.paused = c.paused;
        // The three position values differ, so the check of z against 3 would notice swapped
        // coordinates.
        RecordReplaySound(c.sound, 22050, 100, 1, 2, 3, 4, 1);
        // Must stop the test on a mismatch, because the block below reads element 0.
        ASSERT_EQ(gReplaySoundEvents.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            const ReplaySoundEvent& e = gReplaySoundEvents[0];
            EXPECT_EQ(e.frequency, 22050);
            EXPECT_EQ(e.volume, 100);
            EXPECT_EQ(e.z, 3.0f);
            EXPECT_EQ(e.player, 4);
            EXPECT_EQ(e.positioned, 1);
        }
    }
    // Each of these states blocks recording, so all are put back before the limit is tried.
    gReplayViewing = false;
    gBackgroundRaceActive = 0;
    gReplayRecordingFinished = false;
    gReplayRecordingFailed = false;
    gSession = savedSession;

    gReplayRecording = true;
    gReplaySoundEvents.clear();
    // 2100 calls are 52 more than the limit of 2048, and no sample is taken in between to empty
    // the list.
    for (int i = 0; i < 2100; ++i) RecordReplaySound(3, 22050, 100, 0, 0, 0, -1, 0);
    EXPECT_EQ(gReplaySoundEvents.size(), REPLAY_SOUND_EVENT_LIMIT);
    gReplaySoundEvents.clear();
    gReplayRecording = false;
}

} // namespace
