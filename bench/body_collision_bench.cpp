// The collision pass at work: 200 sphere props dropped onto a hilly level and
// left to bounce, roll and settle under gravity for 3 s of game time (whole
// physics steps: movement, collision pass, contact solve), and the world queries of the cameras and
// weapons on the same level. The level is made as the content generator makes
// one: polygons and a 1024-unit grid written with the collision file records
// and read back by the game's readers. Items are physics steps or queries.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "objects/world_object.h"
#include "physics/body_contacts.h"
#include "physics/collision_file_format.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/hull_set.h"
#include "physics/physics_services.h"
#include "physics/physics_step.h"
#include "physics/rigid_body.h"
#include "physics/segment_queries.h"
#include "physics/collision_file_load.h"
#include "platform/binary_io.h"
#include "platform/frame_clock.h"
#include "platform/random.h"

namespace {

constexpr int kTiles = 60;          // 60 x 60 tiles of 100 units, two triangles each
constexpr float kTile = 100.0f;
constexpr float kSize = kTiles * kTile;
constexpr int kProps = 200;

float Height(float x, float z)
{
    return -60.0f * std::sin(x * 0.0021f) * std::cos(z * 0.0017f) - 25.0f * std::sin((x + z) * 0.006f);
}

COLL_POLY_RECORD Triangle(float (*p)[3])
{
    COLL_POLY_RECORD poly = MakeCollPoly(p, 3, 0, 0);
    if (poly.plane.n[1] > 0) {   // face up the world (-y)
        float q[3][3] = {{p[0][0], p[0][1], p[0][2]}, {p[2][0], p[2][1], p[2][2]}, {p[1][0], p[1][1], p[1][2]}};
        poly = MakeCollPoly(q, 3, 0, 0);
    }
    return poly;
}

// The hilly ground and four walls around it, loaded as a level's .ncp.
bool LoadHillyLevel()
{
    std::vector<COLL_POLY_RECORD> polys;
    for (int i = 0; i < kTiles; ++i)
        for (int j = 0; j < kTiles; ++j) {
            const float x0 = i * kTile, x1 = x0 + kTile, z0 = j * kTile, z1 = z0 + kTile;
            float a[3][3] = {{x0, Height(x0, z0), z0}, {x1, Height(x1, z0), z0}, {x1, Height(x1, z1), z1}};
            float b[3][3] = {{x0, Height(x0, z0), z0}, {x1, Height(x1, z1), z1}, {x0, Height(x0, z1), z1}};
            polys.push_back(Triangle(a));
            polys.push_back(Triangle(b));
        }
    auto wall = [&](float x0, float z0, float x1, float z1) {
        float p[4][3] = {{x0, 200, z0}, {x1, 200, z1}, {x1, -600, z1}, {x0, -600, z0}};
        polys.push_back(MakeCollPoly(p, 4, 2, 0));
    };
    wall(0, 0, kSize, 0);
    wall(kSize, kSize, 0, kSize);
    wall(0, kSize, 0, 0);
    wall(kSize, 0, kSize, kSize);
    const COLL_GRID_DATA grid = BuildCollisionGrid(polys, 1024.0f, 128.0f);
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, &grid);
    return kstest::ReadCollisionWorld(w.bytes) == 1;
}

HULL_SPHERE gPropSpheres[4] = {{0, 0, 0, 15}, {0, 0, 0, 20}, {0, 0, 0, 25}, {0, 0, 0, 30}};
const VECTOR3 kOrigin{0, 0, 0};

// The level's gravity and 200 props dropped from 300 above the ground.
void DropProps(ks::RandomStream& rng)
{
    DestroyAllObjects();
    InitObjectPool();
    ResetForceFields();
    const float box[6] = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    const float half[3] = {1e6f, 1e6f, 1e6f};
    gGravityField = AddForceField(0, &kOrigin, &gIdentityMatrix, box, half, gGravityDir, 2200.0f, 0.0f, 0);
    for (int i = 0; i < kProps; ++i) {
        WORLD_OBJECT* o = AllocObject();
        RIGID_BODY& b = o->body;
        InitRigidBody(&b);
        o->collisionClass = OBJECT_COLLIDE_BODY;
        o->passFlags = OBJECT_PASS_MOVE;
        o->onMove = MovePhysicsObject;
        o->onPostCollision = UpdateBodyPhysics;
        b.mass = 1.0f;
        b.invMass = 1.0f;
        b.elasticity = 0.4f;
        b.staticFriction = b.kineticFriction = 0.8f;
        b.grip = 0.1f;
        b.linDamping = 0.001f;
        b.angDamping = 0.01f;
        b.shapeKind = 1;
        b.shape.modelSpheres = &gPropSpheres[i & 3];
        b.shape.sphereCount = 1;
        const float r = gPropSpheres[i & 3].radius, inertia = 0.4f * r * r;
        b.invInertia = {{{1 / inertia, 0, 0}, {0, 1 / inertia, 0}, {0, 0, 1 / inertia}}};
        HullSetBounds(&b.shape);
        CopyHullSet(&b.shape);
        const float x = 300 + rng.Unit() * (kSize - 600), z = 300 + rng.Unit() * (kSize - 600);
        const VECTOR3 at{x, Height(x, z) - 300, z};
        SetBodyPosition(&b, &at, &gIdentityMatrix);
        LinkObjectToCell(o);
    }
}

