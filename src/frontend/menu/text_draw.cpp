// Text drawing with the menu font: measuring, batching and one quad per glyph.
#include <cmath>
#include <cwchar>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

namespace {

constexpr int32_t kTextTexturePage = 80;

// Callers get a reference they need not test, because a missing font or atlas texture throws here.
MENU_FONT& LoadedFont()
{
    if (!gMenuFont || !gMenuFont->texture) throw std::runtime_error("Font used before loading");
    return *gMenuFont;
}

// A glyph moves the pen by its offset plus its advance, before scaling. Measuring and drawing both
// use this sum, so alignment matches what is drawn.
float GlyphPen(const MENU_GLYPH& g) { return float(int32_t(g.offset) + int32_t(g.advance)); }

// The unscaled width of the line that starts at `text`, up to its line feed.
float LineWidth(const MENU_FONT& font, const wchar_t* text)
{
    float width = 0.0f;
    for (const wchar_t* c = text; *c && *c != L'\n'; ++c) width += GlyphPen(GetGlyph(font, uint32_t(*c)));
    return width;
}

// An empty text counts as one line, and a trailing line feed adds one: "A\n" gives 2.
int32_t LineCount(const wchar_t* text)
{
    int32_t lines = 1;
    for (const wchar_t* c = text; *c; ++c) lines += *c == L'\n';
    return lines;
}

// Appends the corners in the order bottom left, top left, top right, bottom right. The slant moves
// only the two top corners and is in pixels, independent of the text scale. Flushing as soon as
// the batch reaches TEXT_BATCH_QUADS resets the count, so the next glyph again starts within the
// vertex array.
void AddGlyphQuad(MENU_FONT& font, const MENU_GLYPH& g, float left, float top, float width, float height,
                  uint32_t colour)
{
    DrawVertex* v = font.vertices.data() + size_t(font.batchQuads) * 4;
    const float right = left + width, bottom = top + height;
    const float xs[4] = {left, left + font.slant, right + font.slant, right};
    const float ys[4] = {bottom, top, top, bottom};
    const float us[4] = {g.uLeft, g.uLeft, g.uRight, g.uRight};
    const float vs[4] = {g.vBottom, g.vTop, g.vTop, g.vBottom};
    for (int k = 0; k < 4; ++k) {
        v[k] = DrawVertex{};
        v[k].x = xs[k];
        v[k].y = ys[k];
        v[k].w = 1.0f;
        v[k].colour = colour;
        v[k].u = us[k];
        v[k].v = vs[k];
    }
    if (++font.batchQuads == TEXT_BATCH_QUADS) FlushTextBatch();
}

}  // namespace

void SetTextScale(float scaleX, float scaleY)
{
    if (!gMenuFont) return;
    gMenuFont->scaleX = scaleX;
    gMenuFont->scaleY = scaleY;
}

void SetTextSlant(float slant)
{
    if (gMenuFont) gMenuFont->slant = slant;
}

// Needs the glyphs but not the texture. On an error the outputs are left untouched. The slant is
// not part of the width.
int32_t GetTextExtent(const wchar_t* text, float* width, float* height)
{
    if (!text || !width || !height || !gMenuFont || gMenuFont->glyphs.empty()) return TEXT_E_INVALID_ARG;
    const MENU_FONT& font = *gMenuFont;
    float widest = 0.0f, line = 0.0f;
    int32_t lines = 1;
    for (const wchar_t* c = text; *c; ++c) {
        if (*c == L'\n') {
            widest = std::fmax(widest, line);
            line = 0.0f;
            ++lines;
        }
        line += GlyphPen(GetGlyph(font, uint32_t(*c)));   // a line feed counts towards the line it starts
    }
    widest = std::fmax(widest, line);
    *width = widest * font.scaleX;
    *height = float(lines) * float(font.nominalHeight + 1) * font.scaleY;
    return TEXT_OK;
}

