// Line of sight, ray casts and object sweeps on fixture worlds: the grid walk
// against brute force, walls and gaps, flagged polygons, the single-cell
// fallback, closed shells, and sweeps against spheres, hulls and excluded or
// non-colliding objects.
#include "physics/segment_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision_test_world.h"
#include "physics/collision_primitives.h"
#include "platform/random.h"

using namespace coltest;

namespace {

// A vertical wall across x = x0 .. x1 at z, from the floor (y 0) up to y -200,
// its face toward -z.
COLL_POLY_RECORD WallZ(float x0, float x1, float z, uint32_t flags = 0)
{
    return Face({{x0, 0, z}, {x1, 0, z}, {x1, -200, z}, {x0, -200, z}}, {0, 0, -1}, 0, flags);
}
// A vertical wall across z = z0 .. z1 at x, its face toward -x.
COLL_POLY_RECORD WallX(float x, float z0, float z1, uint32_t flags = 0)
{
    return Face({{x, 0, z0}, {x, 0, z1}, {x, -200, z1}, {x, -200, z0}}, {-1, 0, 0}, 0, flags);
}

// The six faces of a closed box shell, faces outward.
std::vector<COLL_POLY_RECORD> Shell(VECTOR3 lo, VECTOR3 hi)
{
    auto q = [](VECTOR3 a, VECTOR3 b, VECTOR3 c, VECTOR3 d, VECTOR3 out) { return Face({a, b, c, d}, out); };
    return {
        q({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {-1, 0, 0}),
        q({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {1, 0, 0}),
        q({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {0, -1, 0}),
        q({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 1, 0}),
        q({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {0, 0, -1}),
        q({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, 1}),
    };
}

class SegmentQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPhysicsGlobals();
        InitObjectPool();
    }
    void TearDown() override
    {
        DestroyAllObjects();
        FreeCollisionGrid();
        FreeWorldPolys();
    }
};

// --- World queries -------------------------------------------------------------------

TEST_F(SegmentQueries, LineOfSightThroughWallsAndGaps)
{
    // Across z = 1000: a wall with a gap from x 400 to 600; in a grid of 200-unit cells.
    LoadLevel({Floor(-100, 2100, -100, 2100, 0), WallZ(0, 400, 1000), WallZ(600, 2000, 1000),
               WallZ(0, 2000, 1500, COLL_POLY_NO_CAMERA), WallZ(0, 2000, 1700, COLL_POLY_NOT_SOLID)},
              200);
    ASSERT_GT(gCollisionGrid.cellsX, 5);
    struct Case {
        VECTOR3 a, b;
        int clear;
    };
    const Case cases[] = {
        {{500, -100, 100}, {500, -100, 1400}, 1},     // through the gap
        {{200, -100, 100}, {200, -100, 1400}, 0},     // into the wall
        {{200, -100, 1400}, {200, -100, 100}, 0},     // the same backwards: walls block from either side
        {{100, -100, 100}, {1900, -100, 1400}, 0},    // diagonally across the wall
        {{100, -100, 600}, {900, -100, 1400}, 1},     // diagonally through the gap
        {{1900, -100, 1400}, {1300, -100, 600}, 0},   // diagonally back, toward -x and -z
        {{500, -100, 1100}, {500, -100, 2000}, 1},    // flags 4 and 8 do not block
        {{200, -100, 100}, {200, -100, 900}, 1},      // stopping short of the wall
        {{200, -300, 100}, {200, -300, 1400}, 1},     // over the wall
        {{200, -100, 100}, {200, 100, 100}, 0},       // down through the floor
    };
    for (const Case& k : cases) {
        EXPECT_EQ(LineOfSight(&k.a, &k.b), k.clear)
            << "(" << k.a.x << ", " << k.a.y << ", " << k.a.z << ") to (" << k.b.x << ", " << k.b.y << ", " << k.b.z << ")";
    }
}

TEST_F(SegmentQueries, GridWalkFindsWhatTestingEveryPolygonFinds)
{
    // Random vertical walls in a 4000-unit square of 256-unit cells, and
    // random segments: every wall a segment clearly crosses must be seen.
    ks::RandomStream rng;
    rng.Seed(77);
    std::vector<COLL_POLY_RECORD> polys;
    for (int i = 0; i < 60; ++i) {
        const float x = rng.Unit() * 3600 + 200, z = rng.Unit() * 3600 + 200, len = 100 + rng.Unit() * 400;
        polys.push_back(rng.Next() & 1 ? WallX(x, z, z + len) : WallZ(x, x + len, z));
    }
    LoadLevel(polys, 256, 4);
    int blocked = 0, checked = 0;
    for (int i = 0; i < 2000; ++i) {
        const VECTOR3 a{rng.Unit() * 4000, -100, rng.Unit() * 4000};
        const VECTOR3 b{rng.Unit() * 4000, -100, rng.Unit() * 4000};
        // A plain segment-polygon crossing well inside both, away from the skins.
        bool crosses = false, nearly = false;
        for (int p = 0; p < gWorldPolyCount; ++p) {
            const COLL_POLY& poly = gWorldPolys[p];
            const PLANE face = ToPlane(poly.plane);
            const float dA = PlaneDistance(face, a), dB = PlaneDistance(face, b);
            if ((dA > 0) == (dB > 0) && std::fabs(dA) > 2 && std::fabs(dB) > 2) continue;
            const float t = dA / (dA - dB);
            const VECTOR3 at = a + (b - a) * t;
            float worst = -1e9f;
            for (int e = 0; e < PolyEdgeCount(poly); ++e) worst = std::fmax(worst, PlaneDistance(poly.edge[e], at));
            if (std::fabs(dA) > 5 && std::fabs(dB) > 5 && worst < -5) crosses = true;
            if (worst < 10) nearly = true;
        }
        const int clear = LineOfSight(&a, &b);
        if (crosses) {
            EXPECT_EQ(clear, 0) << "segment " << i;
        }
        if (!nearly) {
            EXPECT_EQ(clear, 1) << "segment " << i;
        }
        blocked += crosses;
        checked += crosses || !nearly;
    }
    EXPECT_GT(blocked, 200) << "the walls stand in the way often enough to matter";
    EXPECT_GT(checked, 1500);
}

TEST_F(SegmentQueries, ZeroByZeroGridSeesThroughEverything)
{
    std::vector<COLL_POLY_RECORD> polys = {Floor(-1000, 1000, -1000, 1000, 0), WallZ(-1000, 1000, 0)};
    COLL_GRID_DATA grid;
    grid.header = {0, 0, 0, 0, 1000};
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, &grid);
    ASSERT_EQ(LoadLevelBytes(w.bytes), 1);
    ASSERT_EQ(gCollisionGrid.cellCount, 1);
    ASSERT_EQ(gCollisionGrid.cells[0].count, 2);

    const VECTOR3 a{0, -100, -500}, b{0, -100, 500}, under{0, 100, -500};
    EXPECT_EQ(LineOfSight(&a, &b), 1);
    EXPECT_EQ(LineOfSight(&a, &under), 1);
    float fraction = 0;
    PLANE plane{};
    EXPECT_EQ(RayCastWorld(&a, &b, &fraction, &plane), 1);
    EXPECT_EQ(fraction, 1.0f);
}

TEST_F(SegmentQueries, RayCastFindsTheNearestFaceAndPassesOutOfShells)
{
    std::vector<COLL_POLY_RECORD> polys = Shell({-100, -300, -100}, {100, -100, 100});
    polys.push_back(WallX(-400, -500, 500, COLL_POLY_NOT_SOLID));   // a ray cast sees every polygon
    polys.push_back(Floor(-1000, 1000, -1000, 1000, 0));
    LoadLevel(polys, 128);

    float fraction = 0;
    PLANE plane{};
    // From inside the closed box, out through its side.
    const VECTOR3 inside{0, -200, 0}, out{300, -200, 0};
    EXPECT_EQ(RayCastWorld(&inside, &out, &fraction, &plane), 1);
    EXPECT_EQ(fraction, 1.0f);

    // From outside: the near face, not the far one, with its plane.
    const VECTOR3 from{-300, -200, 10}, through{300, -200, 10};
    RayCastWorld(&from, &through, &fraction, &plane);
    EXPECT_NEAR(fraction, 200.0f / 600.0f, 1e-5f);
    EXPECT_NEAR(plane.nx, -1, 1e-6f);
    EXPECT_NEAR(plane.d, -100, 1e-4f);
    const VECTOR3 back{300, -200, 10}, toward{-300, -200, 10};
    RayCastWorld(&back, &toward, &fraction, &plane);
    EXPECT_NEAR(fraction, 200.0f / 600.0f, 1e-5f);
    EXPECT_NEAR(plane.nx, 1, 1e-6f);
    // No plane wanted.
    EXPECT_EQ(RayCastWorld(&from, &through, &fraction, nullptr), 1);
    EXPECT_NEAR(fraction, 200.0f / 600.0f, 1e-5f);

    // The flagged wall stops a ray cast, though a line of sight passes it.
    const VECTOR3 far{-500, -150, 0}, near{-300, -150, 0};
    RayCastWorld(&far, &near, &fraction, &plane);
    EXPECT_NEAR(fraction, 0.5f, 1e-5f);
    EXPECT_EQ(LineOfSight(&far, &near), 1);

    // Beside the box: nothing.
    const VECTOR3 by{-300, -200, 200}, past{300, -200, 200};
    RayCastWorld(&by, &past, &fraction, &plane);
    EXPECT_EQ(fraction, 1.0f);
}

// --- Sweeps ----------------------------------------------------------------------------

TEST_F(SegmentQueries, SweepSphereTable)
{
    const VECTOR3 a{0, 0, 0}, b{1000, 0, 0};
    struct Case {
        VECTOR3 centre;
        float radius;
        int result;   // 0 hit
        float fraction;
    };
    const Case cases[] = {
        {{300, 0, 0}, 20, 0, 0.28f},       // ahead on the line
        {{300, 15, 0}, 20, 0, 0.2868f},    // off the line, still cut
        {{300, 25, 0}, 20, 1, 1.0f},       // missed
        {{-30, 0, 0}, 20, 0, -0.01f},      // behind the start: a hit before 0
        {{1030, 0, 0}, 20, 0, 1.01f},      // past the end: a hit beyond 1
        {{-10, 0, 0}, 20, 0, 0.01f},       // around the start: where the line leaves it
    };
    for (const Case& k : cases) {
        float fraction = -7;
        EXPECT_EQ(SweepSphere(&k.centre, &a, k.radius, &b, &fraction), k.result) << k.centre.x << " " << k.centre.y;
        EXPECT_NEAR(fraction, k.fraction, 1e-4f) << k.centre.x << " " << k.centre.y;
    }
    // A sweep of no length is no hit, even from inside the sphere.
    const VECTOR3 centre{0, 0, 0};
    float fraction = -7;
    EXPECT_EQ(SweepSphere(&centre, &a, 20, &a, &fraction), 1);
    EXPECT_EQ(fraction, 1.0f);
}

TEST_F(SegmentQueries, SegmentHullEntryAndBodySweeps)
{
    const auto box = BoxModel(40, 20, 60, 10);
    const CONVEX_HULL& hull = box->hulls[0];

    // Into the hull through its -x face.
    const VECTOR3 a{-500, 0, 0}, in{0, 0, 0};
    float distance = 0, fraction = 0;
    const PLANE* face = SegmentHullEntry(&a, &in, &hull, &distance, &fraction);
    ASSERT_NE(face, nullptr);
    EXPECT_NEAR(face->nx, -1, 1e-6f);
    EXPECT_NEAR(fraction, 460.0f / 500.0f, 1e-5f);
    EXPECT_NEAR(distance, -40, 1e-4f);
    // An end outside the hull: no entry.
    const VECTOR3 outside{-50, 0, 0};
    EXPECT_EQ(SegmentHullEntry(&a, &outside, &hull, &distance, &fraction), nullptr);
    // Starting inside: the face the end lies least deep behind.
    const VECTOR3 start{0, 0, -10}, end{0, 0, 50};
    face = SegmentHullEntry(&start, &end, &hull, &distance, &fraction);
    ASSERT_NE(face, nullptr);
    EXPECT_NEAR(face->nz, 1, 1e-6f);
    EXPECT_NEAR(distance, -10, 1e-4f);
    const CONVEX_HULL empty{0, nullptr, kEmptyBox};
    EXPECT_EQ(SegmentHullEntry(&a, &in, &empty, &distance, &fraction), nullptr);

    // A hull body across the line from x -500 to 500: in at x -40.
    WORLD_OBJECT* o = AddBody(*box, 0, {0, 0, 0});
    const VECTOR3 from{-500, 0, 0}, to{500, 0, 0};
    EXPECT_EQ(SweepBodyShape(&o->body, &from, &to, &fraction), 0);
    EXPECT_NEAR(fraction, 0.46f, 1e-5f);
    // Passing beside it.
    const VECTOR3 besideA{-500, 0, 100}, besideB{500, 0, 100};
    EXPECT_EQ(SweepBodyShape(&o->body, &besideA, &besideB, &fraction), 1);
    EXPECT_EQ(fraction, 1.0f);
    // No length: no hit.
    EXPECT_EQ(SweepBodyShape(&o->body, &in, &in, &fraction), 1);
    EXPECT_EQ(fraction, 1.0f);
    // Meshes are not swept.
    o->body.shapeKind = 2;
    EXPECT_EQ(SweepBodyShape(&o->body, &from, &to, &fraction), 1);
}

TEST_F(SegmentQueries, SweepAgainstObjectsTakesTheNearestCountedHit)
{
    const auto ball = SphereModel(20);
    WORLD_OBJECT* first = AddBody(*ball, 1, {300, 0, 0});
    WORLD_OBJECT* second = AddBody(*ball, 1, {600, 0, 0});
    const VECTOR3 a{0, 0, 0}, b{1000, 0, 0};
    float fraction = 0;
    EXPECT_EQ(SweepAgainstObjects(&a, &b, &fraction, nullptr), 0);
    EXPECT_NEAR(fraction, 0.28f, 1e-5f);
    // The excluded object is passed over, and so is one of collision class 0.
    EXPECT_EQ(SweepAgainstObjects(&a, &b, &fraction, first), 0);
    EXPECT_NEAR(fraction, 0.58f, 1e-5f);
    second->collisionClass = OBJECT_COLLIDE_NONE;
    EXPECT_EQ(SweepAgainstObjects(&a, &b, &fraction, first), 1);
    EXPECT_EQ(fraction, 1.0f);

    // A sphere whose box reaches over the segment but which lies on the line
    // behind the start, or past the end, is no hit here.
    DestroyAllObjects();
    InitObjectPool();
    for (float x : {-30.0f, 1030.0f}) {
        WORLD_OBJECT* o = AddBody(*ball, 1, {x, 0, 0});
        o->body.shape.modelBox = {-100, 100, -100, 100, -100, 100};   // widened by its object type
        SetBodyPosition(&o->body, &o->body.pos, &gIdentityMatrix);
        float own = 0;
        ASSERT_EQ(SweepBodyShape(&o->body, &a, &b, &own), 0) << x;
        ASSERT_TRUE(own < 0 || own > 1) << x;
    }
    EXPECT_EQ(SweepAgainstObjects(&a, &b, &fraction, nullptr), 1);
    EXPECT_EQ(fraction, 1.0f);
    // And a sweep of no length meets nothing.
    WORLD_OBJECT* on = AddBody(*ball, 1, {0, 0, 0});
    EXPECT_EQ(SweepAgainstObjects(&a, &a, &fraction, nullptr), 1);
    EXPECT_EQ(fraction, 1.0f);
    EXPECT_EQ(SweepAgainstObjects(&a, &b, &fraction, on), 1);
}

} // namespace
