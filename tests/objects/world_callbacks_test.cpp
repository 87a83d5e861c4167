// The world callback lists, the pickup drawer and the morph frames.
#include "scene/world_callbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "level/models.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "scene/effect_fixture.h"
#include "scene/model_fixture.h"

namespace {

// Note appends the object it is handed, so the list shows both how many callbacks ran and in what
// order. ClearWorldCallbacks does not touch it, so the test empties it between runs.
std::vector<WORLD_OBJECT*> sCalls;
void Note(WORLD_OBJECT* object) { sCalls.push_back(object); }
// Writes through the pointer that the render run stores in the context, so the bit lands in the
// flags variable of whoever started the run.
void SetDeformed(WORLD_OBJECT*) { *gWorldRenderContext.flags |= 0x80; }

TEST(WorldCallbacks, ListsHoldThirtyTwoEachAndRunInOrder)
{
    // The lists are global and keep pointers to the objects given to them. The test therefore
    // starts from empty lists and clears them again before its local objects go out of scope.
    ClearWorldCallbacks();
    sCalls.clear();
    WORLD_OBJECT objects[33] = {};
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(AddWorldRenderCallback(Note, &objects[i]));
    EXPECT_FALSE(AddWorldRenderCallback(Note, &objects[32]));   // the 33rd is dropped
    EXPECT_TRUE(AddWorldUpdateCallback(Note, &objects[32]));     // the other list is its own
    EXPECT_EQ(gWorldRenderCallbackCount, 32);

    MODEL model{};
    MATRIX3 m = gIdentityMatrix;
    VECTOR3 p{1, 2, 3};
    uint16_t flags = 0;
    RunWorldRenderCallbacks(&model, &m, &p, &flags);
    ASSERT_EQ(sCalls.size(), 32u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(sCalls[i], &objects[i]);
    // Addresses are compared, not contents: the context must point at the caller's own model and
    // position, or writes through it would miss them.
    EXPECT_EQ(gWorldRenderContext.model, &model);
    EXPECT_EQ(gWorldRenderContext.position, &p);
    RunWorldRenderCallbacks(&model, &m, &p, &flags);   // once for every model drawn
    EXPECT_EQ(sCalls.size(), 64u);

    sCalls.clear();
    RunWorldUpdateCallbacks();
    // One call, not 33: the update run must not touch the 32 entries in the render list.
    ASSERT_EQ(sCalls.size(), 1u);
    EXPECT_EQ(sCalls[0], &objects[32]);

    ClearWorldCallbacks();
    EXPECT_EQ(gWorldRenderCallbackCount, 0);
    EXPECT_EQ(gWorldUpdateCallbackCount, 0);
    EXPECT_TRUE(AddWorldRenderCallback(SetDeformed, &objects[0]));
    RunWorldRenderCallbacks(&model, &m, &p, &flags);
    // Note left flags at 0 through both earlier runs, so the exact value 0x80 can only come from
    // SetDeformed.
    EXPECT_EQ(flags, 0x80);
    ClearWorldCallbacks();
}

TEST(WorldCallbacks, MorphFramesCopyAtZeroAndBlendOtherwise)
{
    MODEL_VERTEX vertices[2] = {};
    // Two frames of two vertices: {x, y, z, nx, ny, nz}; frame 0's normals unnormalised.
    float frames[2][2][6] = {
        {{0, 0, 0, 2, 0, 0}, {10, 0, 0, 0, 3, 0}},
        {{10, 20, 0, 0, 2, 0}, {10, 0, 40, 0, 0, 5}},
    };
    MODEL model{};
    model.vertexCount = 2;
    model.vertices = vertices;
    // morphFrames is still null here, so the call must return without reading frames or writing
    // vertices.
    InterpolateMorphFrames(&model, 0, 1, 0.5f);   // no buffer: unchanged
    EXPECT_EQ(vertices[0].pos[0], 0.0f);
    model.morphFrames = &frames[0][0][0];

    InterpolateMorphFrames(&model, 0, 1, 0.0f);
    // At a blend of 0 the normal keeps its stored length of 2. Normalising here would give 1.
    EXPECT_EQ(vertices[0].normal[0], 2.0f);   // as stored
    EXPECT_EQ(vertices[1].normal[1], 3.0f);

    // Halfway, vertex 0 moves from (0, 0, 0) towards (10, 20, 0) and lands on (5, 10, 0). Its
    // normals (2, 0, 0) and (0, 2, 0) mix to (1, 1, 0), which is scaled to unit length, so both
    // parts become the square root of 0.5.
    InterpolateMorphFrames(&model, 0, 1, 0.5f);
    EXPECT_EQ(vertices[0].pos[0], 5.0f);
    EXPECT_EQ(vertices[0].pos[1], 10.0f);
    EXPECT_NEAR(vertices[0].normal[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(vertices[0].normal[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(vertices[1].pos[2], 20.0f);

    // Starting from frame 1, x is 10 + (0 - 10) * 2 = -10. Vertex 1's normal goes from (0, 0, 5)
    // past (0, 3, 0) to (0, 6, -5), and must still come out with length 1.
    InterpolateMorphFrames(&model, 1, 0, 2.0f);   // outside 0..1 extrapolates
    EXPECT_EQ(vertices[0].pos[0], -10.0f);
    EXPECT_NEAR(vertices[1].normal[0] * vertices[1].normal[0] + vertices[1].normal[1] * vertices[1].normal[1] +
                    vertices[1].normal[2] * vertices[1].normal[2],
                1.0f, 1e-5f);
}

// A pickup in front of the default view with a small cube as its model.
class PickupDraw : public kstest::EffectFrameTest {
protected:
    static constexpr int32_t kSlot = OBJECT_MODEL_SLOTS - 1;
    void SetUp() override {
        EffectFrameTest::SetUp();
        // The slot belongs to the shared model table, so its entry is kept before the cube
        // replaces it and put back in TearDown.
        saved_ = gObjectModels[kSlot].model;
        cube_.Load(kstest::CubeModelBytes(20.0f, 0xff808080u));
        gObjectModels[kSlot].model = cube_.model;
        ResetPickups();
        slot_ = &gPickups[3];
        slot_->model = kSlot;
        // The depth of 300 is the divisor in the sprite width check below; change both together.
        slot_->home = slot_->position = {0, 0, 300};
        slot_->spin = gIdentityMatrix;
        gWorldPassHooks.runWorldRenderCallbacks = CountDraw;
        draws_ = 0;
    }
    void TearDown() override {
        guard_.Reset();   // the caches let go of the model first
        gObjectModels[kSlot].model = saved_;
        ResetPickups();
        EffectFrameTest::TearDown();
    }
    // A static function has no fixture object to count in, so draws_ is static too and SetUp has
    // to zero it for each test.
    static void CountDraw(MODEL*, MATRIX3*, VECTOR3*, uint16_t*) { draws_++; }
    MODEL& Model() { return gObjectModels[kSlot].model; }

    kstest::ModelDrawGuard guard_;
    kstest::TestModel cube_;
    MODEL saved_{};
    PICKUP_SLOT* slot_ = nullptr;
    static inline int draws_ = 0;
};

TEST_F(PickupDraw, TheGlowAndTheBoxShowUpInTurn)
{
    struct Case {
        float t;
        bool model;
        int32_t sprites;    // effect polygons queued: two triangles a sprite
        uint32_t green;     // the first sprite's colour
        float size;
    };
    // Six polygons are three sprites. The box is still missing at 0.5, overlaps the glow at 0.6
    // and stands alone at 0.75. A size of 0 skips the colour and width checks for that row.
    const Case cases[] = {
        {0.0f, false, 6, 0x000000, 32.0f},
        {0.375f, false, 6, 0xffff7f, 96.0f},
        {0.5f, false, 6, 0, 0.0f},
        {0.6f, true, 6, 0, 0.0f},
        {0.75f, true, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        ClearEffectQueues();
        draws_ = 0;
        slot_->state = PICKUP_ACTIVE;
        slot_->timer = c.t;
        // Cleared for each case so that bit 0x80 tells of this draw alone. CountDraw sets no flags
        // itself.
        slot_->renderFlags = 0;
        DrawPickups();
        EXPECT_EQ(draws_ > 0, c.model) << "t " << c.t;
        EXPECT_EQ((slot_->renderFlags & 0x80) != 0, c.model) << "t " << c.t;
        EXPECT_EQ(gEffectPolyCount, c.sprites) << "t " << c.t;
        if (c.size > 0) {
            EXPECT_EQ(gEffectPolys[0].vertices[0].colour & 0xffffffu, c.green) << "t " << c.t;
            float minX = 1e9f, maxX = -1e9f;
            // Polygons 4 and 5 are the two triangles of that sprite, so the extremes over their
            // six corners give its full width.
            for (int p = 4; p < 6; ++p)   // the third sprite is not turned
                for (int k = 0; k < 3; ++k) {
                    minX = std::min(minX, gEffectPolys[p].vertices[k].x);
                    maxX = std::max(maxX, gEffectPolys[p].vertices[k].x);
                }
            // The size is a half-width: 32 gives 2 * 32 * 512 / 300, about 109.2 on screen, and 96
            // gives about 327.7.
            EXPECT_NEAR(maxX - minX, 2.0f * c.size * 512.0f / 300.0f, 0.05f) << "t " << c.t;
        }
    }
    EXPECT_EQ(gMirrorPlane.active, 0);   // put back after every slot
}

TEST_F(PickupDraw, CollectedBoxesFadeAndActiveOnesAreSolidAgain)
{
    struct Case { float t; uint32_t alpha; };
    // Alpha falls from 255 to 0 as the timer goes from 0 to 1. Halfway is 127.5, expected as 128,
    // so cutting off the fraction would fail.
    const Case cases[] = {{0.0f, 255}, {0.5f, 128}, {1.0f, 0}};
    for (const Case& c : cases) {
        slot_->state = PICKUP_COLLECTED;
        slot_->timer = c.t;
        DrawPickups();
        for (int32_t i = 0; i < Model().polyCount; ++i) {
            // The bit is expected even at time 0, where alpha is still 255: it follows the
            // collected state, not the alpha value.
            EXPECT_TRUE(Model().polys[i].flags & 0x004) << "t " << c.t;
            for (uint32_t colour : Model().colours[i]) EXPECT_EQ(colour >> 24, c.alpha) << "t " << c.t;
        }
    }
    slot_->state = PICKUP_ACTIVE;
    slot_->timer = 2.0f;
    DrawPickups();
    // The collected draws above left the bit set in the model's own polygons, so an active draw
    // has to clear it, not merely refrain from setting it.
    for (int32_t i = 0; i < Model().polyCount; ++i) EXPECT_FALSE(Model().polys[i].flags & 0x004);

    // Without a model nothing is drawn and nothing changes.
    slot_->model = -1;
    draws_ = 0;
    slot_->state = PICKUP_COLLECTED;
    DrawPickups();
    EXPECT_EQ(draws_, 0);
}

} // namespace
