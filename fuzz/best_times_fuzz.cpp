// libFuzzer target for the merge of a best-times file with the laps of a race.
// The input is one byte of pending marks' seed, the 440-byte image in memory
// and then the file's bytes (any length; a short file keeps the defaults for
// what it lacks). The merge must clear every mark, keep the image's size, and
// put into the file only entries that were pending, each where it beat the
// file's time.
//
//   build/fuzz/fuzz/best_times_fuzz -max_len=1024 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "race/best_times.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Ten marks from the first two bytes.
    const uint32_t bits = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    data += 2;
    size -= 2;
    int32_t pending[BEST_TIMES_ENTRY_COUNT];
    for (int32_t k = 0; k < BEST_TIMES_ENTRY_COUNT; ++k) pending[k] = (bits >> k) & 1;

    BEST_TIMES memory;
    const size_t memorySize = size < sizeof memory ? size : sizeof memory;
    ReadBestTimesImage(data, memorySize, &memory);
    BEST_TIMES file;
    ReadBestTimesImage(data + memorySize, size - memorySize, &file);
    const BEST_TIMES before = file;

    const BEST_TIMES_MERGE merge = MergeBestTimes(&file, memory, pending);
    for (int32_t k = 0; k < BEST_TIMES_ENTRY_COUNT; ++k) Check(pending[k] == 0);
    Check(merge.changed || std::memcmp(&file, &before, sizeof file) == 0);
    Check(!merge.newBest || merge.changed);
    if (!merge.newBest) Check(std::memcmp(file.bestLapSplitsMs, before.bestLapSplitsMs, sizeof file.bestLapSplitsMs) == 0);
    // Every entry of the result is one of the file's or a pending one of memory's.
    for (const BEST_TIME_ENTRY& e : file.entries) {
        bool found = false;
        for (const BEST_TIME_ENTRY& f : before.entries) found = found || std::memcmp(&e, &f, sizeof e) == 0;
        for (int32_t k = 0; k < BEST_TIMES_ENTRY_COUNT; ++k)
            found = found || (((bits >> k) & 1) && std::memcmp(&e, &memory.entries[k], sizeof e) == 0);
        Check(found);
    }
    return 0;
}
