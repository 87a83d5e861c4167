// Model files and the object-model cache: levels of detail, page flags and
// limits, the placeholder model, polygon order, malformed files and the
// reference-counted slots.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "level/models.h"
#include "level_test_support.h"
#include "test_support.h"

using namespace lvtest;

namespace {

// Builds the bytes with WriteModelFile, so these tests also depend on the writer and the reader
// agreeing on the layout. One entry in lods becomes one level of detail, in order.
std::vector<uint8_t> ModelBytes(const std::vector<MODEL_LOD_DATA>& lods)
{
    ks::ByteWriter w;
    WriteModelFile(w, lods);
    return w.bytes;
}

MODEL_LOD_DATA Lod(std::vector<WORLD_POLY_RECORD> polys, std::vector<WORLD_VERTEX_RECORD> verts)
{
    return MODEL_LOD_DATA{std::move(polys), std::move(verts)};
}

// Asks for up to two levels of detail, so faults in a second one are found too. An empty result
// means the load succeeded; its records are then freed here. The path matters because it appears
// in the messages.
std::string LoadError(const std::vector<uint8_t>& bytes, int page, int flags, const char* path = "models/t.m")
{
    MODEL m[2] = {};
    try {
        LoadModelFromBytes(bytes.data(), bytes.size(), path, m, page, 2, flags, 100);
        FreeModels(m, 2);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(Models, PageFlagsAndPageLimits)
{
    LevelGlobalsGuard guard;
    // The limit applies to the final page: 100 + 6 = 106 is accepted and 101 + 6 = 107 is refused,
    // as is 2 - 4 = -2. A file page of -1 means untextured and survives both flags, so it must not
    // become 5 or 6. With no flag the page argument is ignored, which is why 200 does no harm.
    struct Case { int16_t filePage; int page; int flags; int expected; const char* error; } cases[] = {
        {100, 6, MODEL_ADD_PAGE, 106, nullptr},
        {101, 6, MODEL_ADD_PAGE, 0, "Asset error: Dodgy poly texture num 107 in models/t.m"},
        {-1, 6, MODEL_ADD_PAGE, -1, nullptr},
        {-1, 6, MODEL_SET_PAGE, -1, nullptr},
        {3, 9, MODEL_SET_PAGE, 9, nullptr},
        {3, 200, 0, 3, nullptr},
        {107, 0, 0, 0, "Asset error: Dodgy poly texture num 107 in models/t.m"},
        {2, -4, MODEL_ADD_PAGE, 0, "Asset error: Dodgy poly texture num -2 in models/t.m"},
    };
    for (const Case& c : cases) {
        // One triangle on three of the square's four vertices, enough to carry a single texture
        // number through the loader.
        auto bytes = ModelBytes({Lod({Poly(0, c.filePage, {0, 1, 2}, 0)}, Square(0))});
        if (c.error) {
            EXPECT_EQ(LoadError(bytes, c.page, c.flags), c.error) << c.filePage;
            continue;
        }
        MODEL m{};
        // The return value is the number of levels of detail read; ASSERT stops here because the
        // next line follows a pointer that the load has to fill.
        ASSERT_EQ(LoadModelFromBytes(bytes.data(), bytes.size(), "models/t.m", &m, c.page, 1, c.flags, 100), 1);
        EXPECT_EQ(m.polys[0].texture, c.expected) << c.filePage;
        FreeModels(&m, 1);
    }
}

TEST(Models, FewerLevelsOfDetailThanAskedLeaveTheRestEmpty)
{
    LevelGlobalsGuard guard;
    // The second level of detail is present in the file but has no polygons, which is valid and
    // still counts towards the total.
    auto bytes = ModelBytes({Lod({Poly(0, 0, {0, 1, 2}, 0)}, Square(0)), Lod({}, {})});
    // Left uninitialised on purpose of the checks below: the loader has to set up all five
    // records, including the ones the file can't fill.
    MODEL m[5];
    for (MODEL& x : m) x.polyCount = 77;   // stale values are cleared
    EXPECT_EQ(LoadModelFromBytes(bytes.data(), bytes.size(), "t.m", m, 0, 5, 0, 100), 2);
    EXPECT_EQ(m[0].polyCount, 1);
    EXPECT_EQ(m[1].polyCount, 0);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(m[i].block, nullptr);
        EXPECT_EQ(m[i].polyCount, 0);
    }
    // Asking for fewer reads only those.
    EXPECT_EQ(LoadModelFromBytes(bytes.data(), bytes.size(), "t.m", m + 2, 0, 1, 0, 100), 1);
    // Covers filled and empty records in one call, so FreeModels has to accept records whose block
    // is null.
    FreeModels(m, 5);
}

TEST(Models, PolygonOrderColoursBoxRadiusAndPlanes)
{
    LevelGlobalsGuard guard;
    // The polygons are written in nearly the reverse of the order expected after loading. Flag bit
    // 1 marks a quad and texture -1 an untextured polygon; the distinct colour bases identify each
    // polygon once it has moved.
    auto bytes = ModelBytes({Lod({Poly(0, -1, {0, 1, 2}, 0x100), Poly(1, -1, {0, 1, 2, 3}, 0x200),
                                  Poly(0, 5, {0, 1, 2}, 0x300), Poly(1, 5, {0, 1, 2, 3}, 0x400),
                                  Poly(1, 5, {3, 2, 1, 0}, 0x500)},
                                 {Vertex(-30, 0, 0), Vertex(40, 0, 0), Vertex(40, 0, 30), Vertex(-30, -10, 30)})});
    MODEL m{};
    uint32_t revision = gWorldRevision;
    ASSERT_EQ(LoadModelFromBytes(bytes.data(), bytes.size(), "t.m", &m, 0, 1, 0, 100), 1);
    // Textured quads come first, then textured triangles, plain quads and plain triangles. Within
    // a group the file's order is kept, 0x400 before 0x500. Colours must be moved along with their
    // polygons, or index i would pair the wrong ones.
    const uint32_t order[] = {0x400, 0x500, 0x300, 0x200, 0x100};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.colours[i][0], order[i]) << i;
    EXPECT_EQ(m.texturedQuads, 2);
    EXPECT_EQ(m.texturedTris, 1);
    EXPECT_EQ(m.plainQuads, 1);
    EXPECT_EQ(m.plainTris, 1);
    EXPECT_EQ(m.polys[3].texture, -1);
    // The radius is measured from the model's origin to its farthest vertex: (40, 0, 30) gives the
    // square root of 1600 + 900, which is 50. The vertex (-30, -10, 30) is nearer, at about 43.6.
    EXPECT_FLOAT_EQ(m.radius, 50.0f);
    EXPECT_FLOAT_EQ(m.xmin, -30.0f);
    EXPECT_FLOAT_EQ(m.ymin, -10.0f);
    EXPECT_FLOAT_EQ(m.zmax, 30.0f);
    // Polygon 2 is the textured triangle, flat at y = 0. Its edges (70,0,0) and (0,0,30) have the
    // cross product (0,-2100,0), so the unit normal points along negative y.
    EXPECT_FLOAT_EQ(m.polys[2].plane[1], -1.0f);
    EXPECT_EQ(m.renderData, nullptr);
    FreeModels(&m, 1);
    EXPECT_EQ(m.block, nullptr);
    // The revision must differ after a load and a free, so that anything comparing it can tell
    // that model memory has changed.
    EXPECT_NE(gWorldRevision, revision);
}

TEST(Models, MirroredRaceReversesVerticesButKeepsThePlane)
{
    LevelGlobalsGuard guard;
    auto bytes = ModelBytes({Lod({Poly(1, 0, {0, 1, 2, 3}, 0x10)}, Square(0))});
    MODEL plain{}, mirrored{};
    LoadModelFromBytes(bytes.data(), bytes.size(), "t.m", &plain, 0, 1, 0, 100);
    // The mirror setting is read at load time, so the same bytes give a different record from here
    // on. The guard restores the session afterwards.
    gSession.mirror = 1;
    LoadModelFromBytes(bytes.data(), bytes.size(), "t.m", &mirrored, 0, 1, 0, 100);
    // Vertex, colour and texture coordinate must be reversed together: corner 0 now holds vertex
    // 3, colour 0x10 + 3 = 0x13 and u = 3. Reversing just one of them would smear the texture or
    // shading.
    EXPECT_EQ(mirrored.polys[0].v[0], &mirrored.vertices[3]);
    EXPECT_EQ(mirrored.colours[0][0], 0x13u);
    EXPECT_FLOAT_EQ(mirrored.polys[0].uv[0][0], 3.0f);
    // A plane computed from the reversed corners would have its sign flipped, so equality shows
    // that it follows the original winding.
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(mirrored.polys[0].plane[k], plain.polys[0].plane[k]);
    FreeModels(&plain, 1);
    FreeModels(&mirrored, 1);
}

TEST(Models, MalformedFilesAreRefused)
{
    LevelGlobalsGuard guard;
    auto good = ModelBytes({Lod({Poly(1, 0, {0, 1, 2, 3}, 0)}, Square(0))});
    auto badIndex = ModelBytes({Lod({Poly(0, 0, {0, 9, 2}, 0)}, Square(0))});
    auto negative = ModelBytes({Lod({}, {})});
    // Overwrites the first 16-bit field, the polygon count, with FF FF, which reads as -1 when
    // signed.
    negative[0] = 0xFF; negative[1] = 0xFF;
    // Each case damages the data in one way. The extra byte in the last case starts a second level
    // of detail, and it is noticed because LoadError asks for two. The number in brackets in a
    // message is the level of detail at fault, counted from 0.
    struct Case { const char* what; std::vector<uint8_t> bytes; const char* message; } cases[] = {
        {"vertex index 9 of 4", badIndex, "ERROR: Corrupt model file models/t.m (0): polygon 0 uses vertex 9 of 4"},
        {"negative polygon count", negative, "negative polygon or vertex count (-1, 0)"},
        {"truncated vertices", std::vector<uint8_t>(good.begin(), good.end() - 1), "need more bytes than the file holds"},
        {"partial second header", [&] { auto b = good; b.push_back(1); return b; }(), "(1): level of detail header is truncated"},
    };
    for (const Case& c : cases) {
        std::string error = LoadError(c.bytes, 0, 0);
        // Looks for a fragment because the full messages also carry text that the table leaves
        // out.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Models, MissingFileUsesThePlaceholderAndThenEmptyRecords)
{
    LevelGlobalsGuard guard;
    kstest::ScratchDir dir;
    kstest::ScopedCurrentDir cd(dir.path());
    MODEL m[2];
    // An empty path means no model was wanted: the result is 0 and no placeholder is used, unlike
    // a path whose file is missing.
    EXPECT_EQ(LoadModel("", m, 0, 2, 0, 100), 0);
    // Neither the model nor models/error.mdl: one empty level of detail.
    m[0].polyCount = 3;
    EXPECT_EQ(LoadModel("models/missing.m", m, 0, 2, 0, 100), 1);
    EXPECT_EQ(m[0].polyCount, 0);
    EXPECT_EQ(m[0].block, nullptr);
    // With the placeholder present it stands in for the missing model.
    auto placeholder = ModelBytes({Lod({Poly(0, 0, {0, 1, 2}, 0), Poly(0, 0, {1, 2, 3}, 0)}, Square(0))});
    dir.write("models/error.mdl", std::string(placeholder.begin(), placeholder.end()));
    EXPECT_EQ(LoadModel("D:\\models\\missing.m", m, 0, 2, 0, 100), 1);
    EXPECT_EQ(m[0].polyCount, 2);
    FreeModels(m, 2);
}

// --- Object-model cache -----------------------------------------------------------

class ObjectModelCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Created here and not in a constructor, so the switch happens at setup. cd_ is declared
        // after dir_ and so is destroyed before it.
        cd_ = std::make_unique<kstest::ScopedCurrentDir>(dir_.path());
        // Slots are global and may still be held by an earlier test; SlotIndex checks need them
        // all empty at the start.
        ReleaseObjectModels();
        auto bytes = ModelBytes({Lod({Poly(0, 2, {0, 1, 2}, 0x00808080)}, Square(0))});
        dir_.write("models/ball.m", std::string(bytes.begin(), bytes.end()));
        // One letter is enough, because these tests check which collision file is chosen and not
        // what it holds.
        dir_.write("models/ball.hul", "h");
        dir_.write("models/barrel.m", std::string(bytes.begin(), bytes.end()));
        dir_.write("models/barrel.ncp", "n");
    }
    // Runs before guard_ is destroyed, so cached models are released before the guard frees the
    // world and restores the globals.
    void TearDown() override { ReleaseObjectModels(); }

    LevelGlobalsGuard guard_;
    kstest::ScratchDir dir_;
    std::unique_ptr<kstest::ScopedCurrentDir> cd_;
};

// Finds the id by path so that the tests don't depend on the table's order. The match is exact,
// and -1 for an unknown path is also an id that AcquireObjectModel refuses.
int StockId(const char* path)
{
    for (int i = 0; i < STOCK_MODEL_COUNT; ++i)
        if (std::string(gStockModelPaths[i]) == path) return i;
    return -1;
}

TEST_F(ObjectModelCache, SameIdSharesOneSlotWithItsReferenceCount)
{
    const int ball = StockId("D:\\models\\ball");
    ASSERT_GE(ball, 0);
    gLevelInfo.MODELRGBPER = 50;
    int a = AcquireObjectModel(ball, true, 10);
    // The differing arguments have no effect on a model already held: the slot keeps the page and
    // colours of the first call and gains a reference.
    int b = AcquireObjectModel(ball, false, 0);
    ASSERT_GE(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(gObjectModels[a].refCount, 2);
    EXPECT_EQ(gObjectModels[a].id, ball);
    EXPECT_EQ(gObjectModels[a].model.polys[0].texture, 12);            // page added
    // The level's 50 percent halves each colour byte from 0x80 to 0x40. It is applied because the
    // first call passed true; barrel below passes false and keeps 0x80.
    EXPECT_EQ(gObjectModels[a].model.colours[0][0], 0x00404040u);     // level percent taken
    EXPECT_EQ(gObjectModels[a].collisionKind, OBJECT_COLLISION_HULLS);
    EXPECT_EQ(gObjectModels[a].collisionFile, "D:\\models\\ball.hul");

    int barrel = AcquireObjectModel(StockId("D:\\models\\barrel"), false, 0);
    EXPECT_NE(barrel, a);
    // Barrel has an .ncp file and no .hul, so its collision uses polygons.
    EXPECT_EQ(gObjectModels[barrel].collisionKind, OBJECT_COLLISION_POLYS);
    EXPECT_EQ(gObjectModels[barrel].model.colours[0][0], 0x00808080u);
    int other = AcquireObjectModel(StockId("D:\\models\\cone"), false, 0);   // no file: placeholder, no collision
    ASSERT_GE(other, 0);
    EXPECT_EQ(gObjectModels[other].collisionKind, OBJECT_COLLISION_NONE);

    EXPECT_EQ(AcquireObjectModel(-1, false, 0), -1);
    EXPECT_EQ(AcquireObjectModel(STOCK_MODEL_COUNT, false, 0), -1);

    // Slot a still has two references; releasing empties the slots whatever their counts.
    ReleaseObjectModels();
    for (const OBJECT_MODEL& om : gObjectModels) {
        EXPECT_EQ(om.id, -1);
        EXPECT_EQ(om.model.block, nullptr);
    }
}

TEST_F(ObjectModelCache, The257thDistinctModelIsRefused)
{
    // 255 slots hold other models; the 256th distinct model takes the last
    // slot and the 257th finds none.
    for (int i = 0; i < OBJECT_MODEL_SLOTS - 1; ++i) {
        // Ids from 1000 up can't match ids 0 and 1 requested below, so those requests can't share
        // one of these slots.
        gObjectModels[i].id = 1000 + i;
        gObjectModels[i].refCount = 1;
    }
    int last = AcquireObjectModel(0, false, 0);
    EXPECT_EQ(last, OBJECT_MODEL_SLOTS - 1);
    EXPECT_EQ(AcquireObjectModel(1, false, 0), -1);
    // A held id must be looked up before a free slot is sought, or a full cache would refuse
    // models it already has.
    EXPECT_EQ(AcquireObjectModel(0, false, 0), last);    // a held model is still shared
    EXPECT_EQ(gObjectModels[last].refCount, 2);
    MarkObjectModelsFree();
    // Marking makes all slots available again, and the search starts from the front, so slot 0 is
    // handed out although it was taken before.
    EXPECT_EQ(AcquireObjectModel(1, false, 0), 0);
    // The model loaded into the last slot is freed by hand here, because its slot has already been
    // marked free.
    FreeModels(&gObjectModels[OBJECT_MODEL_SLOTS - 1].model, 1);
}

} // namespace
