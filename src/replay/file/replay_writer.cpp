/*
 * Moves the costly part of recording off the calling thread. Queued states pass through a deque to
 * one worker, which encodes each into pending and writes full chunks to the output stream; emptied
 * states go back through spares for reuse. Start comes first, then any number of queued samples,
 * then a drain to write the remainder, and a stop to end the thread. After a failure the worker
 * drops samples instead of writing them.
 */
#include "replay/file/replay_writer.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "replay/file/replay_chunks.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"
#include "replay/replay_sounds.h"

namespace {

struct ReplayWriter {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;   // a sample queued, stop asked, or the thread went idle
    std::deque<ReplayState> queue;
    // Written states, emptied with their vectors' room kept, for the main
    // thread's next captures: a capture then allocates nothing.
    std::vector<ReplayState> spares;
    bool stop = false;
    // True from taking a sample until it is dealt with: the queue may already be empty while
    // pending is still in use.
    bool busy = false;
    uint64_t expandedSize = 0;         // frame-stream bytes made so far
    // The thread's outside the mutex; the drain touches them only once the
    // thread is idle, holding the mutex.
    std::vector<uint8_t> pending;
    std::ostream* output = nullptr;
    int32_t entryCount = 0;            // the writer's own copy of the recorded race's
};

// Has to be stopped before the program ends, because destroying a std::thread that is still
// joinable terminates the process.
ReplayWriter sWriter;

void WriteSample(ReplayState& state, ReplaySampleEncoder& encoder)
{
    const uint64_t recordSize = EncodeReplaySample(encoder, state, sWriter.pending);
    {
        std::lock_guard<std::mutex> lock(sWriter.mutex);
        sWriter.expandedSize += recordSize;
    }
    // Relies on WriteReplayChunk taking the written bytes off pending. With the 512 KiB limit,
    // 1,300 KiB give two chunks, and 276 KiB wait for the next sample or the drain.
    while (sWriter.pending.size() >= REPLAY_CHUNK_RAW_LIMIT)
        WriteReplayChunk(sWriter.pending, REPLAY_CHUNK_RAW_LIMIT, *sWriter.output);
}

void RunReplayWriter()
{
    ReplaySampleEncoder encoder;
    encoder.entryCount = sWriter.entryCount;   // set before the thread started
    for (;;) {
        ReplayState state;
        {
            std::unique_lock<std::mutex> lock(sWriter.mutex);
            sWriter.changed.wait(lock, [] { return !sWriter.queue.empty() || sWriter.stop; });
            // The queue is tested rather than stop, so samples queued before the stop are still
            // handled.
            if (sWriter.queue.empty()) return;   // stopped with nothing left
            MoveReplayState(state, sWriter.queue.front());
            sWriter.queue.pop_front();
            sWriter.busy = true;
        }
        // Encoding runs without the mutex, so the main thread can go on queuing meanwhile.
        if (!gReplayRecordingFailed.load()) {
            try {
                WriteSample(state, encoder);
            } catch (const std::exception&) {
                gReplayRecordingFailed.exchange(true);
            }
        }
        {
            std::lock_guard<std::mutex> lock(sWriter.mutex);
            sWriter.busy = false;
            // Samples still waiting are dropped at once, so a drain does not have to wait for them
            // one by one.
            if (gReplayRecordingFailed.load()) sWriter.queue.clear();
        }
        // The drain and this thread wait on the same condition variable, so all are woken; waking
        // just one could pick the wrong waiter.
        sWriter.changed.notify_all();
        ClearReplayState(state);
        std::lock_guard<std::mutex> lock(sWriter.mutex);
        // A state that finds no room is freed at the end of the pass, after the lock is released,
        // as it was declared before the lock.
        if (sWriter.spares.size() < REPLAY_SPARE_LIMIT) sWriter.spares.push_back(std::move(state));
    }
}

} // namespace

ReplaySampleEncoder::ReplaySampleEncoder()
{
    std::memset(particleGeneration, 0, sizeof particleGeneration);
    std::memset(particle, 0, sizeof particle);
    for (ReplayParticleRecord& r : particle) r.trail = -1;
}

