// Track editor services the shell calls.
#pragma once

extern bool gEditorActive;
extern bool gEditorTestDriveActive;
extern int gEditorRequest;      // > 0 open the editor, < 0 leave it, non-zero = a transition is pending

void UpdateTrackEditor();
void CleanupEditorTestDrive();   // throws "Invalid temporary test drive directory"
