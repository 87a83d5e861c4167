// The effect pages gfx/fxpage1.bmp .. fxpage3.bmp (texture pages 85..87): one
// picture in every rectangle of the effect atlas (objects/effect_atlas.h).
// Glows and sprites are white or lightly coloured on black (black is
// transparent; vertex colours tint them); the HUD art of page 86 is opaque
// where it shows.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "content_generator.h"
#include "objects/effect_atlas.h"

namespace content {
namespace {

// Colour as the shape functions pass it around: straight alpha, so a faint pixel keeps its full
// hue. PaintRect multiplies by alpha only when it writes the page; multiplying earlier would
// darken soft edges twice.
struct RGBA {
    float r, g, b, a;   // 0..1, not premultiplied
};

constexpr RGBA kClear{0, 0, 0, 0};

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// The edges may be given in falling order, which many callers use to get 1 inside and 0 outside:
// Smooth(0.06, 0, d) is 1 at d = 0, 0.5 at d = 0.03 and 0 from d = 0.06 on. Equal edges would
// divide by zero.
float Smooth(float e0, float e1, float x)
{
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// Only alpha is clamped, so callers can pass sums and products that overshoot 0..1 as cover. The
// top byte of rgb is ignored.
RGBA Col(uint32_t rgb, float a) { return {float((rgb >> 16) & 255) / 255, float((rgb >> 8) & 255) / 255, float(rgb & 255) / 255, Clamp01(a)}; }
// Source over destination.
RGBA Over(RGBA dst, RGBA src)
{
    const float a = src.a + dst.a * (1 - src.a);
    // With both inputs fully clear the division in mix would be 0 / 0.
    if (a <= 0) return kClear;
    auto mix = [&](float s, float d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), a};
}
// t is not clamped here; a value outside 0..1 extrapolates past the two colours. Alpha is blended
// as well.
RGBA Lerp(RGBA a, RGBA b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t}; }

// Shapes in a cell's own co-ordinates (x, y in 0..1, y down).
float Radius(float x, float y, float cx = 0.5f, float cy = 0.5f) { return std::hypot(x - cx, y - cy); }
// Projects the point onto the segment and clamps to its ends, so comparing the result with a
// half-width draws a capsule with round ends. The 1e-12 keeps a zero-length segment from dividing
// by zero; it then acts as the point a.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy + 1e-12f));
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}
// The point is inside when it lies on the same side of all three edges. Both signs are accepted,
// so corners can be listed in either winding, and points exactly on an edge count as inside.
bool InTriangle(float px, float py, float ax, float ay, float bx, float by, float cx, float cy)
{
    auto side = [](float x0, float y0, float x1, float y1, float x, float y) { return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0); };
    const float d0 = side(ax, ay, bx, by, px, py), d1 = side(bx, by, cx, cy, px, py), d2 = side(cx, cy, ax, ay, px, py);
    return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
}
// Two layers of value noise, the finer one 2.3 times denser and on another seed so that the layers
// do not line up. The weights add up to 1, which keeps the result in the range of ValueNoise
// itself.
float Noise(float x, float y, uint32_t seed, float scale)
{
    return ValueNoise(x * scale, y * scale, seed) * 0.6f + ValueNoise(x * scale * 2.3f, y * scale * 2.3f, seed + 7) * 0.4f;
}
// A five-pointed star of outer radius r around (cx, cy).
bool InStar(float x, float y, float cx, float cy, float r)
{
    const float pi = 3.14159265f;
    for (int k = 0; k < 5; ++k) {
        // Each pass covers one fifth of the star, from tip a0 to tip a1, as two triangles that
        // meet at the notch am between them. Starting at -pi / 2 points the first tip up, because
        // y grows downwards.
        const float a0 = -pi / 2 + k * 2 * pi / 5, a1 = a0 + 2 * pi / 5;
        const float ri = r * 0.42f;
        const float am = a0 + pi / 5;
        if (InTriangle(x, y, cx, cy, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + ri * std::cos(am), cy + ri * std::sin(am)) ||
            InTriangle(x, y, cx, cy, cx + ri * std::cos(am), cy + ri * std::sin(am), cx + r * std::cos(a1), cy + r * std::sin(a1)))
            return true;
    }
    return false;
}

// A glow: white hot core fading to `edge` colour and then to nothing.
RGBA Glow(float r, uint32_t core, uint32_t edge, float falloff)
{
    const float i = std::pow(Clamp01(1 - r * 2), falloff);
    // The factor 1.5 makes the core colour full wherever i is at least 2/3, not just at the centre
    // point.
    const RGBA c = Lerp(Col(edge, 1), Col(core, 1), Clamp01(i * 1.5f));
    return {c.r, c.g, c.b, i};
}

