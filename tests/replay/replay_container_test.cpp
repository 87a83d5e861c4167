// Replay files: the header, chunk compression and writing, and the checks and
// expansion of ReplayStream with its cache file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/binary_io.h"
#include "race/race_setup_image.h"
#include "race/session_state.h"
#include "replay/file/replay_chunks.h"
#include "replay/file/replay_compression.h"
#include "replay/file/replay_folder.h"
#include "replay/file/replay_hash.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_stream.h"
#include "replay/replay_file_builder.h"
#include "replay/replay_sounds.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Overwrites four bytes in place, low byte first, so a test can damage one field of a finished
// file without moving the rest. 17503 is 0x445F and goes in as 5F 44 00 00. The vector does not
// grow: offset + 4 must lie within it.
void PutU32(Bytes& bytes, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; i++) bytes[offset + i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const Bytes& bytes, size_t offset)
{
    // The reader is given exactly four bytes, so the offset has to leave that many in the vector.
    // It reads low byte first, the order PutU32 writes.
    ks::ByteReader in(bytes.data() + offset, 4);
    return in.U32();
}
// Two 32-bit halves, low word first. Working byte by byte lets it reach fields at offsets that are
// no multiple of 8, such as 17484.
void PutU64(Bytes& bytes, size_t offset, uint64_t v)
{
    PutU32(bytes, offset, uint32_t(v));
    PutU32(bytes, offset + 4, uint32_t(v >> 32));
}

Bytes Zstd(const Bytes& raw)
{
    // The bound is the largest size zstd can need for this input, so the call has room even when
    // the data does not shrink. The second resize trims the buffer to the length really written.
    Bytes out(ZSTD_compressBound(raw.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3));
    return out;
}

// Bytes zstd shrinks well.
Bytes Compressible(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    // Each value fills 16 bytes and the pattern starts over after 64 values, that is every 1024
    // bytes. With seed 1, bytes 0 to 15 are 1 and bytes 16 to 31 are 2. Different seeds shift the
    // pattern, which gives inputs that compress alike but hash differently.
    for (size_t i = 0; i < size; i++) bytes[i] = uint8_t((i / 16 + seed) & 0x3F);
    return bytes;
}

// One chunk as its header and stored bytes, with the raw bytes' hash.
Bytes Chunk(const Bytes& stored, uint32_t rawSize, uint32_t rawHash)
{
    ks::ByteWriter out;
    // The stored hash is worked out here and so matches the stored bytes, while the raw size and
    // raw hash are taken from the caller unchecked. A test can thus build a chunk that passes the
    // payload check and fails a later one. The fields lie at offsets 0, 4, 8 and 12 in the order
    // given.
    WriteReplayChunkHeader({uint32_t(stored.size()), rawSize, rawHash, HashBytesFnv1a(stored)}, out);
    out.Bytes(stored.data(), stored.size());
    return out.bytes;
}
// Equal stored and raw sizes are what marks a chunk as uncompressed, and both hashes then cover
// the same bytes.
Bytes RawChunk(const Bytes& raw) { return Chunk(raw, uint32_t(raw.size()), HashBytesFnv1a(raw)); }

// A replay file put together from chunk bytes, its header fields as given.
Bytes ReplayFile(uint32_t frames, uint64_t expandedSize, const std::vector<Bytes>& chunks, const Bytes& geometry)
{
    // The frame count and expanded size go in as given, even when they disagree with the chunks.
    // Only the end of the chunk area is computed, and the geometry starts right there: one raw
    // chunk of 32 bytes ends at 17504 + 16 + 32 = 17552.
    ReplayHeader header;
    InitReplayHeader(header);
    header.frameCount = frames;
    header.expandedSize = expandedSize;
    header.chunkAreaEnd = REPLAY_HEADER_SIZE;
    for (const Bytes& c : chunks) header.chunkAreaEnd += c.size();
    ks::ByteWriter out;
    WriteReplayHeader(header, out);
    for (const Bytes& c : chunks) out.Bytes(c.data(), c.size());
    out.Bytes(geometry.data(), geometry.size());
    return out.bytes;
}

// The probe is replaced by a plain function that can carry no state of its own, so the value it
// reports is kept here and set by the test before opening a file.
uint64_t sFreeSpace = 0;
uint64_t InjectedFreeSpace(const fs::path&) { return sFreeSpace; }

