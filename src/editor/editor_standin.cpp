// Stand-ins until the track editor is built: it is never open.
#include "editor/editor_services.h"

#include "platform/not_in_build.h"

int32_t gEditorRequest = 0;
bool gEditorActive = false;
bool gEditorTestDriveActive = false;
int32_t gEditorMode = 0;
int32_t gEditorAppliedMode = 0;

void UpdateTrackEditor() {}
void OpenTrackEditor() {}
void CloseTrackEditor() {}
void ReturnFromEditorTestDrive() {}
void CleanupEditorTestDrive() {}
bool IsEditorScenarioAction(const std::string& action) { return action.rfind("EDITOR_", 0) == 0; }
void RunEditorScenario(const std::string&) { throw ks::NotInBuild("the track editor"); }
void HandleEditorKey(int32_t, uint16_t) {}
void HandleEditorMouseCamera(uint32_t, float, float, float) {}
