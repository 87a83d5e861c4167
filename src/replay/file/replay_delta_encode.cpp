// The delta encoder: runs on the replay writer thread.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "replay/file/replay_delta.h"
#include "replay/file/replay_frame_header.h"
#include "replay/file/replay_varint.h"
#include "replay/file/replay_words.h"

namespace {

// These values are the low two bits of an operation's varint, which the decoder tests as plain
// numbers, so they are part of the file format.
enum : uint32_t { kCopyPrediction = 0, kByteDelta = 1, kCopyBase = 2, kWordDelta = 3 };

// Builds the payload segment by segment. Copies are held back in the run fields so that neighbours
// can merge, and are written when something else follows or in Finish; without that last call a
// trailing copy would be lost.
class DeltaEncoder {
public:
    DeltaEncoder(std::span<const uint8_t> predicted, std::span<const uint8_t> base)
        : predicted_(predicted), base_(base)
    {
    }

    // One segment of the current state, its reference (found, N, O) already looked up.
    void Segment(const uint8_t* bytes, uint32_t length, bool found, uint32_t referenceLength, uint32_t offset)
    {
        // Only a reference that spans the whole segment can become a copy. The prediction is tried
        // first, so it wins when the base matches too.
        if (found && referenceLength == length) {
            const uint64_t end = uint64_t(offset) + length;
            if (end <= predicted_.size() && std::memcmp(bytes, predicted_.data() + offset, length) == 0)
                return Copy(kCopyPrediction, offset, length);
            if (end <= base_.size() && std::memcmp(bytes, base_.data() + offset, length) == 0)
                return Copy(kCopyBase, offset, length);
        }
        // The held copy fills state bytes in front of this segment, so it has to be written before
        // the delta.
        FlushCopy();
        // A reference the prediction does not hold is no reference.
        if (!found || uint64_t(offset) + referenceLength > predicted_.size()) referenceLength = 0;
        // A reference length of 0 passes the test as well, so a new record of 12 bytes becomes a
        // word delta against zeros.
        if (referenceLength % 4 != 0 || length % 4 != 0) ByteDelta(bytes, length, referenceLength, offset);
        else WordDelta(bytes, length, referenceLength, offset);
    }

    std::vector<uint8_t> Finish()
    {
        FlushCopy();
        return std::move(out_);
    }

private:
    void Copy(uint32_t source, uint32_t offset, uint32_t length)
    {
        // Segments arrive in state order, so their destinations already adjoin and only the source
        // has to be compared. A copy of 40 bytes from 100 followed by 20 from 140 becomes one of
        // 60 from 100.
        if (runLength_ > 0 && runSource_ == source && runStart_ + runLength_ == offset) {
            runLength_ += length;
            return;
        }
        FlushCopy();
        runSource_ = source;
        runStart_ = offset;
        runLength_ = length;
    }

    void FlushCopy()
    {
        if (runLength_ == 0) return;
        // A run is no longer than the state, at most 4 MiB, so the shifted length fits in 32 bits.
        AppendVarint(out_, runLength_ << 2 | runSource_);
        AppendVarint(out_, runStart_);
        runLength_ = 0;
    }

    void Operation(uint32_t kind, uint32_t length, uint32_t referenceLength, uint32_t offset)
    {
        AppendVarint(out_, length << 2 | kind);
        AppendVarint(out_, referenceLength);
        if (referenceLength > 0) AppendVarint(out_, offset);
    }

    void ByteDelta(const uint8_t* bytes, uint32_t length, uint32_t referenceLength, uint32_t offset)
    {
        Operation(kByteDelta, length, referenceLength, offset);
        scratch_.assign(bytes, bytes + length);
        // After the XOR, bytes equal to the prediction are zero and fall into zero runs, which
        // cost only their varint.
        for (uint32_t i = 0; i < referenceLength; i++) scratch_[i] ^= predicted_[offset + i];
        for (uint32_t i = 0; i < length;) {
            const bool literal = scratch_[i] != 0;
            uint32_t j = i + 1;
            while (j < length && (scratch_[j] != 0) == literal) j++;
            // For example 0 0 0 7 9 is written as 6 (three zeros), then 5 (two literals) and the
            // bytes 7 9.
            AppendVarint(out_, 2 * (j - i) + (literal ? 1 : 0));
            if (literal) out_.insert(out_.end(), scratch_.begin() + i, scratch_.begin() + j);
            i = j;
        }
    }