// --- HUD art -------------------------------------------------------------------------

// A sign panel: a dark rounded square with a light rim; the symbol on top.
RGBA SignPanel(float x, float y)
{
    // Distance to an inner square of half-width 0.36, zero inside it. Limiting that distance to
    // 0.12 gives a panel of half-width 0.48 with corners rounded at radius 0.12; the rim is its
    // outer 0.03.
    const float dx = std::max(std::fabs(x - 0.5f) - 0.36f, 0.0f), dy = std::max(std::fabs(y - 0.5f) - 0.36f, 0.0f);
    const float d = std::hypot(dx, dy);
    if (d > 0.12f) return kClear;
    if (d > 0.09f) return Col(0xF0F0F0, 1);
    return Col(0x1C2A48, 0.85f);
}

// The symbol replaces the panel colour instead of blending with it, so it stays opaque on the
// translucent panel.
RGBA Symbol(RGBA base, bool on, uint32_t rgb = 0xFFD030) { return on ? Col(rgb, 1) : base; }

// Arrow shapes of the direction signs: shafts (capsules) and heads (triangles).
bool SignShape(EFFECT_PICTURE p, float x, float y)
{
    const float w = 0.07f;
    switch (p) {
    case FX_PIC_SIGN_TURN:
        return SegmentDistance(x, y, 0.35f, 0.8f, 0.35f, 0.45f) < w || SegmentDistance(x, y, 0.35f, 0.45f, 0.55f, 0.45f) < w ||
               InTriangle(x, y, 0.55f, 0.28f, 0.55f, 0.62f, 0.8f, 0.45f);
    case FX_PIC_SIGN_SHARP:
        return SegmentDistance(x, y, 0.3f, 0.8f, 0.3f, 0.3f) < w || SegmentDistance(x, y, 0.3f, 0.3f, 0.55f, 0.55f) < w ||
               InTriangle(x, y, 0.45f, 0.72f, 0.75f, 0.75f, 0.72f, 0.45f);
    case FX_PIC_SIGN_WARNING:
        return SegmentDistance(x, y, 0.5f, 0.22f, 0.5f, 0.6f) < w || Radius(x, y, 0.5f, 0.76f) < w * 1.1f;
    case FX_PIC_SIGN_HAIRPIN:
        // The bend is the upper half of a ring of radius 0.2 around (0.5, 0.4). Its ends fall at x
        // = 0.3 and x = 0.7, where the two shafts start, so moving one of these means moving the
        // others.
        return SegmentDistance(x, y, 0.3f, 0.8f, 0.3f, 0.4f) < w || (std::fabs(Radius(x, y, 0.5f, 0.4f) - 0.2f) < w && y < 0.4f) ||
               SegmentDistance(x, y, 0.7f, 0.4f, 0.7f, 0.55f) < w || InTriangle(x, y, 0.53f, 0.55f, 0.87f, 0.55f, 0.7f, 0.8f);
    case FX_PIC_SIGN_AHEAD:
        return SegmentDistance(x, y, 0.5f, 0.85f, 0.5f, 0.4f) < w || InTriangle(x, y, 0.28f, 0.45f, 0.72f, 0.45f, 0.5f, 0.12f);
    case FX_PIC_SIGN_FORK:
        return SegmentDistance(x, y, 0.5f, 0.85f, 0.5f, 0.55f) < w || SegmentDistance(x, y, 0.5f, 0.55f, 0.3f, 0.35f) < w ||
               SegmentDistance(x, y, 0.5f, 0.55f, 0.66f, 0.39f) < w || InTriangle(x, y, 0.58f, 0.22f, 0.82f, 0.22f, 0.82f, 0.46f);
    case FX_PIC_SIGN_JUMP:
        // The ramp's sloping top starts at height zero at x = 0.15 and meets the y = 0.7 limit
        // near x = 0.48; from there it runs level. The flight arc has radius 0.3 around x = 0.5
        // and so comes down at x = 0.8, where the arrow head points.
        return (y > 0.7f && y < 0.8f && x > 0.15f && x < 0.85f && y > 0.8f - (x - 0.15f) * 0.3f) ||
               (std::fabs(Radius(x, y, 0.5f, 0.75f) - 0.3f) < w * 0.8f && y < 0.6f) ||
               InTriangle(x, y, 0.72f, 0.52f, 0.9f, 0.52f, 0.8f, 0.72f);
    default: return false;
    }
}

