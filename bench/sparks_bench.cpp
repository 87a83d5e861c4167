// Sparks: one UpdateSparks frame with 1024 live colliding sparks (kinds that
// collide with the world and with objects, under gravity) over the generated
// circuit track_00 with 32 hull bodies on it, and one DrawSparks view of 1024
// sparks on the recording back-end. Items are frames (views). Needs the
// content in game/ (scripts/content).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "level/visiboxes.h"
#include "objects/sparks.h"
#include "objects/trails.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/projection.h"
#include "physics/rigid_body.h"
#include "physics/collision_file_load.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/view_state.h"

namespace {

namespace fs = std::filesystem;

// Six face planes of one box with half extents 40, 30 and 40. Its corners lie sqrt(1600 + 900 +
// 1600), about 64, from the centre, so the one sphere of radius 70 encloses them.
PLANE gBoxPlanes[6] = {{1, 0, 0, -40}, {-1, 0, 0, -40}, {0, 1, 0, -30}, {0, -1, 0, -30}, {0, 0, 1, -40}, {0, 0, -1, -40}};
CONVEX_HULL gBoxHull{6, gBoxPlanes, {}};
HULL_SPHERE gBoxSphere{0, 0, 0, 70};
// Body positions chosen by PlaceBodies; FillSparks scatters its sparks round them, so they must be
// filled first.
std::vector<VECTOR3> gSpots;

bool LoadCircuit()
{
    return kstest::ReadCollisionWorld(fs::path(KESTRUNE_SOURCE_DIR) / "game/levels/track_00/track_00.ncp") == 1;
}

// 32 box bodies standing on floor polygons spread over the circuit.
bool PlaceBodies()
{
    // The benchmark library may call the benchmark function several times while it settles the
    // iteration count, so the pool and the spots are started afresh each time.
    if (InitObjectPool() != 1) return false;
    gSpots.clear();
    // Taking every 17th polygon spreads the bodies along the circuit instead of crowding them on
    // its first floor polygons.
    for (int32_t i = 0; i < gWorldPolyCount && gSpots.size() < 32; i += 17) {
        const COLL_POLY& p = gWorldPolys[i];
        // Up is negative y here: a floor's normal has y near -1, and walls, ceilings and steeper
        // slopes are passed over.
        if (p.plane.n[1] > -0.9f) continue;
        gSpots.push_back({(p.box.xmin + p.box.xmax) / 2, p.box.ymin - 25, (p.box.zmin + p.box.zmax) / 2});
    }
    for (const VECTOR3& at : gSpots) {
        WORLD_OBJECT* o = AllocObject();
        if (!o) return false;
        InitRigidBody(&o->body);
        o->collisionClass = OBJECT_COLLIDE_BODY;
        HULL_SET& s = o->body.shape;
        s.modelHulls = &gBoxHull;
        s.hullCount = 1;
        s.modelSpheres = &gBoxSphere;
        s.sphereCount = 1;
        HullSetBounds(&s);
        if (!CopyHullSet(&s)) return false;
        SetBodyPosition(&o->body, &at, &gIdentityMatrix);
    }
    // Fewer than 32 spots counts as failure, which also keeps the modulo by gSpots.size() in
    // FillSparks from dividing by zero.
    return gSpots.size() == 32;
}

// Refills the array to 1024 sparks of colliding kinds over the bodies.
void FillSparks(ks::RandomStream& r)
{
    static const int32_t kinds[] = {2, 3, 8, 9};
    while (gSparkCount < SPARK_LIMIT) {
        const VECTOR3& spot = gSpots[size_t(r.Next()) % gSpots.size()];
        // With r.Unit() from 0 to 1, sparks start 40 to 100 above a body's centre, clear of its
        // top face at 30, and up to 100 to each side, so some come down on the box and others
        // beside it.
        const VECTOR3 at{spot.x + r.Unit() * 200 - 100, spot.y - 40 - r.Unit() * 60, spot.z + r.Unit() * 200 - 100};
        const VECTOR3 v{r.Unit() * 400 - 200, r.Unit() * 200 - 100, r.Unit() * 400 - 200};
        // Without this break a refused spark would leave gSparkCount unchanged and the loop would
        // never end.
        if (!CreateSpark(kinds[r.Next() % 4], &at, 100.0f, &v, 0)) break;
    }
}

void BM_UpdateSparks(benchmark::State& state)
{
    // The order matters: PlaceBodies reads the world polygons that LoadCircuit brings in, and is
    // skipped when the load fails.
    if (!LoadCircuit() || !PlaceBodies()) {
        state.SkipWithError("no generated circuit in game/ (run scripts/content)");
        return;
    }
    ResetSparks();
    ResetForceFields();
    const VECTOR3 origin{0, 0, 0};
    const float everywhere[6] = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    const float half[3] = {1e6f, 1e6f, 1e6f};
    // The bounds of a million units each way put the whole circuit inside the gravity field.
    gGravityField = AddForceField(0, &origin, &gIdentityMatrix, everywhere, half, gGravityDir, 2200, 0, 0);
    gCameraVisiboxMask = 0;
    gFrameDt = 1.0f / 60.0f;
    ks::RandomStream r;
    r.Seed(5);
    FillSparks(r);
    // Sixty steps of 1/60 s make one simulated second before timing starts.
    for (int i = 0; i < 60; ++i) UpdateSparks();   // let them land and spread
    int64_t live = 0;
    for (auto _ : state) {
        // Refilling is kept off the clock, so each timed update starts from a topped-up array.
        state.PauseTiming();
        FillSparks(r);
        state.ResumeTiming();
        UpdateSparks();
        // Counted after the update, so the average reported as "live" leaves out sparks that ended
        // during that frame.
        live += gSparkCount;
    }
    state.counters["live"] = benchmark::Counter(double(live) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations());
    ResetSparks();
    ResetForceFields();
    DestroyAllObjects();
    FreeCollisionGrid();
    FreeWorldPolys();
}
BENCHMARK(BM_UpdateSparks)->Unit(benchmark::kMicrosecond);

void BM_DrawSparks(benchmark::State& state)
{
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    ResetSparks();
    gCameraVisiboxMask = 0;
    // The 512 scale and the centre (320, 240) match a 640 by 480 view: a spark at x 400 lands
    // about 683 from the centre at depth 300 but 89 at depth 2300, so some near ones fall outside
    // it.
    gViewMatrix = {{{512.0f, 0.0f, 0.0f}, {0.0f, 512.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    gViewTranslation = {0, 0, 0};
    gViewEye = {0, 0, 0};
    gScreenCentre = {320, 240};
    gNearPlane = 4;
    gFarPlane = 10000;
    gDepthRange = MakeDepthRange(4, 10000);
    gFocalScale = {512, 512};
    ks::RandomStream r;
    r.Seed(8);
    static const int32_t kinds[] = {0, 4, 6, 10, 13, 20};   // additive, alpha, spinning, growing, flat
    for (int i = 0; i < SPARK_LIMIT; ++i) {
        const VECTOR3 at{r.Unit() * 800 - 400, r.Unit() * 600 - 300, 300 + r.Unit() * 2000};
        const VECTOR3 v{0, 0, 0};
        CreateSpark(kinds[i % 6], &at, 0.0f, &v, 0);
    }
    // Nothing in the timed loop updates the sparks, so their age stays 0 and every view draws the
    // same set.
    for (SPARK& s : gSparks) s.age = 0;
    for (auto _ : state) {
        BeginRenderFrame(facade);
        DrawSparks();
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    state.SetItemsProcessed(state.iterations());
    ResetSparks();
    DestroyRenderer(facade);
}
BENCHMARK(BM_DrawSparks)->Unit(benchmark::kMicrosecond);

} // namespace
