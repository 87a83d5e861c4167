// A busy 640 x 480 frame for both back-ends: a textured backdrop, a lit world
// model of 8,192 triangles streamed through the GPU model path, 200 blended
// world triangles, 288 retained world boxes in four geometries (a quarter of
// them behind the camera or beside the view, which GPU culling drops) and 1,500
// small textured canvas quads in 30 state runs (menus, text, HUD), each showing
// a texel cell at its own size as a glyph does.
#pragma once
#include <cmath>
#include <memory>
#include <vector>

#include "render/renderer.h"

namespace kstest {

struct BUSY_FRAME {
    std::vector<DrawVertex> vertices;
    std::vector<DrawBatch> batches;
    CameraUniforms camera{};
    ks::VulkanModelParams canvas{};
    ks::VulkanModelParams model{};
};

// A canvas quad showing the texture part (u0, v0)-(u1, v1).
inline void AddBusyCanvasQuad(BUSY_FRAME& f, float x0, float y0, float x1, float y1, uint32_t colour,
                              uint32_t texture, float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f) {
    const float xs[6] = {x0, x1, x1, x0, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
    const uint32_t first = uint32_t(f.vertices.size());
    for (int k = 0; k < 6; k++) {
        DrawVertex v{};
        v.x = xs[k], v.y = ys[k], v.w = 1.0f, v.colour = colour;
        v.u = xs[k] == x0 ? u0 : u1, v.v = ys[k] == y0 ? v0 : v1;
        f.vertices.push_back(v);
    }
    DrawBatch b{};
    InitBatchDescription(b);
    b.firstVertex = first, b.vertexCount = 6, b.texture = texture, b.parameters = &f.canvas;
    b.depthTest = 0, b.depthWrite = 0, b.alphaReference = 0.0f;
    if (!f.batches.empty()) {
        DrawBatch& last = f.batches.back();
        if (last.geometry == 0 && last.texture == texture && last.parameters == b.parameters &&
            last.firstVertex + last.vertexCount == first) {
            last.vertexCount += 6;
            return;
        }
    }
    f.batches.push_back(b);
}

// The textures the frame uses: a (opaque) and b (translucent, with alpha
// mipmaps), both smooth gradients: the back-ends filter minified texels
// differently, which would make a noisy pattern differ everywhere.
inline void CreateBusyTextures(RenderBackend& backend, uint32_t& a, uint32_t& b) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (uint32_t y = 0; y < 64; y++) {
        for (uint32_t x = 0; x < 64; x++) {
            uint8_t* p = &pixels[(y * 64 + x) * 4];
            p[0] = uint8_t(60 + 3 * x), p[1] = uint8_t(40 + 2 * y), p[2] = uint8_t(200 - x - y), p[3] = 255;
        }
    }
    a = backend.CreateTexture(64, 64, pixels.data(), false, false);
    for (uint32_t i = 0; i < 64 * 64; i++) {
        uint8_t* p = &pixels[i * 4];
        p[0] = uint8_t(255 - p[0]), p[3] = uint8_t(120 + (i % 64) * 2);
    }
    b = backend.CreateTexture(64, 64, pixels.data(), false, true);
}

// Retained world boxes: four geometries of 72 boxes (two triangles each at the
// front and top faces), drawn one batch per box.
inline void AddBusyRetainedBoxes(BUSY_FRAME& f, RenderBackend& backend) {
    for (int g = 0; g < 4; g++) {
        std::vector<DrawVertex> boxes;
        for (int k = 0; k < 72; k++) {
            const int n = g * 72 + k;
            const float x = -3.4f + 0.4f * float(n % 18), y = -1.6f + 0.45f * float(n / 18 % 8);
            // Every fourth box lies behind the camera or far beside the view.
            const float z = n % 4 == 3 ? (n % 8 == 3 ? -4.0f : 5.0f) : 3.0f + 0.05f * float(n % 7);
            const float sx = n % 8 == 7 ? 60.0f : 0.0f;
            const float px[4] = {x + sx, x + sx + 0.3f, x + sx + 0.3f, x + sx}, py[4] = {y, y, y + 0.3f, y + 0.3f};
            const int order[6] = {0, 1, 2, 0, 2, 3};
            for (int face = 0; face < 2; face++) {
                for (int i : order) {
                    DrawVertex v{};
                    v.x = px[i], v.y = py[i] - 0.1f * float(face), v.z = z + 0.1f * float(face);
                    v.w = 0.0f;
                    v.colour = 0xFF000000u | uint32_t(40 + 5 * (n % 40)) << 16 | uint32_t(90 + 3 * (n % 50)) << 8 |
                               uint32_t(200 - 40 * face);
                    v.fog = 0x20000000u;
                    boxes.push_back(v);
                }
            }
        }
        const uint32_t id = backend.CreateRetainedGeometry(boxes);
        std::vector<DrawBatch> batches;
        for (uint32_t k = 0; k < 72; k++) {
            DrawBatch b{};
            InitBatchDescription(b);
            b.geometry = id, b.firstVertex = 12 * k, b.vertexCount = 12, b.camera = &f.camera;
            b.blendMode = 0, b.depthTest = 1, b.depthWrite = 1;
            backend.ResolveRetainedBatch(b);
            batches.push_back(b);
        }
        backend.BuildRetainedDrawPackets(batches);
        f.batches.insert(f.batches.end(), batches.begin(), batches.end());
    }
}

inline void BuildBusyFrame(BUSY_FRAME& f, RenderBackend& backend) {
    uint32_t textureA = 0, textureB = 0;
    CreateBusyTextures(backend, textureA, textureB);
    f.canvas.data[0] = f.canvas.data[1] = f.canvas.data[2] = f.canvas.data[3] = 1.0f;
    f.canvas.data[27] = 5.0f;
    f.camera.rowX[0] = 400.0f, f.camera.rowY[1] = -400.0f, f.camera.rowZ[2] = 1.0f;
    f.camera.projection[0] = 320.0f, f.camera.projection[1] = 240.0f, f.camera.projection[2] = 1.0f;
    f.camera.projection[3] = 0.5f;
    f.camera.fogParams[0] = 40.0f, f.camera.fogParams[1] = 12.0f, f.camera.fogParams[3] = 1.0f;

    AddBusyCanvasQuad(f, 0, 0, 640, 480, 0xFFFFFFFFu, textureA);

    // The lit model: a 64 x 64 grid with vertex lights and two lights.
    f.model.data[0] = f.model.data[5] = f.model.data[10] = 1.0f;
    f.model.data[11] = 6.0f, f.model.data[34] = 1.0f;
    f.model.vertexLights = std::make_shared<std::vector<float>>(std::vector<float>{0, 0, -1, 0, 20, 20, 20, 0});
    f.model.lights = std::make_shared<std::vector<float>>(48, 0.0f);
    float* l = f.model.lights->data();
    l[2] = -3.0f, l[3] = 1.0f, l[8] = 120, l[9] = 100, l[10] = 80, l[11] = 30.0f;
    l[24 + 0] = 1.0f, l[24 + 2] = -2.0f, l[24 + 8] = 40, l[24 + 9] = 60, l[24 + 10] = 160, l[24 + 11] = 20.0f;
    const uint32_t modelFirst = uint32_t(f.vertices.size());
    const int n = 64;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            const float x0 = -2.0f + 4.0f * i / n, x1 = -2.0f + 4.0f * (i + 1) / n;
            const float y0 = -1.5f + 3.0f * j / n, y1 = -1.5f + 3.0f * (j + 1) / n;
            const float xs[6] = {x0, x1, x1, x0, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
            for (int k = 0; k < 6; k++) {
                DrawVertex v{};
                v.x = xs[k], v.y = ys[k], v.z = 0.2f * std::sin(xs[k] * 3.0f) * std::cos(ys[k] * 2.0f);
                v.w = -1.0f, v.colour = 0xFF806040u, v.fog = 0x10406080u;
                f.vertices.push_back(v);
            }
        }
    }
    DrawBatch m{};
    InitBatchDescription(m);
    m.firstVertex = modelFirst, m.vertexCount = uint32_t(f.vertices.size()) - modelFirst;
    m.camera = &f.camera, m.parameters = &f.model, m.blendMode = 0, m.cullMode = 1;
    f.batches.push_back(m);

