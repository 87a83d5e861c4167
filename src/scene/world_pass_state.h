// Working state of the world pass that the face preparation and the mesh
// caches share with it. Main thread only (the vertex building reads the lit
// vertex table while the main thread waits).
#pragma once
#include <cstdint>
#include <vector>

struct WORLD_MESH;
struct TextureHandle;
struct MODEL;
struct MATRIX3;
struct VECTOR3;

// One corner of a shader-lit world polygon: its position, its colour (bytes
// red, green, blue, alpha) and its vertex number in the mesh, which names the
// vertex's row in the lighting parameters' per-vertex table.
struct LIT_POLY_VERTEX {
    float x, y, z;
    uint32_t colour;
    uint32_t vertex;
};
// Four entries per polygon of the mesh being drawn, by polygon number
// (RenderPoly::sourceIndex); refilled for every shader-lit mesh.
extern std::vector<LIT_POLY_VERTEX> gLitPolyVertices;

// The world pass's hooks, installed by the race and frontend-world loads and
// cleared at unload; an empty slot is skipped.
struct WORLD_PASS_HOOKS {
    uint32_t (*lightWorldMesh)(WORLD_MESH* mesh);           // adds the lights to the vertex sums; how many reached it
    void (*drawWorldInstances)();
    // Called by the model drawer for every model it draws, before drawing; a
    // callback may set draw flags and fill gModelWarp (scene/model_draw.h).
    void (*runWorldRenderCallbacks)(MODEL* model, MATRIX3* orientation, VECTOR3* position, uint16_t* flags);
    uint16_t (*countLightsOnWorldMesh)(WORLD_MESH* mesh);   // gathers the lights touching the mesh
};
extern WORLD_PASS_HOOKS gWorldPassHooks;

// How many meshes may still build a retained cache (or environment layer) from
// nothing in this pass; the world pass sets 32 at its start.
extern int32_t gCacheBuildBudget;

// The model drawer's counters, set to 0 by the world pass before the track
// instances are drawn and printed by it under KESTRUNE_PROFILE.
extern uint32_t gModelDrawCount;
extern uint32_t gModelCacheHits;
extern uint32_t gModelCacheMisses;
extern uint32_t gModelCacheDisabled;

// The render world's 64 page textures while the world pass draws the track
// instances; null otherwise.
extern TextureHandle* const* gInstancePageTable;