// Any index outside 0..9 also gets the planet of the default branch, so a wrong index shows a
// picture instead of failing.
RGBA WeaponIcon(int weapon, float x, float y)
{
    const float r = Radius(x, y);
    switch (weapon) {
    case 0: {   // shockwave: a blue ring round a bright core
        const float ring = Smooth(0.06f, 0.0f, std::fabs(r - 0.33f));
        return Over(Glow(r, 0xFFFFFF, 0x40A0FF, 2.0f), Col(0x80C8FF, ring));
    }
    case 1:     // firework: one rocket
    case 2: {   // fireworks: three
        RGBA out = kClear;
        const int n = weapon == 1 ? 1 : 3;
        for (int k = 0; k < n; ++k) {
            // Three rockets stand at x = 0.25, 0.5 and 0.75 with tops at 0.25, 0.33 and 0.25, so
            // the middle one sits lower. A single rocket is centred and larger.
            const float cx = n == 1 ? 0.5f : 0.25f + 0.25f * float(k), top = n == 1 ? 0.15f : 0.25f + 0.08f * float(k % 2);
            // Later tests overwrite earlier ones: the nose covers the rounded top of the body, and
            // the flame covers its rounded bottom, which reaches down to y = 0.77.
            if (SegmentDistance(x, y, cx, top + 0.12f, cx, 0.7f) < 0.07f) out = Col(k == 1 ? 0x30A0FF : 0xE03030, 1);
            if (InTriangle(x, y, cx - 0.07f, top + 0.12f, cx + 0.07f, top + 0.12f, cx, top)) out = Col(0xF0F0F0, 1);
            // The flame tapers from a half-width of 0.06 at y = 0.7 to 0.01 at y = 0.85.
            if (y > 0.7f && y < 0.85f && std::fabs(x - cx) < 0.05f * (1 - (y - 0.7f) / 0.15f) + 0.01f) out = Col(0xFFB030, 1);
        }
        return out;
    }
    case 3: {   // bomb: a black ball with a lit fuse
        if (Radius(x, y, 0.46f, 0.56f) < 0.3f)
            return Col(Radius(x, y, 0.38f, 0.46f) < 0.08f ? 0x808890 : 0x202228, 1);
        if (SegmentDistance(x, y, 0.62f, 0.3f, 0.72f, 0.18f) < 0.03f) return Col(0xC0A070, 1);
        // The spark fades to nothing 0.1 away from the fuse tip; everything beyond is clear.
        return Col(0xFFE060, Clamp01(1 - Radius(x, y, 0.76f, 0.14f) * 10));
    }
    case 4: {   // water bomb: a blue balloon
        // Shrinking y by 0.85 before measuring stretches the circle into an oval, 0.3 wide and
        // about 0.35 high from its centre. Its bottom lies near y = 0.83, so only the lower part
        // of the knot below shows.
        const float d = Radius(x, (y - 0.48f) * 0.85f + 0.48f, 0.5f, 0.48f);
        if (d < 0.3f) return Col(Radius(x, y, 0.4f, 0.36f) < 0.07f ? 0xE0F0FF : 0x2870E0, 1);
        if (InTriangle(x, y, 0.45f, 0.86f, 0.55f, 0.86f, 0.5f, 0.76f)) return Col(0x2060C0, 1);
        return kClear;
    }
    case 5: {   // electro pulse: a yellow bolt
        const bool bolt = InTriangle(x, y, 0.55f, 0.1f, 0.3f, 0.55f, 0.52f, 0.5f) || InTriangle(x, y, 0.48f, 0.45f, 0.72f, 0.45f, 0.42f, 0.92f);
        // Outside the bolt a blue haze remains, at most 0.6 opaque at the centre and gone at r =
        // 0.4.
        return bolt ? Col(0xFFE840, 1) : Col(0x60A0FF, Clamp01(0.4f - r) * 1.5f);
    }
    case 6: {   // oil: a black drop
        const bool drop = Radius(x, y, 0.5f, 0.62f) < 0.24f || InTriangle(x, y, 0.28f, 0.55f, 0.72f, 0.55f, 0.5f, 0.12f);
        if (!drop) return kClear;
        return Col(Radius(x, y, 0.42f, 0.58f) < 0.06f ? 0x9090A0 : 0x101014, 1);
    }
    case 7: {   // ball bearing: a shaded steel sphere
        if (r > 0.36f) return kClear;
        const float light = Clamp01(1.0f - Radius(x, y, 0.38f, 0.36f) * 2.2f);
        const int g = int(90 + 165 * light);
        // The cap on blue is needed: at full light g is 255, and g + 10 would carry into the green
        // bits.
        return Col(uint32_t(g << 16 | g << 8 | std::min(255, g + 10)), 1);
    }
    case 8: {   // turbo: three orange chevrons
        for (int k = 0; k < 3; ++k) {
            const float off = 0.22f * float(k);
            // Each chevron's tip is on y = 0.5, at x = 0.82, 0.6 and 0.38, and its arms trail to
            // the left, so they point right. The leftmost, k = 2, gets the lighter colour.
            if (std::fabs((0.82f - x - off) - std::fabs(y - 0.5f) * 0.8f) < 0.06f && std::fabs(y - 0.5f) < 0.3f)
                return Col(k == 2 ? 0xFFE060 : 0xFF8020, 1);
        }
        return kClear;
    }
    case 9: {   // clone: a box with a question mark
        const bool box = std::fabs(x - 0.5f) < 0.32f && std::fabs(y - 0.5f) < 0.32f;
        if (!box) return kClear;
        const bool rim = std::fabs(x - 0.5f) > 0.26f || std::fabs(y - 0.5f) > 0.26f;
        // The hook is a ring without its lower left quarter; a short stem and a dot below complete
        // the mark.
        const bool mark = (std::fabs(Radius(x, y, 0.5f, 0.4f) - 0.11f) < 0.04f && (y < 0.42f || x > 0.5f)) ||
                          SegmentDistance(x, y, 0.5f, 0.5f, 0.5f, 0.6f) < 0.04f || Radius(x, y, 0.5f, 0.7f) < 0.04f;
        return Col(rim ? 0xF0C040 : (mark ? 0xFFFFFF : 0xB07820), 1);
    }
    default: {   // global: a planet with a ring
        // Tripling the vertical distance flattens the ring to a third of its width. The part above
        // the centre line that crosses the planet is dropped, so the ring seems to pass behind it;
        // testing the ring first puts the lower part in front.
        const bool ring = std::fabs(Radius(x, (y - 0.5f) * 3 + 0.5f) - 0.4f) < 0.05f && !(r < 0.25f && y < 0.5f);
        if (ring) return Col(0xF0E0A0, 1);
        if (r < 0.25f) return Col(Radius(x, y, 0.44f, 0.44f) < 0.1f ? 0x90E0A0 : 0x309050, 1);
        return kClear;
    }
    }
}

