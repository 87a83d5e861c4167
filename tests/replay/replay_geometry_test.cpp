// The skid-mark geometry store: one record per distinct quad, the block after
// the chunk area, its reader's checks and the rebuilt skid marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/binary_io.h"
#include "replay/file/replay_compression.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_hash.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lays a flat quad, 2 wide in x and 3 deep in z, with (x, z) as its lowest corner. The centre is
// the midpoint of corners 0 and 2, the rule the rebuilt marks are checked against. Marks with
// equal corners but different w count as different quads.
ReplaySkidMark Mark(float x, float z, uint32_t intensity, uint32_t w = 7)
{
    ReplaySkidMark mark{};
    const float corners[4][3] = {{x, 0.5f, z}, {x + 2, 0.5f, z}, {x + 2, 0.5f, z + 3}, {x, 0.5f, z + 3}};
    std::memcpy(mark.corners, corners, sizeof corners);
    mark.centre[0] = x + 1;
    mark.centre[1] = 0.5f;
    mark.centre[2] = z + 1.5f;
    for (uint32_t& i : mark.intensity) i = intensity;
    mark.w = w;
    mark.x = 99;
    return mark;
}

// A stream holding a header's worth of filler and then the block, with the
// header that points at it.
struct BlockStream {
    std::string bytes;
    ReplayHeader header;
};

// The 100 filler bytes keep the block away from the header's end, so a reader has to follow
// chunkAreaEnd to find it. The count is passed separately so that a test can make it disagree with
// the block.
BlockStream WithBlock(const std::string& block, uint32_t count)
{
    BlockStream s;
    InitReplayHeader(s.header);
    s.bytes.assign(REPLAY_HEADER_SIZE + 100, 'h');
    s.header.chunkAreaEnd = s.bytes.size();
    s.header.geometryCount = count;
    s.bytes += block;
    return s;
}

// Writes whatever the shared store holds at that moment, so marks must be registered before the
// call.
std::string WrittenBlock()
{
    std::ostringstream out;
    WriteReplayGeometryBlock(out);
    return out.str();
}

