/*
 * Builds replay states full of random values for the replay tests and the seed writer.
 * MakeRandomReplayState fills one state section by section, from the clocks and cars to the
 * lights, and the small helpers draw the values for poses, effects and splashes. All draws come
 * from the caller's single generator, so on one build the same seed and shape give the same state,
 * and an added, removed or moved draw changes everything after it. Some lists run in parallel and
 * must grow together: objects with their effect states and private data, particles with their
 * generations.
 */
#include "replay/replay_state_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "objects/object_types.h"
#include "replay/file/object_effect_state.h"

namespace kstest {

namespace {

// The distribution is made anew for each call and carries nothing over, so a value depends only on
// the generator and the bounds.
float Uniform(std::mt19937& random, float low, float high)
{
    return std::uniform_real_distribution<float>(low, high)(random);
}

// Taking the array by reference lets the compiler deduce its length. It handles flat float arrays;
// for nested ones the caller loops over the rows.
template <size_t N>
void Fill(float (&values)[N], std::mt19937& random, float low, float high)
{
    for (float& v : values) v = Uniform(random, low, high);
}

// The orientation is drawn value by value and not normalised, so it is generally not of unit
// length.
void RandomPose(ReplayPose& pose, std::mt19937& random)
{
    Fill(pose.position, random, -3000, 3000);
    Fill(pose.velocity, random, -80, 80);
    Fill(pose.angularVelocity, random, -6, 6);
    Fill(pose.orientation, random, -1, 1);
}

// Fills the whole list with arbitrary floats first, then overwrites the places that must hold
// whole numbers for the given type.
std::vector<float> EffectValues(std::mt19937& random, int32_t type, uint32_t entryCount)
{
    // Drawn before the list is sized, since the length depends on it. Four entries give 0 to 4
    // targets; no entries give 0, so the remainder by entryCount further down is never reached
    // with a zero divisor.
    const uint32_t targets = type == EFFECT_TYPE_ELECTRO_PULSE ? random() % (entryCount + 1) : 0;
    std::vector<float> values(GetEffectStateCount(type, targets));
    for (float& v : values) v = Uniform(random, -500, 500);
    switch (type) {
    case EFFECT_TYPE_FIREWORK: values[1] = float(int32_t(random() % 2000) - 1000); break;
    case EFFECT_TYPE_BOMB:
    case EFFECT_TYPE_23: values[0] = float(random() % 5); break;
    case EFFECT_TYPE_ELECTRO_PULSE:
        values[1] = float(targets);
        // Each target takes seven values, starting at index 2, and the first of them is an entry
        // number: index 2 for target 0, index 9 for target 1.
        for (uint32_t t = 0; t < targets; t++) values[2 + 7 * t] = float(random() % entryCount);
        break;
    case OBJECT_TYPE_STAR:
    case REPLAY_OBJECT_TYPE_CLONE:
        // Replaces the list sized above, so collectibles have their own fixed length whatever
        // GetEffectStateCount returned.
        values.assign(REPLAY_COLLECTIBLE_VALUES, 0);
        for (float& v : values) v = Uniform(random, -50, 50);
        values[0] = float(random() % 100);
        values[1] = -float(random() % 100);
        break;
    default: break;
    }
    return values;
}

} // namespace

// Scatters the points up to 40 units per axis around the origin and returns the structure as raw
// bytes, the form in which private data is kept.
std::vector<uint8_t> MakeSplashData(std::mt19937& random, const float origin[3])
{
    ReplaySplashData splash;
    // Zeroes padding bytes too, which the byte copy at the end would otherwise carry along
    // undefined, and starts liveCount at 0.
    std::memset(&splash, 0, sizeof splash);
    for (ReplaySplashParticle& p : splash.particles) {
        for (auto& point : p.points)
            for (int k = 0; k < 3; k++) point[k] = origin[k] + Uniform(random, -40, 40);
        for (auto& velocity : p.velocities)
            for (float& v : velocity) v = Uniform(random, -100, 100);
        p.age = Uniform(random, 0, 24);
        p.ageRate = Uniform(random, 0.25f, 2);
        // The count has to agree with the ages, so it is raised in the same pass that draws them.
        if (p.age < REPLAY_SPLASH_LIVE_AGE) splash.liveCount++;
    }
    std::vector<uint8_t> bytes(sizeof splash);
    std::memcpy(bytes.data(), &splash, sizeof splash);
    return bytes;
}

ReplayState MakeRandomReplayState(std::mt19937& random, const ReplayStateShape& shape, uint32_t sampleTimeMs)
{
    ReplayState s;
    s.sampleTimeMs = sampleTimeMs;
    s.raceTimeMs = sampleTimeMs + 17;
    s.countdownMs = -int32_t(random() % 3000);
    s.wallTimeMs = sampleTimeMs * 2 + 5;
    // Rounds down to a multiple of 8: a sample time of 4125 becomes 4120.
    s.raceClockMs = sampleTimeMs / 8 * 8;
    s.pulseFlashTimer = Uniform(random, 0, 1);
    for (uint8_t& b : s.particleRefresh) b = uint8_t(random());

    for (uint32_t slot = 0; slot < shape.cars; slot++) {
        ReplayPlayerRecord p = MakeReplayPlayerRecord();
        RandomPose(p.pose, random);
        p.slot = int32_t(slot);
        p.laps = random() % 10;
        p.a1 = random();
        p.a2 = random();
        // Gives -1 to 10.
        p.heldWeapon = int32_t(random() % 12) - 1;
        p.ammunition = int32_t(random() % 5);
        p.c1 = random();
        p.c2 = random();
        p.finishTimeMs = random();
        p.lapTimeMs = random() % 90000;
        p.bestLapMs = random() % 90000;
        p.lastLapMs = random() % 90000;
        p.a3 = random();
        p.steering = Uniform(random, -1, 1);
        p.c3 = Uniform(random, -100, 100);
        p.c4 = Uniform(random, 0, 1);
        p.stunTimer = Uniform(random, 0, 3);
        p.engine = Uniform(random, 0, 1);
        p.a4 = Uniform(random, -1, 1);
        p.rouletteCountdown = Uniform(random, 0, 2);
        Fill(p.d1, random, -10, 10);
        Fill(p.wheelAngle, random, -100, 100);
        Fill(p.d2, random, -10, 10);
        Fill(p.wheelAngleRate, random, -60, 60);
        Fill(p.d3, random, -50, 50);
        for (uint32_t& w : p.wheelFlags) w = random();
        for (uint32_t& w : p.d4) w = random();
        p.b1 = random();
        // The cast through int8_t keeps the value within -128 to 127, sign included.
        p.lastSteering = int32_t(int8_t(random()));
        p.lastThrottle = int32_t(int8_t(random()));
        p.respawnCountdown = Uniform(random, 0, 2);
        p.c5 = random() % 2;
        p.c6 = random();
        Fill(p.c7to15, random, -1, 1);
        s.players.push_back(p);
    }
    // Plants values that ordinary draws never yield, and needs at least one car to hold them. NaN
    // does not equal itself, so such a state has to be compared by bits, not by float value.
    if (shape.escapes && !s.players.empty()) {
        s.players[0].c3 = 1e20f;                                       // beyond the code range
        s.players[0].d3[1] = -std::numeric_limits<float>::infinity();
        s.players[0].c7to15[2] = std::numeric_limits<float>::quiet_NaN();
    }

    if (shape.objects) {
        // Every type with effect state or private data, a collectible, a
        // splash, a custom animated object and a plain one.
        const int32_t types[] = {0,  2,  3,  4,  5,  8,  10, 11, 12, 13, 14, 18, 19, 20, 21, 22, 22,
                                 23, 25, 27, 28, 35, 50, 30, 34, 76, 73, 1};
        int32_t id = 1000;
        for (int32_t type : types) {
            ReplayObjectRecord o = MakeReplayObjectRecord();
            o.id = id;
            // Steps of 1 to 7 keep the ids unique and rising.
            id += 1 + int32_t(random() % 7);
            o.type = type;
            // Gives -1 to cars - 1, so with four cars -1 to 3.
            o.owner = int32_t(random() % (shape.cars + 1)) - 1;
            o.drawn = random() % 2;
            RandomPose(o.pose, random);
            o.environmentColour = random();
            s.objects.push_back(o);
            // One entry is added per object for every type, even if it is empty, so that index i
            // means the same object in all three lists.
            s.effectStates.push_back(EffectValues(random, type, shape.cars));
            std::vector<uint8_t> data(GetReplayPrivateDataSize(type));
            for (uint8_t& b : data) b = uint8_t(random());
            // The random bytes are replaced for a splash, whose live count must match its
            // particles; it is centred on the object's own position.
            if (type == OBJECT_TYPE_SPLASH) data = MakeSplashData(random, o.pose.position);
            s.privateData.push_back(std::move(data));
        }
        // The later ids all lie above 1000, so the order still rises.
        s.objects.front().id = -5;   // ids may be negative
    }

    s.pickups.resize(REPLAY_PICKUP_COUNT);
    for (ReplayPickupRecord& p : s.pickups) {
        p.state = int32_t(random() % 4);
        p.stateTimer = Uniform(random, 0, 5);
        Fill(p.position, random, -3000, 3000);
        p.reserved = int32_t(random() % 2);
        p.value = random();
    }

    // Starts at 0 to 99 and grows by 1 to 9 each time, so the indices rise strictly and none
    // repeats.
    uint32_t geometry = random() % 100;
    for (uint32_t i = 0; i < shape.skidRefs; i++) {
        ReplaySkidRef ref;
        ref.geometryIndex = geometry;
        geometry += 1 + random() % 9;
        for (uint32_t& v : ref.intensity) v = random() % 256;
        s.skidRefs.push_back(ref);
    }

    // Picks distinct slots: list them all, shuffle, cut to the wanted number and sort back into
    // rising order. The shape may not ask for more than REPLAY_PARTICLE_LIMIT, or resize would
    // append zeros and slot 0 would repeat.
    std::vector<int32_t> slots(REPLAY_PARTICLE_LIMIT);
    for (int32_t i = 0; i < int32_t(slots.size()); i++) slots[size_t(i)] = i;
    std::shuffle(slots.begin(), slots.end(), random);
    slots.resize(shape.particles);
    std::sort(slots.begin(), slots.end());
    for (int32_t slot : slots) {
        ReplayParticleRecord p;
        // Clears padding as well, so no undefined bytes get into the record.
        std::memset(&p, 0, sizeof p);
        p.slot = slot;
        p.type = int32_t(random() % 64);
        p.trail = int32_t(random() % 257) - 1;
        p.visibilityMask = uint64_t(random()) << 32 | random();
        Fill(p.position, random, -3000, 3000);
        Fill(p.velocity, random, -200, 200);
        p.spinAngle = Uniform(random, -7, 7);
        p.spinSpeed = Uniform(random, -20, 20);
        Fill(p.values, random, -10, 10);
        p.y = Uniform(random, 0, 10);
        p.age = Uniform(random, 0, 5);
        s.particles.push_back(p);
        s.particleGenerations.push_back(random());
    }
    for (uint32_t t = 0; t < shape.trails; t++) {
        ReplayTrailRecord trail;
        // Each trail draws from its own group of three slots, 0 to 2, then 3 to 5, so slots stay
        // distinct and rising.
        trail.slot = int32_t(t * 3 + random() % 3);
        trail.type = int32_t(random() % 32);
        trail.head = int32_t(random() % 16);
        trail.capacity = int32_t(random() % 17);
        trail.used = int32_t(random() % 17);
        for (auto& point : trail.points) Fill(point, random, -3000, 3000);
        s.trails.push_back(trail);
    }
    for (uint32_t i = 0; i < shape.sounds; i++)
        s.sounds.push_back({int32_t(random() % 200), 22050, int32_t(random() % 128), Uniform(random, -100, 100),
                            Uniform(random, -100, 100), Uniform(random, -100, 100),
                            int32_t(random() % (shape.cars + 1)) - 1, int32_t(random() % 2)});
    // With no cars the loop is skipped, as the remainder by shape.cars would divide by zero.
    for (uint32_t i = 0; i < shape.stars && shape.cars > 0; i++)
        s.stars.push_back({int32_t(random() % shape.cars), int32_t(random() % 10000), Uniform(random, 0, 30),
                           Uniform(random, -100, 100), Uniform(random, -100, 100), Uniform(random, -100, 100)});
    // Adds three pairs, each a whole number from 0 to 15 followed by the bit pattern of a float.
    for (int i = 0; i < 3; i++) {
        s.textureAnimation.push_back(random() % 16);
        s.textureAnimation.push_back(std::bit_cast<uint32_t>(Uniform(random, 0, 2)));
    }

    s.lights.resize(REPLAY_LIGHT_COUNT);
    // Spreads the used lights over the table: 8 lights with 3 used would give a stride of 2 and
    // use 0, 2 and 4. The max avoids dividing by zero; usedLights must not exceed the table size,
    // or the stride becomes 0 and the remainder below divides by it.
    const size_t lightStride = REPLAY_LIGHT_COUNT / std::max(1u, shape.usedLights);
    for (size_t i = 0; i < s.lights.size(); i++) {
        ReplayLightRecord& l = s.lights[i];
        // Free lights keep stale bytes in memory; the file holds zeros for them.
        for (size_t b = 0; b < sizeof l; b++) reinterpret_cast<uint8_t*>(&l)[b] = uint8_t(random());
        // Zero flags mark a free light, so this must follow the random bytes and come before the
        // early continue.
        l.flags = 0;
        if (i % lightStride != 0 || i / lightStride >= shape.usedLights) continue;
        Fill(l.position, random, -3000, 3000);
        l.reach = Uniform(random, 10, 400);
        l.reachSq = l.reach * l.reach;
        for (int axis = 0; axis < 3; axis++) {
            // Bounds hold the low and high edge per axis, derived from position and reach:
            // position 100 with reach 30 gives 70 and 130.
            l.bounds[2 * axis] = l.position[axis] - l.reach;
            l.bounds[2 * axis + 1] = l.position[axis] + l.reach;
        }
        Fill(l.axes, random, -1, 1);
        l.coneWidth = Uniform(random, 5, 90);
        // The width is at least about 5, so the quotient stays finite: 90 gives 2, 5 gives 36.
        l.coneFactor = 180.0f / l.coneWidth;
        l.red = int32_t(random() % 256);
        l.green = int32_t(random() % 256);
        l.blue = int32_t(random() % 256);
        // From 1 to 31, never 0, so a used light cannot pass for a free one.
        l.flags = uint8_t(1 + random() % 31);
        l.kind = uint8_t(random() % 5);
        l.flickerDivisor = uint8_t(random());
        l.pad = 0;
    }
    return s;
}

} // namespace kstest
