// The flag: the texture page its record picks, the cloth's index list, the
// wave rebuilt from the phases with the physics steps' time, the pole edge,
// the slope shading, the hidden zone, and a refusal that frees what was made.
#include "objects/flag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "level/visiboxes.h"
#include "objects/object_frame.h"
#include "physics/physics_step.h"
#include "physics/projection.h"
#include "scene/scene_fixture.h"
#include "scene/texture_pages.h"
#include "weapon_fixture.h"

namespace {

class Flag : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        savedSteps_ = gStepsThisFrame;
        savedCameraMask_ = gCameraVisiboxMask;
        gFlagAlloc = std::malloc;
        gFlagFree = std::free;
    }
    void TearDown() override {
        // The allocators are put back here too, in case a failed assertion leaves the last test
        // before it restores them.
        gFlagAlloc = std::malloc;
        gFlagFree = std::free;
        gStepsThisFrame = savedSteps_;
        gCameraVisiboxMask = savedCameraMask_;
        WeaponFixture::TearDown();
    }
    WORLD_OBJECT* Make(int32_t p3 = 0) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(0, 0, 0, p3);
        return CreateObject(&at_, &orientation_, OBJECT_TYPE_FLAG, &record);
    }
    static FLAG_DATA* Data(WORLD_OBJECT* o) { return static_cast<FLAG_DATA*>(o->data); }
    // A frame in which the flag was seen.
    static void SeenFrame(WORLD_OBJECT* o) {
        // UpdateFlag moves only a flag that was drawn, so the mark is set by hand instead of going
        // through DrawFlag and a renderer.
        o->renderFlags |= OBJECT_RENDER_DRAWN;
        UpdateFlag(o);
    }
    VECTOR3 Rest(int r, int c) const {
        // The cloth's points are 45 units apart: columns run along the orientation's row 0 and
        // rows along its row 1.
        return at_ + MatrixRow(orientation_, 0) * (45.0f * float(c)) + MatrixRow(orientation_, 1) * (45.0f * float(r));
    }
    // A copy is returned, because UpdateFlag rewrites the grid in place and a pointer would show
    // the new shape.
    std::vector<FLAG_VERTEX> Grid(WORLD_OBJECT* o) { return {Data(o)->grid, Data(o)->grid + FLAG_VERTEX_COUNT}; }

    VECTOR3 at_{500, -300, 200};
    MATRIX3 orientation_ = TurnsRotationY(0.2f);
    uint32_t savedSteps_ = 0;
    uint64_t savedCameraMask_ = 0;
};

TEST_F(Flag, TheFourthParameterPicksThePageOnlyWithItsTag)
{
    struct Case { int32_t level, p3, page; };
    // Bit 0x4000 is the tag and the low six bits are the page, so 0x4005 gives 5 and 0x403F gives
    // 63. 0x4040 has a bit outside both and 0x3FFF lacks the tag, so they fall back to the level's
    // own page: 2 on level 11 and 6 on the others tried.
    const Case cases[] = {
        {0, 0x4005, 5}, {0, 0x4000, 0}, {0, 0x403F, 63}, {0, 0x4040, 6}, {0, 0x3FFF, 6}, {0, 0, 6},
        {11, 0x3FFF, 2}, {11, 0x4040, 2}, {11, 0x4005, 5}, {12, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", 0x" << std::hex << c.p3);
        gSession.levelIndex = c.level;
        WORLD_OBJECT* o = Make(c.p3);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(Data(o)->texturePage, c.page);
        // The texture window: (64, 128) + 73 x 49 texels, at (0, 198) on level 11.
        const float u0 = c.level == 11 ? 0.0f : 64.0f, v0 = c.level == 11 ? 198.0f : 128.0f;
        EXPECT_FLOAT_EQ(Data(o)->vertices[0].u, u0 / 256.0f);
        // Vertex 69 is the last one, row 6 and column 9, so it carries the far corner of the
        // window: u = (64 + 73) / 256 on an ordinary level.
        EXPECT_FLOAT_EQ(Data(o)->vertices[69].u, (u0 + 73.0f) / 256.0f);
        EXPECT_FLOAT_EQ(Data(o)->vertices[69].v, (v0 + 49.0f) / 256.0f);
        DestroyObject(o);
    }
}

