/*
 * Swaps the global draw settings for the lifetime of one object, restoring the copies taken at
 * construction. Nested passes have to end in reverse order, or an outer pass's settings come back
 * too early.
 */
#include "devtools/overlay_draw_pass.h"

#include "frontend/menu/menu_font.h"
#include "scene/texture_pages.h"

namespace {

constexpr int32_t kLineBlend = 2;
constexpr int32_t kLineStateMode = 3;

} // namespace

OverlayDrawPass::OverlayDrawPass()
    : state_(gDrawState), blendPreset_(gBlendPreset), page_(gCurrentTexturePage), uiPass_(gUiPass != 0),
      fontScaleX_(gMenuFont ? gMenuFont->scaleX : 1.0f), fontScaleY_(gMenuFont ? gMenuFont->scaleY : 1.0f) {
    // The initialiser list has already copied the old values, so globals may change from here on.
    SetUiPass(false);
    gDrawState.texture = nullptr;
    gDrawState.blendEnable = 1;
    gDrawState.depthTest = 0;
    gDrawState.depthWrite = 0;
    gDrawState.fogEnable = 0;
    gDrawState.alphaTest = 0;
    gDrawState.blendFunction = kLineBlend;
    gDrawState.stateMode = kLineStateMode;
}

OverlayDrawPass::~OverlayDrawPass() {
    if (gMenuFont) SetTextScale(fontScaleX_, fontScaleY_);
    gDrawState = state_;
    gBlendPreset = blendPreset_;
    gCurrentTexturePage = page_;
    SetUiPass(uiPass_);
}
