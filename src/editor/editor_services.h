// Track editor services the shell, the event pump and local input call.
#pragma once
#include <cstdint>
#include <string>

// Transition request: > 0 open the editor, < 0 leave it, 0 none pending.
extern int32_t gEditorRequest;
// The menu page that opened the editor (the extras page), shown again when it closes.
struct MENU_PAGE;
extern MENU_PAGE* gEditorReturnPage;
extern bool gEditorActive;          // the editor is open
extern bool gEditorTestDriveActive; // a test drive of the edited track runs
extern int32_t gEditorMode;         // current editor mode
extern int32_t gEditorTargetMode;   // the mode requested; equals gEditorMode when no switch is pending

// Whether this build has the track editor; without it the extras page greys
// its "Track editor" row.
bool IsTrackEditorAvailable();
void UpdateTrackEditor();
// Performs the pending transition (gEditorRequest) once the loading screen is
// up: opens the editor, or leaves it; clears the request.
void OpenTrackEditor();
// Releases the editor's assets before a test-drive race; waits for a running
// build job first, since it reads them.
void CloseTrackEditor();
// Blocks until the running build job (if any) has finished; its result stays
// in the job's future. Called before anything the job reads is released.
void WaitForTrackBuildJob();
// Back from a test drive to the editor. The frame loop calls it at every race
// end that returns to the menus: without a test drive it does nothing.
void ReturnFromEditorTestDrive();
void CleanupEditorTestDrive();      // throws "Invalid temporary test drive directory"
// Script actions beginning "EDITOR_": the editor's own verification steps.
bool IsEditorScenarioAction(const std::string& action);
void RunEditorScenario(const std::string& action);

// Key press in the editor (SDL scancode, SDL modifier state). Does nothing
// unless the editor is open with no transition pending and its mode settled.
void HandleEditorKey(int32_t scancode, uint16_t modState);
// Orbit (right button), pan (middle button) and zoom (wheel) of the editor
// camera: the button mask and relative motion of a mouse motion, or buttons
// 0 and the wheel amount of a wheel turn.
void HandleEditorMouseCamera(uint32_t buttonState, float dx, float dy, float wheel);
// The editor is open, settled, and shows a view the camera may move in
// (menu bar, module or object placing).
bool IsEditorCameraMode();
// The editor's search field (mode 4) or name field (mode 6) takes typed text.
bool IsEditorTextInputWanted();
// One typed character (8 backspace, 1 clear, 32..126 printable) for the
// editor's search or name field; false when neither takes typed text, so the
// character goes on to the other text fields.
bool EditorTextEntryChar(uint32_t code);
