// Oil: the dropper's three slicks, the fall and landing, the growth and the
// creep downhill, and the oil regions the slicks register.
#include "objects/oil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/collision_test_world.h"
#include "physics/wheel_contacts.h"
#include "scene/effect_fixture.h"
#include "weapon_fixture.h"

namespace {

// Fires the oil weapon or creates a slick directly, steps the handlers by hand, then reads the
// slick's own data and the shared region list. In the full path the weapon makes a dropper, the
// dropper's frame handler lays slicks, and a landed slick adds itself to gSlickRegions on each
// update early in its life. Because the list is a global that updates append to, Frame empties it
// first, while tests calling UpdateOilSlick themselves let it fill up. Drawing is a separate pass,
// so oil and picture can be checked apart.
class Oil : public WeaponFixture {
protected:
    void SetUp() override
    {
        WeaponFixture::SetUp();
        kstest::ResetEffectGlobals();
        gSlickRegionCount = 0;
        // 1/64 is a power of two, so 64 steps sum to exactly 1.0 in a float. The lifetime tests
        // need this to tell a timer standing on a limit from one a step past it.
        gFrameDt = 1.0f / 64.0f;   // timers add up exactly
    }
    void TearDown() override
    {
        // Done for tests without a level too: the test with nothing below the slick relies on no
        // ground being left over.
        FreeCollisionGrid();
        FreeWorldPolys();
        gSlickRegionCount = 0;
        kstest::ResetEffectGlobals();
        WeaponFixture::TearDown();
    }
    // One race frame of the objects: the regions emptied, every frame handler in list order.
    static void Frame(bool draw = false)
    {
        // Landed slicks append their region during onFrame, so without this the regions of earlier
        // frames would pile up towards the limit.
        gSlickRegionCount = 0;
        for (WORLD_OBJECT* o = gObjectList; o;) {
            // The next pointer is read before the handler runs, because a handler may destroy its
            // own object, as the dropper and an expired slick do.
            WORLD_OBJECT* next = o->next;
            if (o->onFrame) o->onFrame(o);
            o = next;
        }
        // Without drawing, the effect queues keep what they held, so gEffectPolyCount tells about
        // this frame only after Frame(true).
        if (!draw) return;
        ClearEffectQueues();
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type == OBJECT_TYPE_OIL_SLICK && o->onDraw) o->onDraw(o);
    }
    static std::vector<WORLD_OBJECT*> Of(int32_t type)
    {
        std::vector<WORLD_OBJECT*> found;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type == type) found.push_back(o);
        return found;
    }
    // Valid only for an object of the slick type, and only until that object is destroyed.
    static OIL_SLICK& Slick(WORLD_OBJECT* o) { return *static_cast<OIL_SLICK*>(o->data); }
    // Expects exactly one dropper in the object list afterwards, so an earlier dropper must be
    // gone before this is called again.
    PLAYER_SLOT* FireOil(VECTOR3 at)
    {
        PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, at);
        GivePickup(p, WEAPON_OIL, 0);
        UseWeapon(p->body);
        EXPECT_EQ(Of(OBJECT_TYPE_OIL_DROPPER).size(), 1u);
        return p;
    }
    // A slick made directly from the player's car, landed on whatever lies below.
    WORLD_OBJECT* LandedSlick(PLAYER_SLOT* p, int32_t size)
    {
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, size);
        WORLD_OBJECT* slick = CreateObject(&p->body->body.pos, &gIdentityMatrix, OBJECT_TYPE_OIL_SLICK, &record);
        EXPECT_NE(slick, nullptr);
        // Calls the handler directly, so regions are not emptied and the landing update leaves its
        // own in the list. The cap of 1000 steps is about 15.6 seconds; it keeps a slick that
        // never lands from hanging the test. A failed creation is returned as null, which callers
        // must check.
        for (int i = 0; i < 1000 && slick && !Slick(slick).landed; ++i) UpdateOilSlick(slick);
        return slick;
    }
    // A slope falling away along +x (+y is down): y = 500 + x / 2.
    static void LoadSlope()
    {
        // The face rises 2000 in y over 4000 in x, which gives the 1/2, and passes y 500 at x 0.
        // Its normal has a negative y, so it points up.
        coltest::LoadLevel({coltest::Face({{-2000, -500, -2000}, {2000, 1500, -2000}, {2000, 1500, 3000},
                                           {-2000, -500, 3000}},
                                          {0.5f, -1, 0})},
                           512.0f);
    }
    // Averaging the corners cancels the stain's turn and its growth, leaving just the drift.
    static VECTOR3 Middle(const OIL_SLICK& s)
    {
        return (s.corners[0] + s.corners[1] + s.corners[2] + s.corners[3]) * 0.25f;
    }
};

