// The physics core's per-step costs with the car physics still to come: one
// 8 ms step over a race's worth of bodies (16 car-sized hull bodies and 200
// props with spheres, every body integrated, swept and relinked into the
// collision grid), one body's integration alone, and the grid look-up.
// Items processed are physics steps (or calls), so "items_per_second" reads
// as steps per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/physics_step.h"
#include "physics/rigid_body.h"
#include "platform/frame_clock.h"
#include "platform/random.h"

namespace {

// A car-like shape: one six-plane box hull and four spheres.
struct CarShape {
    PLANE planes[6] = {{1, 0, 0, -40}, {-1, 0, 0, -40}, {0, 1, 0, -10},
                       {0, -1, 0, -30}, {0, 0, 1, -80}, {0, 0, -1, -80}};
    CONVEX_HULL hull = {6, planes, kEmptyBox};
    HULL_SPHERE spheres[4] = {{0, -20, -60, 20}, {0, -20, -20, 20}, {0, -20, 20, 20}, {0, -20, 60, 20}};
};
CarShape gCarShape;
HULL_SPHERE gPropSphere = {0, 0, 0, 15};

// A 64 x 64 grid of 256-unit cells without polygons.
void MakeGrid()
{
    FreeCollisionGrid();
    gCollisionGrid.header = {-8192, -8192, 64, 64, 256};
    gCollisionGrid.cellsX = gCollisionGrid.cellsZ = 64;
    gCollisionGrid.cells = AllocGridCells(64 * 64);
    gCollisionGrid.cellCount = 64 * 64;
}

WORLD_OBJECT* AddBody(bool car, ks::RandomStream& rng)
{
    WORLD_OBJECT* o = AllocObject();
    InitRigidBody(&o->body);
    o->body.mass = car ? 1.5f : 0.3f;
    o->body.invMass = 1.0f / o->body.mass;
    o->body.linDamping = 0.01f;
    o->body.angDamping = 0.02f;
    HULL_SET& s = o->body.shape;
    if (car) {
        s.modelHulls = &gCarShape.hull;
        s.hullCount = 1;
        s.modelSpheres = gCarShape.spheres;
        s.sphereCount = 4;
    } else {
        s.modelSpheres = &gPropSphere;
        s.sphereCount = 1;
    }
    HullSetBounds(&s);
    CopyHullSet(&s);
    const VECTOR3 at{rng.Unit() * 12000 - 6000, 0, rng.Unit() * 12000 - 6000};
    SetBodyPosition(&o->body, &at, &gIdentityMatrix);
    o->body.vel = {rng.Unit() * 800 - 400, 0, rng.Unit() * 800 - 400};
    o->body.angVel = {0, rng.Unit() * 4 - 2, 0};
    o->passFlags = OBJECT_PASS_MOVE;
    o->onMove = IntegrateObject;   // no rest detection: every body moves every step
    return o;
}

void BM_PhysicsStepRaceBodies(benchmark::State& state)
{
    InitObjectPool();
    MakeGrid();
    ks::RandomStream rng;
    for (int i = 0; i < 16; ++i) AddBody(true, rng);
    for (int i = 0; i < 200; ++i) AddBody(false, rng);
    const float frameDt = gFrameDt;
    for (auto _ : state) {
        gFrameMs = PHYSICS_STEP_MS;
        RunPhysicsSteps();
        benchmark::ClobberMemory();
    }
    gFrameDt = frameDt;
    state.SetItemsProcessed(state.iterations());
    DestroyAllObjects();
    FreeCollisionGrid();
}
BENCHMARK(BM_PhysicsStepRaceBodies);

void BM_IntegrateCarBody(benchmark::State& state)
{
    InitObjectPool();
    ks::RandomStream rng;
    WORLD_OBJECT* o = AddBody(true, rng);
    gFrameDt = PHYSICS_STEP_SECONDS;
    for (auto _ : state) {
        IntegrateBody(&o->body);
        benchmark::DoNotOptimize(o->body.shape.worldBox);
    }
    state.SetItemsProcessed(state.iterations());
    DestroyAllObjects();
}
BENCHMARK(BM_IntegrateCarBody);

void BM_GetNearbyCells(benchmark::State& state)
{
    MakeGrid();
    ks::RandomStream rng;
    std::vector<VECTOR3> points(1024);
    for (VECTOR3& p : points) p = {rng.Unit() * 16000 - 8000, 0, rng.Unit() * 16000 - 8000};
    size_t i = 0;
    COLL_GRID_CELL* near[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetNearbyCells(&points[i++ & 1023], near));
        benchmark::DoNotOptimize(near);
    }
    state.SetItemsProcessed(state.iterations());
    FreeCollisionGrid();
}
BENCHMARK(BM_GetNearbyCells);

} // namespace
