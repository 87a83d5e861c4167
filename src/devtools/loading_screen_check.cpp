// --test-loading-screen: the loading screen draws the same pixels whatever the
// race or the menus left behind in the shared quad buffer, the draw state and
// the selected texture page, and however often its pictures are reloaded.
#include "devtools/devtools_services.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "frontend/menu/loading_screen.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

namespace {

// One loading frame: the UI pass with the loading screen of `kind`, read back.
std::vector<uint8_t> RenderLoadingFrame(RendererFacade& renderer, int kind) {
    BeginRenderFrame(renderer);
    SetUiPass(true);
    DrawLoadingScreen(kind);
    SetUiPass(false);
    EndRenderFrame();
    std::vector<uint8_t> pixels;
    ReadFramePixels(renderer, pixels);
    if (pixels.empty()) throw std::runtime_error("Loading screen frame could not be read back");
    return pixels;
}

// What a race frame leaves behind: quad corners far outside the canvas, a
// depth in front of everything, colours all ones, the font bound and the
// loading picture's first page marked as selected.
void PoisonRaceRenderState() {
    const float corners[4][2] = {{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}};
    for (int i = 0; i < 4; ++i) {
        DrawVertex& v = gQuadBuffer[i];
        v.x = corners[i][0];
        v.y = corners[i][1];
        v.z = 0.01f;
        v.w = 1.0f;
        v.colour = 0xFFFFFFFFu;   // -1
        v.fog = 0xFFFFFFFFu;
        v.u = v.v = -1.0f;
    }
    gDrawState.texture = gTexturePages[80].texture;
    gCurrentTexturePage = LOADING_FIRST_PAGE;
}

} // namespace

void TestLoadingScreen(RendererFacade& renderer) {
    LoadLoadingScreen();
    const std::vector<uint8_t> reference = RenderLoadingFrame(renderer, LOADING_RACE);

    // Behind the menus the backdrop loads with the menus' loading screen; it
    // must look as the frontend's own loading screen does.
    const int32_t savedMode = gSession.gameMode;
    gSession.gameMode = GAME_MODE_FRONTEND;
    const std::vector<uint8_t> frontend = RenderLoadingFrame(renderer, LOADING_RACE);
    gSession.gameMode = GAME_MODE_DEMO;
    const std::vector<uint8_t> backdrop = RenderLoadingFrame(renderer, LOADING_MENUS);
    gSession.gameMode = savedMode;
    if (backdrop != frontend) throw std::runtime_error("Backdrop loading does not match the frontend loading screen");

    for (int i = 0; i < 8; ++i) {
        PoisonRaceRenderState();
        if (RenderLoadingFrame(renderer, LOADING_RACE) != reference)
            throw std::runtime_error("Loading screen depends on previous race render state");
        if (RenderLoadingFrame(renderer, LOADING_RACE) != reference)
            throw std::runtime_error("Second loading frame differs after font rendering");
        LoadLoadingScreen();
    }
    std::printf("PASS loading screen: 16 identical GPU frames after poisoned race vertices/state and repeated "
                "texture reloads\n");
    std::fflush(stdout);
}
