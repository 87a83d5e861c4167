// Level-object services the shell calls in the frame's scene pass.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

void RenderSceneObjects();
void ResetSparks();
void DrawSparks();
// The slot index of the player carrying the battle star; -1 without star or carrier.
int32_t GetBattleStarCarrierSlot();
// Empties the spatial index of the sparks (when the collision grid is freed).
void ClearSparkIndex();
