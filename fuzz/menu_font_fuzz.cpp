// libFuzzer target: the menu font's ".abc" glyph metrics on arbitrary bytes.
// Any input must be refused or give a font whose every index entry names one
// of its glyphs, which then measures text without reading outside them.
#include <cstddef>
#include <cstdint>

#include "frontend/menu/menu_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MENU_FONT font;
    if (!ReadMenuFontMetrics(data, size, font)) {
        if (!font.glyphs.empty() || !font.glyphIndex.empty()) __builtin_trap();
        return 0;
    }
    if (font.nominalHeight == 0 || font.glyphs.empty() || font.glyphIndex.size() != size_t(font.maxCode) + 1)
        __builtin_trap();
    for (int16_t entry : font.glyphIndex)
        if (entry < 0 || size_t(entry) >= font.glyphs.size()) __builtin_trap();

    MENU_FONT* saved = gMenuFont;
    gMenuFont = &font;
    static const wchar_t kSample[] = L"Main Menu\n\u0080 Select \u0081 Back\n\u2190 Fran\u00e7ais \u2192\U0001F697";
    float width = 0.0f, height = 0.0f;
    GetTextExtent(kSample, &width, &height);
    gMenuFont = saved;
    return 0;
}
