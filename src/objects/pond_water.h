// Rippling pond water (object type 6): the shared pond model (stock row 20)
// drawn as see-through triangles on texture page 99 (the picture
// "D:\levels\track_04\water.bmp"), each vertex bobbing on a sine wave of its
// own period. While the water is drawn, every frame moves the vertices,
// averages the face normals into vertex normals and derives from them the
// environment texture co-ordinates and the alpha of every corner, so the
// steeper parts of the waves shimmer. The periods come from the presentation
// stream.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_POND_WATER = 6;
constexpr int32_t POND_WATER_PAGE = 99;
constexpr const char* POND_WATER_PICTURE = "D:\\levels\\track_04\\water.bmp";
constexpr uint32_t POND_WATER_CORNER_COLOUR = 0xC0808080;

struct WATER_VERTEX {
    float baseY;               // the vertex's placed y
    float time;                // seconds into its period
    float period;              // 1..3 seconds
};

// Allocated by the init for the model's vertex count.
struct WATER_MESH {
    int32_t vertexCount;
    float amplitude;           // 5 units
    WATER_VERTEX vertices[1];  // vertexCount of them
};
size_t WaterMeshBytes(int32_t vertexCount);

// 0 without the model or the allocation. Rewrites the shared model's
// polygons as textured see-through triangles of page 99.
int InitPondWater(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
void WaterFrame(WORLD_OBJECT* object);
