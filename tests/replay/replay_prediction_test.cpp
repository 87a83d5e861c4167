// Motion prediction of replay frames: the integer advance of one code, what a
// prediction moves, its time rules, and a frame stream whose deltas are taken
// against predictions decoding back exactly.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "objects/object_types.h"
#include "replay/file/replay_delta.h"
#include "replay/file/replay_prediction.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"
#include "replay/replay_state_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes a signed step count to its zigzag code, where 0, -1, 1, -2 become 0, 1, 2, 3; so Code(10)
// is 20 and Code(-3) is 5.
uint32_t Code(int32_t v) { return ReplayCodeOf(v); }

TEST(ReplayPrediction, AdvanceOfOneCode)
{
    struct Case {
        const char* what;
        uint32_t value, rate;
        // Scale of the value over scale of the rate, as the two are stored in different step
        // sizes.
        int32_t numerator, denominator;
        uint32_t ms;
        uint32_t expected;
    };
    // The advance is rate * numerator * ms / (denominator * 1000) steps. First row: code 32 is 16
    // steps, rate 16 is 8 steps, 8 * 16 * 1000 / (8 * 1000) = 16, so 32 steps, code 64. Steps must
    // stay within 1073741823 either way; a result outside leaves the value as it was, and so does
    // the escape bit (0x80000000) in value or rate.
    const Case cases[] = {
        {"1.0 at 16 by 1.0 at 8 over a second", 32, 16, 16, 8, 1000, 64},
        {"no time", 32, 16, 16, 8, 0, 32},
        {"backwards", Code(10), Code(-3), 1, 1, 1000, Code(7)},
        {"truncated toward zero, up", Code(0), Code(1), 1, 1, 999, Code(0)},
        {"truncated toward zero, down", Code(0), Code(-1), 1, 1, 999, Code(0)},
        {"the wheel factors", Code(100), Code(64), 1024, 64, 500, Code(100 + 512)},
        {"64-bit product", Code(0), Code(1000000000), 16384, 1, 10000, Code(0)},   // out of range: stays
        {"to the top of the range", Code(1073741822), Code(1), 1, 1, 1000, Code(1073741823)},
        {"beyond the top", Code(1073741823), Code(1), 1, 1, 1000, Code(1073741823)},
        {"beyond the bottom", Code(-1073741823), Code(-1), 1, 1, 1000, Code(-1073741823)},
        {"escaped value", 0x80000123u, 16, 16, 8, 1000, 0x80000123u},
        {"escaped rate", 32, 0xC0000000u, 16, 8, 1000, 32},
    };
    for (const Case& c : cases) {
        uint32_t value = c.value;
        AdvanceQuantizedValue(value, c.rate, c.numerator, c.denominator, c.ms);
        EXPECT_EQ(value, c.expected) << c.what;
    }
}

// A prediction ages splash particles and may carry one across the live age,
// which a captured state never does: these tests keep every splash particle
// dead (age 20 and more), so their predictions read back as states.
void SettleSplashes(ReplayState& state)
{
    // Has to run before quantizing, while ages are still plain floats; afterwards the same fields
    // hold codes, and adding 20.0f would corrupt them.
    for (size_t o = 0; o < state.objects.size(); o++) {
        if (state.objects[o].type != OBJECT_TYPE_SPLASH) continue;
        ReplaySplashData splash;
        std::memcpy(&splash, state.privateData[o].data(), sizeof splash);
        for (ReplaySplashParticle& p : splash.particles) p.age = 20.0f + p.age;
        // Must agree with the ages: a particle counts as live below 16, so with ages from 20 up
        // the count is 0.
        splash.liveCount = 0;
        std::memcpy(state.privateData[o].data(), &splash, sizeof splash);
    }
}

// Codes sit in the float fields as bit patterns, so both helpers reinterpret bits; a numeric
// conversion of the field would lose the code.
float At(uint32_t code, uint32_t scale) { return std::bit_cast<float>(QuantizeReplayFloat(code, scale, false)); }
uint32_t CodeOf(float v) { return std::bit_cast<uint32_t>(v); }

