#include "online/online_text.h"

#include <cstdint>

#include "frontend/menu/menu_font.h"

std::wstring WidenLatin1(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) wide.push_back(wchar_t(uint8_t(c)));
    return wide;
}

std::string NarrowLatin1(const wchar_t* text) {
    std::string out;
    for (; text && *text; text++) out.push_back(char(*text));
    return out;
}

float OnlineTextWidth(const std::wstring& text) {
    float w = 0.0f, h = 0.0f;
    GetTextExtent(text.c_str(), &w, &h);
    return w;
}

float OnlineTextHeight(const std::wstring& text) {
    float w = 0.0f, h = 0.0f;
    GetTextExtent(text.c_str(), &w, &h);
    return h;
}

FontScaleKeeper::FontScaleKeeper() : x(gMenuFont->scaleX), y(gMenuFont->scaleY) {}
FontScaleKeeper::~FontScaleKeeper() { SetTextScale(x, y); }
