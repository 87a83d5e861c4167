// The options menu's HUD preview: while the cursor rests on a HUD settings
// row, a sample HUD is drawn over the menus' backdrop with the layout those
// settings give, so that scale and centring show as they are changed.
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/player_settings_values.h"
#include "race/hud_colour.h"
#include "race/hud_view.h"
#include "race/hud_widgets.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

namespace {

// gfx/fxpage2.bmp, loaded on the preview's first draw and kept until shutdown.
TextureHandle* sPreviewPage = nullptr;

// Everything the preview changes, put back however it is left.
class PreviewScope {
public:
    // Dereferences gMenuFont, so the caller must have checked it. font_ is declared first because
    // the later initialisers read through it, and the values are saved before the body changes the
    // layout and gUiPass.
    PreviewScope()
        : font_(*gMenuFont), state_(gDrawState), preset_(gBlendPreset), scaleX_(font_.scaleX), scaleY_(font_.scaleY),
          slant_(font_.slant), penX_(font_.penX), penY_(font_.penY), uiPass_(gUiPass)
    {
        ComputeHudLayout(&layout);
        gUiPass = 1;
    }
    ~PreviewScope()
    {
        // Page selection comes before the draw state is put back, so that the saved state has the
        // last word.
        SelectTexturePage(-1);
        font_.scaleX = scaleX_;
        font_.scaleY = scaleY_;
        font_.slant = slant_;
        font_.penX = penX_;
        font_.penY = penY_;
        gUiPass = uiPass_;
        gDrawState = state_;
        gBlendPreset = preset_;
        RestoreUiTransform(&layout);
    }
    PreviewScope(const PreviewScope&) = delete;
    PreviewScope& operator=(const PreviewScope&) = delete;

    // Filled by the constructor and read by DrawHudPreview for its offsets; the destructor needs
    // the same object to restore the transform.
    HUD_LAYOUT layout{};

private:
    MENU_FONT& font_;
    DrawState state_;
    int16_t preset_;
    float scaleX_, scaleY_, slant_, penX_, penY_;
    uint8_t uiPass_;
};

}  // namespace

void ReleaseHudPreviewTexture()
{
    if (sPreviewPage) ReleaseTextureHandle(sPreviewPage);
    // Cleared so that a second call does nothing and a later preview loads the texture anew.
    sPreviewPage = nullptr;
}

void DrawHudPreview()
{
    // The font test must precede PreviewScope, which binds a reference to it.
    if (!gMenuFont || !gMenuFont->texture || !IsHudPreviewRowCurrent()) return;
    PreviewScope scope;
    // Left and top items subtract the offsets, right and bottom ones add them. With ox = 50 the
    // left column starts at -34 and the right one ends at 674.
    const float ox = scope.layout.offsetX, oy = scope.layout.offsetY;
    const uint32_t hud = 0xff000000u | GetHudColour();
    constexpr uint32_t kWhite = 0xffffffffu;

    DrawBox(0, 8.0f - ox, oy + 408.0f, 228.0f, 64.0f, 34.0f, 0.0f);
    SetHudTextScale(1.0f);
    HudText(16.0f - ox, 16.0f - oy, hud, L"Lap");
    HudText(16.0f - ox, 36.0f - oy, kWhite, L"1/3");
    static const wchar_t* const kLabels[4] = {L"Last Lap", L"Best Lap", L"Lap", L"Race"};
    // Each label and value pair takes 40 units, the value 20 below its label: with oy = 0 the last
    // pair lies at 136 and 156.
    for (int k = 0; k < 4; ++k) {
        HudText(ox + 624.0f, 16.0f + 40.0f * float(k) - oy, hud, kLabels[k], TEXT_RIGHT);
        HudText(ox + 624.0f, 36.0f + 40.0f * float(k) - oy, kWhite, L"00:00:000", TEXT_RIGHT);
    }
    SetHudTextScale(1.5f);
    HudText(16.0f - ox, oy + 374.0f, kWhite, L"2nd");
    SetHudTextScale(1.0f);
    // The gap is right-aligned to the x where the name starts, so its trailing space separates the
    // two.
    HudText(90.0f - ox, oy + 418.0f, 0xffff8000u, L"-12m ", TEXT_RIGHT);
    HudText(90.0f - ox, oy + 418.0f, kWhite, L"Player 1");
    HudText(90.0f - ox, oy + 438.0f, 0xff80ff00u, L"+24m ", TEXT_RIGHT);
    HudText(90.0f - ox, oy + 438.0f, kWhite, L"Player 3");
    HudText(ox + 624.0f, oy + 444.0f, hud, gPlayerSettings.speed_units == 0 ? L"0 MPH" : L"0 KPH", TEXT_RIGHT);

    // Later draws reuse the pointer until ReleaseHudPreviewTexture clears it.
    if (!sPreviewPage) sPreviewPage = LoadTexture("gfx/fxpage2.bmp", nullptr, false, true);
    UseHudBlend(2);
    DrawSpeedBars(sPreviewPage, true, ox, 0.0f, oy - 26.0f);
    // Bound directly, because this texture is held by sPreviewPage and not taken from
    // gTexturePages.
    gDrawState.texture = sPreviewPage;
    // The slot picture's rectangle is given in 1024ths and applies to the large sheet; with
    // another page size the slot is left out.
    if (sPreviewPage->width == uint32_t(HUD_ATLAS_SIZE) && sPreviewPage->height == uint32_t(HUD_ATLAS_SIZE))
        DrawScreenQuad(HUD_WHITE, 16.0f - ox, 60.0f - oy, 64.0f, 64.0f, 750.0f / 1024.0f, 617.0f / 1024.0f,
                       274.0f / 1024.0f, 277.0f / 1024.0f);
    // Drawn at either page size, its rectangle being given in 256ths.
    DrawScreenQuad(HUD_GLASS, 80.0f - ox, oy + 338.0f, 64.0f, 64.0f, 2.0f / 256.0f, 66.0f / 256.0f, 60.0f / 256.0f,
                   60.0f / 256.0f);
}
