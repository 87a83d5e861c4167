// Working state of the world pass that the face preparation and the mesh
// caches share with it. Main thread only (the vertex building reads the lit
// vertex table while the main thread waits).
#pragma once
#include <cstdint>
#include <vector>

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
