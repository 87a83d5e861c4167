// Stand-ins until the track editor is built: it is never open.
#include "editor/editor_services.h"

#include "platform/not_in_build.h"

bool IsTrackEditorAvailable() { return false; }
void UpdateTrackEditor() {}
// Asked to open, it says so rather than leave the request pending forever.
void OpenTrackEditor() {
    if (gEditorRequest == 0) return;
    gEditorRequest = 0;
    throw ks::NotInBuild("the track editor");
}
void CloseTrackEditor() { WaitForTrackBuildJob(); }
void ReturnFromEditorTestDrive() {}
void CleanupEditorTestDrive() {}
bool IsEditorScenarioAction(const std::string& action) { return action.rfind("EDITOR_", 0) == 0; }
void RunEditorScenario(const std::string&) { throw ks::NotInBuild("the track editor"); }
void HandleEditorKey(int32_t, uint16_t) {}
void HandleEditorMouseCamera(uint32_t, float, float, float) {}
