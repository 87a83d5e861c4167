// The force-field pool and collision polygons: free and active lists, the
// pool limit, reading .ncp polygons and moving them into world space.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "physics/collision_file_format.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "test_support.h"

namespace {

// The six bounds run as min and max pairs for x, y and z: the third number, -2, is the one read
// back as box.ymin below.
const float kBox[6] = {-1, 1, -2, 2, -3, 3};
const float kHalf[3] = {1, 2, 3};

TEST(ForceFieldPool, ResetLinksEveryRecordFreeInOrder)
{
    ResetForceFields();
    EXPECT_EQ(gForceFields.active, nullptr);
    EXPECT_EQ(gForceFields.activeCount, 0);
    int n = 0;
    // Comparing each node with the record at the same index also ends the walk at the first wrong
    // link, so a list that looped back on itself fails rather than running forever.
    for (FORCE_FIELD* f = gForceFields.free; f; f = f->next, ++n) ASSERT_EQ(f, &gForceFields.records[n]);
    EXPECT_EQ(n, FORCE_FIELD_POOL_SIZE);
}

TEST(ForceFieldPool, AddPushesAtTheHeadWithTheDefaultRule)
{
    ResetForceFields();
    VECTOR3 pos{1, 2, 3};
    FORCE_FIELD* a = AddForceField(0, &pos, &gIdentityMatrix, kBox, kHalf, {0, 1, 0}, 2200, 0, 0);
    // Differs from the first field in level, direction, strength, damping and mass mode, so the
    // checks below can tell which argument landed in which member.
    FORCE_FIELD* b = AddForceField(2, &pos, &gIdentityMatrix, kBox, kHalf, {1, 0, 0}, 50, 0.5f, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(gForceFields.active, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->prev, b);
    EXPECT_EQ(gForceFields.activeCount, 2);
    EXPECT_EQ(b->kind, FIELD_KIND_LINEAR);
    EXPECT_EQ(b->owner, -1);
    EXPECT_EQ(b->level, 2);
    EXPECT_EQ(b->test, &TestBoxField);
    EXPECT_EQ(b->apply, &ApplyLinearField);
    EXPECT_EQ(b->box.ymin, -2.0f);
    EXPECT_EQ(b->params.linear.halfSize[2], 3.0f);
    EXPECT_EQ(b->params.linear.strength, 50.0f);
    EXPECT_EQ(b->params.linear.damping, 0.5f);
    EXPECT_EQ(b->params.linear.massMode, 1);

    // b is the head of the active list, so removing it has to move the head to a and clear a's
    // back link. The freed record goes to the front of the free list.
    RemoveForceField(b);
    EXPECT_EQ(gForceFields.active, a);
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(gForceFields.activeCount, 1);
    EXPECT_EQ(gForceFields.free, b);
    // The pool is global, so the test empties it rather than leave a active for whatever runs
    // next.
    ResetForceFields();
}

TEST(ForceFieldPool, FillsToItsLimitAndThenRefuses)
{
    ResetForceFields();
    VECTOR3 pos{};
    for (int i = 0; i < FORCE_FIELD_POOL_SIZE; ++i)
        ASSERT_NE(AddForceField(0, &pos, &gIdentityMatrix, kBox, kHalf, {0, 1, 0}, 1, 0, 0), nullptr);
    // With every record in use the call returns null, and the count checked next stays at the
    // limit.
    EXPECT_EQ(AddForceField(0, &pos, &gIdentityMatrix, kBox, kHalf, {0, 1, 0}, 1, 0, 0), nullptr);
    EXPECT_EQ(gForceFields.activeCount, FORCE_FIELD_POOL_SIZE);
    ResetForceFields();
}

TEST(ForceFieldPool, ResetForgetsTheGravityAndWindFields)
{
    ResetForceFields();
    VECTOR3 pos{};
    // Both globals point at pool records that the reset puts back on the free list. Left set, they
    // would name records that a later add may hand out as other fields.
    gGravityField = AddForceField(0, &pos, &gIdentityMatrix, kBox, kHalf, {0, 1, 0}, 2200, 0, 0);
    gWindField = AddForceField(2, &pos, &gIdentityMatrix, kBox, kHalf, {1, 0, 0}, 10, 0, 1);
    ResetForceFields();
    EXPECT_EQ(gGravityField, nullptr);
    EXPECT_EQ(gWindField, nullptr);
}

// Builds the file image in memory; cut drops that many bytes from its end and must not exceed its
// length.
std::string NcpBytes(const std::vector<COLL_POLY_RECORD>& polys, size_t cut = 0)
{
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, nullptr);
    return std::string(w.bytes.begin(), w.bytes.end() - long(cut));
}

COLL_POLY_RECORD Square()
{
    const float pts[4][3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
    return MakeCollPoly(pts, 4, 3, 0);
}

TEST(CollisionPolys, ReadWidensEveryBoxByTwoAndLeavesTheFileAfterThem)
{
    kstest::ScratchDir dir;
    // The extra four bytes stand in for whatever follows the polygons. Reading them back
    // afterwards shows that the loader stopped exactly at the end of the last polygon.
    std::string bytes = NcpBytes({Square(), Square()}) + "GRID";
    auto path = dir.write("a.ncp", bytes);
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<COLL_POLY> polys;
    ASSERT_TRUE(LoadCollisionPolys(f, polys));
    char tail[4] = {};
    EXPECT_EQ(std::fread(tail, 1, 4, f), 4u);
    EXPECT_EQ(std::string(tail, 4), "GRID");
    std::fclose(f);
    ASSERT_EQ(polys.size(), 2u);
    const COLL_POLY_RECORD src = Square();
    EXPECT_EQ(polys[1].flags, src.flags);
    EXPECT_EQ(polys[1].material, 3);
    EXPECT_EQ(polys[1].box.xmin, src.box.xmin - 2);
    EXPECT_EQ(polys[1].box.xmax, src.box.xmax + 2);
    EXPECT_EQ(polys[1].box.ymin, src.box.ymin - 2);
    EXPECT_EQ(polys[1].box.zmax, src.box.zmax + 2);
    // Only the box grows; the plane keeps the distance it was written with.
    EXPECT_EQ(polys[1].plane.d, src.plane.d);
}

TEST(CollisionPolys, AShortFileIsAnError)
{
    kstest::ScratchDir dir;
    for (size_t cut : {1u, 112u, 200u}) {
        auto path = dir.write("short.ncp", NcpBytes({Square(), Square()}, cut));
        FILE* f = std::fopen(path.c_str(), "rb");
        std::vector<COLL_POLY> polys;
        EXPECT_FALSE(LoadCollisionPolys(f, polys)) << cut;
        // Even with one byte missing, when the first polygon is still whole, the caller gets no
        // partial list.
        EXPECT_TRUE(polys.empty());
        std::fclose(f);
    }
}

TEST(CollisionPolys, TransformRotatesPlanesAndMovesDistancesAndBoxes)
{
    COLL_POLY p{};
    p.flags = COLL_POLY_QUAD;
    // A plane holds the points where n·p + d = 0, here -y + 5 = 0.
    p.plane = {{0, -1, 0}, 5};                     // y = 5
    p.edge[3] = {{1, 0, 0}, -4};                   // x = 4
    p.box = {0, 4, 5, 5, 0, 2};
    // A quarter turn about y: local x becomes world -z, local z world x.
    const MATRIX3 turn{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    const VECTOR3 at{100, 10, 0};
    TransformCollisionPolys(&p, 1, turn, at);
    EXPECT_FLOAT_EQ(p.plane.n[1], -1);
    // The new distance is d - n·at with the turned normal: 5 - (-1 × 10) = 15.
    EXPECT_FLOAT_EQ(p.plane.d, 15);                // world y = 15
    EXPECT_FLOAT_EQ(p.edge[3].n[2], -1);            // fourth edge moved too
    // The turned normal is (0, 0, -1) and at.z is 0, so the move adds nothing: -z - 4 = 0 puts the
    // edge at z = -4, where local x = 4 lands.
    EXPECT_FLOAT_EQ(p.edge[3].d, -4);
    EXPECT_FLOAT_EQ(p.box.xmin, 100);
    EXPECT_FLOAT_EQ(p.box.xmax, 102);
    EXPECT_FLOAT_EQ(p.box.ymin, 15);
    // Local x from 0 to 4 becomes z from 0 to -4, so the turn swaps the ends and the box must sort
    // them again to keep min below max.
    EXPECT_FLOAT_EQ(p.box.zmin, -4);
    EXPECT_FLOAT_EQ(p.box.zmax, 0);
}

} // namespace
