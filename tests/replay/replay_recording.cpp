/*
 * Builds synthetic races and turns them into replay files in memory. One state is evolved frame by
 * frame and copied into the sample list, so each sample continues the one before, and the same
 * seed gives the same race again. The samples then go through the real writer thread, whose chunk
 * output, once drained and stopped, is joined with a header and the geometry block. The writer,
 * its failure flag and the geometry table are global, so recordings must run one after another,
 * and a file must be assembled before the table is cleared for the next.
 */
#include "replay/replay_recording.h"

#include <cstring>
#include <random>
#include <sstream>
#include <thread>

#include "objects/object_types.h"
#include "platform/binary_io.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_writer.h"
#include "replay/replay_sounds.h"
#include "replay/replay_state_builder.h"

namespace kstest {

std::vector<ReplayState> MakeRecordingSamples(uint32_t frames, uint32_t cars, uint32_t seed)
{
    std::mt19937 random(seed);
    ReplayStateShape shape;
    shape.cars = cars;
    shape.particles = 40;
    shape.skidRefs = 0;
    shape.escapes = false;
    ReplayState s = MakeRandomReplayState(random, shape, 0);
    std::memset(s.particleRefresh, 0, sizeof s.particleRefresh);   // capture leaves it to the writer
    for (uint32_t i = 0; i < s.particles.size(); i++) s.particleGenerations[i] = 1;
    int32_t nextId = 50000;
    uint32_t nextGeneration = 2;
    std::vector<ReplayState> samples;
    for (uint32_t k = 0; k < frames; k++) {
        s.sampleTimeMs = k * 125;
        s.raceTimeMs = k * 125;
        s.wallTimeMs = k * 125 + 3;
        for (ReplayPlayerRecord& p : s.players) {
            for (int i = 0; i < 3; i++) p.pose.position[i] += p.pose.velocity[i] * 0.125f;
            for (int w = 0; w < 4; w++) p.wheelAngle[w] += p.wheelAngleRate[w] * 0.125f;
            p.steering = std::uniform_real_distribution<float>(-1, 1)(random);
            p.lapTimeMs += 125;
        }
        if (k % 10 == 9 && s.objects.size() > 4) {
            // An object vanishes (never the splash).
            size_t i = random() % s.objects.size();
            if (s.objects[i].type == OBJECT_TYPE_SPLASH) i = (i + 1) % s.objects.size();
            // objects, effectStates and privateData are parallel; an erase missed in one would
            // pair later objects with the wrong data.
            s.objects.erase(s.objects.begin() + std::ptrdiff_t(i));
            s.effectStates.erase(s.effectStates.begin() + std::ptrdiff_t(i));
            s.privateData.erase(s.privateData.begin() + std::ptrdiff_t(i));
        }
        if (k % 7 == 3) {
            ReplayObjectRecord o = MakeReplayObjectRecord();
            o.id = nextId++;
            o.type = int32_t(random() % 2 ? 2 : 0);
            o.pose.position[0] = float(random() % 1000);
            o.pose.velocity[2] = 4.0f;
            s.objects.push_back(o);
            s.effectStates.emplace_back();
            s.privateData.emplace_back(GetReplayPrivateDataSize(o.type), uint8_t(k));
        }
        for (ReplayObjectRecord& o : s.objects)
            for (int i = 0; i < 3; i++) o.pose.position[i] += o.pose.velocity[i] * 0.125f;
        if (k % 5 == 2 && !s.particles.empty()) {
            // A particle reborn in its slot: a new generation and new values.
            const size_t i = random() % s.particles.size();
            // Each rebirth takes a fresh number, starting at 2 as the initial particles have 1;
            // without it the changed values would contradict a particle that lives on.
            s.particleGenerations[i] = nextGeneration++;
            s.particles[i].position[0] += 10.0f;
            s.particles[i].age = 0;
        }
        // A new skid mark each frame; the older ones fade and the oldest go.
        ReplaySkidMark mark{};
        // The corners run round a rectangle of 0.5 by 1: x offsets 0, 0.5, 0.5, 0 and z offsets 0,
        // 0, 1, 1.
        for (int c = 0; c < 4; c++) {
            mark.corners[c][0] = float(k) * 0.5f + (c == 1 || c == 2 ? 0.5f : 0.0f);
            mark.corners[c][1] = 0.25f;
            mark.corners[c][2] = float(k % 40) + (c >= 2 ? 1.0f : 0.0f);
        }
        mark.centre[0] = mark.corners[0][0] + 0.25f;
        mark.w = k % 3;
        mark.x = 1;
        for (uint32_t& v : mark.intensity) v = 255;
        s.skidMarks.push_back(mark);
        // The new mark fades too, so it is first sampled at 253. The cap of 120 removes it after
        // its 120th sample, at 255 - 240 = 15.
        for (ReplaySkidMark& m : s.skidMarks)
            for (uint32_t& v : m.intensity) v = v > 2 ? v - 2 : 0;
        if (s.skidMarks.size() > 120) s.skidMarks.erase(s.skidMarks.begin());
        // A sound belongs to one sample; cleared so that the last frame's is not repeated.
        s.sounds.clear();
        if (k % 4 == 0) s.sounds.push_back({int32_t(k % 30), 22050, 100, 1, 2, 3, 0, 1});
        samples.push_back(s);
    }
    return samples;
}

ReplayHeader MakeRecordingHeader(uint32_t cars)
{
    ReplayHeader header;
    InitReplayHeader(header);
    const int32_t entries = int32_t(cars);
    std::memcpy(header.raceSetup + offsetof(RACE_SETUP, entryCount), &entries, 4);
    return header;
}

Recording RecordReplay(std::vector<ReplayState> samples, uint32_t cars)
{
    return RecordReplay(std::move(samples), MakeRecordingHeader(cars));
}

Recording RecordReplay(std::vector<ReplayState> samples, const ReplayHeader& header)
{
    ClearReplayGeometry();
    // A failure left from an earlier recording would otherwise still be set.
    gReplayRecordingFailed.exchange(false);
    std::ostringstream chunks;
    StartReplayWriter(chunks, header);
    const uint32_t frames = uint32_t(samples.size());
    // Read before the loop, which moves the samples away.
    const uint32_t duration = samples.empty() ? 0 : samples.back().sampleTimeMs;
    for (ReplayState& s : samples) {
        while (IsReplayQueueFull()) std::this_thread::yield();
        QueueReplaySample(std::move(s));
    }
    Recording recording;
    // The drain yields the success flag and the expanded size; the chunks are read after the stop,
    // when no thread writes to the stream any more.
    recording.failed = !DrainReplayWriter(recording.expandedSize);
    StopReplayWriter();
    if (!recording.failed)
        recording.file = AssembleReplayFile(header, chunks.str(), recording.expandedSize, frames, duration);
    return recording;
}

std::vector<uint8_t> AssembleReplayFile(ReplayHeader header, const std::string& chunkArea, uint64_t expandedSize,
                                        uint32_t frames, uint32_t durationMs)
{
    header.frameCount = frames;
    header.durationMs = durationMs;
    header.expandedSize = expandedSize;
    // The geometry block follows the chunks, so this is also the offset where it starts.
    header.chunkAreaEnd = REPLAY_HEADER_SIZE + chunkArea.size();
    header.geometryCount = uint32_t(GetReplayGeometry().size());
    ks::ByteWriter file;
    WriteReplayHeader(header, file);
    file.Text(chunkArea);
    std::ostringstream geometry;
    WriteReplayGeometryBlock(geometry);
    file.Text(geometry.str());
    // A member of a local is not moved on return by itself; without the move all the bytes would
    // be copied.
    return std::move(file.bytes);
}

} // namespace kstest
