/*
 * Verifies the pictures that CutFinishDigits makes by measuring their alpha afresh.
 * TestFinishDigits loads and cuts the sheet, and CheckFinishDigits passes each picture to
 * CheckFinishDigit. A failed check throws, so the PASS line is reached only when the whole set
 * holds.
 */
#include "render/texture_scenarios.h"

#include "render/texture_loader.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

static void CheckFinishDigit(const RgbaImage& digit) {
    const int32_t w = digit.width, h = digit.height;
    auto alpha = [&](int32_t x, int32_t y) { return digit.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; };

    int64_t solidCount = 0;
    int32_t first = -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // In a picture 164 wide this covers columns 0 to 3 and 160 to 163.
            const bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            if (border && alpha(x, y) != 0) throw std::runtime_error("Finish digit padding is not transparent");
            if (alpha(x, y) >= 128) {
                if (first < 0) first = y * w + x;
                ++solidCount;
            }
        }
    // Passing this also proves that first was set, which the fill below needs as a valid index.
    if (solidCount < 20000 || h < 1) throw std::runtime_error("Finish digit silhouette was clipped");

    std::vector<uint8_t> reached(size_t(w) * size_t(h), 0);
    std::vector<int32_t> fill(1, first);
    reached[size_t(first)] = 1;
    for (size_t next = 0; next < fill.size(); ++next) {
        const int32_t cx = fill[next] % w, cy = fill[next] / w;
        for (int32_t ny = std::max(0, cy - 1); ny <= std::min(h - 1, cy + 1); ++ny)
            for (int32_t nx = std::max(0, cx - 1); nx <= std::min(w - 1, cx + 1); ++nx) {
                if (reached[size_t(ny) * w + nx] || alpha(nx, ny) < 128) continue;
                reached[size_t(ny) * w + nx] = 1;
                fill.push_back(ny * w + nx);
            }
    }
    // The fill reaches only the shape holding the first solid pixel. With 21000 solid pixels and a
    // loose piece of 50, it ends at 20950 or 50, and either differs from the total.
    if (int64_t(fill.size()) != solidCount)
        throw std::runtime_error("Foreign pixel fragment remains in a finish digit");
}

void CheckFinishDigits(const std::vector<RgbaImage>& digits) {
    if (digits.size() != 10) throw std::runtime_error("Expected ten isolated finish digits");
    for (const RgbaImage& digit : digits) CheckFinishDigit(digit);
}

void TestFinishDigits() {
    CheckFinishDigits(CutFinishDigits(LoadImageRgba("gfx/ks_font.bmp", true)));
    std::printf("PASS all ten finish digits: full silhouettes and transparent padding\n");
    std::fflush(stdout);
}
