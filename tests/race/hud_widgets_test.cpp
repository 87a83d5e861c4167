// The race HUD's widgets, read from the quads they hand to a recording
// renderer: the view mapping of screen quads, the big digits and their
// textures, the speed bars, the weapon icon and the finish-digit test frame.
#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "frontend/menu_font_fixture.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "race/hud_widgets.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/view_transform.h"
#include "render/font_sheet_fixture.h"
#include "scene/effect_polys.h"
#include "scene/view_state.h"

namespace {

using namespace kstest;

// One drawn quad: its corners in fan order (top-left, top-right,
// bottom-right, bottom-left) and the batch it went into.
struct DrawnQuad {
    DrawVertex corner[4];
    // Keeps its default value when no entry of gFrameBatches covers the quad's first vertex.
    DrawBatch batch;
};

// Runs each test in a full 640 x 480 view and puts the renderer's globals back afterwards. The
// projection and the textures of pages 80 and 86 are saved and restored; the bar levels, view
// player, blend preset and current page are reset to fixed values instead.
class HudWidgetsTest : public MenuFontTest {
protected:
    void SetUp() override
    {
        MenuFontTest::SetUp();
        savedScale = gViewScale;
        savedFocalScale = gFocalScale;
        savedCentre = gScreenCentre;
        savedFocal = gFocalLength;
        std::memcpy(savedRect, gViewRect, sizeof savedRect);
        savedFont = gTexturePages[80].texture;
        savedHud = gTexturePages[86].texture;
        // At this size one HUD unit is one pixel, so expected corners are the HUD numbers less the
        // half-pixel shift. Tests that need another view set it again themselves.
        SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 512.0f);
        std::memset(gHudBarLevels, 0, sizeof gHudBarLevels);
        gViewPlayer = nullptr;
        gBlendPreset = 0;
        gCurrentTexturePage = -2;
    }
    void TearDown() override
    {
        // The digit textures belong to the drawing code's cache, so they are released here apart
        // from the handles in made. Vector and font id are cleared together: a leftover id equal
        // to a later font's would stop that font's digits from being cut.
        for (TextureHandle* handle : gDigitTextures) ReleaseTextureHandle(handle);
        gDigitTextures.clear();
        gDigitTexturesFontId = 0;
        // Pages 80 and 86 may still point at these handles, so their saved pointers go back
        // straight after.
        for (TextureHandle* handle : made) ReleaseTextureHandle(handle);
        gTexturePages[80].texture = savedFont;
        gTexturePages[86].texture = savedHud;
        gViewScale = savedScale;
        gFocalScale = savedFocalScale;
        gScreenCentre = savedCentre;
        gFocalLength = savedFocal;
        std::memcpy(gViewRect, savedRect, sizeof savedRect);
        std::memset(gHudBarLevels, 0, sizeof gHudBarLevels);
        gViewPlayer = nullptr;
        gBlendPreset = 0;
        gCurrentTexturePage = -2;
        MenuFontTest::TearDown();
    }

    // A texture of that size without pixels, released after the test.
    TextureHandle* Texture(uint32_t width, uint32_t height)
    {
        // The list holds the reference that TearDown gives back, so a test must not release the
        // result itself.
        made.push_back(CreateTextureHandle(width, height, nullptr, false, false));
        return made.back();
    }
    void WriteFontSheet() { dir.write("gfx/ks_font.bmp", FontSheetBmp()); }

