// The rounded box, the heading band, the framed panel, the value bar, the
// picture quad and the overlay blend modes, as vertices and draw state.
#include "frontend/menu/panels.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "frontend/menu/menu_fixture.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "scene/effect_polys.h"

namespace {

using menutest::gFake;

// The distinct values of one field of n vertices.
std::set<float> Field(const DrawVertex* v, int32_t n, float DrawVertex::*field) {
    // Comparison is by exact float equality, so repeated grid coordinates collapse to one entry
    // and a value even slightly off shows up as an extra one. The box coordinates expected below
    // are halves or whole numbers, which a float holds exactly.
    std::set<float> s;
    for (int32_t i = 0; i < n; ++i) s.insert(v[i].*field);
    return s;
}

// One call of BuildBoxVertices and what it must give. Positions and sizes are cut to whole pixels
// and then shifted by half a pixel: x 10.7 with width 100.9 gives a left rim at 9.5 and a right
// one at 109.5, with the skirt 4 px outside each. Texture coordinates are scaled from a layout of
// 128: (34 + 0.5) * 256 / 128 = 69 on the 256 texture.
struct BoxCase {
    const char* what;
    int32_t style;
    float x, y, w, h, u, v;
    uint32_t texW, texH;
    // Four per cell of a 5 x 5 grid: 100 for a full box, 96 without the centre cell, and 80 for
    // style 2, which loses the five cells of its middle row.
    int32_t vertices;
    // The distinct grid lines. There are normally six on an axis, but at width 20 the two 10-pixel
    // corners meet at 9.5 and leave five. The cells between them are then empty, yet still count
    // towards the 100 vertices.
    std::set<float> xs, ys, us, vs;
};

TEST(Box, VerticesFollowTheGridOfItsStyleAndSize) {
    const BoxCase cases[] = {
        {"a full box on a texture twice the layout", 0, 10.7f, 20.2f, 100.9f, 50.5f, 34.0f, 0.0f, 256, 256, 100,
         {5.5f, 9.5f, 25.5f, 93.5f, 109.5f, 113.5f}, {15.5f, 19.5f, 35.5f, 53.5f, 69.5f, 73.5f},
         {69.0f, 100.0f, 131.0f}, {1.0f, 32.0f, 63.0f}},
        {"a frame leaves out its centre cell", 1, 0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 0.0f, 128, 128, 96,
         {-4.5f, -0.5f, 15.5f, 47.5f, 63.5f, 67.5f}, {-4.5f, -0.5f, 15.5f, 47.5f, 63.5f, 67.5f},
         {0.5f, 16.0f, 31.5f}, {0.5f, 16.0f, 31.5f}},
        {"style 2 keeps only its 13-pixel strips", 2, 100.0f, 40.0f, 200.0f, 80.0f, 0.0f, 34.0f, 128, 128, 80,
         {95.5f, 99.5f, 115.5f, 283.5f, 299.5f, 303.5f}, {35.5f, 39.5f, 52.5f, 106.5f, 119.5f, 123.5f},
         {0.5f, 16.0f, 31.5f}, {34.5f, 47.0f, 53.0f, 65.5f}},
        {"under 32 px the corners are half the size", 0, 0.0f, 0.0f, 20.0f, 10.0f, 34.0f, 0.0f, 128, 128, 100,
         {-4.5f, -0.5f, 9.5f, 19.5f, 23.5f}, {-4.5f, -0.5f, 4.5f, 9.5f, 13.5f},
         {34.5f, 50.0f, 65.5f}, {0.5f, 16.0f, 31.5f}},
        {"without a texture the layout is used as it is", 0, 0.0f, 0.0f, 40.0f, 40.0f, 34.0f, 0.0f, 0, 0, 100,
         {-4.5f, -0.5f, 15.5f, 23.5f, 39.5f, 43.5f}, {-4.5f, -0.5f, 15.5f, 23.5f, 39.5f, 43.5f},
         {34.5f, 50.0f, 65.5f}, {0.5f, 16.0f, 31.5f}},
    };
    for (const BoxCase& c : cases) {
        DrawVertex out[BOX_MAX_VERTICES];
        const int32_t n = BuildBoxVertices(c.style, c.x, c.y, c.w, c.h, c.u, c.v, c.texW, c.texH, out);
        ASSERT_EQ(n, c.vertices) << c.what;
        EXPECT_EQ(Field(out, n, &DrawVertex::x), c.xs) << c.what;
        EXPECT_EQ(Field(out, n, &DrawVertex::y), c.ys) << c.what;
        EXPECT_EQ(Field(out, n, &DrawVertex::u), c.us) << c.what;
        EXPECT_EQ(Field(out, n, &DrawVertex::v), c.vs) << c.what;
        // The skirt: transparent on the outer ring, opaque inside; white throughout.
        const float left = *c.xs.begin(), right = *c.xs.rbegin(), top = *c.ys.begin(), bottom = *c.ys.rbegin();
        // The outermost grid lines carry alpha 0 and the inner ones alpha 255, so interpolation
        // across the 4-pixel ring makes the fade. The colour stays white in both, so that only the
        // alpha changes.
        for (int32_t i = 0; i < n; ++i) {
            const bool outer = out[i].x == left || out[i].x == right || out[i].y == top || out[i].y == bottom;
            EXPECT_EQ(out[i].colour, outer ? 0x00FFFFFFu : 0xFFFFFFFFu) << c.what << " vertex " << i;
        }
    }
}

TEST(Box, CellsLeftOutByTheStyles) {
    DrawVertex out[BOX_MAX_VERTICES];
    // A frame's centre cell spans the inner grid lines both ways; no quad of it remains.
    int32_t n = BuildBoxVertices(1, 0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 0.0f, 128, 128, out);
    // A quad is four consecutive vertices, with numbers 0 and 2 at opposite corners, so these two
    // are enough to identify a cell. For a 64-pixel box the inner lines lie at -0.5 + 16 = 15.5
    // and 63.5 - 16 = 47.5.
    for (int32_t q = 0; q < n; q += 4)
        EXPECT_FALSE(out[q].x == 15.5f && out[q].y == 15.5f && out[q + 2].x == 47.5f && out[q + 2].y == 47.5f);
    // Style 2 draws nothing between its strips.
    n = BuildBoxVertices(2, 0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 34.0f, 128, 128, out);
    // The strips are 13 px high, so the gap runs from -0.5 + 13 = 12.5 to 63.5 - 13 = 50.5.
    for (int32_t q = 0; q < n; q += 4) EXPECT_FALSE(out[q].y == 12.5f && out[q + 2].y == 50.5f) << q;
    // No size, no box.
    for (const auto& [w, h] : {std::pair{0.0f, 10.0f}, {10.0f, 0.0f}, {-3.0f, 10.0f}, {10.0f, -1.0f}})
        EXPECT_EQ(BuildBoxVertices(0, 0.0f, 0.0f, w, h, 34.0f, 0.0f, 128, 128, out), 0) << w << " x " << h;
}

// Runs the panel drawing calls against empty frame lists and reads back the recorded vertices and
// batches. The tests point the global textures at handles on their own stack, so the fixture saves
// the previous pointers and puts them back.
class PanelDraw : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        savedBox = gMenuBoxTexture;
        savedCorner = gMenuHeadingCornerTexture;
        savedSocket = gMenuHeadingSocketTexture;
        savedAspect = gAspectScale;
        // The tests check absolute batch and vertex counts, so both lists have to start empty.
        gFrameVertices.clear();
        gFrameBatches.clear();
    }
    void TearDown() override {
        // The handles a test installed are gone once its body returns; without this the globals
        // would keep pointing at them.
        gMenuBoxTexture = savedBox;
        gMenuHeadingCornerTexture = savedCorner;
        gMenuHeadingSocketTexture = savedSocket;
        gAspectScale = savedAspect;
        MenuTest::TearDown();
    }
    // Makes a handle with just the fields the drawing code is tested on. With texels set, the
    // recorded u and v are in texels, as in the 69 expected of the default box; otherwise they run
    // from 0 to 1 across the picture.
    static TextureHandle Texture(uint32_t id, uint32_t w, uint32_t h, bool texels) {
        TextureHandle t{};
        t.id = id;
        t.width = w;
        t.height = h;
        t.texelCoordinates = texels ? 1 : 0;
        t.references = 1;
        return t;
    }
    TextureHandle* savedBox = nullptr;
    TextureHandle* savedCorner = nullptr;
    TextureHandle* savedSocket = nullptr;
    float savedAspect = 1.0f;
};