// One episode per iteration: the drop and 3 s (375 steps) after it. Most
// props still roll down the hills at the end (asleep_at_3s).
void BM_SpherePropsOnHills(benchmark::State& state)
{
    if (!LoadHillyLevel()) {
        state.SkipWithError("level not loaded");
        return;
    }
    ks::RandomStream rng;
    rng.Seed(5);
    const float frameDt = gFrameDt;
    int64_t asleep = 0, contacts = 0, steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DropProps(rng);
        state.ResumeTiming();
        for (int s = 0; s < 375; ++s) {
            gFrameMs = PHYSICS_STEP_MS;
            RunPhysicsSteps();
            contacts += gCollisionStats.nextBodyContact;
            ++steps;
        }
        for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) asleep += o->body.asleep;
    }
    gFrameDt = frameDt;
    state.SetItemsProcessed(steps);
    state.counters["asleep_at_3s"] = double(asleep) / double(state.iterations()) / kProps;
    state.counters["contacts_per_step"] = double(contacts) / double(steps);
    DestroyAllObjects();
    ResetForceFields();
    FreeCollisionGrid();
    FreeWorldPolys();
}
BENCHMARK(BM_SpherePropsOnHills)->Unit(benchmark::kMillisecond);

// The first second only: every prop falling, bouncing and rolling.
void BM_SpherePropsFalling(benchmark::State& state)
{
    if (!LoadHillyLevel()) {
        state.SkipWithError("level not loaded");
        return;
    }
    ks::RandomStream rng;
    rng.Seed(5);
    const float frameDt = gFrameDt;
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DropProps(rng);
        state.ResumeTiming();
        for (int s = 0; s < 125; ++s) {
            gFrameMs = PHYSICS_STEP_MS;
            RunPhysicsSteps();
            ++steps;
        }
    }
    gFrameDt = frameDt;
    state.SetItemsProcessed(steps);
    DestroyAllObjects();
    ResetForceFields();
    FreeCollisionGrid();
    FreeWorldPolys();
}
BENCHMARK(BM_SpherePropsFalling)->Unit(benchmark::kMillisecond);

// Camera-length segments (600 units) over the hills, a third of them blocked.
template <bool kRayCast>
void BM_WorldQuery(benchmark::State& state)
{
    if (!LoadHillyLevel()) {
        state.SkipWithError("level not loaded");
        return;
    }
    ks::RandomStream rng;
    rng.Seed(9);
    std::vector<VECTOR3> ends(2048);
    for (size_t i = 0; i < ends.size(); i += 2) {
        const float x = 400 + rng.Unit() * (kSize - 800), z = 400 + rng.Unit() * (kSize - 800);
        const float angle = rng.Unit() * 6.2831855f;
        const float x2 = x + 600 * std::cos(angle), z2 = z + 600 * std::sin(angle);
        ends[i] = {x, Height(x, z) - 60, z};
        ends[i + 1] = {x2, Height(x2, z2) - 60, z2};
    }
    size_t i = 0;
    for (auto _ : state) {
        const VECTOR3& a = ends[i & 2047];
        const VECTOR3& b = ends[(i & 2047) + 1];
        i += 2;
        if constexpr (kRayCast) {
            float fraction;
            PLANE plane;
            RayCastWorld(&a, &b, &fraction, &plane);
            benchmark::DoNotOptimize(fraction);
        } else {
            benchmark::DoNotOptimize(LineOfSight(&a, &b));
        }
    }
    state.SetItemsProcessed(state.iterations());
    FreeCollisionGrid();
    FreeWorldPolys();
}
BENCHMARK(BM_WorldQuery<false>)->Name("BM_LineOfSight");
BENCHMARK(BM_WorldQuery<true>)->Name("BM_RayCastWorld");

// The largest collision file a level can have: 65,535 polygons (7.3 MB) and a
// grid of two cells that each list every one of them in a shuffled order, read
// from memory (polygons, then the grid with its cell sorts). Part of the 2 s a
// hostile level may add to the load at most; items are cell entries.
void BM_LoadLargestCollisionGrid(benchmark::State& state)
{
    constexpr int kCount = 65535;
    std::vector<COLL_POLY_RECORD> polys;
    for (int k = 0; k < kCount; ++k) {
        const float x = float(k % 256) * 10.0f, z = float(k / 256) * 10.0f, y = -float(k % 97) * 3.0f;
        float p[4][3] = {{x, y, z}, {x, y, z + 8}, {x + 8, y, z + 8}, {x + 8, y, z}};
        polys.push_back(MakeCollPoly(p, 4, 0, 0));
    }
    COLL_GRID_DATA grid;
    grid.header = {0, 0, 2, 1, 2560};
    std::vector<int32_t> order(kCount);
    ks::RandomStream rng;
    rng.Seed(3);
    for (int k = 0; k < kCount; ++k) order[size_t(k)] = k;
    for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[(size_t(rng.Next()) << 15 | size_t(rng.Next())) % (i + 1)]);
    grid.cells = {order, order};
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, &grid);
    for (auto _ : state) {
        if (kstest::ReadCollisionWorld(w.bytes) != 1) state.SkipWithError("grid refused");
    }
    state.SetItemsProcessed(state.iterations() * 2 * kCount);
    state.counters["file_MB"] = double(w.bytes.size()) / 1e6;
    FreeCollisionGrid();
    FreeWorldPolys();
}
BENCHMARK(BM_LoadLargestCollisionGrid)->Unit(benchmark::kMillisecond);

} // namespace
