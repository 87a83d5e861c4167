// Mip chains of the OpenGL back-end, built on the CPU.
#pragma once
#include <cstdint>
#include <vector>

// One mip step: w x h RGBA pixels to max(1, w/2) x max(1, h/2). Each output
// pixel combines the 2 x 2 source block inside the source (an odd last column or
// row is dropped). With alphaWeighted the colour is weighted by alpha
// (channel = (sum c*a + sum a / 2) / sum a, 0 when sum a is 0), else by 1; alpha
// is the rounded mean.
std::vector<uint8_t> ShrinkMipLevel(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, bool alphaWeighted);
