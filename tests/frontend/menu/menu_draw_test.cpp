// Drawing a page: the frame box, the row labels in their colours, the standard
// value draws and the value slider.
#include "frontend/menu/menu_fixture.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "scene/texture_pages.h"

namespace {

using menutest::CreateFromRows;
using menutest::DRAWN_TEXT;
using menutest::gFake;
using menutest::gRowCount;
using menutest::gRows;
using menutest::gValueWidth;
using menutest::LiteralRow;

// Runs the menu's drawing code on small pages and compares what the fakes recorded with positions,
// colours and strings worked out by hand. A test fills gRows and gRowCount, CreateFromRows hands
// them to the menu when the page opens, and the draws land in gFake or, for the slider, in
// gFrameVertices. The expected numbers rest on 8 px a character, a page at (100, 150) and rows 20
// px apart. Recordings pile up from frame to frame, so they are cleared just before the frame or
// call under test. gOrder is filled by the callbacks of the order test.
std::vector<std::string> gOrder;

// A value row: its label is a text, its datum the value.
MENU_ROW ValueRow(int32_t textId, const wchar_t* label, uint32_t flags, MENU_ROW_DRAW draw, void* data) {
    // The label goes through the text table because a literal label would occupy data, which here
    // holds the value. The table keeps the pointer itself, so the label must outlive the row.
    gTextTable[textId] = label;
    MENU_ROW row{};
    row.textId = textId;
    row.flags = flags;
    row.draw = draw;
    row.data = data;
    return row;
}

class MenuDraw : public menutest::MenuTest {
protected:
    void SetUp() override {
        // The base must run first: it saves the text table before the entries below are
        // overwritten, and empties gRows.
        MenuTest::SetUp();
        gOrder.clear();
        gTextTable[74] = L"On";
        gTextTable[75] = L"Off";
        gTextTable[76] = L"Yes";
        gTextTable[77] = L"No";
        page.title = MENU_NO_TITLE;
        page.create = CreateFromRows;
        page.x = 100.0f;
        page.y = 150.0f;
    }
    // Opens the page and draws one frame at rest; the draws of that frame.
    void DrawAtRest() {
        ShowMenu(&page);
        SettleMenu();
        // A failed ASSERT leaves this helper but not the calling test, so callers still check the
        // recorded counts before they index into them.
        ASSERT_EQ(gMenu.currentPage, &page);
        gFake.texts.clear();
        gFake.values.clear();
        gFake.boxes.clear();
        Frame();
    }
    // GoogleTest builds a new fixture object for each test, so changes to the flags, cursor or
    // callbacks of this page do not reach the next one.
    MENU_PAGE page{};
};

TEST_F(MenuDraw, TheFrameBoxSurroundsTheRows) {
    gRows[0] = LiteralRow(L"Twelve chars", 3);
    gRows[1] = LiteralRow(L"Two", 3);
    gRowCount = 2;
    DrawAtRest();
    ASSERT_EQ(gFake.boxes.size(), 1u);
    const menutest::DRAWN_BOX& box = gFake.boxes[0];
    // The longest label, 12 characters, is 96 px wide. The frame starts 20 px left of the rows and
    // 5 px above them, and is 40 px wider and 20 px taller than the content, whose two rows take
    // 38 px.
    EXPECT_EQ(std::make_tuple(box.style, box.x, box.y, box.w, box.h, box.u, box.v),
              std::make_tuple(0, 80.0f, 145.0f, 96.0f + 40.0f, 38.0f + 20.0f, 34.0f, 0.0f));

    page.flags = PAGE_NO_FRAME;
    DrawAtRest();
    EXPECT_TRUE(gFake.boxes.empty());
    // The frame is allowed again, so the empty result below can come only from the page having no
    // rows.
    page.flags = 0;
    gRowCount = 0;  // nothing to frame
    DrawAtRest();
    EXPECT_TRUE(gFake.boxes.empty());
}

TEST_F(MenuDraw, LabelColoursFollowTheRowFlagsAndTheCursor) {
    struct Case {
        uint32_t flags;
        uint32_t colour;
    };
    // Row 2 is the cursor row; the row flags decide the rest.
    const Case cases[] = {
        {3, MENU_COLOUR_TEXT},
        {1, MENU_COLOUR_DISABLED},
        {3, MENU_COLOUR_HIGHLIGHT},
        {0, MENU_COLOUR_DISABLED},
    };
    for (int i = 0; i < 4; i++) gRows[i] = LiteralRow(L"Row", cases[i].flags);
    gRowCount = 4;
    // Row 2 carries the same flags as row 0, so their different colours come from the cursor
    // alone.
    page.cursor = 2;
    DrawAtRest();
    ASSERT_EQ(gFake.texts.size(), 4u);
    for (int i = 0; i < 4; i++) {
        const DRAWN_TEXT& t = gFake.texts[i];
        EXPECT_EQ(t.colour, cases[i].colour) << i;
        EXPECT_EQ(t.x, 100.0f) << i;
        EXPECT_EQ(t.y, 150.0f + 20.0f * i) << i;
        EXPECT_EQ(t.flags, uint32_t(TEXT_FIT)) << i;
        // "Row" is three characters, so the label column is 24 px wide, and that width is the
        // limit given to the text draw.
        EXPECT_EQ(t.maxWidth, 24.0f) << i;
    }
    // A highlighted disabled row (the cursor on it before the input pass moves it).
    gRows[0] = LiteralRow(L"Row", ROW_SELECTABLE);
    gRows[1] = LiteralRow(L"Row", 0);
    gRowCount = 2;
    page.cursor = 1;
    ShowMenu(&page);
    gMenu.currentPage = nullptr;  // opens at once
    gFake.texts.clear();
    // Opening and drawing are called directly because a whole frame through UpdateMenu would also
    // run the input pass, which takes the cursor off row 1.
    OpenRequestedMenuPage(gMenu);
    DrawMenuRows(gMenu);
    ASSERT_EQ(gFake.texts.size(), 2u);
    EXPECT_EQ(gFake.texts[1].colour, MENU_COLOUR_DISABLED_HIGHLIGHT);
}

TEST_F(MenuDraw, LabelsComeFromTheTextTableOrTheLiteral) {
    gTextTable[33] = L"Quit";
    gRows[0].textId = 33;
    gRows[0].flags = 3;
    gRows[1] = LiteralRow(L"Extras", 3);
    gRows[2].flags = 3;  // no text id and no literal: drawn only by its callback
    gRows[3].textId = 500;  // a text that is not loaded
    gTextTable[500] = nullptr;    gRows[3].flags = 3;
    gRowCount = 4;
    DrawAtRest();
    // Four rows give two draws: a row without a label is skipped, not drawn as an empty string.
    // From here on an index into texts is not a row index.
    ASSERT_EQ(gFake.texts.size(), 2u);
    EXPECT_EQ(gFake.texts[0].text, L"Quit");
    EXPECT_EQ(gFake.texts[1].text, L"Extras");
}

TEST_F(MenuDraw, APrefixLabelShowsItsPrefixInYellowUnlessHighlighted) {
    const uint32_t prefixed = ROW_SELECTABLE | ROW_ENABLED | ROW_LABEL_PREFIX;
    gRows[0] = LiteralRow(L"Car: Bruiser", prefixed);
    gRows[1] = LiteralRow(L"Car: Bruiser", prefixed);
    gRows[2] = LiteralRow(L"No colon here", prefixed);
    gRows[3] = LiteralRow(L"Car: Greyed", ROW_SELECTABLE | ROW_LABEL_PREFIX);
    gRowCount = 4;
    page.cursor = 1;
    DrawAtRest();
    const float labelWidth = gMenu.labelWidth;  // "No colon here": 104
    ASSERT_EQ(labelWidth, 104.0f);
    std::vector<std::tuple<std::wstring, float, uint32_t, float>> drawn;
    for (const DRAWN_TEXT& t : gFake.texts) drawn.emplace_back(t.text, t.x, t.colour, t.maxWidth);
    // Four rows give five draws, since just the first is split. "Car:" is 4 characters or 32 px,
    // so the rest starts at 132 and has 104 - 32 = 72 px left; the space after the colon belongs
    // to the second part. The highlighted row, the disabled row and the one without a colon stay
    // whole.
    const std::vector<std::tuple<std::wstring, float, uint32_t, float>> expected = {
        {L"Car:", 100.0f, MENU_COLOUR_VALUE, 104.0f},
        {L" Bruiser", 132.0f, MENU_COLOUR_TEXT, 72.0f},
        {L"Car: Bruiser", 100.0f, MENU_COLOUR_HIGHLIGHT, 104.0f},
        {L"No colon here", 100.0f, MENU_COLOUR_TEXT, 104.0f},
        {L"Car: Greyed", 100.0f, MENU_COLOUR_DISABLED, 104.0f},
    };
    EXPECT_EQ(drawn, expected);
}

TEST_F(MenuDraw, PageAndRowCallbacksDrawBeforeTheLabels) {
    gRows[0] = LiteralRow(L"Row", 3);
    // Row and page callbacks are plain function pointers, so the lambdas capture nothing and
    // report through the globals gOrder and gFake.
    gRows[0].draw = [](MENU_STATE*, MENU_PAGE*, MENU_ROW*, int32_t index) {
        gOrder.push_back("row " + std::to_string(index) + " after " + std::to_string(gFake.textStateResets) + " resets");
    };
    gRowCount = 1;
    page.draw = [](MENU_STATE*, MENU_PAGE*) {
        gOrder.push_back("page after " + std::to_string(gFake.textStateResets) + " resets");
    };
    ShowMenu(&page);
    Frame();
    // The opening frame has already reset the text state and called both callbacks, so the counts
    // start afresh before the single direct draw.
    gFake.textStateResets = 0;
    gFake.texts.clear();
    gOrder.clear();
    DrawMenuRows(gMenu);
    // Both callbacks see a count of 1 and the total is 2, so one reset comes before the page
    // callback and the other after the row callback. A callback that changes the text state
    // therefore has a reset behind it.
    EXPECT_EQ(gOrder, (std::vector<std::string>{"page after 1 resets", "row 0 after 1 resets"}));
    EXPECT_EQ(gFake.textStateResets, 2);
    EXPECT_EQ(gFake.texts.size(), 1u);

    // A page that draws itself: its own draw only.
    page.flags = PAGE_CUSTOM;
    gOrder.clear();
    gFake.texts.clear();
    DrawMenuRows(gMenu);
    EXPECT_EQ(gOrder.size(), 1u);
    EXPECT_TRUE(gFake.texts.empty());
}

TEST_F(MenuDraw, ToggleValuesDrawAtTheValueColumnWithArrowsWhenHighlighted) {
    // gRows keeps these addresses after the test has returned, until the next SetUp clears it,
    // hence the static storage.
    static int32_t on = 1, off = 0;
    gRows[0] = ValueRow(60, L"Music", 3, DrawToggleOnOffRow, &on);
    gRows[1] = ValueRow(61, L"Sound", 3, DrawToggleOnOffRow, &off);
    gRows[2] = ValueRow(62, L"Mirror", 1, DrawToggleYesNoRow, &on);  // disabled
    gRows[3] = ValueRow(63, L"Reverse", 3, DrawToggleYesNoRow, &off);
    gRowCount = 4;
    gValueWidth = 40.0f;
    page.cursor = 1;
    DrawAtRest();
    // Labels 56 px wide ("Reverse"): values at 100 + 56 + 32.
    ASSERT_EQ(gFake.values.size(), 4u);
    // A highlighted value keeps the plain text colour, unlike a highlighted label: the highlight
    // is passed on as a separate flag. A disabled row does grey its value.
    const std::vector<std::tuple<std::wstring, bool, uint32_t, float, float>> expected = {
        {L"On", false, MENU_COLOUR_TEXT, 188.0f, 150.0f},
        {L"Off", true, MENU_COLOUR_TEXT, 188.0f, 170.0f},
        {L"Yes", false, MENU_COLOUR_DISABLED, 188.0f, 190.0f},
        {L"No", false, MENU_COLOUR_TEXT, 188.0f, 210.0f},
    };
    for (size_t i = 0; i < expected.size(); i++) {
        const menutest::DRAWN_VALUE& v = gFake.values[i];
        EXPECT_EQ(std::make_tuple(v.text, v.highlighted, v.colour, v.x, v.y), expected[i]) << i;
        EXPECT_EQ(v.maxWidth, 40.0f);
    }
}

TEST_F(MenuDraw, NumberValuesAsNumbersOrSlidersWithPercentages) {
    struct Case {
        MENU_ROW_DRAW draw;
        int32_t value, min, max, slider;
        bool highlighted;
        std::vector<std::tuple<std::wstring, float, uint32_t>> texts;  // text, x, flags
    };
    // DrawRangePercentRow shows the place within the range: 30 in 10..50 is 20 of 40, so 50%, and
    // 13 is 7.5%, cut to 7%. DrawPercentValueRow shows the value itself, 30%. With slider 0 both
    // print a bare number at 188; with slider 1 the text moves 52 px right to 240 to make room.
    // When highlighted, the right arrow joins the number's string and the left arrow is a draw of
    // its own, right-aligned at 188.
    const Case cases[] = {
        {DrawRangePercentRow, 7, 0, 10, 0, false, {{L"7", 188.0f, TEXT_FIT}}},
        {DrawRangePercentRow, 30, 10, 50, 1, false, {{L"50%", 240.0f, TEXT_FIT}}},
        {DrawRangePercentRow, 13, 10, 50, 1, false, {{L"7%", 240.0f, TEXT_FIT}}},  // truncated
        {DrawPercentValueRow, 30, 10, 50, 1, false, {{L"30%", 240.0f, TEXT_FIT}}},
        {DrawRangePercentRow, 4, 4, 4, 1, false, {{L"0%", 240.0f, TEXT_FIT}}},  // an empty range
        {DrawRangePercentRow, 30, 10, 50, 1, true,
         {{L"50% \u2192", 240.0f, TEXT_FIT}, {L"\u2190 ", 188.0f, TEXT_RIGHT}}},
        {DrawPercentValueRow, -3, -5, 5, 0, true,
         {{L"-3 \u2192", 188.0f, TEXT_FIT}, {L"\u2190 ", 188.0f, TEXT_RIGHT}}},
    };
    for (const Case& c : cases) {
        int32_t value = c.value;
        // The datum points at a local of this pass, so the row has to be drawn before the pass
        // ends.
        MENU_VALUE datum{&value, c.min, c.max, 1, c.slider};
        gRows[0] = ValueRow(60, L"Volume!", 3, c.draw, &datum);  // 56 px: values at 188
        gRowCount = 1;
        gValueWidth = 90.0f;
        // Cursor 5 lies beyond the single row, so nothing is highlighted.
        page.cursor = c.highlighted ? 0 : 5;
        ShowMenu(&page);
        gMenu.currentPage = nullptr;
        OpenRequestedMenuPage(gMenu);
        // No frame runs here to bring the page to its place, so the position the expected numbers
        // assume is set by hand.
        gMenu.x = 100.0f;
        gMenu.y = 150.0f;
        gFake.texts.clear();
        // Calling the callback directly keeps the row's label out of the recorded texts.
        gRows[0].draw(&gMenu, &page, gMenu.rows[0], 0);
        std::vector<std::tuple<std::wstring, float, uint32_t>> drawn;
        for (const DRAWN_TEXT& t : gFake.texts) {
            drawn.emplace_back(t.text, t.x, t.flags);
            EXPECT_EQ(t.y, 150.0f);
            EXPECT_EQ(t.colour, MENU_COLOUR_TEXT);
            // The separate left arrow is drawn with TEXT_RIGHT and is exempt from the width check.
            if (t.flags == TEXT_FIT) {
                EXPECT_EQ(t.maxWidth, 90.0f);
            }
        }
        EXPECT_EQ(drawn, c.texts) << c.value << " in " << c.min << ".." << c.max;
    }
}

TEST_F(MenuDraw, TheSliderIsABlackWedgeFilledFromRedToGreen) {
    gFrameVertices.clear();
    gFrameBatches.clear();
    DrawValueSlider(30, 10, 50, 100.0f, 200.0f, true);  // half way
    // Two quads of two triangles make 12 vertices; the set below folds the shared corners into 8.
    ASSERT_EQ(gFrameVertices.size(), 12u);
    std::set<std::tuple<float, float, uint32_t>> corners;
    for (const DrawVertex& v : gFrameVertices) corners.emplace(v.x, v.y, v.colour);
    // The wedge is 50 px wide and its top rises from 219 to 201. At half way the fill ends at x =
    // 125, where the top is at 210, and its colour has gone from FF0000 to 7F7F00, as half of 255
    // is cut to 0x7F.
    const std::set<std::tuple<float, float, uint32_t>> expected = {
        {100.0f, 219.0f, 0x80000000u}, {150.0f, 201.0f, 0x80000000u}, {150.0f, 221.0f, 0x80000000u},
        {100.0f, 221.0f, 0x80000000u}, {100.0f, 219.0f, 0xBBFF0000u}, {125.0f, 210.0f, 0xBB7F7F00u},
        {125.0f, 221.0f, 0xBB7F7F00u}, {100.0f, 221.0f, 0xBBFF0000u},
    };
    EXPECT_EQ(corners, expected);
    // An enabled fill is additive; the state is left as the fill set it.
    EXPECT_EQ(gDrawState.texture, nullptr);
    EXPECT_EQ(gDrawState.depthTest, 0);
    EXPECT_EQ(gDrawState.fogEnable, 0);
    EXPECT_EQ(gDrawState.blendFunction, 1);
    EXPECT_EQ(gBlendPreset, 1);
    EXPECT_EQ(gDrawState.useVertexAlpha, 0);
    EXPECT_EQ(gCurrentTexturePage, -1);

    // A disabled row's fill is translucent like the wedge.
    gFrameVertices.clear();
    // A value at its maximum fills the whole wedge, so the fill's upper right corner meets the
    // wedge's at (150, 201) in pure green.
    DrawValueSlider(50, 10, 50, 100.0f, 200.0f, false);
    EXPECT_EQ(gDrawState.blendFunction, 2);
    EXPECT_EQ(gBlendPreset, 2);
    EXPECT_EQ(gDrawState.useVertexAlpha, 1);
    bool fullGreen = false;
    for (const DrawVertex& v : gFrameVertices) fullGreen |= v.colour == 0xBB00FF00u && v.x == 150.0f && v.y == 201.0f;
    EXPECT_TRUE(fullGreen);
}

} // namespace
