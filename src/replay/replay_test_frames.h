// What the playback fidelity steps share: the viewed replay's frames read in
// order with a decoding context of their own (the viewer's cache is left as
// it is), and the viewing put back as it was when a check ends. Main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "replay/file/replay_frames.h"
#include "replay/file/replay_state.h"

class ReplayTestFrames {
public:
    ReplayTestFrames();
    size_t Count() const;
    uint32_t TimeOf(size_t i) const;
    // Frame i of the viewed replay, decoded by this walk's own context.
    const ReplayState& Read(size_t i);

private:
    ReplayDecodeContext context_;
    ReplayState state_;
};

// The paused flag and the position saved; put back, and the world shown
// there again by a forced seek, when the scope ends (an exception too).
class ReplayViewRestore {
public:
    ReplayViewRestore();
    ~ReplayViewRestore();
    ReplayViewRestore(const ReplayViewRestore&) = delete;
    ReplayViewRestore& operator=(const ReplayViewRestore&) = delete;

private:
    bool paused_;
    double position_;
};

// To step to a time: the world brought forward to t without a seek.
void StepReplayForTest(double ms);
// Index of the object record of that id in the state, -1 none.
int32_t FindReplayRecord(const ReplayState& state, int32_t id);
// The effect value at index i of record j, 0 when the list is shorter.
float ReplayEffectValue(const ReplayState& state, size_t j, size_t i);