// Writes beyond `limit` bytes fail (EFBIG) while the object lives.
class ScopedFileSizeLimit {
public:
    // By default SIGXFSZ ends the process, so it is ignored before the limit drops; the write then
    // returns an error instead. Only the soft limit is lowered. The hard limit stays as it was,
    // which lets the destructor raise the soft one again without privileges.
    explicit ScopedFileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit next = {limit, previous_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &next);
    }
    ~ScopedFileSizeLimit()
    {
        // Undone in reverse: the limit goes back up first, so no write can hit the lowered limit
        // while the default signal action is in force.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    // Holds both the soft and the hard limit found at construction.
    rlimit previous_{};
    void (*oldHandler_)(int) = nullptr;
};

// Gives each test a 30-frame stream, 40 bytes of geometry and an empty scratch folder as working
// directory. The replay cache is opened by the relative path "cache", so it lands in that folder
// and the leftover count sees just this test's files.
class ReplayContainer : public testing::Test {
protected:
    void SetUp() override
    {
        states_ = kstest::MakeReplayTestStates(30, 4, 7);
        stream_ = kstest::MakeReplayFrameStream(states_);
        geometry_ = kstest::NoiseBytes(40, 9);
    }
    // The probe is a global that outlives the test. Resetting it here also covers a test that
    // stops early on a failed ASSERT, which would otherwise leave the injected value to the tests
    // after it.
    void TearDown() override { gReplayCacheFreeSpace = QueryFreeSpace; }

    // The sample file: a zstd chunk, a raw one, a zstd one.
    kstest::BuiltReplay Sample() const
    {
        using kstest::ChunkForm;
        // The planned raw sizes add up to the whole stream: 1000, then 500, then the rest. The
        // stream has to be longer than 1500 bytes, since the subtraction is unsigned and would
        // wrap.
        return kstest::BuildReplayFile(
            stream_, 30, {{1000, ChunkForm::Zstd}, {500, ChunkForm::Raw}, {stream_.size() - 1500, ChunkForm::Zstd}},
            geometry_);
    }

    std::string Write(const Bytes& bytes, const char* name = "test.ktr") const
    {
        // The view carries an explicit length because replay bytes contain zeros. Without another
        // name a call replaces the previous test.ktr.
        return dir_.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())).string();
    }

    // The message the file fails with, "" when it opens; either way no cache file may stay.
    std::string OpenError(const Bytes& bytes)
    {
        const std::string path = Write(bytes);
        std::string message;
        try {
            // The stream ends with the try block, so on success its destructor has removed the
            // cache file before the count below. When the constructor throws, no destructor of
            // ReplayStream runs, and the constructor itself must have cleaned up.
            ReplayStream stream(path);
            EXPECT_TRUE(stream.is_open());
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_EQ(ExpandedFilesLeft(), 0) << "after: " << (message.empty() ? "opened" : message);
        return message;
    }

    int ExpandedFilesLeft() const
    {
        int count = 0;
        // A file refused early may never get as far as making the folder, and iterating a missing
        // folder would throw.
        if (!fs::exists("cache")) return 0;
        for (const auto& e : fs::directory_iterator("cache"))
            if (e.path().filename().string().rfind("replay-expanded-", 0) == 0) count++;
        return count;
    }

    static Bytes ReadAll(std::istream& in)
    {
        std::ostringstream all;
        // Inserting the stream buffer copies from the current read position to the end, with zeros
        // and line ends untouched.
        all << in.rdbuf();
        const std::string s = all.str();
        return Bytes(s.begin(), s.end());
    }

    kstest::ScratchDir dir_;
    // Has to stay below dir_: it is initialised from that folder's path, and as the later member
    // it is destroyed first, while the folder object still exists.
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    std::vector<kstest::ReplayTestState> states_;
    Bytes stream_, geometry_;
};

