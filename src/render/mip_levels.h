// Mip levels built on the CPU, shared by both back-ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Which source texels one destination texel of a mip step combines.
enum MipBlocks : int32_t {
    // Columns 2x and 2x + 1, rows 2y and 2y + 1, each only inside the source: an
    // odd last column or row is dropped (the OpenGL back-end).
    MIP_BLOCKS_PAIRS = 0,
    // Columns floor(x * W / w') .. floor((x + 1) * W / w') - 1 and the rows
    // likewise: every source texel counts (the Vulkan back-end).
    MIP_BLOCKS_COVER = 1,
};

// One mip step: w x h RGBA pixels to max(1, w/2) x max(1, h/2). With
// alphaWeighted the colour is weighted by alpha (channel = (sum c*a + sum a / 2)
// / sum a, 0 when sum a is 0), else by 1; alpha is the mean rounded half up.
std::vector<uint8_t> ShrinkMipLevel(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, bool alphaWeighted,
                                    MipBlocks blocks = MIP_BLOCKS_PAIRS);

// Every alpha byte of the RGBA pixels is 255.
bool IsOpaqueRgba(const uint8_t* rgba, size_t bytes);
