// Prompt atlases written by the tests into a scratch data folder, and a frame
// on the recording renderer that loads them, with the menu font, the text and
// the panels faked (8 px per character, recorded texts and boxes) and every
// global the prompts read saved and put back.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/desktop_settings.h"
#include "app/input.h"
#include "app/menu_prompts.h"
#include "app/prompt_atlas.h"
#include "app/prompt_bar.h"
#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/text_table.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "render/image_fixtures.h"
#include "render/render_fixture.h"
#include "test_support.h"

namespace kstest {

struct FIXTURE_ICON {
    std::string name;
    int x, y, width, height;
};

inline std::string AtlasListText(const std::vector<FIXTURE_ICON>& icons) {
    std::string xml = "<TextureAtlas imagePath=\"test.png\">\n";
    for (const FIXTURE_ICON& icon : icons)
        xml += "\t<SubTexture name=\"" + icon.name + "\" x=\"" + std::to_string(icon.x) + "\" y=\"" +
               std::to_string(icon.y) + "\" width=\"" + std::to_string(icon.width) + "\" height=\"" +
               std::to_string(icon.height) + "\"/>\n";
    return xml + "</TextureAtlas>\n";
}

inline std::string AtlasBase(int family) { return std::string("gfx/") + kPromptAtlasNames[family] + "_sheet_double"; }

// The atlas picture: width x height, opaque grey.
inline void WriteAtlasFiles(const ScratchDir& dir, int family, const std::vector<FIXTURE_ICON>& icons, int width = 512,
                            int height = 128) {
    dir.write(AtlasBase(family) + ".png", Png(width, height, 4, std::vector<uint8_t>(size_t(width) * height * 4, 200)));
    dir.write(AtlasBase(family) + ".xml", AtlasListText(icons));
}

// A family's glyph icons, 32 x 32 cells side by side on the top row (the
// keyboard's "enter" 64 wide), then the extra names, 16 a row (at most 48).
inline std::vector<FIXTURE_ICON> FixtureIcons(int family, const std::vector<std::string>& extras = {}) {
    std::vector<FIXTURE_ICON> icons;
    std::set<std::string> seen;
    int x = 0;
    for (int glyph = 0; glyph < PROMPT_GLYPH_COUNT; ++glyph) {
        const std::string name = GetPromptIconName(family, glyph);
        if (!seen.insert(name).second) continue;
        const int width = name == "keyboard_enter" ? 64 : 32;
        icons.push_back({name, x, 0, width, 32});
        x += width;
    }
    for (size_t i = 0; i < extras.size(); ++i)
        icons.push_back({extras[i], int(i % 16) * 32, 32 + int(i / 16) * 32, 32, 32});
    return icons;
}

// The fixture atlas picture is 512 x 128: the icon at (x, y) has its top
// texel row at y, and the drawn quad's top edge takes texel row y.
constexpr float kFixtureAtlasHeight = 128.0f;

// A recording frame with the four fixture atlases loaded (the extras of each
// family from `extras`, empty by default) and the prompts' neighbours faked.
class PromptFrameTest : public RenderFrameTest {
protected:
    std::function<std::vector<std::string>(int)> extras = [](int) { return std::vector<std::string>{}; };

