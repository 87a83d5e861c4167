// Records of the world file (<level>.w) and of model files (.m, .prm), which
// share the polygon and vertex layout. All little-endian; these are the file
// layouts, not the in-memory world records.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

// Polygon flags stored in world and model files.
constexpr uint16_t WORLD_POLY_QUAD = 0x1;
constexpr uint16_t WORLD_POLY_TRANSLUCENT = 0x4;
constexpr uint16_t WORLD_POLY_MIRROR = 0x80;
constexpr uint16_t WORLD_POLY_TEXANIM = 0x200;
constexpr uint16_t WORLD_POLY_ENVMAP = 0x800;

struct WORLD_POLY_RECORD {          // 60 bytes
    uint16_t flags;
    int16_t texture;                // -1 none; animation index with WORLD_POLY_TEXANIM
    uint16_t vertex[4];             // the fourth unused by a triangle
    uint32_t colour[4];             // 0xAARRGGBB per vertex
    float uv[4][2];
};
static_assert(sizeof(WORLD_POLY_RECORD) == 60);

struct WORLD_VERTEX_RECORD {        // 24 bytes
    float pos[3];
    float normal[3];
};
static_assert(sizeof(WORLD_VERTEX_RECORD) == 24);

struct WORLD_MESH_HEADER {          // 44 bytes
    float centre[3];
    float radius;
    float xmin, xmax, ymin, ymax, zmin, zmax;
    int16_t polyCount;
    int16_t vertexCount;
};
static_assert(sizeof(WORLD_MESH_HEADER) == 44);

struct WORLD_TEXANIM_FRAME {        // 40 bytes
    int32_t texture;                // 0..63
    float duration;                 // seconds
    float uv[4][2];
};
static_assert(sizeof(WORLD_TEXANIM_FRAME) == 40);

// A mesh as the file stores it: header, polygons, vertices.
struct WORLD_MESH_DATA {
    WORLD_MESH_HEADER header{};
    std::vector<WORLD_POLY_RECORD> polys;
    std::vector<WORLD_VERTEX_RECORD> vertices;
};

struct WORLD_BIG_CUBE_DATA {
    float centre[3]{};
    float radius = 0;
    std::vector<uint32_t> meshes;
};

struct WORLD_FILE_DATA {
    std::vector<WORLD_MESH_DATA> meshes;
    std::vector<WORLD_BIG_CUBE_DATA> bigCubes;
    std::vector<std::vector<WORLD_TEXANIM_FRAME>> animations;
    std::vector<uint32_t> envColours;   // one per 0x800 polygon, mesh by mesh
};

void WriteWorldPoly(ks::ByteWriter& w, const WORLD_POLY_RECORD& p);
WORLD_POLY_RECORD ReadWorldPoly(ks::ByteReader& r);
void WriteWorldVertex(ks::ByteWriter& w, const WORLD_VERTEX_RECORD& v);
WORLD_VERTEX_RECORD ReadWorldVertex(ks::ByteReader& r);
void WriteWorldMeshHeader(ks::ByteWriter& w, const WORLD_MESH_HEADER& h);
WORLD_MESH_HEADER ReadWorldMeshHeader(ks::ByteReader& r);
void WriteTexAnimFrame(ks::ByteWriter& w, const WORLD_TEXANIM_FRAME& f);
WORLD_TEXANIM_FRAME ReadTexAnimFrame(ks::ByteReader& r);

// Whole world file. ReadWorldFileData returns false on a short or malformed
// file (counts are checked against the bytes left).
void WriteWorldFile(ks::ByteWriter& w, const WORLD_FILE_DATA& world);
bool ReadWorldFileData(ks::ByteReader& r, WORLD_FILE_DATA& out);

// Sets a mesh header's centre, radius and box from its vertices and its counts
// from its arrays.
void ComputeWorldMeshHeader(WORLD_MESH_DATA& mesh);

// Model files (.m, .prm): one block per level of detail, i16 polygon count,
// i16 vertex count, polygons, vertices; nothing else.
struct MODEL_LOD_DATA {
    std::vector<WORLD_POLY_RECORD> polys;
    std::vector<WORLD_VERTEX_RECORD> vertices;
};
void WriteModelFile(ks::ByteWriter& w, const std::vector<MODEL_LOD_DATA>& lods);
bool ReadModelFileData(ks::ByteReader& r, std::vector<MODEL_LOD_DATA>& out);
