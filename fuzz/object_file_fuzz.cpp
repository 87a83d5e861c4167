// libFuzzer target: a level's object file (.fob) on arbitrary bytes, read
// whole as the star count reads it, counted for stars as the progress code
// counts it, and turned into objects as the level load does (every row of the
// type table with an init, half of them refusing, in the game mode the first
// byte names). Any input must end in a refusal or a result, never in a crash
// or a read outside the input.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "level/level_load_steps.h"
#include "level/object_file_format.h"
#include "objects/object_types.h"
#include "objects/world_object.h"
#include "race/session_state.h"

namespace {

int Accept(WORLD_OBJECT*, const OBJECT_INIT_RECORD*) { return 1; }
int Refuse(WORLD_OBJECT*, const OBJECT_INIT_RECORD*) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<OBJECT_FILE_RECORD> records;
    const char* error = nullptr;
    ks::ByteReader whole(data, size);
    if (ReadObjectFile(whole, records, &error) && records.size() > OBJECT_FILE_MAX_RECORDS) __builtin_trap();
    ks::ByteReader count(data, size);
    const int32_t stars = CountObjectFileRecords(count, 50);
    if (stars < 0 || size_t(stars) * OBJECT_FILE_RECORD_SIZE > size) __builtin_trap();

    for (int type = 0; type < OBJECT_TYPE_COUNT; ++type) gObjectTypes[type] = {type % 2 ? Refuse : Accept, 16};
    gSession.gameMode = size > 0 ? data[0] % GAME_MODE_COUNT : 0;
    InitObjectPool();
    try {
        CreateLevelObjectsFromBytes(data, size);
    } catch (const std::runtime_error&) {
    }
    if (gObjectCount < 0 || gObjectCount > OBJECT_POOL_SIZE) __builtin_trap();
    DestroyAllObjects();
    return 0;
}
