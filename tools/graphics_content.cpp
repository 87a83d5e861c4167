// Pictures and fonts under gfx/.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "content_generator.h"
#include "frontend/screens/text_entry.h"
#include "platform/binary_io.h"

namespace content {
namespace {

const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class Font {
public:
    explicit Font(const char* path) {
        if (FT_Init_FreeType(&lib_) || FT_New_Face(lib_, path, 0, &face_))
            throw std::runtime_error(std::string("Cannot open font ") + path);
    }
    ~Font() { FT_Done_Face(face_); FT_Done_FreeType(lib_); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Renders one character; returns its coverage bitmap (8-bit) and metrics.
    struct Glyph { int w = 0, h = 0, left = 0, top = 0, advance = 0; std::vector<uint8_t> a; };
    Glyph Render(uint32_t ch, int pixelsWide, int pixelsHigh, int embolden = 0) {
        FT_Set_Pixel_Sizes(face_, FT_UInt(pixelsWide), FT_UInt(pixelsHigh));
        Glyph g;
        if (FT_Load_Char(face_, ch, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) return g;
        if (embolden) FT_Outline_Embolden(&face_->glyph->outline, embolden * 64);
        if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL)) return g;
        const FT_Bitmap& b = face_->glyph->bitmap;
        g.w = int(b.width); g.h = int(b.rows);
        g.left = face_->glyph->bitmap_left; g.top = face_->glyph->bitmap_top;
        g.advance = int(face_->glyph->advance.x >> 6);
        g.a.resize(size_t(g.w) * g.h);
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) g.a[size_t(y) * g.w + x] = b.buffer[y * b.pitch + x];
        return g;
    }
    bool HasChar(uint32_t ch) { return FT_Get_Char_Index(face_, ch) != 0; }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

// Draws text with alpha coverage onto an image (colour blended over).
void DrawText(Image& img, Font& font, const std::string& text, int x, int baseline, int px, uint32_t colour, int bold = 0)
{
    for (char c : text) {
        auto g = font.Render(uint8_t(c), 0, px, bold);
        for (int y = 0; y < g.h; ++y)
            for (int i = 0; i < g.w; ++i) {
                int a = g.a[size_t(y) * g.w + i];
                if (!a) continue;
                int X = x + g.left + i, Y = baseline - g.top + y;
                if (X < 0 || Y < 0 || X >= img.width || Y >= img.height) continue;
                uint8_t* p = img.At(X, Y);
                for (int k = 0; k < 3; ++k) {
                    int src = int((colour >> (16 - 8 * k)) & 255);
                    p[k] = uint8_t((src * a + p[k] * (255 - a)) / 255);
                }
                p[3] = uint8_t(std::max<int>(p[3], a));
            }
        x += g.advance;
    }
}

int TextWidth(Font& font, const std::string& text, int px, int bold = 0)
{
    int w = 0;
    for (char c : text) w += font.Render(uint8_t(c), 0, px, bold).advance;
    return w;
}

Image Gradient(int w, int h, uint32_t top, uint32_t bottom, uint32_t seed, float noise)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float t = float(y) / float(h - 1);
            float n = 1 + noise * (ValueNoise(float(x) / 24, float(y) / 24, seed) - 0.5f);
            int c[3];
            for (int k = 0; k < 3; ++k) {
                float a = float((top >> (16 - 8 * k)) & 255), b = float((bottom >> (16 - 8 * k)) & 255);
                c[k] = int((a + (b - a) * t) * n);
            }
            img.Set(x, y, Argb(c[0], c[1], c[2]));
        }
    return img;
}

void SoftDisc(Image& img, float cx, float cy, float rx, float ry, uint32_t colour, float hardness)
{
    for (int y = int(cy - ry - 1); y <= int(cy + ry + 1); ++y)
        for (int x = int(cx - rx - 1); x <= int(cx + rx + 1); ++x) {
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d >= 1) continue;
            float a = std::min(1.0f, (1 - d) * hardness);
            uint8_t* p = img.At(x, y);
            int alpha = int(a * float(colour >> 24));
            p[0] = uint8_t((colour >> 16) & 255); p[1] = uint8_t((colour >> 8) & 255); p[2] = uint8_t(colour & 255);
            p[3] = uint8_t(std::max<int>(p[3], alpha));
        }
}

