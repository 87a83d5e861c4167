// Retained world batches: a world mesh (or a cached model) that does not
// change is uploaded once as retained geometry and then drawn from the GPU,
// one cache per split-screen view slot. Opaque faces are regrouped by texture
// and merged into few batches; translucent faces keep precomputed centroids
// and facing data and join the frame transparency list each frame, directly
// or (from 512 faces, or with KESTRUNE_DEFER_TRANSPARENCY) as a deferred job.
// The cache's environment-map layer can be drawn by the shader from geometry
// that carries its normals (DrawCachedMeshEnv).
//
// Also here: the reset of the frame lists at level changes, the render-poly
// and parameter copies, the frontend's one-polygon draw and the set of models
// whose vertices move every frame. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "render/draw_list.h"
#include "scene/face_preparation.h"
#include "scene/render_poly.h"

struct WORLD_MESH;
struct MODEL;
struct RenderWorldHolder;

// The translucent faces of a cache that passed the facing test for one view,
// kept while the eye and the view's depth row stay where they were.
struct PreparedFaceView {
    float key[7];             // eye x, y, z; view depth row x, y, z and translation
    uint8_t valid;
    uint8_t mirrored;         // the mirrored-track flag at that time
    struct Entry {
        uint32_t face;
        float depth;
    };
    std::vector<Entry> faces;
    int32_t reflectedCount;
    int32_t transparentCount;
};

struct LIGHT_SUMS {
    int32_t red, green, blue;
};

struct MeshGpuCache {
    // The shader environment layer (DrawCachedMeshEnv).
    uint32_t envGeometry = 0;
    int32_t envFaceCount = 0;
    uint32_t envLightGeneration = 0;
    std::vector<DrawBatch> envBatches;
    std::shared_ptr<ks::VulkanModelParams> envParams;

    std::shared_ptr<ks::VulkanModelParams> lightingParams;   // shader lighting of the mesh
    uint32_t lightingGeneration = 0;
    std::shared_ptr<void> keepAlive;  // retained for the frame whenever the cache is drawn

    uint32_t geometry = 0;            // retained geometry of the mesh, 0 none
    std::vector<DrawBatch> opaqueBatches;
    std::vector<PreparedFace> glassFaces;         // one per opaque batch when the mesh has glass
    std::vector<RenderPoly> translucentPolys;     // pointing into the retained geometry
    std::vector<RenderPoly> envOverlay;           // CPU environment layers stored under envKey
    std::shared_ptr<const PreparedFaceList> translucentFaces;   // one per translucent polygon
    PreparedFaceView views[4];
    std::vector<uint8_t> envKey;
    std::vector<LIGHT_SUMS> lightSums;            // the vertices' light sums at build (lit meshes)

    // Keys at build.
    uint64_t visMask = 0;
    int32_t lit = 0;
    int32_t mirrorsSwitch = 0;
    int32_t mirrorAdditive = 0;
    uint32_t mirrorColour = 0;
    uint32_t fogColour = 0;
    float heightFogStart = 0.0f;
    float heightFogScale = 0.0f;
    uint8_t eyeAboveMirror = 0;

    int32_t reflectedCount = 0;       // mirror copies among the cached polygons
    uint8_t classified = 0;
    uint8_t hasGlass = 0;             // an environment-mapped translucent polygon exists
    uint32_t envTextureId = 0;
    int32_t shaderEnvCount = 0;
    uint8_t allOpaque = 1;
    uint8_t gpuDeformPrepared = 0;
    uint8_t alwaysStreamed = 0;       // the upload failed once: never cached again
    uint32_t cpuLightGeneration = 0;
    uint32_t builtLightGeneration = 0;
    uint8_t cpuLightResult = 0;
    std::vector<int32_t> envPolys;    // polygon numbers with POLY_ENV_MAPPED
    std::vector<int32_t> polyOrder;   // drawing order at the last build
};

// Rebuilds the cache from the polygons the world pass streamed for one mesh
// (`mesh` supplies the lit flag, light sums and mirror height). A failed upload
// marks the cache always-streamed. Throws "Invalid retained batch geometry" /
// "Invalid retained batch range" from the device's checks.
void BuildMeshCache(MeshGpuCache& cache, const WORLD_MESH& mesh, const std::vector<RenderPoly>& polys);
// Draws a cache: opaque batches at once, translucent faces into the frame
// transparency list (both parameter records may be null).
void DrawCachedMesh(MeshGpuCache& cache, ks::VulkanModelParams* lighting, ks::VulkanModelParams* environment);
// Gives the cache's retained geometry back and empties its lists; lighting
// parameters, keys and classification stay.
void ReleaseMeshGpuCache(MeshGpuCache& cache);
// The shader environment layer of a cached world mesh: false when the caller
// must build the layer on the CPU. Queues the layer's batches into `deferred`.
bool DrawCachedMeshEnv(MeshGpuCache& cache, WORLD_MESH& mesh, uint32_t lightGeneration,
                       std::vector<DrawBatch>& deferred);

// A set of world meshes attached to the render world.
struct WORLD_MESH_SET {
    WORLD_MESH* meshes;
    int32_t count;
};
// At level load (with the level's world meshes) and unload (null): releases the
// world's GPU resources, empties the frame lists, light snapshots and
// statistics, and attaches or detaches the meshes.
void ResetFrameRenderLists(RenderWorldHolder& holder, const WORLD_MESH_SET* meshes);

void CopyRenderPoly(RenderPoly* dst, const RenderPoly* src);
// The 12 rows, the per-vertex table, its flag and the light snapshot (shared).
void CopyModelParams(ks::VulkanModelParams* dst, const ks::VulkanModelParams* src);
// One double-sided world-space polygon of 3 or 4 corners (other counts draw
// nothing) without fog: positions as x, y, z floats, texture coordinates and
// colours (bytes blue, green, red) from the vertices, texture page 0..255.
void DrawPolygon(const float* positions, const DrawVertex* vertices, int32_t count, int32_t page,
                 uint8_t textureFlag);

// Models whose vertices move every frame (never cached as static).
bool IsDynamicModel(const MODEL* model);
