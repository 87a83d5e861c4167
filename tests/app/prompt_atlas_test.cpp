// The prompt atlases: the icon list matcher against the regular expression it
// stands for, the rectangles it yields, loading the four atlases from a data
// folder (with the missing-picture case) and the glyph names.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/prompt_fixture.h"
#include "render/texture_loader.h"

namespace {

using kstest::FixtureIcons;
using kstest::WriteAtlasFiles;

// The pattern as the icon list format defines it.
const std::regex kListPattern(
    R"re(<SubTexture\s+name="([^"]+)"\s+x="([0-9]+)"\s+y="([0-9]+)"\s+width="([0-9]+)"\s+height="([0-9]+)"\s*/>)re");

// The reference side of the comparison. The iterator resumes each search at the end of the
// previous match, so entries do not overlap. Sub-match 0, the whole tag, is left out and groups 1
// to 5 are copied as strings.
std::vector<std::vector<std::string>> RegexMatches(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    for (std::sregex_iterator it(text.begin(), text.end(), kListPattern), end; it != end; ++it)
        out.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5]});
    return out;
}

// Copies the fields in the order of the pattern's groups, so the two results compare element by
// element. The numbers stay text: x="007" must come back as "007", not as 7.
std::vector<std::vector<std::string>> ScanMatches(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    for (const PROMPT_ATLAS_MATCH& m : MatchPromptAtlasList(text))
        out.push_back({std::string(m.name), std::string(m.x), std::string(m.y), std::string(m.width),
                       std::string(m.height)});
    return out;
}

// No expected values are listed: the regular expression decides, and count, order and fields must
// agree with it. A text it refuses gives an empty list on both sides. In the text with the doubled
// opening, the attempt at the first SubTexture fails because name= does not follow, but the search
// goes on and finds the inner entry, so one match is due.
TEST(PromptAtlasList, MatchesWhatTheRegularExpressionMatches) {
    const char* const texts[] = {
        R"(<SubTexture name="a" x="1" y="2" width="3" height="4"/>)",
        "<SubTexture\tname=\"a\"\n x=\"1\"\r\ny=\"2\"\vwidth=\"3\"\fheight=\"4\"   />",
        R"(<SubTexture name="a" x="1" y="2" width="3" height="4" />)",
        R"(<SubTexture name="a" x="1" y="2" width="3" height="4" / >)",          // "/>" split
        R"(<SubTexture name="a" y="2" x="1" width="3" height="4"/>)",            // another order
        R"(<SubTexture name="a" rotated="true" x="1" y="2" width="3" height="4"/>)",
        R"(<SubTexture name="" x="1" y="2" width="3" height="4"/>)",             // empty name
        R"(<SubTexture name="a" x="" y="2" width="3" height="4"/>)",             // empty number
        R"(<SubTexture name="a" x="-1" y="2" width="3" height="4"/>)",
        R"(<SubTexture name="a" x="1.5" y="2" width="3" height="4"/>)",
        R"(<SubTexturename="a" x="1" y="2" width="3" height="4"/>)",             // no blank
        R"(<SubTexture name="a<b>
c" x="1" y="2" width="3" height="4"/>)",                                         // any character but a quote
        R"(<SubTexture <SubTexture name="a" x="1" y="2" width="3" height="4"/>)",
        R"(<SubTexture name="a" x="1" y="2" width="3" height="4"/><SubTexture name="b" x="5" y="6" width="7" height="8"/>)",
        R"(<SubTexture name="a" x="1" y="2" width="3" height="4"/>/><SubTexture name="a" x="9" y="9" width="9" height="9"/>)",
        R"(x<SubTexture name="a" x="1" y="2" width="3" height="4"/)",            // cut short
        R"(<subtexture name="a" x="1" y="2" width="3" height="4"/>)",            // letter case counts
        R"(<SubTexture  name="a"  x="007" y="2" width="3" height="4"/>)",
    };
    for (const char* text : texts) EXPECT_EQ(ScanMatches(text), RegexMatches(text)) << text;
}

// A name far longer than any atlas holds is matched without recursion (the
// library's regular expressions overflow the stack on such input).
TEST(PromptAtlasList, LongNamesAreMatchedInOnePass) {
    const std::string name(200000, 'n');
    const std::string entry = "<SubTexture name=\"" + name + "\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>";
    const std::string text = entry + entry;
    const std::vector<PROMPT_ATLAS_MATCH> matches = MatchPromptAtlasList(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[1].name.size(), name.size());
    EXPECT_EQ(matches[1].height, "4");
}