    // The quads drawn since the frame began (a fan of four is the triangles
    // 0 1 2 and 0 2 3).
    static std::vector<DrawnQuad> Quads()
    {
        std::vector<DrawnQuad> quads;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The loop below stops at the last whole group of six.
        EXPECT_EQ(gFrameVertices.size() % 6, 0u);
        for (size_t i = 0; i + 6 <= gFrameVertices.size(); i += 6) {
            const DrawVertex* v = &gFrameVertices[i];
            // The six vertices are fan corners 0 1 2 0 2 3, so v[3] and v[4] repeat corners 0 and
            // 2, and the fourth corner is v[5].
            DrawnQuad q{{v[0], v[1], v[2], v[5]}, {}};
            // A quad belongs to the batch whose range holds its first vertex i: with firstVertex 6
            // and vertexCount 12, the quads at 6 and 12 match and the one at 18 does not.
            for (const DrawBatch& b : gFrameBatches)
                if (i >= b.firstVertex && i < size_t(b.firstVertex) + b.vertexCount) q.batch = b;
            quads.push_back(q);
        }
        return quads;
    }
    // The quads of a test frame after its backdrop: the rounded box of 25
    // quads at (10, 55), 620 x 370, which comes first.
    static std::vector<DrawnQuad> QuadsAfterBox()
    {
        std::vector<DrawnQuad> quads = Quads();
        EXPECT_GE(quads.size(), 25u);
        // The checks below index quads 0 and 24, and EXPECT_GE does not stop the function. The
        // empty result then fails the caller's own size check.
        if (quads.size() < 25) return {};
        // The box reaches 4 units past its rectangle on each side, and the half-pixel shift comes
        // on top: 10 - 4 - 0.5 = 5.5 on the left, 10 + 620 + 4 - 0.5 = 633.5 on the right.
        EXPECT_FLOAT_EQ(quads[0].corner[0].x, 5.5f);
        EXPECT_FLOAT_EQ(quads[0].corner[0].y, 50.5f);
        EXPECT_FLOAT_EQ(quads[24].corner[2].x, 633.5f);
        EXPECT_FLOAT_EQ(quads[24].corner[2].y, 428.5f);
        quads.erase(quads.begin(), quads.begin() + 25);
        return quads;
    }
    static void ClearFrame()
    {
        // Batches refer to vertices by index, so the two lists must be emptied together.
        gFrameVertices.clear();
        gFrameBatches.clear();
    }
    // The quad's placement {x0, y0, x1, y1} and texture rectangle {u, v, du, dv}.
    static void ExpectQuad(const DrawnQuad& q, const float (&xy)[4], const float (&uv)[4], uint32_t colour)
    {
        // Two opposite corners fix an upright rectangle; the positions of corners 1 and 3 are not
        // compared here. Colour is compared on all four.
        EXPECT_FLOAT_EQ(q.corner[0].x, xy[0]);
        EXPECT_FLOAT_EQ(q.corner[0].y, xy[1]);
        EXPECT_FLOAT_EQ(q.corner[2].x, xy[2]);
        EXPECT_FLOAT_EQ(q.corner[2].y, xy[3]);
        EXPECT_FLOAT_EQ(q.corner[0].u, uv[0]);
        EXPECT_FLOAT_EQ(q.corner[0].v, uv[1]);
        EXPECT_FLOAT_EQ(q.corner[2].u - q.corner[0].u, uv[2]);
        EXPECT_FLOAT_EQ(q.corner[2].v - q.corner[0].v, uv[3]);
        for (const DrawVertex& v : q.corner) EXPECT_EQ(v.colour, colour);
    }

    // Compares field by field, so a failure names the field that differs. A field added to
    // DrawState needs its own line here to be covered.
    static void ExpectSameState(const DrawState& a, const DrawState& b)
    {
        EXPECT_EQ(a.texture, b.texture);
        EXPECT_EQ(a.blendEnable, b.blendEnable);
        EXPECT_EQ(a.depthTest, b.depthTest);
        EXPECT_EQ(a.depthWrite, b.depthWrite);
        EXPECT_EQ(a.fogEnable, b.fogEnable);
        EXPECT_EQ(a.alphaTest, b.alphaTest);
        EXPECT_EQ(a.useVertexAlpha, b.useVertexAlpha);
        EXPECT_EQ(a.repeatUv, b.repeatUv);
        EXPECT_EQ(a.alphaReference, b.alphaReference);
        EXPECT_EQ(a.fogColour, b.fogColour);
        EXPECT_EQ(a.blendFunction, b.blendFunction);
        EXPECT_EQ(a.stateMode, b.stateMode);
    }

    // Handles made by Texture(), released in TearDown.
    std::vector<TextureHandle*> made;
    AXIS_PAIR savedScale{}, savedFocalScale{};
    SCREEN_CENTRE savedCentre{};
    float savedFocal = 0.0f;
    float savedRect[8] = {};
    TextureHandle* savedFont = nullptr;
    TextureHandle* savedHud = nullptr;
};

