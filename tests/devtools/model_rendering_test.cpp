// The model drawer's GPU check as --test-model-lighting runs it, on both
// back-ends: every PASS line in order, the self-test mode back at 0 after it,
// and the texture slots it borrows given back.
#include "devtools/render_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "devtools/gpu_check_fixture.h"
#include "generated_content.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"

namespace {

class ModelRendering : public kstest::GpuCheckTest {};

TEST_P(ModelRendering, PrintsEveryPassLineInOrder) {
    const auto content = kstest::GeneratedContent();
    ASSERT_FALSE(content.empty());
    KS_START_GPU_CHECK_OR_SKIP();
    kstest::ScopedCurrentDir cwd(content);
    TextureHandle* const envPage = gTexturePages[82].texture;
    const kstest::CHECK_RUN run = kstest::RunCheck([&] { TestModelRendering(facade); });
    // The name wheel step needs the frontend world, which the program's
    // --test-model-lighting run has loaded (scenario.model_lighting); here
    // everything before it runs and the step refuses to go on without it.
    EXPECT_EQ(run.error, "Missing frontend name wheel fixture");
    EXPECT_EQ(gRenderTestMode, 0);
    EXPECT_EQ(gTexturePages[82].texture, envPage);
    EXPECT_EQ(gTexturePages[255].texture, nullptr);

    const char* const lines[] = {
        "PASS flicker: fixed cadence at 30-2000 FPS, pause and zero speed\n",
        "PASS mirrored dynamic models: normal appearance, assembly offsets, cached and transparent draws\n",
        "PASS water rendering: broad-phase overlap, affected vertices and composed effects\n",
        "PASS environment rolling: physical travel, contact correction, teleport, idle, reset and option toggle\n",
        "PASS static model cache: warm reuse, material, transform, camera and environment changes\n",
        "PASS rigid local geometry: moving/scaled transforms, mutable vertices, UVs, colours and culling\n",
        "PASS prop opacity GPU: hidden, blended, restored\n",
        "PASS train fade GPU: hidden far side, both draw orders, smooth alpha, restored state\n",
        "PASS rigid model mirrors: attenuation, moving plane/model, lighting, double and single sided\n",
        "PASS original ghost alpha: visible, partial, invisible, reappearance, shared alpha isolation\n",
        "PASS ghost preserves transparent material alpha\n",
        "PASS transparent RGB model environment: zero, light-shaft and opaque coverage\n",
        "PASS model lighting GPU: signed darkening, lit/unlit, saturation, recovery, shared model isolation\n",
        "PASS effects/glass: alpha, additive, skid/shadow, native arrows, foreground/background and reflective floors\n",
        "PASS global glass/object and ghost/glass transparency ordering GPU pixels\n",
        "PASS additive reflection fades to zero contribution with coloured level fog\n",
        "PASS direct-model to legacy untextured effect texture isolation\n",
        "PASS world TV GPU clipping: ",
    };
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = run.out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << run.out;
        if (found != std::string::npos) at = found + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ModelRendering, ::testing::Values(kstest::Backend::OpenGl, kstest::Backend::Vulkan),
                         kstest::BackendName);

}  // namespace