// Brightness of a soft rounded rectangle of half sizes (hx, hy) about (cx, cy)
// at a texel: 1 inside, falling to 0 over `edge` texels at the rim.
float SoftRect(float x, float y, float cx, float cy, float hx, float hy, float edge)
{
    const float dx = std::max(0.0f, std::fabs(x - cx) - (hx - edge));
    const float dy = std::max(0.0f, std::fabs(y - cy) - (hy - edge));
    return std::clamp(1.0f - std::sqrt(dx * dx + dy * dy) / edge, 0.0f, 1.0f);
}

// gfx/shadow.bmp, page 84. The shadows darken by their colour (zero, one
// minus source colour), so black is no shadow and white the darkest. Each
// 32 x 64 cell holds a car's footprint, a texel of black at every border;
// texels 64..128 x 192..256 hold the round saucer's shadow; texels
// 224..256 x 194..254 the skid mark: two tyre treads.
Image ShadowPage()
{
    Image img(256, 256);
    auto put = [&](int x, int y, float level) {
        const int g = int(std::lround(std::clamp(level, 0.0f, 1.0f) * 235.0f));
        img.Set(x, y, Argb(g, g, g));
    };
    for (int cv = 0; cv < 256; cv += 64)
        for (int cu = 0; cu < 256; cu += 32) {
            const bool saucer = cv == 192 && (cu == 64 || cu == 96);
            const bool skid = cv == 192 && cu == 224;
            if (saucer || skid) continue;
            for (int y = cv + 1; y < cv + 63; ++y)
                for (int x = cu + 1; x < cu + 31; ++x)
                    put(x, y, SoftRect(float(x) + 0.5f, float(y) + 0.5f, float(cu) + 16, float(cv) + 32, 14.5f, 30.5f, 6.0f));
        }
    for (int y = 193; y < 255; ++y)
        for (int x = 65; x < 127; ++x) {
            const float dx = (float(x) + 0.5f - 96.5f) / 30.0f, dy = (float(y) + 0.5f - 225.0f) / 30.5f;
            put(x, y, (1.0f - std::sqrt(dx * dx + dy * dy)) * 5.0f);
        }
    for (int y = 194; y < 254; ++y)
        for (int x = 225; x < 255; ++x) {
            // Two treads with ribs across them, soft at their sides.
            const float across = std::min(std::fabs(float(x) + 0.5f - 232.0f), std::fabs(float(x) + 0.5f - 248.0f));
            const float rib = (y / 3) % 2 ? 1.0f : 0.8f;
            put(x, y, std::clamp((6.0f - across) / 2.0f, 0.0f, 1.0f) * rib);
        }
    return img;
}

