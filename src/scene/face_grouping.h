// Grouping of the ordered translucent faces of a flush by draw state.
//
// Faces are drawn back to front, so faces of one state (a route arrow's
// triangles, the skid marks, the smoke sprites) lie interleaved in the order
// and each run of one state would be a draw of its own. Two faces that cover
// no pixel in common may change places without changing the picture by a bit:
// every pixel still sees the same fragments in the same order. Grouping moves
// each face up to the last earlier group of its state when every face drawn
// between them lies apart from it on the screen, so that a group becomes one
// batch. Faces whose screen rectangle is not known (retained or deformed
// model vertices, a triangle behind the eye, no camera, not a number) never
// pass another face.
//
// Additive faces that write no depth may also pass one another where they
// overlap: each adds its colour to the pixel with the target's saturating
// 8-bit arithmetic, which gives the same bytes in any order, and they leave
// the depth buffer as it was. They never pass another kind of face near them.
#pragma once
#include <cstdint>
#include <vector>

#include "render/draw_list.h"

// A face's rectangle on its view's canvas, in canvas units.
struct FACE_EXTENT {
    float x0, y0, x1, y1;
    bool whole;   // unknown: may cover any pixel
};

// The rectangle of a batch's triangles: canvas batches by the canvas mapping
// of their parameters, projected vertices (w > 0) as they are, world
// vertices (w == 0) through the batch's camera, model-space ones (w < 0)
// through their parameters' model rows first (not the deformed models').
// `vertices` is the batch's first.
FACE_EXTENT GetFaceExtent(const DrawBatch& batch, const DrawVertex* vertices);
// The batches would merge into one draw if their vertices were neighbours
// (the viewport stamps are left out: one flush submits all its faces under one).
bool SameFaceState(const DrawBatch& a, const DrawBatch& b);
// The two faces give the same pixels drawn in either order wherever they
// overlap: both additive, neither writing depth nor clearing.
bool FacesCommute(const DrawBatch& a, const DrawBatch& b);

// How far back a face looks for a group of its state (in groups), and the
// side of the grid cells (canvas units) by which faces find the latest group
// holding a face near them: faces touching no common cell lie apart.
constexpr size_t FACE_GROUP_LOOK_BACK = 64;
constexpr float FACE_GROUP_CELL = 4.0f;

// The drawing order of `faces` (given in back-to-front order): face numbers,
// grouped as above: each face joins the latest group of its state that is not
// older than the latest group holding a face near it that it does not commute
// with. Only faces with
// `movable` set join an earlier group (their vertices can be copied next to
// the group's); `extents` gives every face's rectangle and `margin` the canvas
// distance by which a face's rectangle grows to find the faces near it.
// Returns the number of groups.
size_t GroupFacesByState(const std::vector<const DrawBatch*>& faces, const std::vector<FACE_EXTENT>& extents,
                         const std::vector<uint8_t>& movable, float margin, std::vector<uint32_t>& order);