TEST_F(PanelDraw, ABoxIsOneBlendedCallAndLeavesTheStateAsItWas) {
    TextureHandle box = Texture(7, 256, 256, true);
    gMenuBoxTexture = &box;
    gDrawState = DrawState{};
    // These three are set before the copy is taken, so that the final comparison shows whether
    // DrawBox puts back the caller's values and not merely the defaults.
    gDrawState.depthTest = 1;
    gDrawState.fogEnable = 1;
    gDrawState.blendFunction = 1;
    const DrawState before = gDrawState;
    DrawBox(0, 10.0f, 10.0f, 100.0f, 50.0f, 34.0f, 0.0f);
    ASSERT_EQ(gFrameBatches.size(), 1u);
    const DrawBatch& batch = gFrameBatches[0];
    // Each of the 25 quads is recorded as two triangles, which makes 150 vertices instead of the
    // builder's 100.
    EXPECT_EQ(batch.vertexCount, 25u * 6u);
    EXPECT_EQ(batch.texture, 7u);
    EXPECT_EQ(batch.depthTest, 0);
    EXPECT_EQ(batch.depthWrite, 0);
    EXPECT_NE(batch.useVertexAlpha, 0) << "the skirt fades by its vertex alpha";
    EXPECT_EQ(batch.blendMode, BLEND_MODE_ALPHA);
    // Comparing the whole structure also covers the fields that this test does not name.
    EXPECT_EQ(std::memcmp(&gDrawState, &before, sizeof before), 0);

    DrawBox(1, 10.0f, 10.0f, 0.0f, 50.0f, 34.0f, 0.0f);
    EXPECT_EQ(gFrameBatches.size(), 1u) << "no box without a width";
    DrawBoxDefault(0.0f, 0.0f, 40.0f, 40.0f);
    ASSERT_EQ(gFrameVertices.size(), 2u * 25u * 6u);
    float minU = 1e9f;
    // The search starts after the first box's 150 vertices, so only the default box counts. Its
    // left edge is (34 + 0.5) * 256 / 128 = 69.
    for (size_t i = 25 * 6; i < gFrameVertices.size(); ++i) minU = std::min(minU, gFrameVertices[i].u);
    EXPECT_FLOAT_EQ(minU, 69.0f) << "the default tile is (34, 0), in texels";
}

