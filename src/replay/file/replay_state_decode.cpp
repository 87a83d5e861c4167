// Reading a serialised replay state: every count, index and value checked
// before the state is used. Runs on the main thread (and on the writer thread
// for predictions of its own states).
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "objects/object_types.h"
#include "replay/file/object_effect_state.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"

namespace {

// The checks written out below all fail through this throw, so a caller gets either a complete
// state or an exception.
[[noreturn]] void Refuse(const char* message) { throw std::runtime_error(message); }

// A cursor over bytes it does not own, so the buffer must outlive the reader. position_ never
// passes the end, because Raw checks before it advances, and so the size minus position_ cannot
// wrap.
class StateReader {
public:
    explicit StateReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    void Raw(void* out, size_t size)
    {
        if (size > bytes_.size() - position_) Refuse("Truncated replay frame");
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (size > 0) std::memcpy(out, bytes_.data() + position_, size);
        position_ += size;
    }
    uint32_t Word()
    {
        uint32_t v;
        Raw(&v, 4);
        return v;
    }
    uint32_t Count(uint32_t limit)
    {
        const uint32_t count = Word();
        if (count > limit) Refuse("Invalid replay count");
        return count;
    }
    // A count and that many records.
    template <typename T>
    void Records(std::vector<T>& out, uint32_t limit)
    {
        const uint32_t count = Count(limit);
        // Tested before the resize, so a count that the remaining bytes cannot hold allocates
        // nothing: 300,000 stars need 7,200,000 bytes. The product is taken in 64 bits so that it
        // cannot wrap.
        if (uint64_t(count) * sizeof(T) > bytes_.size() - position_) Refuse("Truncated replay frame");
        out.resize(count);
        Raw(out.data(), size_t(count) * sizeof(T));
    }
    bool AtEnd() const { return position_ == bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

bool InEntries(int32_t slot, int32_t entryCount) { return slot >= 0 && slot < entryCount; }

void CheckPlayers(const ReplayState& state, int32_t entryCount)
{
    uint32_t seen = 0;   // at most 30 entries, one bit each
    for (const ReplayPlayerRecord& p : state.players) {
        // The range tests come first because the shift is only defined for slots 0 to 31. Slot 3
        // sets bit 3, value 8, and a second record with slot 3 finds it set.
        if (!InEntries(p.slot, entryCount) || p.slot >= int32_t(REPLAY_PLAYER_LIMIT) || (seen >> p.slot & 1) ||
            p.laps > REPLAY_LAPS_LIMIT)
            Refuse("Invalid replay player");
        seen |= 1u << p.slot;
    }
}

bool IsReplayObjectType(int32_t type)
{
    return (type >= 0 && type < OBJECT_TYPE_COUNT) || type == OBJECT_TYPE_CUSTOM_ANIMATED;
}

void CheckCollectible(const std::vector<float>& values)
{
    if (values.size() != REPLAY_COLLECTIBLE_VALUES || !IsEffectStateInteger(values[0]) ||
        !IsEffectStateInteger(values[1]))
        Refuse("Invalid collectible state");
}

// Decodes a copy, so the caller's codes stay untouched. The object goes in with its private bytes
// because splash points are stored relative to its position. The bytes must already have the size
// of ReplaySplashData, which ReadObjects tests before calling.
void CheckSplash(const ReplayObjectRecord& object, const std::vector<uint8_t>& bytes)
{
    // The checks see the values that playback will see.
    ReplayState copy;
    copy.objects.push_back(object);
    copy.privateData.push_back(bytes);
    QuantizeReplayState(copy, false);
    ReplaySplashData splash;
    std::memcpy(&splash, copy.privateData[0].data(), sizeof splash);
    uint32_t live = 0;
    for (const ReplaySplashParticle& p : splash.particles) {
        if (!std::isfinite(p.age) || !std::isfinite(p.ageRate) || !(p.age >= 0) || !(p.ageRate > 0))
            Refuse("Invalid replay splash animation");
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 3; k++)
                if (!std::isfinite(p.points[i][k]) || !std::isfinite(p.velocities[i][k]))
                    Refuse("Invalid replay splash geometry");
        // An age of 15.5 counts as live, 16 does not; the total must equal the stored count
        // exactly.
        if (p.age < REPLAY_SPLASH_LIVE_AGE) live++;
    }
    if (live != splash.liveCount) Refuse("Invalid replay splash lifetime");
}

// Needs state.objects already read. The bytes hold the effect values of all objects first and
// their private data after that, hence the two passes; index i in both vectors belongs to object
// i.
void ReadObjects(StateReader& in, ReplayState& state, int32_t entryCount)
{
    const size_t count = state.objects.size();
    state.effectStates.resize(count);
    state.privateData.resize(count);
    std::unordered_set<int32_t> ids;
    ids.reserve(count);
    for (size_t i = 0; i < count; i++) {
        const ReplayObjectRecord& o = state.objects[i];
        if (!IsReplayObjectType(o.type) || o.owner < -1 || o.owner >= entryCount || !ids.insert(o.id).second)
            Refuse("Invalid replay object");
        in.Records(state.effectStates[i], REPLAY_EFFECT_VALUE_LIMIT);
        if (o.type == OBJECT_TYPE_STAR || o.type == REPLAY_OBJECT_TYPE_CLONE) CheckCollectible(state.effectStates[i]);
        else ReadEffectState(o.type, state.effectStates[i], entryCount);
    }
    for (size_t i = 0; i < count; i++) {
        const ReplayObjectRecord& o = state.objects[i];
        in.Records(state.privateData[i], REPLAY_PRIVATE_BYTES_LIMIT);
        // A type that carries no private data must have a byte count of zero here.
        if (state.privateData[i].size() != GetReplayPrivateDataSize(o.type)) Refuse("Invalid animation state");
        if (o.type == OBJECT_TYPE_SPLASH) CheckSplash(o, state.privateData[i]);
    }
}

void CheckParticlesAndTrails(const ReplayState& state)
{
    uint8_t seen[REPLAY_PARTICLE_LIMIT] = {};
    for (const ReplayParticleRecord& p : state.particles) {
        // The casts turn negative numbers into large ones, -1 into 4,294,967,295, so one
        // comparison refuses both ends. seen is indexed last, once the slot is known to be below
        // 1024.
        if (uint32_t(p.slot) >= REPLAY_PARTICLE_LIMIT || uint32_t(p.type) > 63 || p.trail < -1 || p.trail > 255 ||
            seen[p.slot])
            Refuse("Invalid replay particle");
        seen[p.slot] = 1;
    }
    uint8_t trailSeen[REPLAY_TRAIL_LIMIT] = {};
    for (const ReplayTrailRecord& t : state.trails) {
        if (uint32_t(t.slot) >= REPLAY_TRAIL_LIMIT || uint32_t(t.type) > 31 || uint32_t(t.head) > 15 ||
            uint32_t(t.used) > uint32_t(REPLAY_TRAIL_POINTS) || uint32_t(t.capacity) > uint32_t(REPLAY_TRAIL_POINTS) ||
            trailSeen[t.slot])
            Refuse("Invalid replay trail");
        trailSeen[t.slot] = 1;
    }
}

} // namespace

int32_t GetReplayHeaderEntryCount(const ReplayHeader& header)
{
    int32_t entryCount;
    std::memcpy(&entryCount, header.raceSetup + offsetof(RACE_SETUP, entryCount), 4);
    return entryCount;
}

ReplayState DecodeReplayState(std::span<const uint8_t> bytes, const ReplayHeader& header, bool dequantize)
{
    return DecodeReplayState(bytes, GetReplayHeaderEntryCount(header), dequantize);
}

// The sections follow each other without tags, so a read that is added, dropped or moved shifts
// everything after it. skidMarks and particleGenerations are not in the bytes and stay empty.
ReplayState DecodeReplayState(std::span<const uint8_t> bytes, int32_t entryCount, bool dequantize)
{
    StateReader in(bytes);
    ReplayState state;
    state.sampleTimeMs = in.Word();
    state.raceTimeMs = in.Word();
    state.countdownMs = int32_t(in.Word());
    state.wallTimeMs = in.Word();
    state.raceClockMs = in.Word();
    in.Raw(&state.pulseFlashTimer, 4);
    in.Raw(state.particleRefresh, sizeof state.particleRefresh);

    in.Records(state.lights, REPLAY_LIGHT_COUNT);
    in.Records(state.textureAnimation, REPLAY_TEXTURE_ANIMATION_WORD_LIMIT);
    in.Records(state.players, REPLAY_PLAYER_LIMIT);
    in.Records(state.objects, REPLAY_OBJECT_LIMIT);
    CheckPlayers(state, entryCount);
    ReadObjects(in, state, entryCount);

    in.Records(state.pickups, REPLAY_PICKUP_COUNT);
    if (state.pickups.size() != REPLAY_PICKUP_COUNT) Refuse("Invalid replay pickups");

    in.Records(state.skidRefs, REPLAY_SKID_REF_LIMIT);
    uint32_t index = 0;
    // Turns differences into absolute indices with a running sum: stored 5, 2, 4,294,967,295
    // become 5, 7, 6. Unsigned addition wraps, which is how a step backwards is carried.
    for (ReplaySkidRef& ref : state.skidRefs) ref.geometryIndex = index += ref.geometryIndex;

    in.Records(state.particles, REPLAY_PARTICLE_LIMIT);
    in.Records(state.trails, REPLAY_TRAIL_LIMIT);
    CheckParticlesAndTrails(state);

    in.Records(state.sounds, REPLAY_SOUND_LIMIT);
    in.Records(state.stars, REPLAY_STAR_LIMIT);
    for (const ReplaySoundEvent& s : state.sounds)
        if (uint32_t(s.sound) > 65535 || s.player < -1 || s.player >= entryCount) Refuse("Invalid replay sound");
    for (const ReplayStarRecord& s : state.stars)
        if (!InEntries(s.player, entryCount) || uint32_t(s.star) > 9999) Refuse("Invalid replay star");

    // Frame index words take the same test: a small integer such as 3 reads as a tiny finite float
    // and passes.
    for (uint32_t word : state.textureAnimation)
        if (!std::isfinite(std::bit_cast<float>(word))) Refuse("Invalid texture animation");
    if (state.lights.size() != REPLAY_LIGHT_COUNT) Refuse("Invalid replay lights");

    // Without dequantize the scaled fields still hold integer codes in their float members, so the
    // caller must not compute with them as floats.
    if (dequantize) QuantizeReplayState(state, false);
    if (!in.AtEnd()) Refuse("Unexpected replay data");
    return state;
}
