// The text helpers every self-drawn online screen shares: narrow texts are
// Latin-1 and widen one byte per character; sizes are measured with the menu
// font at its current scale.
#pragma once
#include <string>
#include <vector>

std::wstring WidenLatin1(const std::string& text);
std::string NarrowLatin1(const wchar_t* text);   // null reads as ""
float OnlineTextWidth(const std::wstring& text);
float OnlineTextHeight(const std::wstring& text);
// `text` in lines no wider than `width` at the font's current scale: broken
// at its line feeds, then at the last space that fits (a word wider than a
// line is cut).
std::vector<std::string> WrapOnlineText(const std::string& text, float width);

// Restores the menu font's scale when it goes out of scope.
struct FontScaleKeeper {
    FontScaleKeeper();
    ~FontScaleKeeper();
    FontScaleKeeper(const FontScaleKeeper&) = delete;
    FontScaleKeeper& operator=(const FontScaleKeeper&) = delete;
    float x, y;
};
