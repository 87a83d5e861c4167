// Collision polygon files (.ncp: polygons, and for a level the grid after
// them) and hull files (.hul: convex hulls and spheres). Little-endian.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

constexpr uint32_t COLL_POLY_QUAD = 0x1;
constexpr uint32_t COLL_POLY_NO_CAMERA = 0x4;
constexpr uint32_t COLL_POLY_NOT_SOLID = 0x8;

struct COLL_PLANE_RECORD { float n[3]; float d; };                 // 16 bytes
static_assert(sizeof(COLL_PLANE_RECORD) == 16);

struct COLL_BOX_RECORD { float xmin, xmax, ymin, ymax, zmin, zmax; };  // 24 bytes
static_assert(sizeof(COLL_BOX_RECORD) == 24);

struct COLL_POLY_RECORD {           // 112 bytes, as stored in files
    uint32_t flags;
    int32_t material;
    COLL_PLANE_RECORD plane;        // unit normal to the open side
    COLL_PLANE_RECORD edge[4];      // normals out of the polygon; fourth unused by triangles
    COLL_BOX_RECORD box;
};
static_assert(sizeof(COLL_POLY_RECORD) == 112);

struct COLL_GRID_HEADER {           // 20 bytes
    float xOrigin, zOrigin;
    float cellsX, cellsZ;           // used as int(count + 0.5)
    float cellSize;
};
static_assert(sizeof(COLL_GRID_HEADER) == 20);

struct COLL_GRID_DATA {
    COLL_GRID_HEADER header{};
    std::vector<std::vector<int32_t>> cells;   // x fastest
};

void WriteCollPoly(ks::ByteWriter& w, const COLL_POLY_RECORD& p);
COLL_POLY_RECORD ReadCollPoly(ks::ByteReader& r);

// Polygons only (instance and object models) or polygons and grid (levels).
void WriteCollisionFile(ks::ByteWriter& w, const std::vector<COLL_POLY_RECORD>& polys,
                        const COLL_GRID_DATA* grid);
// Reads the polygons and, when bytes follow, the grid (hasGrid set).
bool ReadCollisionFileData(ks::ByteReader& r, std::vector<COLL_POLY_RECORD>& polys,
                           COLL_GRID_DATA& grid, bool& hasGrid);

// Builds a polygon from 3 or 4 points (wound so that the face normal points
// to the open side, i.e. counter-clockwise seen from that side with -y up
// taken into account by the caller): face plane, edge planes and box.
COLL_POLY_RECORD MakeCollPoly(const float (*points)[3], int count, int32_t material, uint32_t flags);

// Fills a grid over the polygons' x/z extent: each cell lists the polygons
// whose box, widened by `margin`, overlaps the cell.
COLL_GRID_DATA BuildCollisionGrid(const std::vector<COLL_POLY_RECORD>& polys, float cellSize, float margin);

// Hull files.
struct HULL_DATA {
    std::vector<float> vertices;                // x, y, z triples (not used by the game)
    std::vector<int16_t> edges;                 // index pairs (not used by the game)
    std::vector<COLL_PLANE_RECORD> planes;      // outward face planes
};
struct HULL_SPHERE { float x, y, z, radius; };
static_assert(sizeof(HULL_SPHERE) == 16);

void WriteHullFile(ks::ByteWriter& w, const std::vector<HULL_DATA>& hulls, const std::vector<HULL_SPHERE>& spheres);
bool ReadHullFileData(ks::ByteReader& r, std::vector<HULL_DATA>& hulls, std::vector<HULL_SPHERE>& spheres);
