// The renderer's regression checks run as the scenario entry runs them: each
// must print its PASS line on the real code.
#include "devtools/render_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RENDER_CHECK_CASE {
    const char* name;
    void (*run)();
    const char* pass;
};

const RENDER_CHECK_CASE kRenderChecks[] = {
    {"flicker", TestLightFlicker, "PASS flicker: fixed cadence at 30-2000 FPS, pause and zero speed\n"},
};

TEST(RenderChecks, EachCheckPassesOnTheSceneCode) {
    for (const RENDER_CHECK_CASE& check : kRenderChecks) {
        SCOPED_TRACE(check.name);
        testing::internal::CaptureStdout();
        std::string error;
        try {
            check.run();
        } catch (const std::exception& e) {
            error = e.what();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(error, "");
        EXPECT_NE(out.find(check.pass), std::string::npos) << out;
    }
}

} // namespace
