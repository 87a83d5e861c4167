// The delta program of frame records: the varint, the encoder's choice of
// operations, exact round trips and every message of the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/binary_io.h"
#include "replay/file/replay_delta.h"
#include "replay/file/replay_frame_header.h"
#include "replay/file/replay_varint.h"
#include "replay/replay_file_builder.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Segments = std::vector<ReplaySegment>;

// An empty base is the default, so a payload that copies from the base fails unless the caller
// passes one. Only std::runtime_error is turned into text; any other exception escapes and fails
// the calling test.
std::string DecodeError(const Bytes& payload, const Bytes& predicted, uint32_t stateSize, const Bytes& base = {})
{
    try {
        DecodeReplayDelta(payload, predicted, stateSize, base);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // This stands in for a message when nothing was thrown, so a payload that wrongly decodes
    // shows up as a text mismatch.
    return "(decoded)";
}

// Copy operations consist of varints alone, so their expected payloads can be written as value
// pairs: length << 2 | kind, then the offset copied from.
Bytes Varints(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (uint32_t v : values) AppendVarint(out, v);
    return out;
}

// Segments of the given lengths, one after the other, keyed 1, 2, 3...
Segments Cut(std::initializer_list<uint32_t> lengths)
{
    Segments segments;
    uint32_t offset = 0, key = 1;
    for (uint32_t length : lengths) {
        segments.push_back({key++, offset, length});
        offset += length;
    }
    return segments;
}

TEST(ReplayDelta, VarintsRoundTripInTheFewestBytes)
{
    struct Case {
        uint32_t value;
        size_t bytes;
    };
    // Each byte carries seven bits, so the cases sit on both sides of 2^7, 2^14, 2^21 and 2^28:
    // 127 fits one byte and 128 needs two.
    const Case cases[] = {{0, 1},         {1, 1},          {127, 1},        {128, 2},         {16383, 2},
                          {16384, 3},     {2097151, 3},    {2097152, 4},    {268435455, 4},   {268435456, 5},
                          {0x7FFFFFFF, 5}, {0xFFFFFFFF, 5}};
    Bytes all;
    for (const Case& c : cases) {
        Bytes one;
        AppendVarint(one, c.value);
        EXPECT_EQ(one.size(), c.bytes) << c.value;
        // The high bit marks that another byte follows. Writing the bound as i + 1 < size leaves
        // out the last byte, which must have that bit clear.
        for (size_t i = 0; i + 1 < one.size(); i++) EXPECT_TRUE(one[i] & 0x80) << c.value;
        EXPECT_FALSE(one.back() & 0x80) << c.value;
        all.insert(all.end(), one.begin(), one.end());
    }
    size_t position = 0;
    // The values lie back to back with no separators, so a read that stops one byte early or late
    // would spoil the values after it.
    for (const Case& c : cases) EXPECT_EQ(ReadVarint(all, position), c.value);
    EXPECT_EQ(position, all.size());
}

TEST(ReplayDelta, VarintLimitsOfTheFifthByte)
{
    size_t position = 0;
    // Four bytes give 28 bits and the fifth the remaining four, so 0x0F is the most it may hold:
    // 0x0FFFFFFF + (15 << 28) = 4294967295.
    const Bytes largest = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    EXPECT_EQ(ReadVarint(largest, position), 4294967295u);
    EXPECT_EQ(position, 5u);

    struct Case {
        Bytes bytes;
        const char* message;
    };
    // A fifth byte of 0x10 would set bit 32, and one of 0x80 asks for a sixth byte; both are
    // invalid. Input that ends while the last byte still promises another, or that has no byte at
    // all, is truncated instead.
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x10}, "Invalid replay delta integer"},
        {{0x80, 0x80, 0x80, 0x80, 0x80}, "Invalid replay delta integer"},
        {{0x80}, "Truncated replay delta"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "Truncated replay delta"},
        {{}, "Truncated replay delta"},
    };
    for (const Case& c : cases) {
        // The read above left the position at 5, so each case has to start again from the first
        // byte.
        position = 0;
        try {
            ReadVarint(c.bytes, position);
            ADD_FAILURE() << c.message << ": read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ReplayDelta, MatchingSegmentsBecomeOneCopy)
{
    // Four segments equal to the prediction, in the base's order: a single copy of the whole state.
    const Bytes state = kstest::NoiseBytes(100, 1);
    const Segments segments = Cut({10, 30, 4, 56});
    // The base is all zeros here, so the match can come only from the prediction. Kind 0 in the
    // low two bits copies from the prediction, and the second varint is the offset: 100 << 2 | 0 =
    // 400, then 0.
    const Bytes payload = EncodeReplayDelta(state, segments, state, segments, Bytes(100, 0));
    EXPECT_EQ(payload, Varints({100 << 2 | 0, 0}));
    EXPECT_EQ(DecodeReplayDelta(payload, state, 100, {}), state);

    // Equal to the base but not to the prediction: copies from the base.
    const Bytes other = kstest::NoiseBytes(100, 2);
    // Kind 2 copies from the base. The same base segments locate a key's bytes in both the
    // prediction and the base.
    EXPECT_EQ(EncodeReplayDelta(state, segments, other, segments, state), Varints({100 << 2 | 2, 0}));

    // Segments that sit elsewhere in the base break the run where they stop following on.
    Bytes base(100);
    std::copy(state.begin(), state.begin() + 40, base.begin());
    std::copy(state.begin() + 44, state.end(), base.begin() + 40);          // segment 4 at 40
    std::copy(state.begin() + 40, state.begin() + 44, base.begin() + 96);   // segment 3 at 96
    const Segments baseSegments = {{1, 0, 10}, {2, 10, 30}, {4, 40, 56}, {3, 96, 4}};
    const Bytes split = EncodeReplayDelta(state, segments, base, baseSegments, base);
    // Each pair is a length and the offset it is copied from. Segments 1 and 2 join because 10
    // follows 0 + 10; segment 3 jumps to 96 and segment 4 back to 40, so each starts a new copy.
    // Prediction and base are equal here, and the expected kind is 0, the prediction.
    EXPECT_EQ(split, Varints({40 << 2, 0, 4 << 2, 96, 56 << 2, 40}));
    EXPECT_EQ(DecodeReplayDelta(split, base, 100, base), state);
}

TEST(ReplayDelta, ChangedSegmentsBecomeByteOrWordDeltas)
{
    // 6 bytes: a byte delta against the reference, zero runs where nothing changed.
    const Bytes before = {1, 2, 3, 4, 5, 6};
    const Bytes after = {1, 2, 9, 4, 5, 6};
    const Bytes bytePayload = EncodeReplayDelta(after, Cut({6}), before, Cut({6}), before);
    // Kind 1 is followed by the reference length 6 and its offset 0, then runs. An even run varint
    // is twice a count of unchanged bytes, an odd one twice a count of literals plus one. So 4
    // skips two bytes, 3 announces one literal, stored as the XOR 3 ^ 9 = 10, and 6 skips the last
    // three.
    EXPECT_EQ(bytePayload, (Bytes{6 << 2 | 1, 6, 0, 2 * 2, 2 * 1 + 1, 3 ^ 9, 2 * 3}));
    EXPECT_EQ(DecodeReplayDelta(bytePayload, before, 6, {}), after);

    // 8 bytes: a word delta; word 1 moved by -3.
    const Bytes words = {1, 0, 0, 0, 10, 0, 0, 0};
    const Bytes moved = {1, 0, 0, 0, 7, 0, 0, 0};
    // A length that is a multiple of 4 takes kind 3, which works on 32-bit words. After the
    // reference length and offset comes a mask with one bit per word, then a zigzag difference for
    // each set bit; 0b10 says that only word 1 changed.
    const Bytes wordPayload = EncodeReplayDelta(moved, Cut({8}), words, Cut({8}), words);
    EXPECT_EQ(wordPayload, (Bytes{8 << 2 | 3, 8, 0, 0b10, 5}));   // zigzag(-3) = 5
    EXPECT_EQ(DecodeReplayDelta(wordPayload, words, 8, {}), moved);
}

TEST(ReplayDelta, ZeroKeyframeBlocksCostOneMaskByte)
{
    const Bytes zeros(300, 0);   // blocks of 128, 128 and 44 bytes
    // 300 << 2 | 3 = 1203 = 9 * 128 + 51, hence the bytes 0xB3 and 0x09. With a reference length N
    // of 0 no offset follows, so the masks come straight after it.
    const Bytes payload = EncodeReplayDelta(zeros, Cut({300}), {}, {}, {});
    EXPECT_EQ(payload, (Bytes{0xB3, 0x09, 0, 0, 0, 0}));   // varint 300 << 2 | 3, N = 0, three masks
    EXPECT_EQ(DecodeReplayDelta(payload, {}, 300, {}), zeros);

    // A keyframe of odd length takes a byte delta: one zero run.
    const Bytes odd(7, 0);
    // Seven is no multiple of 4, so the kind is 1; the run varint 14 is 2 * 7 unchanged bytes,
    // counted against zero.
    EXPECT_EQ(EncodeReplayDelta(odd, Cut({7}), {}, {}, {}), (Bytes{7 << 2 | 1, 0, 14}));
}

// Keys that come and go, lengths that change, repeated base keys, references
// the prediction does not hold: every state comes back exactly.
TEST(ReplayDelta, RandomStatesRoundTripExactly)
{
    // The fixed seed lets a failing round be run again; the trace below names its number and mode.
    std::mt19937 random(115);
    enum Mode { kKeyframe, kEqualPrediction, kEqualBase, kMixed };
    for (int round = 0; round < 400; round++) {
        const Mode mode = Mode(round % 4);
        SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode);
        // The base: segments of random lengths and keys.
        Bytes base;
        Segments baseSegments;
        const int count = 1 + int(random() % 24);
        for (int i = 0; i < count; i++) {
            const uint32_t length = 1 + random() % (random() % 4 == 0 ? 400 : 24);
            // Keys repeat only in the mixed rounds.
            const uint64_t key = mode == kMixed ? uint64_t(random() % 3) << 56 | (random() % 30) : uint64_t(i);
            // The offset is the base's size before the segment's bytes are appended, so this has
            // to come ahead of the insert.
            baseSegments.push_back({key, uint32_t(base.size()), length});
            const Bytes noise = kstest::NoiseBytes(length, random());
            base.insert(base.end(), noise.begin(), noise.end());
        }
        // The prediction: the base moved a little, or cut short.
        Bytes predicted = base;
        // In the equal-base rounds the XOR changes every byte, so no segment matches the
        // prediction at its own offset and the copy must come from the base. In the others about
        // one byte in sixteen moves by 0 to 4.
        for (uint8_t& b : predicted)
            if (mode == kEqualBase) b ^= 0x5A;
            else if (random() % 16 == 0) b += uint8_t(random() % 5);
        // A halved prediction leaves some base segments partly or wholly past its end, which the
        // encoder must not refer to there.
        if (random() % 8 == 0) predicted.resize(predicted.size() / 2);

        Bytes current;
        Segments segments;
        for (const ReplaySegment& b : baseSegments) {
            ReplaySegment s = b;
            // Offsets are counted afresh, because changed lengths move every later segment and the
            // encoder needs segments that follow on without gaps.
            s.offset = uint32_t(current.size());
            const Bytes& source = mode == kEqualPrediction ? predicted : base;
            if (mode == kMixed && random() % 4 == 0) s.key = random() % 40;       // a new or other key
            if (mode == kMixed && random() % 4 == 0) s.length = 1 + random() % 300;   // another length
            for (uint32_t i = 0; i < s.length; i++) {
                const size_t at = size_t(b.offset) + i;
                // Bytes past the source or past the old segment's length are random, so a
                // lengthened segment does not simply continue into its neighbour's data.
                uint8_t v = at < source.size() && i < b.length ? source[at] : uint8_t(random());
                // The XOR value runs from 1 to 255, never 0, so a byte picked here really changes.
                if (mode == kMixed && random() % 10 == 0) v ^= uint8_t(1 + random() % 255);
                current.push_back(v);
            }
            segments.push_back(s);
        }
        // The references are dropped only after the state was built from them, so a keyframe still
        // holds varied data.
        if (mode == kKeyframe) {
            predicted.clear();
            base.clear();
            baseSegments.clear();
        }
        const Bytes payload = EncodeReplayDelta(current, segments, predicted, baseSegments, base);
        ASSERT_EQ(DecodeReplayDelta(payload, predicted, uint32_t(current.size()), base), current);
        // With a prediction cut short the state's tail is random and cannot be a single copy, so
        // the exact payload is checked only when the sizes agree.
        if (mode == kEqualPrediction && predicted.size() == base.size()) {
            EXPECT_EQ(payload, Varints({uint32_t(current.size()) << 2, 0}));
        }
        if (mode == kEqualBase) {
            EXPECT_EQ(payload, Varints({uint32_t(current.size()) << 2 | 2, 0}));
        }
    }
}

// The frames of a recording, encoded as the writer encodes them, decode back
// frame by frame.
TEST(ReplayDelta, RecordedFramesDecodeFromTheirBase)
{
    const std::vector<kstest::ReplayTestState> states = kstest::MakeReplayTestStates(100, 8, 3);
    const Bytes stream = kstest::MakeReplayFrameStream(states);
    ks::ByteReader in(stream);
    size_t keyframes = 0, smaller = 0;
    for (size_t k = 0; k < states.size(); k++) {
        const ReplayFrameHeader header = ReadReplayFrameHeader(in);
        ASSERT_TRUE(in.ok);
        Bytes payload(header.payloadSize);
        in.Bytes(payload.data(), payload.size());
        // The conditional makes a temporary copy whose life the const reference extends to the end
        // of the loop body. At k = 0 the empty branch is taken, so states[k - 1] is never read out
        // of range.
        const Bytes& base = k % 48 == 0 ? Bytes() : states[k - 1].bytes;
        EXPECT_EQ(DecodeReplayDelta(payload, base, header.stateSize, base), states[k].bytes) << k;
        keyframes += header.baseOffset == 0;
        smaller += payload.size() * 4 < states[k].bytes.size();
    }
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(keyframes, 3u);                      // frames 0, 48 and 96
    // The equality works both ways: every delta must be under a quarter of its state, and no
    // keyframe may be.
    EXPECT_EQ(smaller, states.size() - keyframes);   // a delta costs well under a quarter of its state
}

TEST(ReplayDelta, EncoderRefusesWhatCannotBeARecord)
{
    // One byte over the limit, described by a valid single segment, so the size alone can cause
    // the refusal.
    const Bytes big(REPLAY_STATE_LIMIT + 1, 0);
    try {
        EncodeReplayDelta(big, Cut({REPLAY_STATE_LIMIT + 1}), {}, {}, {});
        ADD_FAILURE() << "encoded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Replay frame too large");
    }
    const Bytes state(10, 1);
    // The segments must cover the 10 bytes exactly: these end at 9, end at 11, leave a gap at byte
    // 4, and add one of length 0. Such caller errors raise std::invalid_argument, not the
    // std::runtime_error used for size limits.
    for (const Segments& bad : {Cut({4, 5}), Cut({4, 7}), Segments{{1, 0, 4}, {2, 5, 5}}, Segments{{1, 0, 10}, {2, 10, 0}}})
        EXPECT_THROW(EncodeReplayDelta(state, bad, {}, {}, {}), std::invalid_argument);
}

