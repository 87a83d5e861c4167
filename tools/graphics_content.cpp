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
    int Ascender(int px) { FT_Set_Pixel_Sizes(face_, 0, FT_UInt(px)); return int(face_->size->metrics.ascender >> 6); }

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

// Menu font: glyph metrics (.abc, version 5) and the atlas.
void WriteMenuFont(Output& out, Font& font, int scale, const std::string& abcName, bool hd)
{
    const int nominal = 36, atlasW = 512, atlasH = 512;
    const int W = atlasW * scale, H = atlasH * scale;
    Image img(W, H);
    struct G { float u0, v0, u1, v1; int16_t offset, width, advance; };
    std::vector<G> glyphs;
    std::vector<int16_t> index(256, 0);
    glyphs.push_back({0, 0, 0, 0, 0, 0, 10});  // glyph 0: blank, used for unknown codes
    int px = 28 * scale, cellH = (nominal + 4) * scale;
    int asc = font.Ascender(px);
    int x = 2, y = 2;
    for (int code = 32; code < 256; ++code) {
        if (code >= 127 && code < 160) continue;
        auto g = font.Render(uint32_t(code), 0, px);
        int gw = std::max(g.advance, g.w + std::max(0, g.left)) + 2 * scale;
        if (x + gw + 2 > W) { x = 2; y += cellH + 2; }
        if (y + cellH > H) break;
        int baseline = y + asc + 2 * scale;
        for (int yy = 0; yy < g.h; ++yy)
            for (int xx = 0; xx < g.w; ++xx) {
                int a = g.a[size_t(yy) * g.w + xx];
                if (a) img.Set(x + std::max(0, g.left) + xx, baseline - g.top + yy, Argb(255, 255, 255, a));
            }
        G rec;
        rec.u0 = float(x) / W; rec.v0 = float(y) / H;
        rec.u1 = float(x + gw) / W; rec.v1 = float(y + cellH) / H;
        rec.offset = 0;
        rec.width = int16_t(gw / scale);
        rec.advance = int16_t(std::max(1, g.advance / scale));
        index[size_t(code)] = int16_t(glyphs.size());
        glyphs.push_back(rec);
        x += gw + 2;
    }
    index[10] = index[32];
    ks::ByteWriter w;
    w.U32(5); w.U32(nominal); w.U32(atlasW); w.U32(atlasH); w.U32(0);
    w.U16(255);
    for (int16_t i : index) w.I16(i);
    w.U32(uint32_t(glyphs.size()));
    for (const G& g : glyphs) {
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

// Button-prompt atlases: one PNG and one XML list per family.
void WritePromptAtlas(Output& out, Font& font, const std::string& base, const std::string& prefix,
                      const std::vector<std::pair<std::string, std::string>>& icons, uint32_t tint)
{
    const int cell = 100, cols = 8;
    int rows = int(icons.size() + cols - 1) / cols;
    Image img(cols * cell, rows * cell);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextureAtlas imagePath=\"" + base + "_sheet_double.png\">\n";
    for (size_t i = 0; i < icons.size(); ++i) {
        int cx = int(i % cols) * cell, cy = int(i / cols) * cell;
        SoftDisc(img, float(cx) + cell / 2.0f, float(cy) + cell / 2.0f, 44, 44, 0xFF000000 | tint, 8);
        SoftDisc(img, float(cx) + cell / 2.0f, float(cy) + cell / 2.0f, 38, 38, Argb(30, 30, 36), 8);
        const std::string& label = icons[i].second;
        int px = label.size() > 2 ? 22 : 40;
        int tw = TextWidth(font, label, px, 1);
        DrawText(img, font, label, cx + (cell - tw) / 2, cy + cell / 2 + px * 7 / 20, px, Argb(255, 255, 255), 1);
        char line[256];
        std::snprintf(line, sizeof line, "\t<SubTexture name=\"%s%s\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n",
                      icons[i].first[0] == '=' ? "" : prefix.c_str(),
                      icons[i].first.c_str() + (icons[i].first[0] == '=' ? 1 : 0), cx, cy, cell, cell);
        xml += line;
    }
    xml += "</TextureAtlas>\n";
    out.Png("gfx/" + base + "_sheet_double.png", img);
    out.Text("gfx/" + base + "_sheet_double.xml", xml);
}

Image Panel(int w, int h, uint32_t fill, uint32_t edge, int radius)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int dx = std::max({radius - x, x - (w - 1 - radius), 0});
            int dy = std::max({radius - y, y - (h - 1 - radius), 0});
            float d = std::sqrt(float(dx * dx + dy * dy));
            if (d > float(radius)) continue;
            bool border = d > float(radius - 4) || x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            float shade = 0.8f + 0.3f * float(h - y) / float(h);
            img.Set(x, y, border ? edge : Shade(fill, shade));
        }
    return img;
}

} // namespace

