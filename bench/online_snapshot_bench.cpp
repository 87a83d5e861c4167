// The online race snapshot of a sixteen-car race on the generated track_00,
// made to look like a hosted online race: one human and fifteen bots, each
// bot with a 32-point route (the Battle Tag planner's, on a row of made-up
// navigation nodes), and 0 or 50 effect objects in flight (shockwaves) beside
// the level's own colliding objects.
//
// BM_SnapshotEncode builds the host's message from the live race;
// BM_SnapshotReadApply reads, checks and applies it as a client (its
// sequence raised each time so that none is dropped as late). "bytes" is the
// size of the message and "layoutBytes" what the message layout gives for
// the same race; they must agree. Targets: encode 0.1 ms, read and apply
// 0.2 ms.
//
//   build/release/bench/kestrune_bench --benchmark_filter=BM_Snapshot
// Needs the generated content (scripts/content).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/battle_bots.h"
#include "ai/battle_nav.h"
#include "level/content_discovery.h"
#include "level/render_world.h"
#include "objects/object_types.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "online/car_folders.h"
#include "online/online_state.h"
#include "online/race_snapshot.h"
#include "physics/player_slots.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "replay/file/object_effect_state.h"
#include "replay/object_effect_values.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kCars = 16;
constexpr int32_t kPathNodes = 40;

// The race, the room and the paths; torn down by the destructor.
struct SnapshotRace {
    fs::path previous;
    RendererFacade facade{};
    RenderWorldHolder* holder = nullptr;
    std::string error;
    int32_t savedMode = 0;
    bool rendererMade = false;

    explicit SnapshotRace(int32_t effects) {
        error = kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game", "levels/track_00/track_00.w",
                                        &previous);
        if (!error.empty()) return;
        DiscoverContent();
        facade = CreateRendererFacade(CreateRecordingBackend());
        rendererMade = true;
        BeginRenderFrame(facade);
        holder = CreateRenderWorldHolder();
        kstest::RACE_CHOICE choice;
        choice.cars = kCars;
        kstest::ChooseRace(choice);
        error = kstest::SetUpAndLoadRace(*holder);
        if (!error.empty()) return;

        ClearOnlineSessionState();
        gOnlineSessionActive = gOnlineIsHost = true;
        gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
        gOnlineRaceId = 1;
        for (int32_t i = 0; i < kCars; i++) {
            RosterEntry entry;
            entry.playerId = i == 0 ? 0u : 0x40000000u + uint32_t(i);
            entry.name = gPlayerSlots[i].playerName;
            entry.carFolder = GetCarFolderName(gPlayerSlots[i].car.carInfoIndex);
            entry.bot = i != 0;
            gRoster.push_back(entry);
            if (i > 0) SetPlayerType(&gPlayerSlots[i], PLAYER_CPU);
        }
        // The planner's paths: the bots are the host's, in Battle Tag.
        savedMode = gSession.gameMode;
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        gNavNodes.assign(kPathNodes, NAV_NODE{});
        for (int32_t n = 0; n < kPathNodes; n++) gNavNodes[size_t(n)].position = {100.0f * float(n), 0.0f, 50.0f};
        for (int32_t i = 1; i < kCars; i++) {
            BOT_STATE& s = gBotStates[i];
            s.path.clear();
            for (int32_t n = 0; n < kPathNodes; n++) s.path.push_back(n);
            s.pathCursor = 0;
        }
        VECTOR3 at = gPlayerSlots[1].body->body.pos;
        at.y -= 60.0f;
        const MATRIX3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        for (int32_t k = 0; k < effects; k++) {
            const OBJECT_INIT_RECORD record = PlayerObjectRecord(&gPlayerSlots[1 + k % (kCars - 1)], 0x80);
            CreateObject(&at, &identity, EFFECT_TYPE_SHOCKWAVE, &record);
        }
    }
    ~SnapshotRace() {
        gNavNodes.clear();
        for (int32_t i = 0; i < kCars; i++) gBotStates[i].path.clear();
        gSession.gameMode = savedMode;
        ClearOnlineSessionState();
        if (holder) kstest::FreeRaceContent(holder);
        if (rendererMade) DestroyRenderer(facade);
        if (!previous.empty()) fs::current_path(previous);
    }

    // What the layout gives for this race.
    static size_t LayoutBytes() {
        size_t bytes = kSnapshotHeadBytes;
        for (size_t i = 0; i < gRoster.size(); i++)
            bytes += kSnapshotPlayerBytes + 4 * (i < gOnlineStars.size() ? gOnlineStars[i].size() : 0);
        for (size_t i = 0; i < gRoster.size(); i++) bytes += 1 + (gRoster[i].bot ? 12 * 32 : 0);
        bytes += 4 + PICKUP_SLOT_COUNT * kSnapshotPickupBytes + 4 + 4 * gRoster.size() + 4;
        for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type != OBJECT_TYPE_CAR_BODY && (o->body.bodyCollide || HasEffectState(o->type)))
                bytes += kSnapshotObjectBytes + 4 * (HasEffectState(o->type) ? WriteEffectState(o).size() : 0);
        return bytes;
    }
};

void BM_SnapshotEncode(benchmark::State& state) {
    SnapshotRace race(int32_t(state.range(0)));
    if (!race.error.empty()) {
        state.SkipWithError(race.error.c_str());
        return;
    }
    const size_t layout = SnapshotRace::LayoutBytes();
    size_t bytes = 0;
    for (auto _ : state) {
        PacketWriter writer = BuildRaceSnapshot();
        bytes = writer.Size();
        benchmark::DoNotOptimize(writer);
    }
    if (bytes != layout) state.SkipWithError("snapshot size differs from its layout");
    state.counters["bytes"] = double(bytes);
    state.counters["layoutBytes"] = double(layout);
}

void BM_SnapshotReadApply(benchmark::State& state) {
    SnapshotRace race(int32_t(state.range(0)));
    if (!race.error.empty()) {
        state.SkipWithError(race.error.c_str());
        return;
    }
    std::vector<uint8_t> bytes = BuildRaceSnapshot().Bytes();
    gOnlineIsHost = false;
    gOnlineLocal.playerId = 0;
    uint32_t sequence = 1;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        sequence++;
        std::memcpy(&bytes[13], &sequence, 4);
        state.ResumeTiming();
        try {
            PacketReader reader(bytes);
            ReadOnlineHeader(reader);
            ReadRaceSnapshot(reader);
        } catch (const std::exception& e) {
            error = e.what();
            break;
        }
    }
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.counters["bytes"] = double(bytes.size());
}

BENCHMARK(BM_SnapshotEncode)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotReadApply)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace
