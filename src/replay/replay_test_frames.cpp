/*
 * Gives the replay checks random access to the viewed replay's frames, and a scope that puts the
 * viewing back. Reads share the replay stream and its frame offsets, but decode into the reader's
 * own state, which each Read overwrites.
 */
#include "replay/replay_test_frames.h"

#include "replay/file/replay_stream.h"
#include "replay/replay_load.h"
#include "replay/replay_playback.h"
#include "replay/replay_test_steps.h"
#include "replay/replay_viewer.h"

ReplayTestFrames::ReplayTestFrames() { InitReplayDecodeContext(context_); }

size_t ReplayTestFrames::Count() const { return gReplayFrameOffsets.size(); }

uint32_t ReplayTestFrames::TimeOf(size_t i) const { return i < gReplayFrameTimes.size() ? gReplayFrameTimes[i] : 0; }

const ReplayState& ReplayTestFrames::Read(size_t i)
{
    // Error flags left by an earlier read would make the seek fail, so they are cleared first. An
    // index past the last frame throws from at().
    gReplayStream.clear();
    gReplayStream.seekg(std::streamoff(gReplayFrameOffsets.at(i)));
    ReadReplayFrameState(state_, gReplayStream, gReplayHeader, context_);
    return state_;
}

ReplayViewRestore::ReplayViewRestore() : paused_(gReplayPaused), position_(gReplayPositionMs) {}

ReplayViewRestore::~ReplayViewRestore()
{
    // An exception leaving a destructor would end the program, so a failed seek is swallowed.
    try {
        SeekReplayForTest(position_);
    } catch (...) {
        // the check's own error is the one reported
    }
    // Set last, because SeekReplayForTest always pauses.
    gReplayPaused = paused_;
}

void StepReplayForTest(double ms) { ShowReplayTime(false, ms); }

int32_t FindReplayRecord(const ReplayState& state, int32_t id)
{
    for (size_t j = 0; j < state.objects.size(); j++)
        if (state.objects[j].id == id) return int32_t(j);
    return -1;
}

float ReplayEffectValue(const ReplayState& state, size_t j, size_t i)
{
    return j < state.effectStates.size() && i < state.effectStates[j].size() ? state.effectStates[j][i] : 0.0f;
}
