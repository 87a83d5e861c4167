// Track editor services the shell, the event pump and local input call.
#pragma once
#include <cstdint>

// Transition request: > 0 open the editor, < 0 leave it, 0 none pending.
extern int32_t gEditorRequest;
extern bool gEditorActive;          // the editor is open
extern bool gEditorTestDriveActive; // a test drive of the edited track runs
extern int32_t gEditorMode;         // current editor mode
extern int32_t gEditorAppliedMode;  // equals gEditorMode when no mode switch is pending

void UpdateTrackEditor();
void CleanupEditorTestDrive();      // throws "Invalid temporary test drive directory"

// Key press in the editor (SDL scancode, SDL modifier state). Does nothing
// unless the editor is open with no transition pending and its mode settled.
void HandleEditorKey(int32_t scancode, uint16_t modState);
// Orbit, pan and zoom of the editor camera from the mouse.
void HandleEditorMouseCamera(uint32_t buttonState, float dx, float dy, float wheel);
