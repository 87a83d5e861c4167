// Serialising a replay state: runs on the replay writer thread, and on the
// main thread when a prediction is made while reading.
#include <cstring>

#include "replay/file/replay_state_format.h"

namespace {

// Collects the output bytes and, beside them, a list saying which byte range belongs to which
// record. One start_ is kept, so pieces cannot nest: each Begin needs its End before the next
// Begin. A null segment list changes nothing in the bytes.
class StateWriter {
public:
    explicit StateWriter(std::vector<ReplaySegment>* segments) : segments_(segments) {}

    std::vector<uint8_t> bytes;

    void Word(uint32_t v)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &v, 4);
    }
    void Raw(const void* data, size_t size)
    {
        // An empty vector's data() may be null, and memcpy must not get a null pointer even for
        // zero bytes.
        if (size == 0) return;
        const size_t at = bytes.size();
        bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
    }
    // Copies the elements as one block of memory, so T has to be a plain record: a pointer or an
    // owning member would be written as an address.
    template <typename T>
    void Records(const std::vector<T>& records)
    {
        Raw(records.data(), records.size() * sizeof(T));
    }

    // Marks the start of a piece; End reports it as one segment.
    void Begin() { start_ = bytes.size(); }
    void End(uint32_t kind, int64_t identity)
    {
        // A piece that wrote nothing gives no segment. Offsets and sizes are cut to 32 bits, so
        // the whole state has to stay below 4 GiB.
        if (segments_ && bytes.size() > start_)
            segments_->push_back({ReplaySegmentKey(kind, identity), uint32_t(start_), uint32_t(bytes.size() - start_)});
    }

    // A count word (its own segment, key 0) and one segment per record, keyed by identity.
    template <typename T, typename Identity>
    void Section(uint32_t kind, const std::vector<T>& records, Identity identity)
    {
        // The count takes key 0 of its kind, so identity must not return 0 for a record. That is
        // why the callers add 1 to a slot or id, or count from 1: slot 0 becomes identity 1.
        Begin();
        Word(uint32_t(records.size()));
        End(kind, 0);
        for (const T& record : records) {
            Begin();
            Raw(&record, sizeof record);
            End(kind, identity(record));
        }
    }

private:
    std::vector<ReplaySegment>* segments_;
    size_t start_ = 0;
};

} // namespace