// The last two digits decide before the last one does: 111 ends in 11 and takes "th", while 101
// ends in 01 and takes "st".
TEST(OrdinalSuffix, TeensTakeTh)
{
    const struct {
        int32_t n;
        const wchar_t* suffix;
    } cases[] = {{1, L"st"},  {2, L"nd"},   {3, L"rd"},   {4, L"th"},   {11, L"th"}, {12, L"th"},
                 {13, L"th"}, {21, L"st"}, {22, L"nd"}, {101, L"st"}, {111, L"th"}, {112, L"th"}};
    for (const auto& c : cases) EXPECT_STREQ(OrdinalSuffix(c.n), c.suffix) << c.n;
}

// A HUD x lands at x * viewW / 640 + viewX - 0.5, and y likewise with 480. In the bottom-right
// quarter x 100 gives 50 + 320 - 0.5 = 369.5, and the width 40 becomes 20. The half pixel is not
// scaled with the view.
TEST_F(HudWidgetsTest, ScreenQuadLandsInItsViewHalfAPixelUpAndLeft)
{
    const struct {
        float viewX, viewY, viewW, viewH;   // the split view
        float x0, y0, x1, y1;               // where HUD (100, 50) 40 x 20 lands
    } cases[] = {
        {0, 0, 640, 480, 99.5f, 49.5f, 139.5f, 69.5f},
        {320, 240, 320, 240, 369.5f, 264.5f, 389.5f, 274.5f},   // bottom-right quarter
        {320, 0, 320, 480, 369.5f, 49.5f, 389.5f, 69.5f},       // right half of a vertical split
    };
    for (const auto& c : cases) {
        // The sums 0, 560 and 320 differ, which is enough to tell the cases apart in a failure
        // message.
        SCOPED_TRACE(c.viewX + c.viewY);
        ClearFrame();
        SetProjectionViewport(c.viewX, c.viewY, c.viewW, c.viewH, 512.0f);
        // The last four arguments are a texture corner and a size: u runs from 0.25 to 0.25 +
        // 0.125 = 0.375. These fractions are exact in binary, so the texture coordinates can be
        // compared with EXPECT_EQ.
        DrawScreenQuad(0x80112233u, 100.0f, 50.0f, 40.0f, 20.0f, 0.25f, 0.5f, 0.125f, 0.0625f);
        // The fan in gQuadBuffer: top-left, top-right, bottom-right, bottom-left.
        const float fan[4][4] = {{c.x0, c.y0, 0.25f, 0.5f},
                                 {c.x1, c.y0, 0.375f, 0.5f},
                                 {c.x1, c.y1, 0.375f, 0.5625f},
                                 {c.x0, c.y1, 0.25f, 0.5625f}};
        for (int k = 0; k < 4; ++k) {
            // gQuadBuffer holds the four fan corners before they are expanded to triangles;
            // Quads() below reads the expanded copy in the frame.
            const DrawVertex& v = gQuadBuffer[k];
            EXPECT_FLOAT_EQ(v.x, fan[k][0]) << k;
            EXPECT_FLOAT_EQ(v.y, fan[k][1]) << k;
            EXPECT_EQ(v.u, fan[k][2]) << k;
            EXPECT_EQ(v.v, fan[k][3]) << k;
            EXPECT_EQ(v.z, 0.0f);
            EXPECT_EQ(v.w, 1.0f);
            EXPECT_EQ(v.colour, 0x80112233u);
        }
        const std::vector<DrawnQuad> quads = Quads();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].corner[3].x, fan[3][0]);
        EXPECT_EQ(quads[0].corner[3].y, fan[3][1]);
    }
}