// Batches nest: only the outermost call empties the batch. DrawText opens its own level, so a
// caller that brackets several DrawText calls gets them drawn together.
void BeginText()
{
    MENU_FONT& font = LoadedFont();
    if (font.batchDepth++ == 0) font.batchQuads = 0;
}

// An unmatched call fails without changing the depth. Inner levels only count down; the outermost
// one draws what is left.
int32_t EndText()
{
    MENU_FONT* font = gMenuFont;
    if (!font || font->batchDepth <= 0) return TEXT_E_FAIL;
    if (--font->batchDepth == 0 && font->batchQuads > 0) FlushTextBatch();
    return TEXT_OK;
}

// Can run in the middle of a batch, since it leaves batchDepth alone. The draw state it sets stays
// in gDrawState, so a caller that needs the old state must save and restore it.
void FlushTextBatch()
{
    MENU_FONT& font = LoadedFont();
    if (font.batchQuads == 0) return;
    DrawState& state = gDrawState;
    state.texture = font.texture;
    state.blendEnable = 1;
    state.alphaTest = 1;
    state.alphaReference = 0;
    state.depthTest = 0;
    state.fogEnable = 0;
    state.blendFunction = 2;
    state.useVertexAlpha = 1;
    gCurrentTexturePage = -2;   // the atlas is bound directly, not through a page
    DrawPrimitives(font.vertices.data(), PRIM_QUADS, font.batchQuads * 4, nullptr);
    font.batchQuads = 0;
    ++font.primitiveCalls;
}

// Leaves penX and penY behind the last glyph drawn, which DrawValueWithArrows relies on. A missing
// font throws even when the text is null.
void DrawText(float x, float y, uint32_t colour, const wchar_t* text, uint32_t flags, float maxWidth)
{
    MENU_FONT& font = LoadedFont();
    if (!text) return;
    BeginText();
    const float left = std::floor(x);
    font.penX = left;
    font.penY = std::floor(y);
    const float ellipsis = 3.0f * GlyphPen(GetGlyph(font, L'.')) * font.scaleX;
    // Drops the flag when there is no limit or the first line already fits, so that the loop does
    // not cut such a text for the dots.
    if ((flags & TEXT_FIT) && (maxWidth <= 0.0f || LineWidth(font, text) * font.scaleX <= maxWidth))
        flags &= ~uint32_t(TEXT_FIT);
    if (flags & TEXT_CENTRE_Y) {
        // Centres the whole block on y: with a nominal height of 15 and scale 1, two lines make 32
        // px, so y = 100 starts at 84.
        const float block = float(font.nominalHeight + 1) * float(LineCount(text)) * font.scaleY;
        font.penY = std::floor(std::floor(y) - block / 2.0f);
    }
    const float height = float(font.nominalHeight) * font.scaleY;
    bool lineStart = true;
    for (const wchar_t* c = text; *c; ++c) {
        // Runs at the start of each line, where c points at that line's first character, so lines
        // of different widths are aligned one by one.
        if (lineStart && (flags & (TEXT_RIGHT | TEXT_CENTRE))) {
            const float w = LineWidth(font, c) * font.scaleX;
            font.penX = (flags & TEXT_CENTRE) ? std::floor(x - w / 2.0f) : std::floor(x - w);
        }
        lineStart = false;
        if (*c == L'\n') {
            // Every line of a left-aligned block starts where the first did.
            font.penX = left;
            font.penY += float(font.nominalHeight);
            lineStart = true;
            continue;
        }
        const MENU_GLYPH& g = GetGlyph(font, uint32_t(*c));
        const float a = float(g.offset) * font.scaleX, b = float(g.width) * font.scaleX;
        // Keeps room for the dots before placing a glyph: if the glyph, the dots and the slant
        // would pass the limit, the dots take its place. The inner call passes no flags and so
        // cannot shorten again. EndText must run before this return, or the batch would stay open.
        if ((flags & TEXT_FIT) && font.penX + a + b + ellipsis + font.slant > x + maxWidth) {
            DrawText(font.penX, font.penY, colour, L"...", 0, 0.0f);
            EndText();
            return;
        }
        const float quadLeft = font.penX + a - 0.5f;
        AddGlyphQuad(font, g, quadLeft, font.penY - 0.5f, b, height, colour);
        font.penX += GlyphPen(g) * font.scaleX;
    }
    EndText();
}

