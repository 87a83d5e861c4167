// Ripple water surfaces on a recording back-end: the slot's texture and image
// across set-ups and levels, the page it is installed in, the wave step with
// its shading, and the failures that must leave things as they were.
#include "scene/ripple_water.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "scene_fixture.h"

namespace {

// Four bytes a pixel in rows of 128, so (100, 10) starts at byte (10 * 128 + 100) * 4 = 5520.
// Nothing is range-checked, and the image must already have been sized by a set-up.
const uint8_t* Pixel(const RippleSlot& slot, int u, int v) { return &slot.image[(size_t(v) * 128 + size_t(u)) * 4]; }

class SceneRipple : public kstest::SceneFrameTest {
protected:
    void SetUp() override
    {
        // The base resets the scene globals and opens the frame but leaves ripple slots and
        // texture pages alone. Both outlive a test, so they are emptied here.
        SceneFrameTest::SetUp();
        ReleaseRippleSlots();
        for (TEXTURE_PAGE& p : gTexturePages) p = TEXTURE_PAGE{};
    }
    void TearDown() override
    {
        // Pages and slots each hold references to textures, so both let go while the base's
        // renderer still exists.
        for (int i = 0; i < TEXTURE_PAGE_COUNT; ++i) ReleaseTexturePage(i);
        ReleaseRippleSlots();
        SceneFrameTest::TearDown();
    }

