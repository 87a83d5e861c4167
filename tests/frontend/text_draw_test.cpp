// Text drawing with the menu font, read from the quads it hands to the
// renderer: placement, alignment, fitting, batching and the draw state.
#include <cmath>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu_font_fixture.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

namespace {

using namespace kstest;

// One drawn glyph as its quad shows it: the bottom-left corner, the width
// and height, the top edge's shift and the glyph number from its u.
struct DrawnGlyph {
    float left, top, width, height, slant;
    int glyph;
    uint32_t colour;
};

class TextDrawTest : public MenuFontTest {
protected:
    void SetUp() override {
        MenuFontTest::SetUp();
        LoadTestFont();
    }
    // The glyphs drawn since the frame began, from the frame's triangles
    // (a quad is two triangles: (L,B) (L+s,T) (R+s,T), (L,B) (R+s,T) (R,B)).
    static std::vector<DrawnGlyph> Drawn() {
        std::vector<DrawnGlyph> out;
        for (size_t i = 0; i + 6 <= gFrameVertices.size(); i += 6) {
            const DrawVertex* v = &gFrameVertices[i];
            DrawnGlyph g;
            g.left = v[0].x;
            g.top = v[1].y;
            g.width = v[5].x - v[0].x;
            g.height = v[0].y - v[1].y;
            g.slant = v[1].x - v[0].x;
            g.glyph = int(std::lround(v[0].u * 16.0f));
            g.colour = v[0].colour;
            out.push_back(g);
        }
        return out;
    }
    static std::string Glyphs(const std::vector<DrawnGlyph>& drawn) {
        std::string s;
        for (const DrawnGlyph& g : drawn) s += "?AB. \n<>"[g.glyph];
        return s;
    }
    static std::vector<float> Lefts(const std::vector<DrawnGlyph>& drawn) {
        std::vector<float> x;
        for (const DrawnGlyph& g : drawn) x.push_back(g.left);
        return x;
    }
    static void ClearFrame() {
        gFrameVertices.clear();
        gFrameBatches.clear();
    }
};

TEST_F(TextDrawTest, OneQuadPerGlyphFromTheFlooredPen)
{
    DrawText(10.7f, 20.2f, 0x80FF0000u, L"AB", 0, 0.0f);
    ASSERT_EQ(gFrameVertices.size(), 12u);
    // 'A': offset 1, width 10; 'B' starts 12 further: offset -1, width 12.
    const DrawVertex* a = &gFrameVertices[0];
    const float expected[6][4] = {{10.5f, 39.5f, 1 / 16.0f, 0.75f}, {10.5f, 19.5f, 1 / 16.0f, 0.25f},
                                  {20.5f, 19.5f, 1 / 16.0f + 1 / 32.0f, 0.25f}, {10.5f, 39.5f, 1 / 16.0f, 0.75f},
                                  {20.5f, 19.5f, 1 / 16.0f + 1 / 32.0f, 0.25f}, {20.5f, 39.5f, 1 / 16.0f + 1 / 32.0f, 0.75f}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(a[k].x, expected[k][0]) << k;
        EXPECT_EQ(a[k].y, expected[k][1]) << k;
        EXPECT_EQ(a[k].u, expected[k][2]) << k;
        EXPECT_EQ(a[k].v, expected[k][3]) << k;
        EXPECT_EQ(a[k].z, 0.0f);
        EXPECT_EQ(a[k].colour, 0x80FF0000u);
    }
    EXPECT_EQ(gFrameVertices[6].x, 10.0f + 12.0f - 1.0f - 0.5f);
    EXPECT_EQ(gMenuFont->penX, 10.0f + 12.0f + 10.0f);
    EXPECT_EQ(gMenuFont->penY, 20.0f);

    // Scales size the quads and the pen steps; the slant shifts the top edge.
    ClearFrame();
    SetTextScale(2.0f, 0.5f);
    SetTextSlant(3.0f);
    DrawText(0.0f, 0.0f, 0xFFFFFFFFu, L"A", 0, 0.0f);
    const std::vector<DrawnGlyph> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].left, 2.0f - 0.5f);
    EXPECT_EQ(drawn[0].width, 20.0f);
    EXPECT_EQ(drawn[0].height, 10.0f);
    EXPECT_EQ(drawn[0].slant, 3.0f);
    EXPECT_EQ(gMenuFont->penX, 24.0f);
}

