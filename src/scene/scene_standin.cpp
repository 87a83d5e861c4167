// Stand-ins until scene rendering is built: nothing is drawn.
#include "scene/scene_services.h"
#include "scene/dynamic_lights.h"

void DrawCarShadows() {}
void DrawSkidMarks() {}
void SetProjectionDepth(float, float) {}
