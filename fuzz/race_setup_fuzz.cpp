// libFuzzer target for the race setup image of replays and online launches.
// An accepted image must hold only what the race load may rely on, write back
// to the same bytes, and find its level by lookup alone; anything else must be
// refused with an exception.
//
//   build/fuzz/fuzz/race_setup_fuzz -max_len=4096 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "level/level_table.h"
#include "platform/binary_io.h"
#include "race/race_setup_image.h"
#include "vehicle/car_catalogue.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool init = [] {
        ResetLevelTable();
        return true;
    }();
    (void)init;
    constexpr int32_t kCarCount = STOCK_CAR_COUNT;
    ks::ByteReader in(data, size);
    RACE_SETUP setup;
    try {
        setup = ReadRaceSetup(in, kCarCount);
    } catch (const std::runtime_error&) {
        return 0;
    }
    Check(setup.entryCount >= 1 && setup.entryCount <= GetGridEntryLimit(setup));
    Check(setup.humanCount >= 0 && setup.humanCount <= setup.entryCount);
    Check(setup.localEntry >= 0 && setup.localEntry < setup.entryCount);
    Check(std::memchr(setup.levelFolder, 0, sizeof setup.levelFolder) != nullptr);
    for (int32_t i = 0; i < setup.entryCount; i++) {
        const GRID_ENTRY& e = setup.entries[i];
        Check(e.kind == GRID_KIND_HUMAN || e.kind == GRID_KIND_CPU);
        Check(e.car >= 0 && e.car < kCarCount);
        Check(std::memchr(e.name, 0, sizeof e.name) != nullptr);
    }
    ks::ByteWriter out;
    WriteRaceSetup(setup, out);
    Check(out.Size() == RACE_SETUP_IMAGE_SIZE && std::memcmp(out.bytes.data(), data, RACE_SETUP_IMAGE_SIZE) == 0);
    const int32_t level = FindRaceSetupLevel(setup);
    Check(level >= -1 && level < gLevelCount);
    return 0;
}
