// The generated prompt atlases load and hold every icon the prompt, hint and
// replay tables can ask for, in every family and editor context.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/control_hints.h"
#include "app/prompt_atlas.h"
#include "race/race_fixture.h"
#include "render/render_fixture.h"
#include "test_support.h"

namespace {

class GeneratedPromptAtlases : public kstest::RenderFrameTest {
protected:
    void TearDown() override {
        ReleasePromptAtlases();
        RenderFrameTest::TearDown();
    }
};

TEST_F(GeneratedPromptAtlases, HoldEveryIconTheTablesName) {
    ASSERT_FALSE(kstest::GeneratedContent().empty());
    {
        kstest::ScopedCurrentDir cwd(kstest::GeneratedContent());
        LoadPromptAtlases();   // every glyph of every family, or it throws
    }
    std::set<std::string> missing;
    size_t asked = 0;
    const auto need = [&](const PromptAtlas& atlas, const std::string& name) {
        ++asked;
        if (!FindPromptIcon(atlas, name)) missing.insert(name);
    };
    for (int family = 0; family < 4; ++family) {
        for (int glyph = 0; glyph < PROMPT_GLYPH_COUNT; ++glyph)
            need(gPromptAtlases[family], GetPromptIconName(family, glyph));
        for (int context = -1; context <= 10; ++context)
            for (int flags = 0; flags < 4; ++flags)
                for (const ControlHint& hint : BuildControlHints(context, family, flags & 1, flags & 2))
                    for (const std::string& icon : hint.icons) need(GetHintIconAtlas(icon, family), icon);
        for (int control = 0; control < 9; ++control)
            need(gPromptAtlases[family], GetReplayControlIconName(control, family));
    }
    EXPECT_GT(asked, 500u);
    EXPECT_TRUE(missing.empty()) << "missing: " << [&] {
        std::string names;
        for (const std::string& name : missing) names += name + " ";
        return names;
    }();
    // Double size: every icon 100 texels high, and no wider than high, since
    // the hint bars place icons 26 apart at 24 high.
    for (const PromptAtlas& atlas : gPromptAtlases)
        for (const auto& [name, rect] : atlas.icons) {
            EXPECT_EQ(rect.height, 100.0f) << name;
            EXPECT_LE(rect.width, 100.0f) << name;
        }
}

} // namespace
