// The GPU model path and the compatibility path (the same formulas on the CPU)
// must draw the same pixels.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/model_scene.h"
#include "render/opengl/gl_test_support.h"

namespace {

using kstest::GlBackendTest;
using kstest::ScopedEnv;

TEST_F(GlBackendTest, GpuModelPathAndCompatibilityPathDrawTheSamePixels) {
    KS_START_GL_OR_SKIP();
    ASSERT_TRUE(backend->gpuModels);
    const std::vector<uint8_t> gpu = kstest::RenderModelScene(*backend);
    EXPECT_GT(backend->stats.modelStreamed, 0u);
    EXPECT_EQ(backend->stats.cpuTransformed, 0u);
    Stop();

    ScopedEnv env({{"KESTRUNE_TEST_GL_CPU_MODELS", "1"}});
    KS_START_GL_OR_SKIP();
    ASSERT_FALSE(backend->gpuModels);
    const std::vector<uint8_t> cpu = kstest::RenderModelScene(*backend);
    EXPECT_EQ(backend->stats.modelStreamed, 0u);
    EXPECT_GT(backend->stats.cpuTransformed, 0u);

    ASSERT_EQ(gpu.size(), cpu.size());
    size_t drawn = 0, different = 0, maxDelta = 0;
    for (size_t i = 0; i < gpu.size(); i += 4) {
        if (!(gpu[i] == 0x10 && gpu[i + 1] == 0x20 && gpu[i + 2] == 0x30)) drawn++;
        for (int k = 0; k < 3; k++) {
            const size_t d = size_t(std::abs(int(gpu[i + k]) - int(cpu[i + k])));
            maxDelta = std::max(maxDelta, d);
            if (d > 1) different++;
        }
    }
    EXPECT_GT(drawn, 20000u);  // both models cover a good part of the frame
    EXPECT_EQ(different, 0u) << "largest channel difference " << maxDelta;
}

}  // namespace