TEST_F(HudWidgetsTest, BigDigitFromTheFontSheetLeavesOutTheBorder)
{
    // The page textures made here have no pixels; the digits are cut from this file, so it must
    // exist before the first DrawBigDigit on a 1254 page.
    WriteFontSheet();
    gTexturePages[80].texture = Texture(1254, 1254);
    TextureHandle* callers = Texture(16, 16);
    // A texture that is neither the font page nor a digit, so the last check shows that the
    // caller's texture is put back.
    gDrawState.texture = callers;
    DrawBigDigit(3, 0xffffffffu, 10.0f, 20.0f, 78.0f, 156.0f);

    ASSERT_EQ(gDigitTextures.size(), 10u);
    EXPECT_EQ(gDigitTexturesFontId, gTexturePages[80].texture->id);
    const TextureHandle* three = gDigitTextures[3];
    // A cut digit is its cell plus a border of 4 texels on each side, hence + 8. The quad must
    // start 4 texels in and span tw - 8, which leaves the border out.
    const float tw = float(kFinishDigitCells[3].x1 - kFinishDigitCells[3].x0 + 8);
    const float th = float(kFinishDigitCells[3].y1 - kFinishDigitCells[3].y0 + 8);
    ASSERT_EQ(three->width, uint32_t(tw));
    ASSERT_EQ(three->height, uint32_t(th));
    const std::vector<DrawnQuad> quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].batch.texture, three->id);
    ExpectQuad(quads[0], {9.5f, 19.5f, 87.5f, 175.5f}, {4 / tw, 4 / th, (tw - 8) / tw, (th - 8) / th}, 0xffffffffu);
    EXPECT_EQ(gDrawState.texture, callers);
}

// On a 256 page the digits stand eight to a row in cells of 32 x 64 from v 128, drawn one texel in
// from the edge. Digit 9 is column 1, row 1: u = 32 + 1 = 33, v = 128 + 64 + 1 = 193, with 30 x 62
// texels used.
TEST_F(HudWidgetsTest, BigDigitFromA256FontPageUsesItsCell)
{
    gTexturePages[80].texture = Texture(256, 256);
    // Page 80 and the current texture are the same here, so the batch check below does not tell
    // which of them was used.
    gDrawState.texture = gTexturePages[80].texture;
    const size_t textures = recorder->textures.size();
    const struct {
        int32_t digit;
        float u, v;   // texels of the cell's top-left
    } cases[] = {{0, 1, 129}, {7, 225, 129}, {8, 1, 193}, {9, 33, 193}};
    for (const auto& c : cases) {
        ClearFrame();
        DrawBigDigit(c.digit, 0xff00ff00u, 100.0f, 40.0f, 42.0f, 84.0f);
        const std::vector<DrawnQuad> quads = Quads();
        ASSERT_EQ(quads.size(), 1u) << c.digit;
        EXPECT_EQ(quads[0].batch.texture, gTexturePages[80].texture->id);
        ExpectQuad(quads[0], {99.5f, 39.5f, 141.5f, 123.5f}, {c.u / 256, c.v / 256, 30.0f / 256, 62.0f / 256},
                   0xff00ff00u);
    }
    EXPECT_TRUE(gDigitTextures.empty());
    EXPECT_EQ(recorder->textures.size(), textures);   // nothing was cut
}

TEST_F(HudWidgetsTest, FontPageChangeCutsTheDigitsOnceAndReleasesTheOldOnes)
{
    WriteFontSheet();
    TextureHandle* first = Texture(1254, 1254);
    gTexturePages[80].texture = first;
    // Counted after the page texture is made, so the difference is the cut digits alone: twenty
    // draws, ten textures.
    const size_t before = recorder->textures.size();
    for (int32_t round = 0; round < 2; ++round)
        for (int32_t d = 0; d < 10; ++d) DrawBigDigit(d, 0xffffffffu, 0, 0, 10, 20);
    EXPECT_EQ(recorder->textures.size(), before + 10);   // cut once

    // Keep the old digits alive to watch their references drop.
    const std::vector<TextureHandle*> old = gDigitTextures;
    // The extra reference keeps the old handles valid after the cache lets go of them; without it,
    // reading their count below would touch freed handles.
    for (TextureHandle* handle : old) ++handle->references;
    TextureHandle* second = Texture(1254, 1254);
    gTexturePages[80].texture = second;
    const size_t changed = recorder->textures.size();
    // The first draw sees a new font id and cuts all ten digits; the second must reuse them, so
    // the count rises by 10 and not 20.
    DrawBigDigit(5, 0xffffffffu, 0, 0, 10, 20);
    DrawBigDigit(6, 0xffffffffu, 0, 0, 10, 20);
    EXPECT_EQ(recorder->textures.size(), changed + 10);
    EXPECT_EQ(gDigitTexturesFontId, second->id);
    ASSERT_EQ(gDigitTextures.size(), 10u);
    for (size_t d = 0; d < 10; ++d) {
        // The old handles are still alive, so a new one cannot share an address with them and the
        // pointer comparison is reliable.
        EXPECT_NE(gDigitTextures[d], old[d]);
        // One reference left is the test's own: the cache dropped its reference exactly once.
        EXPECT_EQ(old[d]->references, 1) << d;
        ReleaseTextureHandle(old[d]);
    }
}

