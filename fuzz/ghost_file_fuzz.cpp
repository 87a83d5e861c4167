// libFuzzer target for the ghost file reader. The input is the file's bytes
// (any length). A file is taken only when it has the file's size, the race's
// level path, a matching CRC and 1..1000 samples; a refused file leaves the
// stored ghost byte for byte as it was, a taken one copies its samples.
//
//   build/fuzz/fuzz/ghost_file_fuzz -max_len=20000 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "race/race_setup.h"
#include "replay/ghost_cars.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::strcpy(gRaceSetup.levelFolder, "D:\\levels\\track_00");
    static GHOST_INFO before;
    static GHOST_SAMPLE beforeSamples[GHOST_SAMPLE_COUNT];
    before = *gGhostBuffers.stored;
    std::memcpy(beforeSamples, gGhostBuffers.storedSamples, sizeof beforeSamples);
    const bool taken = ReadGhostFileBytes(data, size);
    if (!taken) {
        Check(std::memcmp(&before, gGhostBuffers.stored, sizeof before) == 0);
        Check(std::memcmp(beforeSamples, gGhostBuffers.storedSamples, sizeof beforeSamples) == 0);
        return 0;
    }
    Check(size == GHOST_FILE_BYTES);
    Check(gGhostBuffers.stored->sampleCount >= 1 && gGhostBuffers.stored->sampleCount <= GHOST_SAMPLE_COUNT);
    Check(gGhostBuffers.stored->playerName[15] == 0);
    Check(std::memcmp(gGhostBuffers.storedSamples, data + GHOST_FILE_HEADER_BYTES + sizeof(GHOST_INFO),
                      sizeof beforeSamples) == 0);
    return 0;
}
