// Models for the model drawer tests, made as model files in memory and loaded
// with the game's own reader, and the state of the drawer put back to its
// defaults around each test.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "level/models.h"
#include "level/world_file_format.h"
#include "platform/maths.h"
#include "platform/binary_io.h"
#include "race/race_services.h"
#include "scene/env_mapping.h"
#include "scene/light_snapshots.h"
#include "scene/model_caches.h"
#include "scene/model_draw.h"
#include "scene/world_pass.h"
#include "scene/world_pass_state.h"
#include "level/visiboxes.h"

namespace kstest {

// One face of a model: its outward normal, colour (0xAARRGGBB), flags and page.
struct FACE_SPEC {
    VECTOR3 normal;
    uint32_t colour;
    uint16_t flags = 0;
    int16_t texture = -1;
};

// A square face of half size `half` at distance `half` from the origin along
// its outward normal, wound so that it faces a viewer on that side; its four
// vertices carry the normal.
inline void AddModelFace(MODEL_LOD_DATA& lod, float half, const FACE_SPEC& f)
{
    const VECTOR3 n = f.normal;
    const VECTOR3 u = std::fabs(n.x) > 0.5f ? VECTOR3{0, 0, 1} : VECTOR3{1, 0, 0};
    const VECTOR3 v = CrossProduct(u, n);
    const VECTOR3 c = n * half;
    const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    WORLD_POLY_RECORD p{};
    p.flags = uint16_t(f.flags | WORLD_POLY_QUAD);
    p.texture = f.texture;
    for (int k = 0; k < 4; ++k) {
        const VECTOR3 at = c + u * (s[k][0] * half) + v * (s[k][1] * half);
        p.vertex[k] = uint16_t(lod.vertices.size());
        lod.vertices.push_back({{at.x, at.y, at.z}, {n.x, n.y, n.z}});
        p.colour[k] = f.colour;
        p.uv[k][0] = 0.5f + 0.5f * s[k][0];
        p.uv[k][1] = 0.5f + 0.5f * s[k][1];
    }
    lod.polys.push_back(p);
}

// A cube of six faces of one colour; `first` changes the face looking at -z
// (the one the default view sees).
inline std::vector<uint8_t> CubeModelBytes(float half, uint32_t colour, FACE_SPEC first = {{0, 0, -1}, 0})
{
    MODEL_LOD_DATA lod;
    if (first.colour == 0) first.colour = colour;
    AddModelFace(lod, half, first);
    const VECTOR3 others[5] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const VECTOR3& n : others) AddModelFace(lod, half, FACE_SPEC{n, colour});
    ks::ByteWriter w;
    WriteModelFile(w, {lod});
    return w.bytes;
}

inline std::vector<uint8_t> ModelBytes(const std::vector<FACE_SPEC>& faces, float half)
{
    MODEL_LOD_DATA lod;
    for (const FACE_SPEC& f : faces) AddModelFace(lod, half, f);
    ks::ByteWriter w;
    WriteModelFile(w, {lod});
    return w.bytes;
}

// A loaded model, freed with the fixture.
struct TestModel {
    MODEL model{};
    TestModel() = default;
    explicit TestModel(const std::vector<uint8_t>& bytes) { Load(bytes); }
    TestModel(const TestModel&) = delete;
    TestModel& operator=(const TestModel&) = delete;
    ~TestModel() { FreeModels(&model, 1); }
    void Load(const std::vector<uint8_t>& bytes)
    {
        LoadModelFromBytes(bytes.data(), bytes.size(), "models/test.m", &model, 0, 1, 0, 100);
    }
    MODEL* operator->() { return &model; }
    MODEL* get() { return &model; }
};

// The drawer's globals and switches as the game starts with them.
struct ModelDrawGuard {
    MODEL_DRAW_SWITCHES modelSwitches = ModelDrawSwitches();
    WORLD_PASS_SWITCHES passSwitches = WorldPassSwitches();
    ModelDrawGuard() { Reset(); }
    ~ModelDrawGuard()
    {
        Reset();
        ModelDrawSwitches() = modelSwitches;
        WorldPassSwitches() = passSwitches;
    }
    void Reset()
    {
        ClearModelCaches();
        ModelDrawSwitches() = MODEL_DRAW_SWITCHES{};
        WorldPassSwitches() = WORLD_PASS_SWITCHES{};
        gModelGpuCacheCounters = MODEL_GPU_CACHE_COUNTERS{};
        gModelDrawCount = gModelCacheHits = gModelCacheMisses = gModelCacheDisabled = 0;
        gCacheBuildBudget = 32;
        gInstancePageTable = nullptr;
        gWorldPassHooks = WORLD_PASS_HOOKS{};
        gRenderOptions = RENDER_OPTIONS{};
        gLightSnapshot.reset();
        gModelScale = 1.0f;
        gModelBrightness = 0;
        gModelDissolve[0] = gModelDissolve[1] = gModelDissolve[2] = 0.0f;
        gEnvColour = 0;
        gEnvMatrix = MATRIX3{};
        gEnvOffsetU = gEnvOffsetV = gEnvScale = 0.0f;
        gEnvPage = 82;
        gVisibleCubeBoxCount = 0;
        gGatheredLightCount = 0;
    }
};

} // namespace kstest
