// The menu font's files: the ".abc" checks, the choice between the
// high-resolution and the standard set, the atlas size rules, and the two
// fonts the content generator writes.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frontend/menu/menu_font.h"
#include "frontend/menu/text_table.h"
#include "frontend/menu_font_fixture.h"
#include "race/race_fixture.h"

namespace {

namespace fs = std::filesystem;
using kstest::AbcFile;
using kstest::TestFontAbc;

// Passes the bytes of a string to the reader, which returns false for a file it refuses.
bool Read(const std::string& bytes, MENU_FONT& font)
{
    return ReadMenuFontMetrics(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), font);
}

// Each case damages one thing in a file that otherwise loads, so a refusal can be put down to that
// one defect.
TEST(MenuFontMetrics, DefectiveFilesAreRefused)
{
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
    };
    const AbcFile good = TestFontAbc(0x7F);
    // The offset just past the glyph count: 20 bytes for five 32-bit fields, 2 for maxCode, 2 x
    // 128 for the index and 4 for the count make 282. One byte less cuts the count itself.
    const size_t indexEnd = 2 * 0x7F + 28;
    // The good file holds 8 glyphs, numbered 0 to 7, so a count of 9 runs past the end of the file
    // and an index entry of 8 is the first one out of range. The cut at 21 bytes falls in the
    // middle of maxCode, which takes bytes 20 and 21.
    const Case cases[] = {
        {"cut to 16 bytes", [&] { return good.Bytes().substr(0, 16); }},
        {"cut inside the header", [&] { return good.Bytes().substr(0, 21); }},
        {"version 4", [&] { AbcFile f = good; f.version = 4; return f.Bytes(); }},
        {"no room for the glyph count", [&] { return good.Bytes().substr(0, indexEnd - 1); }},
        {"no glyphs", [&] { AbcFile f = good; f.glyphs.clear(); f.index.assign(f.index.size(), 0); return f.Bytes(); }},
        {"more glyphs than the file holds", [&] { AbcFile f = good; f.countOverride = 9; return f.Bytes(); }},
        {"the last glyph cut short", [&] { std::string b = good.Bytes(); b.pop_back(); return b; }},
        {"a negative index entry", [&] { AbcFile f = good; f.index['B'] = -1; return f.Bytes(); }},
        {"an index entry past the glyphs", [&] { AbcFile f = good; f.index['B'] = 8; return f.Bytes(); }},
        {"a nominal height of 0", [&] { AbcFile f = good; f.nominalHeight = 0; return f.Bytes(); }},
    };
    MENU_FONT font;
    // The good read fills the font first, so the first refusal has old glyphs to drop. A refused
    // read must leave both tables empty.
    ASSERT_TRUE(Read(good.Bytes(), font));
    ASSERT_EQ(font.glyphs.size(), 8u);
    for (const Case& c : cases) {
        EXPECT_FALSE(Read(c.bytes(), font)) << c.name;
        EXPECT_TRUE(font.glyphs.empty() && font.glyphIndex.empty()) << c.name;
    }
    EXPECT_FALSE(ReadMenuFontMetrics(nullptr, 0, font));
}

