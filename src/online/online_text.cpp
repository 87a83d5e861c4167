/*
 * Converts narrow text to wide and back, measures it with the menu font and breaks it into lines.
 * Wrapping widens and measures each growing line, so the breaks hold only for the font scale in
 * force during the call.
 */
#include "online/online_text.h"

#include <algorithm>
#include <cstdint>

#include "frontend/menu/menu_font.h"

std::wstring WidenLatin1(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    // Going through uint8_t stops bytes above 127 from being sign-extended: 0xE9 becomes 233.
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

std::vector<std::string> WrapOnlineText(const std::string& text, float width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With <=, an empty text or a trailing line feed still yields a final empty line.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string building;
        for (char c : text.substr(start, end - start)) {
            building.push_back(c);
            if (OnlineTextWidth(WidenLatin1(building)) <= width || building.size() < 2) continue;
            // With room for five equally wide characters, "ab cdef" overflows at "ab cde": "ab" is
            // stored and "cde" carries on. The space itself is dropped.
            const size_t space = building.rfind(' ');
            if (space != std::string::npos && space > 0) {
                lines.push_back(building.substr(0, space));
                building = building.substr(space + 1);
            } else {
                lines.push_back(building.substr(0, building.size() - 1));
                building = building.substr(building.size() - 1);
            }
        }
        lines.push_back(building);
        start = end + 1;
    }
    return lines;
}
