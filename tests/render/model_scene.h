// The lit and fogged model scene: two grids drawn through the model path, one
// lit by three lights, one dented, fading and planar environment mapped. The
// OpenGL model-path test and the back-end agreement test draw it.
#pragma once
#include <cmath>
#include <memory>
#include <vector>

#include "render/renderer.h"

namespace kstest {

struct MODEL_SCENE {
    std::vector<DrawVertex> vertices;
    std::vector<DrawBatch> batches;
    CameraUniforms camera{};
    ks::VulkanModelParams lit{};     // lights, brightness, fog
    ks::VulkanModelParams dented{};  // deformation, fade and planar environment mapping
};

// A grid of quads in model space (x, y in -1..1, z bulging), each vertex lit
// through its vertex-light entry.
inline void AddGrid(MODEL_SCENE& s, ks::VulkanModelParams& params, float offsetX, uint32_t colour, uint32_t texture) {
    const int n = 8;
    params.vertexLights = std::make_shared<std::vector<float>>();
    auto vertexAt = [&](int i, int j) {
        DrawVertex v{};
        v.x = -1.0f + 2.0f * float(i) / n;
        v.y = -1.0f + 2.0f * float(j) / n;
        v.z = 0.3f * std::sin(float(i + j));
        v.colour = colour;
        v.u = float(i) / n;
        v.v = float(j) / n;
        v.fog = 0x20C08040u;
        v.atlas[3] = float(j % 2);  // atlas.w decides the fade with environment mapping
        const size_t entry = params.vertexLights->size() / 8;
        const float nx = 0.2f * float(i - n / 2) / n, ny = 0.3f * float(j - n / 2) / n;
        const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
        const float values[8] = {nx / len, ny / len, -1.0f / len, float(i * 17 + j * 5),
                                 float(i * 3), float(j * 2), 5.0f, 0.0f};
        params.vertexLights->insert(params.vertexLights->end(), values, values + 8);
        v.w = -float(entry + 1);
        return v;
    };
    const uint32_t first = uint32_t(s.vertices.size());
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            const DrawVertex a = vertexAt(i, j), b = vertexAt(i + 1, j), c = vertexAt(i + 1, j + 1),
                             d = vertexAt(i, j + 1);
            for (const DrawVertex& v : {a, b, c, a, c, d}) s.vertices.push_back(v);
        }
    }
    params.data[0] = 1.0f, params.data[3] = offsetX;
    params.data[5] = 1.0f;
    params.data[10] = 1.0f, params.data[11] = 5.0f;
    params.data[34] = 1.0f;  // position scale
    DrawBatch batch{};
    InitBatchDescription(batch);
    batch.firstVertex = first;
    batch.vertexCount = uint32_t(s.vertices.size()) - first;
    batch.texture = texture;
    batch.blendMode = 0;
    batch.parameters = &params;
    s.batches.push_back(batch);
}

inline void BuildModelScene(MODEL_SCENE& s, uint32_t texture) {
    s.camera.rowX[0] = 500.0f;
    s.camera.rowY[1] = -500.0f;
    s.camera.rowZ[2] = 1.0f;
    s.camera.projection[0] = 320.0f, s.camera.projection[1] = 240.0f;
    s.camera.projection[2] = 1.0f, s.camera.projection[3] = 0.5f;
    s.camera.fogParams[0] = 60.0f, s.camera.fogParams[1] = 8.5f, s.camera.fogParams[3] = 1.0f;

    // Lit: a light facing the normal, a spot, a box zone, brightness 8.
    s.lit.lights = std::make_shared<std::vector<float>>(72, 0.0f);
    float* l = s.lit.lights->data();
    l[0] = 0.3f, l[1] = 0.2f, l[2] = -2.0f, l[3] = 1.0f, l[8] = 140, l[9] = 90, l[10] = 60, l[11] = 9.0f;
    l += 24;
    l[0] = -0.5f, l[1] = 0.0f, l[2] = -1.5f, l[3] = 2.0f, l[4] = 0.0f, l[5] = 0.0f, l[6] = 1.0f, l[7] = 2.0f;
    l[8] = 30, l[9] = 80, l[10] = 120, l[11] = 6.0f;
    l += 24;
    l[3] = 4.0f, l[8] = 0.5f, l[9] = 2.0f, l[10] = 2.0f, l[12] = 1.0f, l[15] = 25.0f, l[17] = 1.0f, l[22] = 1.0f;
    s.lit.data[33] = 8.0f;
    AddGrid(s, s.lit, -1.1f, 0xFF305070u, 0);

    // Dented, fading and planar-mapped with reflection colour.
    s.dented.data[27] = 1.0f;                        // planar environment mapping
    s.dented.data[12] = 0.5f, s.dented.data[15] = 0.5f;
    s.dented.data[17] = 0.5f, s.dented.data[19] = 0.5f;
    s.dented.data[28] = 60, s.dented.data[29] = 120, s.dented.data[30] = 200, s.dented.data[31] = 80;
    s.dented.data[36] = 10.0f, s.dented.data[37] = 4.0f, s.dented.data[38] = 3.0f, s.dented.data[39] = 1.0f;
    s.dented.data[40] = 0.2f, s.dented.data[43] = 0.9f;  // dent centre and radius
    s.dented.data[44] = 1.0f, s.dented.data[45] = 0.4f, s.dented.data[46] = 0.3f;
    AddGrid(s, s.dented, 1.1f, 0xC0A08060u, texture);
    for (DrawBatch& b : s.batches) b.camera = &s.camera;
}

inline std::vector<uint8_t> RenderModelScene(RenderBackend& backend) {
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = uint8_t(i * 3), texels[i + 1] = uint8_t(255 - i), texels[i + 2] = uint8_t(i / 4 * 9);
        texels[i + 3] = 255;
    }
    const uint32_t texture = backend.CreateTexture(16, 16, texels.data(), false, false);
    MODEL_SCENE scene;
    BuildModelScene(scene, texture);
    backend.SetFrameClearColour(0x102030);
    backend.RenderFrame(scene.vertices, scene.batches);
    std::vector<uint8_t> pixels;
    backend.ReadFramePixels(pixels);
    return pixels;
}

}  // namespace kstest