TEST(MenuFontMetrics, CopiesMisalignedRecordsFieldByField)
{
    // An odd maxCode puts the records two bytes off a four-byte boundary; the
    // file itself also starts at an odd address here.
    AbcFile f = TestFontAbc('A');
    // These fields differ from the fixture's defaults of 20, 4 and 4, so each one must really come
    // from the file.
    f.nominalHeight = 31;
    f.atlasWidth = 512;
    f.atlasHeight = 256;
    // Every field gets its own value, so two swapped fields would show. The negative numbers, 300
    // and -32768 need full signed 16-bit reads, and texture coordinates outside 0..1 are passed on
    // unchanged.
    f.glyphs[kstest::GLYPH_A] = MENU_GLYPH{0.125f, -0.5f, 3.75f, 1e-3f, -7, 300, -32768, 12345};
    const std::string bytes = f.Bytes();
    // With maxCode 65 the glyph records start at 22 + 2 x 66 + 4 = 158, which is two past a
    // multiple of four. The extra leading byte then makes the address odd, while the size given to
    // the reader stays that of the file.
    std::vector<uint8_t> shifted(bytes.size() + 1);
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());

    MENU_FONT font;
    ASSERT_TRUE(ReadMenuFontMetrics(shifted.data() + 1, bytes.size(), font));
    EXPECT_EQ(font.nominalHeight, 31u);
    EXPECT_EQ(font.atlasWidth, 512u);
    EXPECT_EQ(font.atlasHeight, 256u);
    EXPECT_EQ(font.maxCode, 'A');
    ASSERT_EQ(font.glyphIndex.size(), size_t('A') + 1);
    EXPECT_EQ(font.glyphIndex['A'], kstest::GLYPH_A);
    const MENU_GLYPH& g = font.glyphs.at(kstest::GLYPH_A);
    EXPECT_EQ(g.uLeft, 0.125f);
    EXPECT_EQ(g.vTop, -0.5f);
    EXPECT_EQ(g.uRight, 3.75f);
    EXPECT_EQ(g.vBottom, 1e-3f);
    EXPECT_EQ(g.offset, -7);
    EXPECT_EQ(g.width, 300);
    EXPECT_EQ(g.advance, -32768);
    EXPECT_EQ(g.reserved, 12345);
    // The addresses are compared because GetGlyph returns a reference into the font's own table,
    // not a copy.
    EXPECT_EQ(&GetGlyph(font, 'A'), &g);
    EXPECT_EQ(&GetGlyph(font, 'B'), &font.glyphs[0]) << "a code above maxCode";
    EXPECT_EQ(&GetGlyph(font, 'q'), &font.glyphs[0]) << "a code mapped to 0";
}

using MenuFontFiles = kstest::MenuFontTest;

// A set that cannot be loaded must leave a font object without glyphs or texture, and drawing text
// with it must throw.
TEST_F(MenuFontFiles, BrokenSetsFailToCreate)
{
    struct Case {
        const char* name;
        std::function<void(const kstest::ScratchDir&)> breakIt;
    };
    const AbcFile abc = TestFontAbc();
    const Case cases[] = {
        {"no metrics file", [](const kstest::ScratchDir& d) { fs::remove(d / "gfx/MenuFont.abc"); }},
        {"metrics cut to 16 bytes",
         [&](const kstest::ScratchDir& d) { d.write("gfx/MenuFont.abc", abc.Bytes().substr(0, 16)); }},
        {"metrics of height 0",
         [&](const kstest::ScratchDir& d) { AbcFile f = abc; f.nominalHeight = 0; d.write("gfx/MenuFont.abc", f.Bytes()); }},
        {"no picture", [](const kstest::ScratchDir& d) { fs::remove(d / "gfx/MenuFont.bmp"); }},
        {"a picture of the wrong size",
         [](const kstest::ScratchDir& d) { d.write("gfx/MenuFont.bmp", kstest::AtlasBmp(8, 8)); }},
        {"a high-resolution picture smaller than the atlas",
         [&](const kstest::ScratchDir& d) {
             // The metrics name a 4 x 4 atlas, so a 2 x 2 picture is too small.
             d.write("gfx/MenuFontHD.abc", abc.Bytes());
             d.write("gfx/MenuFontHD.png", kstest::AtlasPng(2, 2));
         }},
        {"a high-resolution picture of another aspect",
         [&](const kstest::ScratchDir& d) {
             d.write("gfx/MenuFontHD.abc", abc.Bytes());
             // 8 x 6 is large enough for the 4 x 4 atlas, but its sides are 4:3 instead of 1:1.
             d.write("gfx/MenuFontHD.png", kstest::AtlasPng(8, 6));
         }},
        {"broken high-resolution metrics beside a good standard set",
         [&](const kstest::ScratchDir& d) {
             // Both files of the pair exist, so it is chosen, and its failure does not fall back
             // to the standard set.
             d.write("gfx/MenuFontHD.abc", abc.Bytes().substr(0, 16));
             d.write("gfx/MenuFontHD.png", kstest::AtlasPng(8, 8));
         }},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case, since high-resolution files left by an earlier case
        // would be preferred over the standard set.
        fs::remove_all(dir / "gfx");
        WriteStandardSet(abc);
        c.breakIt(dir);
        EXPECT_EQ(CreateMenuFont(), TEXT_E_FAIL) << c.name;
        // The font object exists even after a failure, so the checks below may look into it.
        ASSERT_NE(gMenuFont, nullptr);
        EXPECT_EQ(gMenuFont->texture, nullptr) << c.name;
        EXPECT_TRUE(gMenuFont->glyphs.empty()) << c.name;
        // Some cases fail only once the picture is compared with the metrics; a texture made by
        // then has to be released again.
        EXPECT_TRUE(gTextureRegistry.empty()) << c.name << ": a texture was kept";
        EXPECT_THROW(BeginText(), std::runtime_error) << c.name;
    }
}

