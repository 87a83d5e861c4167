// Stand-ins until the track editor is built.
#include "editor/editor_services.h"

bool gEditorActive = false;
bool gEditorTestDriveActive = false;
int gEditorRequest = 0;

void UpdateTrackEditor() {}
void CleanupEditorTestDrive() {}
