/*
 * Classifies pixels of a read-back RGBA frame and counts them inside rectangles, so that a check
 * can compare numbers instead of images. FinishDigitBox and HudAreaRect turn canvas or HUD
 * coordinates into inclusive pixel bounds, CountPixels walks such bounds with one of the colour
 * tests, and HudPixelMinimum scales the expected count for the same HUD placement. The functions
 * keep no state between calls.
 */
#include "app/frame_pixel_checks.h"

#include <algorithm>

bool IsFrameBlack(const FRAME_PIXELS& frame) {
    const std::vector<uint8_t>& p = frame.rgba;
    // Alpha is ignored, an empty buffer counts as black, and trailing bytes short of a whole pixel
    // are skipped.
    for (size_t i = 0; i + 3 < p.size(); i += 4)
        if (p[i] | p[i + 1] | p[i + 2]) return false;
    return true;
}

int64_t CountPixels(const FRAME_PIXELS& frame, const PIXEL_RECT& rect, bool (*test)(const uint8_t* rgba)) {
    if (frame.width <= 0 || frame.height <= 0 || rect.top < 0 || rect.left < 0 || rect.top > rect.bottom ||
        rect.left > rect.right || rect.bottom >= frame.height || rect.right >= frame.width)
        return -1;
    const size_t width = static_cast<size_t>(frame.width);
    // A buffer too short for its stated size is refused here, because the loops below index it
    // without further checks.
    if (frame.rgba.size() < width * static_cast<size_t>(frame.height) * 4u) return -1;
    int64_t count = 0;
    for (int32_t row = rect.top; row <= rect.bottom; row++) {
        const uint8_t* line = frame.rgba.data() + static_cast<size_t>(row) * width * 4u;
        for (int32_t column = rect.left; column <= rect.right; column++)
            if (test(line + static_cast<size_t>(column) * 4u)) count++;
    }
    return count;
}

// "R > 1.5 G" in whole numbers: 2 R > 3 G.
bool IsGlowRedPixel(const uint8_t* p) { return p[0] > 180 && 2 * p[0] > 3 * p[1] && 2 * p[0] > 3 * p[2]; }
bool IsGlowWhitePixel(const uint8_t* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
bool IsLitFloorPixel(const uint8_t* p) { return p[0] + p[1] + p[2] >= 46; }
bool IsLogoBackgroundPixel(const uint8_t* p) { return p[2] >= 20; }

bool IsDigitWhitePixel(const uint8_t* p) { return p[0] >= 0xE0 && p[1] >= 0xE0 && p[2] >= 0xE0; }

PIXEL_RECT FinishDigitBox(int32_t digit, int32_t width, int32_t height) {
    // Digit 7 in a 1280 x 960 frame starts at canvas x 270, y 245, which gives rows 490 to 801 and
    // columns 540 to 695.
    const int64_t x = 125 * (digit % 5) + 20, y = 180 * (digit / 5) + 65;
    auto column = [&](int64_t canvas) { return static_cast<int32_t>(canvas * width / 640); };
    auto row = [&](int64_t canvas) { return static_cast<int32_t>(canvas * height / 480); };
    return PIXEL_RECT{row(y), row(y + 156) - 1, column(x), column(x + 78) - 1};
}

PIXEL_RECT HudAreaRect(const HUD_AREA& area, const HUD_PLACEMENT& p, int32_t width, int32_t height) {
    // Only one axis shrinks. At 1280 x 720 aspectScale is 0.75, so fx is 0.75 and fy is 1; with
    // scale 1 and no offsets, canvas x 14 to 70 lands on columns 181 to 264.
    const float fx = std::min(p.aspectScale, 1.0f), fy = std::min(1.0f / p.aspectScale, 1.0f);
    auto column = [&](float x) {
        const float canvas = (x + float(area.edgeX) * p.offsetX) * p.scale + (1.0f - p.scale) * 319.5f;
        return ((canvas - 320.0f) * fx + 320.0f) * float(width) / 640.0f;
    };
    auto row = [&](float y) {
        const float canvas = (y + float(area.edgeY) * p.offsetY) * p.scale + (1.0f - p.scale) * 239.5f;
        return ((canvas - 240.0f) * fy + 240.0f) * float(height) / 480.0f;
    };
    // Parts pushed past the frame edge are clamped to it, so CountPixels accepts the rectangle
    // instead of returning -1.
    auto hold = [](float v, int32_t last) { return static_cast<int32_t>(std::clamp(v, 0.0f, float(last))); };
    return PIXEL_RECT{hold(row(area.top), height - 1), hold(row(area.bottom) - 1.0f, height - 1),
                      hold(column(area.left), width - 1), hold(column(area.right) - 1.0f, width - 1)};
}

int64_t HudPixelMinimum(int64_t minimum, const HUD_PLACEMENT& p, int32_t width, int32_t height) {
    // The share of the 640 x 480 canvas's pixels an area covers, as HudAreaRect maps it.
    const double fx = std::min(p.aspectScale, 1.0f), fy = std::min(1.0f / p.aspectScale, 1.0f);
    // At 1280 x 720 and HUD scale 1 the share is 0.75 * 3 = 2.25, so a minimum of 80 becomes 180.
    const double share = fx * fy * double(width) * double(height) / (640.0 * 480.0) * double(p.scale) * double(p.scale);
    return static_cast<int64_t>(double(minimum) * share);
}

bool IsHudColourPixel(const uint8_t* p) { return p[0] <= 0x60 && p[1] >= 0xB0 && p[2] >= 0xB0; }
bool IsHudWhitePixel(const uint8_t* p) {
    const uint8_t low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
    return low >= 0xD0 && high - low <= 0x18;
}
bool IsSpeedBarPixel(const uint8_t* p) {
    const uint8_t low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
    return high >= 0x80 && high - low >= 0x50;
}

bool IsPlaceGreenPixel(const uint8_t* p) { return p[1] >= 0xB0 && p[0] <= 0x60 && p[2] <= 0x60; }
bool IsPointsYellowPixel(const uint8_t* p) { return p[0] >= 0xB0 && p[1] >= 0xB0 && p[2] <= 0x60; }
bool IsArrowGreenPixel(const uint8_t* p) { return p[1] >= p[0] + 0x50 && p[1] >= p[2] + 0x50; }

HALF_COUNTS CountNonBlackHalves(const std::vector<uint8_t>& rgba) {
    const size_t pixels = rgba.size() / 4u;
    // With an odd number of pixels the extra one belongs to the bottom half.
    const size_t half = pixels / 2u;
    HALF_COUNTS counts{0, 0};
    for (size_t i = 0; i < pixels; i++) {
        const uint8_t* p = rgba.data() + i * 4u;
        if (p[0] | p[1] | p[2]) (i < half ? counts.top : counts.bottom)++;
    }
    return counts;
}