TEST_F(Flag, TheCellsAreTwoTrianglesWithDiagonalsLikeAChequerboard)
{
    WORLD_OBJECT* o = Make();
    ASSERT_NE(o, nullptr);
    const uint16_t* idx = Data(o)->indices;
    // Seven rows of ten points enclose 6 x 9 = 54 cells, at six indices each.
    EXPECT_EQ(Data(o)->indexCount, 324);
    // An even cell is split from its first corner to the opposite one, 0 to 11. An odd cell is
    // split along the other diagonal, 2 to 11. Whether a cell is even depends on row plus column.
    const uint16_t firstEven[6] = {0, 1, 11, 0, 11, 10};   // cell (0, 0)
    const uint16_t firstOdd[6] = {1, 2, 11, 2, 12, 11};    // cell (0, 1)
    const uint16_t nextRow[6] = {10, 11, 20, 11, 21, 20};  // cell (1, 0) is odd
    EXPECT_EQ(std::memcmp(idx, firstEven, sizeof firstEven), 0);
    EXPECT_EQ(std::memcmp(idx + 6, firstOdd, sizeof firstOdd), 0);
    EXPECT_EQ(std::memcmp(idx + 9 * 6, nextRow, sizeof nextRow), 0);
    std::set<uint16_t> used(idx, idx + 324);
    // Seventy different indices with 69 as the highest must be 0 to 69, so no point of the cloth
    // is left out and none lies outside the arrays.
    EXPECT_EQ(used.size(), 70u);
    EXPECT_EQ(*used.rbegin(), 69);
    // The rest shape: right along row 0 of the orientation, up along row 1; all white.
    for (int r = 0; r < FLAG_ROWS; ++r)
        for (int c = 0; c < FLAG_COLUMNS; ++c) {
            EXPECT_LT(VectorLength(Data(o)->grid[r * 10 + c].position - Rest(r, c)), 1e-3f);
            EXPECT_EQ(Data(o)->vertices[r * 10 + c].colour, 0xFFFFFFu);
        }
}

TEST_F(Flag, TheWaveMovesOnByThePhysicsStepsTimeAndLeavesTheFrameTimeAlone)
{
    WORLD_OBJECT* o = Make();
    ASSERT_NE(o, nullptr);
    FLAG_DATA* f = Data(o);
    gFrameDt = 0.016f;
    // The frame time is left at 16 ms while no step is run, so a wave that followed the frame's
    // clock would move here and be caught.
    gStepsThisFrame = 0;
    const FLAG_DATA before = *f;
    SeenFrame(o);
    const std::vector<FLAG_VERTEX> first = Grid(o);
    SeenFrame(o);
    EXPECT_EQ(f->wavePhase, before.wavePhase) << "no step, no change";
    EXPECT_EQ(f->rowPhase, before.rowPhase);
    EXPECT_EQ(f->gustPhase, before.gustPhase);
    EXPECT_EQ(std::memcmp(first.data(), f->grid, sizeof(FLAG_VERTEX) * 70), 0) << "rebuilt in the same shape";
    // Point 15 is in row 1, column 5, away from the pole. This rules out that the shapes agree
    // merely because the cloth was never bent.
    EXPECT_GT(std::fabs(f->grid[15].wave), 0.0f) << "but waving";

    gStepsThisFrame = 3;   // 24 ms
    SeenFrame(o);
    // Three steps of 8 ms make 0.024 s, which moves this phase on by 0.105. The two frames before
    // added nothing, so the starting values still serve as the base.
    EXPECT_FLOAT_EQ(f->wavePhase, before.wavePhase + 4.363323f * 0.024f);
    EXPECT_FLOAT_EQ(f->rowPhase, before.rowPhase + 1.7453293f * 0.024f);
    EXPECT_FLOAT_EQ(f->gustPhase, before.gustPhase + 3.403392f * 0.024f);
    EXPECT_EQ(gFrameDt, 0.016f) << "every other object still sees the frame's own time";
}

