// Models (.m files, and .prm for a level's instance models): one or more
// levels of detail, each a small mesh in the world file's polygon and vertex
// layout. Objects share the stock models through the object-model cache of
// 256 reference-counted slots, each with the model's collision files.
#pragma once
#include <cstdint>
#include <string>

#include "physics/hull_set.h"

// Raised whenever models or instance models are loaded or freed (and by other
// code when world geometry or baked light changes); renderer caches compare it.
extern uint32_t gWorldRevision;

constexpr int MODEL_MAX_PAGE = 106;          // highest texture page a model polygon may use

// LoadModel flags.
constexpr int MODEL_SET_PAGE = 1;            // the given page on every textured polygon
constexpr int MODEL_ADD_PAGE = 2;            // the given page added to every textured polygon's page

// A model vertex: the loaded shape, then what the scene passes write into it
// each time the model is drawn (all zero after loading).
struct MODEL_VERTEX {
    float pos[3];
    float altPos[3];          // deformed shape, used when a drawer asks for it
    float normal[3];
    uint32_t colour;          // packed colour of the CPU environment pass
    float envU, envV;         // environment map coordinates
    int32_t lightRed;         // light sums of the dynamic lights
    int32_t lightGreen;
    int32_t lightBlue;
    int32_t spare;            // free for a drawer (the rippling water's face counter)
    int32_t shadowMark;       // 1 once a shadow box darkened the vertex in a lighting call
};

struct MODEL_POLY {
    uint16_t flags;
    int16_t texture;          // -1 none
    float uv[4][2];
    float plane[4];           // normal x, y, z and distance
    MODEL_VERTEX* v[4];       // v[3] null for a triangle
};

struct MODEL {
    float radius;             // largest distance of a vertex from the origin
    float xmin, xmax, ymin, ymax, zmin, zmax;
    void* block;              // colours, polygons, vertices
    int16_t polyCount;
    int16_t vertexCount;
    int16_t texturedQuads, texturedTris, plainQuads, plainTris;
    uint32_t (*colours)[4];   // four per polygon, in polygon order
    MODEL_POLY* polys;
    MODEL_VERTEX* vertices;
    void* renderData;         // the scene renderer's; null after loading
    // Key frames one after another, each {x, y, z, nx, ny, nz} per vertex in
    // vertex order (InterpolateMorphFrames); null for none. Owned by whoever
    // set it; FreeModels does not free it.
    float* morphFrames;
};

// Reads up to lodCount levels of detail of a model file into models[0..].
// Returns the number read: 0 for an empty path; 1 when neither the file nor
// "models/error.mdl" exists (all records zeroed). Levels the file lacks stay
// empty. A page outside -1..106 after the flags throws "Dodgy poly texture num
// %d in %s"; a malformed file throws an "ERROR" asset error.
int LoadModel(const char* path, MODEL* models, int texturePage, int lodCount, int flags, int colourPercent);
// Same, from bytes in memory.
int LoadModelFromBytes(const uint8_t* data, size_t size, const char* path, MODEL* models, int texturePage,
                       int lodCount, int flags, int colourPercent);
void FreeModels(MODEL* models, int count);

// --- Object-model cache ---------------------------------------------------------

constexpr int OBJECT_MODEL_SLOTS = 256;
constexpr int STOCK_MODEL_COUNT = 84;

// Where a slot's collision comes from: the stock path with ".hul" (convex hulls
// and spheres) or, without it, ".ncp" (collision polygons). The physics readers
// load them from these files.
enum OBJECT_MODEL_COLLISION : int32_t {
    OBJECT_COLLISION_NONE = 0,
    OBJECT_COLLISION_HULLS = 1,
    OBJECT_COLLISION_POLYS = 2,
};

struct OBJECT_MODEL {
    int32_t id;               // stock model id, -1 free
    int32_t refCount;
    MODEL model;
    int32_t collisionKind;    // OBJECT_MODEL_COLLISION
    std::string collisionFile;
    // The collision read from that file when the slot was filled: hulls and
    // spheres of a .hul file, or the polygons of a .ncp file (model axes).
    // Bodies built on the model share them; the slot frees them.
    CONVEX_HULL* hulls = nullptr;
    int16_t hullCount = 0;
    HULL_SPHERE* spheres = nullptr;
    int16_t sphereCount = 0;
    COLL_POLY* polys = nullptr;
    int32_t polyCount = 0;
};

extern OBJECT_MODEL gObjectModels[OBJECT_MODEL_SLOTS];
// Data paths without extension, by stock model id.
extern const char* const gStockModelPaths[STOCK_MODEL_COUNT];

// The slot holding the stock model (its reference count raised), loading it on
// first use (one level of detail, pages added, colours scaled by MODELRGBPER
// when useLevelPercent, else 100 %). -1 for an unknown id or when all slots
// are taken.
int AcquireObjectModel(int stockId, bool useLevelPercent, int texturePage);
// The stock model's own file opens (the cache puts the error model in for a
// missing one).
bool StockModelFileExists(int stockId);
// Marks every slot free without freeing anything (the level load's reset).
void MarkObjectModelsFree();
// Frees the model and collision of every slot in use and marks it free (the
// level unload).
void ReleaseObjectModels();
