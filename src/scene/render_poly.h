// The scene renderer's polygon record: one world, instance, model or effect
// face with up to four corners, ready to become one draw batch. The render
// world holds its level faces in this form; the world pass, the mesh caches
// and the model drawer build more of them every frame.
#pragma once
#include <cstdint>
#include <memory>

#include "render/draw_list.h"

struct TextureHandle;

// Polygon flags (those of the world and model files).
constexpr uint32_t POLY_QUAD = 0x001;
constexpr uint32_t POLY_DOUBLE_SIDED = 0x002;
constexpr uint32_t POLY_TRANSLUCENT = 0x004;
constexpr uint32_t POLY_MIRROR_SURFACE = 0x080;
constexpr uint32_t POLY_ADDITIVE = 0x100;
constexpr uint32_t POLY_TEXTURE_ANIMATED = 0x200;
constexpr uint32_t POLY_ENV_MAPPED = 0x800;

struct RenderPolyVertex {
    float x, y, z;            // world position
    float nx, ny, nz;         // normal slot: the corner normal (loader, shader environment layer)
    float u, v;
    float colour[4];          // 0..255 in the source's storage order: blue, green, red, alpha
    float fog;                // mirror copies: stored height fog 0..255; else a darkening factor
};

struct RenderPoly {
    RenderPolyVertex v[4];
    int32_t vertexCount;      // 3 or 4; 0 is skipped everywhere
    int32_t page;             // texture page of the source polygon
    uint32_t flags;           // POLY_*
    uint8_t loaded;           // made by the render-world loader (the frontend light baking lights these)
    uint8_t instance;         // belongs to a flattened track instance
    uint8_t mirrorCopy;       // reflected copy below a floor mirror
    uint8_t textureFlag;      // copied into the batch's flag byte
    uint8_t noMirror;         // never copied by the frontend reflection
    uint8_t envLayer;         // an environment-map layer of another polygon
    uint8_t keepAlpha;        // a shader-lit environment layer keeps its vertex alpha
    uint8_t windingFlip;      // compared with mirrorCopy to choose the cull direction
    uint8_t shaderEnv;        // the shader computes the environment coordinates
    float mirrorHeight;       // height of the mirror below a render-world mirror polygon
    TextureHandle* texture;   // null = untextured
    uint32_t geometry;        // retained geometry id; 0 = immediate vertices
    uint32_t firstRetainedVertex;
    int32_t sourceIndex;      // polygon number in its mesh for shader-lit polygons; -1 otherwise
    std::shared_ptr<ks::VulkanModelParams> params;   // shader lighting, or null
};