TEST_F(Flag, ThePointsFollowTheSinesAndThePoleEdgeStaysPut)
{
    WORLD_OBJECT* o = Make();
    ASSERT_NE(o, nullptr);
    FLAG_DATA* f = Data(o);
    f->wavePhase = 0.3f;
    f->rowPhase = 1.1f;
    f->gustPhase = 2.0f;
    // With no steps the phases set above are used as they stand, not moved on first.
    gStepsThisFrame = 0;
    SeenFrame(o);
    const VECTOR3 right = MatrixRow(orientation_, 0), up = MatrixRow(orientation_, 1), look = MatrixRow(orientation_, 2);
    // The gust angle runs on through the whole cloth and is not reset for each row, so the loops
    // must visit the points in the order in which the flag builds them.
    float g = 2.0f;
    for (int r = 0; r < FLAG_ROWS; ++r) {
        const FLAG_VERTEX& pole = f->grid[r * 10];
        EXPECT_EQ(pole.wave, 0.0f);
        EXPECT_LT(VectorLength(pole.position - Rest(r, 0)), 1e-3f);
        for (int c = 1; c < FLAG_COLUMNS; ++c) {
            SCOPED_TRACE(testing::Message() << r << ", " << c);
            // Column 1 has no offset of its own, and each further row adds 15 degrees, so the
            // crests lie slanted across the cloth.
            const float p = 0.3f + 0.2617994f * float(r) + 5.0f * kPi / 10.0f * float(c - 1);
            // The gust sets the height between 5 and 15, and it multiplies the sum of a column
            // sine and a row sine. For the first point that is (|sin 2.0| * 10 + 5) * (sin 0.3 +
            // sin 1.1) = 14.09 * 1.187 = 16.7.
            const float w = (std::fabs(std::sin(g)) * 10.0f + 5.0f) * (std::sin(p) + std::sin(1.1f + 5.0f * kPi / 7.0f * float(r)));
            // The angle moves on only for points off the pole, 54 times in a frame.
            g += 0.43633232f;
            const FLAG_VERTEX& v = f->grid[r * 10 + c];
            EXPECT_NEAR(v.wave, w, 1e-3f);
            // The wave pushes the point out of the cloth along the look axis, while a smaller sway
            // of at most 5 units shifts it within the cloth, along up and right together.
            const VECTOR3 expected = Rest(r, c) + look * w + (up + right) * (5.0f * std::sin(p));
            EXPECT_LT(VectorLength(v.position - expected), 1e-2f);
        }
    }
}

TEST_F(Flag, InnerPointsAreShadedByTheSlopeAndTheBorderStaysWhite)
{
    WORLD_OBJECT* o = Make();
    ASSERT_NE(o, nullptr);
    FLAG_DATA* f = Data(o);
    gStepsThisFrame = 2;
    std::set<uint32_t> greys;
    for (int frame = 0; frame < 20; ++frame) {
        SeenFrame(o);
        auto wave = [&](int r, int c) { return f->grid[r * 10 + c].wave; };
        for (int r = 0; r < FLAG_ROWS; ++r)
            for (int c = 0; c < FLAG_COLUMNS; ++c) {
                const uint32_t colour = f->vertices[r * 10 + c].colour;
                // Points on the border lack a neighbour on at least one side, so no slope is
                // worked out for them.
                if (r == 0 || r == 6 || c == 0 || c == 9) {
                    ASSERT_EQ(colour, 0xFFFFFFu) << r << ", " << c;
                    continue;
                }
                const float slope = wave(r - 1, c) - wave(r + 1, c) + wave(r, c - 1) - wave(r, c + 1);
                // Flat cloth has grey 160, and each unit of slope changes it by 3: a slope of 10
                // gives 190, while 40 would give 280 and is held at 255. The clamp must come
                // before the multiplication below, or the excess would spill into the next colour
                // byte.
                const int32_t grey = std::clamp(160 - int32_t(std::trunc(-3.0f * slope)), 0, 255);
                ASSERT_EQ(colour, uint32_t(grey) * 0x010101u) << r << ", " << c << " slope " << slope;
                greys.insert(colour);
            }
    }
    EXPECT_GT(greys.size(), 20u) << "the shading changes over the cloth";
}

TEST_F(Flag, AFlagInAHiddenZoneIsNeitherDrawnNorUpdated)
{
    WORLD_OBJECT* o = Make();
    ASSERT_NE(o, nullptr);
    FLAG_DATA* f = Data(o);
    f->zoneMask = 0x4;
    // The flag's zone bit 0x4 is also set in the camera's mask, and one shared bit is enough to
    // hide it.
    gCameraVisiboxMask = 0x6;
    // Steps are pending on purpose, so that phases left unchanged prove the update was skipped.
    gStepsThisFrame = 3;
    const FLAG_DATA before = *f;
    const std::vector<FLAG_VERTEX> rest = Grid(o);
    o->renderFlags &= ~OBJECT_RENDER_DRAWN;
    DrawFlag(o);
    EXPECT_FALSE(IsObjectDrawn(o));
    UpdateFlag(o);
    EXPECT_EQ(f->wavePhase, before.wavePhase);
    EXPECT_EQ(f->gustPhase, before.gustPhase);
    EXPECT_EQ(std::memcmp(rest.data(), f->grid, sizeof(FLAG_VERTEX) * 70), 0);
}

