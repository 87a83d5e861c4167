/*
 * Shows one weapon's help at a time on a menu page whose single row draws everything itself.
 * Process opens the page once and then runs the menu on every call. The menu calls the create
 * function, which loads the atlas and resets the page number, the input function, which changes
 * that number or returns from the screen, and the row's draw function, which reads it. The atlas
 * stays loaded between openings until ReleaseHelpWeaponsTexture is called.
 */
#include "frontend/screens/help_weapons_screen.h"

#include <cstdio>
#include <exception>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/weapon_icons.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/effect_polys.h"

constinit CHelpWeaponsEngine gHelpWeaponsScreen;
int32_t gHelpWeaponPage = 0;
TextureHandle* gHelpWeaponsTexture = nullptr;

namespace {

constexpr int32_t kTextFirstTitle = 549;   // title 549 + 2 page, description 550 + 2 page
constexpr float kWidth = 480.0f, kHeight = 336.0f;
constexpr float kIconSize = 100.0f;
// The (column, row) of each page's cell in an 8 x 8-cell atlas.
constexpr int32_t kOldCells[HELP_WEAPON_PAGES][2] = {{0, 7}, {2, 7}, {3, 7}, {7, 7}, {1, 7}, {6, 7},
                                                     {4, 7}, {0, 6}, {5, 7}, {1, 6}, {3, 6}};

MENU_ROW sPageRow = {.draw = DrawHelpWeaponsPage};

void LoadAtlas() {
    // A loaded atlas is kept across openings. After a failed load the pointer is still null, so
    // the next opening tries again.
    if (gHelpWeaponsTexture) return;
    try {
        gHelpWeaponsTexture = LoadTexture("gfx/fxpage2.bmp", nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Weapons help: %s\n", error.what());
        gHelpWeaponsTexture = nullptr;
    }
}

// A missing text becomes an empty string, so the draw calls get a valid pointer.
const wchar_t* PageText(int32_t id) {
    const wchar_t* text = GetMenuText(id);
    return text ? text : L"";
}

} // namespace

MENU_PAGE gHelpWeaponsPage = {
    .title = 539,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y | PAGE_NO_FRAME,
    .create = CreateHelpWeaponsPage,
    .input = HandleHelpWeaponsInput,
    .fixedWidth = kWidth,
    .fixedHeight = kHeight,
};

bool DrawHelpWeaponIcon(TextureHandle* atlas, int32_t page, float x, float y) {
    // The range check comes first because page indexes kOldCells further down.
    if (page < 0 || page >= HELP_WEAPON_PAGES) return false;
    if (DrawWeaponIcon(atlas, page, x, y, kIconSize, 0xFFFFFFFFu)) return true;
    if (!atlas) return false;
    // A cell is one eighth of the atlas: page 3 has cell (7, 7), which gives u and v from 0.875 to
    // 1.0.
    const float u0 = float(kOldCells[page][0]) / 8.0f, v0 = float(kOldCells[page][1]) / 8.0f;
    const float u1 = u0 + 0.125f, v1 = v0 + 0.125f;
    const float half = kIconSize / 2.0f;
    const float corners[4][4] = {{x - half, y - half, u0, v0}, {x + half, y - half, u1, v0},
                                 {x + half, y + half, u1, v1}, {x - half, y + half, u0, v1}};
    DrawVertex fan[4] = {};
    for (int k = 0; k < 4; ++k) {
        fan[k].x = corners[k][0];
        fan[k].y = corners[k][1];
        fan[k].w = 1.0f;
        fan[k].colour = 0xFFFFFFFFu;
        fan[k].u = corners[k][2];
        fan[k].v = corners[k][3];
    }
    // The draw state is global, so it is saved here and put back once the quad is drawn.
    const DrawState saved = gDrawState;
    gDrawState = Blended2dState(atlas);
    DrawPrimitives(fan, PRIM_FAN, 4, nullptr);
    gDrawState = saved;
    SelectTexturePage(-1);
    return true;
}

void CreateHelpWeaponsPage(MENU_STATE*, MENU_PAGE* page) {
    LoadAtlas();
    AddMenuRow(&sPageRow, 0);
    // The only row has no flags and cannot be selected, so the cursor stands on no row.
    page->cursor = -1;
    gHelpWeaponPage = 0;
}

int32_t HandleHelpWeaponsInput(MENU_STATE*, int32_t handlerIndex) {
    switch (handlerIndex) {
    // Adding the page count first keeps the remainder from going negative: from page 0 it is (0 +
    // 11 - 1) % 11 = 10.
    case MENU_HANDLER_LEFT: gHelpWeaponPage = (gHelpWeaponPage + HELP_WEAPON_PAGES - 1) % HELP_WEAPON_PAGES; return 1;
    case MENU_HANDLER_RIGHT: gHelpWeaponPage = (gHelpWeaponPage + 1) % HELP_WEAPON_PAGES; return 1;
    case MENU_HANDLER_BACK: gHelpWeaponsScreen.Return(-1); return 1;
    default: return 0;
    }
}

void DrawHelpWeaponsPage(MENU_STATE* menu, MENU_PAGE*, MENU_ROW*, int32_t) {
    const int32_t page = gHelpWeaponPage >= 0 && gHelpWeaponPage < HELP_WEAPON_PAGES ? gHelpWeaponPage : 0;
    const float centre = menu->x + kWidth / 2.0f;
    gMenuServices.DrawBox(0, menu->x, menu->y, kWidth, kHeight, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();
    // Titles and descriptions alternate, so page 3 uses texts 555 and 556.
    gMenuServices.DrawText(centre, menu->y + 8.0f, MENU_COLOUR_TEXT, PageText(kTextFirstTitle + 2 * page), TEXT_CENTRE,
                           0.0f);
    gMenuServices.DrawText(centre, menu->y + 148.0f, MENU_COLOUR_TEXT, PageText(kTextFirstTitle + 1 + 2 * page),
                           TEXT_CENTRE, 0.0f);
    DrawHelpWeaponIcon(gHelpWeaponsTexture, page, centre, menu->y + 88.0f);
    gMenuServices.ResetTextDrawState();
}

void ReleaseHelpWeaponsTexture() {
    if (gHelpWeaponsTexture) ReleaseTextureHandle(gHelpWeaponsTexture);
    // Cleared so that a second call does nothing and a later LoadAtlas loads the file again.
    gHelpWeaponsTexture = nullptr;
}

const wchar_t* CHelpWeaponsEngine::GetName() { return L"HelpWeapons"; }

int32_t CHelpWeaponsEngine::Process() {
    if (state == 0) {
        ShowMenu(&gHelpWeaponsPage);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}
