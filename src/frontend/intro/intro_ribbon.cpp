/*
 * Resamples the flight path into a fixed set of points, colours them and draws them as a band
 * facing the screen. BuildIntroRibbon fills the shared point and colour arrays and sets the count
 * last; DrawIntroRibbon projects as many points as asked for, up to that count, and joins
 * neighbours with quads. FreeIntroRibbon just zeroes the count, after which drawing does nothing.
 * The end frame must not be 60, because the height offset divides by the difference.
 */
#include "frontend/intro/intro_ribbon.h"

#include <algorithm>
#include <cmath>

#include "frontend/intro/intro_keyframes.h"
#include "physics/projection.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"

int32_t gIntroRibbonCount = 0;
VECTOR3 gIntroRibbonPoints[INTRO_RIBBON_POINTS];
uint32_t gIntroRibbonColours[INTRO_RIBBON_POINTS];

namespace {

constexpr int32_t kFirstFrame = 60;

// Height offset of frame g: 25 units at frame 60, none at the end frame.
float HangAt(float g, int32_t endFrame)
{
    return (float(endFrame) - g) * 25.0f / (float(endFrame) - float(kFirstFrame));
}

// Times are counted from frame 60, matching the sample time s in BuildIntroRibbon; LagrangePoint
// needs both on the same origin.
float RibbonKeyTime(int32_t frame) { return (float(frame) - float(kFirstFrame)) * ANIM_FRAME_TIME; }

// j · (endFrame − 60) / 100 without overflow for any end frame a file holds.
int32_t SampleStep(int32_t j, int32_t endFrame)
{
    // With an end frame of 560, point 50 gives 50 * 500 / 100 = 250, which is frame 310. The last
    // point, 99, gives 495, so the end frame itself is not sampled.
    return int32_t(int64_t(j) * (int64_t(endFrame) - kFirstFrame) / INTRO_RIBBON_POINTS);
}

// Edge of a band point: its screen position ± the unit perpendicular of `d`.
struct RibbonEdge {
    DrawVertex a, b;
};

RibbonEdge EdgeAt(const SCREEN_POINT& p, float dx, float dy, float halfWidth)
{
    // The direction must not have zero length; DrawIntroRibbon tests for that before calling.
    const float length = std::sqrt(dx * dx + dy * dy);
    const float nx = -dy / length * halfWidth, ny = dx / length * halfWidth;
    RibbonEdge e{};
    e.a.x = p.x + nx;
    e.a.y = p.y + ny;
    e.b.x = p.x - nx;
    e.b.y = p.y - ny;
    e.a.z = e.b.z = p.depth;
    e.a.w = e.b.w = p.rhw;
    return e;
}

} // namespace

int32_t IntroRibbonSampleFrame(int32_t j, int32_t endFrame)
{
    return kFirstFrame + SampleStep(j, endFrame);
}

uint32_t IntroRibbonColour(int32_t j)
{
    // Point 0 has hue 360, which lands in sector 6 and so in the default case with f = 0: magenta,
    // 0xFF00FF. Point 10 has hue 319, sector 5, with blue at about 0.68. From point 88 on the hue
    // is held at 0, which is red.
    const float h = std::max(0.0f, 360.0f - 4.1f * float(j));
    const float c = h / 60.0f;
    const int sector = int(c);
    const float f = c - float(sector);
    float r, g, b;
    switch (sector) {
    case 0: r = 1; g = f; b = 0; break;
    case 1: r = 1 - f; g = 1; b = 0; break;
    case 2: r = 0; g = 1; b = f; break;
    case 3: r = 0; g = 1 - f; b = 1; break;
    case 4: r = f; g = 0; b = 1; break;
    default: r = 1; g = 0; b = 1 - f; break;
    }
    return (uint32_t(r * 255.0f) << 16) | (uint32_t(g * 255.0f) << 8) | uint32_t(b * 255.0f);
}

