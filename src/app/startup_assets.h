// The textures start-up loads for the menus before the first frame.
#pragma once

// The box and heading pictures belong to the menus' panels
// (gMenuBoxTexture, gMenuHeadingCornerTexture, gMenuHeadingSocketTexture).
#include "frontend/menu/panels.h"

void LoadStartupTextures();
void ReleaseStartupTextures();
