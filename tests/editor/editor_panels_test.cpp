// The editor's panels: the variant line, the load list's window of rows, the
// object carousel with an empty search result, the export progress panel,
// the layout on a wide window, the menu-bar rows and the hint contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/editor_state_fixture.h"
#include "editor/editor_ui.h"
#include "editor/module_catalogue.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_services.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/render_fixture.h"
#include "render/renderer.h"

using namespace ks_editor;

namespace {

// Draws the editor's panels and checks the texts, values and boxes they produce. SetUp swaps
// gMenuServices for kRecordingServices, whose drawing callbacks append to gTexts, gValues and
// gBoxes in drawing order. A test sets the editor globals, calls Draw, which empties those lists
// and runs DrawEditorUi, and then looks up entries with Find or by index. Previews and the
// progress bar arrive as vertices in gFrameVertices instead; Draw does not empty that list, so a
// test that counts on it clears it first.
struct Text {
    float x, y;
    uint32_t colour;
    std::wstring text;
    uint32_t flags;
    float width;
};
struct Box {
    float x, y, w, h;
};
// At file scope because the service callbacks are lambdas without captures and can reach nothing
// local to a test.
std::vector<Text> gTexts;
// Values drawn with arrows. Here flags is 1 for the highlighted row and 0 for the others, not a
// set of text flags.
std::vector<Text> gValues;
std::vector<Box> gBoxes;

// Members are named in the order MENU_SERVICES declares them, as designated initialisers require;
// any left out would be zero.
const MENU_SERVICES kRecordingServices = {
    .GetFrontendCameraIndex = [] { return 0; },
    .MoveFrontendCamera = [](int) {},
    .UpdateFrontendCamera = [] {},
    .GetTextExtent =
        [](const wchar_t* text, float* width, float* height) -> int32_t {
            // On a null argument a failure value is returned and neither output is written.
            if (!text || !width || !height) return int32_t(0x80070057u);
            *width = 8.0f * float(std::wcslen(text));
            *height = 37.0f;
            return 0;
        },
    .DrawText = [](float x, float y, uint32_t colour, const wchar_t* text, uint32_t flags,
                   float width) { gTexts.push_back({x, y, colour, text, flags, width}); },
    .DrawValueWithArrows = [](bool highlighted, uint32_t colour, float x, float y, const wchar_t* text,
                              float width) { gValues.push_back({x, y, colour, text, highlighted ? 1u : 0u, width}); },
    .ResetTextDrawState = [] {},
    .DrawBox = [](int32_t, float x, float y, float w, float h, float, float) { gBoxes.push_back({x, y, w, h}); },
    .DrawProgramLogo = [](float, float, float, float) {},
};

class EditorPanels : public kstest::EditorStateTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so its saved state encloses
        // everything changed here.
        kstest::EditorStateTest::SetUp();
        kstest::ResetDrawGlobals();
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        // A frame is begun on the recording backend before any test draws.
        BeginRenderFrame(facade_);
        savedServices_ = gMenuServices;
        gMenuServices = kRecordingServices;
        gTexts.clear();
        gValues.clear();
        gBoxes.clear();
        savedDrafts_ = gEditorDraftLabels;
        gEditorMenuBarSlide = 0.0f;
        // The panel is fully in and the menu bar hidden, so panels stand at their final place
        // without running the animation.
        gEditorPanelSlide = 1.0f;
        gEditorStatus.clear();
        gEditorClock = 0.0f;
        CreateEditorMenuBarLabels();
    }
    void TearDown() override
    {
        // The services go back before the renderer is destroyed, so the recording callbacks do not
        // outlast the test.
        gMenuServices = savedServices_;
        gEditorDraftLabels = savedDrafts_;
        gTitlePublished = 0;
        DestroyRenderer(facade_);
        kstest::ResetDrawGlobals();
        kstest::EditorStateTest::TearDown();
    }
    static void CreateEditorMenuBarLabels()
    {
        const wchar_t* labels[8] = {L"Modules", L"Objects", L"Adjust", L"Save", L"New", L"Load", L"Export", L"Quit"};
        for (int i = 0; i < 8; ++i) std::wcscpy(gEditorMenuBarLabels[i], labels[i]);
    }
    void Draw()
    {
        gTexts.clear();
        gValues.clear();
        gBoxes.clear();
        DrawEditorUi(nullptr, nullptr);
    }
    // Returns the first exact match, or null when the text was not drawn. The pointer leads into
    // gTexts, so the next Draw makes it invalid.
    static const Text* Find(const std::wstring& text)
    {
        for (const Text& t : gTexts)
            if (t.text == text) return &t;
        return nullptr;
    }
    static bool Begins(const std::wstring& prefix)
    {
        return std::any_of(gTexts.begin(), gTexts.end(), [&](const Text& t) { return t.text.rfind(prefix, 0) == 0; });
    }

    RendererFacade facade_;
    MENU_SERVICES savedServices_;
    std::vector<std::wstring> savedDrafts_;
};

