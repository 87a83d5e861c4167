// The replay writer thread's work per sample on a 16-car race: particle
// deduplication, geometry, quantisation, serialisation, the frame record and
// its share of chunk compression. Figure to reach: <= 12.5 ms a sample, a
// tenth of the 125 ms between samples, so one writer core keeps up.
#include <benchmark/benchmark.h>

#include <streambuf>
#include <vector>

#include "replay/file/replay_chunks.h"
#include "replay/file/replay_compression.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_writer.h"
#include "replay/replay_recording.h"

namespace {

// An output that keeps nothing.
class DiscardingOutput : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void BM_ReplayWriterSample(benchmark::State& state)
{
    static const std::vector<ReplayState> samples = kstest::MakeRecordingSamples(480, 16, 118);
    ClearReplayGeometry();
    ReplaySampleEncoder encoder;
    encoder.entryCount = 16;
    std::vector<uint8_t> pending;
    DiscardingOutput discard;
    std::ostream output(&discard);
    size_t next = 0;
    uint64_t bytes = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReplayState sample = samples[next];
        next = (next + 1) % samples.size();
        state.ResumeTiming();
        bytes += EncodeReplaySample(encoder, sample, pending);
        while (pending.size() >= REPLAY_CHUNK_RAW_LIMIT) WriteReplayChunk(pending, REPLAY_CHUNK_RAW_LIMIT, output);
        frames++;
    }
    state.counters["record_bytes_per_sample"] = double(bytes) / double(frames);
    state.counters["compressed"] = HasReplayCompressor() ? 1 : 0;
    ClearReplayGeometry();
}
BENCHMARK(BM_ReplayWriterSample)->Unit(benchmark::kMillisecond)->Iterations(480);

} // namespace
