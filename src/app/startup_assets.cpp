/*
 * Loads three menu textures into globals the menu panels share and releases them again, leaving
 * the globals null.
 */
#include "app/startup_assets.h"

#include "render/renderer.h"
#include "render/texture_loader.h"

void LoadStartupTextures() {
    gMenuBoxTexture = LoadTexture("gfx/Box.bmp", "gfx/Box_a.bmp", true);
    gMenuHeadingCornerTexture = LoadTexture("gfx/HeadingCornerJoinedHD.png", nullptr);
    gMenuHeadingSocketTexture = LoadTexture("gfx/HeadingSocketHD.png", nullptr);
}

// Takes the pointer by reference to null the global itself, so a repeated release does nothing.
static void Release(TextureHandle*& texture) {
    if (texture) ReleaseTextureHandle(texture);
    texture = nullptr;
}

void ReleaseStartupTextures() {
    Release(gMenuBoxTexture);
    Release(gMenuHeadingCornerTexture);
    Release(gMenuHeadingSocketTexture);
}