TEST_F(EditorPanels, VariantLabelPerKindOfChain)
{
    // The categories are found by their properties instead of fixed numbers: one style with
    // several variants, two styles with several variants each, and two styles where the second has
    // a single variant.
    int32_t oneStyle = -1, twoStyles = -1, twoStylesSingle = -1;
    for (int32_t c = 0; c < kModuleCategoryCount; ++c) {
        const ModuleCategory& k = kModuleCategories[c];
        const size_t n = CollectModuleVariants(k.firstStyleDefault).size();
        if (k.firstStyleDefault == k.secondStyleDefault && n >= 2 && oneStyle < 0) oneStyle = c;
        if (k.firstStyleDefault != k.secondStyleDefault && CollectModuleVariants(k.secondStyleDefault).size() >= 2 &&
            n >= 2 && twoStyles < 0)
            twoStyles = c;
        if (k.firstStyleDefault != k.secondStyleDefault && CollectModuleVariants(k.secondStyleDefault).size() == 1 &&
            twoStylesSingle < 0)
            twoStylesSingle = c;
    }
    ASSERT_GE(oneStyle, 0);
    ASSERT_GE(twoStyles, 0);
    ASSERT_GE(twoStylesSingle, 0);
    auto label = [](int32_t category, int32_t module) {
        gEditorCategory = category;
        gEditorModule = module;
        return FormatVariantLabel();
    };
    const std::vector<int32_t> a = CollectModuleVariants(kModuleCategories[oneStyle].firstStyleDefault);
    // The label counts from 1, so index 1 in the list reads "Variant 2".
    EXPECT_EQ(label(oneStyle, a[1]), L"Variant 2 / " + std::to_wstring(a.size()));
    const std::vector<int32_t> b = CollectModuleVariants(kModuleCategories[twoStyles].secondStyleDefault);
    EXPECT_EQ(label(twoStyles, b.back()),
              L"Variant " + std::to_wstring(b.size()) + L" / " + std::to_wstring(b.size()) + L"   Style 2 / 2");
    const std::vector<int32_t> c1 = CollectModuleVariants(kModuleCategories[twoStyles].firstStyleDefault);
    EXPECT_EQ(label(twoStyles, c1[0]), L"Variant 1 / " + std::to_wstring(c1.size()) + L"   Style 1 / 2");
    // With a single variant there is nothing to choose, so the variant part is left out and only
    // the style remains.
    EXPECT_EQ(label(twoStylesSingle, kModuleCategories[twoStylesSingle].secondStyleDefault), L"Style 2 / 2");
    // A module that is not in the list gets number 0, while the total still comes from the
    // category's list.
    EXPECT_EQ(label(oneStyle, 99999), L"Variant 0 / " + std::to_wstring(a.size())) << "a module of no list";

    // The status box shows it as its second line in mode 1.
    gEditorCategory = twoStylesSingle;
    gEditorModule = kModuleCategories[twoStylesSingle].secondStyleDefault;
    SetEditorMode(PlaceModules);
    Draw();
    const Text* line = Find(L"Style 2 / 2");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->y, 123.0f);
    ASSERT_FALSE(gBoxes.empty());
    // The first box drawn is the status box, tall enough here for its second line.
    EXPECT_EQ(gBoxes[0].h, 58.0f);
}

