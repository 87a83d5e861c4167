/*
 * Keeps each distinct skid-mark quad of a recording once, so that frames need only refer to it by
 * index. RegisterReplayGeometry turns the marks of one state after another into references and
 * grows the shared sTable as new quads appear; WriteReplayGeometryBlock packs the collected
 * records. ReadReplayGeometryBlock undoes that packing in reverse order, with checks between the
 * steps, and RebuildReplaySkidMarks joins its records with a state's references. Reading works on
 * its own vectors and leaves sTable alone. ClearReplayGeometry belongs before a new recording,
 * because indexes count from the start of the table.
 */
#include "replay/file/replay_geometry.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "platform/binary_io.h"
#include "replay/file/replay_compression.h"
#include "replay/file/replay_delta.h"
#include "replay/file/replay_hash.h"
#include "replay/file/replay_quantize.h"

namespace {

using RecordBytes = std::array<uint8_t, sizeof(ReplayGeometryRecord)>;

// Works with the byte-wise equality of the key array, so two quads share a record only when all 72
// bytes match: 0.0 and -0.0 make two records.
struct RecordHash {
    size_t operator()(const RecordBytes& bytes) const { return HashBytesFnv1a(bytes); }
};

// The skid ring hands its marks oldest first, so one state's marks mostly
// follow the last state's in order: a few old ones gone at the front, new
// ones at the end. Each mark is first compared with the record that followed
// the last match in the previous state's references; only when that differs
// is it looked up by hash. `lastPosition` is where each record stood in the
// references of the state that last named it (checked before use).
struct GeometryTable {
    // Frames store positions in this vector, so records are only appended until the whole table is
    // cleared.
    std::vector<ReplayGeometryRecord> records;
    std::unordered_map<RecordBytes, uint32_t, RecordHash> index;
    // Runs parallel to records; UINT32_MAX stands for a record no state has named yet.
    std::vector<uint32_t> lastPosition;
    std::vector<uint32_t> previous, current;   // record indices of the last state and of this one
};

GeometryTable sTable;

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

constexpr size_t kWords = sizeof(ReplayGeometryRecord) / 4;

void ToWords(const ReplayGeometryRecord& record, uint32_t (&words)[kWords]) { std::memcpy(words, &record, sizeof record); }

} // namespace

void ClearReplayGeometry()
{
    // The swap also drops the previous state's references, whose indexes would otherwise point
    // into records that are gone, and frees the old memory when the local table is destroyed.
    GeometryTable empty;
    std::swap(sTable, empty);
}

// This is the live table: adding a record may reallocate it, so element pointers and iterators do
// not outlast the next registration.
const std::vector<ReplayGeometryRecord>& GetReplayGeometry() { return sTable.records; }

// The index of the record in the table, added when new; `cursor` is where
// the next mark is expected in the previous state's references.
static uint32_t FindOrAddGeometry(const ReplayGeometryRecord& record, size_t& cursor)
{
    GeometryTable& t = sTable;
    uint32_t found;
    // With previous = {5, 6, 7, 8} and marks 6, 7, 8, 9, the first mark differs from 5, is found
    // by hash and moves the cursor to 2. Marks 7 and 8 then match without hashing, and 9 is hashed
    // because the cursor has reached the end.
    if (cursor < t.previous.size() && std::memcmp(&t.records[t.previous[cursor]], &record, sizeof record) == 0) {
        found = t.previous[cursor];
    } else {
        RecordBytes key;
        std::memcpy(key.data(), &record, key.size());
        auto it = t.index.find(key);
        if (it == t.index.end()) {
            // Checked before anything is inserted, so a throw leaves index, records and
            // lastPosition in step with each other.
            if (t.records.size() >= REPLAY_GEOMETRY_LIMIT) Fail("Replay geometry limit exceeded");
            it = t.index.emplace(key, uint32_t(t.records.size())).first;
            t.records.push_back(record);
            t.lastPosition.push_back(UINT32_MAX);
        }
        found = it->second;
    }
    const uint32_t at = t.lastPosition[found];
    // A new record, or one already named earlier in this state, may hold a position that does not
    // belong to the previous list; the cursor then stays where it is.
    if (at < t.previous.size() && t.previous[at] == found) cursor = at + 1;
    t.lastPosition[found] = uint32_t(t.current.size());
    t.current.push_back(found);
    return found;
}

