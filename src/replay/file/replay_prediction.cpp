/*
 * Predicts a frame's serialised state by moving the previous one forward in time.
 * PredictReplayStateBytes decodes the base bytes without dequantising, lets
 * AdvanceReplayStateMotion step the moving values, and serialises the result. All arithmetic is on
 * integer codes, and changing its order or rounding would change the predicted bytes that recorded
 * deltas were made against.
 */
#include "replay/file/replay_prediction.h"

#include <bit>
#include <cstring>

#include "objects/object_types.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"

void AdvanceQuantizedValue(uint32_t& value, uint32_t rate, int32_t numerator, int32_t denominator, uint32_t ms)
{
    if ((value | rate) & REPLAY_CODE_ESCAPE) return;
    const int64_t r = ReplayCodeValue(rate), v = ReplayCodeValue(value);
    // A velocity code of 80 at scale 8 is 10 a second; over 50 ms a position at scale 16 gains 80
    // x 16 x 50 / 8000 = 8, which is 0.5. The 64-bit product leaves ample room for gaps up to the
    // 10,000 ms limit.
    const int64_t d = r * numerator * int64_t(ms) / (int64_t(denominator) * 1000);
    const int64_t s = v + d;
    if (s < -REPLAY_CODE_RANGE || s > REPLAY_CODE_RANGE) return;
    value = ReplayCodeOf(int32_t(s));
}

namespace {

// The codes live in f32 fields; they are moved as bits only.
void Advance(float& value, float rate, int32_t numerator, int32_t denominator, uint32_t ms)
{
    uint32_t code = std::bit_cast<uint32_t>(value);
    AdvanceQuantizedValue(code, std::bit_cast<uint32_t>(rate), numerator, denominator, ms);
    value = std::bit_cast<float>(code);
}

void AdvanceBy(float& value, uint32_t rateCode, int32_t numerator, int32_t denominator, uint32_t ms)
{
    Advance(value, std::bit_cast<float>(rateCode), numerator, denominator, ms);
}

// Constant rates as their codes: a splash velocity's y grows by 384 a second
// (velocity scale 4), a particle's age by 1.0 a second (age scale 128).
constexpr uint32_t kSplashFall = ReplayCodeOf(384 * 4);
constexpr uint32_t kOneAt128 = ReplayCodeOf(1 * 128);

void AdvanceSplash(std::vector<uint8_t>& bytes, uint32_t ms)
{
    if (bytes.size() != sizeof(ReplaySplashData)) return;
    ReplaySplashData splash;
    std::memcpy(&splash, bytes.data(), sizeof splash);
    for (ReplaySplashParticle& p : splash.particles) {
        // The points move by the velocities as they were in the base, before the fall is added to
        // them below.
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 3; k++) Advance(p.points[i][k], p.velocities[i][k], 2, 4, ms);
        // In 50 ms this adds 1536 x 50 / 1000 = 76.8, truncated to 76.
        for (auto& velocity : p.velocities) AdvanceBy(velocity[1], kSplashFall, 4, 4, ms);
        Advance(p.age, p.ageRate, 128, 128, ms);
    }
    std::memcpy(bytes.data(), &splash, sizeof splash);
}

} // namespace

void AdvanceReplayStateMotion(ReplayState& state, uint32_t ms)
{
    // Each pair of numbers repeats the scales QuantizeReplayState uses for the value and its rate,
    // so a scale changed there has to change here too. Orientations, trails and lights stay as in
    // the base.
    for (ReplayPlayerRecord& p : state.players) {
        for (int i = 0; i < 3; i++) Advance(p.pose.position[i], p.pose.velocity[i], 16, 8, ms);
        for (int w = 0; w < 4; w++) Advance(p.wheelAngle[w], p.wheelAngleRate[w], 1024, 64, ms);
    }
    for (size_t o = 0; o < state.objects.size(); o++) {
        ReplayObjectRecord& object = state.objects[o];
        for (int i = 0; i < 3; i++) Advance(object.pose.position[i], object.pose.velocity[i], 16, 8, ms);
        if (object.type == OBJECT_TYPE_SPLASH && o < state.privateData.size()) AdvanceSplash(state.privateData[o], ms);
    }
    for (ReplayParticleRecord& p : state.particles) {
        for (int i = 0; i < 3; i++) Advance(p.position[i], p.velocity[i], 4, 4, ms);
        AdvanceBy(p.age, kOneAt128, 128, 128, ms);
        Advance(p.spinAngle, p.spinSpeed, 128, 128, ms);
        Advance(p.values[0], p.values[1], 128, 128, ms);
    }
}

std::vector<uint8_t> PredictReplayStateBytes(std::span<const uint8_t> base, const ReplayHeader& header, uint32_t t)
{
    return PredictReplayStateBytes(base, GetReplayHeaderEntryCount(header), t);
}

std::vector<uint8_t> PredictReplayStateBytes(std::span<const uint8_t> base, int32_t entryCount, uint32_t t)
{
    ReplayState state = DecodeReplayState(base, entryCount, false);
    // The subtraction is unsigned, so an earlier target would otherwise wrap to a huge gap.
    const uint32_t gap = t >= state.sampleTimeMs ? t - state.sampleTimeMs : 0;
    if (gap > REPLAY_PREDICTION_GAP_LIMIT_MS) return std::vector<uint8_t>(base.begin(), base.end());
    // The state's sample time is not advanced; it stays that of the base.
    AdvanceReplayStateMotion(state, gap);
    return SerializeReplayState(state);
}
