// The text state of the prompt bar and the control hints: the menu font at
// scale 0.58 both ways for the scope's life; the font's scales and the draw
// state are put back afterwards, also when drawing throws.
#pragma once
#include "app/prompt_bar.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "render/draw_list.h"

class PromptTextScope {
public:
    PromptTextScope() : drawState_(gDrawState) {
        if (gMenuFont) {
            scaleX_ = gMenuFont->scaleX;
            scaleY_ = gMenuFont->scaleY;
            gMenuFont->scaleX = gMenuFont->scaleY = PROMPT_TEXT_SCALE;
        }
    }
    ~PromptTextScope() {
        if (gMenuFont) {
            gMenuFont->scaleX = scaleX_;
            gMenuFont->scaleY = scaleY_;
        }
        gDrawState = drawState_;
    }
    PromptTextScope(const PromptTextScope&) = delete;
    PromptTextScope& operator=(const PromptTextScope&) = delete;

private:
    DrawState drawState_;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
};

// A label's width and height at the current text scale (0 x 0 for null or
// when the font cannot measure it).
inline PROMPT_MEASURE MeasurePromptLabel(const wchar_t* label) {
    PROMPT_MEASURE size{0.0f, 0.0f};
    if (!label || gMenuServices.GetTextExtent(label, &size.labelWidth, &size.labelHeight) != 0) return {0.0f, 0.0f};
    return size;
}
