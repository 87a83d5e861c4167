// The menu prompt bar: its layout measured with a fixed-width label measure,
// the slide over a race, and the bar drawn on the recording renderer with
// the fixture atlases (which family's glyphs, where, and when nothing is drawn).
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "app/prompt_fixture.h"

namespace {

int32_t PageInput(MENU_STATE*, int32_t) { return 1; }
int32_t Handled(MENU_STATE*, MENU_PAGE*, MENU_ROW*) { return 1; }

// Labels 10 units per character, 20 high.
std::vector<PROMPT_MEASURE> FixedWidth(const std::vector<MenuPrompt>& prompts) {
    std::vector<PROMPT_MEASURE> sizes;
    for (const MenuPrompt& p : prompts) sizes.push_back({10.0f * float(std::wcslen(p.label)), 20.0f});
    return sizes;
}

PROMPT_BAR_LAYOUT Layout(const std::vector<MenuPrompt>& prompts, float aspect = 1.0f, bool narrow = false,
                         bool race = false, float shown = 0.0f) {
    return LayoutPromptBar(prompts, FixedWidth(prompts), aspect, narrow, race, shown);
}

const std::vector<MenuPrompt> kTwo = {{2, L"Scroll"}, {0, L"Select"}};   // items 106 and 106 wide

TEST(PromptBarLayout, OneRowIsRightAlignedAboveTheBottomMargin) {
    const PROMPT_BAR_LAYOUT layout = Layout(kTwo);
    EXPECT_EQ(layout.rows, 1);
    EXPECT_FLOAT_EQ(layout.widestRow, 212.0f);
    EXPECT_FLOAT_EQ(layout.top, 436.0f);   // 480 - 14 - 30
    ASSERT_EQ(layout.items.size(), 2u);
    EXPECT_FLOAT_EQ(layout.items[0].cellX, 624.0f - 212.0f);
    EXPECT_FLOAT_EQ(layout.items[0].labelX, 624.0f - 212.0f + 30.0f);
    EXPECT_FLOAT_EQ(layout.items[0].labelY, 436.0f + 4.0f);   // centred in 28
    EXPECT_FLOAT_EQ(layout.items[1].cellX, 624.0f - 106.0f);
    EXPECT_FLOAT_EQ(layout.panelX, 624.0f - 212.0f - 8.0f);
    EXPECT_FLOAT_EQ(layout.panelY, 432.0f);
    EXPECT_FLOAT_EQ(layout.panelWidth, 224.0f);
    EXPECT_FLOAT_EQ(layout.panelHeight, 38.0f);
}

TEST(PromptBarLayout, WrappedRowsSitThirtyHigherAndThePanelGrowsUpward) {
    // Seven items of 106: five fill 530 of the 600 limit, the sixth starts a row.
    std::vector<MenuPrompt> many(7, MenuPrompt{0, L"Select"});
    const PROMPT_BAR_LAYOUT one = Layout(kTwo), two = Layout(many);
    EXPECT_EQ(two.rows, 2);
    EXPECT_FLOAT_EQ(two.widestRow, 530.0f);
    EXPECT_FLOAT_EQ(two.top, one.top - 30.0f);
    EXPECT_FLOAT_EQ(two.items[0].rowTop, one.top - 30.0f);
    EXPECT_FLOAT_EQ(two.items[5].rowTop, one.top);
    EXPECT_EQ(two.items[5].row, 1);
    EXPECT_FLOAT_EQ(two.items[5].cellX, 624.0f - 212.0f);   // each row right-aligned on its own
    EXPECT_FLOAT_EQ(two.panelY + two.panelHeight, one.panelY + one.panelHeight);
    EXPECT_FLOAT_EQ(two.panelHeight, 68.0f);
    // The narrow waiting room holds two items a row; one item wider than the
    // limit still gets a row of its own.
    EXPECT_EQ(Layout(many, 1.0f, true).rows, 4);
    EXPECT_EQ(Layout({{0, L"A label far wider than two hundred and twenty"}}, 1.0f, true).rows, 1);
}

TEST(PromptBarLayout, MarginsFollowTheAspect) {
    struct Case {
        float aspect, right, bottom;
    } const cases[] = {
        {1.0f, 624.0f, 466.0f},
        {0.75f, 640.0f / 0.75f / 2.0f - 320.0f + 624.0f, 466.0f},   // 16:9: the canvas widens by 106.7 a side
        {1.3333334f / 1.25f, 624.0f, 480.0f * 1.3333334f / 1.25f / 2.0f - 240.0f + 466.0f},   // 5:4: taller
    };
    for (const Case& c : cases) {
        const PROMPT_BAR_LAYOUT layout = Layout(kTwo, c.aspect);
        EXPECT_FLOAT_EQ(layout.right, c.right) << c.aspect;
        EXPECT_FLOAT_EQ(layout.bottom, c.bottom) << c.aspect;
        EXPECT_FLOAT_EQ(layout.items[1].cellX, c.right - 106.0f) << c.aspect;
    }
    // 16:9 leaves room for the full 600 before wrapping; 4:3 too.
    std::vector<MenuPrompt> six(6, MenuPrompt{0, L"Next"});   // 86 each: 516
    EXPECT_EQ(Layout(six, 0.75f).rows, 1);
    EXPECT_EQ(Layout(six, 1.0f).rows, 1);
}

TEST(PromptBarLayout, OverARaceTheBarSlidesBelowTheScreen) {
    const float in = Layout(kTwo, 1.0f, false, true, 1.0f).top;
    EXPECT_FLOAT_EQ(in, 436.0f);
    EXPECT_FLOAT_EQ(Layout(kTwo, 1.0f, false, true, 0.0f).top, 436.0f + 54.0f);   // 30 rows + 24: out of view
    EXPECT_FLOAT_EQ(Layout(kTwo, 1.0f, false, true, 0.5f).top, 436.0f + 27.0f);   // smooth step at the half
    EXPECT_FLOAT_EQ(Layout(kTwo, 1.0f, false, false, 0.0f).top, 436.0f);          // the frontend never slides
}

TEST(PromptBarSlide, FullyInAfterTwoTenthsOfFrameTime) {
    float shown = 0.0f;
    for (int frame = 0; frame < 4; ++frame) shown = AdvancePromptSlide(shown, true, 0.05f, false);
    EXPECT_EQ(shown, 1.0f);
    EXPECT_EQ(AdvancePromptSlide(shown, true, 0.05f, false), 1.0f);
    EXPECT_EQ(AdvancePromptSlide(shown, true, 0.05f, true), 0.75f);
    EXPECT_EQ(AdvancePromptSlide(0.1f, true, 0.05f, true), 0.0f);
    EXPECT_EQ(AdvancePromptSlide(0.5f, true, -1.0f, false), 0.5f);   // a negative step does not move it
    EXPECT_EQ(AdvancePromptSlide(0.5f, false, 0.05f, false), 0.0f);
}

class PromptBarDraw : public kstest::PromptFrameTest {
protected:
    void SetUp() override {
        PromptFrameTest::SetUp();
        LoadFixtureAtlases();
        for (MENU_ROW& row : rows_) row = MENU_ROW{};
        rows_[0].handlers[MENU_HANDLER_SELECT] = Handled;
        page_ = MENU_PAGE{};
        page_.titleText = L"Options";
        page_.input = PageInput;   // [Scroll, Select, Back]
        for (int i = 0; i < 3; ++i) gMenu.rows[i] = &rows_[i];
        gMenu.rowCount = 3;
        gMenu.currentPage = gMenu.requestedPage = &page_;
        gMenu.slideState = MENU_SLIDE_REST;
    }
    void Frame(bool race) {
        gFrameVertices.clear();
        gFrameBatches.clear();
        menutest::gFake = menutest::FAKE_MENU_WORLD{};
        DrawMenuPromptBar(&gMenu, race);
    }
    float PanelY() const { return menutest::gFake.boxes.empty() ? -1.0f : menutest::gFake.boxes[0].y; }

public:
    MENU_PAGE page_{};
    MENU_ROW rows_[3]{};
};

TEST_F(PromptBarDraw, GlyphsLabelsAndPanelInTheFrontend) {
    Frame(false);
    ASSERT_EQ(menutest::gFake.boxes.size(), 1u);
    const menutest::DRAWN_BOX& box = menutest::gFake.boxes[0];
    EXPECT_EQ(box.style, 0);
    EXPECT_EQ(box.u, 34.0f);
    EXPECT_EQ(box.y, 432.0f);   // shown at once: no slide
    EXPECT_EQ(DrawnIconNames(), (std::vector<std::string>{"keyboard_arrows_vertical", "keyboard_enter", "keyboard_escape"}));
    const auto icons = DrawnIcons();
    ASSERT_EQ(menutest::gFake.texts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Each glyph 24 high, its width by its shape, centred in the 24-wide
        // cell 30 left of its label; every label white.
        const menutest::DRAWN_TEXT& text = menutest::gFake.texts[i];
        EXPECT_FLOAT_EQ(icons[i].y, 438.0f);
        EXPECT_FLOAT_EQ(icons[i].h, 24.0f);
        EXPECT_FLOAT_EQ(icons[i].x + icons[i].w / 2.0f, text.x - 30.0f + 12.0f) << i;
        EXPECT_EQ(text.colour, 0xFFFFFFFFu);
    }
    EXPECT_FLOAT_EQ(icons[1].w, 48.0f);   // the 64 x 32 enter key
    EXPECT_EQ(menutest::gFake.texts[0].text, L"Scroll");
    EXPECT_FLOAT_EQ(menutest::gFake.texts[2].x + 8.0f * 4.0f + 16.0f, 624.0f);   // "Back" ends the row 16 from the edge
    EXPECT_EQ(font_.scaleX, 1.0f);   // the text scale is put back
    EXPECT_EQ(gDrawState.texture, nullptr);
}

TEST_F(PromptBarDraw, OverARaceItSlidesInAndOutWithThePage) {
    gRaceFrameDt = 0.05f;
    std::vector<float> ys;
    for (int frame = 0; frame < 5; ++frame) {
        Frame(true);
        ys.push_back(PanelY());
    }
    EXPECT_GT(ys[0], ys[1]);
    EXPECT_GT(ys[2], ys[3]);
    EXPECT_EQ(ys[3], 432.0f);   // fully in after 0.2 s
    EXPECT_EQ(ys[4], 432.0f);
    gMenu.slideState = MENU_SLIDE_OUT;   // the page leaves with nothing requested
    gMenu.requestedPage = nullptr;
    for (int frame = 0; frame < 4; ++frame) Frame(true);
    EXPECT_EQ(gPromptBarShown, 0.0f);
    EXPECT_EQ(PanelY(), 432.0f + 54.0f);
    // A page switch (another page requested) does not slide it out.
    gMenu.requestedPage = &page_;
    Frame(true);
    EXPECT_EQ(gPromptBarShown, 0.25f);
}

TEST_F(PromptBarDraw, ChampionshipResultsShowContinueUntilTheTallyEnds) {
    static bool tallyDone = false;
    gMenuPromptSources.IsRaceEndTallyFinished = [] { return tallyDone; };
    gMenu.currentPage = gMenu.requestedPage = nullptr;
    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    gChampionship.raceEndState = 4;
    gRaceFrameDt = 0.1f;
    Frame(true);
    Frame(true);
    ASSERT_EQ(menutest::gFake.texts.size(), 1u);
    EXPECT_EQ(menutest::gFake.texts[0].text, L"Continue");
    EXPECT_EQ(DrawnIconNames(), (std::vector<std::string>{"keyboard_enter"}));
    EXPECT_EQ(gPromptBarShown, 1.0f);
    tallyDone = true;
    Frame(true);
    EXPECT_EQ(gPromptBarShown, 0.5f);
    tallyDone = false;
    // Another race end state, or the frontend: no results bar without a page.
    gChampionship.raceEndState = 3;
    Frame(true);
    EXPECT_TRUE(menutest::gFake.boxes.empty());
    EXPECT_EQ(gPromptBarShown, 0.0f);
}

TEST_F(PromptBarDraw, TheFamilyComesFromTheStyleTheDeviceOrSplitScreen) {
    struct Case {
        const char* what;
        int32_t style, detected, rebind;
        bool split;
        std::vector<std::string> icons;
    } const cases[] = {
        {"keyboard in use", 0, PROMPT_KEYBOARD, -1, false,
         {"keyboard_arrows_vertical", "keyboard_enter", "keyboard_escape"}},
        {"PlayStation style forced over the keyboard", 3, PROMPT_KEYBOARD, -1, false,
         {"playstation_dpad_vertical", "playstation_button_cross", "playstation_button_circle"}},
        {"Steam Deck in use", 0, PROMPT_STEAM_DECK, -1, false,
         {"steamdeck_dpad_vertical", "steamdeck_button_a", "steamdeck_button_b"}},
        {"split screen: player 1's keyboard, style ignored", 3, PROMPT_XBOX, -1, true,
         {"keyboard_arrows_vertical", "keyboard_enter", "keyboard_escape"}},
        {"capture, automatic style, pad in use", 0, PROMPT_XBOX, 2, false, {"keyboard_escape"}},
        {"capture, forced style", 2, PROMPT_KEYBOARD, 2, false, {"xbox_button_color_b"}},
    };
    for (const Case& c : cases) {
        gPromptStyle = c.style;
        gDetectedPromptFamily = c.detected;
        gRebindAction = c.rebind;
        ResetSplitSession();
        if (c.split) {
            gSplitSetupActive = true;
            gSplitPlayerCount = 2;
            gSplitDeviceIds[0] = 0;   // the keyboard
            gSplitDeviceIds[1] = 7;
        }
        Frame(false);
        EXPECT_EQ(DrawnIconNames(), c.icons) << c.what;
    }
}

TEST_F(PromptBarDraw, NothingIsDrawnWithoutAFontAPageOrForOwnPrompts) {
    gPromptBarShown = 0.5f;
    struct Case {
        const char* what;
        std::function<void(PromptBarDraw&)> setup;
    } const cases[] = {
        {"no font", [](PromptBarDraw&) { gMenuFont = nullptr; }},
        {"no page", [](PromptBarDraw&) { gMenu.currentPage = nullptr; }},
        {"the old page is gone", [](PromptBarDraw&) { gMenu.slideState = MENU_SLIDE_OPEN; }},
        {"split-screen set-up", [](PromptBarDraw& t) { gMenuPromptSources.splitSetupPage = &t.page_; }},
        {"editor menu", [](PromptBarDraw& t) { gMenuPromptSources.editorMenuPage = &t.page_; }},
        {"splash page", [](PromptBarDraw& t) { gMenuPromptSources.splashPage = &t.page_; }},
    };
    for (const Case& c : cases) {
        gMenuFont = &font_;
        gMenu.currentPage = &page_;
        gMenu.slideState = MENU_SLIDE_REST;
        gMenuPromptSources = MENU_PROMPT_SOURCES{};
        gPromptBarShown = 0.5f;
        c.setup(*this);
        Frame(true);
        EXPECT_TRUE(menutest::gFake.boxes.empty()) << c.what;
        EXPECT_TRUE(DrawnIcons().empty()) << c.what;
        if (std::string(c.what) != "splash page") {
            EXPECT_EQ(gPromptBarShown, 0.0f) << c.what;
        }
    }
}

} // namespace
