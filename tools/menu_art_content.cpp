// The menus' panel art: the box tile sheet (gfx/Box.bmp with its mask), the
// heading band pictures and the framed-panel tiles of the sprite sheet.
#include <algorithm>
#include <cmath>

#include "content_generator.h"

namespace content {
namespace {

// Colours (r, g, b) of the panel art.
struct Rgb { float r, g, b; };
constexpr Rgb kNavyTop{32, 50, 102}, kNavyBottom{14, 22, 54};
constexpr Rgb kSteel{168, 190, 232};
constexpr Rgb kGold{238, 192, 72}, kGoldDark{150, 104, 28};
constexpr Rgb kOrange{235, 125, 32}, kOrangeLight{252, 178, 92}, kOrangeDark{150, 66, 12};

Rgb Blend(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint32_t Colour(Rgb c, float alpha) {
    return Argb(int(std::lround(c.r)), int(std::lround(c.g)), int(std::lround(c.b)),
                int(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f)));
}

// Signed distance from (x, y) to a rounded rectangle (negative inside).
float RoundedRectDistance(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    const float qx = std::fabs(x - (x0 + x1) / 2.0f) - ((x1 - x0) / 2.0f - radius);
    const float qy = std::fabs(y - (y0 + y1) / 2.0f) - ((y1 - y0) / 2.0f - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// --- gfx/Box.bmp: the tiles DrawBox cuts ---------------------------------------------
// A 128 x 128 layout drawn at twice the texels. Each tile is 32 x 32 layout
// texels whose corners are its 16 x 16 quarters and whose middle row and
// column are stretched over the box: (0, 0) a bare frame, (34, 0) the default
// box (a translucent navy panel with a steel rim), (0, 34) the message box's
// orange bars (only its top 13 and bottom 13 rows are drawn).
constexpr int kBoxScale = 2;

// Colour and alpha of a tile at a layout position inside it (0..32).
using TileShader = uint32_t (*)(float x, float y);

uint32_t DefaultBoxTexel(float x, float y) {
    const float d = RoundedRectDistance(x, y, 0.5f, 0.5f, 31.5f, 31.5f, 11.0f);
    if (d > 0.5f) return Colour(kSteel, 0.0f);
    const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
    const float inside = -d;
    // Steel rim 2 texels wide, a soft glow inside it, the navy fill darkening downwards.
    const Rgb fill = Blend(kNavyTop, kNavyBottom, (y - 2.0f) / 28.0f);
    const float rim = std::clamp(2.6f - inside, 0.0f, 1.0f);
    const float glow = std::clamp((5.0f - inside) / 3.0f, 0.0f, 1.0f) * 0.35f;
    const Rgb c = Blend(Blend(fill, kSteel, glow), kSteel, rim);
    const float alpha = rim > 0.0f ? 0.78f + 0.22f * rim : 0.78f;
    return Colour(c, alpha * cover);
}

uint32_t FrameTexel(float x, float y) {
    const float d = RoundedRectDistance(x, y, 0.5f, 0.5f, 31.5f, 31.5f, 11.0f);
    const float ring = std::clamp(0.5f - d, 0.0f, 1.0f) * std::clamp(d + 3.5f, 0.0f, 1.0f);
    return Colour(Blend(kSteel, Rgb{240, 244, 255}, (16.0f - y) / 16.0f), ring);
}

uint32_t BarTexel(float x, float y) {
    const float d = RoundedRectDistance(x, y, 0.5f, 0.5f, 31.5f, 31.5f, 8.0f);
    if (d > 0.5f) return Colour(kOrange, 0.0f);
    const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
    const float edge = std::clamp(1.8f + d, 0.0f, 1.0f);   // a darker line along the rim
    // Lit from above: lighter near the top edge of each strip.
    const float lightTop = std::clamp((7.0f - y) / 6.0f, 0.0f, 1.0f);
    const float lightBottom = std::clamp((y - 19.0f) / 8.0f, 0.0f, 1.0f) * 0.3f;
    const Rgb c = Blend(Blend(kOrange, kOrangeLight, std::max(lightTop, lightBottom)), kOrangeDark, edge);
    return Colour(c, cover);
}

void DrawBoxTile(Image& colour, Image& mask, int u, int v, TileShader shader) {
    for (int y = 0; y < 32 * kBoxScale; ++y)
        for (int x = 0; x < 32 * kBoxScale; ++x) {
            const uint32_t c = shader((float(x) + 0.5f) / kBoxScale, (float(y) + 0.5f) / kBoxScale);
            const int X = u * kBoxScale + x, Y = v * kBoxScale + y;
            colour.Set(X, Y, c | 0xFF000000u);
            const int a = int(c >> 24);
            mask.Set(X, Y, Argb(a, a, a));
        }
}

// --- The heading band: gfx/HeadingCornerJoinedHD.png and HeadingSocketHD.png ----------
// A 272 x 140 layout drawn at twice the texels; layout x is the band's u + 32.
// Rows 0..48 are the band's strip: clear above row 10, a navy band between
// gold lines from row 12 to row 46, its left end cut at a slant (x 14..26);
// the socket picture has a round gold socket at x 160 on the same strip. The
// corner picture also holds, right of x 216, the hanger the band hangs from:
// a strap (x 227.5..255.5, rows 64..91, read upside down above the band) and
// half of the bracket that holds it on the band (x 216..241.5, rows 48..64).
constexpr int kHeadingScale = 2;

// The band's strip at a layout position; alpha 0 outside it.
void BandStrip(float x, float y, Rgb& c, float& alpha) {
    alpha = std::clamp(y - 10.0f, 0.0f, 1.0f) * std::clamp(48.0f - y, 0.0f, 1.0f) / 1.0f;
    alpha = std::min(alpha, std::clamp((y - 10.0f) / 2.0f, 0.0f, 1.0f) * std::clamp((48.0f - y) / 2.0f, 0.0f, 1.0f));
    // The left end: a slanted cut.
    alpha *= std::clamp(x - 14.0f - (48.0f - y) * 0.25f, 0.0f, 1.0f);
    const bool line = (y >= 12.0f && y < 14.5f) || (y >= 43.5f && y < 46.0f);
    if (line) {
        c = Blend(kGold, Rgb{255, 232, 150}, y < 20.0f ? 0.4f : 0.0f);
        return;
    }
    c = Blend(kNavyTop, kNavyBottom, (y - 14.5f) / 29.0f);
    c = Blend(c, Rgb{70, 96, 160}, std::clamp((18.0f - y) / 3.5f, 0.0f, 1.0f) * 0.5f);   // a sheen under the top line
    alpha *= 0.9f;
}

uint32_t HeadingCornerTexel(float x, float y) {
    Rgb c{0, 0, 0};
    float alpha = 0.0f;
    if (y < 48.0f) {
        BandStrip(x, y, c, alpha);
        return Colour(c, alpha);
    }
    // The strap: rows 64..91 around x 241.5.
    if (y >= 64.0f && y < 91.0f) {
        const float half = std::fabs(x - 241.5f);
        const float cover = std::clamp(5.0f - half, 0.0f, 1.0f);
        const Rgb strap = Blend(kGold, kGoldDark, std::clamp(half - 3.0f, 0.0f, 1.0f));
        return Colour(Blend(strap, Rgb{255, 236, 170}, half < 1.0f ? 0.5f : 0.0f), cover);
    }
    // The bracket's left half: rows 48..64 (64 meets the band's top edge).
    if (y >= 48.0f && y < 64.0f && x >= 216.0f && x <= 242.0f) {
        const float halfWidth = 10.0f + (y - 48.0f) * 14.0f / 16.0f;
        const float inside = halfWidth - (241.5f - x);
        const float cover = std::clamp(inside, 0.0f, 1.0f) * std::clamp(y - 48.0f, 0.0f, 1.0f);
        const float rivet = std::hypot(x - 241.5f, y - 57.0f);
        Rgb bracket = Blend(kGoldDark, kGold, std::clamp(inside - 1.5f, 0.0f, 1.0f));
        if (rivet < 3.0f) bracket = Blend(kGoldDark, Rgb{255, 236, 170}, rivet < 1.5f ? 0.8f : 0.0f);
        return Colour(bracket, cover);
    }
    return Colour(kGold, 0.0f);
}

uint32_t HeadingSocketTexel(float x, float y) {
    Rgb c{0, 0, 0};
    float alpha = 0.0f;
    if (y >= 48.0f) return Colour(kGold, 0.0f);
    BandStrip(x, y, c, alpha);
    const float d = std::hypot(x - 160.0f, y - 29.0f);
    if (d < 13.0f) {
        const float ring = std::clamp(13.0f - d, 0.0f, 1.0f) * std::clamp(d - 9.5f, 0.0f, 1.0f);
        const Rgb inner = Blend(Rgb{60, 84, 150}, kNavyBottom, std::clamp((y - 20.0f) / 16.0f, 0.0f, 1.0f));
        const Rgb centre = d < 3.0f ? kOrange : inner;
        const Rgb socket = Blend(centre, kGold, ring > 0.0f ? ring : 0.0f);
        const float cover = std::clamp(13.0f - d, 0.0f, 1.0f);
        c = Blend(c, socket, cover);
        alpha = std::max(alpha, cover);
    }
    return Colour(c, alpha);
}

Image HeadingPicture(uint32_t (*shader)(float, float)) {
    Image img(272 * kHeadingScale, 140 * kHeadingScale);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            img.Set(x, y, shader((float(x) + 0.5f) / kHeadingScale, (float(y) + 0.5f) / kHeadingScale));
    return img;
}

// --- Framed-panel tiles of gfx/spru.bmp ---------------------------------------------
// Column 0..66 of the 256 x 256 sheet holds one frame tile per style at rows
// style x 66: a 3-texel light line 2 texels in from the tile's edge and
// nothing inside it (the panel's own translucent fill shows there). Style 3's
// tile runs past the sheet's bottom: its frame reads down to row 263 and the
// sheet's last row (255, on the tile's bottom line) repeats there, so that
// panel's bottom line reaches its outer edge and its bottom corners are square.
void DrawFrameTile(Image& sheet, int style) {
    static const Rgb kStyles[4] = {{200, 208, 224}, kGold, {228, 82, 60}, kOrange};
    const int top = style * 66;
    const float bottom = 66.0f;
    for (int y = top; y < std::min(256, top + 66); ++y)
        for (int x = 0; x < 66; ++x) {
            const float px = float(x) + 0.5f, py = float(y - top) + 0.5f;
            const float d = RoundedRectDistance(px, py, 3.0f, 3.0f, 63.0f, bottom - 3.0f, 10.0f);
            const float ring = std::clamp(0.5f - d, 0.0f, 1.0f) * std::clamp(d + 6.5f, 0.0f, 1.0f);
            if (ring <= 0.0f) continue;
            const Rgb c = Blend(kStyles[style], Rgb{255, 255, 255}, d > -2.0f ? 0.35f : 0.0f);
            sheet.Set(x, y, Colour(c, ring));
        }
}

} // namespace

void GenerateMenuPanelArt(Output& out, Image& spriteSheet) {
    Image box(128 * kBoxScale, 128 * kBoxScale), boxMask(128 * kBoxScale, 128 * kBoxScale);
    DrawBoxTile(box, boxMask, 0, 0, FrameTexel);
    DrawBoxTile(box, boxMask, 34, 0, DefaultBoxTexel);
    DrawBoxTile(box, boxMask, 0, 34, BarTexel);
    out.Bmp24("gfx/Box.bmp", box);
    out.Bmp24("gfx/Box_a.bmp", boxMask);

    out.Png("gfx/HeadingCornerJoinedHD.png", HeadingPicture(HeadingCornerTexel));
    out.Png("gfx/HeadingSocketHD.png", HeadingPicture(HeadingSocketTexel));

    for (int style = 0; style < 4; ++style) DrawFrameTile(spriteSheet, style);
}

} // namespace content
