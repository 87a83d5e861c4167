// The world pass of one 640 x 480 race view of a generated circuit, seen from
// above its start line: every mesh drawn from its retained cache (the steady
// state of a race), everything streamed (KESTRUNE_STREAM_GEOMETRY), and the
// cached view with two live lights by the shader's snapshot or by the CPU
// light hook. The final transparency flush of the view is included. Lists
// are built after BeginRenderFrame on a recording back-end (the hand-off to a
// device is not measured). Needs the generated content (scripts/content).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "level/level_info.h"
#include "level/render_world.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/dynamic_lights.h"
#include "scene/face_preparation.h"
#include "scene/light_snapshots.h"
#include "scene/mesh_cache.h"
#include "scene/mirror_regions.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_lighting.h"
#include "scene/world_pass.h"
#include "scene/world_pass_state.h"

namespace {

namespace fs = std::filesystem;

// STREAMED and CPU_LIGHTS each turn on one world pass switch. SHADER_LIGHTS leaves both off and
// differs from CACHED only in that WorldPass calls UpdateLights.
enum Variant { CACHED, STREAMED, SHADER_LIGHTS, CPU_LIGHTS };

// The camera 600 above and 1200 behind the start line (the checkered road
// square), looking 1500 down the road.
bool SetStartView()
{
    // The scan stops at the first polygon that passes the tests, so the view depends on the mesh
    // and polygon order in the world file.
    for (int32_t m = 0; m < gWorldMeshCount; ++m)
        for (int16_t p = 0; p < gWorldMeshes[m].polyCount; ++p) {
            const WORLD_POLY& wp = gWorldMeshes[m].polys[p];
            // Y points down, so a road facing up has a normal y near -1; the limit of -0.9 drops
            // quads tilted by more than about 26 degrees.
            if (!(wp.flags & WORLD_POLY_QUAD) || wp.v[0]->normal[1] > -0.9f) continue;
            bool checker = true;
            // All four corners must lie in one cell of the texture page, u between 0.5 and 0.75
            // and v in the lower half. The comparisons are strict, so a corner exactly on the
            // cell's border fails.
            for (int k = 0; k < 4; ++k)
                checker = checker && wp.uv[k][0] > 128.0f / 256 && wp.uv[k][0] < 192.0f / 256 && wp.uv[k][1] > 0.5f;
            if (!checker) continue;
            VECTOR3 c[4];
            for (int k = 0; k < 4; ++k) c[k] = {wp.v[k]->pos[0], wp.v[k]->pos[1], wp.v[k]->pos[2]};
            const VECTOR3 line = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
            const VECTOR3 e1 = c[1] - c[0], e2 = c[3] - c[0];
            // The shorter of the two edges that meet at corner 0 is taken as the road's direction.
            // Its sign follows the corner order of the quad.
            const VECTOR3 forward = NormalizeVector(VectorLength(e1) < VectorLength(e2) ? e1 : e2);
            VECTOR3 eye = line - forward * 1200.0f + VECTOR3{0, -600, 0}, target = line + forward * 1500.0f;
            MATRIX3 o;
            BuildLookMatrix(&eye, &target, &o);
            for (int i = 0; i < 3; ++i) {
                // The rows of the camera matrix become the columns of the view matrix, with x and
                // y scaled by 512. After the divide by depth, a point 100 to the right at depth
                // 1000 lands 51.2 pixels from the centre.
                gViewMatrix.m[i][0] = 512.0f * o.m[0][i];
                gViewMatrix.m[i][1] = 512.0f * o.m[1][i];
                gViewMatrix.m[i][2] = o.m[2][i];
            }
            // This is the negated eye position put through the view matrix, so the eye itself maps
            // to the origin. The matrix must be complete before this line.
            gViewTranslation = MatrixRow(gViewMatrix, 0) * -eye.x + MatrixRow(gViewMatrix, 1) * -eye.y +
                               MatrixRow(gViewMatrix, 2) * -eye.z;
            gViewEye = eye;
            gViewCameraMatrix = o;
            gFarPlane = gLevelInfo.FARCLIP;
            gDepthRange = MakeDepthRange(4.0f, gFarPlane);
            // Fog grows from 0 at FOGSTART to 256 at FARCLIP: with 12000 and 20000 the scale is
            // 0.032 per unit of depth.
            gFogScale = 256.0f / (gLevelInfo.FARCLIP - gLevelInfo.FOGSTART);
            // Half of the 640 x 480 view and the same 512 as in the view matrix; if they differ,
            // the culling planes no longer match the projection.
            SetViewSidePlanes(eye, o, 320.0f, 240.0f, 512.0f);
            // Two live lights by the line.
            for (int i = 0; i < 2; ++i) {
                LIGHT* l = AllocLightSlot();
                *l = LIGHT{};
                // The lights stand 400 and 900 down the road and 200 above it, so with a reach of
                // 1000 their ranges overlap.
                l->position = line + forward * (400.0f + 500.0f * float(i)) + VECTOR3{0, -200, 0};
                l->reach = 1000.0f;
                l->axes = gIdentityMatrix;
                l->coneWidth = 90.0f;
                l->red = 150;
                l->green = 100;
                l->blue = 60;
                l->kind = LIGHT_OMNI_FACING;
                ComputeLightDerivedFields(l);
                l->flags = LIGHT_WORLD;
            }
            return true;
        }
    return false;
}

// Sets up one level in global state, times one view of it over and over, then undoes the setup.
// The library may call this several times for one benchmark, so whatever is left behind would
// carry over into the next run.
void WorldPass(benchmark::State& state, const char* level, Variant variant)
{
    const fs::path game = fs::path(KESTRUNE_SOURCE_DIR) / "game";
    const std::string folder = std::string("levels/") + level;
    if (!fs::exists(game / folder)) {
        state.SkipWithError("no generated content (run scripts/content)");
        return;
    }
    const fs::path previous = fs::current_path();
    // The level paths below are relative to the game folder, so the change must come before the
    // first load.
    fs::current_path(game);
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    gRenderOptions = RENDER_OPTIONS{};
    gRenderOptions.envMapping = gRenderOptions.mirrors = gRenderOptions.dynamicLights = 1;
    gCameraVisiboxMask = 0;
    ReadLevelInfo(level, folder.c_str(), false);
    PrepareWorldMirrorValues();
    LoadMirrorRegions((folder + "/" + level + ".rim").c_str());
    LoadWorldFile((folder + "/" + level + ".w").c_str());
    BuildWorldMirrorPolys();
    SetWorldPolyEnvFlags();
    auto holder = std::unique_ptr<RenderWorldHolder>(RenderWorldHolder::Create());
    LoadRenderWorld(*holder, folder.c_str(), level);
    LoadTexturePage(gLevelInfo.ENVSTILL, 82);
    const WORLD_MESH_SET set{gWorldMeshes, gWorldMeshCount};
    ResetFrameRenderLists(*holder, &set);
    gWorldPassHooks = WORLD_PASS_HOOKS{};
    gWorldPassHooks.lightWorldMesh = LightWorldMesh;
    gWorldPassHooks.countLightsOnWorldMesh = CountLightsOnWorldMesh;
    const WORLD_PASS_SWITCHES saved = WorldPassSwitches();
    // Both switches are assigned whatever they held before, so each variant measures its own path;
    // the saved copy is put back at the end.
    WorldPassSwitches().streamGeometry = variant == STREAMED;
    WorldPassSwitches().cpuLights = variant == CPU_LIGHTS;

    // Nothing was set up before the early return above, but here the level is loaded, so a failure
    // skips only the timing and still runs the teardown.
    if (!SetStartView()) {
        state.SkipWithError("no start line in the level");
    } else {
        if (variant == SHADER_LIGHTS || variant == CPU_LIGHTS) UpdateLights();
        // One complete view: a new frame, the world pass, then the flush of the transparent faces.
        // The warm-up and the timed loop share it, so both do the same work.
        auto view = [&] {
            BeginRenderFrame(facade);
            RenderWorldPass(*holder);
            PrepareFrameFaces(false);
        };
        for (int i = 0; i < 8; ++i) view();   // every cache built
        uint32_t polygons = 0;
        for (auto _ : state) {
            // A light that moves a little every frame keeps the lighting live.
            if (variant == SHADER_LIGHTS || variant == CPU_LIGHTS) {
                gLights[0].position.x += (state.iterations() & 1) ? 1.0f : -1.0f;
                // The update runs inside the timed loop, so its cost is part of both light
                // variants' figures.
                UpdateLights();
            }
            view();
            // Overwritten rather than added up, so the counter reports the last iteration and not
            // a total over the run.
            polygons = gWorldPassCounters.hit + gWorldPassCounters.miss + gWorldPassCounters.streamed;
            benchmark::DoNotOptimize(gFrameBatches.data());
        }
        state.counters["polygons"] = double(polygons);
        state.counters["batches"] = double(gFrameBatches.size());
    }

    WorldPassSwitches() = saved;
    gWorldPassHooks = WORLD_PASS_HOOKS{};
    // The lists were given a set that points at the world's meshes, so they are detached here,
    // before the holder goes and FreeWorld runs.
    ResetFrameRenderLists(*holder, nullptr);
    holder.reset();
    ReleaseTexturePage(82);
    FreeWorld();
    gMirrorRegions.clear();
    ClearLightSnapshots();
    // Lights left in the table would join the two that SetStartView adds in the next run.
    for (LIGHT& l : gLights) l = LIGHT{};
    gWorldLightCount = gModelLightCount = 0;
    DestroyRenderer(facade);
    fs::current_path(previous);
}

// Brickyard Oval (glass, polished caps and the mirror floor in view) and
// Glimvale, the largest circuit.
void BM_WorldPassCached(benchmark::State& state) { WorldPass(state, "track_01", CACHED); }
void BM_WorldPassStreamed(benchmark::State& state) { WorldPass(state, "track_01", STREAMED); }
void BM_WorldPassShaderLights(benchmark::State& state) { WorldPass(state, "track_01", SHADER_LIGHTS); }
// Differs from the shader variant only in the cpuLights switch, so the gap between the two figures
// is the cost of the way of lighting.
void BM_WorldPassCpuLights(benchmark::State& state) { WorldPass(state, "track_01", CPU_LIGHTS); }
void BM_WorldPassLargestCached(benchmark::State& state) { WorldPass(state, "track_20", CACHED); }
void BM_WorldPassLargestStreamed(benchmark::State& state) { WorldPass(state, "track_20", STREAMED); }

BENCHMARK(BM_WorldPassCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldPassStreamed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldPassShaderLights)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldPassCpuLights)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldPassLargestCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldPassLargestStreamed)->Unit(benchmark::kMicrosecond);

} // namespace