// --- Every picture ---------------------------------------------------------------------

// The colour of picture p at (x, y) of its rectangle, (fx, fy) the pixel's
// place in texels of the rectangle (for the cell animations).
RGBA Paint(const EFFECT_ATLAS_RECT& rect, float x, float y, float fx, float fy)
{
    const float r = Radius(x, y);
    switch (rect.picture) {
    case FX_PIC_SHOCK_RING: {
        const float ring = Smooth(0.08f, 0.0f, std::fabs(r - 0.36f));
        return Col(0xC8E4FF, ring * (0.75f + 0.25f * Noise(x, y, 5, 6)));
    }
    case FX_PIC_FIRE: {
        const float n = Noise(x, y, 11, 5);
        // Noise above 0.5 pushes the flame outwards and noise below it pulls the flame in, which
        // gives the ragged outline. At r = 0.5 with noise 0.5 the value is exactly zero.
        const float i = Clamp01((0.5f - r) * 2.6f + (n - 0.5f) * 0.8f);
        const RGBA hot = Lerp(Col(0xFF3000, 1), Col(0xFFF4C0, 1), i);
        return {hot.r, hot.g, hot.b, Clamp01(i * 1.5f)};
    }
    case FX_PIC_GLOW: return Glow(r, 0xFFFFFF, 0xFFFFFF, 2.0f);
    case FX_PIC_GLINT: {
        const float dx = std::fabs(x - 0.5f), dy = std::fabs(y - 0.5f);
        // Each ray is thin across, down to about 5% at 0.05 from its axis, and fades linearly to
        // zero at the cell's edge along its length.
        const float rays = std::max(std::exp(-dy * 60) * Clamp01(1 - dx * 2), std::exp(-dx * 60) * Clamp01(1 - dy * 2));
        return Col(0xFFFFFF, std::max(rays, std::pow(Clamp01(1 - r * 3), 2.0f)));
    }
    case FX_PIC_OIL: {
        const float n = Noise(x, y, 23, 4);
        // Noise moves the rim of the spot around a radius of 0.42; the cover then softens over the
        // 0.06 inside that rim.
        const float edge = 0.42f + (n - 0.5f) * 0.18f;
        return Col(0xE8E8E8, Smooth(edge, edge - 0.06f, r));
    }
    case FX_PIC_BALL_SHADOW: return Col(0xFFFFFF, Smooth(0.5f, 0.25f, r));
    case FX_PIC_WHITE: return Col(0xFFFFFF, 1);
    case FX_PIC_LOCK_MARKER: {
        const bool ring = std::fabs(r - 0.34f) < 0.045f;
        const bool ticks = (std::fabs(x - 0.5f) < 0.04f && std::fabs(y - 0.5f) > 0.2f && std::fabs(y - 0.5f) < 0.48f) ||
                           (std::fabs(y - 0.5f) < 0.04f && std::fabs(x - 0.5f) > 0.2f && std::fabs(x - 0.5f) < 0.48f);
        return Col(0xFFFFFF, ring || ticks ? 1.0f : 0.0f);
    }
    case FX_PIC_RAIN_SPLASH: {
        // Frame n of 16 x 16 texels: a crown that opens and fades.
        const int n = int(fx) / 16;
        const float lx = (fx - float(n) * 16) / 16, ly = fy / 16;
        const float rr = Radius(lx, (ly - 0.7f) * 2.2f + 0.7f, 0.5f, 0.7f);
        // The crown widens with each frame while its strength drops: frame 2 has size 0.3 and at
        // most 0.66 cover. From frame 6 on the factor is negative and Col clamps the cover to
        // nothing.
        const float size = 0.12f + 0.09f * float(n);
        const float crown = Smooth(0.06f, 0.0f, std::fabs(rr - size)) * (ly < 0.75f ? 1.0f : 0.4f);
        return Col(0xD8E8FF, crown * (1.0f - 0.17f * float(n)));
    }
    case FX_PIC_HUD_STAR_EMPTY: {
        // The outline is a star of radius 0.5 with a star of radius 0.3 cut out. The outer one
        // matches the full star, so both HUD states line up.
        const bool in = InStar(x, y, 0.5f, 0.53f, 0.5f), inner = InStar(x, y, 0.5f, 0.53f, 0.3f);
        return in && !inner ? Col(0xC0C0C0, 1) : kClear;
    }
    case FX_PIC_HUD_STAR_FULL: return InStar(x, y, 0.5f, 0.53f, 0.5f) ? Col(0xFFD040, 1) : kClear;
    // The colour depends on y alone, so the strip can be stretched or repeated lengthwise without
    // a seam. At the long edges the cover has fallen to about 0.002.
    case FX_PIC_BOLT_STRIP: return Col(0xE0E8FF, std::exp(-std::pow((y - 0.5f) / 0.2f, 2.0f)));
    case FX_PIC_LASER_STRIP: return Col(0xFFFFFF, std::exp(-std::pow((y - 0.5f) / 0.25f, 2.0f)));
    case FX_PIC_ELECTRIC_SWIRL: {
        const float n = Noise(x, y, 31, 4);
        // Bright where the noise crosses 0.5, which traces thin winding lines along its contours.
        // The constant 0.2 keeps a faint tint between them.
        const float arcs = Smooth(0.06f, 0.0f, std::fabs(n - 0.5f));
        return Col(0x80C0FF, arcs * 0.9f + 0.2f);
    }
    case FX_PIC_TURBO_SWIRL: {
        const float n = Noise(x, y, 37, 3);
        return Lerp(Col(0xFF5010, 0.5f), Col(0xFFE070, 1), n);
    }
    case FX_PIC_STAR_SWIRL: {
        const float n = Noise(x, y, 41, 4);
        return Lerp(Col(0x40C040, 0.5f), Col(0xFFF080, 1), Smooth(0.4f, 0.8f, n));
    }
    case FX_PIC_SPLASH_SHEETS: {
        // Frame n of 16 x 32 texels: a sheet of water that thins and breaks up.
        const int n = int(fx) / 16;
        const float lx = (fx - float(n) * 16) / 16, ly = fy / 32;
        // Frame 15 is the end of the animation, t = 1; the sheet of frames is expected to hold
        // sixteen.
        const float t = float(n) / 15;
        const float width = 0.42f - 0.2f * t;
        const float sheet = Smooth(width, width - 0.12f, std::fabs(lx - 0.5f)) * Smooth(0.02f, 0.15f, ly) * Smooth(0.98f, 0.8f, ly);
        // Holes open where the noise is below a threshold that rises with t. They are also
        // weighted by t in the cover, so frame 0 is whole and the last frame most broken. The seed
        // changes with n, giving each frame its own pattern.
        const float holes = Smooth(0.35f + 0.5f * t, 0.25f + 0.5f * t, Noise(lx, ly, 53 + uint32_t(n), 5));
        return Col(0xD0E4FF, sheet * (1 - holes * t) * (1 - 0.5f * t));
    }
    case FX_PIC_FLAMES: {
        // Frame f of 32 x 32 texels: the flame swells, cools and fades.
        const int f = int(fx) / 32 + 8 * (int(fy) / 32);
        const float lx = (fx - float(int(fx) / 32 * 32)) / 32, ly = (fy - float(int(fy) / 32 * 32)) / 32;
        const float t = float(f) / 15;
        const float rr = Radius(lx, ly) / (0.3f + 0.18f * t);
        // Shifting the noise sideways per frame makes the flame flicker instead of merely growing.
        const float n = Noise(lx + float(f) * 0.37f, ly, 61, 5);
        const float i = Clamp01((1 - rr) * 2 + (n - 0.5f)) * (1 - 0.6f * t);
        const RGBA hot = Lerp(Col(0xFF4000, 1), Col(0xFFF8D0, 1), Clamp01(i * (1.4f - t)));
        return {hot.r, hot.g, hot.b, Clamp01(i * 1.6f)};
    }
    case FX_PIC_GROUND_GLOW: return Glow(r, 0xFFE0A0, 0xFF6010, 1.5f);
    case FX_PIC_SIGN_TURN: case FX_PIC_SIGN_SHARP: case FX_PIC_SIGN_WARNING: case FX_PIC_SIGN_HAIRPIN:
    case FX_PIC_SIGN_AHEAD: case FX_PIC_SIGN_FORK: case FX_PIC_SIGN_JUMP: {
        const RGBA panel = SignPanel(x, y);
        // Clips the symbol to the panel, since Symbol would otherwise draw it opaque outside the
        // rounded corners.
        if (panel.a <= 0) return kClear;
        return Symbol(panel, SignShape(rect.picture, x, y));
    }
    case FX_PIC_WRONG_WAY: {
        if (r > 0.47f) return kClear;
        if (std::fabs(y - 0.5f) < 0.09f && std::fabs(x - 0.5f) < 0.3f) return Col(0xFFFFFF, 1);
        return Col(r > 0.43f ? 0xFFFFFF : 0xD01818, 1);
    }
    case FX_PIC_LAG: {
        for (int k = 0; k < 3; ++k) {
            const float left = 0.18f + 0.22f * float(k), top = 0.7f - 0.2f * float(k);
            // The bars grow from left to right, with tops at 0.7, 0.5 and 0.3. They return before
            // the slash is tested, so the red slash shows only between and around them.
            if (x > left && x < left + 0.16f && y > top && y < 0.85f) return Col(0xD0D0D0, 1);
        }
        return SegmentDistance(x, y, 0.15f, 0.85f, 0.85f, 0.15f) < 0.06f ? Col(0xE02020, 1) : kClear;
    }
    case FX_PIC_SPEED_BAR_UNLIT:
    case FX_PIC_SPEED_BAR_LIT: {
        const float inset = 0.06f;
        // A clear margin in the cell keeps neighbouring bars apart on screen.
        if (x < inset || y < inset || x > 1 - inset || y > 1 - inset) return kClear;
        const bool rim = x < 0.16f || y < 0.16f || x > 0.84f || y > 0.84f;
        if (rect.picture == FX_PIC_SPEED_BAR_UNLIT) return Col(rim ? 0x707880 : 0x303440, 0.9f);
        static const uint32_t lit[7] = {0x40E040, 0x80E040, 0xC0E040, 0xF0D040, 0xF0A030, 0xF07020, 0xF03020};
        // rect.index must be 0..6 for a lit bar, as it indexes the table unchecked; the unlit bar
        // returns before this and does not use it.
        return Col(rim ? 0xFFFFFF : lit[rect.index], 1);
    }
    case FX_PIC_WEAPON_FRAME: {
        const float dx = std::max(std::fabs(x - 0.5f) - 0.38f, 0.0f), dy = std::max(std::fabs(y - 0.5f) - 0.38f, 0.0f);
        const float d = std::hypot(dx, dy);
        if (d > 0.1f) return kClear;
        // The second test widens the rim along the straight sides to 0.05; the distance alone
        // would give 0.03 there.
        if (d > 0.07f || (std::fabs(x - 0.5f) > 0.43f || std::fabs(y - 0.5f) > 0.43f)) return Col(0xF0C040, 1);
        return Col(0x182038, 0.6f);
    }
    case FX_PIC_WEAPON_ICON: return WeaponIcon(rect.index, x, y);
    case FX_PIC_SPARK_HOT: return Glow(r, 0xFFFFFF, 0xFFE0A0, 1.4f);
    case FX_PIC_SPARK_FLASH: {
        const float dx = std::fabs(x - 0.5f), dy = std::fabs(y - 0.5f);
        const float rays = std::max(std::exp(-dy * 40) * Clamp01(1 - dx * 2), std::exp(-dx * 40) * Clamp01(1 - dy * 2));
        return Col(0xFFFFFF, std::max(rays, std::pow(Clamp01(1 - r * 2.5f), 1.5f)));
    }
    case FX_PIC_SPARK_DEBRIS:
    case FX_PIC_SPARK_CLOD: {
        const bool clod = rect.picture == FX_PIC_SPARK_CLOD;
        const float n = Noise(x, y, clod ? 71 : 73, clod ? 5 : 3);
        const float edge = (clod ? 0.36f : 0.32f) + (n - 0.5f) * 0.3f;
        // Grey between 0.55 and 1, brightest towards the upper left, so vertex colours can tint
        // the lump and still leave it shaded.
        const float shade = 0.55f + 0.45f * Clamp01(1 - Radius(x, y, 0.4f, 0.38f) * 2);
        const int g = int(255 * shade);
        return Col(uint32_t(g << 16 | g << 8 | g), Smooth(edge, edge - 0.04f, r));
    }
    case FX_PIC_SPARK_CHIP: {
        const bool in = InTriangle(x, y, 0.2f, 0.3f, 0.85f, 0.4f, 0.35f, 0.85f);
        return in ? Col(x + y < 0.9f ? 0xFFFFFF : 0xB0B0B0, 1) : kClear;
    }
    case FX_PIC_SPARK_DROPLET: {
        if (r > 0.3f) return kClear;
        return Col(Radius(x, y, 0.42f, 0.4f) < 0.08f ? 0xFFFFFF : 0xC8DCFF, Smooth(0.3f, 0.22f, r) * 0.9f);
    }
    case FX_PIC_SPARK_LEAF: {
        const float u = (x - 0.5f) / 0.42f, v = (y - 0.5f) / 0.22f;
        // A plain ellipse would be u * u + v * v; the extra factor narrows it towards the ends. At
        // u = 0.7 the half-height is about 0.13 instead of 0.16, which gives the leaf its pointed
        // look.
        const float d = u * u + v * v * (1 + u * u);
        if (d > 1) return kClear;
        return Col(std::fabs(y - 0.5f) < 0.025f ? 0xF0FFE0 : 0xC0E0B0, 1);
    }
    case FX_PIC_SPARK_GRAVEL: {
        // Each stone is centre x, centre y and radius. The highlight is placed and sized from the
        // radius, so a stone can be changed here alone.
        static const float stones[4][3] = {{0.3f, 0.35f, 0.14f}, {0.65f, 0.4f, 0.11f}, {0.45f, 0.7f, 0.13f}, {0.75f, 0.72f, 0.08f}};
        for (const auto& s : stones)
            if (Radius(x, y, s[0], s[1]) < s[2]) return Col(Radius(x, y, s[0] - s[2] * 0.3f, s[1] - s[2] * 0.3f) < s[2] * 0.5f ? 0xF0F0F0 : 0xA8A8A8, 1);
        return kClear;
    }
    case FX_PIC_SPARK_SMOKE: {
        const float n = Noise(x, y, 83, 4);
        return Col(0xF0F0F0, Smooth(0.5f, 0.1f, r) * (0.45f + 0.55f * n));
    }
    case FX_PIC_SPARK_EMBER: return Glow(r, 0xFFF4D0, 0xFF7020, 1.1f);
    case FX_PIC_SPARK_STAR: {
        const float a = std::atan2(y - 0.5f, x - 0.5f);
        // The cosine of three times the angle, made positive, peaks every 60 degrees, giving six
        // rays; the eighth power makes them narrow.
        const float rays = std::pow(std::fabs(std::cos(a * 3)), 8.0f) * Clamp01(1 - r * 2);
        return Col(0xFFFFFF, std::max(rays, std::pow(Clamp01(1 - r * 3), 1.5f)));
    }
    // The intro exhaust's glow, drawn additively by the dozen: pure red, so
    // that overlapping rings stay red and only a dense centre turns white.
    case FX_PIC_SPARK_RING: return Col(0xFF0000, std::max(Smooth(0.14f, 0.0f, std::fabs(r - 0.3f)), Smooth(0.3f, 0.08f, r)));
    // The ring alone would reach r = 0.52, past the cell side. The second factor brings it to zero
    // at 0.5, so no hard cut shows at the border.
    case FX_PIC_SPARK_WAVE: return Col(0x78A8E8, Smooth(0.16f, 0.0f, std::fabs(r - 0.36f)) * Smooth(0.5f, 0.45f, r));   // a blue dust ring
    case FX_PIC_SPARK_GRASS: {
        const bool blade = SegmentDistance(x, y, 0.3f, 0.85f, 0.4f, 0.15f) < 0.04f || SegmentDistance(x, y, 0.5f, 0.85f, 0.7f, 0.25f) < 0.04f ||
                           SegmentDistance(x, y, 0.45f, 0.8f, 0.2f, 0.35f) < 0.035f;
        return blade ? Col(0xE0FFD0, 1) : kClear;
    }
    case FX_PIC_SPARK_DUST: return Col(0xFFFFFF, Smooth(0.5f, 0.0f, r) * 0.7f);
    case FX_PIC_TRAIL_STRIP: return Col(0xFFFFFF, std::exp(-std::pow((y - 0.5f) / 0.22f, 2.0f)));
    // Same cross profile as the trail strip, and full strength at x = 0, so the end piece joins
    // the strip without a step and fades out at x = 1.
    case FX_PIC_TRAIL_END: return Col(0xFFFFFF, std::exp(-std::pow((y - 0.5f) / 0.22f, 2.0f)) * (1 - x));
    case FX_PIC_NONE: break;
    }
    return kClear;
}

