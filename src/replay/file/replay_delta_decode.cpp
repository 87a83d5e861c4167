// The delta decoder: runs on the main thread, for every frame shown.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "replay/file/replay_delta.h"
#include "replay/file/replay_varint.h"
#include "replay/file/replay_words.h"

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// Reads the payload through one cursor, position_, which varints and literal runs share, so
// operands must be read in exactly the order the encoder wrote them. The two delta methods do not
// check the reference range; DecodeReplayDelta does that before calling them.
class DeltaDecoder {
public:
    DeltaDecoder(std::span<const uint8_t> payload, std::span<const uint8_t> predicted)
        : payload_(payload), predicted_(predicted)
    {
    }

    uint32_t Varint() { return ReadVarint(payload_, position_); }
    bool AtEnd() const { return position_ == payload_.size(); }

    // Kind 1 into out[0 .. length): runs, then the reference XORed in.
    void ByteDelta(uint8_t* out, uint32_t length, uint32_t referenceLength, uint32_t offset)
    {
        for (uint32_t produced = 0; produced < length;) {
            const uint32_t run = Varint();
            const uint32_t runLength = run >> 1;
            // Values 0 and 1 both mean length 0, and a 0 would let the loop go round without
            // producing anything. A run of 9 is 4 literal bytes, a run of 8 is 4 zeros.
            if (run < 2 || runLength > length - produced) Fail("Invalid replay delta run");
            if (run & 1) {
                if (runLength > payload_.size() - position_) Fail("Truncated replay delta run");
                std::memcpy(out + produced, payload_.data() + position_, runLength);
                position_ += runLength;
            } else {
                std::memset(out + produced, 0, runLength);
            }
            produced += runLength;
        }
        const uint8_t* reference = predicted_.data() + offset;
        // Bytes from referenceLength on keep their run values, as if XORed with zero.
        for (uint32_t i = 0; i < referenceLength; i++) out[i] ^= reference[i];
    }

    // Kind 3 into out[0 .. length): per block a mask and the flagged differences.
    void WordDelta(uint8_t* out, uint32_t length, uint32_t referenceLength, uint32_t offset)
    {
        if (length % 4 != 0 || referenceLength % 4 != 0) Fail("Invalid replay word delta");
        const uint32_t words = length / 4, referenceWords = referenceLength / 4;
        const uint8_t* reference = predicted_.data() + offset;
        constexpr uint32_t kBlockWords = REPLAY_WORD_BLOCK_BYTES / 4;
        for (uint32_t first = 0; first < words; first += kBlockWords) {
            const uint32_t count = std::min(kBlockWords, words - first);
            const uint32_t mask = Varint();
            // The count test comes first because shifting a 32-bit mask by 32 is undefined. With
            // 10 words in the last block the mask must be below 1024.
            if (count < kBlockWords && (mask >> count) != 0) Fail("Invalid replay word mask");
            for (uint32_t j = 0; j < count; j++) {
                const uint32_t i = first + j;
                uint32_t word = i < referenceWords ? LoadWordLe(reference + 4 * i) : 0;
                // Unsigned addition wraps and so undoes the encoder's wrapped subtraction:
                // reference 5 plus difference 0xFFFFFFFE gives 3.
                if (mask & (1u << j)) word += ZigzagDecode(Varint());
                StoreWordLe(out + 4 * i, word);
            }
        }
    }

private:
    std::span<const uint8_t> payload_, predicted_;
    size_t position_ = 0;
};

} // namespace

std::vector<uint8_t> DecodeReplayDelta(std::span<const uint8_t> payload, std::span<const uint8_t> predicted,
                                       uint32_t stateSize, std::span<const uint8_t> base)
{
    std::vector<uint8_t> state(stateSize);
    DeltaDecoder in(payload, predicted);
    for (uint32_t produced = 0; produced < stateSize;) {
        const uint32_t v = in.Varint();
        // For example v = 66 is length 16, kind 2: copy 16 bytes from the base.
        const uint32_t length = v >> 2, kind = v & 3;
        // Keeps each operation inside the state buffer, and refusing length 0 makes every round
        // advance.
        if (length == 0 || length > stateSize - produced) Fail("Invalid replay delta length");
        uint8_t* out = state.data() + produced;
        if (kind == 0 || kind == 2) {
            const std::span<const uint8_t> reference = kind == 0 ? predicted : base;
            const uint32_t offset = in.Varint();
            // The sum is taken in 64 bits so that a huge offset cannot wrap back into range. A
            // keyframe passes empty references, so any copy in it fails here.
            if (uint64_t(offset) + length > reference.size()) Fail("Invalid replay copy");
            std::memcpy(out, reference.data() + offset, length);
        } else {
            const uint32_t referenceLength = in.Varint();
            // The offset is in the payload only when there is a reference; reading it regardless
            // would swallow the first run or mask.
            const uint32_t offset = referenceLength > 0 ? in.Varint() : 0;
            if (referenceLength > length || uint64_t(offset) + referenceLength > predicted.size())
                Fail("Invalid replay delta reference");
            if (kind == 3) in.WordDelta(out, length, referenceLength, offset);
            else in.ByteDelta(out, length, referenceLength, offset);
        }
        produced += length;
    }
    if (!in.AtEnd()) Fail("Unexpected replay delta data");
    return state;
}
