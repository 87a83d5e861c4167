// A weapon icon of the 1024 x 1024 atlas, read from the fan it draws.
#include <climits>

#include "frontend/weapon_icons.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "render/render_fixture.h"

namespace {

using kstest::RenderFrameTest;

// Draws single weapon icons with DrawWeaponIcon and reads back the vertices and batch it leaves in
// the frame's shared lists. Texture() makes each atlas and remembers the handle, and TearDown
// releases them. The first test checks the geometry, the batch state and that the caller's
// gDrawState survives; the second checks that a refused icon returns false and adds no vertices.
class WeaponIconTest : public RenderFrameTest {
protected:
    void TearDown() override
    {
        // Released ahead of the base class's TearDown, while the fixture beneath is still up.
        for (TextureHandle* handle : made) ReleaseTextureHandle(handle);
        RenderFrameTest::TearDown();
    }
    TextureHandle* Texture(uint32_t width, uint32_t height)
    {
        made.push_back(CreateTextureHandle(width, height, nullptr, false, false));
        return made.back();
    }
    std::vector<TextureHandle*> made;
};

TEST_F(WeaponIconTest, IconIsCentredAndScaledToItsLargerSide)
{
    TextureHandle* atlas = Texture(1024, 1024);
    // Depth test is on here although the icon must be drawn without it, so a batch that merely
    // inherited the caller's state fails below.
    DrawState callers{};
    callers.blendFunction = 1;
    callers.alphaTest = 1;
    callers.alphaReference = 128;
    callers.depthTest = 1;
    gDrawState = callers;
    // Icon 3 {900, 900, 1020, 1020}: 120 square, drawn 100 wide about (320, 200).
    ASSERT_TRUE(DrawWeaponIcon(atlas, 3, 320.0f, 200.0f, 100.0f, 0x80FFFFFFu));
    ASSERT_EQ(gFrameVertices.size(), 6u);
    const DrawVertex* v = gFrameVertices.data();
    // Half of 100 is 50, so x runs from 320 - 50 = 270 to 370 and y from 200 - 50 = 150 to 250.
    const float corners[4][4] = {{270, 150, 900.0f / 1024, 900.0f / 1024},
                                 {370, 150, 1020.0f / 1024, 900.0f / 1024},
                                 {370, 250, 1020.0f / 1024, 1020.0f / 1024},
                                 {270, 250, 900.0f / 1024, 1020.0f / 1024}};
    // Four corners become two triangles of three vertices, and the fourth corner is the last of
    // the six.
    const DrawVertex fan[4] = {v[0], v[1], v[2], v[5]};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(fan[k].x, corners[k][0]) << k;
        EXPECT_FLOAT_EQ(fan[k].y, corners[k][1]) << k;
        EXPECT_FLOAT_EQ(fan[k].u, corners[k][2]) << k;
        EXPECT_FLOAT_EQ(fan[k].v, corners[k][3]) << k;
        EXPECT_EQ(fan[k].colour, 0x80FFFFFFu);
    }
    // The atlas, blended by the colour's alpha, no depth test; the caller's state back.
    ASSERT_EQ(gFrameBatches.size(), 1u);
    const DrawBatch& batch = gFrameBatches[0];
    EXPECT_EQ(batch.texture, atlas->id);
    EXPECT_EQ(batch.blendMode, BLEND_MODE_ALPHA);
    EXPECT_EQ(batch.useVertexAlpha, 1);
    EXPECT_EQ(batch.depthTest, 0);
    EXPECT_EQ(gDrawState.texture, nullptr);
    EXPECT_EQ(gDrawState.blendFunction, 1);
    EXPECT_EQ(gDrawState.alphaTest, 1);
    EXPECT_EQ(gDrawState.depthTest, 1);
}

TEST_F(WeaponIconTest, DeclinesWithoutAnAtlasOrForAnUnknownIcon)
{
    TextureHandle* atlas = Texture(1024, 1024);
    // Each side is one texel short in a case of its own, so both are checked. Icon 11 is the first
    // index past the end.
    const struct {
        TextureHandle* texture;
        int32_t icon;
    } cases[] = {{nullptr, 0},     {Texture(256, 256), 0}, {Texture(1024, 1023), 0}, {Texture(1023, 1024), 0},
                 {atlas, 11},      {atlas, -1},            {atlas, INT_MIN}};
    for (const auto& c : cases) EXPECT_FALSE(DrawWeaponIcon(c.texture, c.icon, 0, 0, 32, 0xFFFFFFFFu)) << c.icon;
    // Has to come before the accepted draw of icon 10, the highest index, which adds vertices.
    EXPECT_TRUE(gFrameVertices.empty());
    EXPECT_TRUE(DrawWeaponIcon(atlas, 10, 0, 0, 32, 0xFFFFFFFFu));
}

}  // namespace