TEST_F(HudWidgetsTest, FailedCutKeepsNoReleasedDigit)
{
    WriteFontSheet();
    gTexturePages[80].texture = Texture(1254, 1254);
    DrawBigDigit(0, 0xffffffffu, 0, 0, 10, 20);
    ASSERT_EQ(gDigitTextures.size(), 10u);
    // A new font sheet whose digit 7 has no solid pixel.
    Pixels sheet = FontSheet();
    // Byte 3 of each four-byte pixel is its alpha. Clearing it over the whole cell leaves nothing
    // solid to cut for digit 7.
    const FINISH_DIGIT_CELL& seven = kFinishDigitCells[7];
    for (int y = seven.y0; y < seven.y1; ++y)
        for (int x = seven.x0; x < seven.x1; ++x) sheet[(size_t(y) * kFontSheetSize + x) * 4 + 3] = 0;
    dir.write("gfx/ks_font.bmp", Bmp32Fields(108, kFontSheetSize, kFontSheetSize, sheet, kFontSheetMasks));
    // The new handle brings a new id, which forces a second cut from the rewritten file. With the
    // old page the cached digits would be drawn and nothing would throw.
    gTexturePages[80].texture = Texture(1254, 1254);
    // Digit 0 is asked for, yet the bad digit 7 makes the call throw, because the ten are cut
    // together.
    EXPECT_THROW(DrawBigDigit(0, 0xffffffffu, 0, 0, 10, 20), std::runtime_error);
    // Handles left in the vector after their release would be released a second time by TearDown.
    EXPECT_TRUE(gDigitTextures.empty());
}

TEST_F(HudWidgetsTest, DigitVectorOfAnotherSizeFallsBackToTheCells)
{
    TextureHandle* font = Texture(1254, 1254);
    gTexturePages[80].texture = font;
    gDrawState.texture = font;
    // Nine entries make index 9 lie past the end. They go straight into the cache vector, so
    // TearDown releases them from there.
    for (int i = 0; i < 9; ++i) gDigitTextures.push_back(CreateTextureHandle(8, 8, nullptr, false, false));
    // A matching id means no new cut, so the wrong size has to be noticed when the digit is drawn.
    // It then uses the 256-page cell fractions even though this page is 1254 wide.
    gDigitTexturesFontId = font->id;   // already cut from this page
    const size_t textures = recorder->textures.size();
    DrawBigDigit(9, 0xffffffffu, 0.0f, 0.0f, 30.0f, 60.0f);
    const std::vector<DrawnQuad> quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].batch.texture, font->id);
    ExpectQuad(quads[0], {-0.5f, -0.5f, 29.5f, 59.5f}, {33.0f / 256, 193.0f / 256, 30.0f / 256, 62.0f / 256},
               0xffffffffu);
    EXPECT_EQ(recorder->textures.size(), textures);
}

TEST_F(HudWidgetsTest, DigitsOutsideZeroToNineDrawNothing)
{
    // Both sizes are tried because the cut digits and the page cells are separate paths; an
    // unchecked digit would index outside the vector in the first and read a wrong cell in the
    // second.
    WriteFontSheet();
    for (uint32_t size : {1254u, 256u}) {
        gTexturePages[80].texture = Texture(size, size);
        for (int32_t digit : {-1, 10, 12, INT_MIN, INT_MAX}) DrawBigDigit(digit, 0xffffffffu, 0, 0, 78, 156);
        EXPECT_TRUE(gFrameVertices.empty()) << size;
    }
}

