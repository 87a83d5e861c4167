// The two back-ends draw the same frames: the busy frame, the lit, fogged model
// scene and atlas cells rendered on OpenGL (llvmpipe) and on Vulkan (lavapipe)
// and read back. Whole frames agree within 8 per channel on at least 99 % of the
// pixels, pixel for pixel (a frame shifted by one row fails), and sample points
// inside flat areas within 2. Atlas cells (decals, glyphs) are sampled from
// level 0 half a texel inside the cell on both, whatever size they are drawn at.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/busy_frame.h"
#include "render/model_scene.h"
#include "render/opengl/gl_test_support.h"
#include "render/vulkan/vulkan_backend.h"

namespace {

// Renders one scene on each back-end; false (with why) when one is missing.
bool RenderOnBoth(const std::function<std::vector<uint8_t>(RenderBackend&)>& scene, std::vector<uint8_t>& gl,
                  std::vector<uint8_t>& vulkan, std::string& why) {
    SDL_Window* window = kstest::CreateHiddenGlWindow();
    if (!window) {
        why = std::string("no SDL video: ") + SDL_GetError();
        return false;
    }
    {
        OpenGlBackend backend;
        ::testing::internal::CaptureStdout();
        try {
            backend.Init(window);
        } catch (const std::exception& e) {
            ::testing::internal::GetCapturedStdout();
            why = std::string("no OpenGL 2.0: ") + e.what();
            backend.Destroy();
            kstest::DestroyHiddenGlWindow(window);
            return false;
        }
        ::testing::internal::GetCapturedStdout();
        backend.SetVirtualCanvasSize(640.0f, 480.0f);
        gl = scene(backend);
        backend.Destroy();
    }
    kstest::DestroyHiddenGlWindow(window);

    VulkanBackend backend;
    try {
        backend.Init(nullptr);
    } catch (const std::exception& e) {
        why = std::string("no Vulkan: ") + e.what();
        backend.Destroy();
        return false;
    }
    backend.SetVirtualCanvasSize(640.0f, 480.0f);
    vulkan = scene(backend);
    backend.Destroy();
    return true;
}

struct DIFFERENCE {
    size_t pixels, over8;
    int largest;
    size_t samples;  // flat sample points compared
    int largestAtSamples;
};

int PixelDifference(const std::vector<uint8_t>& a, size_t i, const std::vector<uint8_t>& b, size_t j) {
    int worst = 0;
    for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs(int(a[i + k]) - int(b[j + k])));
    return worst;
}

// Whole frames pixel by pixel, and the points of a 16-pixel grid whose 3 x 3
// neighbourhood is flat on OpenGL.
DIFFERENCE Compare(const std::vector<uint8_t>& gl, const std::vector<uint8_t>& vulkan) {
    DIFFERENCE d{gl.size() / 4, 0, 0, 0, 0};
    for (size_t i = 0; i < gl.size(); i += 4) {
        const int difference = PixelDifference(gl, i, vulkan, i);
        d.largest = std::max(d.largest, difference);
        d.over8 += difference > 8;
    }
    for (int y = 8; y < 480; y += 16) {
        for (int x = 8; x < 640; x += 16) {
            const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; dy++)
                for (int dx = -1; dx <= 1 && flat; dx++)
                    flat = PixelDifference(gl, i, gl, i + size_t(dy * 640 + dx) * 4) <= 2;
            if (!flat) continue;
            d.samples++;
            d.largestAtSamples = std::max(d.largestAtSamples, PixelDifference(gl, i, vulkan, i));
        }
    }
    return d;
}

