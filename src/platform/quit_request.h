// The program's own request to end: the main menu's quit answer sets it, and
// the frame loop ends at its next event pump, as when the window is closed.
#pragma once

extern bool gQuitRequested;