// Paints one rectangle into its page (scaled from its unit to the page size).
void PaintRect(Image& page, const EFFECT_ATLAS_RECT& rect)
{
    if (rect.picture == FX_PIC_NONE) return;
    // Rectangles are stored in units of which rect.unit span the page width; the same scale serves
    // both axes. With a unit of 256 on a 1024 page, an edge at 16 lands on pixel 64.
    const float scale = float(page.width) / float(rect.unit);
    // Both edges are rounded the same way, so rectangles that share an edge in atlas units share
    // it in pixels, with no gap or overlap. An empty rectangle skips the loops, and with them the
    // division by its size.
    const int x0 = int(std::lround(rect.x0 * scale)), y0 = int(std::lround(rect.y0 * scale));
    const int x1 = std::min(page.width, int(std::lround(rect.x1 * scale)));
    const int y1 = std::min(page.height, int(std::lround(rect.y1 * scale)));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            // Samples the pixel's centre and converts back to atlas units, so the frame arithmetic
            // in Paint holds at any page size. At scale 4, pixel 66 of a rectangle gives fx =
            // 16.625, which is frame 1 of a sheet with 16-texel frames.
            const float fx = (float(px - x0) + 0.5f) / scale, fy = (float(py - y0) + 0.5f) / scale;
            const float x = fx / float(rect.x1 - rect.x0), y = fy / float(rect.y1 - rect.y0);
            const RGBA c = Paint(rect, x, y, fx, fy);
            // Black is transparent on these pages: colours keep their
            // brightness times their cover.
            const int a = int(std::lround(Clamp01(c.a) * 255));
            // Half-covered white comes out as 128 in all four channels.
            page.Set(px, py, Argb(int(std::lround(c.r * c.a * 255)), int(std::lround(c.g * c.a * 255)),
                                  int(std::lround(c.b * c.a * 255)), a));
        }
}

} // namespace

