// The two back-ends draw the same frames: the busy frame and the lit, fogged
// model scene rendered on OpenGL (llvmpipe) and on Vulkan (lavapipe) and read
// back. Mip filters, alpha-mip level counts, scissor rounding and the fill rule
// of edges on pixel centres differ by design, so sample points inside flat
// areas agree within 2 per channel and whole frames within 8 on at least 99 % of
// the pixels (a pixel may match its neighbour a row up or down).
#include <algorithm>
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
    size_t pixels, over8, over8AcrossRows;
    int largest;
    size_t samples;  // flat sample points compared
    int largestAtSamples;
};

int PixelDifference(const std::vector<uint8_t>& a, size_t i, const std::vector<uint8_t>& b, size_t j) {
    int worst = 0;
    for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs(int(a[i + k]) - int(b[j + k])));
    return worst;
}

// Whole frames pixel by pixel, once strictly and once letting a pixel match the
// other image's pixel one row up or down: canvas edges that fall exactly on
// pixel centres (every integer edge, with the canvas half-pixel offset) are
// filled by opposite rules on the bottom-up OpenGL window and the top-down
// Vulkan target, so such a quad may cover one row more on either back-end.
// Sample points are the points of a 16-pixel grid whose 3 x 3 neighbourhood is
// flat on OpenGL.
DIFFERENCE Compare(const std::vector<uint8_t>& gl, const std::vector<uint8_t>& vulkan) {
    DIFFERENCE d{gl.size() / 4, 0, 0, 0, 0, 0};
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
            const int strict = PixelDifference(gl, i, vulkan, i);
            d.largest = std::max(d.largest, strict);
            if (strict <= 8) continue;
            d.over8++;
            const bool above = y > 0 && PixelDifference(gl, i, vulkan, i - 640 * 4) <= 8;
            const bool below = y < 479 && PixelDifference(gl, i, vulkan, i + 640 * 4) <= 8;
            d.over8AcrossRows += !above && !below;
        }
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
        std::printf("%s: over 8 apart: %zu of %zu pixels (%.3f %%), %zu (%.3f %%) with a row either way; largest "
                    "difference %d; %zu flat sample points, largest difference there %d\n",
                    scene.name, d.over8, d.pixels, 100.0 * double(d.over8) / double(d.pixels), d.over8AcrossRows,
                    100.0 * double(d.over8AcrossRows) / double(d.pixels), d.largest, d.samples, d.largestAtSamples);
        EXPECT_LE(d.over8AcrossRows * 100, d.pixels) << scene.name;
        EXPECT_GT(d.samples, 200u) << scene.name;
        EXPECT_LE(d.largestAtSamples, 2) << scene.name;
    }
}

}  // namespace
