// The render world: the renderer's own copy of a level's geometry, every world
// polygon of the .w file and every polygon of every placed instance already in
// world space, with float colours, plus the level's 64 texture pages.
// LoadRenderWorld builds a complete new world and only then swaps it into the
// holder, so a failed load leaves the previous world in place. The GPU buffers
// the scene renderer makes for a world are released through it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/maths.h"
#include "platform/vector3.h"
#include "scene/dynamic_lights.h"
#include "scene/mesh_cache.h"
#include "scene/render_poly.h"
#include "scene/sphere_tree.h"

struct TextureHandle;

// Raw bytes of a level file on a resolved data path; remembers the path for its
// messages. Short reads throw "Truncated asset " + path.
class LevelAssetStream {
public:
    // Throws "Cannot open " + path when the file does not open.
    explicit LevelAssetStream(const std::string& path);
    const std::string& Path() const { return path_; }
    void Read(void* out, size_t n);
    // Moves to a byte offset; past the end throws "Truncated asset " + path.
    void Seek(size_t offset);
    size_t Tell() const { return pos_; }
    uint32_t U32();
    int16_t I16();

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

constexpr int RENDER_WORLD_PAGES = 64;
constexpr uint32_t MAX_RENDER_WORLD_MESHES = 20000;
constexpr uint32_t MAX_RENDER_WORLD_INSTANCES = 4096;

class RenderWorld {
public:
    RenderWorld();
    ~RenderWorld();   // DeleteRenderWorld
    RenderWorld(const RenderWorld&) = delete;
    RenderWorld& operator=(const RenderWorld&) = delete;

    size_t GetPolygonCount() const { return polygons.size(); }
    int32_t GetInstanceCount() const { return instanceCount; }
    // Releases every mesh cache of the four view slots (their GPU buffers go to
    // the renderer's release list) and the GPU buffer list, empties the cache
    // and bookkeeping lists, detaches the world meshes, raises the revision and
    // clears the model caches.
    void ReleaseGpuResources();

    // Scene renderer bookkeeping.
    WORLD_MESH_SET worldMeshSet = {nullptr, 0};   // attached by ResetFrameRenderLists
    uint8_t worldMeshSetAttached = 0;
    std::vector<uint32_t> visibleMeshes;    // meshes seen by the current view, ascending
    SphereTree meshTree;                    // over the attached world meshes
    int32_t treeMeshCount = 0;              // mesh count the tree was built for; 0 rebuilds
    uint32_t cachedTextureIds[RENDER_WORLD_PAGES] = {};   // page texture ids at the last world pass
    std::vector<LIGHT> lightSnapshot;       // the world-light list at its last change
    uint32_t lightGeneration = 1;           // advanced whenever the light snapshot changes
    std::vector<RenderPoly> polygons;        // world cubes and flattened instances
    std::vector<RenderPoly> savedPolygons;   // the intro's faces as loaded (empty until its first build)
    std::vector<RenderPoly> mirrorPolygons;  // reflected copies (BuildFrontendMirrorFaces)
    std::vector<MeshGpuCache> caches[4];     // one cache per world mesh, per split-screen view slot
    std::vector<uint32_t> gpuBuffers;      // retained geometry ids
    uint32_t revision = 1;
    TextureHandle* pages[RENDER_WORLD_PAGES] = {};
    uint8_t pageFlags[RENDER_WORLD_PAGES] = {};   // TEXTUREPROPS flag per page
    int32_t instanceCount = 0;
};

struct RenderWorldHolder {
public:
    static RenderWorldHolder* Create();    // holds a new empty world
    ~RenderWorldHolder() { Destroy(); }
    void Reset();                          // a new empty world replaces the held one
    void Destroy();                        // deletes the held world
    void Swap(std::unique_ptr<RenderWorld> world);   // deletes the old world
    RenderWorld* World() const { return world_.get(); }

private:
    std::unique_ptr<RenderWorld> world_;
};

// The 64 page textures of the current world, null when none.
extern TextureHandle* const* gCurrentTexturePages;

// Empties the scene renderer's per-model caches (the model GPU caches and the
// capture caches, scene/model_caches.h) and gives their geometry back.
void ClearMeshGpuCaches();

// The page file suffix: letter(page mod 26), then for pages 26 and above
// letter(page div 26 - 1): 0 "a", 25 "z", 26 "aa", 27 "ba", 52 "ab", 63 "lb".
std::string RenderWorldPageSuffix(int page);

// Builds the world of {levelPath}/{name}.w and .fin (name defaults to the last
// component of the level path) with its texture pages and swaps it in. Throws
// runtime errors; the held world is unchanged then.
void LoadRenderWorld(RenderWorldHolder& holder, const char* levelPath, const char* name);
// Reads one mesh body (polygons, then vertices) into the world, moved by the
// matrix and position when given.
void ReadRenderMesh(RenderWorld& world, LevelAssetStream& stream, int32_t polyCount, int32_t vertexCount,
                    const MATRIX3* matrix, const VECTOR3* position);

// The program entry's interface.
RenderWorldHolder* CreateRenderWorldHolder();
void DestroyRenderWorldHolder(RenderWorldHolder* holder);
void LoadRenderWorld(RenderWorldHolder& holder, const std::string& levelPath);
size_t GetRenderWorldPolygonCount(const RenderWorldHolder& holder);
size_t GetRenderWorldInstanceCount(const RenderWorldHolder& holder);
