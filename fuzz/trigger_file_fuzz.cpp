// libFuzzer target: a level's trigger file (.tri) on arbitrary bytes, parsed
// as records and loaded as the race load loads it, then run for one frame with
// a car standing at the centre of every trigger in turn. Any input must end in
// "Truncated trigger file" or in triggers that the file's bytes hold, each with
// a handler only for a kind of the table, never in a crash or a read outside
// the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "level/trigger_file_format.h"
#include "objects/object_types.h"
#include "objects/triggers.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "scene/effect_polys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ks::ByteReader r(data, size);
    std::vector<TRIGGER_FILE_RECORD> records;
    if (ReadTriggerFile(r, records) && 4 + records.size() * TRIGGER_FILE_RECORD_SIZE > size) __builtin_trap();

    static const std::string path = "/tmp/kestrune_trigger_fuzz_" + std::to_string(getpid()) + ".tri";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    bool loaded = true;
    try {
        LoadTriggers(path.c_str());
    } catch (const std::runtime_error&) {
        loaded = false;
    }
    std::remove(path.c_str());
    if (!loaded && (gTriggerCount != 0 || gTriggers)) __builtin_trap();
    if (size_t(gTriggerCount) != (loaded ? records.size() : 0)) __builtin_trap();
    for (int32_t i = 0; i < gTriggerCount; ++i) {
        const TRIGGER& t = gTriggers[i];
        if (t.handler && (t.kind < 0 || t.kind >= TRIGGER_KIND_COUNT)) __builtin_trap();
    }

    // One car, a local player, at each trigger's centre for a frame.
    gSession.gameMode = size > 0 ? data[0] % GAME_MODE_COUNT : 0;
    InstallObjectTypeTable();
    RegisterObjectType(26, InitInertObject, 0);
    InitObjectPool();
    static PLAYER_SLOT player;
    player = PLAYER_SLOT{};
    player.type = PLAYER_LOCAL;
    const OBJECT_INIT_RECORD none{};
    const VECTOR3 origin = {0, 0, 0};
    player.body = CreateObject(&origin, &gIdentityMatrix, 26, &none);
    gPlayerList = player.body ? &player : nullptr;
    for (size_t i = 0; i < records.size() && i < 64 && gPlayerList; ++i) {
        player.body->body.pos = records[i].centre;
        for (WHEEL& w : player.car.wheels) {
            w.centre = records[i].centre;
            w.flags = 0x101;
        }
        gTranslucentPolyCount = 0;
        ++gFrameCounter;
        UpdateTriggers();
        if (gTranslucentPolyCount > TRANSLUCENT_POLY_LIMIT) __builtin_trap();
    }
    gPlayerList = nullptr;
    gTranslucentPolyCount = 0;
    FreeTriggers();
    DestroyAllObjects();
    return 0;
}
