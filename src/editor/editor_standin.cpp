// Stand-in for the track editor until it exists: it is never open.
#include "editor/editor.h"

int32_t gEditorRequest = 0;
bool gEditorActive = false;
int32_t gEditorMode = 0;
int32_t gEditorAppliedMode = 0;

void HandleEditorKey(int32_t, uint16_t) {}
void HandleEditorMouseCamera(uint32_t, float, float, float) {}