TEST_F(TextDrawTest, AlignsEveryLineAtX)
{
    struct Case {
        const char* name;
        const wchar_t* text;
        uint32_t flags;
        float x, y;
        std::vector<float> lefts;   // quad left edges
        std::vector<float> tops;
    };
    // "AB" is 22 wide, "A" 12, "BAB" 32; quads start offset - 0.5 from the pen.
    const Case cases[] = {
        {"left", L"AB\nA", 0, 100.6f, 50.0f, {100.5f, 110.5f, 100.5f}, {49.5f, 49.5f, 69.5f}},
        {"right", L"AB\nA", TEXT_RIGHT, 100.0f, 50.0f, {78.5f, 88.5f, 88.5f}, {49.5f, 49.5f, 69.5f}},
        {"centre", L"AB\nBAB", TEXT_CENTRE, 100.0f, 50.0f, {89.5f, 99.5f, 82.5f, 94.5f, 104.5f}, {49.5f, 49.5f, 69.5f, 69.5f, 69.5f}},
        {"centre wins over right", L"A", TEXT_RIGHT | TEXT_CENTRE, 100.0f, 50.0f, {94.5f}, {49.5f}},
        {"centre on x.5", L"A", TEXT_CENTRE, 100.5f, 0.0f, {94.5f}, {-0.5f}},
        // One line of height (20 + 1): the pen's y is floor(floor(y) - 10.5).
        {"vertical centre", L"A", TEXT_CENTRE_Y, 0.0f, 50.7f, {0.5f}, {38.5f}},
        // Two lines: 42 high, centred; the second line is 20 lower.
        {"vertical centre, two lines", L"A\nA", TEXT_CENTRE_Y, 0.0f, 50.0f, {0.5f, 0.5f}, {28.5f, 48.5f}},
    };
    for (const Case& c : cases) {
        ClearFrame();
        DrawText(c.x, c.y, 0xFFFFFFFFu, c.text, c.flags, 0.0f);
        const std::vector<DrawnGlyph> drawn = Drawn();
        ASSERT_EQ(drawn.size(), c.lefts.size()) << c.name;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].left, c.lefts[i]) << c.name << ", glyph " << i;
            EXPECT_EQ(drawn[i].top, c.tops[i]) << c.name << ", glyph " << i;
        }
    }
}

TEST_F(TextDrawTest, FitCutsWithEllipsisCountingSlantAndDots)
{
    // "AAAA" is 48 wide; "..." is 12. With the pen at 12k, glyph k is cut when
    // 12k + 1 + 10 + 12 + slant > maxWidth.
    struct Case {
        float maxWidth, slant;
        const char* drawn;
    };
    const Case cases[] = {
        {48.0f, 0.0f, "AAAA"},      // an exact fit is drawn whole
        {47.0f, 0.0f, "AAA..."},    // glyph 3 would push "..." past 47
        {47.0f, 1.0f, "AA..."},     // ... and with the slant, glyph 2 already does
        {35.0f, 0.0f, "AA..."},
        {34.0f, 0.0f, "A..."},
        {10.0f, 0.0f, "..."},
        {0.0f, 0.0f, "AAAA"},       // no limit
        {-5.0f, 0.0f, "AAAA"},
    };
    for (const Case& c : cases) {
        ClearFrame();
        SetTextSlant(c.slant);
        DrawText(0.0f, 0.0f, 0xFF00FF00u, L"AAAA", TEXT_FIT, c.maxWidth);
        const std::vector<DrawnGlyph> drawn = Drawn();
        EXPECT_EQ(Glyphs(drawn), c.drawn) << "max " << c.maxWidth << ", slant " << c.slant;
        for (const DrawnGlyph& g : drawn) EXPECT_EQ(g.colour, 0xFF00FF00u);
    }
    // The dots follow the last glyph drawn, and the pen ends after them.
    ClearFrame();
    SetTextSlant(0.0f);
    DrawText(0.0f, 0.0f, 0xFFFFFFFFu, L"AAAA", TEXT_FIT, 35.0f);
    EXPECT_EQ(Lefts(Drawn()), (std::vector<float>{0.5f, 12.5f, 23.5f, 27.5f, 31.5f}));
    EXPECT_EQ(gMenuFont->penX, 36.0f);
    // Only the first line decides whether the text is cut.
    ClearFrame();
    DrawText(0.0f, 0.0f, 0xFFFFFFFFu, L"A\nAAAA", TEXT_FIT, 20.0f);
    EXPECT_EQ(Glyphs(Drawn()), "AAAAA");
}