// The list counts y from the top while v counts from the bottom, so v = sheet height - y - height.
// Touching the border is allowed: "edge" spans 70 + 30 = 100 across and 60 + 40 = 100 down on a
// sheet of 100 by 100. The second "a" does not replace the first.
TEST(PromptAtlasList, RectanglesAreMeasuredFromTheBottomAndTheFirstNameStays) {
    std::map<std::string, PROMPT_ICON_RECT> icons;
    ReadPromptAtlasList(R"(<SubTexture name="a" x="10" y="20" width="30" height="40"/>
                           <SubTexture name="edge" x="70" y="60" width="30" height="40"/>
                           <SubTexture name="a" x="0" y="0" width="5" height="5"/>)",
                        100.0f, 100.0f, icons);
    ASSERT_EQ(icons.size(), 2u);
    const PROMPT_ICON_RECT& a = icons.at("a");
    EXPECT_EQ(a.x, 10.0f);
    EXPECT_EQ(a.v, 40.0f);   // 100 - 20 - 40
    EXPECT_EQ(a.width, 30.0f);
    EXPECT_EQ(a.height, 40.0f);
    EXPECT_EQ(icons.at("edge").v, 0.0f);   // reaches the edge exactly
}

// The sheet is 100 wide and 64 high here, so the third and fourth cases miss by one: 97 + 4 = 101
// and 61 + 4 = 65. The last x lies above the largest float, about 3.4e38, so it fails as a number
// and not as a rectangle.
TEST(PromptAtlasList, BadRectanglesAndHugeNumbersFailTheList) {
    struct Case {
        const char* entry;
        const char* message;
    } const cases[] = {
        {R"(<SubTexture name="a" x="0" y="0" width="0" height="4"/>)", "Invalid prompt atlas rectangle"},
        {R"(<SubTexture name="a" x="0" y="0" width="4" height="0"/>)", "Invalid prompt atlas rectangle"},
        {R"(<SubTexture name="a" x="97" y="0" width="4" height="4"/>)", "Invalid prompt atlas rectangle"},
        {R"(<SubTexture name="a" x="0" y="61" width="4" height="4"/>)", "Invalid prompt atlas rectangle"},
        // A later entry of a known name is checked all the same.
        {R"(<SubTexture name="a" x="0" y="0" width="4" height="4"/><SubTexture name="a" x="0" y="0" width="0" height="4"/>)",
         "Invalid prompt atlas rectangle"},
        {R"(<SubTexture name="a" x="1000000000000000000000000000000000000000" y="0" width="4" height="4"/>)",
         "stof argument out of range"},
    };
    for (const Case& c : cases) {
        // A new map for each case: a known name keeps its first rectangle, and every case uses
        // "a".
        std::map<std::string, PROMPT_ICON_RECT> icons;
        try {
            ReadPromptAtlasList(c.entry, 100.0f, 64.0f, icons);
            ADD_FAILURE() << "accepted " << c.entry;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.entry;
        }
    }
}