// The full alpha 192 (0xc0) is shared between the two images: lit gets level * 192 / 1024 rounded
// down, unlit the rest. Level 100 gives 18 (0x12) and 174 (0xae). At 0 and 1024 the image without
// alpha is not drawn at all, and a preview shows the unlit image whatever the level.
TEST_F(HudWidgetsTest, SpeedBarsCrossFadeWithTheirLevel)
{
    TextureHandle* atlas = Texture(1024, 1024);
    TextureHandle* callers = Texture(32, 32);
    gDrawState.texture = callers;
    const struct {
        int32_t level;
        bool preview;
        std::vector<std::pair<bool, uint32_t>> quads;   // per bar: lit image, colour
    } cases[] = {
        {0, false, {{false, 0xc0ffffffu}}},
        {1024, false, {{true, 0xc0ffffffu}}},
        {512, false, {{false, 0x60ffffffu}, {true, 0x60ffffffu}}},   // alpha 96 each
        {100, false, {{false, 0xaeffffffu}, {true, 0x12ffffffu}}},   // 100 x 192 / 1024 = 18
        {1024, true, {{false, 0xc0ffffffu}}},
        {512, true, {{false, 0xc0ffffffu}}},
    };
    for (const auto& c : cases) {
        // Adding 10000 keeps a preview case apart from the normal case of the same level.
        SCOPED_TRACE(c.level + (c.preview ? 10000 : 0));
        ClearFrame();
        for (int32_t& level : gHudBarLevels) level = c.level;
        DrawSpeedBars(atlas, c.preview, 0.0f, 0.0f, 0.0f);
        const std::vector<DrawnQuad> quads = Quads();
        ASSERT_EQ(quads.size(), 7 * c.quads.size());
        for (size_t i = 0; i < quads.size(); ++i) {
            // Each bar's quads follow one another, unlit before lit, so with two per bar quad 5 is
            // the lit image of bar 2.
            const auto& [lit, colour] = c.quads[i % c.quads.size()];
            const HUD_SPEED_BAR& bar = kHudSpeedBars[i / c.quads.size()];
            // The four numbers are left, top, right and bottom edges, not a size.
            const int16_t(&r)[4] = lit ? bar.lit : bar.unlit;
            const float w = float(r[2] - r[0]), h = float(r[3] - r[1]);
            // The texture rectangle is grown by 2.5% of the image on each side, 5% in all: an
            // image 100 texels wide starts 2.5 texels earlier and spans 105.
            EXPECT_FLOAT_EQ(quads[i].corner[0].u, (float(r[0]) - 0.025f * w) / 1024);
            EXPECT_FLOAT_EQ(quads[i].corner[0].v, (float(r[1]) - 0.025f * h) / 1024);
            EXPECT_FLOAT_EQ(quads[i].corner[2].u - quads[i].corner[0].u, 1.05f * w / 1024);
            EXPECT_FLOAT_EQ(quads[i].corner[2].v - quads[i].corner[0].v, 1.05f * h / 1024);
            EXPECT_EQ(quads[i].corner[0].colour, colour) << i;
            EXPECT_EQ(quads[i].batch.texture, atlas->id);
        }
    }
    EXPECT_EQ(gDrawState.texture, callers);
}

TEST_F(HudWidgetsTest, SpeedBarsStaySquareInANarrowViewAndReadA256Page)
{
    TextureHandle* page = Texture(256, 256);
    SetProjectionViewport(0.0f, 0.0f, 320.0f, 480.0f, 512.0f);   // half as wide
    // The other levels are 0 from SetUp, so each bar draws a single quad and quads[2] is bar 2.
    gHudBarLevels[2] = 1024;
    DrawSpeedBars(page, false, 1.0f, 2.0f, 3.0f);
    const std::vector<DrawnQuad> quads = Quads();
    ASSERT_EQ(quads.size(), 7u);
    // Bar 0 {143, 128, 15, 14} at (492, 466): size 14.5, width 29 HUD units.
    const float x0 = (492.0f + 7.5f - 14.5f - 16.0f + 3.0f) * 0.5f - 0.5f, y0 = 466.0f + 7.0f - 7.25f + 3.0f - 0.5f;
    ExpectQuad(quads[0], {x0, y0, x0 + 14.5f, y0 + 14.5f}, {143.0f / 256, 128.0f / 256, 15.0f / 256, 14.0f / 256},
               0xc0ffffffu);
    // Bar 2 is lit: its image 25 texels lower.
    EXPECT_FLOAT_EQ(quads[2].corner[0].u, 95.0f / 256);
    EXPECT_FLOAT_EQ(quads[2].corner[0].v, 153.0f / 256);
    EXPECT_FLOAT_EQ(quads[2].corner[2].v - quads[2].corner[0].v, 18.0f / 256);
}

