// A finish-digit font sheet for the tests that cut or draw the big digits.
#pragma once
#include <cmath>
#include <cstdint>

#include "render/image_fixtures.h"
#include "render/texture_loader.h"

namespace kstest {

// A 1254 x 1254 sheet: in every digit cell a solid ellipse 6 pixels inside the
// cell with a soft ring (alpha 60) around it. Neighbouring cells overlap, so
// some cells also hold a sliver of the next digit.
inline Pixels FontSheet() {
    Pixels sheet(size_t(kFontSheetSize) * kFontSheetSize * 4, 0);
    for (const FINISH_DIGIT_CELL& cell : kFinishDigitCells) {
        const float cx = float(cell.x0 + cell.x1) / 2, cy = float(cell.y0 + cell.y1) / 2;
        const float rx = float(cell.x1 - cell.x0) / 2 - 6, ry = float(cell.y1 - cell.y0) / 2 - 6;
        for (int y = cell.y0; y < cell.y1; ++y)
            for (int x = cell.x0; x < cell.x1; ++x) {
                const float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
                const float d = std::sqrt(dx * dx + dy * dy);
                uint8_t* p = sheet.data() + (size_t(y) * kFontSheetSize + x) * 4;
                const uint8_t alpha = d < 1.0f ? 255 : d < 1.05f ? 60 : 0;
                if (alpha > p[3]) {
                    p[0] = p[1] = p[2] = 255;
                    p[3] = alpha;
                }
            }
    }
    return sheet;
}

// The sheet as "gfx/ks_font.bmp" is stored: a 32-bit BMP with an alpha channel.
inline constexpr std::array<uint32_t, 4> kFontSheetMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
inline std::string FontSheetBmp() { return Bmp32Fields(108, kFontSheetSize, kFontSheetSize, FontSheet(), kFontSheetMasks); }

}  // namespace kstest