TEST(ReplayPrediction, MovesPositionsWheelsSplashesAndParticles)
{
    std::mt19937 random(9);
    kstest::ReplayStateShape shape;
    // The reference formula below has no escape rule, whereas an escaped code stays put in a
    // prediction, so the state must hold none.
    shape.escapes = false;
    ReplayState state = kstest::MakeRandomReplayState(random, shape, 2000);
    SettleSplashes(state);
    QuantizeReplayState(state, true);
    const Bytes base = SerializeReplayState(state);
    const ReplayState before = DecodeReplayState(base, 4, false);
    // Target time 2250 less the base's 2000 gives the 250 ms used in the checks below; with false
    // the decoded fields stay codes.
    const ReplayState after = DecodeReplayState(PredictReplayStateBytes(base, 4, 2250), 4, false);

    // Reference arithmetic in 64 bits, with integer division truncating toward zero as the
    // prediction does. A velocity of 8 at scale 8 is 64 steps: 64 * 16 * 250 / (8 * 1000) = 32
    // steps, which is 2 units at scale 16.
    auto moved = [](float value, float rate, int64_t numerator, int64_t denominator, int64_t ms) {
        const int64_t v = ReplayCodeValue(CodeOf(value)), r = ReplayCodeValue(CodeOf(rate));
        return ReplayCodeOf(int32_t(v + r * numerator * ms / (denominator * 1000)));
    };
    const ReplayPlayerRecord &p0 = before.players[1], &p1 = after.players[1];
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(CodeOf(p1.pose.position[i]), moved(p0.pose.position[i], p0.pose.velocity[i], 16, 8, 250));
        EXPECT_EQ(CodeOf(p1.pose.velocity[i]), CodeOf(p0.pose.velocity[i]));
    }
    for (int w = 0; w < 4; w++)
        EXPECT_EQ(CodeOf(p1.wheelAngle[w]), moved(p0.wheelAngle[w], p0.wheelAngleRate[w], 1024, 64, 250));
    EXPECT_EQ(CodeOf(p1.steering), CodeOf(p0.steering));
    // A car at 8 units a second moves 2 units in a quarter second.
    EXPECT_NEAR(At(CodeOf(p1.pose.position[0]), 16) - At(CodeOf(p0.pose.position[0]), 16),
                At(CodeOf(p0.pose.velocity[0]), 8) * 0.25f, 1.0 / 16);

    for (size_t o = 0; o < before.objects.size(); o++) {
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(CodeOf(after.objects[o].pose.position[i]),
                      moved(before.objects[o].pose.position[i], before.objects[o].pose.velocity[i], 16, 8, 250));
        if (before.objects[o].type != OBJECT_TYPE_SPLASH) {
            EXPECT_EQ(after.privateData[o], before.privateData[o]);
            continue;
        }
        ReplaySplashData a, b;
        std::memcpy(&a, before.privateData[o].data(), sizeof a);
        std::memcpy(&b, after.privateData[o].data(), sizeof b);
        for (int p = 0; p < REPLAY_SPLASH_PARTICLES; p++) {
            // Points move by the velocity the particle had in the base, not by the one already
            // changed by the fall; swapping those two steps in the prediction would fail here.
            for (int k = 0; k < 4; k++)
                for (int c = 0; c < 3; c++) {
                    EXPECT_EQ(CodeOf(b.particles[p].points[k][c]),
                              moved(a.particles[p].points[k][c], a.particles[p].velocities[k][c], 2, 4, 250));
                    // The second axis gains 384 units per second each second: at scale 4 that is
                    // 1536 steps, and 250 ms adds 1536 * 250 / 1000 = 384 steps, or 96 units per
                    // second.
                    const float fall = c == 1 ? std::bit_cast<float>(Code(384 * 4)) : 0.0f;
                    EXPECT_EQ(CodeOf(b.particles[p].velocities[k][c]),
                              c == 1 ? moved(a.particles[p].velocities[k][c], fall, 4, 4, 250)
                                     : CodeOf(a.particles[p].velocities[k][c]));
                }
            EXPECT_EQ(CodeOf(b.particles[p].age), moved(a.particles[p].age, a.particles[p].ageRate, 128, 128, 250));
        }
    }
    for (size_t i = 0; i < before.particles.size(); i++) {
        const ReplayParticleRecord &a = before.particles[i], &b = after.particles[i];
        for (int k = 0; k < 3; k++) EXPECT_EQ(CodeOf(b.position[k]), moved(a.position[k], a.velocity[k], 4, 4, 250));
        // Particles age at a fixed 1.0 per second, 128 steps at scale 128; 250 ms is exactly 32
        // steps, so the next check can ask for 0.25 without a tolerance.
        EXPECT_EQ(CodeOf(b.age), moved(a.age, std::bit_cast<float>(Code(128)), 128, 128, 250));
        EXPECT_EQ(At(CodeOf(b.age), 128) - At(CodeOf(a.age), 128), 0.25f);
        EXPECT_EQ(CodeOf(b.spinAngle), moved(a.spinAngle, a.spinSpeed, 128, 128, 250));
        // values[1] acts as the rate of values[0] and stays constant itself.
        EXPECT_EQ(CodeOf(b.values[0]), moved(a.values[0], a.values[1], 128, 128, 250));
        EXPECT_EQ(CodeOf(b.values[1]), CodeOf(a.values[1]));
        EXPECT_EQ(CodeOf(b.y), CodeOf(a.y));
    }
    // Everything else stays as it was.
    EXPECT_EQ(std::memcmp(after.pickups.data(), before.pickups.data(), 256 * sizeof(ReplayPickupRecord)), 0);
    EXPECT_TRUE(before.trails.empty() ||
                std::memcmp(after.trails.data(), before.trails.data(), before.trails.size() * sizeof(ReplayTrailRecord)) == 0);
    // The prediction moves fields but leaves the clock at the base's time; a delta has to supply
    // the new time.
    EXPECT_EQ(after.sampleTimeMs, 2000u);
}