void GenerateGraphics(Output& out)
{
    Font bold(kFontBold);

    Image err(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) err.Set(x, y, ((x / 8 + y / 8) % 2) ? Argb(0, 0, 0) : Argb(255, 0, 255));
    out.Bmp24("gfx/error.bmp", err);

    Image box = Panel(256, 256, Argb(40, 60, 110), Argb(230, 200, 80), 24);
    Image boxMask(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t a = box.At(x, y)[3] ? 210 : 0;
            if (a && (x < 4 || y < 4 || x >= 252 || y >= 252)) a = 255;
            boxMask.Set(x, y, Argb(a, a, a));
        }
    out.Bmp24("gfx/Box.bmp", box);
    out.Bmp24("gfx/Box_a.bmp", boxMask);

    Image corner(256, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            float t = float(x) / 255.0f;
            bool stripe = y > 100 && y < 108;
            int a = y < 112 ? 235 : 0;
            corner.Set(x, y, stripe ? Argb(240, 200, 60, a) : Argb(int(30 + 40 * t), int(50 + 40 * t), int(120 + 60 * t), a));
        }
    out.Png("gfx/HeadingCornerJoinedHD.png", corner);
    Image socket(128, 128);
    SoftDisc(socket, 64, 64, 56, 56, Argb(240, 200, 60), 6);
    SoftDisc(socket, 64, 64, 44, 44, Argb(40, 60, 120), 6);
    out.Png("gfx/HeadingSocketHD.png", socket);

    WritePromptAtlas(out, bold, "keyboard-mouse", "keyboard_",
                     {{"enter", "Ent"}, {"escape", "Esc"}, {"arrows_vertical", "UD"}, {"arrows_horizontal", "LR"},
                      {"arrow_up", "Up"}, {"arrow_down", "Dn"}, {"backspace", "Del"}, {"y", "Y"}, {"x", "X"}, {"=keyboard", "Kb"}},
                     Argb(220, 220, 220));
    {
        const std::vector<std::pair<std::string, std::string>> pads = {
            {"dpad_vertical", "UD"}, {"dpad_horizontal", "LR"}, {"dpad_up", "Up"}, {"dpad_down", "Dn"}};
        auto withPads = [&](std::vector<std::pair<std::string, std::string>> v) { v.insert(v.end(), pads.begin(), pads.end()); return v; };
        WritePromptAtlas(out, bold, "xbox-series", "xbox_",
                         withPads({{"button_color_a", "A"}, {"button_color_b", "B"}, {"button_color_x", "X"}, {"button_color_y", "Y"}}),
                         Argb(90, 200, 90));
        WritePromptAtlas(out, bold, "playstation-series", "playstation_",
                         withPads({{"button_cross", "X"}, {"button_circle", "O"}, {"button_square", "[]"}, {"button_triangle", "/\\"}}),
                         Argb(90, 140, 230));
        WritePromptAtlas(out, bold, "steam-deck", "steamdeck_",
                         withPads({{"button_a", "A"}, {"button_b", "B"}, {"button_x", "X"}, {"button_y", "Y"}}),
                         Argb(200, 200, 210));
    }

    WriteMenuFont(out, bold, 2, "MenuFontHD", true);
    WriteMenuFont(out, bold, 1, "MenuFont", false);
    WriteKsFont(out, bold);

    out.Bmp24("gfx/envfront.bmp", Gradient(256, 256, Argb(150, 190, 240), Argb(90, 100, 90), 1, 0.3f));
    out.Bmp24("gfx/envroll.bmp", Gradient(256, 256, Argb(200, 210, 230), Argb(60, 70, 90), 2, 0.5f));
    out.Bmp24("gfx/envstill.bmp", Gradient(256, 256, Argb(170, 200, 240), Argb(110, 120, 100), 3, 0.4f));

    out.Bmp24("gfx/shadow.bmp", ShadowPage());

    Image spru(256, 256);
    for (int i = 0; i < 16; ++i) {
        float cx = float((i % 4) * 64 + 32), cy = float((i / 4) * 64 + 32);
        uint32_t c = Argb(int(255 - i * 8), int(160 + i * 5), int(60 + i * 12));
        SoftDisc(spru, cx, cy, 30, 30, c, 1.5f);
    }
    out.Bmp32("gfx/spru.bmp", spru);

    GenerateEffectPages(out);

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
