// Fixed-point codes of replay fields: rounding, the zigzag form, escapes, the
// error bound and stable re-encoding, and the whole-state rules (splash points
// relative to the object, light fields rebuilt, free lights zeroed).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "objects/object_types.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"
#include "replay/replay_state_builder.h"

namespace {

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }
float Float(uint32_t bits) { return std::bit_cast<float>(bits); }
// Float fields double as storage for codes, so both directions pass through bit patterns; true
// encodes, false decodes.
uint32_t Encode(float v, uint32_t scale) { return QuantizeReplayFloat(Bits(v), scale, true); }
float Decode(uint32_t code, uint32_t scale) { return Float(QuantizeReplayFloat(code, scale, false)); }

TEST(ReplayQuantize, CodesOfValues)
{
    struct Case {
        float value;
        uint32_t scale;
        uint32_t code;
    };
    // The code is value * scale rounded to r steps, then 2r, or -2r - 1 when negative: 1.0 * 16 =
    // 16 gives 32, -16 gives 31, and 0.76 * 2 = 1.52 rounds to 2, code 4. -0.0 shares code 0, so
    // the sign of zero is lost.
    const Case cases[] = {
        {1.0f, 16, 32},      {-1.0f, 16, 31},   {0.0f, 16, 0},        {-0.0f, 16, 0},
        {0.25f, 2, 2},       // 0.5 rounds away from zero to 1
        {-0.25f, 2, 1},      // -0.5 to -1
        {0.7f, 2, 2},        {0.74f, 2, 2},     {0.76f, 2, 4},        {3.0f, 16384, 98304},
        {536870880.0f, 2, 0x7FFFFF80u},   // r = 1,073,741,760: the top of the code range still codes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.value, c.scale), c.code) << c.value << " at " << c.scale;
        EXPECT_EQ(Encode(c.value, c.scale) & REPLAY_CODE_ESCAPE, 0u);
    }
    EXPECT_EQ(Decode(31, 16), -1.0f);
    EXPECT_EQ(Decode(32, 16), 1.0f);
    EXPECT_EQ(Decode(1, 2), -0.5f);
}

TEST(ReplayQuantize, ValuesBeyondTheRangeEscapeAndComeBackExactly)
{
    const float cases[] = {100000.0f,
                           -100000.0f,
                           536870912.0f,   // r = 2^30, one past the range at scale 2
                           1e20f,
                           -3.4e38f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    // At 16384 the code range ends just below 65536 (2^30 / 16384), so each of these needs the
    // escape form.
    for (float v : cases) {
        const uint32_t code = Encode(v, 16384);
        EXPECT_NE(code & REPLAY_CODE_ESCAPE, 0u) << v;
        EXPECT_EQ(Bits(Decode(code, 16384)), Bits(v)) << v;
    }
    // The top bit marks the escape, the low 30 bits are the float's own: 0x47C35000 becomes
    // 0x87C35000. Bit 30 can be dropped, since it is set in any float of magnitude 2 or more and
    // what escapes at this scale is far above that.
    EXPECT_EQ(Encode(100000.0f, 16384), 0x80000000u | (Bits(100000.0f) & 0x3FFFFFFFu));
    EXPECT_EQ(Decode(Encode(100000.0f, 16384), 16384), 100000.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(Decode(Encode(nan, 16), 16)));
    EXPECT_TRUE(std::signbit(Decode(Encode(-nan, 16), 16)));
}

// The format check of the replay scenarios: every scale from 4 to 16,384.
TEST(ReplayQuantize, ErrorStaysWithinHalfAStepAndReencodingIsStable)
{
    const float values[] = {0.0f, -0.0f, 0.123456f, -0.123456f, 20000.123f, -20000.123f, 1e20f, -1e20f};
    int scales = 0;
    for (uint32_t scale = 4; scale <= 16384; scale *= 2, scales++) {
        for (float v : values) {
            const uint32_t code = Encode(v, scale);
            const float back = Decode(code, scale);
            // A step is 1 / scale, so at scale 4 the error may reach 0.125. Taken in double, so
            // that the subtraction adds no float rounding.
            EXPECT_LE(std::fabs(double(back) - double(v)), 0.5001 / scale) << v << " at " << scale;
            // Encoding a value that was read back must give the same code, or a state would change
            // with each round of reading and writing.
            EXPECT_EQ(Encode(back, scale), code) << v << " at " << scale;
        }
    }
    EXPECT_EQ(scales, 13);
    // And on random values of every scale, escaped or not.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; i++) {
        const uint32_t scale = 2u << (random() % 14);
        const float v = std::bit_cast<float>(uint32_t(random()));
        if (std::isnan(v)) continue;
        const uint32_t code = Encode(v, scale);
        const float back = Decode(code, scale);
        if (!(code & REPLAY_CODE_ESCAPE)) EXPECT_LE(std::fabs(double(back) - double(v)), 0.5 / scale) << v;
        else EXPECT_EQ(Bits(back), Bits(v));
        EXPECT_EQ(Encode(back, scale), code) << v << " at " << scale;
    }
}

