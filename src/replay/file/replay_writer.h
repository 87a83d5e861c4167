// The replay writer thread: the race's main thread only captures a state and
// queues it; this thread deduplicates particles, registers skid-mark geometry,
// quantises, serialises, delta-encodes, cuts 512 KiB chunks, compresses them
// and writes them to the recording file. One mutex and one condition variable
// guard the queue, the stop flag, the busy flag and the frame-stream size; the
// failure flag is atomic. A failing step sets gReplayRecordingFailed and the
// thread keeps draining (and discarding) samples; the race goes on.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

#include "replay/file/replay_frames.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_state.h"

constexpr size_t REPLAY_QUEUE_LIMIT = 8;          // samples beyond it are skipped
constexpr size_t REPLAY_SPARE_LIMIT = 2;          // written states kept for reuse
constexpr uint32_t REPLAY_PARTICLE_REFRESH_FRAMES = 8;   // a lasting particle is rewritten every 8th frame

// What the thread keeps of one recording: the frame encoder and, per particle
// slot, the generation last written and the record written then.
struct ReplaySampleEncoder {
    ReplaySampleEncoder();
    ReplayFrameEncoder frames;
    int32_t entryCount = 0;        // the recorded race's
    uint64_t streamSize = 0;       // frame-stream bytes so far
    uint32_t particleGeneration[REPLAY_PARTICLE_LIMIT];
    ReplayParticleRecord particle[REPLAY_PARTICLE_LIMIT];
};

// One sample's steps on the writer thread: particle deduplication (a particle
// that lives on in its slot is written with its last fresh values, except in
// every eighth frame; the refresh map marks the fresh ones), skid-mark
// geometry, quantisation, serialisation and the frame record, appended to
// pending. Returns the record's size. Throws what the steps throw.
uint64_t EncodeReplaySample(ReplaySampleEncoder& encoder, ReplayState& state, std::vector<uint8_t>& pending);

// Starts the thread on output (opened by the caller, which keeps it until the
// writer stops). The thread reads only its own copy of the header (the
// recorded race's entry count for the predictions): the main thread may go
// on changing the recording header. Stops and joins a previous thread first.
void StartReplayWriter(std::ostream& output, const ReplayHeader& header);
// Sets the stop flag and joins the thread once it has written every queued sample.
void StopReplayWriter();
bool IsReplayWriterRunning();

// The sampling side: whether 8 samples wait (skip this one), and the queuing
// of a captured state, whose vectors move into the queue.
bool IsReplayQueueFull();
void QueueReplaySample(ReplayState&& state);
// Moves a state the thread has written, emptied but with its vectors' room
// kept, into state (left as it is when none waits). The thread keeps up to
// REPLAY_SPARE_LIMIT of them while it runs and drops them when it stops.
void TakeSpareReplayState(ReplayState& state);

// The save's drain: waits until the queue is empty and the thread idle, then,
// still under the mutex and unless the recording failed, writes the pending
// bytes as a last chunk. False when the recording failed (also when this last
// write fails); expandedSize receives the frame stream's size either way.
bool DrainReplayWriter(uint64_t& expandedSize);
