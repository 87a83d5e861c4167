// The trigger pass of one race frame: a circuit's split and sign gates, its
// put-back boxes and the piano, against sixteen cars (one local), two of them
// on the keys with their wheels down. The notes find no audio device, so the
// pass and the highlight quads are what is measured.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "level/trigger_file_format.h"
#include "objects/object_types.h"
#include "objects/piano.h"
#include "objects/triggers.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "scene/effect_polys.h"

namespace {

TRIGGER_FILE_RECORD Box(int32_t kind, int32_t parameter, VECTOR3 centre, VECTOR3 half)
{
    return AxisAlignedTriggerRecord(kind, parameter, centre, half);
}

void BM_UpdateTriggers16Cars(benchmark::State& state)
{
    std::vector<TRIGGER_FILE_RECORD> records;
    for (int k = 0; k < 3; ++k) records.push_back(Box(1, k, {6000.0f * float(k), -200, 9000}, {1100, 400, 150}));
    for (int k = 0; k < 4; ++k) records.push_back(Box(2, (k << 16) | 4, {-9000, -200, 3000.0f * float(k)}, {1100, 400, 150}));
    for (int k = 0; k < 12; ++k) {
        const float a = 6.2831853f * float(k) / 12;
        records.push_back(Box(8, 0, {9000 * std::cos(a), 0, 9000 * std::sin(a)}, {1800, 4000, 1500}));
    }
    records.push_back(Box(0, 0, {2182.5f, -490, -6400}, {1222, 250, 205}));
    ks::ByteWriter w;
    WriteTriggerFile(w, records);
    const std::string path = "/tmp/kestrune_triggers_bench_" + std::to_string(getpid()) + ".tri";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(w.bytes.data(), 1, w.bytes.size(), f);
        std::fclose(f);
    }
    LoadTriggers(path.c_str());
    std::remove(path.c_str());

    InstallObjectTypeTable();
    RegisterObjectType(26, InitInertObject, 0);
    InitObjectPool();
    static PLAYER_SLOT players[16];
    PLAYER_SLOT* previous = nullptr;
    for (int i = 0; i < 16; ++i) {
        PLAYER_SLOT& p = players[i];
        p = PLAYER_SLOT{};
        p.type = i == 0 ? PLAYER_LOCAL : PLAYER_CPU;
        // Two cars on the keys, the others spread along the road.
        const VECTOR3 at = i < 2 ? VECTOR3{1200.0f + 600.0f * float(i), -360, -6450}
                                 : VECTOR3{-6000.0f + 700.0f * float(i), -40, 2000};
        const OBJECT_INIT_RECORD none{};
        p.body = CreateObject(&at, &gIdentityMatrix, 26, &none);
        for (WHEEL& wheel : p.car.wheels) {
            wheel.centre = at;
            wheel.flags = 0x101;
        }
        p.prev = previous;
        if (previous) previous->next = &p;
        previous = &p;
    }
    gPlayerList = &players[0];
    gSession.gameMode = GAME_MODE_TIME_TRIAL;
    for (auto _ : state) {
        gTranslucentPolyCount = 0;
        ++gFrameCounter;
        UpdateTriggers();
        benchmark::DoNotOptimize(gTranslucentPolyCount);
    }
    gPlayerList = nullptr;
    gTranslucentPolyCount = 0;
    FreeTriggers();
    DestroyAllObjects();
}
BENCHMARK(BM_UpdateTriggers16Cars)->Unit(benchmark::kMicrosecond);

} // namespace
