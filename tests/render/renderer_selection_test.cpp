#include "render/renderer_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "render/opengl/gl_test_support.h"
#include "test_support.h"
#include "render/renderer.h"

namespace {

using kstest::ScopedEnv;

struct SELECTION_RUN {
    std::string output;
    std::string error;
    int32_t kind;
    bool vulkanSlotEmpty;
};

// The facade as the game starts it: both slots empty.
SELECTION_RUN Select(int32_t choice) {
    RendererFacade facade;
    SELECTION_RUN run{};
    ::testing::internal::CaptureStdout();
    try {
        InitializeRenderer(facade, 640, 480, nullptr, choice);
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    run.output = ::testing::internal::GetCapturedStdout();
    run.kind = GetRendererKind(facade);
    run.vulkanSlotEmpty = facade.vulkan == nullptr;
    DestroyRenderer(facade);
    return run;
}

bool OpenGlAvailable(const SELECTION_RUN& run) {
    return run.error.rfind("OpenGL", 0) != 0;  // the hidden window or context could not be made
}

TEST(RendererSelection, ChoicesAndTheSimulatedVulkanFailure) {
    struct Case {
        const char* what;
        int32_t choice;
        const char* variable;  // the one environment switch of the case, or null
        const char* value;
        const char* printedFallback;  // the start of the printed line; null: nothing about Vulkan is printed
        const char* error;            // "" for none
        int32_t kind;
        bool vulkanSlotEmpty;
    };
    // A Vulkan back-end that fails before it starts leaves its slot empty and is
    // never reported as the renderer in use. (A machine without a Vulkan driver
    // is a scenario: the loader keeps its driver list for the life of a process.)
    const Case cases[] = {
        {"auto, simulated", 0, "KESTRUNE_TEST_VULKAN_FAIL", "1",
         "Vulkan unavailable: Simulated unavailable Vulkan runtime; trying OpenGL 2.0.\n", "", RENDERER_KIND_OPENGL, true},
        {"auto, Late is not late", 0, "KESTRUNE_TEST_VULKAN_FAIL", "Late",
         "Vulkan unavailable: Simulated unavailable Vulkan runtime; trying OpenGL 2.0.\n", "", RENDERER_KIND_OPENGL, true},
        // Vulkan starts (headless here), renders its empty frame, then fails.
        {"auto, late", 0, "KESTRUNE_TEST_VULKAN_FAIL", "late",
         "Vulkan unavailable: Simulated Vulkan pipeline initialization failure; trying OpenGL 2.0.\n", "",
         RENDERER_KIND_OPENGL, true},
        {"auto starts Vulkan", 0, nullptr, nullptr, nullptr, "", RENDERER_KIND_VULKAN, false},
        {"vulkan, simulated", 1, "KESTRUNE_TEST_VULKAN_FAIL", "1", nullptr, "Simulated unavailable Vulkan runtime",
         RENDERER_KIND_NONE, true},
        {"vulkan, late", 1, "KESTRUNE_TEST_VULKAN_FAIL", "late", nullptr,
         "Simulated Vulkan pipeline initialization failure", RENDERER_KIND_VULKAN, false},
        {"opengl ignores the switch", 2, "KESTRUNE_TEST_VULKAN_FAIL", "1", nullptr, "", RENDERER_KIND_OPENGL, true},
    };
    kstest::KeepVideoLoaded();
    for (const Case& c : cases) {
        ScopedEnv env;
        unsetenv("KESTRUNE_TEST_VULKAN_FAIL");
        if (c.variable) env.set(c.variable, c.value);
        const SELECTION_RUN run = Select(c.choice);
        if (c.kind == RENDERER_KIND_OPENGL && !OpenGlAvailable(run)) KS_SKIP_WITHOUT_DISPLAY(run.error);
        if (c.kind == RENDERER_KIND_VULKAN && run.error.rfind("Vulkan runtime missing", 0) == 0) continue;
        EXPECT_EQ(run.error, c.error) << c.what;
        EXPECT_EQ(run.kind, c.kind) << c.what;
        EXPECT_EQ(run.vulkanSlotEmpty, c.vulkanSlotEmpty) << c.what;
        if (c.printedFallback) {
            EXPECT_EQ(run.output.rfind(c.printedFallback, 0), 0u) << c.what << ": " << run.output;
            const std::string tail = "; trying OpenGL 2.0.\n";
            const size_t end = run.output.find('\n');
            ASSERT_NE(end, std::string::npos) << c.what;
            EXPECT_EQ(run.output.substr(0, end + 1).size() >= tail.size() &&
                          run.output.compare(end + 1 - tail.size(), tail.size(), tail) == 0,
                      true)
                << c.what << ": " << run.output;
        } else {
            EXPECT_EQ(run.output.find("Vulkan"), std::string::npos) << c.what << ": " << run.output;
        }
        if (c.kind == RENDERER_KIND_OPENGL) {
            EXPECT_NE(run.output.find("Renderer: OpenGL 2.0: "), std::string::npos) << c.what;
        }
    }
}

}  // namespace