// Builds one page at a time and goes through all three rectangle tables for each, painting the
// entries that name that page. Clear pixels are written too, so where rectangles overlap the later
// one wins and the painting order matters.
void GenerateEffectPages(Output& out)
{
    for (int p = 0; p < 3; ++p) {
        const int page = 85 + p;
        Image img(EffectPageSize(page), EffectPageSize(page));
        for (int i = 0; i < gFixedEffectRectCount; ++i)
            if (gFixedEffectRects[i].page == page) PaintRect(img, gFixedEffectRects[i]);
        for (const EFFECT_ATLAS_RECT& r : gSparkSpriteRects)
            if (r.page == page) PaintRect(img, r);
        for (const auto& strips : gTrailStripRects)
            for (const EFFECT_ATLAS_RECT& r : strips)
                if (r.page == page) PaintRect(img, r);
        // The untextured world polygons read a flat white patch inside the
        // ball shadow: painted last so that it stays flat.
        for (int i = 0; i < gFixedEffectRectCount; ++i)
            if (gFixedEffectRects[i].page == page && gFixedEffectRects[i].picture == FX_PIC_WHITE)
                PaintRect(img, gFixedEffectRects[i]);
        // Files are numbered from 1 while page ids start at 85, so page 86 becomes fxpage2.bmp.
        out.Bmp32("gfx/fxpage" + std::to_string(p + 1) + ".bmp", img);
    }
}

} // namespace content