TEST_F(PanelDraw, TheHeadingBandIsCutFromItsLayoutAndScaledAboutItsTop) {
    const HEADING_BAND_VERTICES band = BuildHeadingBandVertices(0.0f, 23.0f, 640.0f, 1.0f);
    // One expected quad, given by its opposite corners 0 and 2. On the right half u0 is greater
    // than u1, because the left pieces are reused mirrored; the middle piece has u0 equal to u1
    // and stretches a single column of the picture. Corner pieces and sockets join without gaps
    // from -78.5 to 717.5, a width of 796.
    struct Piece {
        const DrawVertex* quad;
        float x0, x1, y0, y1, u0, u1, v0, v1;
    };
    // The layout is 272 wide and 140 high, so k turns a layout column into a u between 0 and 1,
    // while rows are divided by 140.
    const float k = 1.0f / 272.0f;
    const Piece pieces[] = {
        {band.corner + 0, -78.5f, 63.5f, 22.5f, 70.5f, 0.0f, 142 * k, 0.0f, 48.0f / 140.0f},
        {band.corner + 4, 99.5f, 139.5f, 22.5f, 70.5f, 178 * k, 218 * k, 0.0f, 48.0f / 140.0f},
        {band.corner + 8, 139.5f, 499.5f, 22.5f, 70.5f, 218 * k, 218 * k, 0.0f, 48.0f / 140.0f},
        {band.corner + 12, 499.5f, 539.5f, 22.5f, 70.5f, 218 * k, 178 * k, 0.0f, 48.0f / 140.0f},
        {band.corner + 16, 575.5f, 717.5f, 22.5f, 70.5f, 142 * k, 0.0f, 0.0f, 48.0f / 140.0f},
        {band.sockets + 0, 63.5f, 99.5f, 22.5f, 70.5f, 142 * k, 178 * k, 0.0f, 48.0f / 140.0f},
        {band.sockets + 4, 539.5f, 575.5f, 22.5f, 70.5f, 178 * k, 142 * k, 0.0f, 48.0f / 140.0f},
        {band.knobs + 0, 113.5f, 141.5f, -4.5f, 22.5f, 227.5f * k, 255.5f * k, 91.0f / 140.0f, 64.0f / 140.0f},
        {band.knobs + 4, 102.0f, 127.5f, 22.5f, 38.5f, 216 * k, 241.5f * k, 64.0f / 140.0f, 48.0f / 140.0f},
        {band.knobs + 8, 127.5f, 153.0f, 22.5f, 38.5f, 241.5f * k, 216 * k, 64.0f / 140.0f, 48.0f / 140.0f},
        {band.knobs + 12, 497.5f, 525.5f, -4.5f, 22.5f, 227.5f * k, 255.5f * k, 91.0f / 140.0f, 64.0f / 140.0f},
    };
    for (const Piece& p : pieces) {
        const DrawVertex* q = p.quad;
        EXPECT_FLOAT_EQ(q[0].x, p.x0);
        EXPECT_FLOAT_EQ(q[2].x, p.x1);
        EXPECT_FLOAT_EQ(q[0].y, p.y0);
        EXPECT_FLOAT_EQ(q[2].y, p.y1);
        EXPECT_FLOAT_EQ(q[0].u, p.u0) << p.x0;
        EXPECT_FLOAT_EQ(q[2].u, p.u1) << p.x0;
        EXPECT_FLOAT_EQ(q[0].v, p.v0) << p.x0;
        EXPECT_FLOAT_EQ(q[2].v, p.v1) << p.x0;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i].colour, 0xFFFFFFFFu);
    }
    // Scaled by one half about (x0 + width / 2, y0 - 23) = (319.5, -0.5).
    const HEADING_BAND_VERTICES half = BuildHeadingBandVertices(0.0f, 23.0f, 640.0f, 0.5f);
    // The left end is 398 px from the centre, so at half scale it lands at 319.5 - 199 = 120.5.
    // The bottom edge moves from 70.5 to 35, and the texture coordinates stay as they were.
    EXPECT_FLOAT_EQ(half.corner[0].x, 319.5f + (-78.5f - 319.5f) * 0.5f);
    EXPECT_FLOAT_EQ(half.corner[2].y, -0.5f + 71.0f * 0.5f);
    EXPECT_FLOAT_EQ(half.corner[0].u, band.corner[0].u);
}

