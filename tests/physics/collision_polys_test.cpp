/*
 * Sends a hand-made polygon through a scratch file and the game's reader, then turns and moves it
 * and checks that plane and box still fit. A second test covers the starting values of a rigid
 * body and what placing it writes and clears.
 */
#include "physics/collision_polys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "physics/rigid_body.h"
#include "test_support.h"

namespace {
TEST(CollisionPolys, LoadGrowsBoxesAndTransformPlacesThem)
{
    float square[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    std::vector<COLL_POLY_RECORD> polys{MakeCollPoly(square, 4, 3, COLL_POLY_QUAD)};
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, nullptr);
    kstest::ScratchDir dir;
    // A count of two with only one whole record behind it is a broken file.
    std::vector<uint8_t> shortBytes = w.bytes;
    // The 50 added zero bytes start a second record but do not complete it.
    shortBytes.resize(shortBytes.size() + 50);
    shortBytes[0] = 2;
    auto shortPath = dir.write("short.ncp", std::string(shortBytes.begin(), shortBytes.end()));
    FILE* f = std::fopen(shortPath.c_str(), "rb");
    int count = -1;
    EXPECT_EQ(LoadCollisionPolys(f, &count), nullptr);
    EXPECT_EQ(count, 0);
    std::fclose(f);

    auto path = dir.write("p.ncp", std::string(w.bytes.begin(), w.bytes.end()));
    f = std::fopen(path.c_str(), "rb");
    COLL_POLY* loaded = LoadCollisionPolys(f, &count);
    std::fclose(f);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(loaded[0].box.xmin, polys[0].box.xmin - 2);
    EXPECT_EQ(loaded[0].box.zmax, polys[0].box.zmax + 2);
    EXPECT_EQ(loaded[0].material, 3);

    MATRIX3 m;
    AxisAngleMatrix(&m, 0, 1, 0, 1.5707964f);
    VECTOR3 pos{100, -20, 0};
    // Placing works in place, so it gets a copy and `loaded` keeps its model values.
    COLL_POLY placed = loaded[0];
    TransformCollisionPolys(&placed, 1, &m, &pos);
    // A point on the model polygon, placed by the same pose, lies on the placed plane.
    VECTOR3 model{5, 0, 5};
    VECTOR3 world = LocalToWorld(m, model) + pos;
    VECTOR3 n{placed.plane.n[0], placed.plane.n[1], placed.plane.n[2]};
    EXPECT_NEAR(DotProduct(n, world) + placed.plane.d, 0.0f, 1e-3f);
    EXPECT_LE(placed.box.xmin, world.x);
    EXPECT_GE(placed.box.xmax, world.x);
    // The box was grown to y = -2, and a turn about y leaves heights alone, so moving by -20 gives
    // -22.
    EXPECT_NEAR(placed.box.ymin, -22.0f, 1e-4f);
    std::free(loaded);

    FILE* empty = std::tmpfile();
    EXPECT_EQ(LoadCollisionPolys(empty, &count), nullptr);
    EXPECT_EQ(count, 0);
    std::fclose(empty);
}

TEST(RigidBody, PlacementSetsBothPoses)
{
    RIGID_BODY b;
    InitRigidBody(&b);
    EXPECT_EQ(b.frictionCap, 2000.0f);
    EXPECT_EQ(b.surfaceMaterial, -1);
    // Set so that the zero below shows that placing also stops the body.
    b.vel = {1, 1, 1};
    MATRIX3 m;
    AxisAngleMatrix(&m, 1, 0, 0, 0.5f);
    VECTOR3 p{1, 2, 3};
    SetBodyPosition(&b, &p, &m);
    EXPECT_EQ(b.prevPos.z, 3.0f);
    EXPECT_EQ(b.prevMatrix.m[1][2], m.m[1][2]);
    EXPECT_EQ(b.vel.x, 0.0f);
    // A turn about x leaves only x and w in the quaternion, so their squares alone must sum to 1.
    EXPECT_NEAR(b.quat.x * b.quat.x + b.quat.w * b.quat.w, 1.0f, 1e-6f);
}

} // namespace
