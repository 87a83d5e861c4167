// Stand-in until the screen transitions are built: nothing ever transitions.
#include "app/screen_transitions.h"

void RunScreenTransitions(FrameLoopContext&) {}
void RunDeferredLoad(FrameLoopContext&) {}
void OpenPressStart(FrameLoopContext&) {}