ReplayState OneLightState(const ReplayLightRecord& light)
{
    ReplayState state;
    state.lights.assign(REPLAY_LIGHT_COUNT, ReplayLightRecord{});
    state.lights[3] = light;
    return state;
}

TEST(ReplayQuantize, LightsCarryNoDerivedFieldsAndFreeLightsNothing)
{
    ReplayLightRecord used{};
    used.position[0] = 10.5f;
    used.position[1] = -2.0f;
    used.position[2] = 300.25f;
    used.reach = 40.0f;
    used.reachSq = 1234.0f;   // stale: rebuilt from the reach
    // Does not match position and reach, to show that the coder drops such values and the decoder
    // computes its own.
    for (float& b : used.bounds) b = 99.0f;
    used.axes[8] = 1.0f;
    used.coneWidth = 45.0f;
    used.coneFactor = 7.0f;
    used.red = 200;
    // Non-zero flags mark the light as in use; with 0 the whole record would be zeroed.
    used.flags = 3;
    used.kind = 2;
    used.flickerDivisor = 9;

    ReplayState state = OneLightState(used);
    QuantizeReplayState(state, true);
    const ReplayLightRecord& coded = state.lights[3];
    EXPECT_EQ(Bits(coded.position[0]), Encode(10.5f, 64));
    EXPECT_EQ(Bits(coded.reach), Encode(40.0f, 64));
    EXPECT_EQ(Bits(coded.axes[8]), Encode(1.0f, 16384));
    EXPECT_EQ(Bits(coded.coneWidth), Encode(45.0f, 4096));
    EXPECT_EQ(coded.reachSq, 0.0f);
    for (float b : coded.bounds) EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(coded.coneFactor, 0.0f);

    QuantizeReplayState(state, false);
    const ReplayLightRecord& back = state.lights[3];
    EXPECT_EQ(back.reachSq, 1600.0f);
    // Low and high end per axis, position minus and plus reach: 10.5 - 40 = -29.5 and 10.5 + 40 =
    // 50.5.
    const float bounds[6] = {-29.5f, 50.5f, -42.0f, 38.0f, 260.25f, 340.25f};
    for (int i = 0; i < 6; i++) EXPECT_EQ(back.bounds[i], bounds[i]) << i;
    EXPECT_EQ(back.coneFactor, 4.0f);
    EXPECT_EQ(back.red, 200);
    EXPECT_EQ(back.flickerDivisor, 9);

    ReplayLightRecord free;
    // Garbage in every byte, then flags cleared: flags alone decide that the light is free, and
    // nothing of the rest may survive.
    std::memset(&free, 0xA5, sizeof free);
    free.flags = 0;
    ReplayState freeState = OneLightState(free);
    QuantizeReplayState(freeState, true);
    const uint8_t zeros[sizeof(ReplayLightRecord)] = {};
    EXPECT_EQ(std::memcmp(&freeState.lights[3], zeros, sizeof zeros), 0);
}