std::vector<uint8_t> SerializeReplayState(const ReplayState& state, std::vector<ReplaySegment>* segments)
{
    StateWriter out(segments);
    // The sum only spares the buffer from growing while it is filled; the bytes written do not
    // depend on it. The 8 per object are the two count words of its effect and private data.
    size_t size = REPLAY_STATE_HEADER_BYTES + 13 * 4 + state.lights.size() * sizeof(ReplayLightRecord) +
                  state.textureAnimation.size() * 4 + state.players.size() * sizeof(ReplayPlayerRecord) +
                  state.objects.size() * (sizeof(ReplayObjectRecord) + 8) +
                  state.pickups.size() * sizeof(ReplayPickupRecord) + state.skidRefs.size() * sizeof(ReplaySkidRef) +
                  state.particles.size() * sizeof(ReplayParticleRecord) +
                  state.trails.size() * sizeof(ReplayTrailRecord) + state.sounds.size() * sizeof(ReplaySoundEvent) +
                  state.stars.size() * sizeof(ReplayStarRecord);
    for (const auto& values : state.effectStates) size += values.size() * 4;
    for (const auto& data : state.privateData) size += data.size();
    out.bytes.reserve(size);
    if (segments) segments->reserve(segments->size() + 16 + state.lights.size() + state.players.size() +
                                    3 * state.objects.size() + state.pickups.size() + state.skidRefs.size() +
                                    state.particles.size() + state.trails.size());

    out.Begin();
    out.Word(state.sampleTimeMs);
    out.Word(state.raceTimeMs);
    out.Word(uint32_t(state.countdownMs));
    out.Word(state.wallTimeMs);
    out.Word(state.raceClockMs);
    out.Raw(&state.pulseFlashTimer, 4);
    out.Raw(state.particleRefresh, sizeof state.particleRefresh);
    out.End(REPLAY_SECTION_HEADER, 0);

    // A light is identified by its place in the list: 1 for the first, 2 for the second. This
    // relies on Section calling identity exactly once per record, in order.
    int64_t lightIndex = 0;
    out.Section(REPLAY_SECTION_LIGHTS, state.lights, [&](const ReplayLightRecord&) { return ++lightIndex; });

    out.Begin();
    out.Word(uint32_t(state.textureAnimation.size()));
    out.Records(state.textureAnimation);
    out.End(REPLAY_SECTION_TEXTURE_ANIMATION, 0);

    out.Section(REPLAY_SECTION_PLAYERS, state.players,
                [](const ReplayPlayerRecord& p) { return int64_t(p.slot) + 1; });
    out.Section(REPLAY_SECTION_OBJECTS, state.objects,
                [](const ReplayObjectRecord& o) { return int64_t(o.id) + 1; });
    // Every object gets a piece, in object order; one beyond the end of effectStates is written as
    // a count of 0. The number of lists therefore equals the object count already written.
    for (size_t i = 0; i < state.objects.size(); i++) {
        const std::vector<float> none;
        const std::vector<float>& values = i < state.effectStates.size() ? state.effectStates[i] : none;
        out.Begin();
        out.Word(uint32_t(values.size()));
        out.Records(values);
        // Count and values form one segment, so no separate count occupies key 0 and the id is
        // used without adding 1.
        out.End(REPLAY_SECTION_EFFECTS, state.objects[i].id);
    }
    for (size_t i = 0; i < state.objects.size(); i++) {
        const std::vector<uint8_t> none;
        const std::vector<uint8_t>& data = i < state.privateData.size() ? state.privateData[i] : none;
        out.Begin();
        out.Word(uint32_t(data.size()));
        out.Records(data);
        out.End(REPLAY_SECTION_PRIVATE, state.objects[i].id);
    }

    int64_t pickupIndex = 0;
    out.Section(REPLAY_SECTION_PICKUPS, state.pickups, [&](const ReplayPickupRecord&) { return ++pickupIndex; });

    // Skid references: the indices stored as differences, the keys absolute.
    out.Begin();
    out.Word(uint32_t(state.skidRefs.size()));
    out.End(REPLAY_SECTION_SKID_REFS, 0);
    uint32_t previous = 0;
    // Indices 40, 43 and 50 are stored as 40, 3 and 7, under identities 41, 44 and 51. A reader
    // has to add the differences up in the same order.
    for (const ReplaySkidRef& ref : state.skidRefs) {
        ReplaySkidRef stored = ref;
        stored.geometryIndex = ref.geometryIndex - previous;
        previous = ref.geometryIndex;
        out.Begin();
        out.Raw(&stored, sizeof stored);
        out.End(REPLAY_SECTION_SKID_REFS, int64_t(ref.geometryIndex) + 1);
    }

    out.Section(REPLAY_SECTION_PARTICLES, state.particles,
                [](const ReplayParticleRecord& p) { return int64_t(p.slot) + 1; });
    out.Section(REPLAY_SECTION_TRAILS, state.trails, [](const ReplayTrailRecord& t) { return int64_t(t.slot) + 1; });

    out.Begin();
    out.Word(uint32_t(state.sounds.size()));
    out.Records(state.sounds);
    out.End(REPLAY_SECTION_SOUNDS, 0);

    out.Begin();
    out.Word(uint32_t(state.stars.size()));
    out.Records(state.stars);
    out.End(REPLAY_SECTION_STARS, 0);
    // Without the move the vector would be copied, since a member of a local object is not moved
    // implicitly on return.
    return std::move(out.bytes);
}