void BuildIntroRibbon(const KEY_ANIMATION& anim, int32_t endFrame)
{
    const std::vector<ANIM_POSITION_KEY>& keys = anim.positionKeys;
    const int32_t n = int32_t(keys.size());
    // The key index is kept between points, because the sample frames rise with j; one pass over
    // the keys serves the whole ribbon.
    int32_t i = 0;
    for (int32_t j = 0; j < INTRO_RIBBON_POINTS; ++j) {
        const int32_t step = SampleStep(j, endFrame);
        const int64_t m = int64_t(kFirstFrame) + step;
        const float s = float(step) * ANIM_FRAME_TIME;
        while (i < n && keys[size_t(i)].frame < m) ++i;
        gIntroRibbonColours[j] = IntroRibbonColour(j);
        // No key follows the last one to complete a window, so samples beyond the second-to-last
        // key take the last key's position unchanged. TestIntroSounds checks this exact equality.
        if (i >= n - 1) {
            gIntroRibbonPoints[j] = keys[size_t(n - 1)].position;
            continue;
        }
        // Here i is at most n - 2, so the window's last index, i + 1 (or 2 when i is 0), stays
        // inside a set of at least three keys.
        const int32_t first = i == 0 ? 0 : i - 1;
        VECTOR3 points[3];
        float times[3];
        for (int k = 0; k < 3; ++k) {
            const ANIM_POSITION_KEY& key = keys[size_t(first + k)];
            points[k] = key.position;
            times[k] = RibbonKeyTime(key.frame);
        }
        if (i == 0) {
            points[1].y += HangAt(float(keys[1].frame), endFrame);
            points[2].y += HangAt(float(keys[2].frame), endFrame);
        } else {
            points[0].y += HangAt(float(keys[size_t(i - 1)].frame), endFrame);
            points[1].y += HangAt(float(m), endFrame);
            points[2].y += HangAt(float(keys[size_t(i + 1)].frame), endFrame);
        }
        gIntroRibbonPoints[j] = LagrangePoint(points, times, s);
    }
    gIntroRibbonCount = INTRO_RIBBON_POINTS;
}

void FreeIntroRibbon() { gIntroRibbonCount = 0; }

void DrawIntroRibbon(int32_t n)
{
    // The third limit protects the local screen array, and fewer than two points make no band.
    const int32_t k = std::min({n, gIntroRibbonCount, INTRO_RIBBON_POINTS});
    if (k < 2) return;
    SCREEN_POINT screen[INTRO_RIBBON_POINTS];
    for (int32_t i = 0; i < k; ++i)
        ProjectToScreenWithView(&gViewMatrix, &gViewTranslation, &gIntroRibbonPoints[i], &screen[i], 0.0f);

    SelectTexturePage(1);
    SwitchBlendPreset(2);
    gDrawState.blendFunction = 2;
    gDrawState.fogEnable = 0;

    float dx = screen[1].x - screen[0].x, dy = screen[1].y - screen[0].y;
    RibbonEdge previous{};
    bool havePrevious = false;
    // Points that fall together on the screen have no direction. The first edge is then left out,
    // and the band starts at the next point that has one.
    if (std::sqrt(dx * dx + dy * dy) >= 0.00001f) {
        previous = EdgeAt(screen[0], dx, dy, screen[0].rhw * gFocalLength);
        havePrevious = true;
    }
    for (int32_t i = 1; i < k; ++i) {
        // Pointing from point i back to the one before, as the first edge's
        // direction points forward: the perpendicular flips, the band's sides
        // swap, and the quad below is built corner to corner the same way.
        dx = screen[i - 1].x - screen[i].x;
        dy = screen[i - 1].y - screen[i].y;
        if (std::sqrt(dx * dx + dy * dy) < 0.00001f) continue;
        // The half width grows from 1 unit at point 0 to 7.93 at point 99, and is scaled by depth
        // to screen size.
        const float width = (1.0f + 7.0f * float(i) / 100.0f) * screen[i].rhw * gFocalLength;
        // Negating the backward direction makes it point forward again, so side a stays on the
        // same side as in the previous edge. The corners edge.a, edge.b, previous.b, previous.a
        // then run round the quad without crossing.
        RibbonEdge edge = EdgeAt(screen[i], -dx, -dy, width);
        if (havePrevious) {
            // The top byte sets one constant alpha, 0xC0; the stored colours leave that byte zero.
            const uint32_t newColour = gIntroRibbonColours[i] | 0xC0000000u;
            const uint32_t oldColour = gIntroRibbonColours[i - 1] | 0xC0000000u;
            DrawVertex quad[4] = {edge.a, edge.b, previous.b, previous.a};
            quad[0].colour = quad[1].colour = newColour;
            quad[2].colour = quad[3].colour = oldColour;
            quad[0].u = 0.125f; quad[0].v = 0.0078125f;
            quad[1].u = 0.125f; quad[1].v = 0.12109375f;
            quad[2].u = 0.0078125f; quad[2].v = 0.125f;
            quad[3].u = 0.0078125f; quad[3].v = 0.0078125f;
            DrawPrimitives(quad, PRIM_FAN, 4, nullptr);
        }
        previous = edge;
        havePrevious = true;
    }
    SwitchBlendPreset(0);
    gDrawState.alphaReference = 128;
}