// Returns the error text, or "(read)" when the block is accepted. Other exception types pass
// through and fail the test.
std::string ReadError(const BlockStream& s)
{
    std::istringstream in(s.bytes);
    try {
        ReadReplayGeometryBlock(in, s.header);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(read)";
}

// The geometry store outlives a single test. Clearing it on both sides makes record indices start
// at 0 in each one.
class ReplayGeometry : public ::testing::Test {
protected:
    void SetUp() override { ClearReplayGeometry(); }
    void TearDown() override { ClearReplayGeometry(); }
};

TEST_F(ReplayGeometry, NoSkidMarksMakeAnEmptyBlock)
{
    const std::string block = WrittenBlock();
    // The block header is five 32-bit words, and with no records nothing follows it. Its hash
    // words then hold 2166136261, the FNV-1a starting value, because no byte has been hashed.
    ASSERT_EQ(block.size(), 20u);
    ks::ByteReader in(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U32(), 2166136261u);
    EXPECT_EQ(in.U32(), 2166136261u);
    const BlockStream s = WithBlock(block, 0);
    std::istringstream stream(s.bytes);
    EXPECT_TRUE(ReadReplayGeometryBlock(stream, s.header).empty());
}

TEST_F(ReplayGeometry, MarksDifferingOnlyInIntensityShareARecord)
{
    ReplayState state;
    state.skidMarks = {Mark(10, 20, 200), Mark(10, 20, 50), Mark(12, 20, 200), Mark(10, 20, 200, 8)};
    RegisterReplayGeometry(state);
    ReplayState later;
    later.skidMarks = {Mark(12, 20, 10), Mark(30, 20, 10)};
    RegisterReplayGeometry(later);
    EXPECT_EQ(GetReplayGeometry().size(), 4u);
    ASSERT_EQ(state.skidRefs.size(), 4u);
    // The second mark differs from the first only in intensity and shares record 0, while w = 8
    // makes the last one a record of its own. In the later state x = 12 finds record 1 again and x
    // = 30 adds record 3, four in all.
    const uint32_t indices[] = {0, 0, 1, 2};
    for (int i = 0; i < 4; i++) EXPECT_EQ(state.skidRefs[size_t(i)].geometryIndex, indices[i]);
    EXPECT_EQ(state.skidRefs[1].intensity[2], 50u);
    EXPECT_EQ(later.skidRefs[0].geometryIndex, 1u);
    EXPECT_EQ(later.skidRefs[1].geometryIndex, 3u);
}

// States as the skid ring gives them: a window of marks sliding along, old
// ones dropped at the front, new ones at the end, some faded out (left out),
// one laid twice, and once the order reversed. Every reference names the
// record of the quad's first sighting, however the marks moved.
TEST_F(ReplayGeometry, SlidingMarksNameTheRecordOfTheirFirstSighting)
{
    // A plain model of the store: a number gets the next index when it is first met, in list
    // order, and keeps it for good.
    std::vector<int> firstSeen;   // mark number -> record index, -1 unseen
    uint32_t records = 0;
    for (int frame = 0; frame < 120; frame++) {
        std::vector<int> numbers;
        // The window is 60 numbers wide and moves on by 3 a frame. Frame 119 covers 357 to 416, so
        // by then the wrapped numbers have taken every value from 0 to 249, hence 250 records at
        // the end.
        for (int k = frame * 3; k < frame * 3 + 60; k++)
            if (frame % 2 == 0 || k % 7 != 3) numbers.push_back(k % 250);   // numbers wrap: old quads come back
        // Puts the same quad twice into one state, and both references must name one record.
        if (frame % 10 == 5) numbers.insert(numbers.begin() + 10, numbers[20]);
        if (frame == 77) std::reverse(numbers.begin(), numbers.end());
        ReplayState state;
        // x equals the number, so different numbers never make the same quad. The frame number as
        // intensity shows that each reference carries the current value and not that of the first
        // sighting.
        for (int n : numbers) state.skidMarks.push_back(Mark(float(n), float(n % 13), uint32_t(frame)));
        RegisterReplayGeometry(state);
        ASSERT_EQ(state.skidRefs.size(), numbers.size());
        for (size_t i = 0; i < numbers.size(); i++) {
            const int n = numbers[i];
            if (size_t(n) >= firstSeen.size()) firstSeen.resize(size_t(n) + 1, -1);
            if (firstSeen[size_t(n)] < 0) firstSeen[size_t(n)] = int(records++);
            ASSERT_EQ(state.skidRefs[i].geometryIndex, uint32_t(firstSeen[size_t(n)])) << frame << " " << i;
            EXPECT_EQ(state.skidRefs[i].intensity[0], uint32_t(frame));
        }
    }
    EXPECT_EQ(GetReplayGeometry().size(), records);
    EXPECT_EQ(records, 250u);
}

TEST_F(ReplayGeometry, BlockReadsBackAndRebuildsTheMarks)
{
    ReplayState state;
    for (int i = 0; i < 300; i++) state.skidMarks.push_back(Mark(100.0f + 1.3f * i, -40.0f + 0.7f * i, uint32_t(i)));
    RegisterReplayGeometry(state);
    const BlockStream s = WithBlock(WrittenBlock(), 300);
    std::istringstream in(s.bytes);
    // An arbitrary position away from the block, to show that the reader seeks by itself and then
    // returns.
    in.seekg(1234);
    const std::vector<ReplayGeometryRecord> records = ReadReplayGeometryBlock(in, s.header);
    EXPECT_EQ(in.tellg(), 1234);   // the position is kept
    ASSERT_EQ(records.size(), 300u);

    ReplayState read;
    read.skidRefs = state.skidRefs;
    RebuildReplaySkidMarks(read, records);
    ASSERT_EQ(read.skidMarks.size(), 300u);
    for (size_t i = 0; i < 300; i++) {
        const ReplaySkidMark &a = state.skidMarks[i], &b = read.skidMarks[i];
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 3; k++) EXPECT_NEAR(a.corners[c][k], b.corners[c][k], 1.0 / 64) << i;
        // The centre is worked out from the rebuilt corners, so it matches them exactly, while the
        // corners match the originals only to within 1/64.
        for (int k = 0; k < 3; k++) EXPECT_EQ(b.centre[k], (b.corners[0][k] + b.corners[2][k]) * 0.5f);
        EXPECT_EQ(b.intensity[3], uint32_t(i));
        EXPECT_EQ(b.w, 7u);
        EXPECT_EQ(b.x, 99u);
    }
    // With 300 records the last valid index is 299, so this is the first one out of range.
    read.skidRefs.push_back({300, {0, 0, 0, 0}});
    EXPECT_THROW(
        {
            try {
                RebuildReplaySkidMarks(read, records);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid replay geometry reference");
                // Rethrown so that EXPECT_THROW still sees the exception after its text has been
                // compared.
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(ReplayGeometry, BadBlocksAreRefused)
{
    ReplayState state;
    for (int i = 0; i < 40; i++) state.skidMarks.push_back(Mark(float(i), 0, 1));
    RegisterReplayGeometry(state);
    const std::string block = WrittenBlock();
    // The untouched block must read first, so that each failure below comes from its one change.
    ASSERT_EQ(ReadError(WithBlock(block, 40)), "(read)");

    auto patched = [&](size_t at, uint32_t value) {
        std::string b = block;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    uint32_t stored;
    std::memcpy(&stored, block.data(), 4);
    BlockStream beyond = WithBlock(block, 40);
    // Starts the block one byte past the end of the stream; the next case starts it one byte
    // before the header ends.
    beyond.header.chunkAreaEnd = beyond.bytes.size() + 1;
    BlockStream early = WithBlock(block, 40);
    early.header.chunkAreaEnd = REPLAY_HEADER_SIZE - 1;
    std::string damaged = block;
    // Byte 25 lies behind the 20-byte block header, so this flips one bit of the stored payload
    // and leaves the sizes and hashes alone.
    damaged[25] ^= 0x40;
    struct Case {
        const char* what;
        BlockStream stream;
        const char* message;
    };
    // Each case names the check that must catch it. A count of 41 fails on size because the block
    // holds 40 records, and 1,000,001 is one above the limit on records.
    const Case cases[] = {
        {"a count of 1,000,001", WithBlock(block, 1000001), "Invalid replay geometry index"},
        {"the block past the stream", beyond, "Invalid replay geometry index"},
        {"the block inside the header", early, "Invalid replay geometry index"},
        {"a stored size one byte too long", WithBlock(patched(0, stored + 1), 40), "Invalid replay geometry size"},
        {"a raw size of another count", WithBlock(block, 41), "Invalid replay geometry size"},
        {"bytes after the block", WithBlock(block + "x", 40), "Invalid replay geometry size"},
        {"a short header", WithBlock(block.substr(0, 12), 40), "Invalid replay geometry size"},
        {"a damaged stored byte", WithBlock(damaged, 40), "Damaged replay geometry payload"},
        {"a wrong raw hash", WithBlock(patched(12, 12345), 40), "Damaged replay geometry"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadError(c.stream), c.message) << c.what;

    uint32_t encoded;
    std::memcpy(&encoded, block.data() + 4, 4);
    // The stored size is below the encoded size only when a compressor is present; otherwise the
    // next check has nothing to expand and is skipped.
    EXPECT_EQ(stored < encoded, HasReplayCompressor());
    if (stored < encoded) {
        // compressed: it must expand to exactly the encoded size
        EXPECT_EQ(ReadError(WithBlock(patched(4, encoded + 1), 40)), "Damaged replay geometry compression");
    }

    // Emptying the store leaves the NaN mark as the only record, in line with the count of 1.
    // Registering and writing accept it, and the reader is what refuses the position.
    ClearReplayGeometry();
    ReplayState lost;
    lost.skidMarks = {Mark(1, 2, 3)};
    lost.skidMarks[0].corners[2][1] = std::numeric_limits<float>::quiet_NaN();
    RegisterReplayGeometry(lost);
    EXPECT_EQ(ReadError(WithBlock(WrittenBlock(), 1)), "Invalid replay geometry position");
}

TEST_F(ReplayGeometry, TheTableHoldsAMillionRecords)
{
    ReplayState state;
    state.skidMarks.resize(1000);
    for (uint32_t batch = 0; batch < 1000; batch++) {
        state.skidRefs.clear();
        // The marks differ in w alone. The batches give it the values 0 to 999,999, one new record
        // each, which fills the table exactly.
        for (uint32_t i = 0; i < 1000; i++) state.skidMarks[i].w = batch * 1000 + i;
        RegisterReplayGeometry(state);
    }
    EXPECT_EQ(GetReplayGeometry().size(), 1000000u);
    state.skidMarks.resize(1);
    state.skidMarks[0].w = 1;   // known: no new record
    EXPECT_NO_THROW(RegisterReplayGeometry(state));
    // The first w not yet in the table, so it needs a new record, unlike the known mark before it.
    state.skidMarks[0].w = 1000000;
    try {
        RegisterReplayGeometry(state);
        // Without this line a call that does not throw would let the test pass.
        ADD_FAILURE() << "the 1,000,001st record was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Replay geometry limit exceeded");
    }
}

} // namespace