TEST_F(PanelDraw, TheHeadingBandNeedsItsCornerPictureAndFollowsTheWindowWidth) {
    DrawHeadingBand(0.0f, 23.0f, 640.0f);
    EXPECT_TRUE(gFrameBatches.empty());
    TextureHandle corner = Texture(3, 544, 280, false), socket = Texture(4, 544, 280, false);
    gMenuHeadingCornerTexture = &corner;
    gMenuHeadingSocketTexture = &socket;
    const DrawState before = gDrawState;
    DrawHeadingBand(0.0f, 23.0f, 640.0f);
    // The pieces are drawn as corners, sockets and knobs. Neighbouring groups use different
    // textures, so each needs a batch of its own.
    ASSERT_EQ(gFrameBatches.size(), 3u);
    EXPECT_EQ(gFrameBatches[0].texture, 3u);
    EXPECT_EQ(gFrameBatches[1].texture, 4u);
    EXPECT_EQ(gFrameBatches[2].texture, 3u) << "the knobs come from the corner picture";
    EXPECT_EQ(std::memcmp(&gDrawState, &before, sizeof before), 0);

    // The band's scale: 624 / 796 on a 4:3 window, whole on a wide one.
    const std::pair<float, float> scales[] = {{1.0f, 624.0f / 796.0f}, {0.75f, 1.0f}, {1.2f, 624.0f / 796.0f}};
    // The scale has a limit at both ends: an aspect of 1.2 gives the same 0.784 as 1.0, and 0.75
    // gives no more than 1.
    for (const auto& [aspect, scale] : scales) {
        gAspectScale = aspect;
        EXPECT_FLOAT_EQ(GetTitleBandScale(), scale) << aspect;
    }
}