// ks_font.bmp: 1254 x 1254 sheet with letters on top and the ten bold finish
// digits in the cells the race HUD cuts out.
void WriteKsFont(Output& out, Font& font)
{
    static const int cells[10][4] = {
        {0, 649, 156, 907}, {174, 651, 310, 906}, {305, 649, 467, 906}, {464, 649, 625, 907}, {618, 651, 784, 906},
        {778, 652, 940, 907}, {935, 649, 1089, 907}, {1092, 651, 1250, 906}, {0, 963, 153, 1223}, {153, 962, 309, 1223}};
    Image img(1254, 1254);
    // Letters across the top rows.
    const std::string rows[] = {"ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "!?.:-+/"};
    for (int r = 0; r < 3; ++r) DrawText(img, font, rows[r], 16, 130 + r * 170, 110, Argb(255, 255, 255), 2);
    for (int d = 0; d < 10; ++d) {
        const int* c = cells[d];
        int cw = c[2] - c[0], ch = c[3] - c[1];
        // Fit the glyph inside the cell with a 6-pixel margin, stretched to fill it.
        int boxW = cw - 12, boxH = ch - 12;
        // Thicken the strokes until the digit is a big solid shape (the HUD
        // wants at least 20,000 solid pixels per digit).
        for (int bold = 6; bold <= 40; bold += 2) {
            auto g = font.Render(uint32_t('0' + d), 200, 200, bold);
            if (g.w == 0 || g.h == 0) throw std::runtime_error("Digit glyph missing");
            std::vector<uint8_t> cellA(size_t(boxW) * boxH, 0);
            int solid = 0;
            for (int y = 0; y < boxH; ++y)
                for (int x = 0; x < boxW; ++x) {
                    uint8_t a = g.a[size_t(y * g.h / boxH) * g.w + size_t(x * g.w / boxW)];
                    cellA[size_t(y) * boxW + x] = a;
                    solid += a >= 128;
                }
            if (solid < 21000 && bold < 40) continue;
            for (int y = 0; y < boxH; ++y)
                for (int x = 0; x < boxW; ++x)
                    if (uint8_t a = cellA[size_t(y) * boxW + x]) img.Set(c[0] + 6 + x, c[1] + 6 + y, Argb(255, 255, 255, a));
            break;
        }
    }
    out.Bmp32("gfx/ks_font.bmp", img);
}

// Menu font: glyph metrics (.abc, version 5) and the atlas. Design sizes: a
// 20-pixel line (the menus' row pitch) on a 256 x 256 atlas, a 14-pixel face
// drawn condensed to 11 pixels, whose capitals stand about 10 pixels high on
// a baseline 15 pixels down the cell, so that rows 20 pixels apart keep a
// clear gap and a character averages about the 8 pixels that the menu
// layouts count (capitals a little more); the high-resolution set
// draws the same glyphs at `scale` times the texels. Every glyph cell is the full line high,
// so a glyph quad maps its cell texel for texel at text scale 1. The font
// holds ASCII, Latin-1, the four button pictures U+0080..U+0083 (the confirm,
// back and two further buttons, drawn as round buttons lettered A, B, X and Y)
// and the arrows U+2190 and U+2192 that value rows draw. A line feed has a
// glyph of no width, so it adds nothing to the width of the line it starts;
// glyph 0, drawn for every code without a glyph, is a hollow box.
constexpr int kMenuFontNominal = 20, kMenuFontAtlas = 256, kMenuFontPixels = 14, kMenuFontBaseline = 15;
constexpr int kMenuFontPixelsWide = 11;   // the face drawn condensed
constexpr uint16_t kMenuFontMaxCode = 0x2192;

struct MenuGlyphCell {
    float u0, v0, u1, v1;
    int16_t offset, width, advance;
};

// Places glyph cells left to right in rows of the atlas (atlas texels).
class AtlasRows {
public:
    AtlasRows(int size, int cellH) : size_(size), cellH_(cellH) {}
    // Top-left texel of a free cell `w` texels wide.
    void Place(int w, int& x, int& y) {
        if (x_ + w + 2 > size_) { x_ = 2; y_ += cellH_ + 2; }
        if (y_ + cellH_ > size_) throw std::runtime_error("Menu font atlas full");
        x = x_; y = y_;
        x_ += w + 2;
    }
private:
    int size_, cellH_, x_ = 2, y_ = 2;
};

// Coverage (0..255) of a round button of radius r at a texel centre, with the
// letter's coverage cut out of it.
int ButtonCoverage(float dx, float dy, float r, int letter)
{
    const float d = std::sqrt(dx * dx + dy * dy);
    const float disc = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
    return int(std::lround(disc * float(255 - letter)));
}

void WriteMenuFont(Output& out, Font& font, int scale, const std::string& abcName, bool hd)
{
    const int W = kMenuFontAtlas * scale, H = kMenuFontAtlas * scale, cellH = kMenuFontNominal * scale;
    const int px = kMenuFontPixels * scale;
    const int baselineInCell = kMenuFontBaseline * scale;
    // White everywhere, so that filtering at a glyph's edge never darkens it.
    Image img(W, H);
    img.Fill(0, 0, W, H, Argb(255, 255, 255, 0));
    AtlasRows rows(W, cellH);
    std::vector<MenuGlyphCell> glyphs;
    std::vector<int16_t> index(size_t(kMenuFontMaxCode) + 1, 0);
    auto addCell = [&](int cx, int cy, int designOffset, int designWidth, int designPen) {
        MenuGlyphCell g;
        g.u0 = float(cx) / float(W); g.v0 = float(cy) / float(H);
        g.u1 = float(cx + designWidth * scale) / float(W); g.v1 = float(cy + cellH) / float(H);
        g.offset = int16_t(designOffset);
        g.width = int16_t(designWidth);
        g.advance = int16_t(designPen - designOffset);   // the pen moves by offset + advance
        glyphs.push_back(g);
        return int16_t(glyphs.size() - 1);
    };

    // Glyph 0: a hollow box for codes the font has no picture of.
    {
        const int designW = 10;
        int cx, cy;
        rows.Place(designW * scale, cx, cy);
        const int left = cx + 1 * scale, right = cx + 9 * scale, bottom = cy + baselineInCell;
        const int top = bottom - 11 * scale, stroke = scale;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (x < left + stroke || x >= right - stroke || y < top + stroke || y >= bottom - stroke)
                    img.Set(x, y, Argb(255, 255, 255));
        addCell(cx, cy, 0, designW, designW);
    }
    // The line feed: no width, no picture.
    index[10] = addCell(0, 0, 0, 0, 0);

    // A character of the typeface, its cell padded by one design pixel.
    auto addCharacter = [&](uint32_t code) {
        if (!font.HasChar(code)) throw std::runtime_error("Menu font glyph missing for code " + std::to_string(code));
        auto g = font.Render(code, kMenuFontPixelsWide * scale, px);
        if (g.advance == 0) throw std::runtime_error("Menu font glyph missing for code " + std::to_string(code));
        const int leftEdge = int(std::floor(float(std::min(0, g.left)) / float(scale))) - 1;
        const int rightEdge = int(std::ceil(float(std::max(g.advance, g.left + g.w)) / float(scale))) + 1;
        const int designW = rightEdge - leftEdge;
        int cx, cy;
        rows.Place(designW * scale, cx, cy);
        const int originX = cx - leftEdge * scale, baseline = cy + baselineInCell;
        for (int yy = 0; yy < g.h; ++yy)
            for (int xx = 0; xx < g.w; ++xx) {
                const int y = baseline - g.top + yy;
                if (y < cy || y >= cy + cellH) continue;
                if (int a = g.a[size_t(yy) * g.w + xx]) img.Set(originX + g.left + xx, y, Argb(255, 255, 255, a));
            }
        index[code] = addCell(cx, cy, leftEdge, designW, int(std::lround(float(g.advance) / float(scale))));
    };
    for (uint32_t code = 32; code < 256; ++code)
        if (code < 127 || code >= 160) addCharacter(code);
    addCharacter(0x2190);
    addCharacter(0x2192);

    // U+0080..U+0083: round buttons with their letter cut out, centred on the
    // middle of a capital letter.
    const char letters[4] = {'A', 'B', 'X', 'Y'};
    for (int b = 0; b < 4; ++b) {
        const int designW = 18;
        const float r = 8.0f * float(scale);
        int cx, cy;
        rows.Place(designW * scale, cx, cy);
        const float centreX = float(cx) + 9.0f * float(scale);
        const float centreY = float(cy + baselineInCell) - 5.0f * float(scale);
        std::vector<uint8_t> letter(size_t(designW * scale) * cellH, 0);
        auto g = font.Render(uint32_t(letters[b]), 0, 11 * scale);
        const int lx = int(centreX) - cx - (g.w + 1) / 2, ly = int(centreY) - cy - (g.h + 1) / 2;
        for (int yy = 0; yy < g.h; ++yy)
            for (int xx = 0; xx < g.w; ++xx) {
                const int x = lx + xx, y = ly + yy;
                if (x >= 0 && y >= 0 && x < designW * scale && y < cellH)
                    letter[size_t(y) * (designW * scale) + x] = g.a[size_t(yy) * g.w + xx];
            }
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < designW * scale; ++x) {
                const float dx = float(cx + x) + 0.5f - centreX, dy = float(cy + y) + 0.5f - centreY;
                if (int a = ButtonCoverage(dx, dy, r, letter[size_t(y) * (designW * scale) + x]))
                    img.Set(cx + x, cy + y, Argb(255, 255, 255, a));
            }
        index[0x80 + b] = addCell(cx, cy, 1, designW - 2, designW);
    }

    ks::ByteWriter w;
    w.U32(5); w.U32(kMenuFontNominal); w.U32(kMenuFontAtlas); w.U32(kMenuFontAtlas); w.U32(0);
    w.U16(kMenuFontMaxCode);
    for (int16_t i : index) w.I16(i);
    w.U32(uint32_t(glyphs.size()));
    for (const MenuGlyphCell& g : glyphs) {
        w.F32(g.u0); w.F32(g.v0); w.F32(g.u1); w.F32(g.v1);
        w.I16(g.offset); w.I16(g.width); w.I16(g.advance); w.I16(0);
    }
    out.Bytes("gfx/" + abcName + ".abc", w);
    if (hd) {
        out.Png("gfx/" + abcName + ".png", img);
    } else {
        Image colour(W, H), mask(W, H);
        for (int yy = 0; yy < H; ++yy)
            for (int xx = 0; xx < W; ++xx) {
                uint8_t a = img.At(xx, yy)[3];
                colour.Set(xx, yy, Argb(255, 255, 255));
                mask.Set(xx, yy, Argb(a, a, a));
            }
        out.Bmp24("gfx/" + abcName + ".bmp", colour);
        out.Bmp24("gfx/" + abcName + "_a.bmp", mask);
    }
}