TEST(BackendAgreement, BusyFrameAndModelSceneMatchAcrossBackEnds) {
    struct Scene {
        const char* name;
        std::function<std::vector<uint8_t>(RenderBackend&)> render;
    };
    const Scene scenes[] = {
        {"busy frame",
         [](RenderBackend& backend) {
             kstest::BUSY_FRAME frame;
             kstest::BuildBusyFrame(frame, backend);
             backend.RenderFrame(frame.vertices, frame.batches);
             std::vector<uint8_t> pixels;
             backend.ReadFramePixels(pixels);
             return pixels;
         }},
        {"lit and fogged models", [](RenderBackend& backend) { return kstest::RenderModelScene(backend); }},
    };
    for (const Scene& scene : scenes) {
        std::vector<uint8_t> gl, vulkan;
        std::string why;
        if (!RenderOnBoth(scene.render, gl, vulkan, why)) {
            if (why.rfind("no Vulkan", 0) == 0) GTEST_SKIP() << why;
            KS_SKIP_WITHOUT_DISPLAY(why);
        }
        ASSERT_EQ(gl.size(), 640u * 480u * 4u) << scene.name;
        ASSERT_EQ(vulkan.size(), gl.size()) << scene.name;
        const DIFFERENCE d = Compare(gl, vulkan);
        std::printf("%s: over 8 apart: %zu of %zu pixels (%.3f %%); largest difference %d; %zu flat sample "
                    "points, largest difference there %d\n",
                    scene.name, d.over8, d.pixels, 100.0 * double(d.over8) / double(d.pixels), d.largest, d.samples,
                    d.largestAtSamples);
        EXPECT_LE(d.over8 * 100, d.pixels) << scene.name;
        EXPECT_GT(d.samples, 200u) << scene.name;
        EXPECT_LE(d.largestAtSamples, 2) << scene.name;
    }
}

// Atlas cells, as decals and glyphs use them. The page is 256 x 256 and opaque
// (a full mip chain). Inside each cell red rises by 4 per texel along u and
// green along v, blue is 0; everything around the cells is magenta. A linear
// ramp survives bilinear filtering unchanged, so every pixel has one exact
// expected colour: the ramp at the texture coordinate clamped to the centres of
// the cell's first and last texels of level 0. A texel from outside the cell
// shows as blue; a sample from another level moves the edge plateaus (the mip
// levels of a 4-texel-wide ramp step by 8 and more at the cell's edges).
constexpr int kPage = 256;

struct CELL {
    int x0, y0, size;  // texels of level 0
};

struct CELL_QUAD {
    CELL cell;
    int x, y, pixels;  // frame pixels
};