// The height sets both scales; then only the horizontal one shrinks if the text is wider than its
// length times charWidth. Ten characters at 8 px allow 80 px, so a measured 100 px narrows scaleX
// to 0.8 of the scale.
void DrawTextFitted(uint32_t colour, const wchar_t* text, float x, float y, float charWidth, float height)
{
    if (!text || !*text) return;
    MENU_FONT& font = LoadedFont();
    const float savedX = font.scaleX, savedY = font.scaleY;
    const float scale = height / float(font.nominalHeight);
    font.scaleX = font.scaleY = scale;
    const float limit = float(std::wcslen(text)) * charWidth;
    float width = 0.0f, textHeight = 0.0f;
    GetTextExtent(text, &width, &textHeight);
    if (limit > 0.0f && width > limit) font.scaleX = scale * limit / width;
    // An alpha of zero is taken as a colour given without alpha and becomes opaque.
    if ((colour >> 24) == 0) colour |= 0xFF000000u;
    DrawText(x, y, colour, text, 0, 0.0f);
    font.scaleX = savedX;
    font.scaleY = savedY;
}

void DrawValueWithArrows(bool highlighted, uint32_t colour, float x, float y, const wchar_t* text, float maxWidth)
{
    DrawText(x, y, colour, text, TEXT_FIT, maxWidth);
    if (!highlighted) return;
    MENU_FONT& font = *gMenuFont;
    // Must come before the left arrow, because it starts at the pen the value left, after any
    // dots, and the next call moves that pen. The arrow lies outside maxWidth.
    DrawText(font.penX, font.penY, colour, L" \u2192", 0, 0.0f);
    // Right-aligned at x, so the arrow and its space end where the value begins.
    DrawText(x, y, colour, L"\u2190 ", TEXT_RIGHT, 0.0f);
}

void ResetTextDrawState()
{
    gDrawState.depthTest = 0;
    gDrawState.fogEnable = 0;
    SwitchBlendPreset(0);
    SelectTexturePage(kTextTexturePage);
}

// --- The frame loop's overlays ----------------------------------------------------

void DrawOverlayText(float x, float y, unsigned colour, const wchar_t* text, float scale, bool depthWriteOff)
{
    MENU_FONT* font = gMenuFont;
    if (!font || !font->texture || !text) return;
    // FlushTextBatch overwrites blending, depth test and fog but not depthWrite, so the setting
    // below holds for the draw. Outside an open batch, DrawText flushes before it returns, and the
    // state can be put back right after it.
    const DrawState savedState = gDrawState;
    const float savedX = font->scaleX, savedY = font->scaleY, savedSlant = font->slant;
    font->scaleX = font->scaleY = scale;
    font->slant = 0.0f;
    if (depthWriteOff) gDrawState.depthWrite = 0;
    DrawText(x, y, colour, text, 0, 0.0f);
    gDrawState = savedState;
    font->scaleX = savedX;
    font->scaleY = savedY;
    font->slant = savedSlant;
}

// Gives 0 without a font or text. Otherwise the scale is swapped only for the measurement: two
// lines with a nominal height of 15 at scale 2 give 2 * 16 * 2 = 64.
float GetOverlayTextHeight(const wchar_t* text, float scale)
{
    MENU_FONT* font = gMenuFont;
    if (!font || font->glyphs.empty() || !text) return 0.0f;
    const float savedX = font->scaleX, savedY = font->scaleY;
    font->scaleX = font->scaleY = scale;
    float width = 0.0f, height = 0.0f;
    GetTextExtent(text, &width, &height);
    font->scaleX = savedX;
    font->scaleY = savedY;
    return height;
}
