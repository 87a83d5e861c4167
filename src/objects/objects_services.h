// Level-object services the shell calls in the frame's scene pass.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

void RenderSceneObjects();
void ResetSparks();
void DrawSparks();
// Empties the spatial index of the sparks (when the collision grid is freed).
void ClearSparkIndex();