TEST_F(Oil, ACarStandingStillLaysOneSlickAndTheDropperGoesASecondLater)
{
    FireOil({0, 0, 500});
    EXPECT_EQ(SoundCount(23), 1);
    Frame();
    const std::vector<WORLD_OBJECT*> slicks = Of(OBJECT_TYPE_OIL_SLICK);
    ASSERT_EQ(slicks.size(), 1u);
    EXPECT_EQ(Slick(slicks[0]).targetSize, 128.0f);
    // Frame 1 ran above. After frame 64 the timer is exactly one second and the dropper must still
    // be there, so the limit itself belongs to its life.
    for (int frame = 2; frame <= 64; ++frame) {
        Frame();
        ASSERT_EQ(Of(OBJECT_TYPE_OIL_DROPPER).size(), 1u) << "gone early at frame " << frame;
    }
    Frame();   // 65 frames of 1/64 s: past one second
    EXPECT_TRUE(Of(OBJECT_TYPE_OIL_DROPPER).empty());
    EXPECT_EQ(Of(OBJECT_TYPE_OIL_SLICK).size(), 1u);
}

TEST_F(Oil, AFastCarLaysThreeSlicksInThreeFrames)
{
    PLAYER_SLOT* p = FireOil({0, 0, 500});
    std::vector<size_t> counts;
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        counts.push_back(Of(OBJECT_TYPE_OIL_SLICK).size());
        // Moved after the frame, so the first slick falls at the starting place and each later
        // frame sees 65 units of travel, just over the 64 needed.
        p->body->body.pos.z += 65.0f;   // more than 64 units a frame
    }
    EXPECT_EQ(counts, (std::vector<size_t>{1, 2, 3}));
    EXPECT_TRUE(Of(OBJECT_TYPE_OIL_DROPPER).empty()) << "destroyed after its third drop";
    std::vector<float> sizes;
    // The sizes are compared in order, which relies on the object list keeping the slicks in the
    // order they were laid.
    for (WORLD_OBJECT* s : Of(OBJECT_TYPE_OIL_SLICK)) sizes.push_back(Slick(s).targetSize);
    EXPECT_EQ(sizes, (std::vector<float>{128, 112, 96}));

    // A car a little slower than 64 units a frame lays its second slick a frame later.
    DestroyAllObjects();
    // The player list is emptied together with players_, so that AddPlayer does not link the new
    // car to one from the first half.
    players_.clear();
    gPlayerList = nullptr;
    ASSERT_EQ(InitObjectPool(), 1);
    p = FireOil({0, 0, 500});
    counts.clear();
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        counts.push_back(Of(OBJECT_TYPE_OIL_SLICK).size());
        // The car is 40 units from the first slick in frame 2, too near for another, and 80 in
        // frame 3, which is past 64.
        p->body->body.pos.z += 40.0f;
    }
    EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 2}));
}