TEST_F(TextDrawTest, UnmappedCodesDrawGlyphZero)
{
    // 'q' maps to 0; U+2603 lies above maxCode; U+0010FFFF far above it.
    DrawText(0.0f, 0.0f, 0xFFFFFFFFu, L"q\u2603\U0010FFFFA", 0, 0.0f);
    const std::vector<DrawnGlyph> drawn = Drawn();
    EXPECT_EQ(Glyphs(drawn), "???A");
    EXPECT_EQ(Lefts(drawn), (std::vector<float>{-0.5f, 8.5f, 17.5f, 27.5f}));
}

TEST_F(TextDrawTest, LongTextGoesOutInFullBatches)
{
    // 1,500 glyphs: 1,024 in the first primitive call, 476 in the second.
    const std::wstring text(1500, L'A');
    DrawText(0.0f, 0.0f, 0xFFFFFFFFu, text.c_str(), 0, 0.0f);
    EXPECT_EQ(gMenuFont->primitiveCalls, 2u);
    EXPECT_EQ(gMenuFont->vertices.size(), 4096u) << "the batch never grows";
    const std::vector<DrawnGlyph> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1500u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_EQ(drawn[i].left, 12.0f * float(i) + 0.5f) << "glyph " << i;
        ASSERT_EQ(drawn[i].glyph, GLYPH_A) << "glyph " << i;
    }
    EXPECT_EQ(gMenuFont->batchQuads, 0u);
    EXPECT_EQ(gMenuFont->batchDepth, 0);
}

TEST_F(TextDrawTest, BatchesNestAndFlushOnce)
{
    BeginText();
    DrawText(0.0f, 0.0f, 0xFFFFFFFFu, L"AB", 0, 0.0f);
    DrawText(0.0f, 40.0f, 0xFFFFFFFFu, L"A", 0, 0.0f);
    EXPECT_TRUE(gFrameVertices.empty()) << "nothing is drawn while the batch is open";
    EXPECT_EQ(gMenuFont->batchQuads, 3u);
    EXPECT_EQ(EndText(), TEXT_OK);
    EXPECT_EQ(gMenuFont->primitiveCalls, 1u);
    EXPECT_EQ(Drawn().size(), 3u);

    // Closing a batch that is not open fails and changes nothing.
    EXPECT_EQ(EndText(), TEXT_E_FAIL);
    EXPECT_EQ(gMenuFont->batchDepth, 0);
    EXPECT_EQ(gMenuFont->primitiveCalls, 1u);
    // An empty batch draws nothing.
    BeginText();
    EXPECT_EQ(EndText(), TEXT_OK);
    EXPECT_EQ(gMenuFont->primitiveCalls, 1u);
}

TEST_F(TextDrawTest, FlushSetsTheTextDrawState)
{
    gDrawState.depthTest = 1;
    gDrawState.fogEnable = 1;
    gDrawState.depthWrite = 1;
    gCurrentTexturePage = 81;
    DrawText(0.0f, 0.0f, 0xFFFFFFFFu, L"A", 0, 0.0f);
    EXPECT_EQ(gDrawState.texture, gMenuFont->texture);
    EXPECT_EQ(gDrawState.blendEnable, 1);
    EXPECT_EQ(gDrawState.alphaTest, 1);
    EXPECT_EQ(gDrawState.alphaReference, 0);
    EXPECT_EQ(gDrawState.useVertexAlpha, 1);
    EXPECT_EQ(gDrawState.blendFunction, 2);
    EXPECT_EQ(gDrawState.depthTest, 0);
    EXPECT_EQ(gDrawState.fogEnable, 0);
    EXPECT_EQ(gCurrentTexturePage, -2) << "the atlas is no texture page";
    ASSERT_EQ(gFrameBatches.size(), 1u);
    EXPECT_EQ(gFrameBatches[0].texture, gMenuFont->texture->id);
    EXPECT_EQ(gFrameBatches[0].blendMode, BLEND_MODE_ALPHA);
    EXPECT_EQ(gFrameBatches[0].useVertexAlpha, 1);
}

