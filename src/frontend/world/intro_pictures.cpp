/*
 * Draws one of two pictures across the menu canvas, loading it into a slot on its first draw and
 * reusing it from there. A slot still null after a load is tried again at the next draw, and
 * releasing empties the slots, so a draw may follow a release.
 */
#include "frontend/world/intro_pictures.h"

#include <cstdio>

#include "frontend/menu/panels.h"
#include "frontend/picture_fallback.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

namespace {

TextureHandle* sIntroPictures[INTRO_PICTURE_COUNT] = {};

DrawVertex PictureVertex(float x, float y, float u, float v) {
    DrawVertex vertex = CanvasVertex(x, y, 0xFFFFFFFFu);
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

} // namespace

void DrawIntroPicture(int index) {
    if (index < 0 || index >= INTRO_PICTURE_COUNT) return;
    TextureHandle*& picture = sIntroPictures[index];
    if (!picture) {
        char name[32];
        std::snprintf(name, sizeof name, "gfx/intro%d.bmp", index + 1);
        picture = LoadFrontendPicture(name, "Intro picture");
    }
    SwitchBlendPreset(0);
    gDrawState = Default2dState();
    gDrawState.texture = picture;
    gDrawState.alphaTest = 0;
    // The texture went straight into the draw state, not through a texture page, so the page
    // number must not go on naming the page used before.
    gCurrentTexturePage = -2;
    const DrawVertex fan[4] = {PictureVertex(1.0f, 1.0f, 0.0f, 0.0f), PictureVertex(639.0f, 1.0f, 1.0f, 0.0f),
                               PictureVertex(639.0f, 479.0f, 1.0f, 1.0f), PictureVertex(1.0f, 479.0f, 0.0f, 1.0f)};
    DrawPrimitives(fan, PRIM_FAN, 4, nullptr);
    gDrawState.alphaTest = 1;
}

void ReleaseIntroPictures() {
    for (TextureHandle*& picture : sIntroPictures) {
        if (picture) ReleaseTextureHandle(picture);
        picture = nullptr;
    }
}
