// The textures start-up loads for the menus before the first frame.
#pragma once

struct TextureHandle;

extern TextureHandle* gMenuBoxTexture;           // gfx/Box.bmp with its mask, texel coordinates
extern TextureHandle* gMenuHeadingCornerTexture; // gfx/HeadingCornerJoinedHD.png
extern TextureHandle* gMenuHeadingSocketTexture; // gfx/HeadingSocketHD.png

void LoadStartupTextures();
void ReleaseStartupTextures();