TEST_F(HudWidgetsTest, WeaponHudIconFromTheAtlasOrItsFallbackCell)
{
    PLAYER_SLOT viewer{};
    // Points at a local, so it must not be used after the test body; TearDown clears it.
    gViewPlayer = &viewer;
    // Outside 0..10 nothing, whatever the page.
    gTexturePages[86].texture = Texture(256, 256);
    for (int32_t item : {11, -1, INT_MIN}) DrawWeaponHudIcon(item, 0xffffffffu, 0, 0);
    EXPECT_TRUE(gFrameVertices.empty());

    // A 256 page: the item's 32 x 32 cell in the caller's colour.
    TextureHandle* current = Texture(256, 256);
    // A different texture from page 86, though both are 256 wide: the batch check shows that the
    // fallback cell is drawn with the caller's current texture.
    gDrawState.texture = current;
    // The roulette is turning, yet the fallback must pass the colour through unchanged, zero alpha
    // included.
    viewer.rouletteTime = 1.0f;
    DrawWeaponHudIcon(1, 0x00404040u, 16.0f, 60.0f);
    std::vector<DrawnQuad> quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].batch.texture, current->id);
    ExpectQuad(quads[0], {15.5f, 59.5f, 47.5f, 91.5f}, {64.0f / 256, 225.0f / 256, 0.125f, 0.125f}, 0x00404040u);

    // The atlas: the weapon's icon centred in the slot, white, or grey with
    // the roulette's fade as alpha while the roulette turns.
    gTexturePages[86].texture = Texture(1024, 1024);
    // In this half-width view the icon's centre moves with the view's scale while its width stays
    // 32 pixels, so it is not squashed.
    SetProjectionViewport(320.0f, 0.0f, 320.0f, 480.0f, 512.0f);
    const struct {
        float roulette;
        // The alpha comes from the colour's channels, not from its own alpha byte, which is 0
        // here: 0x40 gives 0x7f and 0x80 gives 0xff. With the roulette at rest the caller's colour
        // is ignored.
        uint32_t colour, drawn;
    } cases[] = {{0.0f, 0x00404040u, 0xffffffffu}, {1.0f, 0x00404040u, 0x7f808080u}, {1.0f, 0x00808080u, 0xff808080u}};
    for (const auto& c : cases) {
        ClearFrame();
        viewer.rouletteTime = c.roulette;
        DrawWeaponHudIcon(3, c.colour, 16.0f, 60.0f);   // the bomb: icon 4
        quads = Quads();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].batch.texture, gTexturePages[86].texture->id);
        // Centre ((16 + 16) x 0.5 + 320 - 0.5, 76 - 0.5), 32 x 1 wide.
        ExpectQuad(quads[0], {319.5f, 59.5f, 351.5f, 91.5f},
                   {132.0f / 1024, 900.0f / 1024, 120.0f / 1024, 120.0f / 1024}, c.drawn);
    }
}

