// Screen transitions and deferred loads: startup slides, the intro, race start
// and end, backdrop changes and the editor transition, each waiting for the
// screen fade to reach black.
#pragma once

struct FrameLoopContext;

// Frame steps 16 to 23: skip input, slides, intro, race start, race end,
// backdrop change, editor transition.
void RunScreenTransitions(FrameLoopContext& context);
// Runs the pending deferred load once its countdown has expired.
void RunDeferredLoad(FrameLoopContext& context);
// Start-up: the slides, or the press-start screen when the intro is switched off.
void OpenPressStart(FrameLoopContext& context);