    void WordDelta(const uint8_t* bytes, uint32_t length, uint32_t referenceLength, uint32_t offset)
    {
        Operation(kWordDelta, length, referenceLength, offset);
        const uint32_t words = length / 4, referenceWords = referenceLength / 4;
        constexpr uint32_t kBlockWords = REPLAY_WORD_BLOCK_BYTES / 4;
        uint32_t differences[kBlockWords];
        for (uint32_t first = 0; first < words; first += kBlockWords) {
            const uint32_t count = std::min(kBlockWords, words - first);
            uint32_t mask = 0;
            for (uint32_t j = 0; j < count; j++) {
                const uint32_t i = first + j;
                const uint32_t reference = i < referenceWords ? LoadWordLe(predicted_.data() + offset + 4 * i) : 0;
                // The subtraction may wrap; zigzag coding then keeps small negative differences as
                // short as small positive ones.
                differences[j] = LoadWordLe(bytes + 4 * i) - reference;
                if (differences[j] != 0) mask |= 1u << j;
            }
            // The decoder needs the mask before the differences, which is why these wait in an
            // array until the block is done. In a short last block the bits from count upwards
            // stay 0, as the decoder demands.
            AppendVarint(out_, mask);
            for (uint32_t j = 0; j < count; j++)
                if (differences[j] != 0) AppendVarint(out_, ZigzagEncode(differences[j]));
        }
    }

    std::span<const uint8_t> predicted_, base_;
    std::vector<uint8_t> out_, scratch_;
    uint32_t runSource_ = 0, runStart_ = 0, runLength_ = 0;
};

} // namespace

std::vector<uint8_t> EncodeReplayDelta(std::span<const uint8_t> current,
                                       std::span<const ReplaySegment> currentSegments,
                                       std::span<const uint8_t> predicted,
                                       std::span<const ReplaySegment> baseSegments, std::span<const uint8_t> base)
{
    if (current.size() > REPLAY_STATE_LIMIT) throw std::runtime_error("Replay frame too large");
    uint64_t covered = 0;
    bool inOrder = true;
    for (const ReplaySegment& s : currentSegments) {
        // A segment of length 0 is refused too, because the format has no operation of length 0.
        inOrder = inOrder && s.offset == covered && s.length > 0;
        covered += s.length;
    }
    if (!inOrder || covered != current.size())
        throw std::invalid_argument("EncodeReplayDelta: the segments do not cover the state in order");

    std::unordered_map<uint64_t, const ReplaySegment*> byKey;
    byKey.reserve(baseSegments.size());
    // emplace leaves an existing entry alone, so the first segment of a repeated key stays. The
    // map points into baseSegments, which must outlive it.
    for (const ReplaySegment& s : baseSegments) byKey.emplace(s.key, &s);

    DeltaEncoder encoder(predicted, base);
    for (const ReplaySegment& s : currentSegments) {
        const auto it = byKey.find(s.key);
        const bool found = it != byKey.end();
        // Cut to the shorter of the two: if the record grew from 24 to 40 bytes, 24 are coded
        // against the reference and the last 16 against zero; if it shrank from 40 to 24, the
        // first 24 serve as reference.
        const uint32_t referenceLength = found ? std::min(it->second->length, s.length) : 0;
        const uint32_t offset = found ? it->second->offset : 0;
        encoder.Segment(current.data() + s.offset, s.length, found, referenceLength, offset);
    }
    std::vector<uint8_t> payload = encoder.Finish();
    if (payload.size() > REPLAY_PAYLOAD_LIMIT) throw std::runtime_error("Replay delta too large");
    return payload;
}
