// Around every write of recorded state into the world: the frame time, the
// wall time, the applying flag and the sparks' frozen flag saved, the applying
// and frozen flags raised (one-shots refused, loops start paused, no new
// particle), and all four put back when the scope ends, an exception too.
#pragma once
#include <cstdint>

class ReplayApplyGuard {
public:
    ReplayApplyGuard();
    ~ReplayApplyGuard();
    ReplayApplyGuard(const ReplayApplyGuard&) = delete;
    ReplayApplyGuard& operator=(const ReplayApplyGuard&) = delete;

private:
    float frameDt_;
    uint32_t wallTimeMs_;
    bool applying_;
    bool sparksFrozen_;
};
