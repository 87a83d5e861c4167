// The records the level writers share: a level's colour theme, its world
// meshes in chunks with their collision polygons, and a polished mirror floor.
#pragma once
#include <cstdint>
#include <vector>

#include "mesh_builder.h"
#include "physics/collision_file_format.h"

namespace content {

// Regions of a level's texture page <level>a.bmp (256 x 256).
constexpr UvRect kAsphalt{0.5f / 256, 0.5f / 256, 127.5f / 256, 127.5f / 256};
constexpr UvRect kGrass{128.5f / 256, 0.5f / 256, 255.5f / 256, 127.5f / 256};
constexpr UvRect kKerb{0.5f / 256, 128.5f / 256, 63.5f / 256, 255.5f / 256};
constexpr UvRect kWall{64.5f / 256, 128.5f / 256, 127.5f / 256, 255.5f / 256};
constexpr UvRect kChecker{128.5f / 256, 128.5f / 256, 191.5f / 256, 255.5f / 256};
constexpr UvRect kPlanks{192.5f / 256, 128.5f / 256, 255.5f / 256, 255.5f / 256};

// Surface rows (gSurfaceMaterials) of the collision polygons: tarmac roads
// with a painted start line, bumpy kerbs on a corrugated row, grass verges,
// concrete walls, wooden planks and crates, rubber tyre stacks.
constexpr int32_t kSurfaceRoad = 0;     // tarmac
constexpr int32_t kSurfaceWall = 2;     // concrete
constexpr int32_t kSurfaceKerb = 6;     // cobbles: corrugated both ways, so every kerb rumbles
constexpr int32_t kSurfaceVerge = 12;   // verge grass
constexpr int32_t kSurfaceWood = 13;
constexpr int32_t kSurfaceTyres = 17;   // rubber
constexpr int32_t kSurfaceLine = 24;    // painted line

struct LevelTheme {
    uint32_t asphalt, grass, kerbA, kerbB, wall, planks;
    uint32_t fog;
};


// World meshes collected in chunks of bounded size.
struct LevelGeometry {
    std::vector<MeshBuilder> chunks;
    std::vector<COLL_POLY_RECORD> collision;

    MeshBuilder& Chunk() {
        if (chunks.empty() || chunks.back().VertexCount() > 3000) {
            chunks.emplace_back();
            chunks.back().collision = &collision;
        }
        return chunks.back();
    }
    void Close() { chunks.emplace_back(); chunks.back().collision = &collision; }
};

// Levels with a polished floor: the upward floor faces at the mirror height
// that lie wholly inside the rectangle become see-through mirror surfaces,
// and the rectangle goes into <level>.rim.
struct MirrorFloor {
    const char* folder;
    float xmin, xmax, zmin, zmax;
    float height;
};

} // namespace content