// The name wheel's three set pictures (levels/frontend/frontendd0..2.bmp):
// 8 x 4 cells of 64 x 64 texels, cell k the set's character k centred on a
// dark blue tile, "Del" and "OK" in cells 28 and 29, the space as a bar.
void WriteNameWheelPictures(Output& out, Font& font)
{
    for (int set = 0; set < NAME_CHARSET_COUNT; ++set) {
        Image img(512, 256);
        img.Fill(0, 0, 512, 256, Argb(20, 30, 70));
        for (int k = 0; k < NAME_WHEEL_POSITIONS; ++k) {
            const int x0 = (k % 8) * 64, y0 = (k / 8) * 64;
            img.Fill(x0 + 2, y0 + 2, x0 + 62, y0 + 62, Argb(35, 55, 120));
            const char c = gNameCharSets[set][k];
            std::string text = k == NAME_WHEEL_DEL ? "Del" : k == NAME_WHEEL_OK ? "OK" : std::string(1, c);
            const uint32_t colour = k >= NAME_WHEEL_DEL ? Argb(250, 200, 40) : Argb(255, 255, 255);
            if (c == ' ' && k < NAME_WHEEL_DEL) {
                img.Fill(x0 + 14, y0 + 40, x0 + 50, y0 + 46, colour);
                continue;
            }
            const int px = text.size() > 1 ? 26 : 44;
            const int w = TextWidth(font, text, px, 1);
            DrawText(img, font, text, x0 + (64 - w) / 2, y0 + 32 + px * 7 / 20, px, colour, 1);
        }
        out.Bmp24("levels/frontend/frontendd" + std::to_string(set) + ".bmp", img);
    }
}

} // namespace