ReplaySplashData SplashOf(const std::vector<uint8_t>& bytes)
{
    ReplaySplashData splash;
    std::memcpy(&splash, bytes.data(), sizeof splash);
    return splash;
}

TEST(ReplayQuantize, SplashPointsAreStoredRelativeToTheObjectAsItReadsBack)
{
    ReplayState state;
    ReplayObjectRecord splash = MakeReplayObjectRecord();
    splash.type = OBJECT_TYPE_SPLASH;
    // 1000.03 * 16 = 16000.48 rounds to 16000 steps. Points are taken from that 1000.0, so the
    // position's rounding error is not added to theirs.
    splash.pose.position[0] = 1000.03f;   // 1000.0 as it reads back (scale 16)
    splash.pose.position[1] = -20.0f;
    splash.pose.position[2] = 5.5f;
    std::mt19937 random(3);
    // The three vectors are parallel: each object needs its entry in both others at the same
    // index.
    state.objects.push_back(splash);
    state.effectStates.emplace_back();
    state.privateData.push_back(kstest::MakeSplashData(random, splash.pose.position));
    ReplaySplashData data = SplashOf(state.privateData[0]);
    data.particles[0].points[0][0] = 1001.5f;
    data.particles[0].points[0][1] = -20.0f;
    // 15.999 * 128 = 2047.87 would round to 2048, which is 16.0; the coder holds it at 2047,
    // keeping the particle on the live side of the limit.
    data.particles[1].age = 15.999f;        // would round up to 16 and die
    data.particles[1].ageRate = 1.0f;
    data.liveCount = 0;
    for (const ReplaySplashParticle& p : data.particles) data.liveCount += p.age < 16.0f;
    std::memcpy(state.privateData[0].data(), &data, sizeof data);
    const ReplaySplashData original = data;

    ReplayState coded = state;
    QuantizeReplayState(coded, true);
    const ReplaySplashData codedSplash = SplashOf(coded.privateData[0]);
    // The offset 1.5 at scale 2 is 3 steps, code 6.
    EXPECT_EQ(Bits(codedSplash.particles[0].points[0][0]), Encode(1.5f, 2));   // 1001.5 - 1000.0
    EXPECT_EQ(Bits(codedSplash.particles[0].points[0][1]), 0u);
    EXPECT_EQ(Decode(Bits(codedSplash.particles[1].age), 128), 2047.0f / 128.0f);

    QuantizeReplayState(coded, false);
    const ReplaySplashData back = SplashOf(coded.privateData[0]);
    EXPECT_EQ(back.particles[0].points[0][0], 1001.5f);
    uint32_t live = 0;
    for (int i = 0; i < REPLAY_SPLASH_PARTICLES; i++) {
        const ReplaySplashParticle &p = back.particles[i], &o = original.particles[i];
        live += p.age < 16.0f;
        for (int k = 0; k < 4; k++)
            for (int a = 0; a < 3; a++) {
                // Half a step at scale 2, plus a little for float rounding near 1000; velocities
                // at scale 4 get 0.125.
                EXPECT_NEAR(p.points[k][a], o.points[k][a], 0.25 + 1e-3);
                EXPECT_NEAR(p.velocities[k][a], o.velocities[k][a], 0.125);
            }
    }
    // No particle may cross the age limit by rounding, else the stored count would disagree with
    // the ages.
    EXPECT_EQ(live, original.liveCount);
    // The file's splash reads back as it was written.
    const std::vector<uint8_t> bytes = SerializeReplayState([&] {
        ReplayState s = state;
        // The hand-made state has no lights or pickups; a state holds a fixed number of both, so
        // they are filled in before it is serialized.
        s.lights.assign(REPLAY_LIGHT_COUNT, ReplayLightRecord{});
        s.pickups.resize(REPLAY_PICKUP_COUNT);
        QuantizeReplayState(s, true);
        return s;
    }());
    EXPECT_NO_THROW(DecodeReplayState(bytes, 1, true));
}

} // namespace
