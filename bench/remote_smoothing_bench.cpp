// The smoothing of remote bodies inside one physics step: a sixteen-car race
// on the generated track_00 joined as the client that drives player 0, with
// 200 effect objects in flight (shockwaves) beside the level's own objects;
// every car but the own one (and, with the argument 1, every object too)
// holds a received motion a few units off its pose; the objects without one
// take the early return. One iteration is the pass a physics step makes:
// SmoothRemoteCar for every active object, with the session clock standing
// still so that no motion grows old. "allocs" counts the heap
// allocations of the timed passes (none are allowed). Target: 5 us a step.
//
//   build/release/bench/kestrune_bench --benchmark_filter=BM_SmoothRemote
// Needs the generated content (scripts/content).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "allocation_counter.h"
#include "level/content_discovery.h"
#include "level/render_world.h"
#include "objects/world_object.h"
#include "online/car_motion.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_session_setup.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "replay/file/object_effect_state.h"

namespace {

namespace fs = std::filesystem;

void BM_SmoothRemote(benchmark::State& state) {
    fs::path previous;
    const std::string missing =
        kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game", "levels/track_00/track_00.w", &previous);
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    DiscoverContent();
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();
    kstest::RACE_CHOICE choice;
    choice.cars = 16;
    kstest::ChooseRace(choice);
    const std::string error = kstest::SetUpAndLoadRace(*holder);
    if (error.empty()) {
        ClearOnlineSessionState();
        gOnlineSessionActive = true;
        gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
        gRoster.resize(16);
        for (uint32_t i = 0; i < 16; i++) gRoster[i].playerId = i;
        VECTOR3 at = gPlayerSlots[1].body->body.pos;
        at.y -= 60.0f;
        const MATRIX3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        for (int k = 0; k < 200; k++) {
            const OBJECT_INIT_RECORD record = PlayerObjectRecord(&gPlayerSlots[1 + k % 15], 0x80);
            CreateObject(&at, &identity, EFFECT_TYPE_SHOCKWAVE, &record);
        }
        int32_t bodies = 0;
        const bool everyBody = state.range(0) != 0;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
            if (o == gPlayerSlots[0].body) continue;
            if (!everyBody && o->type != OBJECT_TYPE_CAR_BODY) continue;
            RemoteMotion& r = gOnlineRemoteMotion[uint32_t(o->id)];
            r.motion = CaptureCarMotion(o->body);
            r.motion.position.x += 3.0f;
            r.received = OnlineNowMs();
            r.sequence = 1;
            r.collides = true;
            bodies++;
        }
        gFrameDt = 0.008f;
        // A clock that stands: every motion stays as young as when it came.
        const OnlineClock savedClock = gOnlineClock;
        gOnlineClock = [] { return uint64_t(1000000); };
        for (auto& [id, r] : gOnlineRemoteMotion) r.received = 1000000 - 10;
        kbench::BeginCountingAllocations();
        for (auto _ : state)
            for (WORLD_OBJECT* o = gObjectList; o;) {
                WORLD_OBJECT* next = o->next;
                SmoothRemoteCar(o);
                o = next;
            }
        const int64_t allocations = kbench::EndCountingAllocations();
        gOnlineClock = savedClock;
        state.counters["bodies"] = bodies;
        state.counters["allocs"] = double(allocations);
        if (allocations != 0) state.SkipWithError("SmoothRemoteCar allocated");
        ClearOnlineSessionState();
    } else {
        state.SkipWithError(error.c_str());
    }
    kstest::FreeRaceContent(holder);
    DestroyRenderer(facade);
    fs::current_path(previous);
}

BENCHMARK(BM_SmoothRemote)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