TEST_F(ReplayContainer, HeaderIsWrittenFieldByField)
{
    ReplayHeader header;
    // The junk shows that InitReplayHeader sets the whole header: a byte it skipped would be
    // written out as 0xCC and differ from the expected zeros below.
    std::memset(&header, 0xCC, sizeof header);
    InitReplayHeader(header);
    header.frameCount = 7;
    header.durationMs = 750;
    header.rulesValue = 2;
    // Slot 29 is the last car path. The paths take 260 bytes each, so it starts at 1884 + 29 * 260
    // = 9424, and the skin paths follow at 1884 + 30 * 260 = 9684. A wrong slot size or count
    // would show in both checks.
    std::strcpy(header.carPaths[29], "cars/car07");
    std::strcpy(header.skinPaths[0], "cars/car07/skin1.bmp");
    // Eight different byte values, so that a swapped byte or swapped word cannot go unnoticed.
    header.chunkAreaEnd = 0x0102030405060708ull;
    header.geometryCount = 1000000;
    header.expandedSize = 0x1112131415161718ull;
    RACE_SETUP setup{};
    setup.gameMode = GAME_MODE_SINGLE_RACE;
    setup.laps = 3;
    setup.entryCount = 1;
    setup.humanCount = 1;
    std::strcpy(setup.levelFolder, "D:\\levels\\track_00");
    setup.entries[0].kind = GRID_KIND_HUMAN;
    setup.entries[0].controlSource = CONTROL_SOURCE_LOCAL;
    std::strcpy(setup.entries[0].name, "Ann");
    SetReplayHeaderSetup(header, setup);

    ks::ByteWriter out;
    WriteReplayHeader(header, out);
    const Bytes& b = out.bytes;
    ASSERT_EQ(b.size(), REPLAY_HEADER_SIZE);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "KTREPLAY");
    EXPECT_EQ(GetU32(b, 8), 11u);
    EXPECT_EQ(GetU32(b, 12), 17504u);
    EXPECT_EQ(GetU32(b, 16), 7u);
    EXPECT_EQ(GetU32(b, 20), 750u);
    ks::ByteWriter image;
    WriteRaceSetup(setup, image);
    // The setup is stored from offset 24 in the same form WriteRaceSetup gives it, so the expected
    // bytes come from that writer and not from a table here.
    EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), b.begin() + 24));
    EXPECT_EQ(GetU32(b, 1880), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1884 + 29 * 260])), "cars/car07");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[9684])), "cars/car07/skin1.bmp");
    EXPECT_EQ(GetU32(b, 17484), 0x05060708u);   // the unaligned u64, low word first
    EXPECT_EQ(GetU32(b, 17488), 0x01020304u);
    EXPECT_EQ(GetU32(b, 17492), 1000000u);
    EXPECT_EQ(GetU32(b, 17496), 0x15161718u);
    EXPECT_EQ(GetU32(b, 17500), 0x11121314u);

    // Reading must use up exactly the header's bytes. The result is then written again and
    // compared as bytes, because comparing the structs directly would also compare any padding.
    ks::ByteReader in(b);
    const ReplayHeader back = ReadReplayHeader(in);
    EXPECT_TRUE(in.ok && in.AtEnd());
    ks::ByteWriter again;
    WriteReplayHeader(back, again);
    EXPECT_EQ(again.bytes, b);
    const RACE_SETUP read = GetReplayHeaderSetup(back, 8);
    EXPECT_EQ(read.laps, 3);
    EXPECT_STREQ(read.entries[0].name, "Ann");

    // A fresh header: the three fixed fields and zeros.
    ReplayHeader fresh;
    std::memset(&fresh, 0xCC, sizeof fresh);
    InitReplayHeader(fresh);
    ks::ByteWriter freshBytes;
    WriteReplayHeader(fresh, freshBytes);
    Bytes zeros(REPLAY_HEADER_SIZE, 0);
    std::memcpy(zeros.data(), "KTREPLAY", 8);
    PutU32(zeros, 8, 11);
    PutU32(zeros, 12, 17504);
    EXPECT_EQ(freshBytes.bytes, zeros);
}

TEST_F(ReplayContainer, Fnv1aOfKnownBytes)
{
    const auto hash = [](std::string_view s) {
        return HashBytesFnv1a({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
    };
    // Empty input leaves the 32-bit starting value untouched. For "a" the byte is XORed in first
    // and the product taken after; the other order, plain FNV-1, gives a different value.
    EXPECT_EQ(hash(""), 0x811C9DC5u);
    EXPECT_EQ(hash("a"), 0xE40C292Cu);
    EXPECT_EQ(hash("foobar"), 0xBF9CF968u);
}

TEST_F(ReplayContainer, ChunksStoreTheSmallerForm)
{
    // Without a compressor CompressChunk hands the input back, and the size check below could not
    // hold.
    if (!HasReplayCompressor()) GTEST_SKIP() << "compression is switched off in this process";
    const Bytes raw = Compressible(REPLAY_CHUNK_RAW_LIMIT, 1);
    const Bytes stored = CompressChunk(raw);
    ASSERT_LT(stored.size(), raw.size() / 8);
    EXPECT_EQ(ZSTD_findFrameCompressedSize(stored.data(), stored.size()), stored.size());   // one frame
    Bytes back(raw.size());
    ASSERT_TRUE(DecompressChunk(stored, back));
    EXPECT_EQ(back, raw);
    // The size of the output buffer is the raw size the chunk claims. Decompression must fill it
    // exactly, so one byte too few is a failure and not a cut-off result.
    Bytes wrongSize(raw.size() - 1);
    EXPECT_FALSE(DecompressChunk(stored, wrongSize));

    // No gain, or a single byte: stored raw.
    const Bytes noise = kstest::NoiseBytes(4096, 5);
    // Getting the input back unchanged is how a raw chunk arises: the equal sizes tell the reader
    // not to decompress it.
    EXPECT_EQ(CompressChunk(noise), noise);
    EXPECT_EQ(CompressChunk(Bytes{42}), Bytes{42});
}

TEST_F(ReplayContainer, WriteReplayChunkTakesTheFrontOfThePendingBytes)
{
    Bytes pending = Compressible(3000, 2);
    const Bytes raw(pending.begin(), pending.begin() + 2000);
    const Bytes rest(pending.begin() + 2000, pending.end());
    std::ostringstream file;
    WriteReplayChunk(pending, 2000, file);
    EXPECT_EQ(pending, rest);
    const std::string s = file.str();
    const Bytes written(s.begin(), s.end());
    // Fatal on purpose, since the slice below starts at the header's size and would run past a
    // shorter vector.
    ASSERT_GE(written.size(), REPLAY_CHUNK_HEADER_SIZE);
    ks::ByteReader in(written);
    const ReplayChunkHeader header = ReadReplayChunkHeader(in);
    const Bytes stored(written.begin() + REPLAY_CHUNK_HEADER_SIZE, written.end());
    EXPECT_EQ(header.storedSize, stored.size());
    EXPECT_EQ(header.rawSize, 2000u);
    EXPECT_EQ(header.rawHash, HashBytesFnv1a(raw));
    EXPECT_EQ(header.storedHash, HashBytesFnv1a(stored));
    // Compared with a fresh call instead of fixed bytes, so the check holds with compression
    // switched on or off.
    EXPECT_EQ(stored, CompressChunk(raw));

    // A file that takes nothing: the message, and the pending bytes kept.
    std::ofstream closed;
    // A stream that was never opened fails on the first write. The pending bytes may be dropped
    // only after the write succeeded, otherwise a failure would lose recorded data.
    try {
        WriteReplayChunk(pending, 1000, closed);
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Replay chunk write failed");
    }
    EXPECT_EQ(pending, rest);
}

TEST_F(ReplayContainer, RawAndCompressedChunksExpandToTheFrameStream)
{
    using kstest::ChunkForm;
    // A stream longer than two full chunks, so chunks of exactly 524,288 raw bytes take part.
    Bytes stream = kstest::NoiseBytes(REPLAY_CHUNK_RAW_LIMIT, 11);
    // The extra 4000 bytes become a chunk of their own, so the plan's borders fall at 524,288,
    // 1,048,576 and 1,052,576, with the real frame stream after them.
    const Bytes compressible = Compressible(REPLAY_CHUNK_RAW_LIMIT + 4000, 3);
    stream.insert(stream.end(), compressible.begin(), compressible.end());
    stream.insert(stream.end(), stream_.begin(), stream_.end());
    std::vector<kstest::ReplayChunkPlan> plan = {
        {REPLAY_CHUNK_RAW_LIMIT, ChunkForm::Writer},   // noise: stored raw
        {REPLAY_CHUNK_RAW_LIMIT, ChunkForm::Zstd},
        {4000, ChunkForm::Raw},
        {stream_.size(), ChunkForm::Writer},
    };
    // The stream starts with noise, so 100 is no true frame count. It only has to keep the
    // expanded size within the header's limits, as opening checks sizes and hashes but does not
    // decode frames.
    const kstest::BuiltReplay replay = kstest::BuildReplayFile(stream, 100, plan, geometry_);
    const std::string path = Write(replay.bytes);
    ReplayStream opened(path);
    ASSERT_TRUE(opened.is_open());
    // The stream is handed over at its start, so a caller can read the header first.
    EXPECT_EQ(opened.tellg(), 0);
    EXPECT_EQ(ReadAll(opened), kstest::ExpectedExpansion(replay, stream, geometry_));
    // Chunk headers are not part of the expansion: it is the file header, the joined raw bytes and
    // the geometry.
    EXPECT_EQ(fs::file_size(opened.expandedPath), REPLAY_HEADER_SIZE + stream.size() + geometry_.size());
}

TEST_F(ReplayContainer, EdgeCasesOfTheFile)
{
    const kstest::BuiltReplay sample = Sample();
    const Bytes& good = sample.bytes;
    // These offsets point at chunk headers. In the edits below +4 is the raw size, +8 the raw
    // hash, +12 the stored hash and +16 the first stored byte.
    const size_t zstdChunk = sample.chunkOffsets[0], rawChunk = sample.chunkOffsets[1],
                 lastChunk = sample.chunkOffsets[2];
    const Bytes frame31(31, 5), frame32(32, 5);
    const Bytes half1 = Compressible(3000, 4), half2 = Compressible(3000, 5);
    Bytes both = half1;
    both.insert(both.end(), half2.begin(), half2.end());
    Bytes twoFrames = Zstd(half1);
    const Bytes second = Zstd(half2);
    twoFrames.insert(twoFrames.end(), second.begin(), second.end());
    // Raw bytes that are a zstd frame themselves: a chunk of S = R must not be expanded.
    const Bytes frameAsRaw = Zstd(Compressible(20000, 6));

    // Each edit works on its own copy of the sample, so a case differs from a good file only in
    // what its change does.
    const auto edit = [&](std::function<void(Bytes&)> change) {
        Bytes b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        const char* message;   // "" opens
    };
    // The messages also pin the order of the checks. A flipped byte in a compressed chunk reports
    // the payload, so the stored hash is tested before decompression; the 100 bytes that are no
    // zstd frame carry a wrong raw hash too, yet report compression, so the raw hash comes last.
    // The missing chunk leaves 1500 raw bytes where the header promises the full stream, which
    // shows only after the chunks present have passed.
    const Case cases[] = {
        {"the sample", good, ""},
        {"only KTREPLAY", Bytes{'K', 'T', 'R', 'E', 'P', 'L', 'A', 'Y'}, "Unsupported or damaged replay"},
        {"empty", Bytes{}, "Unsupported or damaged replay"},
        {"header a byte short", Bytes(good.begin(), good.begin() + REPLAY_HEADER_SIZE - 1),
         "Unsupported or damaged replay"},
        {"magic", edit([](Bytes& b) { b[7] = 'X'; }), "Unsupported or damaged replay"},
        {"version 10", edit([](Bytes& b) { PutU32(b, 8, 10); }), "Unsupported or damaged replay"},
        {"header size", edit([](Bytes& b) { PutU32(b, 12, 17503); }), "Unsupported or damaged replay"},
        {"no frames", edit([](Bytes& b) { PutU32(b, 16, 0); }), "Unsupported or damaged replay"},
        {"2,000,001 frames", edit([](Bytes& b) { PutU32(b, 16, 2000001); }), "Unsupported or damaged replay"},
        {"expanded size above frames x 12,582,944", edit([](Bytes& b) { PutU64(b, 17496, 30ull * 12582944 + 1); }),
         "Unsupported or damaged replay"},
        {"one frame of 31 bytes", ReplayFile(1, 31, {RawChunk(frame31)}, {}), "Unsupported or damaged replay"},
        {"one frame of 32 bytes", ReplayFile(1, 32, {RawChunk(frame32)}, {}), ""},
        {"chunk area ends inside the header", edit([](Bytes& b) { PutU64(b, 17484, 17503); }),
         "Invalid replay chunks"},
        {"chunk area ends past the file", edit([&](Bytes& b) { PutU64(b, 17484, good.size() + 1); }),
         "Invalid replay chunks"},
        {"stored size 0", edit([&](Bytes& b) { PutU32(b, rawChunk, 0); }), "Invalid replay chunk size"},
        {"stored above raw", edit([&](Bytes& b) { PutU32(b, zstdChunk + 4, GetU32(b, zstdChunk) - 1); }),
         "Invalid replay chunk size"},
        {"raw above 524,288", edit([&](Bytes& b) { PutU32(b, zstdChunk + 4, REPLAY_CHUNK_RAW_LIMIT + 1); }),
         "Invalid replay chunk size"},
        {"raw beyond the expanded size", edit([&](Bytes& b) { PutU64(b, 17496, stream_.size() - 1); }),
         "Invalid replay chunk size"},
        {"chunk crosses the chunk area's end",
         edit([&](Bytes& b) { PutU64(b, 17484, GetU32(b, 17484) - 1); }), "Invalid replay chunk size"},
        {"chunk header crosses the chunk area's end", edit([&](Bytes& b) { PutU64(b, 17484, 17504 + 8); }),
         "Invalid replay chunk size"},
        {"flipped stored byte of a compressed chunk", edit([&](Bytes& b) { b[zstdChunk + 16 + 20] ^= 0x10; }),
         "Damaged replay chunk payload"},
        {"flipped stored byte of a raw chunk", edit([&](Bytes& b) { b[rawChunk + 16] ^= 1; }),
         "Damaged replay chunk payload"},
        {"stored hash", edit([&](Bytes& b) { b[lastChunk + 12] ^= 1; }), "Damaged replay chunk payload"},
        {"raw hash", edit([&](Bytes& b) { b[lastChunk + 8] ^= 1; }), "Damaged replay chunk"},
        {"raw hash of a raw chunk", edit([&](Bytes& b) { b[rawChunk + 8] ^= 1; }), "Damaged replay chunk"},
        {"one chunk missing",
         ReplayFile(30, stream_.size(),
                    {Bytes(good.begin() + zstdChunk, good.begin() + rawChunk),
                     Bytes(good.begin() + rawChunk, good.begin() + lastChunk)},
                    geometry_),
         "Incomplete replay chunks"},
        {"stored bytes that are no zstd frame", ReplayFile(1, 3000, {Chunk(Bytes(100, 7), 3000, 0)}, {}),
         "Damaged replay chunk compression"},
        {"two zstd frames", ReplayFile(1, both.size(), {Chunk(twoFrames, both.size(), HashBytesFnv1a(both))}, {}),
         "Damaged replay chunk compression"},
        {"a frame one byte short of the raw size",
         ReplayFile(1, 3001, {Chunk(Zstd(half1), 3001, HashBytesFnv1a(half1))}, {}),
         "Damaged replay chunk compression"},
        {"a frame one byte over the raw size",
         ReplayFile(1, 2999, {Chunk(Zstd(half1), 2999, HashBytesFnv1a(half1))}, {}),
         "Damaged replay chunk compression"},
        {"stored = raw is taken raw", ReplayFile(1, frameAsRaw.size(), {RawChunk(frameAsRaw)}, geometry_), ""},
    };
    // A failed case does not stop the loop, and its label names it. OpenError also checks after
    // each case that no cache file stayed behind.
    for (const Case& c : cases) EXPECT_EQ(OpenError(c.file), c.message) << c.what;
}

TEST_F(ReplayContainer, StoredEqualsRawExpandsAsIs)
{
    const Bytes frameAsRaw = Zstd(Compressible(20000, 6));
    // One frame needs at least 32 expanded bytes; a shorter input would be refused by the header
    // check and never reach the chunk.
    ASSERT_GE(frameAsRaw.size(), 32u);
    const Bytes file = ReplayFile(1, frameAsRaw.size(), {RawChunk(frameAsRaw)}, geometry_);
    ReplayStream opened(Write(file));
    const Bytes expanded = ReadAll(opened);
    // Besides the comparison itself this guards the next line, which reads frameAsRaw.size() bytes
    // behind the header. Had the chunk been decompressed, 20000 bytes would stand here instead.
    ASSERT_EQ(expanded.size(), REPLAY_HEADER_SIZE + frameAsRaw.size() + geometry_.size());
    EXPECT_TRUE(std::equal(frameAsRaw.begin(), frameAsRaw.end(), expanded.begin() + REPLAY_HEADER_SIZE));
}

// The expanded file must fit into the cache folder's free space: a few
// compressed bytes claiming terabytes are refused before anything is written.
TEST_F(ReplayContainer, ExpansionNeedsTheFreeSpace)
{
    const kstest::BuiltReplay sample = Sample();
    // The need covers the whole cache file, with header and geometry. One byte less is refused,
    // and exactly this much is enough.
    const uint64_t need = REPLAY_HEADER_SIZE + stream_.size() + geometry_.size();
    gReplayCacheFreeSpace = InjectedFreeSpace;
    sFreeSpace = need - 1;
    EXPECT_EQ(OpenError(sample.bytes), "Could not expand replay (check free disk space)");
    sFreeSpace = need;
    EXPECT_EQ(OpenError(sample.bytes), "");

    // The real free space: 2,000,000 frames of the largest records (about 25 TB) in a file of 17.5 kB.
    gReplayCacheFreeSpace = QueryFreeSpace;
    // Frame count and expanded size sit right at their upper limits, 2,000,000 * 12,582,944 bytes,
    // so the header check lets them pass and the free space has to stop the file. It holds no
    // chunks; without that stop the error would be about incomplete chunks.
    const Bytes hostile = ReplayFile(REPLAY_FRAME_LIMIT, REPLAY_FRAME_LIMIT * REPLAY_FRAME_RECORD_MAX, {}, {});
    EXPECT_EQ(OpenError(hostile), "Could not expand replay (check free disk space)");
}

TEST_F(ReplayContainer, FailedWritesOfTheExpansion)
{
    const kstest::BuiltReplay sample = Sample();
    const std::string path = Write(sample.bytes);   // written before any limit
    fs::create_directories("cache");
    const auto error = [&](rlim_t limit) {
        // Declared outside the try block, so the limit covers the stream's construction and its
        // destruction, and is lifted before the caller compares the message.
        ScopedFileSizeLimit limited(limit);
        try {
            ReplayStream stream(path);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The limits fall in turn a byte short of the header, 1200 bytes into the frame stream (200
    // into the second chunk), and 10 bytes into the 40 of geometry, which has its own message. The
    // last equals the full size: a file may grow up to the limit itself.
    EXPECT_EQ(error(REPLAY_HEADER_SIZE - 1), "Could not expand replay (check free disk space)");
    EXPECT_EQ(error(REPLAY_HEADER_SIZE + 1200), "Could not expand replay (check free disk space)");
    EXPECT_EQ(error(REPLAY_HEADER_SIZE + stream_.size() + 10), "Could not expand replay geometry");
    EXPECT_EQ(error(REPLAY_HEADER_SIZE + stream_.size() + geometry_.size()), "");
    EXPECT_EQ(ExpandedFilesLeft(), 0);
}

TEST_F(ReplayContainer, CacheFolderThatCannotBeMadeThrowsItsError)
{
    const std::string path = Write(Sample().bytes);
    dir_.write("cache", "a file in the way");
    // The file system's own error must come through with its type, not turned into one of the
    // replay messages.
    EXPECT_THROW(ReplayStream stream(path), fs::filesystem_error);
}

TEST_F(ReplayContainer, CacheFilesAreNumberedOwnedAndDeleted)
{
    const std::string path = Write(Sample().bytes);
    const std::string prefix = "cache/replay-expanded-" + std::to_string(getpid()) + "-";
    // The counter is shared by the whole process and raised before use, so it is reset to make the
    // first file number 1 whatever tests ran earlier.
    gReplayExpandedFileCounter = 0;
    ReplayStream first(path);
    ReplayStream second(path);
    EXPECT_EQ(first.expandedPath, prefix + "1.tmp");
    EXPECT_EQ(second.expandedPath, prefix + "2.tmp");
    EXPECT_TRUE(fs::exists(first.expandedPath) && fs::exists(second.expandedPath));

    // Closing also deletes the file and clears the path. An empty path is the sign that a stream
    // owns no file.
    CloseReplayStream(first);
    EXPECT_FALSE(first.is_open());
    EXPECT_TRUE(first.expandedPath.empty());
    EXPECT_FALSE(fs::exists(prefix + "1.tmp"));

    // Adopted: the global owns the file, the source nothing.
    AdoptReplayStream(second);
    EXPECT_TRUE(second.expandedPath.empty());
    EXPECT_FALSE(second.is_open());
    EXPECT_EQ(gReplayStream.expandedPath, prefix + "2.tmp");
    // Reading after the adoption shows that the open file moved along with its path, still
    // positioned at the start.
    const Bytes expected = kstest::ExpectedExpansion(Sample(), stream_, geometry_);
    EXPECT_EQ(ReadAll(gReplayStream), expected);
    {
        // At the closing brace the destructor of third runs with an empty path, so 3.tmp must
        // survive it and belong to the global alone.
        ReplayStream third(path);
        AdoptReplayStream(third);   // replaces the viewed replay: its file goes
    }
    EXPECT_FALSE(fs::exists(prefix + "2.tmp"));
    EXPECT_EQ(gReplayStream.expandedPath, prefix + "3.tmp");
    EXPECT_TRUE(fs::exists(prefix + "3.tmp"));
    // The global outlives the test and has no scope to close it, so it must be closed by hand
    // before the scratch folder goes.
    CloseReplayStream(gReplayStream);
    EXPECT_EQ(ExpandedFilesLeft(), 0);

    {
        ReplayStream scoped(path);
        // Numbers go on counting after files are deleted; a name is not handed out again. This
        // time the destructor alone removes the file.
        EXPECT_EQ(scoped.expandedPath, prefix + "4.tmp");
    }
    EXPECT_EQ(ExpandedFilesLeft(), 0);
}

// Run again in a process of its own with KESTRUNE_TEST_NO_COMPRESSION set
// (ReplaySwitches.NoCompression): raw chunks open, zstd chunks do not.
TEST_F(ReplayContainer, NoCompressionSwitchKeepsRawChunksOnly)
{
    // Only the variable's presence counts, so an empty value switches compression off as well.
    const bool off = std::getenv("KESTRUNE_TEST_NO_COMPRESSION") != nullptr;
    EXPECT_EQ(HasReplayCompressor(), !off);
    EXPECT_EQ(HasReplayDecompressor(), !off);
    const Bytes compressible = Compressible(5000, 8);
    // The sizes must be equal exactly when the switch is set: compressible data then stays as it
    // is, and shrinks otherwise.
    EXPECT_EQ(CompressChunk(compressible).size() == compressible.size(), off);

    using kstest::ChunkForm;
    // Chunks in the Writer form must open with or without the switch, while the sample's first
    // chunk is zstd by its plan and needs the decompressor.
    const kstest::BuiltReplay writer =
        kstest::BuildReplayFile(stream_, 30, kstest::PlanChunks(stream_.size(), ChunkForm::Writer), geometry_);
    EXPECT_EQ(OpenError(writer.bytes), "");
    EXPECT_EQ(OpenError(Sample().bytes), off ? "Damaged replay chunk compression" : "");
}

TEST(ReplayFolder, FolderAndWriterFlag)
{
    // Both flags are globals, so they are set explicitly before each check and left false for the
    // tests that follow.
    gReplayTestMode = false;
    EXPECT_EQ(GetReplayFolder(), "replays");
    gReplayTestMode = true;
    EXPECT_EQ(GetReplayFolder(), "build/test-replays");
    gReplayTestMode = false;
    gReplayRecordingFailed = true;
    EXPECT_TRUE(IsReplayWriterFailed());
    gReplayRecordingFailed = false;
    EXPECT_FALSE(IsReplayWriterFailed());
}

} // namespace

namespace {

// The kept seeds of replay_container_fuzz (kestrune_replay_seeds writes them) open.
TEST_F(ReplayContainer, FuzzSeedsOpen)
{
    // Counted because an empty seed folder would otherwise pass without testing anything.
    int seeds = 0;
    for (const auto& e : fs::directory_iterator(fs::path(KESTRUNE_SOURCE_DIR) / "fuzz/seeds/replay_container_fuzz")) {
        const std::string text = kstest::ReadWholeFile(e.path());
        // OpenError works on a copy in the scratch folder, so the seed files themselves are only
        // read.
        EXPECT_EQ(OpenError(Bytes(text.begin(), text.end())), "") << e.path();
        seeds++;
    }
    EXPECT_GE(seeds, 3);
}

} // namespace