TEST_F(Flag, ASeenFlagIsDrawnAsItsIndexedTrianglesOnItsPage)
{
    // A recording frame with the view at the origin looking along +z.
    kstest::ResetSceneGlobals();
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    gCameraVisiboxMask = 0;
    gSession.levelIndex = 0;
    // From here the cloth spans x from -200 to 205 and y from -100 to 170, all of it in front of
    // the eye. The members are changed before Make, which reads them.
    at_ = {-200, -100, 1500};
    orientation_ = gIdentityMatrix;
    WORLD_OBJECT* seen = Make(0x4009);
    at_ = {0, 0, -3000};   // behind the eye
    WORLD_OBJECT* behind = Make();
    ASSERT_NE(seen, nullptr);
    ASSERT_NE(behind, nullptr);
    // Without a zone neither flag can be hidden by the masks, so the second one is refused for its
    // place alone.
    Data(seen)->zoneMask = Data(behind)->zoneMask = 0;
    seen->renderFlags &= ~OBJECT_RENDER_DRAWN;
    behind->renderFlags &= ~OBJECT_RENDER_DRAWN;

    const size_t before = gFrameVertices.size();
    // The refused flag is drawn first, so the vertex count taken above remains the base for the
    // visible one.
    DrawFlag(behind);
    EXPECT_FALSE(IsObjectDrawn(behind));
    EXPECT_EQ(gFrameVertices.size(), before);
    DrawFlag(seen);
    EXPECT_TRUE(IsObjectDrawn(seen));
    EXPECT_EQ(gFrameVertices.size() - before, size_t(FLAG_INDEX_COUNT)) << "324 vertices, one per index";
    EXPECT_EQ(gCurrentTexturePage, 9);
    const FLAG_DATA* f = Data(seen);
    for (int i = 0; i < FLAG_VERTEX_COUNT; ++i) {
        SCREEN_POINT p;
        ProjectToScreen(&f->grid[i].position, &p);
        // The flag must project its points with ProjectToScreen itself, since the results are
        // compared without tolerance.
        EXPECT_EQ(f->vertices[i].x, p.x);
        EXPECT_EQ(f->vertices[i].y, p.y);
        EXPECT_EQ(f->vertices[i].z, p.depth);
        EXPECT_EQ(f->vertices[i].w, p.rhw);
    }
    EXPECT_LT(f->vertices[0].x, f->vertices[9].x) << "the cloth runs right from the pole";
    EXPECT_LT(f->vertices[0].y, f->vertices[60].y) << "and down its up axis (+y is down)";
    EndRenderFrame();
    DestroyAllObjects();
    DestroyRenderer(facade);
    kstest::ResetSceneGlobals();
}

// Counts what it hands out and takes back; fails the call numbered `failAt`.
struct CountingAlloc {
    static inline int calls = 0, failAt = -1;
    static inline std::set<void*> live;
    static void* Alloc(size_t bytes) {
        // The count is compared before it goes up, so 0 fails the first call, and -1 matches none.
        if (calls++ == failAt) return nullptr;
        void* p = std::malloc(bytes);
        live.insert(p);
        return p;
    }
    static void Free(void* p) {
        // A null pointer is not in the set either, so FreeFlag has to skip the arrays it does not
        // hold.
        EXPECT_EQ(live.erase(p), 1u) << "freed once, and only what was handed out";
        std::free(p);
    }
};

TEST_F(Flag, AFailedArrayRefusesTheFlagAndFreesTheOthers)
{
    for (int fail : {0, 1, 2, -1}) {
        SCOPED_TRACE(fail);
        CountingAlloc::calls = 0;
        CountingAlloc::failAt = fail;
        CountingAlloc::live.clear();
        gFlagAlloc = CountingAlloc::Alloc;
        gFlagFree = CountingAlloc::Free;
        const int32_t count = gObjectCount;
        WORLD_OBJECT* o = Make();
        // All three arrays are asked for even when the first one fails; the results are looked at
        // afterwards. So the cases 0, 1 and 2 each leave two arrays to be freed.
        EXPECT_EQ(CountingAlloc::calls, 3);
        if (fail >= 0) {
            EXPECT_EQ(o, nullptr);
            EXPECT_EQ(gObjectCount, count);
            EXPECT_TRUE(CountingAlloc::live.empty()) << "the arrays that were made are freed";
        } else {
            ASSERT_NE(o, nullptr);
            FLAG_DATA* f = Data(o);
            EXPECT_EQ(CountingAlloc::live, (std::set<void*>{f->grid, f->vertices, f->indices}));
            FreeFlag(o);
            EXPECT_EQ(f->grid, nullptr);
            EXPECT_EQ(f->vertices, nullptr);
            EXPECT_EQ(f->indices, nullptr);
            EXPECT_TRUE(CountingAlloc::live.empty());
            // The pointers set to null by the first call are what keeps this second one from
            // handing the arrays back again.
            DestroyObject(o);   // FreeFlag again: nothing is freed twice
        }
        // This comes after the flag is gone, so each array returns to the allocator that counted
        // it.
        gFlagAlloc = std::malloc;
        gFlagFree = std::free;
    }
}

} // namespace