void RegisterReplayGeometry(ReplayState& state)
{
    GeometryTable& t = sTable;
    t.current.clear();
    size_t cursor = 0;
    state.skidRefs.reserve(state.skidRefs.size() + state.skidMarks.size());
    for (const ReplaySkidMark& mark : state.skidMarks) {
        ReplayGeometryRecord record;
        // The whole record is compared and hashed as bytes, so the zero word needs a fixed value
        // or equal quads would not match.
        std::memset(&record, 0, sizeof record);
        std::memcpy(record.corners, mark.corners, sizeof record.corners);
        std::memcpy(record.centre, mark.centre, sizeof record.centre);
        record.w = mark.w;
        record.x = mark.x;
        ReplaySkidRef ref;
        ref.geometryIndex = FindOrAddGeometry(record, cursor);
        std::memcpy(ref.intensity, mark.intensity, sizeof ref.intensity);
        state.skidRefs.push_back(ref);
    }
    // This state's references become the list the next state is compared with; the older list is
    // emptied at the next call and its memory reused.
    std::swap(t.previous, t.current);
}

void QuantizeReplayGeometry(ReplayGeometryRecord& record, bool encode)
{
    auto field = [&](float& v) {
        v = std::bit_cast<float>(QuantizeReplayFloat(std::bit_cast<uint32_t>(v), REPLAY_GEOMETRY_SCALE, encode));
    };
    if (encode) {
        // Subtracting comes before quantising, while the fields are still floats, and corner 0
        // itself stays absolute. Corners at 100.0 and 100.5 are stored as 100.0 and 0.5, the
        // latter as 32 at scale 64.
        for (int c = 1; c < 4; c++)
            for (int a = 0; a < 3; a++) record.corners[c][a] -= record.corners[0][a];
        for (float& v : record.centre) v = 0;
        record.zero = 0;
    }
    for (auto& corner : record.corners)
        for (float& v : corner) field(v);
    for (float& v : record.centre) field(v);
    if (!encode) {
        // Adding has to wait until the codes are floats again, and the centre until the corners
        // are absolute: corners 0 and 2 at 10 and 14 give 12.
        for (int c = 1; c < 4; c++)
            for (int a = 0; a < 3; a++) record.corners[c][a] += record.corners[0][a];
        for (int a = 0; a < 3; a++) record.centre[a] = (record.corners[0][a] + record.corners[2][a]) * 0.5f;
    }
}

void WriteReplayGeometryBlock(std::ostream& stream)
{
    std::vector<uint8_t> raw(sTable.records.size() * sizeof(ReplayGeometryRecord));
    uint32_t previous[kWords] = {};
    for (size_t i = 0; i < sTable.records.size(); i++) {
        // Quantising works on a copy, since the table's own floats are still compared with the
        // marks of later states.
        ReplayGeometryRecord record = sTable.records[i];
        QuantizeReplayGeometry(record, true);
        uint32_t words[kWords];
        ToWords(record, words);
        for (size_t w = 0; w < kWords; w++) {
            // The subtraction wraps modulo 2^32, which the reader's addition undoes: 5 followed by
            // 3 is stored as 0xFFFFFFFE, and 5 + 0xFFFFFFFE gives 3 again.
            const uint32_t difference = words[w] - previous[w];
            previous[w] = words[w];
            words[w] = difference;
        }
        std::memcpy(raw.data() + i * sizeof record, words, sizeof words);
    }
    std::vector<uint8_t> encoded;
    // An empty table still writes its 20-byte header, with all three sizes 0.
    if (!raw.empty()) {
        const ReplaySegment whole = {0, 0, uint32_t(raw.size())};
        encoded = EncodeReplayDelta(raw, {&whole, 1}, {}, {}, {});
    }
    std::vector<uint8_t> stored = encoded.empty() ? encoded : CompressChunk(encoded);
    ks::ByteWriter header;
    header.U32(uint32_t(stored.size()));
    header.U32(uint32_t(encoded.size()));
    header.U32(uint32_t(raw.size()));
    header.U32(HashBytesFnv1a(raw));
    header.U32(HashBytesFnv1a(stored));
    stream.write(reinterpret_cast<const char*>(header.bytes.data()), std::streamsize(header.Size()));
    stream.write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
}