// The family picks the prefix of the name and the glyph picks the picture within it. Two glyphs
// may share a picture, as 6 and 8 do in family 1. A pair outside the tables, such as family 4 or
// -1 or glyph 10, gives an empty name instead of an exception.
TEST(PromptAtlasNames, GlyphNamesFollowTheFamilies) {
    struct Case {
        int family, glyph;
        const char* name;
    } const cases[] = {
        {0, 0, "keyboard_enter"},          {0, 6, "keyboard"},           {0, 7, "keyboard_backspace"},
        {0, 9, "keyboard_x"},              {1, 0, "xbox_button_color_a"}, {1, 6, "xbox_button_color_y"},
        {1, 8, "xbox_button_color_y"},     {2, 1, "playstation_button_circle"},
        {2, 7, "playstation_button_square"}, {3, 3, "steamdeck_dpad_horizontal"}, {3, 9, "steamdeck_button_x"},
        {4, 0, ""},                        {0, 10, ""},                  {-1, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPromptIconName(c.family, c.glyph), c.name) << c.family << "/" << c.glyph;
}

class PromptAtlasLoad : public kstest::PromptFrameTest {};

TEST_F(PromptAtlasLoad, LoadsEveryFamilyOnceAndReleasesThem) {
    LoadFixtureAtlases();
    for (int family = 0; family < 4; ++family) {
        ASSERT_NE(gPromptAtlases[family].texture, nullptr);
        EXPECT_EQ(gPromptAtlases[family].texture->width, 512u);
        EXPECT_TRUE(gPromptAtlases[family].texture->texelCoordinates);
        EXPECT_TRUE(gPromptAtlases[family].icons.count(GetPromptIconName(family, 0)));
    }
    // Loaded families are kept; a family released in between is loaded again.
    TextureHandle* const keyboard = gPromptAtlases[0].texture;
    // The call gets only the texture, so the icons are dropped by assigning a fresh entry, which
    // also clears the pointer to the released texture. Family 2 then looks as it did before the
    // first load.
    ReleaseTextureHandle(gPromptAtlases[2].texture);
    gPromptAtlases[2] = PromptAtlas{};
    {
        // LoadPromptAtlases takes no path and looks for gfx/ under the working directory. The
        // inner braces end this object right after the load.
        kstest::ScopedCurrentDir cwd(data.path());
        LoadPromptAtlases();
    }
    EXPECT_EQ(gPromptAtlases[0].texture, keyboard);
    EXPECT_NE(gPromptAtlases[2].texture, nullptr);
    // Checked as a difference, because the registry may hold textures other than the atlases. One
    // entry per family makes 4.
    const size_t live = gTextureRegistry.size();
    ReleasePromptAtlases();
    EXPECT_EQ(gTextureRegistry.size(), live - 4);
    for (const PromptAtlas& atlas : gPromptAtlases) {
        EXPECT_EQ(atlas.texture, nullptr);
        EXPECT_TRUE(atlas.icons.empty());
    }
}

// Only family 1 is damaged. The families load in order from 0, so the keyboard atlas is in place
// when the failure comes, and it is not rolled back. A missing picture and a missing list give the
// same message, which names the path without its extension.
TEST_F(PromptAtlasLoad, BrokenAtlasesStopTheLoadAndLeaveThatFamilyEmpty) {
    struct Case {
        const char* what;
        std::function<void(const kstest::ScratchDir&)> damage;
        const char* message;
    } const cases[] = {
        {"no picture", [](const kstest::ScratchDir& d) { std::filesystem::remove(d / "gfx/xbox-series_sheet_double.png"); },
         "Missing prompt atlas: gfx/xbox-series_sheet_double"},
        {"no list", [](const kstest::ScratchDir& d) { std::filesystem::remove(d / "gfx/xbox-series_sheet_double.xml"); },
         "Missing prompt atlas: gfx/xbox-series_sheet_double"},
        {"no glyph", [](const kstest::ScratchDir& d) {
             std::vector<kstest::FIXTURE_ICON> icons = FixtureIcons(1);
             icons.erase(icons.begin() + 1);   // xbox_button_color_b
             WriteAtlasFiles(d, 1, icons);
         },
         "Missing prompt icon: xbox_button_color_b"},
        {"past the edge", [](const kstest::ScratchDir& d) { WriteAtlasFiles(d, 1, FixtureIcons(1), 64, 128); },
         "Invalid prompt atlas rectangle"},
    };
    for (const Case& c : cases) {
        kstest::ScratchDir dir;
        for (int family = 0; family < 4; ++family) WriteAtlasFiles(dir, family, FixtureIcons(family));
        c.damage(dir);
        const size_t live = gTextureRegistry.size();
        // Declared after dir and so destroyed before it: the process does not stay in a folder
        // whose owner is already gone.
        kstest::ScopedCurrentDir cwd(dir.path());
        try {
            LoadPromptAtlases();
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        // In the last two cases both files exist and the fault shows only once the list is read,
        // so a partly filled entry must not be left behind.
        EXPECT_EQ(gPromptAtlases[1].texture, nullptr) << c.what;
        EXPECT_TRUE(gPromptAtlases[1].icons.empty()) << c.what;
        EXPECT_EQ(gTextureRegistry.size(), live + 1) << c.what << ": only the keyboard atlas stays loaded";
        // Without this the next case would keep the keyboard atlas: it would already be counted in
        // live, and the load would add no texture instead of one.
        ReleasePromptAtlases();
    }
}

} // namespace