TEST_F(EditorPanels, LoadListShowsElevenRowsEndingAtTheSelection)
{
    gEditorDraftLabels.clear();
    for (int i = 0; i < 15; ++i) gEditorDraftLabels.push_back(L"Draft " + std::to_wstring(i));
    SetEditorMode(LoadDialog);
    // Eleven rows fit, and the window ends at the selection: 12 - 10 = 2, so it shows drafts 2 to
    // 12.
    gEditorDialogRow = 12;
    Draw();
    std::vector<const Text*> rows;
    for (const Text& t : gTexts)
        if (t.text.rfind(L"Draft ", 0) == 0) rows.push_back(&t);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows.front()->text, L"Draft 2");
    EXPECT_EQ(rows.back()->text, L"Draft 12");
    EXPECT_EQ(rows.back()->colour, kEditorHighlightColour);
    EXPECT_EQ(rows.front()->colour, kEditorRowColour);
    // Eleven rows have ten gaps, so 200 units mean 20 per row.
    EXPECT_FLOAT_EQ(rows.back()->y - rows.front()->y, 200.0f);

    // With an empty list the panel shows a message instead of rows, even though the dialog row is
    // 0.
    gEditorDraftLabels.clear();
    gEditorDialogRow = 0;
    Draw();
    EXPECT_NE(Find(L"No saved tracks"), nullptr);
}

TEST_F(EditorPanels, EmptySearchResultShowsNoMatchingObjects)
{
    gEditorSearchText = "no such object anywhere";
    // The lists are rebuilt only by this call; changing the search text alone leaves the old
    // matches in place.
    FilterEditorPalette();
    gEditorPaletteCategory = 2;
    SetEditorMode(ObjectPalette);
    // Entering the palette mode starts the panel at 0, so it is moved fully in after the switch,
    // not before.
    gEditorPanelSlide = 1.0f;
    // Emptied here because texts and boxes are recorded elsewhere, so any vertex found after Draw
    // would be a preview.
    gFrameVertices.clear();
    Draw();
    EXPECT_NE(Find(L"No matching objects"), nullptr);
    EXPECT_NE(Find(L"Models   0 / 0"), nullptr);
    EXPECT_EQ(Find(L"Static model"), nullptr);
    EXPECT_EQ(Find(L"Game object"), nullptr);
    EXPECT_TRUE(gFrameVertices.empty()) << "no previews";

    gEditorSearchText.clear();
    FilterEditorPalette();
    gEditorPaletteCategory = 3;
    // Row 1 is shown as 2, since the count starts from 1.
    gEditorPaletteRow = 1;
    // Set after the mode switch, which would clear it. An active search with no text shows only
    // the underscore.
    gEditorSearchActive = true;
    Draw();
    // The total is read from the filtered list, so the check holds whatever number of effects the
    // palette has.
    const std::wstring count = L"Effects   2 / " + std::to_wstring(gEditorPaletteLists[3].size()) + L"   Effect marker";
    EXPECT_NE(Find(count), nullptr);
    EXPECT_NE(Find(L"Game effect"), nullptr);
    const Text* search = Find(L"Search: _");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->colour, kEditorStatusColour);
    EXPECT_FALSE(gFrameVertices.empty()) << "the previews";
}

TEST_F(EditorPanels, ExportStageSixShowsWritingPickupsAtSeventyPercent)
{
    gEditorExportStage = 6;
    gEditorExportDone = false;
    SetEditorMode(ExportProgress);
    gFrameVertices.clear();
    Draw();
    const EditorPanel p = EditorModePanel();
    const Text* stage = Find(L"Writing pickups");
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->x, p.x + 24);
    EXPECT_EQ(stage->colour, kEditorRowColour);
    EXPECT_NE(Find(L"Preparing your track..."), nullptr);
    // Finds the right end of the progress bar: among the vertices within 10.5 units of the line at
    // p.top + 90, the largest x is kept. The bar starts at p.x + 24 and is 252 wide when full, so
    // 70 percent ends 176.4 units further right.
    float right = -1e9f;
    for (const DrawVertex& v : gFrameVertices)
        if (std::fabs(v.y - (p.top + 90)) <= 10.5f) right = std::max(right, v.x);
    EXPECT_NEAR(right, p.x + 24 + 0.7f * 252, 0.5f);

    gEditorExportDone = true;
    Draw();
    EXPECT_NE(Find(L"Export complete"), nullptr);
    EXPECT_NE(Find(L"Available in the track list"), nullptr);
    // Back to 0, so a later test does not start at stage 6.
    gEditorExportStage = 0;
}

