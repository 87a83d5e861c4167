/*
 * Saves four globals, raises two flags and restores all four on destruction. Restoring saved
 * values instead of clearing the flags lets guards nest.
 */
#include "replay/replay_apply_guard.h"

#include "objects/sparks.h"
#include "platform/frame_clock.h"
#include "replay/replay_services.h"

bool gReplayApplyingState = false;

ReplayApplyGuard::ReplayApplyGuard()
    : frameDt_(gFrameDt), wallTimeMs_(gWallTimeMs), applying_(gReplayApplyingState), sparksFrozen_(gSparksFrozen)
{
    gReplayApplyingState = true;
    gSparksFrozen = true;
}

ReplayApplyGuard::~ReplayApplyGuard()
{
    gFrameDt = frameDt_;
    gWallTimeMs = wallTimeMs_;
    gReplayApplyingState = applying_;
    gSparksFrozen = sparksFrozen_;
}