// The loading picture: an evening circuit under a deep blue sky, dark enough
// behind the loading texts for them to read. 544 x 408, written as four
// 272 x 204 quarters (gfx/loadlevel1..4.bmp, left to right, top to bottom).
// Nothing in it is pure black: the loading pages key black as transparent.
static void WriteLoadingPictures(Output& out)
{
    const int W = 544, H = 408, horizon = 236;
    Image pic(W, H);
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float r, g, b;
            const float hills = 196 + 30 * ValueNoise(float(x) / 70, 0.5f, 31) + 14 * ValueNoise(float(x) / 19, 1.5f, 32);
            if (y < hills) {
                const float t = float(y) / float(horizon);
                r = mix(22, 120, t * t);
                g = mix(36, 104, t * t);
                b = mix(92, 150, t);
                // A low warm glow on the right, where the sun has set.
                const float dx = (float(x) - 430) / 260, dy = (float(y) - float(horizon)) / 90;
                const float glow = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
                r += 110 * glow * glow;
                g += 50 * glow * glow;
            } else if (y < horizon + 8) {
                const float n = ValueNoise(float(x) / 6, float(y) / 6, 33);
                r = 26 + 10 * n; g = 48 + 16 * n; b = 40 + 8 * n;
            } else {
                // Grass, and the track sweeping across it in perspective.
                const float depth = float(y - horizon) / float(H - horizon);
                const float centre = 272 + 170 * std::sin(depth * 2.4f + 0.6f) * (1 - 0.4f * depth);
                const float half = 30 + 160 * depth, kerb = 6 + 18 * depth;
                const float off = std::fabs(float(x) - centre);
                const float n = ValueNoise(float(x) / 5, float(y) / 3, 34);
                if (off < half) {
                    r = 64 + 14 * n; g = 66 + 14 * n; b = 76 + 14 * n;
                    if (std::fabs(off - half * 0.5f) < 1 + depth * 2 && (int(float(y) / (4 + 10 * depth)) % 2)) {
                        r = 200; g = 200; b = 190;
                    }
                } else if (off < half + kerb) {
                    const bool red = int((float(y) - float(horizon)) / (3 + 9 * depth)) % 2;
                    r = red ? 190 : 225; g = red ? 40 : 225; b = red ? 36 : 220;
                } else {
                    r = 34 + 30 * n; g = 70 + 40 * n; b = 38 + 16 * n;
                }
                const float shade = 0.75f + 0.35f * depth;
                r *= shade; g *= shade; b *= shade;
            }
            // A soft vignette.
            const float vx = (float(x) - W / 2.0f) / (W / 2.0f), vy = (float(y) - H / 2.0f) / (H / 2.0f);
            const float v = 1.0f - 0.25f * (vx * vx + vy * vy);
            auto c = [&](float f) { return std::clamp(int(f * v), 4, 255); };
            pic.Set(x, y, Argb(c(r), c(g), c(b)));
        }
    for (int q = 0; q < 4; ++q) {
        Image quarter(W / 2, H / 2);
        for (int y = 0; y < H / 2; ++y)
            for (int x = 0; x < W / 2; ++x) {
                const uint8_t* p = pic.At(x + (q % 2) * W / 2, y + (q / 2) * H / 2);
                quarter.Set(x, y, Argb(p[0], p[1], p[2]));
            }
        out.Bmp24("gfx/loadlevel" + std::to_string(q + 1) + ".bmp", quarter);
    }
}