TEST(ReplayPrediction, TimeRulesOfAPrediction)
{
    std::mt19937 random(10);
    ReplayState state = kstest::MakeRandomReplayState(random, {}, 5000);
    QuantizeReplayState(state, true);
    const Bytes base = SerializeReplayState(state);
    ReplayHeader header;
    InitReplayHeader(header);
    const int32_t entries = 4;
    std::memcpy(header.raceSetup + 4, &entries, 4);   // RACE_SETUP::entryCount
    ASSERT_EQ(GetReplayHeaderEntryCount(header), 4);
    EXPECT_EQ(PredictReplayStateBytes(base, header, 5000 + 10001), base);   // too long a gap
    EXPECT_EQ(PredictReplayStateBytes(base, header, 4000), base);           // earlier: no gap
    EXPECT_EQ(PredictReplayStateBytes(base, header, 5000), base);
    // The longest gap still predicted is 10000 ms, inclusive; with 10001 above, the base comes
    // back untouched.
    EXPECT_NE(PredictReplayStateBytes(base, header, 5000 + 10000), base);
    // One millisecond is enough for fast rates: a splash's fall of 1536 steps a second gives 1536
    // / 1000, truncated to 1 step.
    EXPECT_NE(PredictReplayStateBytes(base, header, 5001), base);
    // The base is read with the header's entry count.
    EXPECT_THROW(PredictReplayStateBytes(base, 2, 5100), std::runtime_error);
}

// Frames moving by their velocities, each encoded against the prediction from
// the one before, decode to themselves; steady motion costs copies.
TEST(ReplayPrediction, DeltasAgainstPredictionsDecodeExactly)
{
    std::mt19937 random(12);
    kstest::ReplayStateShape shape;
    shape.cars = 8;
    ReplayState codes = kstest::MakeRandomReplayState(random, shape, 0);
    SettleSplashes(codes);
    // Quantized once; from here the motion is advanced on the codes, so a frame differs from its
    // prediction just in the clock and in what the test changes by hand.
    QuantizeReplayState(codes, true);
    std::vector<ReplaySegment> baseSegments;
    Bytes base;
    size_t payloads = 0, states = 0;
    for (uint32_t frame = 0; frame < 12; frame++) {
        if (frame > 0) {
            AdvanceReplayStateMotion(codes, 125);
            // The prediction takes its gap from the sample times, so the clock must move by the
            // same 125 ms as the motion.
            codes.sampleTimeMs += 125;
        }
        // Frames 0, 3, 6 and 9 set the steering of cars 0, 3, 6 and 1. Predictions leave steering
        // alone, so the delta must carry it.
        if (frame % 3 == 0) codes.players[frame % 8].steering = std::bit_cast<float>(Code(int32_t(frame) * 7));
        std::vector<ReplaySegment> segments;
        const Bytes current = SerializeReplayState(codes, &segments);
        const Bytes predicted = frame == 0 ? Bytes() : PredictReplayStateBytes(base, 8, codes.sampleTimeMs);
        const Bytes payload = EncodeReplayDelta(current, segments, predicted, baseSegments, base);
        // The decoder needs the very prediction and base the encoder used; a difference in either
        // would break the result.
        EXPECT_EQ(DecodeReplayDelta(payload, predicted, uint32_t(current.size()), base), current) << frame;
        if (frame > 0) {
            payloads += payload.size();
            states += current.size();
        }
        // The next prediction starts from the real frame, not from the predicted one, with the
        // segments that describe that same base.
        base = current;
        baseSegments = segments;
    }
    // The 11 predicted frames together must take under 1/200 of their state bytes.
    EXPECT_LT(payloads * 200, states) << "steady motion should cost copies";
}

} // namespace
