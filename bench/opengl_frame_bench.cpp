// A busy 640 x 480 frame on the OpenGL back-end: a textured backdrop, 1,500
// small textured canvas quads in 30 state runs (menus, text, HUD), a lit world
// model of 8,192 triangles streamed through the GPU model path and 200 blended
// world triangles. Each iteration renders the frame and waits for the driver
// (glFinish), so the figure includes the rasterisation on llvmpipe. Run under a
// display (source scripts/headless).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/opengl/opengl_backend.h"

namespace {

struct BUSY_FRAME {
    std::vector<DrawVertex> vertices;
    std::vector<DrawBatch> batches;
    CameraUniforms camera{};
    ks::VulkanModelParams canvas{};
    ks::VulkanModelParams model{};
};

void AddCanvasQuad(BUSY_FRAME& f, float x0, float y0, float x1, float y1, uint32_t colour, uint32_t texture) {
    const float xs[6] = {x0, x1, x1, x0, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
    const uint32_t first = uint32_t(f.vertices.size());
    for (int k = 0; k < 6; k++) {
        DrawVertex v{};
        v.x = xs[k], v.y = ys[k], v.w = 1.0f, v.colour = colour;
        v.u = xs[k] == x0 ? 0.0f : 1.0f, v.v = ys[k] == y0 ? 0.0f : 1.0f;
        f.vertices.push_back(v);
    }
    DrawBatch b{};
    InitBatchDescription(b);
    b.firstVertex = first, b.vertexCount = 6, b.texture = texture, b.parameters = &f.canvas;
    b.depthTest = 0, b.depthWrite = 0, b.alphaReference = 0.0f;
    if (!f.batches.empty()) {
        DrawBatch& last = f.batches.back();
        if (last.texture == texture && last.parameters == b.parameters && last.firstVertex + last.vertexCount == first) {
            last.vertexCount += 6;
            return;
        }
    }
    f.batches.push_back(b);
}

void BuildBusyFrame(BUSY_FRAME& f, uint32_t textureA, uint32_t textureB) {
    f.canvas.data[0] = f.canvas.data[1] = f.canvas.data[2] = f.canvas.data[3] = 1.0f;
    f.canvas.data[27] = 5.0f;
    f.camera.rowX[0] = 400.0f, f.camera.rowY[1] = -400.0f, f.camera.rowZ[2] = 1.0f;
    f.camera.projection[0] = 320.0f, f.camera.projection[1] = 240.0f, f.camera.projection[2] = 1.0f;
    f.camera.projection[3] = 0.5f;
    f.camera.fogParams[0] = 40.0f, f.camera.fogParams[1] = 12.0f, f.camera.fogParams[3] = 1.0f;

    AddCanvasQuad(f, 0, 0, 640, 480, 0xFFFFFFFFu, textureA);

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

    // 1,500 small quads in runs of 50 with alternating textures (text and HUD).
    for (int q = 0; q < 1500; q++) {
        const float x = float((q * 37) % 620), y = float((q * 53) % 460);
        AddCanvasQuad(f, x, y, x + 12.0f, y + 14.0f, 0xFFFFFFFFu, (q / 50) % 2 ? textureA : textureB);
    }
}

void BM_OpenGlBusyFrame(benchmark::State& state) {
    auto backend = std::make_unique<OpenGlBackend>();
    try {
        backend->Init(nullptr);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7 + (i % 4 == 3 ? 255 : 0));
    const uint32_t a = backend->CreateTexture(64, 64, pixels.data(), false, false);
    for (uint8_t& p : pixels) p = uint8_t(p ^ 0x5A);
    const uint32_t b = backend->CreateTexture(64, 64, pixels.data(), false, true);
    BUSY_FRAME frame;
    BuildBusyFrame(frame, a, b);
    for (auto _ : state) {
        backend->RenderFrame(frame.vertices, frame.batches);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = double(backend->stats.draws);
    state.counters["vertices"] = double(frame.vertices.size());
    backend->Destroy();
}
BENCHMARK(BM_OpenGlBusyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
