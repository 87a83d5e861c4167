// The replay file layer: the delta codec on a large state that is mostly
// unchanged, chunk compression of a recorded frame stream, and the expansion
// of a replay file of full 512 KiB chunks into its cache file, and the full
// load of a replay for viewing. Figures to reach: expansion >= 100 MB/s,
// decoding >= 500 MB/s of output, the load of a 3-minute 8-car replay <= 1 s
// (the player waits at full black for it).
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "replay/file/replay_chunks.h"
#include "replay/file/replay_compression.h"
#include "replay/file/replay_delta.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_prediction.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"
#include "replay/file/replay_stream.h"
#include "replay/file/replay_words.h"
#include "replay/replay_file_builder.h"
#include "replay/replay_load.h"
#include "replay/replay_particle_cache.h"
#include "replay/replay_playback.h"
#include "replay/replay_load_catalogue.h"
#include "replay/replay_recording.h"
#include "replay/replay_session.h"
#include "replay/replay_state_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A 512 KiB state of 64-byte records and the next frame's, where one record in
// twenty has moved a little: what a race with many resting objects looks like.
struct MostlyCopies {
    Bytes base, current;
    std::vector<ReplaySegment> segments;
};

const MostlyCopies& StateOfMostlyCopies()
{
    static const MostlyCopies states = [] {
        MostlyCopies s;
        std::mt19937 random(115);
        constexpr uint32_t kSize = REPLAY_CHUNK_RAW_LIMIT, kRecord = 64;
        s.base.resize(kSize);
        for (uint32_t i = 0; i < kSize; i += 4) StoreWordLe(&s.base[i], random() % 100000);
        for (uint32_t offset = 0; offset < kSize; offset += kRecord)
            s.segments.push_back({uint64_t(offset / kRecord), offset, kRecord});
        s.current = s.base;
        for (const ReplaySegment& seg : s.segments) {
            if (random() % 20 != 0) continue;
            for (uint32_t i = 0; i < 4; i++) {
                uint8_t* word = &s.current[seg.offset + 4 * (random() % (kRecord / 4))];
                StoreWordLe(word, LoadWordLe(word) + random() % 16 - 8);
            }
        }
        return s;
    }();
    return states;
}

// 512 KiB of a recorded frame stream: 16 cars, a keyframe every 48 frames.
const Bytes& RecordedChunk()
{
    static const Bytes chunk = [] {
        Bytes stream = kstest::MakeReplayFrameStream(kstest::MakeReplayTestStates(6000, 16, 1));
        stream.resize(REPLAY_CHUNK_RAW_LIMIT);
        return stream;
    }();
    return chunk;
}

void BM_ReplayCodecEncode(benchmark::State& state)
{
    const MostlyCopies& s = StateOfMostlyCopies();
    size_t payload = 0;
    for (auto _ : state) {
        const Bytes out = EncodeReplayDelta(s.current, s.segments, s.base, s.segments, s.base);
        payload = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["payload_bytes"] = double(payload);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.current.size()));
}
BENCHMARK(BM_ReplayCodecEncode)->Unit(benchmark::kMicrosecond);

void BM_ReplayCodecDecode(benchmark::State& state)
{
    const MostlyCopies& s = StateOfMostlyCopies();
    const Bytes payload = EncodeReplayDelta(s.current, s.segments, s.base, s.segments, s.base);
    for (auto _ : state) {
        const Bytes out = DecodeReplayDelta(payload, s.base, uint32_t(s.current.size()), s.base);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.current.size()));
}
BENCHMARK(BM_ReplayCodecDecode)->Unit(benchmark::kMicrosecond);

