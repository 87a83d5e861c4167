// The editor's view of the starter circuit with the menu bar, then the
// module carousel, drawn on OpenGL and Vulkan with the generated theme, font,
// panels and prompt atlases, and read back. Each frame is written to
// build/editor-view-<back-end>.bmp and build/editor-carousel-<back-end>.bmp
// in the checkout, to be looked at.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/prompt_atlas.h"
#include "editor/circuit.h"
#include "editor/editor_state_fixture.h"
#include "editor/editor_view.h"
#include "editor/editor_view_frame.h"
#include "editor/module_catalogue.h"
#include "frontend/text_read_back_fixture.h"

using namespace ks_editor;

namespace {

using kstest::Backend;

// Draws with real textures in the editor's globals. globals_ saves them when the fixture object is
// made and puts them back when it is destroyed, after TearDown, so the pages loaded by the test
// must be released in TearDown, while the list still holds them.
class EditorViewReadBack : public kstest::TextReadBackTest {
protected:
    void TearDown() override
    {
        for (TextureHandle*& t : gEditorTextures)
            if (t) ReleaseTextureHandle(t), t = nullptr;
        gEditorTextures.assign(8, nullptr);
        // The cached faces were built from the assets that are replaced on the next line.
        gEditorFaceCache.clear();
        // The theme isn't among the globals the guard saves, so the test moves it here and it is
        // moved back by hand.
        gEditorAssets = std::move(savedAssets_);
        ReleasePromptAtlases();
        TextReadBackTest::TearDown();
    }
    void Write(const std::string& stem) const
    {
        std::vector<uint8_t> rgb;
        // The read-back has four bytes a pixel and the bitmap takes three, so the fourth is
        // dropped.
        for (size_t i = 0; i < pixels.size(); i += 4) rgb.insert(rgb.end(), {pixels[i], pixels[i + 1], pixels[i + 2]});
        const std::string path = std::string(KESTRUNE_SOURCE_DIR) + "/build/" + stem + "-" + Name() + ".bmp";
        EXPECT_NE(stbi_write_bmp(path.c_str(), 640, 480, 3, rgb.data()), 0) << path;
    }
    EditorAssets savedAssets_;
    kstest::EditorGlobalsGuard globals_;
};

// A range and not an exact colour, as blending and the back-end shift the values a little. (255,
// 128, 0) passes, while white fails on green and blue.
bool Orange(int r, int g, int b) { return r > 200 && g > 90 && g < 160 && b < 80; }

TEST_P(EditorViewReadBack, StarterCircuitWithMenuBarThenModuleCarousel)
{
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    LoadPromptAtlases();
    savedAssets_ = std::move(gEditorAssets);
    gEditorAssets = LoadEditorAssets("edit/trackunit.qtu");
    for (int i = 0; i < 8; ++i) {
        char path[32];
        // The files count from 1 and the slots from 0, so slot 0 gets tpage_01.bmp.
        std::snprintf(path, sizeof path, "edit/tpage_%02d.bmp", i + 1);
        gEditorTextures[size_t(i)] = LoadTexture(path, nullptr);
        ASSERT_NE(gEditorTextures[size_t(i)], nullptr) << path;
    }
    gEditorTextureNames.assign(8, std::wstring());
    gEditorFaceCache.clear();
    gEditorTrack = BuildStarterCircuit();
    gEditorPalette = kstest::GeneratedPalette();
    gEditorSearchText.clear();
    FilterEditorPalette();
    gEditorUndo.clear();
    gEditorStatus = L"Edit the starter circuit, then export it to the track list.";
    gEditorCursorColumn = 5;
    gEditorCursorRow = 7;
    gEditorElevation = 0;
    gEditorYaw = gEditorYawTarget = 0.5f;
    gEditorPitch = 0.45f;
    gEditorDistance = 2600.0f;
    gEditorFocusX = 5000.0f;
    gEditorFocusZ = 6000.0f;
    // The projection centre set here, (320, 240), is the middle of the 640 by 480 picture.
    gEditorProjScale = 540.0f;
    gEditorProjCentreX = 320.0f;
    gEditorProjCentreY = 240.0f;
    gEditorClock = 1.0f;
    // Comes after the theme and the track are in place, since the scene's faces are made from
    // them.
    RebuildSceneFaces();

    SetEditorMode(Menu);
    // Set to its end value by hand, as a single frame gives a slide no time to run.
    gEditorMenuBarSlide = 1.0f;
    gEditorMenuPage = MENU_PAGE{};
    gEditorMenuPage.cursor = 1;
    CreateEditorMenuBar(&gMenu, &gEditorMenuPage);
    kstest::DrawEditorTestFrame(true);
    Frame();
    Write("editor-view");
    const uint32_t fog = gEditorAssets.fogColour;
    const int fogR = int(fog >> 16 & 0xFF), fogG = int(fog >> 8 & 0xFF), fogB = int(fog & 0xFF);
    // Counts pixels whose three channel differences from the fog colour add up to more than 30.
    // Against fog (16, 32, 48), the pixel (30, 40, 60) differs by 14 + 8 + 12 = 34 and counts. A
    // third of the 640 by 250 area is 53333 pixels.
    const int track = Count(0, 150, 640, 400, [&](int r, int g, int b) {
        return std::abs(r - fogR) + std::abs(g - fogG) + std::abs(b - fogB) > 30;
    });
    EXPECT_GT(track, 640 * 250 / 3) << "the track and the room fill much of the view";
    EXPECT_GT(Count(40, 135, 200, 160, Orange), 20) << "the highlighted menu-bar row \"Objects\"";

    // The first picture has been read back, so the second one needs a frame of its own to draw
    // into.
    BeginRenderFrame(facade);
    gEditorMenuBarSlide = 0.0f;
    SetEditorMode(ModulePalette);
    gEditorPanelSlide = 1.0f;
    gEditorCategory = 5;
    gEditorModule = kModuleCategories[5].firstStyleDefault;
    // Position and target are equal, so the carousel rests on category 5, the one chosen above.
    gEditorPaletteScroll = gEditorPaletteScrollTarget = 5.0f;
    kstest::DrawEditorTestFrame(true);
    Frame();
    Write("editor-carousel");
    const EditorPanel p = EditorModePanel();
    const int cx = int(p.x + p.width / 2), cy = int(p.top + 0.53f * p.height);
    // A point near the panel's left edge, at the height of the previews, gives the background
    // colour for the comparison below.
    const std::array<int, 3> corner = At(int(p.x + 40), cy);
    const int model = Count(cx - 60, cy - 60, cx + 60, cy + 60, [&](int r, int g, int b) {
        return std::abs(r - corner[0]) + std::abs(g - corner[1]) + std::abs(b - corner[2]) > 40;
    });
    // The square around the middle is 120 by 120, or 14400 pixels, so about a seventh of it has to
    // differ from the background.
    EXPECT_GT(model, 2000) << "the middle preview shows its module";
}

// One suite for each back-end, so either can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(OpenGl, EditorViewReadBack, ::testing::Values(Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, EditorViewReadBack, ::testing::Values(Backend::Vulkan));

} // namespace