uint64_t EncodeReplaySample(ReplaySampleEncoder& encoder, ReplayState& state, std::vector<uint8_t>& pending)
{
    // True for frames 0, 8, 16 and so on, so the first frame writes all its particles fresh.
    const bool refreshAll = encoder.frames.frame % REPLAY_PARTICLE_REFRESH_FRAMES == 0;
    for (size_t i = 0; i < state.particles.size(); i++) {
        ReplayParticleRecord& p = state.particles[i];
        const uint32_t slot = uint32_t(p.slot);
        if (slot >= REPLAY_PARTICLE_LIMIT) continue;   // the reader refuses it; nothing to remember
        const uint32_t generation = i < state.particleGenerations.size() ? state.particleGenerations[i] : 0;
        if (!refreshAll && generation == encoder.particleGeneration[slot]) {
            // The whole record is replaced, not just its position. The remembered copy was taken
            // before quantisation, so it goes through that step again below.
            p = encoder.particle[slot];
            continue;
        }
        // One bit per slot: slot 13 sets bit 5 of byte 1. Bits are only added here, so the map has
        // to arrive zeroed.
        state.particleRefresh[slot / 8] |= uint8_t(1u << (slot % 8));
        encoder.particle[slot] = p;
        encoder.particleGeneration[slot] = generation;
    }
    RegisterReplayGeometry(state);
    QuantizeReplayState(state, true);
    std::vector<ReplaySegment> segments;
    // Has to follow the steps above, since it writes out the refresh map and the records they
    // change.
    std::vector<uint8_t> bytes = SerializeReplayState(state, &segments);
    // streamSize does not yet include this record, so the encoder is given the number of bytes
    // that come before it.
    const uint64_t recordSize = EncodeReplayFrame(encoder.frames, std::move(bytes), std::move(segments),
                                                  encoder.entryCount, encoder.streamSize, pending);
    encoder.streamSize += recordSize;
    return recordSize;
}

void StartReplayWriter(std::ostream& output, const ReplayHeader& header)
{
    // Called before the lock is taken: StopReplayWriter locks the same mutex and joins a thread
    // that needs it too.
    StopReplayWriter();
    std::lock_guard<std::mutex> lock(sWriter.mutex);
    sWriter.queue.clear();
    sWriter.pending.clear();
    sWriter.stop = false;
    sWriter.busy = false;
    sWriter.expandedSize = 0;
    sWriter.output = &output;
    sWriter.entryCount = GetReplayHeaderEntryCount(header);
    sWriter.thread = std::thread(RunReplayWriter);
}

// Does not write what is left in pending. Those bytes stay until a drain writes them or the next
// start clears them, so a save has to drain first. Calling it again without a running thread is
// harmless.
void StopReplayWriter()
{
    {
        std::lock_guard<std::mutex> lock(sWriter.mutex);
        sWriter.stop = true;
    }
    sWriter.changed.notify_all();
    if (sWriter.thread.joinable()) sWriter.thread.join();
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<ReplayState>().swap(sWriter.spares);
}

bool IsReplayWriterRunning() { return sWriter.thread.joinable(); }

void TakeSpareReplayState(ReplayState& state)
{
    std::lock_guard<std::mutex> lock(sWriter.mutex);
    if (sWriter.spares.empty()) return;
    MoveReplayState(state, sWriter.spares.back());
    sWriter.spares.pop_back();
}

bool IsReplayQueueFull()
{
    std::lock_guard<std::mutex> lock(sWriter.mutex);
    return sWriter.queue.size() >= REPLAY_QUEUE_LIMIT;
}

// Does not test the limit itself; the caller asks IsReplayQueueFull first. With a single queuing
// thread the queue can only shrink between the two calls.
void QueueReplaySample(ReplayState&& state)
{
    {
        std::lock_guard<std::mutex> lock(sWriter.mutex);
        sWriter.queue.emplace_back();
        MoveReplayState(sWriter.queue.back(), state);
    }
    sWriter.changed.notify_all();
}

bool DrainReplayWriter(uint64_t& expandedSize)
{
    std::unique_lock<std::mutex> lock(sWriter.mutex);
    // Both conditions are needed: the last sample leaves the queue before it is encoded.
    sWriter.changed.wait(lock, [] { return sWriter.queue.empty() && !sWriter.busy; });
    expandedSize = sWriter.expandedSize;
    if (gReplayRecordingFailed.load()) return false;
    if (sWriter.pending.empty() || !sWriter.output) return true;
    try {
        WriteReplayChunk(sWriter.pending, sWriter.pending.size(), *sWriter.output);
    } catch (const std::exception&) {
        gReplayRecordingFailed.exchange(true);
        return false;
    }
    return true;
}
