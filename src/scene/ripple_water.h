// Ripple water surfaces: the texture side of the ripple water object. A water
// model's polygons are mapped onto a 128 x 128 texture that shows a wave
// height field; the object owns the field (RIPPLE), sets it up once
// (UploadRippleTexture) and steps it 30 times a second (StepRippleSimulation).
//
// The 256 ripple slots live for the whole run, across levels: a slot makes its
// dynamic texture and its image once and afterwards only rewrites pixels. The
// slot number is also the number of the texture page the model's polygons
// name. Several objects may share a slot: the image is then an atlas in which
// each object paints its own rectangle (its u and v offsets), and every
// object's step uploads the whole image.
//
// Main thread only; errors are exceptions for the caller.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/maths.h"

struct TextureHandle;

constexpr int RIPPLE_SIZE = 128;                       // cells per side of a field and texels of its texture
constexpr int RIPPLE_CELLS = RIPPLE_SIZE * RIPPLE_SIZE;
constexpr int RIPPLE_SLOT_COUNT = 256;

struct RippleSlot {
    TextureHandle* texture = nullptr;   // null until the first set-up; the slot holds one reference
    std::vector<uint8_t> image;         // RGBA rows of 128 pixels, row 0 first; empty until the first set-up
};
// Indexed by the ripple's slot number; at() of a number past the end throws
// std::out_of_range.
extern std::array<RippleSlot, RIPPLE_SLOT_COUNT> gRippleSlots;

// The ripple water object's private data. The field's cells are rows of 128
// whatever the width; the object swaps `current` and `previous` before each
// step, so a step reads the heights of the step before (`previous`) and
// overwrites those of the step before that (`current`), which then hold the
// newest heights.
struct RIPPLE {
    int32_t slot;                       // ripple slot and texture page, below 256
    int32_t width;                      // columns of cells in use (at most 128)
    int32_t height;                     // rows of cells in use (at most 128)
    int32_t fountain;                   // the fountain beats on the field
    int32_t fountainCounter;
    int32_t uOffset;                    // atlas column of the object's cell column 0
    int32_t vOffset;                    // atlas row of the object's cell row 0
    int32_t mode;                       // non-zero: the set-up resets the slot's whole image to grey
    float stepTimer;                    // seconds to the next step
    float cellsPerUnit;
    PLANE uPlane;                       // world position -> column
    PLANE vPlane;                       // world position -> row
    BOUND_BOX box;                      // world box, grown by 70
    float heights[2][RIPPLE_CELLS];
    float* current;                     // written by a step
    float* previous;                    // read by a step
    uint64_t zoneMask;                  // visibility boxes of the ungrown box
};

// The object's set-up, after it filled the fields and zeroed both buffers.
// The slot's image becomes opaque mid-grey (128) when it is empty or `mode` is
// set (the whole atlas, other objects' rectangles included). The slot's
// texture is made (128 x 128, dynamic, no release callback, one reference) or,
// when it exists (a later level, a second object), refilled from the image.
// Then it is installed in the texture page of the slot's number: a page
// holding another texture drops its reference to it and takes one to the
// slot's; width and height become 128 and `used` 1.
void UploadRippleTexture(RIPPLE& ripple);

// One simulation step over the inner cells (rows 1..height-2 outer, columns
// 1..width-2 inner): new = ((left + right + above + below) * 0.5 - current) *
// 0.95 from `previous` and `current`, stored in `current` and shaded into the
// atlas pixel (uOffset + x, vOffset + y). Then the whole image is uploaded and
// gRippleUpdateCount advances. Throws "Uninitialized ripple texture" for a
// slot without texture (nothing changed) and "Ripple atlas bounds" at the
// first cell whose pixel lies outside the atlas (what the step wrote before
// stays; no upload, no count).
void StepRippleSimulation(RIPPLE& ripple);

// The grey level of a height: 128 + height * 128 truncated, held to 0..255.
uint8_t RippleShade(float height);

// Releases every slot's texture and image (for a run that outlives its
// renderer, such as the tests).
void ReleaseRippleSlots();