TEST_F(EditorPanels, WideWindowMovesTheMenuBarWithTheVisibleEdge)
{
    struct Case {
        // left is the visible left edge. At a scale of 0.75 the window shows 640 / 0.75 = 853.3
        // units, so 106.7 more on each side and an edge at -106.7. At 1.2 the edge stays at 0.
        float aspect, left;
    } cases[] = {{1.0f, 0.0f}, {0.75f, -(640.0f / 0.75f - 640.0f) / 2.0f}, {1.2f, 0.0f}};
    for (const Case& c : cases) {
        gAspectScale = c.aspect;
        SetEditorMode(Menu);
        gEditorMenuBarSlide = 1.0f;
        // Row 2 is "Adjust", the entry expected in the highlight colour below.
        gEditorMenuPage.cursor = 2;
        Draw();
        const Text* adjust = Find(L"Adjust");
        ASSERT_NE(adjust, nullptr);
        EXPECT_NEAR(adjust->x, c.left + 44.0f, 0.01f) << c.aspect;
        EXPECT_EQ(adjust->colour, kEditorHighlightColour);
        EXPECT_EQ(Find(L"Modules")->colour, kEditorTextColour);

        SetEditorMode(NewDialog);
        Draw();
        const Text* first = Find(L"New empty track");
        ASSERT_NE(first, nullptr);
        // The dialog's left side is 210 units from the centre at 320, with the text 24 further in,
        // so x is 134 at every scale.
        EXPECT_NEAR(first->x, 320.0f - 210.0f + 24.0f, 0.01f) << "dialogs stay centred";

        SetEditorMode(ObjectPalette);
        Draw();
        ASSERT_FALSE(gBoxes.empty());
        EXPECT_NEAR(gBoxes[0].x, c.left + 24.0f, 0.01f);
        // The box spans the visible width less 24 on each side. At 0.75 that is 640 + 213.3 - 48 =
        // 805.3.
        EXPECT_NEAR(gBoxes[0].w, 640.0f - 2 * c.left - 48.0f, 0.01f);
    }
    // Half way in, the bar is 118 units further left.
    gAspectScale = 1.0f;
    SetEditorMode(Menu);
    gEditorMenuBarSlide = 0.5f;
    Draw();
    // From its resting x of 44 the label has moved to -74.
    EXPECT_NEAR(Find(L"Modules")->x, 44.0f - 118.0f, 0.01f);
}

TEST_F(EditorPanels, HintContextPerMode)
{
    // Selects the first listed palette entry with this live type by setting its category and row.
    // If there is none, the previous selection stays.
    auto select = [](int32_t liveType) {
        for (int32_t c = 0; c < kObjectPaletteCategories; ++c)
            for (size_t r = 0; r < gEditorPaletteLists[c].size(); ++r)
                if (gEditorPalette[size_t(gEditorPaletteLists[c][r])].liveType == liveType) {
                    gEditorPaletteCategory = c;
                    gEditorPaletteRow = int32_t(r);
                    return;
                }
    };
    // When placing objects, live types 30 and 50 give context 9 with or without vertical rotation,
    // while -1 gives 7, or 8 when rotation is vertical. The save dialog gives 5 while a name is
    // typed and 3 otherwise.
    struct Case {
        int32_t mode;
        int32_t liveType;
        bool vertical, nameEdit;
        int32_t context;
    } cases[] = {
        {Menu, 0, false, false, 0},           {PlaceModules, 0, false, false, 2},
        {ModulePalette, 0, false, false, 1},  {PlaceObjects, 30, false, false, 9},
        {PlaceObjects, 50, true, false, 9},   {PlaceObjects, -1, false, false, 7},
        {PlaceObjects, -1, true, false, 8},   {ObjectPalette, 0, false, false, 6},
        {TrackSettings, 0, false, false, 4},  {SaveDialog, 0, false, true, 5},
        {SaveDialog, 0, false, false, 3},     {LoadDialog, 0, false, false, 3},
        {NewDialog, 0, false, false, 3},      {ExportProgress, 0, false, false, 3},
        {LeaveDialog, 0, false, false, 3},    {ReplaceDialog, 0, false, false, 3},
    };
    for (const Case& c : cases) {
        // The switch clears the name edit flag, so the case's own flags are set after it.
        SetEditorMode(c.mode);
        select(c.liveType);
        gEditorRotateVertical = c.vertical;
        gEditorNameEditActive = c.nameEdit;
        EXPECT_EQ(EditorHintContext(), c.context) << "mode " << c.mode << " live type " << c.liveType;
    }
    // Variant and style hints only where modules are chosen.
    int32_t both = -1;
    // Needs two styles and at least two variants in the first one, so both kinds of hint have
    // something to offer and only the mode decides.
    for (int32_t k = 0; k < kModuleCategoryCount && both < 0; ++k)
        if (kModuleCategories[k].firstStyleDefault != kModuleCategories[k].secondStyleDefault &&
            CollectModuleVariants(kModuleCategories[k].firstStyleDefault).size() >= 2)
            both = k;
    ASSERT_GE(both, 0);
    gEditorCategory = both;
    gEditorModule = kModuleCategories[both].firstStyleDefault;
    for (int32_t mode : {PlaceModules, ModulePalette, ObjectPalette, Menu, PlaceObjects, TrackSettings}) {
        SetEditorMode(mode);
        const bool modules = mode == PlaceModules || mode == ModulePalette || mode == ObjectPalette;
        EXPECT_EQ(EditorVariantsAvailable(), modules) << mode;
        EXPECT_EQ(EditorStylesAvailable(), modules) << mode;
    }
}