std::vector<ReplayGeometryRecord> ReadReplayGeometryBlock(std::istream& stream, const ReplayHeader& header)
{
    // A stream left in a failed state would report -1 as its position, so the flags are cleared
    // before it is remembered.
    stream.clear();
    const std::streampos remembered = stream.tellg();
    stream.seekg(0, std::ios::end);
    const uint64_t length = uint64_t(std::streamoff(stream.tellg()));
    const uint64_t count = header.geometryCount, at = header.chunkAreaEnd;
    // A short read sets the fail flag, and seeking does nothing until that is cleared.
    auto restore = [&] {
        stream.clear();
        stream.seekg(remembered);
    };
    try {
        // Bounding the count first also bounds the raw size, at 72,000,000 bytes.
        if (count > REPLAY_GEOMETRY_LIMIT || at < REPLAY_HEADER_SIZE || at > length)
            Fail("Invalid replay geometry index");
        stream.seekg(std::streamoff(at));
        uint8_t words[REPLAY_GEOMETRY_BLOCK_HEADER_SIZE];
        stream.read(reinterpret_cast<char*>(words), sizeof words);
        const bool headerRead = bool(stream) && stream.gcount() == std::streamsize(sizeof words);
        ks::ByteReader in(words, sizeof words);
        const uint64_t storedSize = in.U32(), encodedSize = in.U32(), rawSize = in.U32();
        const uint32_t rawHash = in.U32(), storedHash = in.U32();
        // Two records need a raw size of exactly 144 and allow at most 464 encoded bytes. The
        // stored bytes must end where the stream ends, so the sizes are bounded before any buffer
        // is allocated from them.
        if (!headerRead || rawSize != count * sizeof(ReplayGeometryRecord) || encodedSize > count * 216 + 32 ||
            storedSize > encodedSize || at + REPLAY_GEOMETRY_BLOCK_HEADER_SIZE + storedSize != length)
            Fail("Invalid replay geometry size");
        std::vector<uint8_t> stored(storedSize);
        stream.read(reinterpret_cast<char*>(stored.data()), std::streamsize(storedSize));
        if (!stream || uint64_t(stream.gcount()) != storedSize || HashBytesFnv1a(stored) != storedHash)
            Fail("Damaged replay geometry payload");
        std::vector<uint8_t> encoded;
        // Equal sizes are the only sign that the bytes were stored uncompressed; the format has no
        // flag for it.
        if (storedSize != encodedSize) {
            encoded.resize(encodedSize);
            if (!DecompressChunk(stored, encoded)) Fail("Damaged replay geometry compression");
        } else {
            encoded = std::move(stored);
        }
        const std::vector<uint8_t> raw = DecodeReplayDelta(encoded, {}, uint32_t(rawSize), {});
        if (HashBytesFnv1a(raw) != rawHash) Fail("Damaged replay geometry");
        std::vector<ReplayGeometryRecord> records(count);
        uint32_t running[kWords] = {};
        for (size_t i = 0; i < count; i++) {
            uint32_t words[kWords];
            std::memcpy(words, raw.data() + i * sizeof(ReplayGeometryRecord), sizeof words);
            // The running sum turns the differences back into absolute codes, which has to happen
            // before dequantising.
            for (size_t w = 0; w < kWords; w++) words[w] = running[w] += words[w];
            std::memcpy(&records[i], words, sizeof words);
            QuantizeReplayGeometry(records[i], false);
            // Escaped codes can carry infinities and NaNs through quantising, and the hashes do
            // not rule them out.
            for (const auto& corner : records[i].corners)
                for (float v : corner)
                    if (!std::isfinite(v)) Fail("Invalid replay geometry position");
        }
        restore();
        return records;
    } catch (...) {
        restore();
        throw;
    }
}

void RebuildReplaySkidMarks(ReplayState& state, const std::vector<ReplayGeometryRecord>& geometry)
{
    // Marks already in the state are replaced, and the new ones follow the order of the
    // references.
    state.skidMarks.clear();
    state.skidMarks.reserve(state.skidRefs.size());
    for (const ReplaySkidRef& ref : state.skidRefs) {
        if (ref.geometryIndex >= geometry.size()) Fail("Invalid replay geometry reference");
        const ReplayGeometryRecord& record = geometry[ref.geometryIndex];
        ReplaySkidMark mark;
        std::memcpy(mark.corners, record.corners, sizeof mark.corners);
        std::memcpy(mark.centre, record.centre, sizeof mark.centre);
        std::memcpy(mark.intensity, ref.intensity, sizeof mark.intensity);
        mark.w = record.w;
        mark.x = record.x;
        state.skidMarks.push_back(mark);
    }
}