void GenerateGraphics(Output& out)
{
    Font bold(kFontBold);

    Image err(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) err.Set(x, y, ((x / 8 + y / 8) % 2) ? Argb(0, 0, 0) : Argb(255, 0, 255));
    out.Bmp24("gfx/error.bmp", err);

    WritePromptAtlases(out, [&bold](Image& img, const std::string& text, float cx, float cy, int px, uint32_t colour) {
        const int width = TextWidth(bold, text, px, 1);
        DrawText(img, bold, text, int(std::lround(cx)) - width / 2, int(std::lround(cy + float(px) * 0.36f)), px, colour, 1);
    });

    WriteMenuFont(out, bold, 2, "MenuFontHD", true);
    WriteMenuFont(out, bold, 1, "MenuFont", false);
    WriteKsFont(out, bold);
    WriteNameWheelPictures(out, bold);

    out.Bmp24("gfx/envfront.bmp", Gradient(256, 256, Argb(150, 190, 240), Argb(90, 100, 90), 1, 0.3f));
    out.Bmp24("gfx/envroll.bmp", Gradient(256, 256, Argb(200, 210, 230), Argb(60, 70, 90), 2, 0.5f));
    out.Bmp24("gfx/envstill.bmp", Gradient(256, 256, Argb(170, 200, 240), Argb(110, 120, 100), 3, 0.4f));

    out.Bmp24("gfx/shadow.bmp", ShadowPage());

    // The sprite sheet: the framed-panel tiles in its left column, soft discs in the other cells.
    Image spru(256, 256);
    for (int i = 0; i < 16; ++i) {
        if (i % 4 == 0) continue;
        float cx = float((i % 4) * 64 + 32), cy = float((i / 4) * 64 + 32);
        uint32_t c = Argb(int(255 - i * 8), int(160 + i * 5), int(60 + i * 12));
        SoftDisc(spru, cx, cy, 30, 30, c, 1.5f);
    }
    GenerateMenuPanelArt(out, spru);
    out.Bmp32("gfx/spru.bmp", spru);

    GenerateEffectPages(out);
    WriteLoadingPictures(out);

    for (int i = 1; i <= 2; ++i) {
        Image intro = Gradient(640, 480, i == 1 ? Argb(30, 40, 90) : Argb(90, 40, 30), Argb(10, 10, 20), 10 + uint32_t(i), 0.4f);
        std::string t = i == 1 ? "KESTRUNE" : "RC RACING";
        int tw = TextWidth(bold, t, 72, 2);
        DrawText(intro, bold, t, (640 - tw) / 2, 260, 72, Argb(250, 210, 70), 2);
        out.Bmp24("gfx/intro" + std::to_string(i) + ".bmp", intro);
    }

    Image logo(512, 128);
    int tw = TextWidth(bold, "KESTRUNE", 84, 3);
    DrawText(logo, bold, "KESTRUNE", (512 - tw) / 2 + 4, 104, 84, Argb(20, 20, 30), 3);
    DrawText(logo, bold, "KESTRUNE", (512 - tw) / 2, 100, 84, Argb(250, 200, 60), 3);
    out.Png("gfx/kestrune-logo.png", logo);

    Image dev = Gradient(768, 256, Argb(20, 20, 30), Argb(50, 30, 70), 20, 0.2f);
    int dw = TextWidth(bold, "KESTRUNE WORKS", 80, 2);
    DrawText(dev, bold, "KESTRUNE WORKS", (768 - dw) / 2, 160, 80, Argb(240, 240, 250), 2);
    for (int t = 0; t < 3; ++t) {
        Image tile(256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                uint8_t* p = dev.At(t * 256 + x, y);
                tile.Set(x, y, Argb(p[0], p[1], p[2]));
            }
        out.Bmp24(std::string("gfx/devlogo2") + char('a' + t) + ".bmp", tile);
    }
}

} // namespace content