TEST_F(EditorPanels, TitleSettingsRowsAndStatusLine)
{
    SetEditorMode(TrackSettings);
    gEditorTrack.width = 21;
    // Row 1 is "Height", so its label and the second recorded value must be the highlighted ones.
    gEditorDialogRow = 1;
    gEditorStatus = L"Track name is empty.";
    Draw();
    EXPECT_EQ(std::wstring(gPublishedTitle), L"Track Settings");
    EXPECT_EQ(gTitlePublished, 1);
    // Four rows draw a value with arrows; "Back" is drawn as text only.
    ASSERT_EQ(gValues.size(), 4u);
    EXPECT_EQ(gValues[0].text, L"21");
    EXPECT_EQ(gValues[0].flags, 0u);
    EXPECT_EQ(gValues[1].flags, 1u) << "arrows on the highlighted row";
    EXPECT_EQ(gValues[2].text, L"Move");
    EXPECT_EQ(Find(L"Height")->colour, kEditorHighlightColour);
    EXPECT_EQ(Find(L"Width")->colour, kEditorRowColour);
    EXPECT_EQ(Find(L"Back")->colour, kEditorTextColour);
    const Text* status = Find(L"Track name is empty.");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->colour, kEditorStatusColour);
    // Only the bit 8 is tested, so other flags on the same text do not matter.
    for (const wchar_t* text : {L"Width", L"Shift vertical", L"Back", L"Track name is empty."})
        EXPECT_TRUE(Find(text)->flags & 8u) << "fitted";

    // Leaving the settings mode changes the published title back to the general one.
    SetEditorMode(PlaceObjects);
    Draw();
    EXPECT_EQ(std::wstring(gPublishedTitle), L"Track Editor");
}

TEST_F(EditorPanels, MenuBarRowsAreTheEightLabels)
{
    // Set to 0 before the copy is made, so the state put back at the end has no rows either.
    gMenu.rowCount = 0;
    MENU_STATE saved = gMenu;
    InitMenu(gMenu);
    CreateEditorMenuBar(&gMenu, &gEditorMenuPage);
    // Stops the test on a wrong count, because the loop below follows eight row pointers.
    ASSERT_EQ(gMenu.rowCount, 8);
    EXPECT_EQ(std::wstring(gEditorMenuBarLabels[0]), L"Modules");
    EXPECT_EQ(std::wstring(gEditorMenuBarLabels[7]), L"Quit");
    // Both low bits must be set, which is why the masked value is compared with 3 and not just
    // tested for non-zero.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gMenu.rows[i]->flags & 3u, 3u);
    gMenu = saved;
}

} // namespace
