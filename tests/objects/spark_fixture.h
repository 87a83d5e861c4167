// The spark and trail tests' state: empty arrays, the built-in kinds, no
// fields, frozen off, the effects amount 1, no hidden camera boxes and a
// fixed frame time; small makers of collision worlds and hull bodies.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "objects/effect_types.h"
#include "objects/spark_collision.h"
#include "objects/sparks.h"
#include "objects/trails.h"
#include "objects/world_object.h"
#include "physics/collision_file_format.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/rigid_body.h"
#include "physics/collision_file_load.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/effect_fixture.h"

namespace kstest {

inline void ResetSparkGlobals()
{
    ResetSparks();
    std::copy(std::begin(gStockSparkTypes), std::end(gStockSparkTypes), gSparkTypes);
    std::copy(std::begin(gStockTrailTypes), std::end(gStockTrailTypes), gTrailTypes);
    gSparksFrozen = false;
    gSparkAmount = 1.0f;
    gCameraVisiboxMask = 0;
    gFrameDt = 1.0f / 60.0f;
    gSparkCollisionStats = {};
    ResetForceFields();
    ks::gPresentationRandom.Seed(4242);
    ks::gGameplayRandom.Seed(77);
}

inline void FreeSparkWorld()
{
    FreeCollisionGrid();
    FreeWorldPolys();
    gInstanceCollPolys.clear();
}

// Loads polygons and a grid as a level's collision file does (the grid may be
// null: then one cell holds every polygon).
inline bool LoadSparkWorld(const std::vector<COLL_POLY_RECORD>& polys, const COLL_GRID_DATA* grid)
{
    FreeSparkWorld();
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, grid);
    return kstest::ReadCollisionWorld(w.bytes) != -1;
}

// A horizontal square over x0..x1, z0..z1 at height y, facing up (-y).
inline COLL_POLY_RECORD FloorSquare(float x0, float x1, float z0, float z1, float y)
{
    const float pts[4][3] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
    return MakeCollPoly(pts, 4, 0, 0);
}

// One box hull shared by the test bodies: half sizes hx, hy, hz.
struct BOX_HULL {
    PLANE planes[6];
    CONVEX_HULL hull;
    HULL_SPHERE sphere;
    BOX_HULL(float hx, float hy, float hz)
        : planes{{1, 0, 0, -hx}, {-1, 0, 0, -hx}, {0, 1, 0, -hy}, {0, -1, 0, -hy}, {0, 0, 1, -hz}, {0, 0, -1, -hz}},
          hull{6, planes, {}}, sphere{0, 0, 0, 0}
    {
        sphere.radius = std::max({hx, hy, hz}) * 1.7321f;
    }
};

// An object of the pool with a body that collides with others, its box hull
// placed at `at` and moving with `velocity`.
inline WORLD_OBJECT* MakeHullObject(BOX_HULL& shape, const VECTOR3& at, const VECTOR3& velocity = {0, 0, 0})
{
    WORLD_OBJECT* o = AllocObject();
    if (!o) return nullptr;
    InitRigidBody(&o->body);
    o->collisionClass = OBJECT_COLLIDE_BODY;
    HULL_SET& s = o->body.shape;
    s.modelHulls = &shape.hull;
    s.hullCount = 1;
    s.modelSpheres = &shape.sphere;
    s.sphereCount = 1;
    HullSetBounds(&s);
    if (!CopyHullSet(&s)) return nullptr;
    SetBodyPosition(&o->body, &at, &gIdentityMatrix);
    o->body.vel = velocity;
    return o;
}

// With a frame open on the recording back-end and the effect tests' view:
// eye at the origin looking along +z, focal length 512.
class SparkTest : public EffectFrameTest {
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        ResetSparkGlobals();
    }
    void TearDown() override
    {
        ResetSparkGlobals();
        FreeSparkWorld();
        if (gObjectPool) DestroyAllObjects();
        EffectFrameTest::TearDown();
    }
};

// The six vertices of the fan of quad q (0, 1, 2, 0, 2, 3) drawn since `first`.
inline const DrawVertex& QuadCorner(size_t first, size_t q, int corner)
{
    static const size_t at[4] = {0, 1, 2, 5};
    return gFrameVertices[first + q * 6 + at[corner]];
}

} // namespace kstest