TEST_F(MenuFontFiles, PrefersTheHighResolutionPair)
{
    AbcFile standard = TestFontAbc();
    WriteStandardSet(standard);
    AbcFile hd = TestFontAbc();
    // The heights, 30 against 20, and the texture widths, 8 against 4, tell which set was loaded.
    hd.nominalHeight = 30;
    dir.write("gfx/MenuFontHD.abc", hd.Bytes());
    dir.write("gfx/MenuFontHD.png", kstest::AtlasPng(8, 8));   // twice the atlas, same aspect

    ASSERT_EQ(CreateMenuFont(), TEXT_OK);
    EXPECT_EQ(gMenuFont->nominalHeight, 30u);
    EXPECT_EQ(gMenuFont->texture->width, 8u);
    EXPECT_EQ(gMenuFont->vertices.size(), 4096u);
    EXPECT_EQ(gMenuFont->scaleX, 1.0f);
    EXPECT_EQ(gMenuFont->slant, 0.0f);

    // Half a pair is no pair: the standard set loads.
    fs::remove(dir / "gfx/MenuFontHD.abc");
    // LoadMenuFont runs again on the font that already exists and must replace its metrics and its
    // texture.
    ASSERT_EQ(LoadMenuFont(), TEXT_OK);
    EXPECT_EQ(gMenuFont->nominalHeight, 20u);
    EXPECT_EQ(gMenuFont->texture->width, 4u);
    dir.write("gfx/MenuFontHD.abc", hd.Bytes());
    fs::remove(dir / "gfx/MenuFontHD.png");
    ASSERT_EQ(LoadMenuFont(), TEXT_OK);
    EXPECT_EQ(gMenuFont->nominalHeight, 20u);
    // Three loads have run by now. One entry means that the earlier atlases were released and that
    // the mask file does not stay as a texture of its own.
    EXPECT_EQ(gTextureRegistry.size(), 1u) << "reloading keeps one atlas";
}

// --- The generated fonts ----------------------------------------------------------

class GeneratedMenuFont : public ::testing::TestWithParam<bool> {};

