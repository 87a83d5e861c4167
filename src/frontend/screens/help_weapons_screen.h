// The weapons help ("Instructions"): one page per weapon, eleven in all, with
// its name, its icon from the weapon icon atlas and its description. Left and
// right turn the pages (wrapping); Back returns -1.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;
struct TextureHandle;

class CHelpWeaponsEngine final : public CUIStateEngine {
public:
    constexpr CHelpWeaponsEngine() = default;
    const wchar_t* GetName() override;   // "HelpWeapons"
    int32_t Process() override;
};

extern CHelpWeaponsEngine gHelpWeaponsScreen;
extern MENU_PAGE gHelpWeaponsPage;

constexpr int32_t HELP_WEAPON_PAGES = 11;
extern int32_t gHelpWeaponPage;              // 0..10
// gfx/fxpage2.bmp, loaded on the first open (null when it cannot be read),
// released at shutdown by ReleaseHelpWeaponsTexture.
extern TextureHandle* gHelpWeaponsTexture;

void CreateHelpWeaponsPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleHelpWeaponsInput(MENU_STATE* menu, int32_t handlerIndex);
void DrawHelpWeaponsPage(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// The page's icon: DrawWeaponIcon on a 1024 x 1024 atlas, else the page's
// cell of an older 8 x 8-cell atlas as a 100 x 100 quad; nothing without an
// atlas. False when nothing was drawn.
bool DrawHelpWeaponIcon(TextureHandle* atlas, int32_t page, float x, float y);
