// What level objects reach into the world's drawing with, and two small
// drawers they lean on:
//  - two per-frame callback lists: the world update list (run once per frame
//    after the objects' handlers) and the world render list (run for every
//    model drawn, with gWorldRenderContext naming that model). Water volumes,
//    shockwaves and blasts register themselves every frame they act; the frame
//    owners empty both lists at the start of each update;
//  - DrawPickups, the pickup table of the current view;
//  - InterpolateMorphFrames, a model's vertices between two key frames.
//
// Main thread only.
#pragma once
#include <cstdint>

struct WORLD_OBJECT;
struct MODEL;
struct MATRIX3;
struct VECTOR3;

constexpr int32_t WORLD_CALLBACK_LIMIT = 32;

struct OBJECT_CALLBACK {
    void (*fn)(WORLD_OBJECT* object);
    WORLD_OBJECT* object;
};

extern OBJECT_CALLBACK gWorldUpdateCallbacks[WORLD_CALLBACK_LIMIT];
extern int32_t gWorldUpdateCallbackCount;
extern OBJECT_CALLBACK gWorldRenderCallbacks[WORLD_CALLBACK_LIMIT];
extern int32_t gWorldRenderCallbackCount;

// What a render callback reads: the model being drawn, its orientation (may
// carry a scale), its position and the draw-flags word of this draw, in which
// a callback may set bits (MODEL_DRAW_DEFORMED after moving vertices).
struct WORLD_RENDER_CONTEXT {
    MODEL* model;
    MATRIX3* orientation;
    VECTOR3* position;
    uint16_t* flags;
};
extern WORLD_RENDER_CONTEXT gWorldRenderContext;

// Append {fn, object}; a full list drops it silently (false).
bool AddWorldUpdateCallback(void (*fn)(WORLD_OBJECT*), WORLD_OBJECT* object);
bool AddWorldRenderCallback(void (*fn)(WORLD_OBJECT*), WORLD_OBJECT* object);
// Both lists empty.
void ClearWorldCallbacks();
// The world's draw list back to every world mesh in order, each mesh's two
// per-frame words (lit, deformState) cleared: the start of a frame's scene.
void ResetWorldDrawList();
// Every world mesh's deformation state to 0 (the deformed positions are
// stale), then every update callback in list order.
void RunWorldUpdateCallbacks();
// Sets gWorldRenderContext and runs every render callback in list order; the
// world-render hook of the world pass.
void RunWorldRenderCallbacks(MODEL* model, MATRIX3* orientation, VECTOR3* position, uint16_t* flags);

// Each pickup on the track: its box model (faded out when collected) and the
// glow with which it shows up, reflected through its own plane.
void DrawPickups();

// A model's vertices from its morph-frame buffer: frame a at t exactly 0 (as
// stored), else a + (b - a) t with the normals renormalised. Nothing for a
// model without a buffer.
void InterpolateMorphFrames(MODEL* model, int32_t frameA, int32_t frameB, float t);
