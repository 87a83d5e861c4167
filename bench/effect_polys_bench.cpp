// Effects of one race view: sparks as billboards, smoke as oriented sprites,
// glow quads crossing the near plane, two bolts and four arcs, translucent
// highlight polygons, then both drawing passes. Lists are built after
// BeginRenderFrame on a recording back-end (the hand-off to a device is not
// measured).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/frame_clock.h"
#include "platform/random.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/effect_polys.h"
#include "scene/lightning_bolts.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"

namespace {

// Builds a repeatable set of effect positions once, outside the timing, and feeds it through the
// global effect queues to the drawing passes. MakeScene fills the lists, and QueueScene turns them
// into queue entries. One benchmark clears, queues and draws in every iteration. The other queues
// once and then draws the same queue again and again. Because the queues are global and QueueScene
// adds to them, ClearEffectQueues has to come before it. Bolt and arc ends lie in pairs, start
// then end, so those lists have an even length.
struct EffectScene {
    std::vector<VECTOR3> sparks, smoke, glows;
    std::vector<VECTOR3> boltEnds, arcEnds;
    std::vector<TRANSLUCENT_POLY> highlights;
};

// The fixed seed gives the same scene for the same count on every run. Smoke follows the argument
// at half the number, so 600 sparks bring 300 puffs, while the other lists keep their size.
EffectScene MakeScene(int sparks)
{
    ks::RandomStream random{17};
    // For non-negative draws x runs from -1000 to 999, y from -300 to 299, and z from depth to
    // depth + 2999. The braces evaluate left to right, which fixes the order of the three draws.
    auto spread = [&](float depth) {
        return VECTOR3{float(random.Next() % 2000) - 1000.0f, float(random.Next() % 600) - 300.0f,
                       depth + float(random.Next() % 3000)};
    };
    EffectScene s;
    for (int i = 0; i < sparks; ++i) s.sparks.push_back(spread(50.0f));
    for (int i = 0; i < sparks / 2; ++i) s.smoke.push_back(spread(100.0f));
    for (int i = 0; i < 40; ++i) s.glows.push_back(spread(-20.0f));   // some cross the near plane
    for (int i = 0; i < 2; ++i) {
        s.boltEnds.push_back(spread(300.0f));
        // The sum is a finished temporary before push_back runs, so a reallocation cannot disturb
        // the element that back() refers to.
        s.boltEnds.push_back(s.boltEnds.back() + VECTOR3{400.0f, -50.0f, 100.0f});
    }
    for (int i = 0; i < 4; ++i) {
        s.arcEnds.push_back(spread(200.0f));
        s.arcEnds.push_back(s.arcEnds.back() + VECTOR3{0.0f, -60.0f, 80.0f});
    }
    for (int i = 0; i < 30; ++i) {
        TRANSLUCENT_POLY t{};
        t.vertexCount = 4;
        t.texturePage = -1;
        t.effectMode = EFFECT_ALPHA;
        const VECTOR3 c = spread(100.0f);
        const float xy[4][2] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
        // The corners run round a 40 x 40 square at constant y; corner 2, for example, is c + (40,
        // 0, 40).
        for (int k = 0; k < 4; ++k) {
            t.corners[k] = c + VECTOR3{xy[k][0], 0.0f, xy[k][1]};
            t.templates[k].colour = 0x80FFFFFFu;
            t.templates[k].fog = 0xFF000000u;
        }
        s.highlights.push_back(t);
    }
    return s;
}

void QueueScene(const EffectScene& s)
{
    EFFECT_SPRITE spark{3.0f, 3.0f, 0.0f, 0.0f, 0.125f, 0.125f, 85, 0xFFFFC080u};
    EFFECT_SPRITE puff{24.0f, 24.0f, 0.25f, 0.0f, 0.25f, 0.25f, 86, 0x80808080u};
    EFFECT_SPRITE glow{60.0f, 60.0f, 0.5f, 0.5f, 0.25f, 0.25f, 85, 0xFF4080FFu};
    for (const VECTOR3& p : s.sparks) AddBillboardSprite(&p, &spark, EFFECT_ADDITIVE, 0.0f);
    for (const VECTOR3& p : s.smoke) AddOrientedSprite(&p, &gIdentityMatrix, &puff, EFFECT_ALPHA, 0.0f);
    for (const VECTOR3& p : s.glows) AddOrientedSprite(&p, &gIdentityMatrix, &glow, EFFECT_ADDITIVE, 0.0f);
    const VECTOR3 bend{0.0f, -50.0f, 0.0f};
    // Steps by two to take each start with its end: entries 0 and 1 make the first bolt, 2 and 3
    // the second.
    for (size_t i = 0; i < s.boltEnds.size(); i += 2)
        AddLightningBolt(&s.boltEnds[i], &s.boltEnds[i + 1], &bend, &bend, 1);
    for (size_t i = 0; i < s.arcEnds.size(); i += 2) AddLightningArc(&s.arcEnds[i], &s.arcEnds[i + 1]);
    // These are written straight into the global array, so the limit is checked here; polygons
    // beyond it are dropped.
    for (const TRANSLUCENT_POLY& t : s.highlights)
        if (gTranslucentPolyCount < TRANSLUCENT_POLY_LIMIT) gTranslucentPolys[gTranslucentPolyCount++] = t;
}

// Queue and draw: what one view costs the main thread.
void BM_EffectView(benchmark::State& state)
{
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    const EffectScene scene = MakeScene(int(state.range(0)));
    // Seeded before the jitter is filled and the loop starts, so that whatever draws from this
    // stream repeats from run to run.
    ks::gPresentationRandom.Seed(1);
    FillBoltJitter();
    int64_t polys = 0;
    for (auto _ : state) {
        BeginRenderFrame(facade);
        // Moves the clock on by about one frame at 60 Hz, so successive views are drawn at
        // different times.
        gWallTimeMs += 16;
        // Without this the queues would carry over and each iteration would add to the last one's
        // load.
        ClearEffectQueues();
        QueueScene(scene);
        DrawTranslucentPolys();
        DrawSortedEffectPolys();
        polys += gEffectPolyCount;
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    state.counters["polys/view"] = benchmark::Counter(double(polys) / double(state.iterations()));
    state.SetItemsProcessed(polys);
    DestroyRenderer(facade);
}
BENCHMARK(BM_EffectView)->Arg(200)->Arg(600)->Unit(benchmark::kMicrosecond);

// The sort and draw alone on a full list.
void BM_DrawSortedEffectPolysFull(benchmark::State& state)
{
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    ks::gPresentationRandom.Seed(2);
    ClearEffectQueues();
    // 1400 sparks, 700 puffs and 40 glows make 2140 sprites to queue, before the bolts and arcs.
    const EffectScene scene = MakeScene(1400);
    QueueScene(scene);
    for (auto _ : state) {
        BeginRenderFrame(facade);
        DrawSortedEffectPolys();
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    // Relies on the count still standing after the drawing passes, since the queue is filled only
    // once.
    state.SetItemsProcessed(state.iterations() * gEffectPolyCount);
    ClearEffectQueues();
    DestroyRenderer(facade);
}
BENCHMARK(BM_DrawSortedEffectPolysFull)->Unit(benchmark::kMicrosecond);

} // namespace
