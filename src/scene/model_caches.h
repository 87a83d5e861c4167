// The model caches behind DrawModelInstance (scene/model_draw.h):
//
//  - the model GPU cache: a model's polygons uploaded once as retained
//    geometry in its own frame and drawn with the per-draw parameter records,
//    which carry the transform, lighting and effects; with the shader mirror
//    path it also draws the reflection (the same batches, cull words swapped);
//  - the capture cache: the faces the immediate path prepared for one exact
//    draw state, captured into three mesh caches (main, mirror copy,
//    environment layer) and replayed while the state does not change.
//
// Both are keyed by a byte signature of everything that shapes the result; a
// cache is built only on the second identical draw in a row, within the world
// pass's build budget (2 units for a model cache, 3 for a capture). Entries are
// kept per MODEL address: every path that frees model data advances
// gWorldRevision (FreeModels does), which static-mesh and content signatures
// carry, so a model loaded again at the same address is never drawn from the
// old entry. ClearMeshGpuCaches (level/render_world.h) empties everything.
// Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/draw_list.h"
#include "scene/mesh_cache.h"
#include "scene/model_draw.h"

struct MODEL;

constexpr size_t MODEL_GPU_CACHE_LIMIT = 512;
constexpr int32_t MODEL_GPU_CACHE_BUILD_COST = 2;
constexpr int32_t MODEL_CAPTURE_BUILD_COST = 3;

struct ModelGpuCache {
    std::vector<uint8_t> signature;
    // The distinct texture pages of the polygons, ascending, and what they were
    // collected for.
    std::vector<int32_t> materials;
    uint32_t materialsRevision = 0;
    const void* materialsPolys = nullptr;
    int32_t materialsPolyCount = 0;
    std::shared_ptr<std::vector<float>> attributes;   // kept vertex attributes
    uint32_t mainGeometry = 0;
    uint32_t envGeometry = 0;
    std::vector<DrawBatch> mainBatches;
    std::vector<DrawBatch> envBatches;
    std::vector<DrawBatch> mirrorBatches;
    uint8_t valid = 0;
    uint8_t failed = 0;
};

struct ModelCaptureCache {
    std::vector<uint8_t> signature;
    MeshGpuCache main;
    MeshGpuCache mirror;
    MeshGpuCache environment;
    std::shared_ptr<std::vector<float>> attributes;   // shared by the replayed parameter records
    std::vector<LIGHT_SUMS> lightSums;
    uint32_t lightVersion = 0;
    uint8_t valid = 0;
    uint8_t disabled = 0;
};

struct ModelContentSignature {
    std::vector<uint8_t> bytes;
    uint32_t revision = 0;
    uint32_t changes = 0;
    uint8_t computed = 0;
};

extern std::unordered_map<const MODEL*, ModelGpuCache> gModelGpuCaches;
extern std::unordered_map<const MODEL*, ModelCaptureCache> gModelCaptureCaches;
extern std::unordered_map<const MODEL*, ModelContentSignature> gModelContentSignatures;
// Reused while the signatures are built.
extern std::vector<uint8_t> gModelSignature;
extern std::vector<uint8_t> gModelCaptureSignature;

// What the model GPU cache did since the counters were last cleared (tests and
// profiles): draws from a cache, builds, and draws it declined.
struct MODEL_GPU_CACHE_COUNTERS {
    uint32_t draws;
    uint32_t builds;
    uint32_t declined;
};
extern MODEL_GPU_CACHE_COUNTERS gModelGpuCacheCounters;

// True when the model was drawn from its model GPU cache.
bool DrawModelFromGpuCache(MODEL_DRAW& draw);

enum class CaptureResult {
    Replayed,   // drawn from the capture entry; the draw ends
    Capture,    // the immediate path runs and captures into the entry
    Plain,      // the immediate path runs without capturing
};
// With Capture, *entry is the entry to capture into.
CaptureResult DrawModelFromCaptureCache(MODEL_DRAW& draw, ModelCaptureCache** entry);
// Builds a mesh cache from a face list of a capturing draw; a failed build
// disables the entry.
void CaptureFacesIntoCache(ModelCaptureCache& entry, MeshGpuCache& meshCache, const std::vector<RenderPoly>& faces);
// Ends a capturing draw (also when it was left by an error): the entry is
// valid unless a capture disabled it.
void FinishCapture(ModelCaptureCache& entry);

// One face's triangles (two for a quad: 0-1-2, 0-2-3; a double-sided face
// also the reversed ones, drawn with back faces culled) appended to a vertex
// list; the last batch grows when its texture and cull word match.
void AppendFaceTriangles(const RenderPoly& face, std::vector<DrawVertex>& vertices, std::vector<DrawBatch>& batches);

void AppendModelSignature(std::vector<uint8_t>& bytes, const void* data, size_t size);
// The raw polygon records, every vertex position and normal, and the renderer
// id of every polygon's texture through the page table.
void AppendModelContentSignature(std::vector<uint8_t>& bytes, const MODEL* model, TextureHandle* const* pageTable);

// Gives back every cache's geometry and empties the three maps.
void ClearModelCaches();
