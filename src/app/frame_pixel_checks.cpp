#include "app/frame_pixel_checks.h"

bool IsFrameBlack(const FRAME_PIXELS& frame) {
    const std::vector<uint8_t>& p = frame.rgba;
    for (size_t i = 0; i + 3 < p.size(); i += 4)
        if (p[i] | p[i + 1] | p[i + 2]) return false;
    return true;
}

int64_t CountPixels(const FRAME_PIXELS& frame, const PIXEL_RECT& rect, bool (*test)(const uint8_t* rgba)) {
    if (frame.width <= 0 || frame.height <= 0 || rect.top < 0 || rect.left < 0 || rect.top > rect.bottom ||
        rect.left > rect.right || rect.bottom >= frame.height || rect.right >= frame.width)
        return -1;
    const size_t width = static_cast<size_t>(frame.width);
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

HALF_COUNTS CountNonBlackHalves(const std::vector<uint8_t>& rgba) {
    const size_t pixels = rgba.size() / 4u;
    const size_t half = pixels / 2u;
    HALF_COUNTS counts{0, 0};
    for (size_t i = 0; i < pixels; i++) {
        const uint8_t* p = rgba.data() + i * 4u;
        if (p[0] | p[1] | p[2]) (i < half ? counts.top : counts.bottom)++;
    }
    return counts;
}
