// 2-D primitive drawing: the one call through which text, HUD, menus, sprites,
// overlays and most effects draw. Vertices are in virtual 640 x 480 canvas
// pixels; the current gDrawState gives the batch state.
#pragma once
#include <cstdint>

#include "render/draw_list.h"

enum : uint32_t {
    PRIM_TRIANGLES = 0,   // n, a multiple of 3     ("Incomplete triangles")
    PRIM_FAN = 1,         // n >= 3, else nothing
    PRIM_STRIP = 2,       // n >= 3, else nothing; no winding alternation
    PRIM_QUADS = 3,       // n, a multiple of 4     ("Incomplete quads")
    PRIM_POINTS = 4,      // one-pixel squares
    PRIM_LINES = 5,       // n even, one-pixel bands ("Incomplete lines")
    PRIM_LINE_LOOP = 6,   // closed loop of n segments
};

// A canvas vertex at (x, y) with w 1 and the colour; every other field 0.
inline DrawVertex CanvasVertex(float x, float y, uint32_t colour = 0) {
    DrawVertex v{};
    v.x = x;
    v.y = y;
    v.w = 1.0f;
    v.colour = colour;
    return v;
}

// Expands the primitives into gFrameVertices and submits one batch. indices may
// be null; otherwise input vertex k is vertices[indices[k]]. A bad count throws
// before anything is appended; a type outside 0..6 draws nothing.
void DrawPrimitives(const DrawVertex* vertices, uint32_t type, uint32_t count, const uint16_t* indices);

// Empties the frame's table of shared canvas-parameter records (BeginRenderFrame).
void ResetCanvasParameterTable();