// Loads one generated set through the real loader, then looks up each character in the metrics and
// checks its pixels in the atlas that reached the recording renderer.
TEST_P(GeneratedMenuFont, DrawsEveryCharacterTheTextsUse)
{
    const bool hd = GetParam();
    const fs::path content = kstest::GeneratedContent();
    ASSERT_FALSE(content.empty()) << "the content generator did not run";
    const std::string name = hd ? "MenuFontHD" : "MenuFont";

    // A data folder with only this set, so that the loader must take it.
    kstest::ScratchDir dir;
    // The two sets consist of different files, so those that do not exist for this one are
    // skipped.
    const char* files[] = {".abc", ".png", ".bmp", "_a.bmp"};
    for (const char* ext : files) {
        const fs::path from = content / "gfx" / (name + ext);
        if (!fs::exists(from)) continue;
        fs::create_directories(dir / "gfx");
        fs::copy_file(from, dir / "gfx" / (name + ext));
    }
    // The loader finds its files relative to the current directory, so this must come before the
    // font is created. Being declared after the folder, it is also undone before the folder is
    // removed.
    kstest::ScopedCurrentDir cwd(dir.path());
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    ASSERT_EQ(CreateMenuFont(), TEXT_OK);
    const MENU_FONT& font = *gMenuFont;
    // The recording backend keeps the uploaded pixels, found here by the texture's id.
    const RECORDED_TEXTURE& atlas = GetRecordingBackend(facade)->textures.at(font.texture->id);
    // A line is the menus' 20-pixel row pitch.
    EXPECT_EQ(font.nominalHeight, 20u);
    EXPECT_EQ(atlas.width, hd ? 512u : 256u);

    // Printable ASCII, the upper half of Latin-1, four codes from 0x80 and the two arrows are
    // always needed; the menu texts add whatever else they use. Repeated codes are merely checked
    // again.
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c < 127; ++c) codes.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) codes.push_back(c);
    for (uint32_t c : {0x80u, 0x81u, 0x82u, 0x83u, 0x2190u, 0x2192u}) codes.push_back(c);
    for (const wchar_t* text : kEnglishTexts)
        for (const wchar_t* c = text; *c; ++c)
            if (*c != L'\n') codes.push_back(uint32_t(*c));
    for (uint32_t code : codes) {
        // This has to stop the test, because the next line indexes the table with the code.
        ASSERT_LE(code, font.maxCode) << std::hex << code;
        // Entry 0 is the glyph drawn for unknown characters, so a character mapped to it has no
        // picture of its own.
        ASSERT_NE(font.glyphIndex[code], 0) << "no glyph for U+" << std::hex << code;
        const MENU_GLYPH& g = GetGlyph(font, code);
        // The pen moves by offset plus advance, so an offset may be negative as long as the sum is
        // above 0.
        EXPECT_GT(g.offset + g.advance, 0) << std::hex << code;
        // The space and the no-break space only move the pen and have no picture to check.
        if (code == ' ' || code == 0xA0) continue;
        // The glyph's cell of the atlas holds a picture.
        EXPECT_GT(g.width, 0) << std::hex << code;
        // Texture coordinates are fractions of the atlas: 0.25 is pixel 64 in a 256-pixel atlas
        // and pixel 128 in a 512-pixel one.
        const uint32_t x0 = uint32_t(g.uLeft * float(atlas.width)), x1 = uint32_t(g.uRight * float(atlas.width));
        const uint32_t y0 = uint32_t(g.vTop * float(atlas.height)), y1 = uint32_t(g.vBottom * float(atlas.height));
        // An empty cell or one outside the atlas stops the test before the loop below reads pixels
        // with these bounds.
        ASSERT_TRUE(x0 < x1 && x1 <= atlas.width && y0 < y1 && y1 <= atlas.height) << std::hex << code;
        // Counts the pixels whose alpha, the fourth of their four bytes, is at least half.
        uint32_t solid = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) solid += atlas.pixels[(size_t(y) * atlas.width + x) * 4 + 3] >= 128;
        // A glyph at twice the size covers about four times the pixels, hence 8 against 2.
        EXPECT_GE(solid, hd ? 8u : 2u) << "an empty picture for U+" << std::hex << code;
    }
    // A line feed adds nothing to the width of the line it starts.
    const MENU_GLYPH& lineFeed = GetGlyph(font, '\n');
    EXPECT_EQ(lineFeed.offset + lineFeed.advance, 0);
    // This suite has no fixture to clean up after it. The font goes first, while the renderer that
    // holds its texture still exists.
    DestroyMenuFont();
    DestroyRenderer(facade);
}

// The parameter chooses the set, and the function gives each run a readable name in place of a
// number.
INSTANTIATE_TEST_SUITE_P(BothSets, GeneratedMenuFont, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HighResolution" : "Standard"; });

}  // namespace