    void SetUp() override {
        RenderFrameTest::SetUp();
        savedServices_ = gMenuServices;
        gMenuServices = menutest::kFakeMenuServices;
        menutest::gFake = menutest::FAKE_MENU_WORLD{};
        savedFont_ = gMenuFont;
        gMenuFont = &font_;
        savedMenu_ = gMenu;
        InitMenu(gMenu);
        savedSources_ = gMenuPromptSources;
        gMenuPromptSources = MENU_PROMPT_SOURCES{};
        savedCurrent_ = gCurrentStateEngine;
        gCurrentStateEngine = nullptr;
        savedDetected_ = gDetectedPromptFamily;
        gDetectedPromptFamily = PROMPT_KEYBOARD;
        savedStyle_ = gPromptStyle;
        gPromptStyle = 0;
        savedRebind_ = gRebindAction;
        gRebindAction = -1;
        savedSplit_ = SaveSplitJoinState();
        ResetSplitSession();
        savedSession_ = gSession;
        gSession.gameMode = 10;
        savedChampionship_ = gChampionship;
        gChampionship = CHAMPIONSHIP_STATE{};
        savedRaceDt_ = gRaceFrameDt;
        gRaceFrameDt = 0.0f;
        savedShown_ = gPromptBarShown;
        gPromptBarShown = 0.0f;
        std::copy(std::begin(gTextTable), std::end(gTextTable), savedTexts_);
        LoadDefaultTexts();
    }
    void TearDown() override {
        ReleasePromptAtlases();
        std::copy(std::begin(savedTexts_), std::end(savedTexts_), gTextTable);
        gPromptBarShown = savedShown_;
        gRaceFrameDt = savedRaceDt_;
        gChampionship = savedChampionship_;
        gSession = savedSession_;
        RestoreSplitJoinState(savedSplit_);
        gRebindAction = savedRebind_;
        gPromptStyle = savedStyle_;
        gDetectedPromptFamily = savedDetected_;
        gCurrentStateEngine = savedCurrent_;
        gMenuPromptSources = savedSources_;
        gMenu = savedMenu_;
        gMenuFont = savedFont_;
        gMenuServices = savedServices_;
        RenderFrameTest::TearDown();
    }

    // Writes the four atlases and loads them from the scratch folder.
    void LoadFixtureAtlases() {
        for (int family = 0; family < 4; ++family) WriteAtlasFiles(data, family, FixtureIcons(family, extras(family)));
        ScopedCurrentDir cwd(data.path());
        LoadPromptAtlases();
    }

    // The icon quads drawn so far, in order: six vertices each in the batches
    // on an atlas texture (neighbouring quads share a batch).
    struct DRAWN_ICON {
        int family;
        float x, y, w, h;   // on the canvas
        float u, v;         // texel of the top-left corner
    };
    std::vector<DRAWN_ICON> DrawnIcons() const {
        std::vector<DRAWN_ICON> icons;
        for (const DrawBatch& batch : gFrameBatches)
            for (int family = 0; family < 4; ++family) {
                const TextureHandle* texture = gPromptAtlases[family].texture;
                if (!texture || batch.texture != texture->id) continue;
                for (uint32_t q = 0; q + 6 <= batch.vertexCount; q += 6) {
                    const DrawVertex& a = gFrameVertices[batch.firstVertex + q];
                    const DrawVertex& c = gFrameVertices[batch.firstVertex + q + 2];
                    icons.push_back({family, a.x, a.y, c.x - a.x, c.y - a.y, a.u, a.v});
                }
            }
        return icons;
    }
    // The icon whose top-left texel is (u, v) in a family's fixture atlas.
    std::string IconAt(const DRAWN_ICON& drawn) const {
        for (const auto& [name, rect] : gPromptAtlases[drawn.family].icons)
            if (rect.x == drawn.u && kFixtureAtlasHeight - rect.v - rect.height == drawn.v) return name;
        return "?";
    }
    std::vector<std::string> DrawnIconNames() const {
        std::vector<std::string> names;
        for (const DRAWN_ICON& icon : DrawnIcons()) names.push_back(IconAt(icon));
        return names;
    }

    ScratchDir data;
    MENU_FONT font_;

private:
    MENU_SERVICES savedServices_{};
    MENU_FONT* savedFont_ = nullptr;
    MENU_STATE savedMenu_{};
    MENU_PROMPT_SOURCES savedSources_{};
    CStateEngine* savedCurrent_ = nullptr;
    int32_t savedDetected_ = 0, savedStyle_ = 0, savedRebind_ = -1;
    SPLIT_JOIN_STATE savedSplit_{};
    SESSION_STATE savedSession_{};
    CHAMPIONSHIP_STATE savedChampionship_{};
    float savedRaceDt_ = 0.0f, savedShown_ = 0.0f;
    const wchar_t* savedTexts_[TEXT_COUNT]{};
};

} // namespace kstest
