// One frame of a shockwave's world warp (the world-update callback) at the
// busiest spot of the generated circuits: the mesh centre, over every
// circuit, whose 1024-unit warp reaches the most world and mirror vertices.
// Each iteration starts from rest, as the first warp of a frame does. Needs
// the generated content (scripts/content).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "level/level_info.h"
#include "level/world_file.h"
#include "objects/shockwave.h"
#include "objects/world_object.h"
#include "objects/world_warps.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/mirror_regions.h"
#include "scene/world_callbacks.h"

namespace {

namespace fs = std::filesystem;

// Needs the game folder as the current one. The caller pairs each load with FreeWorld and a clear
// of gMirrorRegions before loading another circuit.
void LoadCircuitWorld(const std::string& level)
{
    const std::string folder = "levels/" + level;
    ReadLevelInfo(level.c_str(), folder.c_str(), false);
    PrepareWorldMirrorValues();
    LoadMirrorRegions((folder + "/" + level + ".rim").c_str());
    LoadWorldFile((folder + "/" + level + ".w").c_str());
    BuildWorldMirrorPolys();
}

// The vertices a warp at `c` reaches, and how many meshes hold them.
int64_t ReachedVertices(VECTOR3 c, int32_t* meshes)
{
    // The box encloses the warp's sphere, one radius either way on each axis.
    WORLD_WARP warp{WORLD_WARP_PULL, c, SHOCKWAVE_RADIUS, 0.0f,
                    {c.x - SHOCKWAVE_RADIUS, c.x + SHOCKWAVE_RADIUS, c.y - SHOCKWAVE_RADIUS, c.y + SHOCKWAVE_RADIUS,
                     c.z - SHOCKWAVE_RADIUS, c.z + SHOCKWAVE_RADIUS}};
    int64_t n = 0;
    *meshes = 0;
    for (int32_t i = 0; i < gWorldMeshCount; ++i) {
        WORLD_MESH& m = gWorldMeshes[i];
        // The warp really moves the vertices, so the state is reset first to make each trial start
        // from rest, unaffected by the trial before.
        m.deformState = 0;
        if (!WarpWorldMesh(warp, &m)) continue;
        // A mesh that the warp touches counts with all its vertices, mirrored ones included, not
        // just those inside the radius.
        n += m.vertexCount + m.mirrorVertexCount;
        ++*meshes;
    }
    return n;
}

// Works in two phases: an untimed search tries a warp at every mesh centre of every circuit, then
// the winning circuit is loaded again and only the callback run is timed.
void BM_ShockwaveWorldWarpBusiestSpot(benchmark::State& state)
{
    const fs::path game = fs::path(KESTRUNE_SOURCE_DIR) / "game";
    std::vector<std::string> circuits;
    if (fs::exists(game / "levels"))
        for (const auto& entry : fs::directory_iterator(game / "levels")) {
            const std::string name = entry.path().filename().string();
            // A folder counts if its name starts with track_ and it holds a world file of the same
            // name, such as track_01/track_01.w.
            if (name.rfind("track_", 0) == 0 && fs::exists(entry.path() / (name + ".w"))) circuits.push_back(name);
        }
    if (circuits.empty()) {
        state.SkipWithError("no generated circuit in game/ (run scripts/content)");
        return;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(game);
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);

    std::string busiest;
    VECTOR3 spot{};
    // Starting below zero lets the first mesh win even if its warp reaches nothing, so a circuit
    // is chosen as soon as one has a mesh.
    int64_t most = -1;
    for (const std::string& level : circuits) {
        LoadCircuitWorld(level);
        for (int32_t i = 0; i < gWorldMeshCount; ++i) {
            const VECTOR3 c{gWorldMeshes[i].centre[0], gWorldMeshes[i].centre[1], gWorldMeshes[i].centre[2]};
            int32_t meshes = 0;
            const int64_t n = ReachedVertices(c, &meshes);
            // A tie keeps the earlier spot, and the order of the circuits is whatever the
            // directory listing gave.
            if (n > most) most = n, busiest = level, spot = c;
        }
        FreeWorld();
        gMirrorRegions.clear();
    }
    LoadCircuitWorld(busiest);

    SHOCKWAVE data{};
    data.moving = 1;
    data.radius = SHOCKWAVE_RADIUS;
    data.warpBox = {spot.x - SHOCKWAVE_RADIUS, spot.x + SHOCKWAVE_RADIUS, spot.y - SHOCKWAVE_RADIUS,
                    spot.y + SHOCKWAVE_RADIUS, spot.z - SHOCKWAVE_RADIUS, spot.z + SHOCKWAVE_RADIUS};
    WORLD_OBJECT wave{};
    wave.type = OBJECT_TYPE_SHOCKWAVE;
    wave.body.pos = spot;
    wave.data = &data;
    ClearWorldCallbacks();
    // The callback keeps the address of a local object, which in turn points at local data, so the
    // callbacks are cleared before this function returns.
    AddWorldUpdateCallback(WarpWorldForShockwave, &wave);
    for (auto _ : state) {
        RunWorldUpdateCallbacks();   // deformation states to 0, then the warp from rest
        benchmark::DoNotOptimize(gWorldMeshes[0].vertices);
    }
    ClearWorldCallbacks();
    int32_t meshes = 0;
    // Counted again after the timing, on the reloaded circuit, so the counters describe the world
    // that was measured.
    state.counters["vertices"] = double(ReachedVertices(spot, &meshes));
    state.counters["meshes"] = double(meshes);
    state.SetLabel(busiest);

    FreeWorld();
    gMirrorRegions.clear();
    DestroyRenderer(facade);
    fs::current_path(previous);
}

BENCHMARK(BM_ShockwaveWorldWarpBusiestSpot)->Unit(benchmark::kMicrosecond);

} // namespace
