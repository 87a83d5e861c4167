// Writes the seeds of the replay fuzz targets with the replay codec:
//   build/release/tests/kestrune_replay_seeds fuzz/seeds
// replay_container_fuzz: replay files of raw, written and zstd chunks.
// replay_delta_fuzz: recorded frames cut as the target cuts its input (u32
// state size, u16 prediction length, u16 base length, prediction, base, payload).
// replay_state_fuzz: serialised states after a settings byte (entry count,
// bit 5 dequantise).
// replay_frames_fuzz: the frame area and geometry block of a short recording
// (u8 entry count, u32 geometry count, u32 frame-area length, area, block).
// replay_load_fuzz: a whole short replay of four cars on the load target's
// catalogue (replay_load_catalogue.h).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <vector>

#include "platform/binary_io.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_writer.h"
#include "replay/replay_recording.h"
#include "replay/file/replay_state_format.h"
#include "replay/replay_file_builder.h"
#include "replay/replay_load_catalogue.h"
#include "replay/replay_state_builder.h"

namespace fs = std::filesystem;

namespace {

void Save(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::printf("%s: %zu bytes\n", file.string().c_str(), bytes.size());
}

// A frame encoded against its base (which also stands for the prediction), or
// a keyframe when there is no base.
std::vector<uint8_t> DeltaSeed(const kstest::ReplayTestState& state, const kstest::ReplayTestState* base)
{
    const std::vector<uint8_t> refs = base ? base->bytes : std::vector<uint8_t>();
    const std::vector<ReplaySegment> baseSegments = base ? base->segments : std::vector<ReplaySegment>();
    const std::vector<uint8_t> payload = EncodeReplayDelta(state.bytes, state.segments, refs, baseSegments, refs);
    ks::ByteWriter seed;
    seed.U32(uint32_t(state.bytes.size()));
    seed.U16(uint16_t(refs.size()));
    seed.U16(uint16_t(refs.size()));
    seed.Bytes(refs.data(), refs.size());
    seed.Bytes(refs.data(), refs.size());
    seed.Bytes(payload.data(), payload.size());
    return seed.bytes;
}

std::vector<uint8_t> StateSeed(ReplayState state, uint8_t settings)
{
    QuantizeReplayState(state, true);
    std::vector<uint8_t> seed = {settings};
    const std::vector<uint8_t> bytes = SerializeReplayState(state);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

// Frames of a short recording of the synthetic race, encoded as the writer
// thread encodes them, with the geometry of their skid marks.
std::vector<uint8_t> FramesSeed(uint32_t frames)
{
    ClearReplayGeometry();
    ReplaySampleEncoder encoder;
    encoder.entryCount = 4;
    std::vector<uint8_t> area;
    for (ReplayState& state : kstest::MakeRecordingSamples(frames, 4, 31)) EncodeReplaySample(encoder, state, area);
    std::ostringstream block;
    WriteReplayGeometryBlock(block);
    ks::ByteWriter seed;
    seed.U8(4);
    seed.U32(uint32_t(GetReplayGeometry().size()));
    seed.U32(uint32_t(area.size()));
    seed.Bytes(area.data(), area.size());
    seed.Text(block.str());
    ClearReplayGeometry();
    return seed.bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrune_replay_seeds <fuzz seeds folder>\n");
        return 2;
    }
    using kstest::ChunkForm;
    const fs::path root = argv[1];
    const auto states = kstest::MakeReplayTestStates(50, 4, 21);
    const std::vector<uint8_t> stream = kstest::MakeReplayFrameStream(states);
    const std::vector<uint8_t> geometry = kstest::NoiseBytes(64, 22);
    const fs::path container = root / "replay_container_fuzz";
    Save(container / "written-chunk.ktr",
         kstest::BuildReplayFile(stream, 50, kstest::PlanChunks(stream.size(), ChunkForm::Writer), geometry).bytes);
    Save(container / "mixed-chunks.ktr",
         kstest::BuildReplayFile(stream, 50,
                                 {{2000, ChunkForm::Zstd}, {700, ChunkForm::Raw}, {stream.size() - 2700, ChunkForm::Zstd}},
                                 geometry)
             .bytes);
    const std::vector<uint8_t> first(stream.begin(), stream.begin() + 400);
    Save(container / "raw-chunks.ktr",
         kstest::BuildReplayFile(first, 1, {{150, ChunkForm::Raw}, {250, ChunkForm::Raw}}, {}).bytes);

    const fs::path delta = root / "replay_delta_fuzz";
    Save(delta / "keyframe.bin", DeltaSeed(states[0], nullptr));
    Save(delta / "delta.bin", DeltaSeed(states[1], &states[0]));
    Save(delta / "copies.bin", DeltaSeed(states[20], &states[20]));

    const fs::path state = root / "replay_state_fuzz";
    std::mt19937 random(117);
    kstest::ReplayStateShape small;
    small.cars = 3;
    small.particles = 6;
    small.trails = 2;
    small.skidRefs = 4;
    small.usedLights = 4;
    Save(state / "race.bin", StateSeed(kstest::MakeRandomReplayState(random, small, 4000), 3));
    Save(root / "replay_frames_fuzz" / "recording.bin", FramesSeed(5));
    Save(state / "race-dequantised.bin", StateSeed(kstest::MakeRandomReplayState(random, small, 4125), 3 | 32));
    Save(root / "replay_load_fuzz" / "race.ktr",
         kstest::RecordReplay(kstest::MakeRecordingSamples(4, 4, 41), kstest::MakeReplayLoadHeader(4)).file);
    return 0;
}
