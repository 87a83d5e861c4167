// Building and merging the draw lists of a busy frame: about 20,000 primitives
// of mixed kinds and states (text runs, HUD quads, sprites, lines, fans),
// recorded after BeginRenderFrame (the hand-off to a back-end is not measured).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/random.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace {

// A call covers pool vertices first to first + count - 1. It names its state by number, so many
// calls can share one entry.
struct PRIMITIVE_CALL {
    uint32_t type;
    uint32_t first;   // into the shared vertex pool
    uint32_t count;
    uint8_t state;    // index into the state table
};

struct BusyFrame {
    std::vector<DrawVertex> pool;
    std::vector<PRIMITIVE_CALL> calls;
    std::vector<DrawState> states;
    TextureHandle font{nullptr, 1, 256, 256, 1, 0, 1};
    TextureHandle sprites{nullptr, 2, 128, 128, 0, 1, 1};
};

BusyFrame MakeBusyFrame(int primitives) {
    BusyFrame f;
    ks::RandomStream rng;
    // The fixed seed gives the same frame on every run, which keeps timings comparable.
    rng.Seed(7);
    for (int i = 0; i < 4096; ++i) {
        DrawVertex v{};
        v.x = float(rng.Next() % 640);
        v.y = float(rng.Next() % 480);
        v.w = 1.0f;
        // The OR forces the top byte to 255 whatever was drawn; only the lower three bytes vary.
        v.colour = 0xFF000000u | uint32_t(rng.Next());
        v.u = float(rng.Next() % 256);
        v.v = float(rng.Next() % 256);
        f.pool.push_back(v);
    }
    DrawState text{};
    text.texture = &f.font;
    text.blendEnable = 1;
    text.blendFunction = 2;
    text.useVertexAlpha = 1;
    // Differs from the text state in the texture alone, so a switch between the two changes a
    // single field.
    DrawState hud = text;
    hud.texture = nullptr;
    DrawState additive = text;
    additive.texture = &f.sprites;
    additive.blendFunction = 1;
    DrawState opaque{};
    opaque.alphaTest = 1;
    opaque.alphaReference = 128;
    f.states = {text, hud, additive, opaque};

    // Runs of calls share a state, as text lines and HUD panels do.
    uint32_t cursor = 0;
    int run = 0;
    uint8_t state = 0;
    for (int i = 0; i < primitives; ++i) {
        // The test runs before the decrement, so a run lasts one call more than the number drawn:
        // run = 5 gives six calls, run = 44 gives 45. The first call always draws a state, as run
        // starts at 0. A new draw may pick the same state again, which joins two runs.
        if (run-- <= 0) {
            run = 5 + rng.Next() % 40;
            state = uint8_t(rng.Next() % f.states.size());
        }
        static const uint32_t types[] = {PRIM_QUADS, PRIM_QUADS, PRIM_QUADS, PRIM_TRIANGLES,
                                         PRIM_FAN, PRIM_STRIP, PRIM_LINES, PRIM_POINTS, PRIM_LINE_LOOP};
        // Paired with types by index, so both tables and the modulus 9 below have to change
        // together. Each count suits its type: 8 is two quads in one call, 6 is two triangles or a
        // fan of four, 5 is a strip of three.
        static const uint32_t counts[] = {4, 4, 8, 6, 6, 5, 4, 2, 4};
        const int k = rng.Next() % 9;
        // A call needs its vertices in one piece, so one that would pass the end starts again at
        // 0. With 4096 vertices, cursor 4092 still fits a count of 4, but a count of 8 wraps.
        if (cursor + counts[k] > f.pool.size()) cursor = 0;
        f.calls.push_back({types[k], cursor, counts[k], state});
        cursor += counts[k];
    }
    return f;
}

void BM_BusyFrameDrawLists(benchmark::State& st) {
    const BusyFrame frame = MakeBusyFrame(int(st.range(0)));
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    size_t batches = 0, vertices = 0;
    for (auto _ : st) {
        BeginRenderFrame(facade);
        SetUiPass(true);
        SetAspectScale(16.0f / 9.0f);
        for (size_t i = 0; i < frame.calls.size(); ++i) {
            const PRIMITIVE_CALL& c = frame.calls[i];
            gDrawState = frame.states[c.state];
            // With 20,000 calls this happens eight times a frame, at heights 240, 340, 440, 300
            // and so on, each different from the one before.
            if (i % 2500 == 0) SetViewport(0, 0, 640, float(240 + i % 240), 0, 0);
            DrawPrimitives(frame.pool.data() + c.first, c.type, c.count, nullptr);
        }
        // Overwritten in each iteration, so the counters below describe the last frame, not a sum.
        batches = gFrameBatches.size();
        vertices = gFrameVertices.size();
        benchmark::DoNotOptimize(gFrameBatches.data());
    }
    st.counters["batches"] = double(batches);
    st.counters["vertices"] = double(vertices);
    st.SetItemsProcessed(int64_t(st.iterations()) * st.range(0));
    DestroyRenderer(facade);
    // These globals outlive the benchmark. The draw state also holds a texture pointer to a handle
    // local to this run, so it must not stay set.
    gDrawState = DrawState{};
    SetUiPass(false);
    SetAspectScale(4.0f / 3.0f);
}
BENCHMARK(BM_BusyFrameDrawLists)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