    // A zeroed record on a slot, its field `width` x `height` at the offsets.
    std::unique_ptr<RIPPLE> Make(int32_t slot, int32_t width, int32_t height, int32_t u = 0, int32_t v = 0,
                                 int32_t mode = 1)
    {
        auto r = std::make_unique<RIPPLE>();
        *r = RIPPLE{};
        r->slot = slot;
        r->width = width;
        r->height = height;
        r->uOffset = u;
        r->vOffset = v;
        r->mode = mode;
        // Both pointers lead into the record's own arrays, so a copied record would still point at
        // the original's heights. Handing out a unique_ptr keeps the record at one address.
        r->current = r->heights[0];
        r->previous = r->heights[1];
        return r;
    }
    const RECORDED_TEXTURE& Texture(int slot) { return recorder->textures.at(gRippleSlots[size_t(slot)].texture->id); }
    // Paints a pixel of a slot's image as another object would.
    void Paint(int slot, int u, int v, uint8_t grey)
    {
        // Changes only the slot's image in memory. The texture shows the grey after the next
        // upload, and alpha is left as it was.
        uint8_t* p = &gRippleSlots[size_t(slot)].image[(size_t(v) * 128 + size_t(u)) * 4];
        p[0] = p[1] = p[2] = grey;
    }
};

TEST(SceneRippleShade, HeightsShadeAsTheTableSays)
{
    // The cases fit 128 + 128 * height, cut to a whole number and held to 0..255: -0.2 gives
    // 102.4, so 102, while 1.0 gives 256, so 255. The -0.0039 case gives about 127.5 and tells
    // cutting from rounding.
    const struct {
        float height;
        int shade;
    } kCases[] = {{-0.2f, 102}, {0.0f, 128}, {0.5f, 192}, {1.5f, 255}, {-1.5f, 0}, {1.0f, 255}, {-1.0f, 0},
                  {0.999f, 255}, {-0.999f, 0}, {-0.0039f, 127}};
    for (const auto& c : kCases) EXPECT_EQ(int(RippleShade(c.height)), c.shade) << c.height;
}

TEST_F(SceneRipple, FirstSetUpMakesTheTextureAndInstallsItInThePage)
{
    auto r = Make(90, 100, 60, 0, 0, 0);   // the first set-up clears even with the flag off
    UploadRippleTexture(*r);
    const RippleSlot& slot = gRippleSlots[90];
    ASSERT_NE(slot.texture, nullptr);
    ASSERT_EQ(slot.image.size(), 65536u);
    // 65536 bytes are 128 * 128 pixels of four, and every fourth byte is the opaque alpha.
    for (size_t i = 0; i < slot.image.size(); ++i) ASSERT_EQ(slot.image[i], i % 4 == 3 ? 255 : 128) << i;
    const RECORDED_TEXTURE& t = Texture(90);
    EXPECT_EQ(t.width, 128u);
    EXPECT_EQ(t.height, 128u);
    EXPECT_TRUE(t.dynamic);
    EXPECT_FALSE(t.alphaMipmaps);
    EXPECT_EQ(t.pixels, slot.image);
    EXPECT_EQ(slot.texture->release, nullptr);
    EXPECT_EQ(slot.texture->width, 128u);
    EXPECT_EQ(slot.texture->texelCoordinates, 0);
    EXPECT_EQ(gTexturePages[90].texture, slot.texture);
    EXPECT_EQ(gTexturePages[90].width, 128);
    EXPECT_EQ(gTexturePages[90].height, 128);
    EXPECT_EQ(gTexturePages[90].used, 1);
    EXPECT_EQ(slot.texture->references, 2) << "one for the slot, one for the page";
}

TEST_F(SceneRipple, LaterSetUpsKeepOrClearTheAtlasAsTheFlagSays)
{
    auto first = Make(91, 64, 64, 0, 0, 1);
    UploadRippleTexture(*first);
    // Column 100 lies outside both later rectangles (columns 64..95 and 0..15), so its value
    // depends on the clear flag alone.
    Paint(91, 100, 10, 7);   // a second object's rectangle
    const size_t textures = recorder->textures.size();

    auto keep = Make(91, 32, 32, 64, 0, 0);
    UploadRippleTexture(*keep);
    EXPECT_EQ(Pixel(gRippleSlots[91], 100, 10)[0], 7);
    EXPECT_EQ(Texture(91).pixels, gRippleSlots[91].image) << "the kept pixels are uploaded";

    auto clear = Make(91, 16, 16, 0, 0, 1);
    UploadRippleTexture(*clear);
    EXPECT_EQ(Pixel(gRippleSlots[91], 100, 10)[0], 128) << "the whole atlas is reset, not only the own rectangle";
    EXPECT_EQ(recorder->textures.size(), textures) << "no second texture for the slot";
    // The first set-up creates the texture with its pixels and counts as no update; the two later
    // ones count one each.
    EXPECT_EQ(Texture(91).updates, 2u);
    EXPECT_EQ(gRippleSlots[91].texture->references, 2);
}

TEST_F(SceneRipple, ASlotKeepsItsTextureIntoTheNextLevel)
{
    auto r = Make(90, 64, 64);
    UploadRippleTexture(*r);
    TextureHandle* texture = gRippleSlots[90].texture;
    const size_t textures = recorder->textures.size();

    // The next level loads another picture into page 90 before its ripple.
    ReleaseTexturePage(90);
    static const uint8_t kRed[4] = {255, 0, 0, 255};
    TextureHandle* other = CreateTextureHandle(1, 1, kRed, false, false);
    gTexturePages[90].texture = other;
    gTexturePages[90].width = gTexturePages[90].height = 1;
    // Creation gave the test one reference; this second one is what the page drops when the ripple
    // texture replaces the picture.
    ++other->references;   // the page's own
    // With the page released, only the slot's reference keeps the texture alive.
    EXPECT_EQ(texture->references, 1);

    UploadRippleTexture(*r);
    EXPECT_EQ(gRippleSlots[90].texture, texture);
    EXPECT_EQ(recorder->textures.size(), textures + 1) << "only the page's picture was new";
    EXPECT_EQ(gTexturePages[90].texture, texture);
    EXPECT_EQ(gTexturePages[90].width, 128);
    EXPECT_EQ(texture->references, 2);
    EXPECT_EQ(other->references, 1) << "the page dropped its reference to the old picture";
    ReleaseTextureHandle(other);

    // A page that already holds the slot's texture keeps its count.
    gTexturePages[90].width = 5;
    // Width and use mark are spoiled to show that set-up writes them again even when the page's
    // texture does not change.
    gTexturePages[90].used = 0;
    UploadRippleTexture(*r);
    EXPECT_EQ(texture->references, 2);
    EXPECT_EQ(gTexturePages[90].width, 128);
    EXPECT_EQ(gTexturePages[90].used, 1);
}

TEST_F(SceneRipple, AStepMovesTheWaveAndShadesItsOwnRectangle)
{
    // A 10 x 8 field has inner cells in columns 1..8 and rows 1..6. At offset (20, 30) they cover
    // atlas columns 21..28 and rows 31..36.
    auto r = Make(90, 10, 8, 20, 30);
    UploadRippleTexture(*r);
    // One disturbance one step old, and an older height under it.
    r->previous[4 * 128 + 5] = 1.0f;
    // The step takes half the sum of the four neighbours in `previous`, subtracts the old value in
    // `current`, multiplies by 0.95 and leaves the result in `current`. Here the neighbours are 0,
    // so the cell becomes (0 - 0.5) * 0.95, and each cell beside it gets (1 / 2) * 0.95.
    r->current[4 * 128 + 5] = 0.5f;
    r->current[1 * 128 + 1] = -2.0f;
    // Starting from 7 shows that the step adds to the counter and does not set it.
    gRippleUpdateCount = 7;
    StepRippleSimulation(*r);

    const float* w = r->current;
    EXPECT_EQ(w[4 * 128 + 5], -0.5f * 0.95f);
    for (int i : {4 * 128 + 4, 4 * 128 + 6, 3 * 128 + 5, 5 * 128 + 5}) EXPECT_EQ(w[i], 0.5f * 0.95f) << i;
    EXPECT_EQ(w[1 * 128 + 1], 2.0f * 0.95f);
    EXPECT_EQ(w[0 * 128 + 5], 0.0f) << "edge rows stay";
    const RippleSlot& slot = gRippleSlots[90];
    // Cell (5, 4) plus the offset (20, 30) is atlas pixel (25, 34).
    EXPECT_EQ(Pixel(slot, 25, 34)[0], RippleShade(-0.475f));
    EXPECT_EQ(Pixel(slot, 26, 34)[1], RippleShade(0.475f));
    // The height 1.9 is beyond the top of the shade range, so the pixel is full white.
    EXPECT_EQ(Pixel(slot, 21, 31)[2], 255);
    EXPECT_EQ(Pixel(slot, 21, 31)[3], 255);
    EXPECT_EQ(Pixel(slot, 20, 30)[0], 128) << "the edge cells' pixels keep the grey";
    // Atlas column 29 is the field's last column, 9; row 37 below is its last row, 7. Neither is
    // an inner cell.
    EXPECT_EQ(Pixel(slot, 29, 34)[0], 128);
    EXPECT_EQ(Pixel(slot, 25, 37)[0], 128);
    EXPECT_EQ(Texture(90).pixels, slot.image);
    EXPECT_EQ(Texture(90).updates, 1u);
    EXPECT_EQ(gRippleUpdateCount, 8u);
}

TEST_F(SceneRipple, NarrowFieldsStepNothingButStillUploadAndCount)
{
    // A side of 2 leaves only edge cells. The three rounds share slot 92, so the first creates its
    // texture and the others update it, which is why the counts are read afresh each time.
    for (auto [width, height] : {std::pair{2, 50}, std::pair{50, 2}, std::pair{0, 0}}) {
        auto r = Make(92, width, height);
        UploadRippleTexture(*r);
        r->previous[1 * 128 + 1] = 1.0f;
        const std::vector<uint8_t> before = gRippleSlots[92].image;
        const uint32_t updates = Texture(92).updates;
        const size_t count = gRippleUpdateCount;
        StepRippleSimulation(*r);
        EXPECT_EQ(gRippleSlots[92].image, before);
        EXPECT_EQ(r->current[1 * 128 + 1], 0.0f);
        EXPECT_EQ(Texture(92).updates, updates + 1) << width << " x " << height;
        EXPECT_EQ(gRippleUpdateCount, count + 1);
    }
}

TEST_F(SceneRipple, TwoObjectsOnOneSlotEachUploadTheWholeAtlas)
{
    auto a = Make(90, 64, 64, 0, 0, 1);
    auto b = Make(90, 64, 64, 64, 64, 0);
    UploadRippleTexture(*a);
    UploadRippleTexture(*b);
    // Each record has its own heights, so the same cell index can hold opposite waves; only the
    // atlas is shared.
    a->previous[10 * 128 + 10] = 1.0f;
    b->previous[10 * 128 + 10] = -1.0f;
    StepRippleSimulation(*a);
    StepRippleSimulation(*b);
    EXPECT_EQ(gRippleUpdateCount, 2u);
    EXPECT_EQ(Texture(90).updates, 3u);   // b's set-up and two steps
    // Cell (10, 9) lies beside the peak and gets 0.475, which shades to 188. It is still there
    // after b's step uploaded the atlas; b's matching pixel is (74, 73), with shade 67.
    EXPECT_EQ(Texture(90).pixels[(size_t(9) * 128 + 10) * 4], RippleShade(0.475f)) << "a's wave in a's rectangle";
    EXPECT_EQ(Texture(90).pixels[(size_t(64 + 9) * 128 + 64 + 10) * 4], RippleShade(-0.475f))
        << "b's wave in b's rectangle";
}

TEST_F(SceneRipple, AFieldReachingPastTheAtlasFailsAtItsFirstCellOutside)
{
    // Columns 1..8 of row 1 map to atlas columns 121..128: the eighth is outside.
    auto r = Make(90, 10, 10, 120, 0);
    // Set-up accepts a rectangle that runs off the atlas; the bounds error comes only from the
    // step.
    UploadRippleTexture(*r);
    for (int x = 0; x < 10; ++x) r->previous[1 * 128 + x] = 0.5f;
    const uint32_t updates = Texture(90).updates;
    EXPECT_EQ(kstest::SceneErrorText([&] { StepRippleSimulation(*r); }), "Ripple atlas bounds");
    EXPECT_EQ(gRippleUpdateCount, 0u);
    EXPECT_EQ(Texture(90).updates, updates) << "no upload";
    // Its left and right neighbours are both 0.5, half their sum is 0.5, and damping gives 0.475.
    // The height is therefore stored before the atlas position is checked.
    EXPECT_EQ(r->current[1 * 128 + 8], 0.5f * 0.95f) << "the failing cell was computed";
    EXPECT_EQ(r->current[2 * 128 + 1], 0.0f) << "nothing after it";
    EXPECT_NE(Pixel(gRippleSlots[90], 127, 1)[0], 128) << "the cells before keep their pixels";
    // Rows past the atlas fail the same way.
    auto low = Make(91, 10, 10, 0, 120);
    // Rows 1..8 map to atlas rows 121..128, so row 8 is the first outside. A flat field fails too,
    // since the check does not depend on the heights.
    UploadRippleTexture(*low);
    EXPECT_EQ(kstest::SceneErrorText([&] { StepRippleSimulation(*low); }), "Ripple atlas bounds");
}

TEST_F(SceneRipple, StepsWithoutATextureOrPastTheLastSlotChangeNothing)
{
    // Slot 93 is never set up here, and the fixture emptied all slots, so it has no texture.
    auto r = Make(93, 10, 10);
    r->previous[5 * 128 + 5] = 1.0f;
    EXPECT_EQ(kstest::SceneErrorText([&] { StepRippleSimulation(*r); }), "Uninitialized ripple texture");
    // A step that ran would have put 0.475 in this cell beside the disturbance, so zero shows that
    // the error came before any height was written.
    EXPECT_EQ(r->current[5 * 128 + 4], 0.0f);
    EXPECT_EQ(gRippleUpdateCount, 0u);

    // 256 is the first number past the end and -1 lies before the start. Both calls must throw
    // before a texture is made or the step counter moves.
    for (int32_t slot : {256, 1000, -1}) {
        auto bad = Make(slot, 10, 10);
        const size_t textures = recorder->textures.size();
        EXPECT_THROW(UploadRippleTexture(*bad), std::out_of_range) << slot;
        EXPECT_THROW(StepRippleSimulation(*bad), std::out_of_range) << slot;
        EXPECT_EQ(recorder->textures.size(), textures);
    }
    EXPECT_EQ(gRippleUpdateCount, 0u);
}

} // namespace
