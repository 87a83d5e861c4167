// Stand-ins until scene rendering is built: nothing is drawn.
#include "scene/scene_services.h"
#include "scene/dynamic_lights.h"

void SetProjectionDepth(float, float) {}