// A keyframe of the same state: every record a word delta against nothing.
void BM_ReplayCodecDecodeKeyframe(benchmark::State& state)
{
    const MostlyCopies& s = StateOfMostlyCopies();
    const Bytes payload = EncodeReplayDelta(s.current, s.segments, {}, {}, {});
    for (auto _ : state) {
        const Bytes out = DecodeReplayDelta(payload, {}, uint32_t(s.current.size()), {});
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["payload_bytes"] = double(payload.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.current.size()));
}
BENCHMARK(BM_ReplayCodecDecodeKeyframe)->Unit(benchmark::kMicrosecond);

void BM_ReplayCodecCompressChunk(benchmark::State& state)
{
    const Bytes& raw = RecordedChunk();
    size_t stored = 0;
    for (auto _ : state) {
        const Bytes out = CompressChunk(raw);
        stored = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["level"] = REPLAY_ZSTD_LEVEL;
    state.counters["ratio"] = double(raw.size()) / double(stored);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}
BENCHMARK(BM_ReplayCodecCompressChunk)->Unit(benchmark::kMillisecond);

// Other zstd levels on the same chunk, for choosing REPLAY_ZSTD_LEVEL.
void BM_ReplayCodecZstdLevel(benchmark::State& state)
{
    const Bytes& raw = RecordedChunk();
    const int level = int(state.range(0));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    Bytes out(raw.size());
    size_t stored = 0;
    for (auto _ : state) {
        stored = ZSTD_compressCCtx(context, out.data(), out.size(), raw.data(), raw.size(), level);
        benchmark::DoNotOptimize(out.data());
    }
    ZSTD_freeCCtx(context);
    state.counters["ratio"] = ZSTD_isError(stored) ? 1.0 : double(raw.size()) / double(stored);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}
BENCHMARK(BM_ReplayCodecZstdLevel)->Arg(1)->Arg(3)->Arg(6)->Arg(9)->Arg(15)->Unit(benchmark::kMillisecond);

// A replay of eight full chunks (4 MiB of frame stream) opened as a ReplayStream.
void BM_ReplayCodecExpand(benchmark::State& state)
{
    char folder[] = "/tmp/kestrune-replay-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    Bytes stream;
    while (stream.size() < 8 * size_t(REPLAY_CHUNK_RAW_LIMIT))
        stream.insert(stream.end(), RecordedChunk().begin(), RecordedChunk().end());
    const kstest::BuiltReplay replay = kstest::BuildReplayFile(
        stream, 6000, kstest::PlanChunks(stream.size(), kstest::ChunkForm::Writer), kstest::NoiseBytes(4096, 2));
    {
        std::ofstream file("bench.ktr", std::ios::binary);
        file.write(reinterpret_cast<const char*>(replay.bytes.data()), std::streamsize(replay.bytes.size()));
    }
    for (auto _ : state) {
        ReplayStream opened("bench.ktr");
        benchmark::DoNotOptimize(opened.is_open());
    }
    state.counters["file_bytes"] = double(replay.bytes.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    fs::current_path(previous);
    fs::remove_all(folder);
}
BENCHMARK(BM_ReplayCodecExpand)->Unit(benchmark::kMillisecond);

// The prediction of the next frame from a recorded 16-car state: decoding the
// base without dequantisation, advancing its motion, serialising it again.
void BM_ReplayPredict(benchmark::State& state)
{
    std::mt19937 random(116);
    kstest::ReplayStateShape shape;
    shape.cars = 16;
    shape.particles = 400;
    shape.trails = 32;
    shape.skidRefs = 600;
    shape.usedLights = 200;
    ReplayState recorded = kstest::MakeRandomReplayState(random, shape, 60000);
    QuantizeReplayState(recorded, true);
    const Bytes base = SerializeReplayState(recorded);
    for (auto _ : state) {
        const Bytes predicted = PredictReplayStateBytes(base, 16, 60125);
        benchmark::DoNotOptimize(predicted.data());
    }
    state.counters["state_bytes"] = double(base.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(base.size()));
}
BENCHMARK(BM_ReplayPredict)->Unit(benchmark::kMicrosecond);

// A scratch folder entered for the replay file benchmarks, with the replay
// load tests' car catalogue installed; the catalogue, the level table and the
// directory are put back and the folder removed at the end.
class ReplayBenchFolder {
public:
    ReplayBenchFolder()
        : previous_(fs::current_path()), carCount_(gCarCount), catalogue_(gCarCatalogue),
          installed_(gCarInstalled), skins_(gCarSkins)
    {
        if (!mkdtemp(folder_)) return;
        entered_ = true;
        fs::current_path(folder_);
        kstest::InstallReplayLoadCatalogue();
    }
    ~ReplayBenchFolder()
    {
        gCarCount = carCount_;
        gCarCatalogue = catalogue_;
        gCarInstalled = installed_;
        gCarSkins = skins_;
        ResetLevelTable();
        fs::current_path(previous_);
        if (entered_) fs::remove_all(folder_);
    }
    bool Entered() const { return entered_; }

private:
    char folder_[40] = "/tmp/kestrune-replay-bench-XXXXXX";
    bool entered_ = false;
    fs::path previous_;
    int32_t carCount_;
    std::vector<std::string> catalogue_;
    std::vector<uint8_t> installed_;
    std::vector<CAR_SKIN_SET> skins_;
};

// The recording as bench.ktr in the current folder.
void WriteBenchReplay(const kstest::Recording& recording)
{
    std::ofstream file("bench.ktr", std::ios::binary);
    file.write(reinterpret_cast<const char*>(recording.file.data()), std::streamsize(recording.file.size()));
}

// The full load of a 3-minute recording of eight cars (1,440 frames):
// expansion, every frame decoded and checked once, the index installed.
void BM_ReplayLoad(benchmark::State& state)
{
    ReplayBenchFolder folder;
    if (!folder.Entered()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const kstest::Recording recording =
        kstest::RecordReplay(kstest::MakeRecordingSamples(1440, 8, 5), kstest::MakeReplayLoadHeader(8));
    WriteBenchReplay(recording);
    for (auto _ : state) {
        LoadReplayFile("bench.ktr", false);
        benchmark::DoNotOptimize(gReplayFrameOffsets.data());
    }
    state.counters["file_bytes"] = double(recording.file.size());
    state.counters["expanded_bytes"] = double(recording.expandedSize);
    CloseReplayStream(gReplayStream);
    gReplayPending = false;
}
BENCHMARK(BM_ReplayLoad)->Unit(benchmark::kMillisecond);

// A cold re-seek in a 16-car replay (no race loaded: the frame read from its
// keyframe chain with the decoding cache empty, the world tables written, no
// particle cache entry). Figure to reach: <= 16 ms, so rewinding keeps 60 fps.
void BM_ReplaySeek(benchmark::State& state)
{
    ReplayBenchFolder folder;
    if (!folder.Entered()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<ReplayState> samples = kstest::MakeRecordingSamples(480, 16, 6);
    for (ReplayState& s : samples) s.objects.clear(), s.effectStates.clear(), s.privateData.clear();
    const kstest::Recording recording = kstest::RecordReplay(std::move(samples), kstest::MakeReplayLoadHeader(16));
    WriteBenchReplay(recording);
    LoadReplayFile("bench.ktr", false);
    for (auto _ : state) {
        state.PauseTiming();
        gReplayDecodeContext.cache.clear();
        gReplayDecodeContext.cacheOrder.clear();
        gReplayDecodeContext.cachedBytes = 0;
        gReplayDecodeContext.lastOffset = ~uint64_t(0);
        ClearReplayParticleCache();
        state.ResumeTiming();
        SeekReplayFrame(8 * 50 + 7);   // frame 400 is 16 deltas past the keyframe at 384
        benchmark::DoNotOptimize(gReplayFrameA.players.data());
    }
    CloseReplayPlayback();
    gReplayPending = false;
}
BENCHMARK(BM_ReplaySeek)->Unit(benchmark::kMillisecond);

} // namespace
