// The vertex shader's work done on the CPU (the compatibility model path and
// draws the GPU path cannot take): the same formulas as the GLSL text in
// render/shaders/gl_shaders.h, for one vertex at a time.
#pragma once
#include <cstdint>

#include "render/draw_list.h"

// A vertex transformed on the CPU, drawn in vertex mode 0 (72 bytes).
struct GL_TRANSFORMED_VERTEX {
    float position[4];  // clip space
    float colour[4];    // 0..1
    float uv[2];
    float fog[4];       // fog colour rgb, fog amount
    float atlas[4];
};
static_assert(sizeof(GL_TRANSFORMED_VERTEX) == 72);

// A model vertex with its vertex-light data (80 bytes).
struct GL_MODEL_VERTEX {
    DrawVertex vertex;
    float normal[4];  // xyz, w the per-vertex fade value
    float light[4];   // baked light rgb (0..255), or the replacement position of deformation type 3
};
static_assert(sizeof(GL_MODEL_VERTEX) == 80);

// Words of the model parameter block as the back-end reads them.
namespace glparams {
constexpr int kEnvironmentMode = 27;  // model[6].w; 5 marks canvas parameters, 4 normals in u, v, atlas x0
constexpr int kBrightness = 33;       // model[8].y
constexpr int kPositionScale = 34;    // model[8].z
constexpr int kFadeOn = 39;           // model[9].w
constexpr int kDeformation = 44;      // model[11].x
constexpr int kLightFloats = 24;      // one light: six vec4
constexpr int kVertexLightFloats = 8; // one vertex-light entry: normal, light
constexpr int kMaxGpuLights = 16;
}  // namespace glparams

inline bool IsCanvasParameters(const ks::VulkanModelParams* p) {
    return p && p->data[glparams::kEnvironmentMode] == 5.0f;
}
inline bool IsNormalInUvParameters(const ks::VulkanModelParams* p) {
    return p && p->data[glparams::kEnvironmentMode] == 4.0f;
}
inline uint32_t LightCount(const ks::VulkanModelParams* p) {
    return p && p->lights ? uint32_t(p->lights->size() / glparams::kLightFloats) : 0;
}

struct LIGHT_SUM {
    int32_t r, g, b;
};

// The lights of the parameters (the first 16) at a model-space position with a
// normal: whole-number channel sums. No lights: zeros.
LIGHT_SUM LightVertexOnCpu(const ks::VulkanModelParams& parameters, const float position[3],
                           const float normal[3]);

// The normal and light of model vertex `vertex` (position.w < 0) in batch
// parameters: kind-4 parameters take the normal from u, v and atlas x0 and no
// light; others entry -w - 1 of the vertex-light table. Returns false, with the
// index and table size, when the entry is missing.
bool FetchVertexLight(const ks::VulkanModelParams& parameters, const DrawVertex& vertex, float normal[4],
                      float light[4], int64_t* index, uint64_t* tableSize);

// The vertex shader for one vertex of a batch, for drawing in mode 0. Canvas
// parameters take the canvas path (uv scale 0 when the batch has no texture).
// Throws "OpenGL world draw without camera" and "OpenGL transform attribute ...".
GL_TRANSFORMED_VERTEX TransformVertexOnCpu(const DrawVertex& vertex, const DrawBatch& batch, float canvasWidth,
                                           float canvasHeight);