TEST_F(HudWidgetsTest, DigitTestFrameDrawsTheDigitsInTheirBoxesAndRestoresTheState)
{
    gTexturePages[80].texture = Texture(256, 256);
    // The values differ from what the frame draws with, so a state left behind shows up in the
    // comparison at the end.
    DrawState callers{};
    callers.texture = Texture(8, 8);
    callers.blendFunction = 1;
    callers.alphaTest = 1;
    callers.alphaReference = 77;
    gDrawState = callers;
    gBlendPreset = 1;
    gCurrentTexturePage = 81;

    DrawFinishDigitsTestFrame(false);
    std::vector<DrawnQuad> quads = QuadsAfterBox();
    // Two quads per digit: one of 78 x 156 and a small one of 24 x 48, offset by (82, 100) from
    // the first.
    ASSERT_EQ(quads.size(), 20u);
    for (int32_t d = 0; d < 10; ++d) {
        // Five digits to a row, 125 apart, with rows 180 apart: digit 7 stands at x = 250 + 20 =
        // 270, y = 180 + 65 = 245.
        const float x = float(125 * (d % 5) + 20), y = float(180 * (d / 5) + 65);
        const float u = float((d % 8) * 32 + 1) / 256, v = float((d / 8) * 64 + 129) / 256;
        ExpectQuad(quads[2 * d], {x - 0.5f, y - 0.5f, x + 77.5f, y + 155.5f}, {u, v, 30.0f / 256, 62.0f / 256},
                   0xffffffffu);
        ExpectQuad(quads[2 * d + 1], {x + 81.5f, y + 99.5f, x + 105.5f, y + 147.5f}, {u, v, 30.0f / 256, 62.0f / 256},
                   0xffffffffu);
        // Blended with the colour's alpha, from the font page.
        EXPECT_EQ(quads[2 * d].batch.blendMode, BLEND_MODE_ALPHA);
        EXPECT_EQ(quads[2 * d].batch.useVertexAlpha, 1);
        EXPECT_EQ(quads[2 * d].batch.texture, gTexturePages[80].texture->id);
    }
    ExpectSameState(gDrawState, callers);
    EXPECT_EQ(gBlendPreset, 1);
    EXPECT_EQ(gCurrentTexturePage, 81);
}

TEST_F(HudWidgetsTest, PlaceTestFrameDrawsTensUnitsAndSuffixes)
{
    LoadTestFont();
    gTexturePages[80].texture = Texture(256, 256);
    // Unlike the scale 1 the frame uses for its suffixes, so the last two checks can tell whether
    // it was restored.
    SetTextScale(2.0f, 3.0f);
    DrawFinishDigitsTestFrame(true);

    // 4, 10, 12, 24, 30: nine digits 42 x 84 at y 155; each suffix is two
    // glyphs in gold at the font's scale 1.
    std::vector<DrawnQuad> digits, suffix;
    // Splits by colour because digits and suffix glyphs may alternate in the frame; the order
    // within each group is kept.
    for (const DrawnQuad& q : QuadsAfterBox()) (q.corner[0].colour == 0xffe4d590u ? suffix : digits).push_back(q);
    // The five places start 122 apart and a units digit stands 42, one digit width, after its
    // tens: 10 takes 147 and 189.
    const float lefts[9] = {25, 147, 189, 269, 311, 391, 433, 513, 555};
    const int32_t shown[9] = {4, 1, 0, 1, 2, 2, 4, 3, 0};
    ASSERT_EQ(digits.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        // None of the shown digits is 8 or 9, so the cell row is the first one and v stays at 129.
        const float u = float((shown[i] % 8) * 32 + 1) / 256;
        ExpectQuad(digits[i], {lefts[i] - 0.5f, 154.5f, lefts[i] + 41.5f, 238.5f},
                   {u, 129.0f / 256, 30.0f / 256, 62.0f / 256}, 0xffffffffu);
        EXPECT_EQ(digits[i].batch.texture, gTexturePages[80].texture->id) << i;   // not the text's atlas
    }
    ASSERT_EQ(suffix.size(), 10u);
    // The suffix begins 2 units inside the last digit's 42-wide quad: for 10, 189 + 40 = 229.
    const float suffixLefts[5] = {65, 229, 351, 473, 595};   // the last digit's x + 40
    for (int b = 0; b < 5; ++b) {
        EXPECT_FLOAT_EQ(suffix[2 * b].corner[0].x, suffixLefts[b] - 0.5f) << b;
        // Corner 0 lies below corner 1, so text glyphs start their fan at the bottom, unlike the
        // screen quads. A leftover vertical scale of 3 would give 60 here.
        EXPECT_FLOAT_EQ(suffix[2 * b].corner[0].y - suffix[2 * b].corner[1].y, 20.0f) << b;   // scale 1
    }
    EXPECT_EQ(gMenuFont->scaleX, 2.0f);
    EXPECT_EQ(gMenuFont->scaleY, 3.0f);
}

}  // namespace
