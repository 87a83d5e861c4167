// The flag (object type 70): a cloth of 10 x 7 grid points hung from a pole
// edge along the object's up axis, rebuilt each frame it was seen from sines
// that ripple it along its length and billow it along the look axis, shaded
// by the cloth's slope and drawn as one indexed list of screen triangles. No
// model, no collision; it lives for the whole race.
#pragma once
#include <cstddef>
#include <cstdint>

#include "objects/world_object.h"
#include "render/draw_list.h"

constexpr int32_t OBJECT_TYPE_FLAG = 70;
constexpr int32_t FLAG_COLUMNS = 10;        // along the right axis; column 0 is the pole edge
constexpr int32_t FLAG_ROWS = 7;            // along the up axis
constexpr int32_t FLAG_VERTEX_COUNT = FLAG_COLUMNS * FLAG_ROWS;
constexpr int32_t FLAG_INDEX_COUNT = (FLAG_COLUMNS - 1) * (FLAG_ROWS - 1) * 6;   // 324
constexpr float FLAG_SPACING = 45.0f;
constexpr int32_t FLAG_PAGE_TAG = 0x4000;   // fourth parameter 0x4000 + n (n 0..63) picks page n

struct FLAG_VERTEX {
    VECTOR3 position;           // world space
    float wave;                 // this frame's displacement along look; 0 on the pole edge
};

struct FLAG_DATA {
    uint64_t zoneMask;          // visibility boxes about the flag; drawn only when none is hidden
    int32_t texturePage;        // 6, or 2 on level index 11, unless the record picks one
    int32_t columns, rows;
    int32_t vertexCount, indexCount;
    float spacing;
    FLAG_VERTEX* grid;          // row by row, index r * 10 + c
    float wavePhase;            // start of the along-the-cloth wave
    float rowPhase;             // start of the per-row wave
    float gustPhase;            // start of the amplitude modulation
    DrawVertex* vertices;       // screen vertices, row by row
    uint16_t* indices;          // two triangles per cell, diagonals alternating
};

// The flag's arrays come from and go back to these (std::malloc, std::free); a
// test may make an allocation fail.
extern void* (*gFlagAlloc)(size_t bytes);
extern void (*gFlagFree)(void* block);

// 1, or 0 when one of the three arrays cannot be had (FreeFlag then frees the others).
int InitFlag(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Once a frame, only when it was drawn: the cloth rebuilt, the phases moved on
// by the physics steps' time (8 ms a step); gFrameDt is left as it is.
void UpdateFlag(WORLD_OBJECT* object);
// Once a view: projects the grid and draws its 324 indices on the flag's page.
void DrawFlag(WORLD_OBJECT* object);
// Frees the grid, the screen vertices and the indices (each when present).
void FreeFlag(WORLD_OBJECT* object);
