// Model instance drawing: every model that is not part of the world mesh
// (level objects, cars and their parts, pickups, track instances, the front
// end's scenery) goes through DrawModelInstance. It prepares the draw (the
// object-mirror reflection, the world render callbacks, lighting, the
// environment and mirror decisions and the shader parameter records), then
// tries the model caches (scene/model_caches.h) and otherwise builds the
// model's faces on the CPU and draws them at once: the immediate path, with
// its CPU mirror copy, dissolve, glints and environment layer.
//
// Switches, read once at first use (tests may change the record):
// KESTRUNE_STREAM_MODELS (and the world pass's KESTRUNE_STREAM_GEOMETRY): no
// model cache, every model takes the immediate path; KESTRUNE_CPU_MODEL_MIRRORS:
// mirror reflections are always CPU copies; KESTRUNE_RESCAN_MODEL_MATERIALS:
// static meshes are scanned for materials and translucency on every draw;
// KESTRUNE_PROFILE_DETAIL: the one-time line of the shader mirror path.
// Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/maths.h"
#include "render/draw_list.h"

struct MODEL;
struct TextureHandle;

// Draw flags of DrawModelInstance. Bits 0x0001, 0x0008 and 0x1000 may be set
// by callers and are ignored.
constexpr uint16_t MODEL_DRAW_LIT = 0x0002;              // the vertex light sums are valid and added
constexpr uint16_t MODEL_DRAW_ENV_CAMERA = 0x0004;       // environment layer, camera-based matrix
constexpr uint16_t MODEL_DRAW_MIRRORED = 0x0010;         // also the reflection in the mirror below
constexpr uint16_t MODEL_DRAW_DISSOLVE = 0x0020;         // fade along local z with gModelDissolve
constexpr uint16_t MODEL_DRAW_GLINTS = 0x0040;           // glints on the edges of polygons with flag 0x800
constexpr uint16_t MODEL_DRAW_DEFORMED = 0x0080;         // the alternate vertex positions
constexpr uint16_t MODEL_DRAW_BRIGHTNESS = 0x0100;       // gModelBrightness added to the colours
constexpr uint16_t MODEL_DRAW_SCALED = 0x0200;           // local positions times gModelScale
constexpr uint16_t MODEL_DRAW_ENV_STATIC = 0x0400;       // environment layer, static values
constexpr uint16_t MODEL_DRAW_REFLECTION_ONLY = 0x0800;  // only the mirror copy and the environment layer
constexpr uint16_t MODEL_DRAW_CAPTURE = 0x2000;          // use the capture cache
constexpr uint16_t MODEL_DRAW_STATIC_MESH = 0x4000;      // polygons, vertices and materials never change
constexpr uint16_t MODEL_DRAW_IGNORED = 0x0001 | 0x0008 | 0x1000;

// Model polygon flags read here (besides those of scene/render_poly.h).
constexpr uint16_t MODEL_POLY_NO_ENV = 0x400;            // no environment layer
constexpr uint16_t MODEL_POLY_GLINTS = 0x800;            // glint edges

// The shock-wave warp of the next model: {centre x, y, z, radius, enabled,
// pull, limit, spare} in the model's frame. Zeroed at the start of every
// DrawModelInstance; a world render callback fills it.
extern float gModelWarp[8];
// Set by the car drawer before a draw that uses the matching flag; they keep
// their last value.
extern float gModelScale;
extern int32_t gModelBrightness;
extern float gModelDissolve[3];   // offset a, scale s, offset b

struct MODEL_DRAW_SWITCHES {
    bool streamModels;        // KESTRUNE_STREAM_MODELS
    bool cpuModelMirrors;     // KESTRUNE_CPU_MODEL_MIRRORS
    bool rescanMaterials;     // KESTRUNE_RESCAN_MODEL_MATERIALS
    bool profileDetail;       // KESTRUNE_PROFILE_DETAIL
};
MODEL_DRAW_SWITCHES& ModelDrawSwitches();

// One model draw as DrawModelInstance hands it to the caches: the pose after
// the object-mirror reflection, the flags without the capture and static-mesh
// bits, and what the preparation decided.
struct MODEL_DRAW {
    MODEL* model;
    MATRIX3 matrix;
    VECTOR3 position;
    uint16_t flags;
    bool capture;             // capture cache (track instances, MODEL_DRAW_CAPTURE)
    bool staticMesh;          // model GPU cache keyed by identity
    TextureHandle* const* pageTable;   // page textures 0..63 of the draw, or null
    bool mirrorRefl;          // a reflection in the mirror below is drawn
    bool gpuMirror;           // ... and the shader may draw it
    std::shared_ptr<ks::VulkanModelParams> base;          // made on demand
    std::shared_ptr<ks::VulkanModelParams> environment;   // when the environment layer is on
    std::shared_ptr<std::vector<float>> snapshot;         // the pending light snapshot, or null
};

// Draws one model: orientation rows are the model's axes in world space.
void DrawModelInstance(MODEL* model, const MATRIX3* matrix, const VECTOR3* position, uint16_t flags);
// The edge glints of the polygons with flag 0x800, seen from the current view.
void DrawModelGlints(MODEL* model, const MATRIX3* matrix, const VECTOR3* position, uint16_t flags);

// A pooled parameter record, kept for the frame: the transform (words 0..11),
// 1.0, brightness and scale (32..34), the dissolve (36..39), the warp (40..47)
// and the light snapshot.
std::shared_ptr<ks::VulkanModelParams> MakeModelParams(const MATRIX3& matrix, const VECTOR3& position,
                                                       uint16_t flags,
                                                       const std::shared_ptr<std::vector<float>>& snapshot);
// Eight floats per vertex into params: normal, local z, then the light sums
// with MODEL_DRAW_LIT unless params carry a light snapshot, then 0. Empty for a
// capture draw that needs none (no snapshot, no environment flag, no warp).
// The attribute byte is set for a capture draw without MODEL_DRAW_DEFORMED.
void BuildModelVertexAttributes(ks::VulkanModelParams* params, const MODEL* model, uint16_t flags, bool capture);

// The texture of a polygon page: through the table for pages 0..63, else the
// texture page slot 0..255; null otherwise.
TextureHandle* ModelPageTexture(TextureHandle* const* table, int32_t page);
// The vertex numbers of a polygon's corners (the fourth -1 for a triangle);
// false, all -1, when a corner lies outside the model's vertices: such a
// polygon is never drawn.
struct MODEL_POLY;
bool ModelPolyCorners(const MODEL& model, const MODEL_POLY& poly, int32_t corners[4]);
// True while gModelWarp is enabled.
bool ModelWarpEnabled();
// Mirror parameters of a draw: a copy of the base with the mirror height, fade
// slope and fade start in words 36..38 and -1 (a world is present) or -2.
std::shared_ptr<ks::VulkanModelParams> MakeMirrorParams(const ks::VulkanModelParams& base);