std::vector<uint8_t> AtlasPage(const CELL* cells, int count) {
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

// The ramp of a cell starting at texel `first`, at `at` (level-0 texels).
double ExpectedRamp(int first, int size, double at) {
    return 4.0 * (std::clamp(at, first + 0.5, first + size - 0.5) - first - 0.5);
}

void AddCellQuad(std::vector<DrawVertex>& vertices, const CELL_QUAD& q) {
    const float x0 = float(q.x), y0 = float(q.y), x1 = x0 + float(q.pixels), y1 = y0 + float(q.pixels);
    const float u0 = float(q.cell.x0) / kPage, v0 = float(q.cell.y0) / kPage;
    const float u1 = float(q.cell.x0 + q.cell.size) / kPage, v1 = float(q.cell.y0 + q.cell.size) / kPage;
    const float xs[6] = {x0, x1, x1, x0, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
    for (int k = 0; k < 6; ++k) {
        DrawVertex v{};
        v.x = xs[k], v.y = ys[k], v.z = 0.5f, v.w = 1.0f;  // already projected, frame pixels
        v.colour = 0xFFFFFFFFu;
        v.u = xs[k] == x0 ? u0 : u1, v.v = ys[k] == y0 ? v0 : v1;
        v.atlas[0] = u0, v.atlas[1] = v0, v.atlas[2] = u1, v.atlas[3] = v1;
        vertices.push_back(v);
    }
}

TEST(BackendAgreement, AtlasCellsSampleLevelZeroInsideTheCellAtEverySize) {
    // A cell on the mip grid down to its last level, and one that leaves the
    // grid from level 4 (136 = 8.5 texels of 16); each magnified, one texel a
    // pixel, and minified to whole and fractional levels down to one pixel.
    const CELL cells[] = {{64, 64, 64}, {136, 40, 48}};
    const int sizesA[] = {128, 64, 40, 32, 24, 16, 12, 8, 6, 4, 2, 1};
    const int sizesB[] = {96, 48, 30, 24, 18, 12, 9, 6, 4, 3, 2, 1};
    std::vector<CELL_QUAD> quads;
    for (int row = 0; row < 2; ++row) {
        int x = 8;
        for (int s : row == 0 ? sizesA : sizesB) {
            quads.push_back({cells[row], x, row == 0 ? 8 : 160, s});
            x += s + 12;
        }
    }
    const auto render = [&](RenderBackend& backend) {
        const std::vector<uint8_t> page = AtlasPage(cells, 2);
        // Trilinear filtering on both: a cell must not reach the mip levels even so.
        backend.SetTextureFiltering(true, 1.0f);
        const uint32_t texture = backend.CreateTexture(kPage, kPage, page.data(), false, false);
        std::vector<DrawVertex> vertices;
        for (const CELL_QUAD& q : quads) AddCellQuad(vertices, q);
        DrawBatch b{};
        InitBatchDescription(b);
        b.firstVertex = 0, b.vertexCount = uint32_t(vertices.size()), b.texture = texture;
        b.blendMode = BLEND_MODE_OPAQUE, b.depthTest = 0, b.depthWrite = 0;
        b.clear = BATCH_CLEAR | 0x000000u;
        backend.RenderFrame(vertices, {b});
        std::vector<uint8_t> pixels;
        backend.ReadFramePixels(pixels);
        return pixels;
    };
    std::vector<uint8_t> gl, vulkan;
    std::string why;
    if (!RenderOnBoth(render, gl, vulkan, why)) {
        if (why.rfind("no Vulkan", 0) == 0) GTEST_SKIP() << why;
        KS_SKIP_WITHOUT_DISPLAY(why);
    }
    // The rasterisers filter with 8-bit weights.
    constexpr double kTolerance = 2.0;
    for (const auto& [name, pixels] : {std::pair{"OpenGL", &gl}, std::pair{"Vulkan", &vulkan}}) {
        ASSERT_EQ(pixels->size(), 640u * 480u * 4u) << name;
        for (const CELL_QUAD& q : quads) {
            double worstRamp = 0.0;
            int worstBlue = 0, worstX = 0, worstY = 0;
            const double per = double(q.cell.size) / double(q.pixels);
            for (int py = q.y; py < q.y + q.pixels; ++py) {
                for (int px = q.x; px < q.x + q.pixels; ++px) {
                    const uint8_t* t = &(*pixels)[(size_t(py) * 640 + size_t(px)) * 4];
                    const double u = q.cell.x0 + (px + 0.5 - q.x) * per, v = q.cell.y0 + (py + 0.5 - q.y) * per;
                    const double off = std::max(std::abs(t[0] - ExpectedRamp(q.cell.x0, q.cell.size, u)),
                                                std::abs(t[1] - ExpectedRamp(q.cell.y0, q.cell.size, v)));
                    if (off > worstRamp) worstRamp = off, worstX = px, worstY = py;
                    worstBlue = std::max(worstBlue, int(t[2]));
                }
            }
            const char* cell = q.cell.size == 64 ? "aligned cell" : "unaligned cell";
            EXPECT_LE(worstRamp, kTolerance) << name << ", " << cell << " on " << q.pixels << " pixels, worst at ("
                                             << worstX << ", " << worstY << ")";
            EXPECT_LE(worstBlue, 2) << name << ", " << cell << " on " << q.pixels
                                    << " pixels: texels from outside the cell";
        }
    }
}

}  // namespace
