// The replay writer thread's work per sample on a 16-car race: particle
// deduplication, geometry, quantisation, serialisation, the frame record and
// its share of chunk compression. Figure to reach: <= 12.5 ms a sample, a
// tenth of the 125 ms between samples, so one writer core keeps up.
//
// BM_ReplayRecording is the main thread's side on a race: 16 CPU cars on the
// generated circuit track_00 (content from game/), nothing drawn, one
// UpdateRaceFrame of 1/60 s per iteration with the recording on as in every
// race. "recording_ms_per_frame" is the main thread's capture time per frame
// (the figure to reach: <= 0.167 ms, 2 % of a 120 fps frame, as in
// bench/race_frame_bench.cpp); "skipped" the due samples the writer made
// wait past their frame, "bytes_per_s" the saved replay's bytes per second of
// recording. The event ring records too, as in every race with a countdown:
// "ring_ms_per_frame" is the time of its record handlers per frame (timed
// round each call, so a little above their own cost), and
// "recording_and_ring_ms_per_frame" the two recordings together, to stay
// within the same 2 % of a frame.
#include <benchmark/benchmark.h>
#include "bench_race.h"

#include <chrono>

#include <filesystem>
#include <string>

#include "level/content_discovery.h"
#include "level/render_world.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "objects/world_object.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "replay/replay_sounds.h"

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

// The ring's record handlers, timed round each call.
double gRingRecordMs = 0.0;
template <void (*Record)(WORLD_OBJECT*)>
void TimedRecord(WORLD_OBJECT* object)
{
    const auto start = std::chrono::steady_clock::now();
    Record(object);
    gRingRecordMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void TimeRingRecorders()
{
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        if (o->onRecord == RecordCarControlEvent) o->onRecord = TimedRecord<RecordCarControlEvent>;
        else if (o->onRecord == RecordObjectPosEvent) o->onRecord = TimedRecord<RecordObjectPosEvent>;
    }
}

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

void BM_ReplayRecording(benchmark::State& state)
{
    namespace fs = std::filesystem;
    kstest::RACE_CHOICE choice;
    choice.cars = 16;
    choice.laps = 20;
    kbench::BenchRace race(choice);
    const std::string& error = race.error();
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!gReplayRecording) state.SkipWithError("the race is not recorded");
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) SetPlayerType(p, PLAYER_CPU);
    if (error.empty() && !gEventReplay.active) state.SkipWithError("the event ring does not record");
    TimeRingRecorders();
    gRingRecordMs = 0.0;
    const double startCaptureMs = gReplayCaptureMsTotal;
    const uint32_t startFrames = gRecordingHeader.frameCount;
    const uint32_t startMs = gRecordingHeader.durationMs;
    uint32_t skipped = 0;
    for (auto _ : state) {
        kstest::AdvanceFrameClocks(16);
        gFrameDt = 1.0f / 60.0f;
        const uint32_t before = gRecordingHeader.frameCount;
        UpdateRaceFrame();
        // A due sample still due after the frame was made to wait.
        skipped += gReplayElapsedMs >= gReplayNextSampleMs && gRecordingHeader.frameCount == before;
    }
    const double frames = double(state.iterations());
    state.counters["recording_ms_per_frame"] = (gReplayCaptureMsTotal - startCaptureMs) / frames;
    state.counters["ring_ms_per_frame"] = gRingRecordMs / frames;
    state.counters["recording_and_ring_ms_per_frame"] = (gReplayCaptureMsTotal - startCaptureMs + gRingRecordMs) / frames;
    state.counters["ring_bytes"] = double(gEventReplay.usedBytes);
    state.counters["samples"] = double(gRecordingHeader.frameCount - startFrames);
    state.counters["skipped"] = skipped;
    const fs::path saved = fs::temp_directory_path() / "kestrune-replay-recording-bench.ktr";
    try {
        SaveReplayRecording(saved.string());
        const double seconds = double(gRecordingHeader.durationMs - startMs) / 1000.0;
        if (seconds > 0) state.counters["bytes_per_s"] = double(fs::file_size(saved)) / seconds;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    std::error_code ignored;
    fs::remove(saved, ignored);
}
BENCHMARK(BM_ReplayRecording)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(3600);

} // namespace