TEST_F(PanelDraw, AFramedPanelIsATranslucentQuadInsideAFrameOfItsStyle) {
    // Starts from a page other than the frame's, so that the change to 81 checked at the end must
    // come from the call.
    gCurrentTexturePage = 80;
    DrawFramedPanel(3, 100.0f, 50.0f, 224.0f, 124.0f);
    ASSERT_EQ(gFrameBatches.size(), 2u);
    // Six vertices for the fill, then eight quads of six: a 3 x 3 grid without its centre.
    ASSERT_EQ(gFrameVertices.size(), 6u + 8u * 6u);
    // The two triangles share a diagonal, so six vertices reduce to four distinct corners.
    std::set<std::pair<float, float>> fill;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(gFrameVertices[i].colour, 0xB0181818u);
        fill.emplace(gFrameVertices[i].x, gFrameVertices[i].y);
    }
    EXPECT_EQ(fill, (std::set<std::pair<float, float>>{{100, 50}, {324, 50}, {324, 174}, {100, 174}}));
    EXPECT_EQ(gFrameBatches[0].texture, 0u);
    EXPECT_NE(gFrameBatches[0].useVertexAlpha, 0);
    // The frame: eight quads on the 4 x 4 grid, read from style 3's row, which
    // runs 8 texels past the sheet.
    const DrawVertex* frame = gFrameVertices.data() + 6;
    std::set<float> xs, ys, us, vs;
    for (size_t i = 0; i < 48; ++i) {
        xs.insert(frame[i].x);
        ys.insert(frame[i].y);
        us.insert(frame[i].u * 256.0f);
        vs.insert(frame[i].v * 256.0f);
    }
    // The frame straddles the edge of the fill, 4 px outside and 12 px inside: 100 - 4 = 96 and
    // 100 + 12 = 112. Each 16-pixel corner shows 32 texels, so the picture is drawn at half its
    // size.
    EXPECT_EQ(xs, (std::set<float>{96, 112, 312, 328}));
    EXPECT_EQ(ys, (std::set<float>{46, 62, 162, 178}));
    EXPECT_EQ(us, (std::set<float>{1, 33, 65}));
    EXPECT_EQ(vs, (std::set<float>{199, 231, 263}));
    EXPECT_EQ(gFrameBatches[1].useVertexAlpha, 0);
    // Unlike DrawBox, this call does not restore the caller's state; it ends in blend preset 0
    // with that preset's values.
    EXPECT_EQ(gBlendPreset, 0);
    EXPECT_EQ(gDrawState.blendEnable, 0);
    EXPECT_EQ(gDrawState.alphaReference, 128);
    EXPECT_EQ(gCurrentTexturePage, 81) << "the page stays for the caller to reset";
}

// The right end is x + width * percent / 100, so 30 gives 10 + 60 = 70. Its colour blends from red
// to green, with fractions cut: 255 * 0.7 becomes 0xB2 and 255 * 0.3 becomes 0x4C. Above 100 the
// colour stops at green but the length does not, so 150 reaches 310. At 0 the six vertices are
// still emitted, all at x 10.
TEST_F(PanelDraw, AValueBarRunsFromRedToItsPercentage) {
    struct Case {
        float percent;
        float end;
        uint32_t right;
    };
    const Case cases[] = {{30.0f, 70.0f, 0xBBB24C00u}, {0.0f, 10.0f, 0xBBFF0000u}, {100.0f, 210.0f, 0xBB00FF00u},
                          {150.0f, 310.0f, 0xBB00FF00u}};
    for (const Case& c : cases) {
        gFrameVertices.clear();
        gFrameBatches.clear();
        DrawValueBar(c.percent, 10.0f, 388.0f, 200.0f, 10.0f);
        ASSERT_EQ(gFrameVertices.size(), 6u);
        for (const DrawVertex& v : gFrameVertices) {
            EXPECT_TRUE(v.x == 10.0f || v.x == c.end) << c.percent;
            EXPECT_EQ(v.colour, v.x == 10.0f ? 0xBBFF0000u : c.right) << c.percent;
        }
        // The bar leaves its own state behind: preset 1, fog off and no texture page. Whatever is
        // drawn next has to set what it needs.
        EXPECT_EQ(gBlendPreset, 1);
        EXPECT_EQ(gDrawState.blendFunction, 1);
        EXPECT_EQ(gDrawState.fogEnable, 0);
        EXPECT_EQ(gCurrentTexturePage, -1);
    }
}

