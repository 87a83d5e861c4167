// The renderer's regression checks run as the scenario entry runs them: each
// must print its PASS line on the real code. The checks that draw run on both
// back-ends (skipped without a display or a Vulkan device) from a view of the
// generated content.
#include "devtools/render_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "devtools/gpu_check_fixture.h"
#include "generated_content.h"

namespace {

using kstest::CHECK_RUN;
using kstest::RunCheck;

struct RENDER_CHECK_CASE {
    const char* name;
    void (*run)();
    const char* pass;
};

const RENDER_CHECK_CASE kRenderChecks[] = {
    {"flicker", TestLightFlicker, "PASS flicker: fixed cadence at 30-2000 FPS, pause and zero speed\n"},
    {"water", TestWaterRendering,
     "PASS water rendering: broad-phase overlap, affected vertices and composed effects\n"},
    {"environment rolling", TestEnvironmentRolling,
     "PASS environment rolling: physical travel, contact correction, teleport, idle, reset and option toggle\n"},
};

TEST(RenderChecks, EachCheckPassesOnTheSceneCode) {
    for (const RENDER_CHECK_CASE& check : kRenderChecks) {
        SCOPED_TRACE(check.name);
        const CHECK_RUN run = RunCheck(check.run);
        EXPECT_EQ(run.error, "");
        EXPECT_NE(run.out.find(check.pass), std::string::npos) << run.out;
    }
}

using kstest::Backend;

class RenderChecksOnGpu : public kstest::GpuCheckTest {};

TEST_P(RenderChecksOnGpu, MirroredModelsKeepTheirLookAndScope) {
    const auto content = kstest::GeneratedContent();
    ASSERT_FALSE(content.empty());
    KS_START_GPU_CHECK_OR_SKIP();
    kstest::ScopedCurrentDir cwd(content);
    const CHECK_RUN run = RunCheck([&] { TestMirroredModels(facade); });
    EXPECT_EQ(run.error, "");
    EXPECT_NE(run.out.find("PASS mirrored dynamic models: normal appearance, assembly offsets, cached and transparent "
                           "draws\n"),
              std::string::npos)
        << run.out;
}

TEST_P(RenderChecksOnGpu, MirroredModelsNeedTheCountdownModel) {
    KS_START_GPU_CHECK_OR_SKIP();
    kstest::ScratchDir empty;
    kstest::ScopedCurrentDir cwd(empty.path());
    EXPECT_EQ(RunCheck([&] { TestMirroredModels(facade); }).error, "Missing countdown test model");
}

INSTANTIATE_TEST_SUITE_P(Backends, RenderChecksOnGpu, ::testing::Values(Backend::OpenGl, Backend::Vulkan),
                         kstest::BackendName);

}  // namespace
