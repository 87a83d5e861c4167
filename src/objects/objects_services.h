// Level-object services the shell calls in the frame's scene pass.
#pragma once

void RenderSceneObjects();
void ResetSparks();
void DrawSparks();