// One-byte segments that all changed, whose references sit far into the base:
// about seven payload bytes per state byte, beyond the 12 MiB of a record.
TEST(ReplayDelta, EncoderRefusesAPayloadAboveTwelveMiB)
{
    constexpr uint32_t kSize = 2u << 20;
    // Ones against zeros let no segment become a copy. The base segments begin at 2097152, the
    // first offset that takes four varint bytes, which is what makes each tiny operation so
    // costly.
    Bytes current(kSize, 1), base(2 * kSize, 0);
    Segments segments(kSize), baseSegments(kSize);
    for (uint32_t i = 0; i < kSize; i++) {
        segments[i] = {i, i, 1};
        baseSegments[i] = {i, kSize + i, 1};
    }
    try {
        EncodeReplayDelta(current, segments, base, baseSegments, base);
        ADD_FAILURE() << "encoded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Replay delta too large");
    }
}

TEST(ReplayDelta, EveryDecoderMessageHasItsPayload)
{
    // Sixteen bytes make offset 12 the last from which four can be taken; the cases that use 13
    // reach one byte too far.
    const Bytes prediction(16, 7);
    struct Case {
        const char* what;
        Bytes payload;
        uint32_t stateSize;
        const char* message;
    };
    // Each payload is valid up to the one fault it names. Run varint 1 is a literal run of no
    // bytes, 2 * 5 skips five bytes of a four-byte operation, and 2 * 4 + 1 announces four
    // literals where two are left.
    const Case cases[] = {
        {"ends inside a varint", {4 << 2 | 0, 0x80}, 4, "Truncated replay delta"},
        {"no operation for the state", {}, 4, "Truncated replay delta"},
        {"fifth byte 16", {0xFF, 0xFF, 0xFF, 0xFF, 0x10}, 4, "Invalid replay delta integer"},
        {"length 0", {0 << 2 | 0, 0}, 4, "Invalid replay delta length"},
        {"length beyond the state", {5 << 2 | 0, 0}, 4, "Invalid replay delta length"},
        {"copy past the prediction", {4 << 2 | 0, 13}, 4, "Invalid replay copy"},
        {"copy from an empty base", {4 << 2 | 2, 0}, 4, "Invalid replay copy"},
        {"reference above the length", {4 << 2 | 1, 5, 0, 9}, 4, "Invalid replay delta reference"},
        {"reference past the prediction", {4 << 2 | 3, 4, 13, 0}, 4, "Invalid replay delta reference"},
        {"word delta of 6 bytes", {6 << 2 | 3, 0, 0}, 6, "Invalid replay word delta"},
        {"word reference of 2 bytes", {4 << 2 | 3, 2, 0, 0}, 4, "Invalid replay word delta"},
        {"mask bit 5 in a block of 4 words", {16 << 2 | 3, 0, 1 << 5}, 16, "Invalid replay word mask"},
        {"run varint 1", {4 << 2 | 1, 0, 1}, 4, "Invalid replay delta run"},
        {"run longer than the operation", {4 << 2 | 1, 0, 2 * 5}, 4, "Invalid replay delta run"},
        {"literal run past the payload", {4 << 2 | 1, 0, 2 * 4 + 1, 1, 2}, 4, "Truncated replay delta run"},
        {"a byte after the state", {4 << 2 | 0, 0, 0}, 4, "Unexpected replay delta data"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeError(c.payload, prediction, c.stateSize), c.message) << c.what;

    // Mask bits up to the block's last word are fine; a full block may use all 32.
    EXPECT_EQ(DecodeReplayDelta(Bytes{16 << 2 | 3, 0, 1 << 3, 2}, prediction, 16, {}),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    // 128 << 2 | 3 = 515 = 4 * 128 + 3, hence 0x83 and 0x04. One block is 32 words, so all bits of
    // its mask are valid and the mask itself takes five varint bytes.
    Bytes fullMask = {0x83, 0x04, 0};   // 128 << 2 | 3, N = 0
    AppendVarint(fullMask, 0xFFFFFFFF);
    for (int i = 0; i < 32; i++) fullMask.push_back(2);   // +1 each
    Bytes everyWord(128, 0);
    for (size_t i = 0; i < everyWord.size(); i += 4) everyWord[i] = 1;
    EXPECT_EQ(DecodeReplayDelta(fullMask, {}, 128, {}), everyWord);
    // An empty state needs no payload at all.
    EXPECT_EQ(DecodeReplayDelta({}, {}, 0, {}), Bytes());
}

TEST(ReplayDelta, WordDifferencesWrapAndZigzag)
{
    // Reference words 0xFFFFFFFF and 5; differences +1 (wraps to 0) and -2^31.
    const Bytes reference = {0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0};
    // Both mask bits are set. The 2 is zigzag(+1), which carries 0xFFFFFFFF round to 0.
    Bytes payload = {8 << 2 | 3, 8, 0, 0b11, 2};
    // Word 1 becomes 5 - 2^31 modulo 2^32 = 0x80000005, the bytes 5, 0, 0, 0x80.
    AppendVarint(payload, 0xFFFFFFFF);   // zigzag of -2^31
    EXPECT_EQ(DecodeReplayDelta(payload, reference, 8, {}), (Bytes{0, 0, 0, 0, 5, 0, 0, 0x80}));
    const Bytes wrapped = {0, 0, 0, 0, 5, 0, 0, 0x80};
    EXPECT_EQ(EncodeReplayDelta(wrapped, Cut({8}), reference, Cut({8}), reference), payload);

    // Words beyond a shorter reference count from 0.
    const Bytes longer = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    const Segments one = {{9, 0, 4}};
    const Bytes shortRef = {1, 0, 0, 0};
    const Segments whole = {{9, 0, 12}};
    const Bytes p = EncodeReplayDelta(longer, whole, shortRef, one, shortRef);
    // The reference length is 4 for an operation of 12 bytes. Word 0 is unchanged, so its bit is
    // clear; words 1 and 2 have no reference and store 2 and 3 as zigzag 4 and 6.
    EXPECT_EQ(p, (Bytes{12 << 2 | 3, 4, 0, 0b110, 4, 6}));
    EXPECT_EQ(DecodeReplayDelta(p, shortRef, 12, {}), longer);
}

TEST(ReplayDelta, FrameHeaderIsThirtyTwoLittleEndianBytes)
{
    const ReplayFrameHeader header = {0x01020304, 0xA1B2C3D4, 4096, 0x1122334455667788ull, 0xDEADBEEF, 0x01020304, 375};
    ks::ByteWriter out;
    WriteReplayFrameHeader(header, out);
    ASSERT_EQ(out.Size(), REPLAY_FRAME_HEADER_SIZE);
    EXPECT_EQ(out.bytes[0], 0x04);
    // The 64-bit field fills bytes 12 to 19 with no padding before it, so the header cannot be
    // written as a plain copy of an aligned struct.
    EXPECT_EQ(out.bytes[12], 0x88);   // the base offset, unaligned at 12
    EXPECT_EQ(out.bytes[19], 0x11);
    EXPECT_EQ(out.bytes[20], 0xEF);
    EXPECT_EQ(out.bytes[28], 375 & 0xFF);
    ks::ByteReader in(out.bytes);
    const ReplayFrameHeader back = ReadReplayFrameHeader(in);
    // Reaching the end shows that reading takes exactly as many bytes as writing produced.
    EXPECT_TRUE(in.ok && in.AtEnd());
    EXPECT_EQ(back.baseOffset, header.baseOffset);
    EXPECT_EQ(back.stateHash, header.stateHash);
    EXPECT_EQ(back.payloadSizeAgain, header.payloadSizeAgain);
    EXPECT_EQ(back.sampleTimeMs, 375u);
}

} // namespace

namespace {

// The kept seeds of replay_delta_fuzz, cut as the target cuts them, decode.
TEST(ReplayDelta, FuzzSeedsDecode)
{
    int seeds = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(KESTRUNE_SOURCE_DIR) /
                                                              "fuzz/seeds/replay_delta_fuzz")) {
        const std::string text = kstest::ReadWholeFile(e.path());
        const Bytes seed(text.begin(), text.end());
        ks::ByteReader in(seed);
        // A seed holds a 32-bit state size, two 16-bit lengths, the predicted bytes, the base
        // bytes and then the payload. The mask keeps the size below 1 MiB.
        const uint32_t stateSize = in.U32() & 0xFFFFF;
        const size_t predicted = in.U16(), base = in.U16();
        // The lengths come from the seed itself, so they are checked against what remains before
        // any pointer is formed from them.
        ASSERT_TRUE(in.ok && in.Remaining() >= predicted + base) << e.path();
        const auto* p = seed.data() + in.Position();
        const Bytes payload(p + predicted + base, seed.data() + seed.size());
        EXPECT_EQ(DecodeReplayDelta(payload, {p, predicted}, stateSize, {p + predicted, base}).size(), stateSize)
            << e.path();
        seeds++;
    }
    // Without this an empty seed folder would pass, since the loop would check nothing.
    EXPECT_GE(seeds, 3);
}

} // namespace