    AddBusyRetainedBoxes(f, backend);

    // Blended world triangles.
    const uint32_t worldFirst = uint32_t(f.vertices.size());
    for (int t = 0; t < 200; t++) {
        for (int k = 0; k < 3; k++) {
            DrawVertex v{};
            v.x = -3.0f + 0.03f * t + 0.2f * (k == 1), v.y = -1.0f + 0.3f * (k == 2), v.z = 4.0f;
            v.colour = 0x80FFC040u;
            f.vertices.push_back(v);
        }
    }
    DrawBatch w{};
    InitBatchDescription(w);
    w.firstVertex = worldFirst, w.vertexCount = 600, w.camera = &f.camera, w.depthWrite = 0;
    f.batches.push_back(w);

    // 1,500 small quads in runs of 50 with alternating textures (text and HUD):
    // 12 x 14 texel cells of the textures drawn at their own size, as glyphs are.
    for (int q = 0; q < 1500; q++) {
        const float x = float((q * 37) % 620), y = float((q * 53) % 460);
        const float u = float(q % 5) * 12.0f / 64.0f, v = float(q / 5 % 4) * 14.0f / 64.0f;
        AddBusyCanvasQuad(f, x, y, x + 12.0f, y + 14.0f, 0xFFFFFFFFu, (q / 50) % 2 ? textureA : textureB, u, v,
                          u + 12.0f / 64.0f, v + 14.0f / 64.0f);
    }
}

}  // namespace kstest