TEST_F(TextDrawTest, NothingIsDrawnBeforeTheFontLoads)
{
    DestroyMenuFont();
    EXPECT_THROW(DrawText(0.0f, 0.0f, 0xFFFFFFFFu, L"A", 0, 0.0f), std::runtime_error);
    EXPECT_THROW(BeginText(), std::runtime_error);
    EXPECT_EQ(EndText(), TEXT_E_FAIL);
    // The overlays skip a missing font instead.
    DrawOverlayText(0.0f, 0.0f, 0xFFFFFFFFu, L"A", 0.65f, true);
    EXPECT_EQ(GetOverlayTextHeight(L"A", 0.65f), 0.0f);
    EXPECT_TRUE(gFrameVertices.empty());
    try {
        DrawText(0.0f, 0.0f, 0xFFFFFFFFu, L"A", 0, 0.0f);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Font used before loading");
    }
}

TEST_F(TextDrawTest, ExtentIsTheWidestLineByLineHeights)
{
    struct Case {
        const wchar_t* text;
        float scaleX, scaleY;
        float width, height;
    };
    const Case cases[] = {
        {L"", 1.0f, 1.0f, 0.0f, 21.0f},
        {L"AB", 1.0f, 1.0f, 22.0f, 21.0f},
        {L"A\nBAB", 1.0f, 1.0f, 32.0f, 42.0f},
        {L"BAB\nA\n", 0.5f, 2.0f, 16.0f, 126.0f},
        {L"q", 1.0f, 1.0f, 9.0f, 21.0f},   // glyph 0
    };
    for (const Case& c : cases) {
        SetTextScale(c.scaleX, c.scaleY);
        float width = -1.0f, height = -1.0f;
        ASSERT_EQ(GetTextExtent(c.text, &width, &height), TEXT_OK);
        EXPECT_EQ(width, c.width) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(height, c.height) << testing::PrintToString(std::wstring(c.text));
    }
    float w, h;
    EXPECT_EQ(GetTextExtent(nullptr, &w, &h), TEXT_E_INVALID_ARG);
    EXPECT_EQ(GetTextExtent(L"A", nullptr, &h), TEXT_E_INVALID_ARG);
    EXPECT_EQ(GetTextExtent(L"A", &w, nullptr), TEXT_E_INVALID_ARG);
}

TEST_F(TextDrawTest, FittedTextNarrowsToItsCellsAndRestoresTheScale)
{
    SetTextScale(0.75f, 0.5f);
    // 10 pixels high: both scales 0.5, "AB" 11 wide, within 2 x 6.
    DrawTextFitted(0x00123456u, L"AB", 5.0f, 7.0f, 6.0f, 10.0f);
    std::vector<DrawnGlyph> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].height, 10.0f);
    EXPECT_EQ(drawn[0].width, 5.0f);
    EXPECT_EQ(drawn[0].colour, 0xFF123456u) << "alpha 0 draws opaque";
    EXPECT_EQ(gMenuFont->scaleX, 0.75f);
    EXPECT_EQ(gMenuFont->scaleY, 0.5f);

    // Within 2 x 4 = 8: x scale 0.5 x 8 / 11.
    ClearFrame();
    DrawTextFitted(0x80FFFFFFu, L"AB", 0.0f, 0.0f, 4.0f, 10.0f);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(gMenuFont->penX, 8.0f);
    EXPECT_EQ(drawn[0].height, 10.0f);
    EXPECT_EQ(drawn[0].colour, 0x80FFFFFFu);
    EXPECT_EQ(gMenuFont->scaleX, 0.75f);

    ClearFrame();
    DrawTextFitted(0xFFFFFFFFu, L"", 0.0f, 0.0f, 4.0f, 10.0f);
    DrawTextFitted(0xFFFFFFFFu, nullptr, 0.0f, 0.0f, 4.0f, 10.0f);
    EXPECT_TRUE(gFrameVertices.empty());
}

