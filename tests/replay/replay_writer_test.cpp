// The writer thread: samples in, a replay file out that reads back as the
// samples; particle refreshes; stopping with samples queued; a failing output.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <thread>

#include "replay/file/replay_compression.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"
#include "replay/file/replay_stream.h"
#include "replay/file/replay_folder.h"
#include "replay/file/replay_writer.h"
#include "replay/replay_recording.h"
#include "replay/replay_sounds.h"
#include "replay/replay_state_builder.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the writer thread against real and failing outputs and judges it by what can be decoded
// afterwards. Samples are queued, the thread encodes them into chunks, and ReadBack decodes the
// assembled file for comparison with the originals. Some tests go through kstest::RecordReplay,
// while others start, feed, stop and drain the writer themselves to control the order. The writer,
// the geometry and the failure flag are shared by the whole process, so TearDown stops the thread
// before it clears the rest.
class ReplayWriter : public ::testing::Test {
protected:
    void TearDown() override
    {
        StopReplayWriter();
        ClearReplayGeometry();
        gReplayRecordingFailed.exchange(false);
    }

    // Opens the file as the viewer does and reads every frame.
    std::vector<ReplayState> ReadBack(const Bytes& file, uint32_t frames)
    {
        const std::filesystem::path path = dir_ / "recorded.ktr";
        {
            // The inner scope closes the file, and so flushes it, before the stream below opens
            // it.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        ReplayStream stream(path);
        Bytes headerBytes(REPLAY_HEADER_SIZE);
        stream.read(reinterpret_cast<char*>(headerBytes.data()), std::streamsize(headerBytes.size()));
        ks::ByteReader in(headerBytes);
        const ReplayHeader header = ReadReplayHeader(in);
        ReplayDecodeContext context;
        InitReplayDecodeContext(context);
        std::vector<ReplayState> states(frames);
        // Frames are read in file order through one context, so what decoding keeps there carries
        // on from frame to frame.
        for (ReplayState& s : states) ReadReplayFrameState(s, stream, header, context);
        // After the last frame the position must be exactly the end of the chunk area, which
        // catches a decoder that reads too little or too much.
        EXPECT_EQ(uint64_t(std::streamoff(stream.tellg())), header.chunkAreaEnd);
        return states;
    }

    // The state as a file stores it, without what the writer adds or the
    // geometry carries: the refresh map and the skid marks.
    static Bytes Comparable(ReplayState s)
    {
        // The state is taken by value, so clearing it here leaves the caller's marks intact for
        // their own comparison.
        std::memset(s.particleRefresh, 0, sizeof s.particleRefresh);
        s.skidMarks.clear();
        s.skidRefs.clear();
        // Both sides of a comparison pass through the same rounding, so precision that the file
        // does not keep is not reported as a difference.
        QuantizeReplayState(s, true);
        return SerializeReplayState(s);
    }

    // Must be declared before cwd_, which is built from its path. Members are destroyed in
    // reverse, so cwd_ goes first.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(ReplayWriter, RecordedSamplesReadBackAsTheyWere)
{
    const std::vector<ReplayState> samples = kstest::MakeRecordingSamples(300, 6, 1);
    const kstest::Recording recording = kstest::RecordReplay(samples, 6);
    ASSERT_FALSE(recording.failed);
    const std::vector<ReplayState> read = ReadBack(recording.file, 300);
    for (size_t k = 0; k < samples.size(); k++) {
        ASSERT_EQ(Comparable(read[k]), Comparable(samples[k])) << "frame " << k;
        const auto &marks = samples[k].skidMarks, &back = read[k].skidMarks;
        ASSERT_EQ(back.size(), marks.size());
        for (size_t m = 0; m < marks.size(); m++) {
            // Corners may differ by up to 1/64, but intensity and w must come back exactly.
            for (int c = 0; c < 4; c++)
                for (int a = 0; a < 3; a++) EXPECT_NEAR(back[m].corners[c][a], marks[m].corners[c][a], 1.0 / 64);
            EXPECT_EQ(std::memcmp(back[m].intensity, marks[m].intensity, sizeof marks[m].intensity), 0);
            EXPECT_EQ(back[m].w, marks[m].w);
        }
    }
    EXPECT_EQ(GetReplayGeometry().size(), 300u);   // one record per mark laid
    // Any value of the variable, even an empty one, means that no compressor is expected.
    EXPECT_EQ(HasReplayCompressor(), std::getenv("KESTRUNE_TEST_NO_COMPRESSION") == nullptr);
}

TEST_F(ReplayWriter, LastingParticlesAreRewrittenEveryEighthFrame)
{
    std::mt19937 random(2);
    kstest::ReplayStateShape shape;
    // No random particles, so the two added below are the only ones and keep indexes 0 and 1.
    shape.particles = 0;
    shape.skidRefs = 0;   // the writer makes the references from the marks
    shape.escapes = false;
    std::vector<ReplayState> samples;
    for (uint32_t k = 0; k < 20; k++) {
        ReplayState s = kstest::MakeRandomReplayState(random, shape, k * 125);
        std::memset(s.particleRefresh, 0, sizeof s.particleRefresh);   // as captured
        for (int32_t slot : {5, 9}) {
            ReplayParticleRecord p{};
            p.slot = slot;
            p.trail = -1;
            p.position[0] = float(k);   // moves every frame
            s.particles.push_back(p);
        }
        // A new generation means another particle has taken the slot, so it must be written at
        // once and not wait for frame 8.
        s.particleGenerations = {1, k < 3 ? 1u : 2u};   // slot 9 reborn in frame 3
        samples.push_back(std::move(s));
    }
    const kstest::Recording recording = kstest::RecordReplay(samples, 4);
    ASSERT_FALSE(recording.failed);
    const std::vector<ReplayState> read = ReadBack(recording.file, 20);
    for (uint32_t k = 0; k < 20; k++) {
        // One bit per slot: slot 9 is bit 1 of byte 1.
        auto fresh = [&](int slot) { return (read[k].particleRefresh[slot / 8] >> (slot % 8) & 1) != 0; };
        EXPECT_EQ(fresh(5), k % 8 == 0) << k;
        EXPECT_EQ(fresh(9), k % 8 == 0 || k == 3) << k;
        // Between refreshes the position stays at the last one written, although the sample moved:
        // frame 13 reads 13 / 8 * 8 = 8.
        EXPECT_EQ(read[k].particles[0].position[0], float(k / 8 * 8)) << k;
        // Slot 9 reads 0 in frames 0 to 2 and 3 from its rebirth to frame 7, then joins the frames
        // divisible by eight again. The rebirth does not shift that schedule.
        EXPECT_EQ(read[k].particles[1].position[0], float(k < 3 ? 0 : k < 8 ? 3 : k / 8 * 8)) << k;
    }
}

TEST_F(ReplayWriter, StoppingWritesEveryQueuedSample)
{
    ClearReplayGeometry();
    std::vector<ReplayState> samples = kstest::MakeRecordingSamples(3, 2, 3);
    // Copied first, because queueing moves the samples away.
    const std::vector<ReplayState> kept = samples;
    const ReplayHeader header = kstest::MakeRecordingHeader(2);
    std::ostringstream chunks;
    StartReplayWriter(chunks, header);
    for (ReplayState& s : samples) QueueReplaySample(std::move(s));
    StopReplayWriter();   // at once: the thread has all three still to do
    EXPECT_FALSE(IsReplayWriterRunning());
    uint64_t expanded = 0;
    // Draining reports whether the writing succeeded and supplies the expanded size that the
    // assembled file needs.
    ASSERT_TRUE(DrainReplayWriter(expanded));
    const std::vector<ReplayState> read =
        ReadBack(kstest::AssembleReplayFile(header, chunks.str(), expanded, 3, 250), 3);
    for (size_t k = 0; k < 3; k++) EXPECT_EQ(Comparable(read[k]), Comparable(kept[k])) << k;
}

// An output that takes a number of bytes and fails after them, counting the
// writes tried once it failed.
class FailingOutput : public std::streambuf {
public:
    explicit FailingOutput(size_t limit) : limit_(limit) {}
    // Atomic because the writer thread changes it while the test thread may read it.
    std::atomic<int> writesAfterFailure{0};
    std::atomic<bool> failed{false};

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        if (failed) {
            writesAfterFailure++;
            return 0;
        }
        // A write that would pass the limit is refused whole, not cut short. It sets the flag but
        // is not counted; only later attempts are.
        if (written_ + size_t(n) > limit_) {
            failed = true;
            return 0;
        }
        written_ += size_t(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        // Single characters take the same path, so they count toward the limit and the failure
        // too.
        char ch = char(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    size_t limit_;
    size_t written_ = 0;
};

TEST_F(ReplayWriter, AFailingOutputEndsTheRecordingAndNothingLaterIsWritten)
{
    ClearReplayGeometry();
    gReplayRecordingFailed.exchange(false);
    FailingOutput failing(100);
    std::ostream output(&failing);
    StartReplayWriter(output, kstest::MakeRecordingHeader(4));
    // Samples big enough that the first one fills a chunk.
    std::mt19937 random(4);
    kstest::ReplayStateShape big;
    big.stars = 30000;
    big.skidRefs = 0;
    // The queue is bounded, so each sample waits until the writer thread has made room.
    for (int i = 0; i < 2; i++) {
        while (IsReplayQueueFull()) std::this_thread::yield();
        QueueReplaySample(kstest::MakeRandomReplayState(random, big, uint32_t(i) * 125));
    }
    // The failure happens on the writer thread. The test waits for it at 1 ms a turn, at most
    // 20000 turns, and then fails instead of hanging.
    for (int spins = 0; !IsReplayWriterFailed() && spins < 20000; spins++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(IsReplayWriterFailed());
    for (int i = 0; i < 3; i++) QueueReplaySample(kstest::MakeRandomReplayState(random, big, 1000));
    uint64_t expanded = 0;
    EXPECT_FALSE(DrainReplayWriter(expanded));   // returns: the queue was emptied
    EXPECT_FALSE(IsReplayQueueFull());
    StopReplayWriter();
    // Zero means that not one more write was tried after the refused one.
    EXPECT_EQ(failing.writesAfterFailure.load(), 0);
    // Five samples were queued in all, but the bound leaves room only for the first two.
    EXPECT_LE(expanded, 2 * 1200000u);   // the later samples were not encoded
}

} // namespace
