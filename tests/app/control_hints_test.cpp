// Control hints of photo mode, the track editor and the replay viewer: the
// hint family, the lists per context and family, the atlas each icon comes
// from, the layout, and the bars and glyphs drawn with the fixture atlases.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/control_hints.h"
#include "app/prompt_fixture.h"

namespace {

// The order of the hints is kept, so comparing the result with a literal list checks the wording,
// the number of entries and their order at once.
std::vector<std::wstring> Labels(const std::vector<ControlHint>& hints) {
    std::vector<std::wstring> out;
    for (const ControlHint& hint : hints) out.push_back(hint.label);
    return out;
}

using Icons = std::vector<std::vector<std::string>>;
// Each hint keeps its own inner list, so an entry with two icons cannot pass for two entries with
// one icon each.
Icons IconsOf(const std::vector<ControlHint>& hints) {
    Icons out;
    for (const ControlHint& hint : hints) out.push_back(hint.icons);
    return out;
}

// These match, in order, the entries Orbit, Pan, Zoom, Grid and Test drive that close the lists of
// contexts 0 and 2. Pan is the one with four icons.
const Icons kCameraIcons = {{"mouse_right"},
                            {"keyboard_w", "keyboard_a", "keyboard_s", "keyboard_d"},
                            {"mouse_scroll"},
                            {"keyboard_g"},
                            {"keyboard_f5"}};

// Adds nothing to the shared fixture; it gives these cases a suite name of their own.
class HintFamilyTest : public kstest::PromptFrameTest {};

// Style 0 follows the detected family. In the table a forcing style is the family number plus one:
// 2 gives Xbox and 3 gives PlayStation, while 1 would mean the keyboard and so leaves a detected
// pad as it is. With the keyboard detected, even style 3 changes nothing.
TEST_F(HintFamilyTest, TheKeyboardInUseWinsAndAForcedStyleOnlyPicksAPad) {
    struct Case {
        int32_t detected, style, family;
    } const cases[] = {
        {PROMPT_KEYBOARD, 0, PROMPT_KEYBOARD},     {PROMPT_KEYBOARD, 3, PROMPT_KEYBOARD},
        {PROMPT_XBOX, 0, PROMPT_XBOX},             {PROMPT_XBOX, 1, PROMPT_XBOX},   // keyboard style forced
        {PROMPT_XBOX, 3, PROMPT_PLAYSTATION},      {PROMPT_STEAM_DECK, 2, PROMPT_XBOX},
    };
    // GetHintFamily takes no arguments and depends on these two globals, so both are set in every
    // round; no case then inherits a value from the one before.
    for (const Case& c : cases) {
        gDetectedPromptFamily = c.detected;
        gPromptStyle = c.style;
        EXPECT_EQ(GetHintFamily(), c.family) << c.detected << " with style " << c.style;
    }
}

// Context -1 is photo mode. The keyboard list has nine entries and the pad lists eight: pads have
// no "Faster" entry, and "Hold to look" becomes "Look". The Xbox call passes both flags as true
// and still gets eight entries, so variant and style add nothing here.
TEST(ControlHintLists, PhotoMode) {
    EXPECT_EQ(Labels(BuildControlHints(-1, PROMPT_KEYBOARD, false, false)),
              (std::vector<std::wstring>{L"Move", L"Hold to look", L"Up / down", L"Roll", L"FOV", L"Faster", L"Save photo",
                                         L"Hide HUD", L"Back"}));
    EXPECT_EQ(IconsOf(BuildControlHints(-1, PROMPT_XBOX, true, true)),
              (Icons{{"xbox_stick_l"}, {"xbox_stick_r"}, {"xbox_rt", "xbox_lt"}, {"xbox_lb", "xbox_rb"},
                     {"xbox_dpad_vertical"}, {"xbox_button_color_a"}, {"xbox_button_x"}, {"xbox_button_color_b"}}));
    const std::vector<ControlHint> play = BuildControlHints(-1, PROMPT_PLAYSTATION, false, false);
    EXPECT_EQ(Labels(play), (std::vector<std::wstring>{L"Move", L"Look", L"Up / down", L"Roll", L"FOV", L"Save photo",
                                                       L"Hide HUD", L"Back"}));
    // Within an entry the icon order counts: "Up / down" shows the right trigger before the left
    // one, while "Roll" below shows left before right.
    EXPECT_EQ(play[2].icons, (std::vector<std::string>{"playstation_trigger_r2", "playstation_trigger_l2"}));
    EXPECT_EQ(play[3].icons, (std::vector<std::string>{"playstation_trigger_l1", "playstation_trigger_r1"}));
    // Index 6 is "Hide HUD" in a pad list; in the keyboard list the same index is "Save photo",
    // because "Faster" comes before it.
    EXPECT_EQ(play[6].icons, (std::vector<std::string>{"playstation_button_square"}));
    const std::vector<ControlHint> deck = BuildControlHints(-1, PROMPT_STEAM_DECK, false, false);
    // Steam Deck picture names use "button_" for the triggers where the PlayStation ones use
    // "trigger_", so a name cannot be formed by swapping the prefix alone.
    EXPECT_EQ(deck[2].icons, (std::vector<std::string>{"steamdeck_button_r2", "steamdeck_button_l2"}));
    EXPECT_EQ(deck[6].icons, (std::vector<std::string>{"steamdeck_button_x"}));
}

// The rows pin down both which entries a context has and where the optional ones go. In context 1
// Variant follows Module and Style comes last; in context 2 both sit between Height and the camera
// entries. Contexts 7 and 8 split Rotate into a direction and "Rotation axis", and 9 has no
// rotation at all. Contexts 3 and 12 get both flags and ignore them.
TEST(ControlHintLists, EditorContexts) {
    struct Case {
        int32_t context, family;
        // These go to BuildControlHints as its last two arguments. Here style is the flag that
        // adds the "Style" entry, not the pad style held in gPromptStyle.
        bool variant, style;
        std::vector<std::wstring> labels;
    } const cases[] = {
        {0, PROMPT_KEYBOARD, false, false, {L"Navigate", L"Select", L"Back", L"Orbit", L"Pan", L"Zoom", L"Grid", L"Test drive"}},
        {1, PROMPT_XBOX, false, false, {L"Module", L"Select", L"Back"}},
        {1, PROMPT_XBOX, true, true, {L"Module", L"Variant", L"Select", L"Back", L"Style"}},
        {2, PROMPT_KEYBOARD, false, false,
         {L"Move", L"Place", L"Menu", L"Rotate", L"Erase", L"Height", L"Orbit", L"Pan", L"Zoom", L"Grid", L"Test drive"}},
        {2, PROMPT_KEYBOARD, true, true,
         {L"Move", L"Place", L"Menu", L"Rotate", L"Erase", L"Height", L"Variant", L"Style", L"Orbit", L"Pan", L"Zoom",
          L"Grid", L"Test drive"}},
        {7, PROMPT_XBOX, false, false,
         {L"Move", L"Place", L"Menu", L"Rotate horizontal", L"Rotation axis", L"Erase", L"Height", L"Orbit", L"Pan",
          L"Zoom", L"Grid", L"Test drive"}},
        {8, PROMPT_PLAYSTATION, false, false,
         {L"Move", L"Place", L"Menu", L"Rotate vertical", L"Rotation axis", L"Erase", L"Height", L"Orbit", L"Pan",
          L"Zoom", L"Grid", L"Test drive"}},
        {9, PROMPT_STEAM_DECK, false, false,
         {L"Move", L"Place", L"Menu", L"Erase", L"Height", L"Orbit", L"Pan", L"Zoom", L"Grid", L"Test drive"}},
        {3, PROMPT_KEYBOARD, true, true, {L"Navigate", L"Select", L"Back"}},
        {4, PROMPT_XBOX, false, false, {L"Navigate / change", L"Select", L"Back"}},
        {5, PROMPT_XBOX, false, false, {L"Track name", L"Select", L"Back"}},
        {6, PROMPT_KEYBOARD, false, false, {L"Object", L"Category", L"Select", L"Back", L"Search"}},
        {12, PROMPT_KEYBOARD, true, true, {L"Select", L"Back"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Labels(BuildControlHints(c.context, c.family, c.variant, c.style)), c.labels) << "context " << c.context;
}

TEST(ControlHintLists, PadAndKeyboardIconsOfTheEditor) {
    // With both flags set this is the full list of thirteen entries. The pad pictures stop after
    // Erase, the fifth entry: Height, Variant and Style show keyboard keys even for a pad, as the
    // camera entries do.
    const std::vector<ControlHint> pad = BuildControlHints(2, PROMPT_XBOX, true, true);
    EXPECT_EQ(IconsOf(pad),
              (Icons{{"xbox_dpad"}, {"xbox_button_color_a"}, {"xbox_button_color_b"}, {"xbox_button_color_x"},
                     {"xbox_button_color_y"}, {"keyboard_page_up", "keyboard_page_down"}, {"keyboard_z", "keyboard_c"},
                     {"keyboard_x"}, kCameraIcons[0], kCameraIcons[1], kCameraIcons[2], kCameraIcons[3], kCameraIcons[4]}));
    const std::vector<ControlHint> keys = BuildControlHints(2, PROMPT_KEYBOARD, false, false);
    // Without the flags the first six entries keep their places, so 0 is Move, 3 is Rotate and 4
    // is Erase.
    EXPECT_EQ(keys[0].icons, std::vector<std::string>{"keyboard_arrows"});
    EXPECT_EQ(keys[3].icons, std::vector<std::string>{"keyboard_space"});
    EXPECT_EQ(keys[4].icons, std::vector<std::string>{"keyboard_delete"});
    // Entry 4 of context 7 is "Rotation axis", which keeps its keyboard key for a pad.
    EXPECT_EQ(BuildControlHints(7, PROMPT_PLAYSTATION, false, false)[4].icons, std::vector<std::string>{"keyboard_r"});
    // With style set and variant not, the list is Module, Select, Back, Style, so Style is at
    // index 3. This also shows that the two flags work independently.
    EXPECT_EQ(BuildControlHints(1, PROMPT_KEYBOARD, false, true)[3].icons, std::vector<std::string>{"keyboard_x"});
    EXPECT_EQ(BuildControlHints(1, PROMPT_STEAM_DECK, false, true)[3].icons, std::vector<std::string>{"steamdeck_button_x"});
    EXPECT_EQ(BuildControlHints(4, PROMPT_STEAM_DECK, false, false)[0].icons, std::vector<std::string>{"steamdeck_dpad"});
    // Typing a track name shows the picture of a whole keyboard, not of one key, even for a pad.
    EXPECT_EQ(BuildControlHints(5, PROMPT_PLAYSTATION, false, false)[0].icons, std::vector<std::string>{"keyboard"});
    EXPECT_EQ(BuildControlHints(6, PROMPT_XBOX, false, false)[4].icons, std::vector<std::string>{"xbox_button_color_x"});
    // The camera keeps its keyboard and mouse icons in every family.
    for (int family = 0; family < 4; ++family) {
        // The list is held in a named variable because the two iterators below must come from the
        // same container. Context 0 has eight entries, so stepping back five from the end stays
        // inside it and lands on Orbit.
        const Icons icons = IconsOf(BuildControlHints(0, family, false, false));
        EXPECT_EQ(Icons(icons.end() - 5, icons.end()), kCameraIcons) << family;
    }
}

TEST(ControlHintLists, ReplayControlsPerFamily) {
    // Rows follow the numeric order of the families and columns the control number, since both
    // loops below index the table directly. Reordering either numbering means reordering this
    // table.
    const char* const expected[4][9] = {
        {"keyboard_space", "keyboard_arrow_left", "keyboard_arrow_right", "keyboard_s", "keyboard_p", "keyboard_c",
         "keyboard_escape", "keyboard_f", "keyboard_h"},
        {"xbox_button_color_a", "xbox_lt", "xbox_rt", "xbox_dpad_up", "xbox_lb", "xbox_rb", "xbox_button_color_b",
         "xbox_button_y", "xbox_button_x"},
        {"playstation_button_cross", "playstation_trigger_l2", "playstation_trigger_r2", "playstation_dpad_up",
         "playstation_trigger_l1", "playstation_trigger_r1", "playstation_button_circle", "playstation_button_triangle",
         "playstation_button_square"},
        {"steamdeck_button_a", "steamdeck_button_l2", "steamdeck_button_r2", "steamdeck_dpad_up", "steamdeck_button_l1",
         "steamdeck_button_r1", "steamdeck_button_b", "steamdeck_button_y", "steamdeck_button_x"},
    };
    for (int family = 0; family < 4; ++family) {
        for (int control = 0; control < 9; ++control)
            EXPECT_EQ(GetReplayControlIconName(control, family), expected[family][control]) << family << "/" << control;
        // The numbers just outside 0 to 8 give an empty name in every family.
        EXPECT_EQ(GetReplayControlIconName(-1, family), "");
        EXPECT_EQ(GetReplayControlIconName(9, family), "");
    }
}

// The second argument is the horizontal scale, 1 for 4:3 and 0.75 for 16:9, and the third chooses
// centred rows over rows that end at the right margin.
TEST(ControlHintLayout, LongListsWrapUpwardAndPhotoRowsStayCentred) {
    // Thirteen entries of one icon and a 60-wide label: 26 + 6 + 60 + 20 = 112
    // each, five to the 592-wide row of a 4:3 screen.
    const std::vector<HINT_MEASURE> sizes(13, HINT_MEASURE{1, 60.0f, 20.0f});
    // Five entries take 560 of the 592 units and a sixth would need 672, so thirteen split into
    // rows of 5, 5 and 3. Each row is 32 high, which puts the top at 480 - 16 - 96 = 368.
    const HINT_BAR_LAYOUT editor = LayoutControlHints(sizes, 1.0f, false);
    EXPECT_EQ(editor.rows, 3);
    EXPECT_FLOAT_EQ(editor.top, 480.0f - 16.0f - 96.0f);
    EXPECT_FLOAT_EQ(editor.items[12].rowTop, 480.0f - 16.0f - 32.0f);   // the last row at the bottom
    EXPECT_FLOAT_EQ(editor.items[4].x + 112.0f, 616.0f);                // rows end at the right margin
    EXPECT_FLOAT_EQ(editor.items[12].x + 112.0f, 616.0f);
    EXPECT_FLOAT_EQ(editor.items[0].labelX, editor.items[0].x + 32.0f);
    EXPECT_FLOAT_EQ(editor.items[0].labelY, editor.top + 4.0f);
    // The panel surrounds the widest row with 8 units at each side and 4 above and below: it
    // starts at 48, is 560 + 16 wide and 96 + 8 high.
    EXPECT_FLOAT_EQ(editor.panelX, 616.0f - 560.0f - 8.0f);
    EXPECT_FLOAT_EQ(editor.panelY, editor.top - 4.0f);
    EXPECT_FLOAT_EQ(editor.panelWidth, 576.0f);
    EXPECT_FLOAT_EQ(editor.panelHeight, 104.0f);
    EXPECT_EQ(LayoutControlHints(std::vector<HINT_MEASURE>(3, HINT_MEASURE{1, 60.0f, 20.0f}), 1.0f, false).rows, 1);

    // Each row is centred on 320 by its own width: the full rows start at 320 - 280 = 40, the last
    // one, 336 wide, at 320 - 168 = 152. The panel still follows the widest row and starts at 32.
    const HINT_BAR_LAYOUT photo = LayoutControlHints(sizes, 1.0f, true);
    EXPECT_FLOAT_EQ(photo.items[0].x + 5 * 112.0f / 2.0f, 320.0f);
    EXPECT_FLOAT_EQ(photo.items[10].x + 3 * 112.0f / 2.0f, 320.0f);   // the short last row centred too
    EXPECT_FLOAT_EQ(photo.panelX, 320.0f - 280.0f - 8.0f);

    // 16:9: the rows grow to 2 x 106.7 + 592 and end at the widened margin.
    const HINT_BAR_LAYOUT wide = LayoutControlHints(sizes, 0.75f, false);
    EXPECT_EQ(wide.rows, 2);
    EXPECT_FLOAT_EQ(wide.items[12].x + 112.0f, 640.0f / 0.75f / 2.0f - 320.0f + 616.0f);
}

// Draws real hint bars and glyphs, so it needs atlases that hold the pictures these lists ask for.
class HintDrawTest : public kstest::PromptFrameTest {
protected:
    void SetUp() override {
        // Assigned before the base SetUp and the atlas loading run, so the names are in place for
        // both. The return type is deduced, so both return statements must yield the same vector
        // type.
        extras = [](int family) {
            if (family == PROMPT_KEYBOARD)
                return std::vector<std::string>{"keyboard_space", "keyboard_arrow_left", "keyboard_arrow_right",
                                                "keyboard_s", "keyboard_p", "keyboard_c", "keyboard_f", "keyboard_h",
                                                "keyboard_w", "keyboard_a", "keyboard_d", "keyboard_g", "keyboard_f5",
                                                "mouse_right", "mouse_scroll", "keyboard_arrows"};
            // Past the keyboard case the family is at least 1, which keeps family - 1 a valid row
            // below. The prefix must bring its own underscore, because "xbox_lt" is made by plain
            // joining.
            const std::string p = kPromptIconPrefixes[family];
            const char* const pads[3][6] = {{"lt", "rt", "lb", "rb", "button_y", "button_x"},
                                            {"trigger_l2", "trigger_r2", "trigger_l1", "trigger_r1", "button_triangle",
                                             "button_square"},
                                            {"button_l2", "button_r2", "button_l1", "button_r1", "button_y", "button_x"}};
            std::vector<std::string> names;
            for (const char* base : pads[family - 1]) names.push_back(p + base);
            return names;   // no "keyboard" picture in the pad atlases here
        };
        PromptFrameTest::SetUp();
        LoadFixtureAtlases();
    }
};

TEST_F(HintDrawTest, AMissingIconTakesNoRoomAndItsLabelStays) {
    gDetectedPromptFamily = PROMPT_XBOX;
    // The returned value is the top of the first row, not of the panel, which begins 4 units
    // higher. One row gives 432.
    const float top = DrawControlHints(5, false, false);   // "Track name" has only the keyboard picture
    EXPECT_FLOAT_EQ(top, 480.0f - 16.0f - 32.0f);
    EXPECT_EQ(DrawnIconNames(), (std::vector<std::string>{"xbox_button_color_a", "xbox_button_color_b"}));
    ASSERT_EQ(menutest::gFake.texts.size(), 3u);
    const menutest::DRAWN_TEXT& name = menutest::gFake.texts[0];
    EXPECT_EQ(name.text, L"Track name");
    // The entries follow each other without a gap: "Track name" (80 wide) is
    // 6 + 80 + 20 wide, its label 6 in; the next icon sits 20 after it.
    const auto icons = DrawnIcons();
    EXPECT_FLOAT_EQ(icons[0].x, name.x + 80.0f + 20.0f);
    ASSERT_EQ(menutest::gFake.boxes.size(), 1u);
    const menutest::DRAWN_BOX& box = menutest::gFake.boxes[0];
    EXPECT_FLOAT_EQ(box.x + 8.0f, name.x - 6.0f);                      // the panel starts at the first entry
    EXPECT_FLOAT_EQ(box.x + box.w - 8.0f, 616.0f);                      // and ends 24 from the right edge
    EXPECT_FLOAT_EQ(box.y, top - 4.0f);
    // Drawing the bar must leave the font's horizontal scale at 1.
    EXPECT_EQ(font_.scaleX, 1.0f);
}

TEST_F(HintDrawTest, CameraEntriesKeepKeyboardAndMouseIconsWithAPad) {
    gDetectedPromptFamily = PROMPT_PLAYSTATION;
    gPromptStyle = 1;   // keyboard forced: the pad in use still decides
    DrawControlHints(0, false, false);
    // Eight entries yield eleven icons because Pan has four. The drawing order follows the list
    // even where the atlas changes, at index 3.
    EXPECT_EQ(DrawnIconNames(),
              (std::vector<std::string>{"playstation_dpad_vertical", "playstation_button_cross",
                                        "playstation_button_circle", "mouse_right", "keyboard_w", "keyboard_a",
                                        "keyboard_s", "keyboard_d", "mouse_scroll", "keyboard_g", "keyboard_f5"}));
    const auto icons = DrawnIcons();
    EXPECT_EQ(icons[0].family, PROMPT_PLAYSTATION);
    EXPECT_EQ(icons[3].family, PROMPT_KEYBOARD);
    // Icons 4 and 5 are W and A, the first two of the Pan entry.
    EXPECT_FLOAT_EQ(icons[5].x - icons[4].x, 26.0f);   // icons of one entry 26 apart
}

TEST_F(HintDrawTest, ReplayGlyphsPerFamily) {
    for (int family = 0; family < 4; ++family) {
        gDetectedPromptFamily = family;
        for (int control = 0; control < 9; ++control) {
            // Both buffers are emptied before each glyph, so the single icon found below belongs
            // to this control and not to an earlier round.
            gFrameBatches.clear();
            gFrameVertices.clear();
            DrawReplayControlHints(control, 300.0f, 50.0f);
            const auto icons = DrawnIcons();
            ASSERT_EQ(icons.size(), 1u) << family << "/" << control;
            EXPECT_EQ(IconAt(icons[0]), GetReplayControlIconName(control, family));
            // The x passed in is the centre of the glyph and the y its top edge; the height is 22
            // whatever the family.
            EXPECT_FLOAT_EQ(icons[0].x + icons[0].w / 2.0f, 300.0f);
            EXPECT_FLOAT_EQ(icons[0].y, 50.0f);
            EXPECT_FLOAT_EQ(icons[0].h, 22.0f);
        }
    }
    // An icon missing from the hint family's atlas draws nothing.
    gDetectedPromptFamily = PROMPT_XBOX;
    // The handle is released first because the next line overwrites the atlas that holds it.
    ReleaseTextureHandle(gPromptAtlases[1].texture);
    gPromptAtlases[1] = PromptAtlas{};
    gFrameBatches.clear();
    // Control 7 would be "xbox_button_y". The keyboard atlas has not been removed, so an empty
    // result also shows that the glyph does not fall back to the keyboard's picture.
    DrawReplayControlHints(7, 300.0f, 50.0f);
    EXPECT_TRUE(gFrameBatches.empty());
}

} // namespace
