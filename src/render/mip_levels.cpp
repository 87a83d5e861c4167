/*
 * Builds a smaller mip level by averaging a block of source texels into each destination texel.
 * BlockRange picks the block along one axis and ShrinkMipLevel sums over it, while IsOpaqueRgba is
 * a separate scan of the alpha bytes.
 */
#include "render/mip_levels.h"

#include <algorithm>

namespace {

// Source range [first, end) of destination index i along one axis.
void BlockRange(MipBlocks blocks, int32_t i, int32_t source, int32_t target, int32_t* first, int32_t* end) {
    // For source 5 and target 2, pairs gives [0,2) and [2,4), while cover gives [0,2) and [2,5).
    // The clamp keeps a source of 1 at [0,1).
    if (blocks == MIP_BLOCKS_PAIRS) {
        *first = 2 * i;
        *end = std::min(2 * i + 2, source);
    } else {
        *first = int32_t(int64_t(i) * source / target);
        *end = int32_t(int64_t(i + 1) * source / target);
    }
}

}  // namespace

std::vector<uint8_t> ShrinkMipLevel(const std::vector<uint8_t>& src, int32_t w, int32_t h, bool alphaWeighted,
                                    MipBlocks blocks) {
    const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint8_t> out(size_t(nw) * size_t(nh) * 4);
    for (int32_t y = 0; y < nh; y++) {
        int32_t y0, y1;
        BlockRange(blocks, y, h, nh, &y0, &y1);
        for (int32_t x = 0; x < nw; x++) {
            int32_t x0, x1;
            BlockRange(blocks, x, w, nw, &x0, &x1);
            uint64_t sum[3] = {0, 0, 0}, weightSum = 0, alphaSum = 0, n = 0;
            for (int32_t sy = y0; sy < y1; sy++) {
                for (int32_t sx = x0; sx < x1; sx++) {
                    const uint8_t* p = src.data() + (size_t(sy) * size_t(w) + size_t(sx)) * 4;
                    const uint64_t weight = alphaWeighted ? p[3] : 1;
                    for (int k = 0; k < 3; k++) sum[k] += p[k] * weight;
                    weightSum += weight;
                    alphaSum += p[3];
                    n++;
                }
            }
            uint8_t* d = out.data() + (size_t(y) * size_t(nw) + size_t(x)) * 4;
            // A weight of 0 keeps hidden colour out: red 200 at alpha 255 beside red 0 at alpha 0
            // stays 200, and the alpha becomes (255 + 1) / 2 = 128.
            for (int k = 0; k < 3; k++) d[k] = weightSum ? uint8_t((sum[k] + weightSum / 2) / weightSum) : 0;
            d[3] = n ? uint8_t((alphaSum + n / 2) / n) : 0;
        }
    }
    return out;
}

bool IsOpaqueRgba(const uint8_t* rgba, size_t bytes) {
    for (size_t i = 3; i < bytes; i += 4)
        if (rgba[i] != 255) return false;
    return true;
}