TEST_F(TextDrawTest, ValueRowsDrawArrowsWhenHighlighted)
{
    DrawValueWithArrows(false, 0xFFEBEB10u, 100.0f, 10.0f, L"AB", 200.0f);
    EXPECT_EQ(Glyphs(Drawn()), "AB");

    ClearFrame();
    DrawValueWithArrows(true, 0xFFEBEB10u, 100.0f, 10.0f, L"AB", 200.0f);
    const std::vector<DrawnGlyph> drawn = Drawn();
    // "AB", then " →" from the pen after it (122), then "← " ending at x (14 wide).
    EXPECT_EQ(Glyphs(drawn), "AB >< ");
    EXPECT_EQ(Lefts(drawn), (std::vector<float>{100.5f, 110.5f, 121.5f, 127.5f, 85.5f, 93.5f}));

    // A value too long for its room is cut before the arrow follows it.
    ClearFrame();
    DrawValueWithArrows(true, 0xFFEBEB10u, 0.0f, 0.0f, L"AAAA", 35.0f);
    EXPECT_EQ(Glyphs(Drawn()), "AA... >< ");
}

TEST_F(TextDrawTest, ResetTextDrawStateClearsTheOverlayBlendMode)
{
    dir.write("gfx/page.bmp", AtlasBmp(2, 2));
    LoadTexturePage("gfx/page.bmp", 80);
    TextureHandle* page = gTexturePages[80].texture;
    ASSERT_NE(page, nullptr);
    gDrawState.depthTest = 1;
    gDrawState.fogEnable = 1;
    SwitchBlendPreset(2);
    ResetTextDrawState();
    EXPECT_EQ(gBlendPreset, 0);
    EXPECT_EQ(gDrawState.blendEnable, 0);
    EXPECT_EQ(gDrawState.useVertexAlpha, 0);
    EXPECT_EQ(gDrawState.alphaReference, 128);
    EXPECT_EQ(gDrawState.depthTest, 0);
    EXPECT_EQ(gDrawState.fogEnable, 0);
    EXPECT_EQ(gCurrentTexturePage, 80);
    EXPECT_EQ(gDrawState.texture, page);

    // From mode 1 only blending goes off.
    SwitchBlendPreset(1);
    gDrawState.alphaReference = 7;
    ResetTextDrawState();
    EXPECT_EQ(gDrawState.blendEnable, 0);
    EXPECT_EQ(gDrawState.alphaReference, 7);
    ReleaseTexturePage(80);
}

TEST_F(TextDrawTest, OverlayTextDrawsSmallAndLeavesTheCallersStateAlone)
{
    SetTextScale(1.5f, 1.25f);
    SetTextSlant(4.0f);
    gDrawState = DrawState{};
    gDrawState.depthWrite = 1;
    gDrawState.blendFunction = 1;
    const DrawState before = gDrawState;

    const wchar_t* version = L"AB";
    const float height = GetOverlayTextHeight(version, 0.65f);
    EXPECT_FLOAT_EQ(height, 21.0f * 0.65f);
    DrawOverlayText(8.0f, 480.0f - 8.0f - height, 0xFFFFFFFFu, version, 0.65f, true);
    const std::vector<DrawnGlyph> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[0].height, 20.0f * 0.65f);
    EXPECT_FLOAT_EQ(drawn[0].width, 10.0f * 0.65f);
    EXPECT_EQ(drawn[0].slant, 0.0f);
    EXPECT_FLOAT_EQ(drawn[1].left, 8.0f + 12.0f * 0.65f - 0.65f - 0.5f);
    ASSERT_EQ(gFrameBatches.size(), 1u);
    EXPECT_EQ(gFrameBatches[0].depthWrite, 0) << "the text writes no depth";

    EXPECT_EQ(gMenuFont->scaleX, 1.5f);
    EXPECT_EQ(gMenuFont->scaleY, 1.25f);
    EXPECT_EQ(gMenuFont->slant, 4.0f);
    EXPECT_EQ(gDrawState.texture, before.texture);
    EXPECT_EQ(gDrawState.blendEnable, before.blendEnable);
    EXPECT_EQ(gDrawState.depthWrite, 1) << "the caller's depth writing is restored";
    EXPECT_EQ(gDrawState.alphaTest, before.alphaTest);
    EXPECT_EQ(gDrawState.alphaReference, before.alphaReference);
    EXPECT_EQ(gDrawState.useVertexAlpha, before.useVertexAlpha);
    EXPECT_EQ(gDrawState.blendFunction, 1);
}

}  // namespace
