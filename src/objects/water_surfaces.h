// Live water surfaces: one of six stock water models made into ripple water
// (object type 69) or wave water (type 47). The level record's first
// parameter picks a row of the type's table; a row outside 0..5 refuses the
// object. Both types rewrite the shared object model in place, so every
// object of one model row shows the same edit, and both stand still while
// they are not drawn.
//
// Ripple water maps the model onto a ripple height field (scene/ripple_water.h)
// stepped 30 times a second: random drops fall on it, row 2's model has a
// fountain, and cars touching ground or a body leave wakes. Wave water bobs
// every vertex on a sine of its own and lets the texture follow the bent
// normals. Drops and wave periods are looks: they draw from the presentation
// stream.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t WATER_SURFACE_ROWS = 6;

struct RIPPLE_WATER_ROW {
    int32_t stockModel;
    int32_t slot;             // ripple slot and texture page
    int32_t mode;             // the set-up resets the slot's whole atlas
    int32_t uOffset, vOffset; // texels of the 128-texel atlas
};
extern const RIPPLE_WATER_ROW RIPPLE_WATER_ROWS[WATER_SURFACE_ROWS];

struct WAVE_WATER_ROW {
    int32_t stockModel;
    uint32_t colour;          // corner colour of every polygon
    float amplitude;
    const char* texture;
};
extern const WAVE_WATER_ROW WAVE_WATER_ROWS[WATER_SURFACE_ROWS];

constexpr int32_t WAVE_WATER_FIRST_PAGE = 101;   // row r draws with page 101 + r
constexpr uint16_t WATER_SURFACE_POLY_FLAGS = 0x106;   // double-sided, translucent, a triangle
constexpr uint32_t RIPPLE_CORNER_COLOUR = 0xFF408080u;
constexpr int32_t RIPPLE_FOUNTAIN_MODEL = 69;
constexpr int32_t RIPPLE_FOUNTAIN_ROW = 17, RIPPLE_FOUNTAIN_COLUMN = 63;
constexpr float RIPPLE_STEP_SECONDS = 1.0f / 30.0f;
constexpr float RIPPLE_BOX_GROWTH = 70.0f;

struct WAVE_VERTEX {
    float restHeight;         // the vertex's loaded y
    float time;               // seconds into its period
    float period;             // seconds, 1..3
    float uBase, vBase;
};

// Followed in the same block by one WAVE_VERTEX per model vertex.
struct WAVE_WATER_DATA {
    int32_t vertexCount;
    float amplitude;
    uint64_t zoneMask;        // visibility boxes of the placed model box
};
inline WAVE_VERTEX* WaveVertices(WAVE_WATER_DATA* d) { return reinterpret_cast<WAVE_VERTEX*>(d + 1); }

// Ripple water. The field is laid over the model's box: the longer side gets
// 128 cells. A model whose field is under 3 cells on a side, whose box is
// flat, or whose field leaves the atlas at the row's offsets refuses, as does
// a model that cannot be had.
int InitRippleWater(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Once a frame while drawn: at most one step per frame, every 1/30 s.
void UpdateRippleWater(WORLD_OBJECT* object);
// Nothing when the zone is hidden by the camera's visibility boxes.
void DrawRippleWater(WORLD_OBJECT* object);
// The wake a car leaves at a speed: -0.0008 x speed, held to -0.5.
float RippleWakeHeight(float speed);

int InitWaveWater(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
void UpdateWaveWater(WORLD_OBJECT* object);
void DrawWaveWater(WORLD_OBJECT* object);
// onFree: the model no longer moves.
void FreeWaveWater(WORLD_OBJECT* object);
