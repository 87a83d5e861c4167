// Stand-ins until the level objects are built.
#include "objects/objects_services.h"

void RenderSceneObjects() {}
void ResetSparks() {}
void DrawSparks() {}
void ClearSparkIndex() {}
