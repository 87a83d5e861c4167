// Small menu fonts written by the tests: a ".abc" file from fields, and a
// data folder holding a font set on a recording renderer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/menu/menu_font.h"
#include "platform/binary_io.h"
#include "platform/data_paths.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/image_fixtures.h"
#include "render/render_fixture.h"
#include "render/texture_loader.h"
#include "scene/texture_pages.h"
#include "test_support.h"

namespace kstest {

// The fields of a ".abc" file; Bytes() writes them as the file holds them.
struct AbcFile {
    uint32_t version = 5;
    uint32_t nominalHeight = 20;
    uint32_t atlasWidth = 4, atlasHeight = 4;
    std::vector<int16_t> index;   // maxCode + 1 entries
    std::vector<MENU_GLYPH> glyphs;
    int64_t countOverride = -1;   // a glyph count other than glyphs.size()

    std::string Bytes() const {
        ks::ByteWriter w;
        w.U32(version);
        w.U32(nominalHeight);
        w.U32(atlasWidth);
        w.U32(atlasHeight);
        w.U32(0xDEADBEEF);   // reserved
        w.U16(uint16_t(index.size() - 1));
        for (int16_t i : index) w.I16(i);
        w.U32(countOverride >= 0 ? uint32_t(countOverride) : uint32_t(glyphs.size()));
        for (const MENU_GLYPH& g : glyphs) {
            w.F32(g.uLeft);
            w.F32(g.vTop);
            w.F32(g.uRight);
            w.F32(g.vBottom);
            w.I16(g.offset);
            w.I16(g.width);
            w.I16(g.advance);
            w.I16(g.reserved);
        }
        return std::string(w.bytes.begin(), w.bytes.end());
    }
};

// Glyph numbers of the test font.
enum : int16_t { GLYPH_UNKNOWN, GLYPH_A, GLYPH_B, GLYPH_DOT, GLYPH_SPACE, GLYPH_NEWLINE, GLYPH_LEFT, GLYPH_RIGHT };

// A glyph whose texture coordinates name it: u left = number / 16.
inline MENU_GLYPH TestGlyph(int number, int16_t offset, int16_t width, int16_t advance) {
    const float u = float(number) / 16.0f;
    return MENU_GLYPH{u, 0.25f, u + 1.0f / 32.0f, 0.75f, offset, width, advance, 0};
}

// The test font: 20 pixels high; 'A' moves the pen 12 (quad 1..11), 'B' 10
// (quad -1..11), '.' 4 (so "..." is 12 wide), ' ' 6, the line feed 0; the
// arrows 8 each; every other code below maxCode maps to glyph 0, which moves
// the pen 9.
inline AbcFile TestFontAbc(uint16_t maxCode = 0x2192) {
    AbcFile f;
    f.index.assign(size_t(maxCode) + 1, GLYPH_UNKNOWN);
    f.glyphs = {TestGlyph(0, 0, 8, 9),  TestGlyph(1, 1, 10, 11), TestGlyph(2, -1, 12, 11), TestGlyph(3, 0, 3, 4),
                TestGlyph(4, 0, 0, 6),  TestGlyph(5, 0, 0, 0),   TestGlyph(6, 0, 8, 8),    TestGlyph(7, 0, 8, 8)};
    auto map = [&](uint32_t code, int16_t glyph) {
        if (code <= maxCode) f.index[code] = glyph;
    };
    map('A', GLYPH_A);
    map('B', GLYPH_B);
    map('.', GLYPH_DOT);
    map(' ', GLYPH_SPACE);
    map('\n', GLYPH_NEWLINE);
    map(0x2190, GLYPH_LEFT);
    map(0x2192, GLYPH_RIGHT);
    return f;
}

// A 4 x 4 white atlas picture with a grey mask, as 24-bit BMPs.
inline std::string AtlasBmp(int width = 4, int height = 4, uint8_t level = 255) {
    return Bmp24(40, width, height, Pixels(size_t(width) * height * 4, level));
}

inline std::string AtlasPng(int width, int height) {
    return Png(width, height, 4, std::vector<uint8_t>(size_t(width) * height * 4, 255));
}

// A data folder (the current directory) with a standard font set written by
// the test, and a frame on a recording renderer.
class MenuFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        gOverrideIndex.clear();
        ResetDrawGlobals();
        recorder = GetRecordingBackend(facade);
        BeginRenderFrame(facade);
    }
    void TearDown() override {
        DestroyMenuFont();
        EXPECT_TRUE(gTextureRegistry.empty()) << "the font kept a texture";
        DestroyRenderer(facade);
        ResetDrawGlobals();
        gOverrideIndex.clear();
    }
    void WriteStandardSet(const AbcFile& abc) {
        dir.write("gfx/MenuFont.abc", abc.Bytes());
        dir.write("gfx/MenuFont.bmp", AtlasBmp(int(abc.atlasWidth), int(abc.atlasHeight)));
        dir.write("gfx/MenuFont_a.bmp", AtlasBmp(int(abc.atlasWidth), int(abc.atlasHeight), 200));
    }
    // Loads the test font through CreateMenuFont; fails the test when it does not load.
    void LoadTestFont(const AbcFile& abc = TestFontAbc()) {
        WriteStandardSet(abc);
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);
    }

    ScratchDir dir;
    ScopedCurrentDir cwd{dir.path()};
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    RecordingBackend* recorder = nullptr;
};

}  // namespace kstest
