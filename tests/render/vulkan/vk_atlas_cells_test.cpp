// Atlas cells on the Vulkan back-end, read back: a face that shows one cell of
// a mipmapped page samples only texels wholly inside the cell at every mip
// level, whatever size it is drawn at.
//
// The page is 256 x 256 and opaque (a full mip chain). Inside each cell red
// rises by 4 per texel along u and green along v, blue is 0; everything around
// the cells is magenta. A linear ramp survives the box-filtered mip levels and
// bilinear filtering unchanged, so every pixel has one exact expected colour:
// the ramp at the texture coordinate clamped, per level, to the centres of the
// first and last texels wholly inside the cell, and at a fractional level of
// detail the mix of the two levels. Any texel from outside the cell shows as
// blue; a clamp at the wrong level or a wrong mix moves the edge plateaus.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "render/vulkan/vk_test_support.h"

namespace {

constexpr int kPage = 256;
constexpr int kPageLevels = 9;   // 256 .. 1

struct CELL {
    int x0, y0, size;   // texels of level 0
};

// The page: ramps in the cells, magenta elsewhere.
std::vector<uint8_t> AtlasPage(const CELL* cells, int count)
{
    std::vector<uint8_t> p(size_t(kPage) * kPage * 4);
    for (int y = 0; y < kPage; ++y) {
        for (int x = 0; x < kPage; ++x) {
            uint8_t* t = &p[(size_t(y) * kPage + size_t(x)) * 4];
            t[0] = 255, t[1] = 0, t[2] = 255, t[3] = 255;
            for (int c = 0; c < count; ++c) {
                const CELL& cell = cells[c];
                if (x < cell.x0 || y < cell.y0 || x >= cell.x0 + cell.size || y >= cell.y0 + cell.size) continue;
                t[0] = uint8_t(4 * (x - cell.x0)), t[1] = uint8_t(4 * (y - cell.y0)), t[2] = 0;
            }
        }
    }
    return p;
}

// The ramp of a cell starting at texel `first` at position `at` (level-0
// texels), sampled at mip level `level` with the cell clamp.
double RampAtLevel(int first, int size, double at, int level)
{
    const double step = std::ldexp(1.0, level);
    const double lo = (std::ceil(first / step) + 0.5) * step;
    const double hi = (std::floor((first + size) / step) - 0.5) * step;
    return 4.0 * (std::clamp(at, lo, hi) - first - 0.5);
}

// The expected ramp value for a face showing `size` texels on `pixels` pixels.
double ExpectedRamp(int first, int size, double at, int pixels)
{
    const double highest = std::max(0.0, std::floor(std::log2(double(size))) - 1.0);
    const double lod = std::clamp(std::log2(double(size) / double(pixels)), 0.0, std::min(highest, kPageLevels - 1.0));
    const int below = int(std::floor(lod));
    const double a = RampAtLevel(first, size, at, below);
    if (lod == below) return a;
    return a + (RampAtLevel(first, size, at, below + 1) - a) * (lod - below);
}

struct QUAD {
    CELL cell;
    int x, y, pixels;   // frame pixels
};

void AddCellQuad(std::vector<DrawVertex>& vertices, const QUAD& q)
{
    const float x0 = float(q.x), y0 = float(q.y), x1 = x0 + float(q.pixels), y1 = y0 + float(q.pixels);
    const float u0 = float(q.cell.x0) / kPage, v0 = float(q.cell.y0) / kPage;
    const float u1 = float(q.cell.x0 + q.cell.size) / kPage, v1 = float(q.cell.y0 + q.cell.size) / kPage;
    const float xs[6] = {x0, x1, x1, x0, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
    for (int k = 0; k < 6; ++k) {
        DrawVertex v{};
        v.x = xs[k], v.y = ys[k], v.z = 0.5f, v.w = 1.0f;   // already projected, frame pixels
        v.colour = 0xFFFFFFFFu;
        v.u = xs[k] == x0 ? u0 : u1, v.v = ys[k] == y0 ? v0 : v1;
        v.atlas[0] = u0, v.atlas[1] = v0, v.atlas[2] = u1, v.atlas[3] = v1;
        vertices.push_back(v);
    }
}

using VulkanAtlasCells = kstest::VulkanBackendTest;

TEST_F(VulkanAtlasCells, EveryMipLevelSamplesOnlyTheCell)
{
    KS_START_VULKAN_OR_SKIP();
    backend->SetVirtualCanvasSize(640.0f, 480.0f);
    // A cell on the mip grid down to its last level, and one that leaves the
    // grid from level 4 (136 = 8.5 texels of 16).
    const CELL cells[] = {{64, 64, 64}, {136, 40, 48}};
    const std::vector<uint8_t> page = AtlasPage(cells, 2);
    const uint32_t texture = backend->CreateTexture(kPage, kPage, page.data(), false, false);

    // Magnified, one texel a pixel, and minified to whole and fractional
    // levels down to (and past) the last level a cell of this size keeps.
    const int sizesA[] = {128, 64, 40, 32, 24, 16, 12, 8, 6, 4, 2, 1};
    const int sizesB[] = {96, 48, 30, 24, 18, 12, 9, 6, 4, 3, 2, 1};
    std::vector<QUAD> quads;
    for (int row = 0; row < 2; ++row) {
        int x = 8;
        for (int s : row == 0 ? sizesA : sizesB) {
            quads.push_back({cells[row], x, row == 0 ? 8 : 160, s});
            x += s + 12;
        }
    }
    std::vector<DrawVertex> vertices;
    for (const QUAD& q : quads) AddCellQuad(vertices, q);
    DrawBatch b{};
    InitBatchDescription(b);
    b.firstVertex = 0, b.vertexCount = uint32_t(vertices.size()), b.texture = texture;
    b.blendMode = BLEND_MODE_OPAQUE, b.depthTest = 0, b.depthWrite = 0;
    b.clear = BATCH_CLEAR | 0x000000u;
    backend->RenderFrame(vertices, {b});
    std::vector<uint8_t> pixels;
    backend->ReadFramePixels(pixels);
    int32_t width = 0, height = 0;
    backend->GetFrameSize(width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height) * 4);

    // Lavapipe filters with 8-bit weights and an approximate level of detail.
    constexpr double kTolerance = 2.0;
    for (const QUAD& q : quads) {
        double worstRamp = 0.0;
        int worstBlue = 0, worstX = 0, worstY = 0;
        for (int py = q.y; py < q.y + q.pixels; ++py) {
            for (int px = q.x; px < q.x + q.pixels; ++px) {
                const uint8_t* t = &pixels[(size_t(py) * size_t(width) + size_t(px)) * 4];
                const double per = double(q.cell.size) / double(q.pixels);
                const double u = q.cell.x0 + (px + 0.5 - q.x) * per, v = q.cell.y0 + (py + 0.5 - q.y) * per;
                const double red = ExpectedRamp(q.cell.x0, q.cell.size, u, q.pixels);
                const double green = ExpectedRamp(q.cell.y0, q.cell.size, v, q.pixels);
                const double off = std::max(std::abs(t[0] - red), std::abs(t[1] - green));
                if (off > worstRamp) worstRamp = off, worstX = px, worstY = py;
                worstBlue = std::max(worstBlue, int(t[2]));
            }
        }
        const char* what = q.cell.size == 64 ? "aligned cell" : "unaligned cell";
        std::printf("%s on %d pixels: ramp off by %.2f at most, blue %d at most\n", what, q.pixels, worstRamp,
                    worstBlue);
        EXPECT_LE(worstRamp, kTolerance) << what << " on " << q.pixels << " pixels, worst at (" << worstX << ", "
                                         << worstY << ")";
        EXPECT_LE(worstBlue, 2) << what << " on " << q.pixels << " pixels: texels from outside the cell";
    }
}

} // namespace