TEST_F(Oil, ASlickLandsInTheFrameItReachesTheGroundAndGrowsFrom32)
{
    coltest::LoadLevel({coltest::Floor(-2000, 2000, -2000, 2000, 100)}, 512.0f);
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 500});
    const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, 128);
    WORLD_OBJECT* slick = CreateObject(&p->body->body.pos, &gIdentityMatrix, OBJECT_TYPE_OIL_SLICK, &record);
    ASSERT_NE(slick, nullptr);
    OIL_SLICK& s = Slick(slick);
    // The ground is already known at creation, before any update has run.
    EXPECT_FLOAT_EQ(s.ground, 100.0f);
    EXPECT_EQ(slick->body.vel.y, 128.0f);
    int frames = 0;
    float lastY = slick->body.pos.y;
    while (!s.landed && frames < 200) {
        // Keeps the height before each step. With the checks below it shows that the landing comes
        // in the very frame that crosses y 100, neither earlier nor later.
        lastY = slick->body.pos.y;
        Frame();
        ++frames;
        if (!s.landed) {
            EXPECT_LT(slick->body.pos.y, 100.0f);
            EXPECT_EQ(gSlickRegionCount, 0) << "a falling slick is no oil";
        }
    }
    ASSERT_EQ(s.landed, 1);
    EXPECT_LT(lastY, 100.0f);
    EXPECT_GE(slick->body.pos.y, 100.0f);
    EXPECT_FLOAT_EQ(s.timer, gFrameDt) << "restarted at the landing, then one step";
    // The landing frame already grows the slick: 32 + 96 / 64 = 33.5.
    EXPECT_FLOAT_EQ(s.size, 32.0f + (128.0f - 32.0f) * gFrameDt) << "grew in the landing frame";
    ASSERT_EQ(gSlickRegionCount, 1);
    const SLICK_REGION& r = gSlickRegions[0];
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.z, 500.0f);
    EXPECT_FLOAT_EQ(r.radius, s.size);
    EXPECT_FLOAT_EQ(r.radiusSq, s.size * s.size);
    // The region is centred on the ground height, not on the body, which may have overshot the
    // floor in its last step.
    EXPECT_FLOAT_EQ(r.ymin, 100.0f - 3.0f);
    EXPECT_FLOAT_EQ(r.ymax, 100.0f + 3.0f);
    for (const VECTOR3& c : s.corners) EXPECT_NEAR(c.y, 100.0f - 32.0f, 1e-4f) << "32 units above the ground";
    // The sum reduces to 2 * sqrt(2) * size, the diagonal of a square whose half side is size:
    // about 94.75 for 33.5.
    EXPECT_NEAR(VectorLength(s.corners[0] - s.corners[2]), 2.0f * std::sqrt(2.0f) * 32.0f + 2.0f * std::sqrt(2.0f) * (s.size - 32.0f), 1e-3f);
}

TEST_F(Oil, WithNothingBelowItFallsAThousandUnits)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 500});
    WORLD_OBJECT* slick = LandedSlick(p, 128);
    ASSERT_NE(slick, nullptr);
    EXPECT_FLOAT_EQ(Slick(slick).ground, 1000.0f);
}

TEST_F(Oil, OnASlopeTheStainCreepsDownhillUntilItHasGrown)
{
    LoadSlope();
    // Seeded before the slick is made, so that its turn is the same in each run.
    ks::gGameplayRandom.Seed(7);   // the stain's turn
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 1500});
    WORLD_OBJECT* slick = LandedSlick(p, 128);
    ASSERT_NE(slick, nullptr);
    OIL_SLICK& s = Slick(slick);
    EXPECT_NEAR(s.ground, 500.0f, 1e-2f);
    const float startX = Middle(s).x;
    for (int i = 0; i < 64; ++i) UpdateOilSlick(slick);
    const float afterASecond = Middle(s).x;
    EXPECT_GT(afterASecond - startX, 30.0f) << "drifts toward +x, down the slope";
    EXPECT_NEAR(Middle(s).z, 1500.0f, 1e-2f) << "and not across it";
    // Brings the slick to 15 seconds after landing, when it has practically stopped growing but is
    // well inside its 30 second life.
    for (int i = 0; i < 64 * 14; ++i) UpdateOilSlick(slick);
    const float late = Middle(s).x;
    UpdateOilSlick(slick);
    EXPECT_NEAR(s.size, 128.0f, 0.01f);
    EXPECT_LT(Middle(s).x - late, 1e-3f) << "grown to its size, it stays";
    // The region's height range spans the ground found under the corners down the slope.
    Frame();
    ASSERT_EQ(gSlickRegionCount, 1);
    // On a flat floor the range would be just 6, three units either way.
    EXPECT_GT(gSlickRegions[0].ymax - gSlickRegions[0].ymin, 40.0f);
    // The slope reaches y 540 at x 80. Allowing for the 3 units of margin, ground beyond x 74 must
    // have been found.
    EXPECT_GT(gSlickRegions[0].ymax, 540.0f);
}

