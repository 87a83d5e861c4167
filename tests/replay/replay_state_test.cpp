// The replay state payload: record sizes and fresh records, the serialised
// layout with its segments, exact round trips of quantised states, values
// within half a step after dequantisation, and every refusal of the reader.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "objects/object_types.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"
#include "replay/replay_state_builder.h"

namespace {

// The first n bytes of a and b are equal; empty ranges (whose data may be null) are.
bool SameBytes(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

using Bytes = std::vector<uint8_t>;

// The kind fills the top byte and the identity the 56 bits below, so Key(4, 8) is
// 0x0400000000000008. The identity must already fit in 56 bits, or it would spill into the kind.
uint64_t Key(uint64_t kind, uint64_t identity) { return kind << 56 | identity; }

// The state as the writer stores it.
Bytes Stored(ReplayState state, std::vector<ReplaySegment>* segments = nullptr)
{
    // The state comes in by value, so quantising changes this copy and the caller keeps its floats
    // for later comparison.
    QuantizeReplayState(state, true);
    return SerializeReplayState(state, segments);
}

// Decodes with dequantisation and turns the outcome into text, so that a case can compare it with
// the expected message. entryCount is the bound that player slots, owners and other player indices
// are held to.
std::string DecodeError(const Bytes& bytes, int32_t entryCount)
{
    try {
        DecodeReplayState(bytes, entryCount, true);
    } catch (const std::runtime_error& e) {
        // Just std::runtime_error counts as a refusal. Another exception, such as std::bad_alloc
        // from an oversized count, passes through and fails the calling test.
        return e.what();
    }
    return "(accepted)";
}

// A state with nothing in it but what every state must hold.
ReplayState MinimalState()
{
    ReplayState state;
    // Pickups and lights have fixed counts. With one pickup or light fewer the reader refuses the
    // state, so even an empty state carries all of them.
    state.pickups.resize(REPLAY_PICKUP_COUNT);
    state.lights.resize(REPLAY_LIGHT_COUNT);
    return state;
}

// Pins the starting values of new records and the private byte count that belongs to an object
// type. The reader refuses private data of another length, so a changed size here also changes
// which files are accepted.
TEST(ReplayState, FreshRecordsAndPrivateSizes)
{
    const ReplayPlayerRecord player = MakeReplayPlayerRecord();
    const ReplayObjectRecord object = MakeReplayObjectRecord();
    EXPECT_EQ(player.c4, 1.0f);
    EXPECT_EQ(player.c5, 1u);
    // Clearing the known non-zero fields in a copy and comparing the whole record with zeros shows
    // that no other field, nor any padding, starts with something else.
    ReplayPlayerRecord others = player;
    others.c4 = 0;
    others.c5 = 0;
    // The same zero block serves the smaller object record below, so it has to be at least as
    // large as both records.
    const uint8_t zeros[sizeof(ReplayPlayerRecord)] = {};
    EXPECT_EQ(std::memcmp(&others, zeros, sizeof others), 0);
    EXPECT_EQ(object.owner, -1);
    ReplayObjectRecord objectOthers = object;
    objectOthers.owner = 0;
    EXPECT_EQ(std::memcmp(&objectOthers, zeros, sizeof objectOthers), 0);

    struct Size {
        int32_t type;
        uint32_t bytes;
    };
    // The types with 0 bytes carry no private data. Among them are -1, which lies outside the
    // valid types, and 76, which lies past the end of the table at 73.
    const Size sizes[] = {{2, 72},   {3, 120}, {4, 216},  {5, 3640}, {8, 68},  {10, 4}, {11, 8}, {12, 44},
                          {13, 92},  {14, 48}, {34, 15604}, {0, 0},  {1, 0},   {6, 0},  {9, 0},  {30, 0},
                          {50, 0},   {73, 0},  {76, 0},  {-1, 0}};
    for (const Size& s : sizes) EXPECT_EQ(GetReplayPrivateDataSize(s.type), s.bytes) << s.type;
}

// Compares states through their stored bytes: a copy and a move must both serialise exactly like
// the source. Then it checks what a move leaves behind, and that freeing and initialising end in
// the same empty state.
TEST(ReplayState, InitFreeCopyAndMove)
{
    std::mt19937 random(11);
    ReplayState state = kstest::MakeRandomReplayState(random, {}, 500);
    const Bytes bytes = Stored(state);

    ReplayState copy = state;
    EXPECT_EQ(Stored(copy), bytes);

    ReplayState moved;
    // The move takes the vectors out of copy but leaves its plain words and the refresh map as
    // they were, which the next checks rely on.
    MoveReplayState(moved, copy);
    EXPECT_EQ(Stored(moved), bytes);
    EXPECT_EQ(copy.sampleTimeMs, 500u);   // words and map stay
    EXPECT_EQ(std::memcmp(copy.particleRefresh, state.particleRefresh, sizeof copy.particleRefresh), 0);
    EXPECT_TRUE(copy.players.empty() && copy.objects.empty() && copy.lights.empty() && copy.pickups.empty() &&
                copy.effectStates.empty() && copy.privateData.empty() && copy.particles.empty());

    FreeReplayState(moved);
    // The state still holds its random content here, so this also shows that initialising discards
    // old data and does not need a fresh object.
    InitReplayState(state);
    for (ReplayState* s : {&moved, &state}) {
        EXPECT_EQ(s->sampleTimeMs, 0u);
        EXPECT_EQ(s->countdownMs, 0);
        EXPECT_TRUE(s->players.empty() && s->objects.empty() && s->lights.empty() && s->sounds.empty());
        // The 1024 lights were allocated before. A capacity of 0 means the memory itself was given
        // back; a plain clear() would leave the capacity in place.
        EXPECT_EQ(s->lights.capacity(), 0u);
        const uint8_t zeros[REPLAY_REFRESH_MAP_BYTES] = {};
        EXPECT_EQ(std::memcmp(s->particleRefresh, zeros, sizeof zeros), 0);
    }
}

// The layout of a small state, piece by piece.
TEST(ReplayState, SegmentsCarryTheKindsKeysAndOffsets)
{
    // One record in each section that varies, with a distinct slot or id, makes a wrong key or
    // offset show up at a known place. Sounds and stars stay empty to show their bare count words.
    ReplayState state = MinimalState();
    state.sampleTimeMs = 1250;
    state.countdownMs = -3;
    ReplayPlayerRecord player = MakeReplayPlayerRecord();
    player.slot = 2;
    player.pose.position[0] = 1.0f;
    state.players.push_back(player);
    ReplayObjectRecord object = MakeReplayObjectRecord();
    object.id = 7;
    object.type = 2;
    state.objects.push_back(object);
    // effectStates and privateData run parallel to objects, so each object needs one entry in
    // both, even if that entry is empty.
    state.effectStates.emplace_back();
    // Type 2 has exactly 72 private bytes; another length would be refused when the bytes are
    // decoded at the end of the test.
    state.privateData.emplace_back(72, uint8_t(0x5A));
    // The second index is smaller than the first on purpose: the stored difference becomes
    // negative, which is checked below.
    state.skidRefs.push_back({5, {1, 2, 3, 4}});
    state.skidRefs.push_back({3, {0, 0, 0, 9}});
    ReplayParticleRecord particle{};
    particle.slot = 9;
    state.particles.push_back(particle);
    ReplayTrailRecord trail{};
    trail.slot = 4;
    state.trails.push_back(trail);
    // Animation data is a list of raw 32-bit words, so a float goes in as its bit pattern.
    state.textureAnimation = {3, std::bit_cast<uint32_t>(0.5f)};

    std::vector<ReplaySegment> segments;
    const Bytes bytes = Stored(state, &segments);

    std::vector<ReplaySegment> expected;
    uint32_t offset = 0;
    // Each expected segment starts where the one before it ended. Matching offsets therefore also
    // prove that the segments leave no gaps and do not overlap.
    auto add = [&](uint64_t kind, uint64_t identity, uint32_t length) {
        expected.push_back({Key(kind, identity), offset, length});
        offset += length;
    };
    add(0, 0, 152);
    add(1, 0, 4);
    // Identity 0 belongs to the count word of a section, so records use their index, slot or id
    // plus one: light 0 has identity 1, player slot 2 has 3, and object id 7 has 8.
    for (uint64_t i = 0; i < 1024; i++) add(1, i + 1, 104);
    // A count word and the two animation words share one segment: 4 + 2 * 4 = 12 bytes.
    add(2, 0, 12);
    add(3, 0, 4);
    add(3, 3, 324);
    add(4, 0, 4);
    add(4, 8, 92);
    // The effect values and private bytes of an object have kinds of their own and use the id
    // without the plus one. Each segment begins with its own count: 4 bytes for no effect values,
    // and 4 + 72 = 76 for the private data.
    add(5, 7, 4);
    add(6, 7, 76);
    add(7, 0, 4);
    for (uint64_t i = 0; i < 256; i++) add(7, i + 1, 28);
    add(8, 0, 4);
    // Skid references are keyed by their real geometry index plus one (5 gives 6, 3 gives 4),
    // although the stored word is a difference. Their order in the state is kept, not sorted.
    add(8, 6, 20);
    add(8, 4, 20);
    add(9, 0, 4);
    add(9, 10, 72);
    add(10, 0, 4);
    add(10, 5, 212);
    add(11, 0, 4);
    add(12, 0, 4);
    // This has to stop the test on a mismatch, because the loop below and the index arithmetic
    // further down read segments by position.
    ASSERT_EQ(segments.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(segments[i].key, expected[i].key) << i;
        EXPECT_EQ(segments[i].offset, expected[i].offset) << i;
        EXPECT_EQ(segments[i].length, expected[i].length) << i;
    }
    // The last segment ends at the last byte, so the segments cover the whole payload.
    EXPECT_EQ(bytes.size(), offset);

    // Copying the four bytes out avoids an unaligned read through a cast pointer.
    auto word = [&](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    EXPECT_EQ(word(0), 1250u);
    EXPECT_EQ(word(8), uint32_t(-3));
    EXPECT_EQ(word(152), 1024u);
    // The lights end at 156 + 1024 * 104 = 106652. The animation segment takes 12 bytes, which
    // puts the player count at 106664 and the first player record at 106668.
    EXPECT_EQ(word(106652), 2u);
    EXPECT_EQ(word(106656), 3u);
    EXPECT_EQ(word(106664), 1u);
    // The stored word is twice the number of steps: 1.0 * 16 is 16 steps, stored as 32. In the
    // same way c4 gives 4096 steps, stored as 8192.
    EXPECT_EQ(word(106668), 32u);                // 1.0 at scale 16
    EXPECT_EQ(word(106668 + 72), 2u);            // the slot
    EXPECT_EQ(word(106668 + 132), 8192u);        // c4 = 1.0 at scale 4096
    EXPECT_EQ(word(106668 + 280), 1u);           // c5
    // Counts the segments ahead of the skid section: header and light count (2), lights (1024),
    // animation, player count and player (3), object count and object (2), effect values and
    // private data (2), pickup count and pickups (257).
    const uint32_t skids = segments[2 + 1024 + 3 + 2 + 2 + 257].offset;
    EXPECT_EQ(word(skids), 2u);
    EXPECT_EQ(word(skids + 4), 5u);
    // The second reference lies 4 + 20 bytes into the section. Its word is 3 - 5 = -2, held as
    // 0xFFFFFFFE, and adding the previous index 5 wraps back to 3.
    EXPECT_EQ(word(skids + 24), uint32_t(3 - 5));   // stored as the difference
    // Dequantisation is off here, which shows that the reader undoes the differences independently
    // of it.
    EXPECT_EQ(DecodeReplayState(bytes, 3, false).skidRefs[1].geometryIndex, 3u);
}

// A negative id sign-extended to 64 bits has its top byte set, and without a mask it would
// overwrite the kind. For -5 the low 56 bits are 0x00FFFFFFFFFFFFFB; kind 4 adds one first, giving
// -4 and the ending FC.
TEST(ReplayState, KeysOfNegativeObjectIdsKeepTheirKind)
{
    ReplayState state = MinimalState();
    ReplayObjectRecord object = MakeReplayObjectRecord();
    object.id = -5;
    state.objects.push_back(object);
    state.effectStates.emplace_back();
    state.privateData.emplace_back();
    std::vector<ReplaySegment> segments;
    Stored(state, &segments);
    // Kinds are collected in file order, so the comparison at the end also fails if a key is
    // missing, appears twice or comes in another order.
    std::vector<uint64_t> kinds;
    for (const ReplaySegment& s : segments)
        if (s.key == Key(4, 0x00FFFFFFFFFFFFFCull) || s.key == Key(5, 0x00FFFFFFFFFFFFFBull) ||
            s.key == Key(6, 0x00FFFFFFFFFFFFFBull))
            kinds.push_back(s.key >> 56);
    EXPECT_EQ(kinds, (std::vector<uint64_t>{4, 5, 6}));
}

TEST(ReplayState, ARaceWithoutObjectsHasOneZeroCountWordForThem)
{
    std::vector<ReplaySegment> segments;
    const Bytes bytes = Stored(MinimalState(), &segments);
    size_t objects = 0;
    while (segments[objects].key != Key(4, 0)) objects++;
    const ReplaySegment& count = segments[objects];
    EXPECT_EQ(count.length, 4u);
    uint32_t word;
    std::memcpy(&word, &bytes[count.offset], 4);
    EXPECT_EQ(word, 0u);
    // The pickup count follows directly, four bytes later, so no effect or private segment is
    // written when there are no objects.
    EXPECT_EQ(segments[objects + 1].key, Key(7, 0));
    EXPECT_EQ(segments[objects + 1].offset, count.offset + 4);
}

// Scaled fields of a record: byte offset, count, scale (0: a derived field, not compared).
struct Scaled {
    size_t offset;
    // Number of consecutive 32-bit floats that share the scale, starting at the offset.
    size_t count;
    uint32_t scale;
};

// Compares two records word by word. The table is first spread into one scale for each 32-bit
// word, then each word is held to one of three rules: skipped, equal bits, or within half a
// quantisation step.
void ExpectWithinHalfAStep(const void* original, const void* decoded, size_t size, const std::vector<Scaled>& table,
                           const std::string& what)
{
    const uint8_t* a = static_cast<const uint8_t*>(original);
    const uint8_t* b = static_cast<const uint8_t*>(decoded);
    // 1u << 31 is a marker and not a real scale; the tables go no higher than 16384. Words that no
    // table entry covers keep it, so a new field is compared exactly until it gets an entry.
    std::vector<uint32_t> scaleOf(size / 4, 1u << 31);   // unscaled: equal bits
    for (const Scaled& s : table)
        for (size_t i = 0; i < s.count; i++) scaleOf[s.offset / 4 + i] = s.scale;
    for (size_t w = 0; w < size / 4; w++) {
        float x, y;
        std::memcpy(&x, a + 4 * w, 4);
        std::memcpy(&y, b + 4 * w, 4);
        const uint32_t scale = scaleOf[w];
        if (scale == 0) continue;
        // A value that is not finite, or whose code would leave the range, is stored unrounded and
        // must come back with the same bits. The product is taken in double so that float rounding
        // cannot move a value across the limit.
        const bool escaped = !std::isfinite(x) || std::fabs(double(x) * scale) > REPLAY_CODE_RANGE;
        if (scale == 1u << 31 || escaped) {
            // For a NaN it is enough that a NaN comes back; its payload bits are not compared.
            if (std::isnan(x)) EXPECT_TRUE(std::isnan(y)) << what << " word " << w;
            else EXPECT_EQ(std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)) << what << " word " << w;
        } else {
            // Rounding to the nearest step is off by at most half of one: at scale 16 that is
            // 1/32, at scale 4096 it is 1/8192.
            EXPECT_LE(std::fabs(double(x) - double(y)), 0.5 / scale) << what << " word " << w;
        }
    }
}

// The pose covers 3 + 3 + 3 + 9 = 18 floats, 72 bytes. It is shared by players, where it starts at
// offset 0, and objects, where it starts at 16. These numbers must follow the scales used by the
// quantiser.
const std::vector<Scaled> kPoseScales = {{0, 3, 16}, {12, 3, 8}, {24, 3, 256}, {36, 9, 4096}};
std::vector<Scaled> Shifted(const std::vector<Scaled>& table, size_t by)
{
    // Works on a copy, since the shared pose table is needed unshifted for players.
    std::vector<Scaled> out = table;
    for (Scaled& s : out) s.offset += by;
    return out;
}

// original is the state before quantising and decoded is the dequantised result. Sizes are
// asserted before the loops over variable sections, because a failed ASSERT leaves this function
// before an index can run past the shorter vector.
void ExpectCloseStates(const ReplayState& original, const ReplayState& decoded)
{
    std::vector<Scaled> playerScales = kPoseScales;
    // Offsets not listed, such as the slot at 72 and c5 at 280, are compared by their bits. The
    // last entry ends at 288 + 9 * 4 = 324, the end of the record.
    playerScales.insert(playerScales.end(), {{124, 1, 1024}, {128, 1, 16},  {132, 1, 4096}, {136, 1, 1024},
                                             {140, 1, 1024}, {144, 1, 1024}, {148, 1, 1024}, {152, 4, 32},
                                             {168, 4, 1024}, {184, 4, 32},   {200, 4, 64},   {216, 4, 8},
                                             {276, 1, 1024}, {288, 9, 16384}});
    ASSERT_EQ(decoded.players.size(), original.players.size());
    for (size_t i = 0; i < original.players.size(); i++)
        ExpectWithinHalfAStep(&original.players[i], &decoded.players[i], sizeof(ReplayPlayerRecord), playerScales,
                              "player " + std::to_string(i));
    ASSERT_EQ(decoded.objects.size(), original.objects.size());
    for (size_t i = 0; i < original.objects.size(); i++) {
        ExpectWithinHalfAStep(&original.objects[i], &decoded.objects[i], sizeof(ReplayObjectRecord),
                              Shifted(kPoseScales, 16), "object " + std::to_string(i));
        ASSERT_EQ(decoded.effectStates[i].size(), original.effectStates[i].size());
        // Effect values are not rounded, so they have to match bit for bit.
        EXPECT_TRUE(SameBytes(decoded.effectStates[i].data(), original.effectStates[i].data(),
                              4 * original.effectStates[i].size()));
        // Splash data is the one private payload that is rounded, hence the field-by-field
        // comparison. The private bytes of other types must be identical.
        if (original.objects[i].type == OBJECT_TYPE_SPLASH) {
            ReplaySplashData a, b;
            std::memcpy(&a, original.privateData[i].data(), sizeof a);
            std::memcpy(&b, decoded.privateData[i].data(), sizeof b);
            // The reader checks the live count against the particle ages, so the count has to
            // survive the rounding of those ages unchanged.
            EXPECT_EQ(a.liveCount, b.liveCount);
            for (int p = 0; p < REPLAY_SPLASH_PARTICLES; p++) {
                for (int k = 0; k < 4; k++)
                    for (int c = 0; c < 3; c++) {
                        EXPECT_NEAR(a.particles[p].points[k][c], b.particles[p].points[k][c], 0.25 + 1e-3);
                        EXPECT_NEAR(a.particles[p].velocities[k][c], b.particles[p].velocities[k][c], 0.125);
                    }
                // The age may be off by a whole step of 1/128, the rate by just half of one.
                EXPECT_NEAR(a.particles[p].age, b.particles[p].age, 1.0 / 128);
                EXPECT_NEAR(a.particles[p].ageRate, b.particles[p].ageRate, 0.5 / 128);
            }
        } else {
            EXPECT_EQ(decoded.privateData[i], original.privateData[i]);
        }
    }
    for (size_t i = 0; i < original.pickups.size(); i++)
        ExpectWithinHalfAStep(&original.pickups[i], &decoded.pickups[i], sizeof(ReplayPickupRecord),
                              {{4, 1, 1024}, {8, 3, 64}}, "pickup " + std::to_string(i));
    ASSERT_EQ(decoded.skidRefs.size(), original.skidRefs.size());
    // The geometry indices are stored as differences but must be absolute again here, so whole
    // records can be compared.
    EXPECT_TRUE(SameBytes(decoded.skidRefs.data(), original.skidRefs.data(),
                          original.skidRefs.size() * sizeof(ReplaySkidRef)));
    ASSERT_EQ(decoded.particles.size(), original.particles.size());
    for (size_t i = 0; i < original.particles.size(); i++)
        ExpectWithinHalfAStep(&original.particles[i], &decoded.particles[i], sizeof(ReplayParticleRecord),
                              {{24, 3, 4}, {36, 3, 4}, {48, 4, 128}, {64, 1, 128}, {68, 1, 128}},
                              "particle " + std::to_string(i));
    ASSERT_EQ(decoded.trails.size(), original.trails.size());
    // The 48 floats are 16 points of three coordinates, at bytes 20 to 211 of the 212-byte record.
    for (size_t i = 0; i < original.trails.size(); i++)
        ExpectWithinHalfAStep(&original.trails[i], &decoded.trails[i], sizeof(ReplayTrailRecord), {{20, 48, 16}},
                              "trail " + std::to_string(i));
    ASSERT_EQ(decoded.sounds.size(), original.sounds.size());
    // 32 here and 24 for the stars are the record sizes written out as numbers; they have to
    // change together with the records.
    EXPECT_TRUE(SameBytes(decoded.sounds.data(), original.sounds.data(), 32 * original.sounds.size()));
    ASSERT_EQ(decoded.stars.size(), original.stars.size());
    EXPECT_TRUE(SameBytes(decoded.stars.data(), original.stars.data(), 24 * original.stars.size()));
    EXPECT_EQ(decoded.textureAnimation, original.textureAnimation);
    const uint8_t zeros[sizeof(ReplayLightRecord)] = {};
    for (size_t i = 0; i < original.lights.size(); i++) {
        // Flags of 0 mark a free light. Whatever was left in its memory is not stored, so it
        // cannot be compared with the original.
        if (original.lights[i].flags == 0) {
            EXPECT_EQ(std::memcmp(&decoded.lights[i], zeros, sizeof zeros), 0) << "free light " << i;
            continue;
        }
        // The words at 16 to 43 and at 84 have scale 0 because they are derived and need not match
        // the original. The repeated store in the round-trip test still requires them to settle on
        // the same bytes.
        ExpectWithinHalfAStep(&original.lights[i], &decoded.lights[i], sizeof(ReplayLightRecord),
                              {{0, 3, 64}, {12, 1, 64}, {16, 7, 0}, {44, 9, 16384}, {80, 1, 4096}, {84, 1, 0}},
                              "light " + std::to_string(i));
    }
    EXPECT_EQ(decoded.sampleTimeMs, original.sampleTimeMs);
    EXPECT_EQ(decoded.countdownMs, original.countdownMs);
    EXPECT_EQ(decoded.pulseFlashTimer, original.pulseFlashTimer);
    EXPECT_EQ(std::memcmp(decoded.particleRefresh, original.particleRefresh, sizeof original.particleRefresh), 0);
}

TEST(ReplayState, RandomStatesSurviveByteForByteAndWithinHalfAStep)
{
    // The fixed seed makes a failure repeatable. All shapes and rounds draw from this one
    // generator, so adding a shape in the middle changes the states after it.
    std::mt19937 random(116);
    struct Shape {
        const char* what;
        kstest::ReplayStateShape shape;
    };
    kstest::ReplayStateShape sixteen;
    sixteen.cars = 16;
    sixteen.particles = 300;
    sixteen.trails = 40;
    kstest::ReplayStateShape empty;
    empty.cars = 1;
    empty.objects = false;
    // Players, pickups and lights are still there: one car, the fixed pickups, and lights that are
    // all free.
    empty.particles = empty.trails = empty.skidRefs = empty.sounds = empty.stars = empty.usedLights = 0;
    empty.escapes = false;
    const Shape shapes[] = {{"four cars", {}}, {"sixteen cars", sixteen}, {"nearly empty", empty}};
    for (const Shape& s : shapes) {
        for (int round = 0; round < 3; round++) {
            const ReplayState original = kstest::MakeRandomReplayState(random, s.shape, 125u * round);
            const Bytes bytes = Stored(original);
            // The number of cars is also the entry count, so the highest slot, cars - 1, sits
            // right at the limit the reader allows.
            const ReplayState codes = DecodeReplayState(bytes, int32_t(s.shape.cars), false);
            // Without dequantisation the decoded state still holds codes, so it is serialised
            // directly. Passing it through Stored would quantise the codes a second time.
            EXPECT_EQ(SerializeReplayState(codes), bytes) << s.what;
            const ReplayState decoded = DecodeReplayState(bytes, int32_t(s.shape.cars), true);
            ExpectCloseStates(original, decoded);
            // A decoded state stored again is the same file.
            EXPECT_EQ(Stored(decoded), bytes) << s.what;
        }
    }
}

TEST(ReplayState, CustomAnimatedObjectsAreAcceptedAndTableEndsAt73)
{
    // 76 passes although 74 is refused in the test of bad states, so the reader's check is more
    // than an upper bound. These three types have no private data, which is why the empty entries
    // are valid.
    for (int32_t type : {0, 73, 76}) {
        ReplayState state = MinimalState();
        ReplayObjectRecord object = MakeReplayObjectRecord();
        object.type = type;
        state.objects.push_back(object);
        state.effectStates.emplace_back();
        state.privateData.emplace_back();
        EXPECT_EQ(DecodeError(Stored(state), 1), "(accepted)") << type;
    }
}

// One bad state for every message of the reader, each made from a good one.
TEST(ReplayState, BadStatesAreRefusedWithTheirMessage)
{
    // One more entry than there are cars: slot 3 is unused but allowed, and 4 is the first value
    // out of range.
    constexpr int32_t kEntries = 4;
    std::mt19937 random(41);
    kstest::ReplayStateShape shape;
    shape.cars = 3;
    const ReplayState good = kstest::MakeRandomReplayState(random, shape, 1000);
    // Everything below depends on this: if the unedited state were refused, a case could show a
    // message that its edit did not cause.
    ASSERT_EQ(DecodeError(Stored(good), kEntries), "(accepted)");
    auto find = [&](const ReplayState& s, int32_t type) {
        for (size_t i = 0; i < s.objects.size(); i++)
            if (s.objects[i].type == type) return i;
        // A std::logic_error ends the test when the builder made no object of that type, and
        // cannot be taken for a refusal by the reader.
        throw std::logic_error("no such object");
    };
    auto splashEdit = [&](std::function<void(ReplaySplashData&)> edit) {
        // Captures by copy because the returned function runs later, when the edit parameter of
        // splashEdit no longer exists.
        return [=](ReplayState& s) {
            const size_t i = find(s, OBJECT_TYPE_SPLASH);
            ReplaySplashData splash;
            // The private data is a plain byte vector, so the record is copied out, edited and
            // copied back.
            std::memcpy(&splash, s.privateData[i].data(), sizeof splash);
            edit(splash);
            std::memcpy(s.privateData[i].data(), &splash, sizeof splash);
        };
    };
    // Static storage lets the lambdas in the table use these values without capturing them.
    static const float inf = std::numeric_limits<float>::infinity();
    static const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(ReplayState&)> edit;
        const char* message;
    };
    // A section can fail in two ways: more entries than its limit give the general count message,
    // while a count within the limit but wrong for a fixed section gives its own, as with 1025 and
    // 1023 lights. Many edits go just one past a limit to pin its exact position.
    const Case cases[] = {
        {"1025 lights", [](ReplayState& s) { s.lights.emplace_back(); }, "Invalid replay count"},
        {"1023 lights", [](ReplayState& s) { s.lights.pop_back(); }, "Invalid replay lights"},
        {"65,537 animation words", [](ReplayState& s) { s.textureAnimation.resize(65537); },
         "Invalid replay count"},
        {"an infinite animation word",
         [](ReplayState& s) { s.textureAnimation[1] = std::bit_cast<uint32_t>(inf); }, "Invalid texture animation"},
        {"a NaN animation word", [](ReplayState& s) { s.textureAnimation[3] = 0x7FC00001u; },
         "Invalid texture animation"},
        {"31 players", [](ReplayState& s) { s.players.resize(31, s.players[0]); }, "Invalid replay count"},
        {"player slot -1", [](ReplayState& s) { s.players[1].slot = -1; }, "Invalid replay player"},
        {"player slot = entry count", [](ReplayState& s) { s.players[1].slot = kEntries; }, "Invalid replay player"},
        {"a repeated player slot", [](ReplayState& s) { s.players[2].slot = 0; }, "Invalid replay player"},
        {"laps 10,001", [](ReplayState& s) { s.players[0].laps = 10001; }, "Invalid replay player"},
        {"1025 objects",
         [](ReplayState& s) {
             // Stops at 1025 objects, one over the limit. The added objects get distinct ids and
             // their parallel entries, so the arrays stay the same length.
             for (int i = 0; s.objects.size() <= 1024; i++) {
                 ReplayObjectRecord o = MakeReplayObjectRecord();
                 o.id = 100000 + i;
                 s.objects.push_back(o);
                 s.effectStates.emplace_back();
                 s.privateData.emplace_back();
             }
         },
         "Invalid replay count"},
        {"object type 74", [&](ReplayState& s) { s.objects[find(s, 0)].type = 74; }, "Invalid replay object"},
        {"object type -1", [&](ReplayState& s) { s.objects[find(s, 0)].type = -1; }, "Invalid replay object"},
        {"owner = entry count", [](ReplayState& s) { s.objects[3].owner = kEntries; }, "Invalid replay object"},
        {"owner -2", [](ReplayState& s) { s.objects[3].owner = -2; }, "Invalid replay object"},
        {"a repeated object id", [](ReplayState& s) { s.objects[5].id = s.objects[2].id; }, "Invalid replay object"},
        {"1025 effect values", [&](ReplayState& s) { s.effectStates[find(s, 0)].resize(1025); },
         "Invalid replay count"},
        {"a star of 8 values", [&](ReplayState& s) { s.effectStates[find(s, 50)].pop_back(); },
         "Invalid collectible state"},
        {"a clone's integer NaN", [&](ReplayState& s) { s.effectStates[find(s, 30)][1] = nan; },
         "Invalid collectible state"},
        {"a star's integer 3e9", [&](ReplayState& s) { s.effectStates[find(s, 50)][0] = 3e9f; },
         "Invalid collectible state"},
        {"a shockwave of 4 values", [&](ReplayState& s) { s.effectStates[find(s, 18)].resize(4); },
         "Invalid effect payload"},
        {"electro count 1.5",
         [&](ReplayState& s) { s.effectStates[find(s, 22)] = {0.0f, 1.5f, 0, 0, 0, 0, 0, 0, 0}; },
         "Invalid electro state"},
        {"electro target = entry count",
         [&](ReplayState& s) { s.effectStates[find(s, 22)] = {0.0f, 1.0f, float(kEntries), 0, 0, 0, 0, 0, 0}; },
         "Invalid electro target"},
        {"a firework's integer infinite", [&](ReplayState& s) { s.effectStates[find(s, 19)][1] = inf; },
         "Invalid effect payload"},
        {"65,537 private bytes", [&](ReplayState& s) { s.privateData[find(s, 0)].resize(65537); },
         "Invalid replay count"},
        {"71 private bytes of type 2", [&](ReplayState& s) { s.privateData[find(s, 2)].resize(71); },
         "Invalid animation state"},
        {"private bytes of type 0", [&](ReplayState& s) { s.privateData[find(s, 0)].resize(4); },
         "Invalid animation state"},
        {"splash age -1", splashEdit([](ReplaySplashData& d) { d.particles[7].age = -1; }),
         "Invalid replay splash animation"},
        {"splash rate 0", splashEdit([](ReplaySplashData& d) { d.particles[7].ageRate = 0; }),
         "Invalid replay splash animation"},
        {"splash age infinite", splashEdit([](ReplaySplashData& d) { d.particles[7].age = inf; }),
         "Invalid replay splash animation"},
        {"splash point infinite", splashEdit([](ReplaySplashData& d) { d.particles[9].points[3][2] = inf; }),
         "Invalid replay splash geometry"},
        {"splash velocity NaN", splashEdit([](ReplaySplashData& d) { d.particles[9].velocities[0][0] = nan; }),
         "Invalid replay splash geometry"},
        {"splash live count one more", splashEdit([](ReplaySplashData& d) { d.liveCount++; }),
         "Invalid replay splash lifetime"},
        {"255 pickups", [](ReplayState& s) { s.pickups.pop_back(); }, "Invalid replay pickups"},
        {"257 pickups", [](ReplayState& s) { s.pickups.emplace_back(); }, "Invalid replay count"},
        {"8001 skid references", [](ReplayState& s) { s.skidRefs.resize(8001); }, "Invalid replay count"},
        {"1025 particles", [](ReplayState& s) { s.particles.resize(1025); }, "Invalid replay count"},
        {"particle slot 1024", [](ReplayState& s) { s.particles[0].slot = 1024; }, "Invalid replay particle"},
        {"particle slot -1", [](ReplayState& s) { s.particles[0].slot = -1; }, "Invalid replay particle"},
        {"particle type 64", [](ReplayState& s) { s.particles[1].type = 64; }, "Invalid replay particle"},
        {"particle trail 256", [](ReplayState& s) { s.particles[1].trail = 256; }, "Invalid replay particle"},
        {"particle trail -2", [](ReplayState& s) { s.particles[1].trail = -2; }, "Invalid replay particle"},
        {"a repeated particle slot", [](ReplayState& s) { s.particles[4].slot = s.particles[3].slot; },
         "Invalid replay particle"},
        {"257 trails", [](ReplayState& s) { s.trails.resize(257); }, "Invalid replay count"},
        {"trail slot 256", [](ReplayState& s) { s.trails[0].slot = 256; }, "Invalid replay trail"},
        {"trail type 32", [](ReplayState& s) { s.trails[0].type = 32; }, "Invalid replay trail"},
        {"trail head 16", [](ReplayState& s) { s.trails[0].head = 16; }, "Invalid replay trail"},
        {"trail points used 17", [](ReplayState& s) { s.trails[0].used = 17; }, "Invalid replay trail"},
        {"trail capacity 17", [](ReplayState& s) { s.trails[0].capacity = 17; }, "Invalid replay trail"},
        {"a repeated trail slot", [](ReplayState& s) { s.trails[1].slot = s.trails[0].slot; },
         "Invalid replay trail"},
        {"2049 sounds", [](ReplayState& s) { s.sounds.resize(2049); }, "Invalid replay count"},
        {"sound type 65,536", [](ReplayState& s) { s.sounds[0].sound = 65536; }, "Invalid replay sound"},
        {"sound player -2", [](ReplayState& s) { s.sounds[0].player = -2; }, "Invalid replay sound"},
        {"sound player = entry count", [](ReplayState& s) { s.sounds[0].player = kEntries; }, "Invalid replay sound"},
        {"300,001 stars", [](ReplayState& s) { s.stars.resize(300001); }, "Invalid replay count"},
        {"star player -1", [](ReplayState& s) { s.stars[0].player = -1; }, "Invalid replay star"},
        {"star player = entry count", [](ReplayState& s) { s.stars[0].player = kEntries; }, "Invalid replay star"},
        {"star index 10,000", [](ReplayState& s) { s.stars[0].star = 10000; }, "Invalid replay star"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the edits from adding up.
        ReplayState bad = good;
        c.edit(bad);
        // Stored runs before the try block in DecodeError is entered, so the writer must accept
        // the bad state and the message has to come from the reader.
        EXPECT_EQ(DecodeError(Stored(bad), kEntries), c.message) << c.what;
    }

    const Bytes bytes = Stored(good);
    // The cuts fall before the first byte, inside the 152-byte header, one byte short of its end,
    // four bytes into the first light, in the middle, and one byte before the end.
    for (size_t cut : {size_t(0), size_t(1), size_t(151), size_t(160), bytes.size() / 2, bytes.size() - 1})
        EXPECT_EQ(DecodeError(Bytes(bytes.begin(), bytes.begin() + cut), kEntries), "Truncated replay frame") << cut;
    Bytes longer = bytes;
    longer.push_back(0);
    // The reader must use up the payload exactly; a single byte left over is refused.
    EXPECT_EQ(DecodeError(longer, kEntries), "Unexpected replay data");
    // A count beyond the bytes that follow is a truncation, not an allocation.
    Bytes huge = bytes;
    // 1000 is below the limit of 1024, so the count passes that check. It would need 1000 * 104 =
    // 104000 bytes, but only 10 follow, and the shortage is reported ahead of the wrong number of
    // lights.
    const uint32_t manyLights = 1000;
    std::memcpy(&huge[152], &manyLights, 4);
    huge.resize(152 + 4 + 10);
    EXPECT_EQ(DecodeError(huge, kEntries), "Truncated replay frame");
}

TEST(ReplayState, AFreeLightReadsBackAsZeros)
{
    ReplayState state = MinimalState();
    // Fills the whole record with leftover bytes before flags is cleared, so a field that slipped
    // through to the file would come back non-zero.
    std::memset(&state.lights[10], 0x77, sizeof(ReplayLightRecord));
    state.lights[10].flags = 0;
    const ReplayState decoded = DecodeReplayState(Stored(state), 1, true);
    const uint8_t zeros[sizeof(ReplayLightRecord)] = {};
    EXPECT_EQ(std::memcmp(&decoded.lights[10], zeros, sizeof zeros), 0);
}

} // namespace
