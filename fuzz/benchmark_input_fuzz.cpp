// libFuzzer target for the benchmark file reader. The input is the file's
// text, written to a scratch file and read with LoadBenchmarkInput. A refused
// file throws one of the reader's messages and leaves the loaded benchmark as
// it was; a taken one holds what the reader promises: 1..16 players with
// unique ids and slots, no skins, a stream of 16..4 MiB that starts with a
// startup event at 0, ends with a terminate event after 1000 ms, and walks
// event by event to its end.
//
//   build/fuzz/fuzz/benchmark_input_fuzz -max_len=20000 corpus/
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "replay/benchmark_input.h"
#include "replay/replay_services.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

const char* const kMessages[] = {
    "Benchmark input is too large",
    "Invalid benchmark header",
    "Invalid benchmark player count",
    "Unsupported benchmark race settings",
    "Invalid benchmark player or unsupported custom skin",
    "Invalid benchmark stream length",
    "Trailing benchmark input",
    "Invalid benchmark hex data",
    "Truncated benchmark event",
    "Unsupported benchmark event",
    "Invalid benchmark event boundary/time",
    "Invalid benchmark startup/termination",
    "Unmapped benchmark player event",
    "Invalid benchmark pickup type",
    "Non-finite benchmark pose",
    "Benchmark must start at zero and exceed one second",
};

uint32_t Word(const std::vector<uint8_t>& e, size_t at) {
    return uint32_t(e[at]) | uint32_t(e[at + 1]) << 8 | uint32_t(e[at + 2]) << 16 | uint32_t(e[at + 3]) << 24;
}

std::string ScratchFile() {
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/kestrune-benchmark-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        Check(fd >= 0);
        close(fd);
        path = name;
        std::atexit([] { std::remove(path.c_str()); });
    }
    return path;
}

void CheckTaken() {
    const BenchmarkRun& run = gBenchmarkRun;
    Check(run.source.size() == BENCHMARK_SOURCE_CHARS);
    Check(run.playerCount >= 1 && run.playerCount <= BENCHMARK_PLAYER_MAX && run.localPlayer < run.playerCount);
    Check(run.players.size() == run.playerCount);
    std::set<uint32_t> ids;
    std::set<int32_t> slots;
    for (const BenchmarkPlayer& p : run.players) {
        Check(ids.insert(p.sourceId).second && slots.insert(p.gridSlot).second);
        Check(p.gridSlot >= 0 && uint32_t(p.gridSlot) < run.playerCount && p.skin.empty());
    }
    const std::vector<uint8_t>& e = run.events;
    Check(e.size() >= BENCHMARK_STREAM_MIN_BYTES && e.size() <= BENCHMARK_STREAM_MAX_BYTES);
    Check(Word(e, 0) == 0 && Word(e, 4) == REPLAY_EVENT_STARTUP && run.endMs > 1000);
    size_t at = 0, last = 0;
    while (at < e.size()) {
        const uint32_t size = BenchmarkEventBytes(Word(e, at + 4));
        Check(size != 0 && size <= e.size() - at);
        last = at;
        at += size;
    }
    Check(Word(e, last + 4) == REPLAY_EVENT_TERMINATE && Word(e, last) == run.endMs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchFile();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ResetBenchmark();
    try {
        LoadBenchmarkInput(path.c_str());
    } catch (const std::runtime_error& e) {
        bool known = false;
        for (const char* m : kMessages) known = known || std::strcmp(e.what(), m) == 0;
        Check(known);
        Check(!gBenchmarkInputLoaded);
        return 0;
    }
    Check(gBenchmarkInputLoaded);
    CheckTaken();
    return 0;
}