TEST_F(Oil, TheRegionEndsAt2875WhileTheStainStaysTo30)
{
    coltest::LoadLevel({coltest::Floor(-2000, 2000, -2000, 2000, 100)}, 512.0f);
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 500});
    WORLD_OBJECT* slick = LandedSlick(p, 128);
    ASSERT_NE(slick, nullptr);
    struct Case {
        float timer;
        int32_t regions;
        bool alive;
    };
    // The frame adds 1/64 before the limits are tested. 28.734375 becomes 28.75 and still
    // registers, while 28.75 becomes 28.765625 and does not. 29.984375 becomes 30 and lives; 1/128
    // more ends at 30.0078125 and the slick goes. That case must stay last, since the loop reads
    // the slick again at its start.
    const Case cases[] = {{28.734375f, 1, true}, {28.75f, 0, true}, {29.984375f, 0, true}, {29.984375f + 1.0f / 128, 0, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(slick->onFrame, UpdateOilSlick);
        Slick(slick).timer = c.timer;
        Frame(true);
        EXPECT_EQ(gSlickRegionCount, c.regions) << c.timer;
        EXPECT_EQ(Of(OBJECT_TYPE_OIL_SLICK).size(), c.alive ? 1u : 0u) << c.timer;
        if (c.alive) {
            EXPECT_GT(gEffectPolyCount, 0) << "still drawn at " << c.timer;
        }
    }
}

TEST_F(Oil, TheSixtyFifthRegionOfAFrameIsDroppedButTheStainIsDrawn)
{
    coltest::LoadLevel({coltest::Floor(-2000, 2000, -2000, 2000, 100)}, 512.0f);
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 500});
    WORLD_OBJECT* slick = LandedSlick(p, 128);
    ASSERT_NE(slick, nullptr);
    // One place is left. The updates are called directly because Frame would reset the count; the
    // second finds the list full and must leave the count alone.
    gSlickRegionCount = SLICK_REGION_COUNT - 1;
    UpdateOilSlick(slick);
    EXPECT_EQ(gSlickRegionCount, SLICK_REGION_COUNT) << "the 64th still fits";
    UpdateOilSlick(slick);
    EXPECT_EQ(gSlickRegionCount, SLICK_REGION_COUNT);
    ClearEffectQueues();
    DrawOilSlick(slick);
    EXPECT_GT(gEffectPolyCount, 0);
}

TEST_F(Oil, TheSameSlickIsOilWhetherItIsDrawnOrNot)
{
    LoadSlope();
    std::vector<std::vector<SLICK_REGION>> runs[2];
    for (int drawn = 0; drawn < 2; ++drawn) {
        DestroyAllObjects();
        players_.clear();
        gPlayerList = nullptr;
        ASSERT_EQ(InitObjectPool(), 1);
        // Both runs start from the same seed and an empty pool, so drawing is the one difference
        // between them.
        ks::gGameplayRandom.Seed(99);
        PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 1500});
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, 112);
        ASSERT_NE(CreateObject(&p->body->body.pos, &gIdentityMatrix, OBJECT_TYPE_OIL_SLICK, &record), nullptr);
        for (int frame = 0; frame < 200; ++frame) {
            Frame(drawn != 0);
            if (drawn && frame > 100) {
                EXPECT_GT(gEffectPolyCount, 0);
            }
            // Copies the frame's regions out, since the next Frame overwrites the list.
            runs[drawn].emplace_back(gSlickRegions, gSlickRegions + gSlickRegionCount);
        }
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    size_t withRegion = 0;
    for (size_t f = 0; f < runs[0].size(); ++f) {
        // Must stop the test on a mismatch, because the loop below indexes both runs with the same
        // i.
        ASSERT_EQ(runs[0][f].size(), runs[1][f].size()) << "frame " << f;
        for (size_t i = 0; i < runs[0][f].size(); ++i) {
            const SLICK_REGION &a = runs[0][f][i], &b = runs[1][f][i];
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.radius, b.radius);
            EXPECT_EQ(a.ymin, b.ymin) << "frame " << f;
            EXPECT_EQ(a.ymax, b.ymax) << "frame " << f;
            ++withRegion;
        }
    }
    // Guards against passing with nothing compared. One slick gives at most one region a frame, so
    // it must have been down for more than half of the 200 frames.
    EXPECT_GT(withRegion, 100u);
}

} // namespace
