// The draw state the debug overlays draw their lines in: world lines (not the
// UI pass), untextured, blended, without depth test or write, fog or alpha
// test. What it changes (the draw state, the blend preset, the selected page,
// the UI pass and the menu font's scales) is put back when it ends.
#pragma once
#include <cstdint>

#include "render/draw_list.h"

class OverlayDrawPass {
public:
    OverlayDrawPass();
    ~OverlayDrawPass();
    OverlayDrawPass(const OverlayDrawPass&) = delete;
    OverlayDrawPass& operator=(const OverlayDrawPass&) = delete;

private:
    DrawState state_;
    int16_t blendPreset_;
    int32_t page_;
    bool uiPass_;
    float fontScaleX_, fontScaleY_;
};