TEST_F(PanelDraw, APictureQuadCoversItsWholeTextureOpaque) {
    TextureHandle picture = Texture(9, 64, 32, false), texels = Texture(10, 64, 32, true);
    gDrawState.blendEnable = 1;
    const DrawState before = gDrawState;
    DrawTextureQuad(&picture, 20.7f, 30.2f, 100.0f, 50.0f);
    DrawTextureQuad(&texels, 0.0f, 0.0f, 10.0f, 10.0f);
    DrawTextureQuad(nullptr, 0.0f, 0.0f, 10.0f, 10.0f);
    DrawTextureQuad(&picture, 0.0f, 0.0f, 0.0f, 10.0f);
    // Only the first two calls draw; a null texture and a zero width each add nothing.
    ASSERT_EQ(gFrameBatches.size(), 2u);
    float minX = 1e9f, maxX = -1e9f, maxU = 0.0f, maxV = 0.0f;
    // The first six vertices belong to the picture call. Its x of 20.7 is cut to 20 and shifted to
    // 19.5, and the width of 100 puts the right edge at 119.5.
    for (size_t i = 0; i < 6; ++i) {
        minX = std::min(minX, gFrameVertices[i].x);
        maxX = std::max(maxX, gFrameVertices[i].x);
        maxU = std::max(maxU, gFrameVertices[i].u);
        maxV = std::max(maxV, gFrameVertices[i].v);
        EXPECT_EQ(gFrameVertices[i].colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(minX, 19.5f);
    EXPECT_EQ(maxX, 119.5f);
    EXPECT_EQ(maxU, 1.0f);
    EXPECT_EQ(maxV, 1.0f);
    // Alpha does not go below zero, so a negative reference keeps even fully transparent texels
    // from being rejected.
    EXPECT_LT(gFrameBatches[0].alphaReference, 0.0f);
    EXPECT_EQ(gFrameBatches[0].texture, 9u);
    EXPECT_EQ(std::memcmp(&gDrawState, &before, sizeof before), 0);
}

// The overlay blend modes: every switch between 0, 1 and 2 sets the state the
// mode stands for, and entering the mode already set changes nothing.
TEST_F(PanelDraw, OverlayModesSwitchBlendingVertexAlphaAndTheReference) {
    // The draw state after a switch. It depends on the target mode alone, so going from 2 to 1
    // must clear vertex alpha and bring the reference back from 0 to 128.
    struct Expect {
        uint8_t blend, vertexAlpha, reference;
    };
    // What each mode leaves when entered from a state that mode `from` set up.
    const Expect kMode[3] = {{0, 0, 128}, {1, 0, 128}, {1, 1, 0}};
    for (int16_t from = 0; from < 3; ++from)
        for (int16_t to = 0; to < 3; ++to) {
            // The preset and the draw state must be reset together. Switching to the preset
            // already set does nothing, so with `from` at 0 the first switch leaves this state
            // untouched, and it has to match mode 0 already, including the reference of 128.
            gBlendPreset = 0;
            gDrawState = DrawState{};
            gDrawState.alphaReference = 128;
            SwitchBlendPreset(from);
            ASSERT_EQ(gBlendPreset, from);
            SwitchBlendPreset(to);
            EXPECT_EQ(gBlendPreset, to) << from << " to " << to;
            EXPECT_EQ(gDrawState.blendEnable, kMode[to].blend) << from << " to " << to;
            EXPECT_EQ(gDrawState.useVertexAlpha, kMode[to].vertexAlpha) << from << " to " << to;
            EXPECT_EQ(gDrawState.alphaReference, kMode[to].reference) << from << " to " << to;
        }
    // Entering the mode already set leaves a changed state alone.
    SwitchBlendPreset(1);
    // The loops end in mode 2, so the switch to 1 just above was a real one. Clearing the flag by
    // hand makes a repeated setup visible, since it would turn blending on again.
    gDrawState.blendEnable = 0;
    SwitchBlendPreset(1);
    EXPECT_EQ(gDrawState.blendEnable, 0);
}

} // namespace
