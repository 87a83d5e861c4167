/*
 * Converts the floats of a replay state to scaled integer codes and back, in place, with the codes
 * kept as bits in the same float fields. QuantizeReplayState walks the state and hands each kind
 * of record to its helper, and every value ends in QuantizeReplayFloat. One set of helpers serves
 * both directions, so a field's scale is written once. Values that follow from others, such as a
 * light's bounds, are cleared when encoding and computed again when decoding.
 */
#include "replay/file/replay_quantize.h"

#include <cmath>
#include <cstring>

#include "objects/object_types.h"

uint32_t QuantizeReplayFloat(uint32_t word, uint32_t scale, bool encode)
{
    if (encode) {
        const double r = std::round(double(std::bit_cast<float>(word)) * double(scale));
        if (std::isfinite(r) && std::fabs(r) <= double(REPLAY_CODE_RANGE)) return ReplayCodeOf(int32_t(r));
        // The escape flag takes the place of one bit of the float. The sign moves to bit 30 and
        // the float's own bit 30 is dropped; decoding sets it again, which is right for magnitudes
        // from 2 up, infinities and NaNs. Infinity, 0x7F800000, keeps 0x3F800000 beside the flag
        // and comes back whole.
        return REPLAY_CODE_ESCAPE | ((word >> 1) & 0x40000000u) | (word & 0x3FFFFFFFu);
    }
    if (word & REPLAY_CODE_ESCAPE) return ((word & 0x40000000u) << 1) | 0x40000000u | (word & 0x3FFFFFFFu);
    return std::bit_cast<uint32_t>(float(ReplayCodeValue(word)) / float(scale));
}

namespace {

void Field(float& value, uint32_t scale, bool encode)
{
    value = std::bit_cast<float>(QuantizeReplayFloat(std::bit_cast<uint32_t>(value), scale, encode));
}

template <size_t N>
void Fields(float (&values)[N], uint32_t scale, bool encode)
{
    for (float& v : values) Field(v, scale, encode);
}

void Pose(ReplayPose& pose, bool encode)
{
    Fields(pose.position, REPLAY_SCALE_POSITION, encode);
    Fields(pose.velocity, REPLAY_SCALE_VELOCITY, encode);
    Fields(pose.angularVelocity, REPLAY_SCALE_ANGULAR_VELOCITY, encode);
    Fields(pose.orientation, REPLAY_SCALE_ORIENTATION, encode);
}

void SplashParticle(ReplaySplashParticle& p, bool encode)
{
    for (auto& point : p.points) Fields(point, 2, encode);
    for (auto& velocity : p.velocities) Fields(velocity, 4, encode);
    // Rounded down first, so that a particle alive before quantising is
    // still younger than the live age after it.
    if (encode && p.age < REPLAY_SPLASH_LIVE_AGE) p.age = std::floor(p.age * 128.0f) / 128.0f;
    // For an age of 0.999 the step above gives 127/128, where plain rounding would give 1.0.
    Field(p.age, 128, encode);
    Field(p.ageRate, 128, encode);
}

// The splash object's position as reading the file will give it.
void SplashOrigin(const ReplayObjectRecord& object, bool encode, float origin[3])
{
    // When encoding, the position goes through a full round trip, so the writer subtracts exactly
    // the origin the reader will add. At scale 16, 10.03 becomes 160 and then 10.0. When decoding
    // it is already a code and is only converted back.
    for (int i = 0; i < 3; i++) {
        uint32_t word = std::bit_cast<uint32_t>(object.pose.position[i]);
        if (encode) word = QuantizeReplayFloat(word, REPLAY_SCALE_POSITION, true);
        origin[i] = std::bit_cast<float>(QuantizeReplayFloat(word, REPLAY_SCALE_POSITION, false));
    }
}

void Splash(const ReplayObjectRecord& object, std::vector<uint8_t>& bytes, bool encode)
{
    if (bytes.size() != sizeof(ReplaySplashData)) return;
    ReplaySplashData splash;
    std::memcpy(&splash, bytes.data(), sizeof splash);
    float origin[3];
    SplashOrigin(object, encode, origin);
    for (ReplaySplashParticle& p : splash.particles) {
        // Points are made relative while they are floats, and made absolute only once they are
        // floats again.
        if (encode)
            for (auto& point : p.points)
                for (int i = 0; i < 3; i++) point[i] -= origin[i];
        SplashParticle(p, encode);
        if (!encode)
            for (auto& point : p.points)
                for (int i = 0; i < 3; i++) point[i] += origin[i];
    }
    std::memcpy(bytes.data(), &splash, sizeof splash);
}

void Light(ReplayLightRecord& light, bool encode)
{
    // An unused light is cleared in both directions, so leftover values never reach the file and
    // its zero words are not taken for codes.
    if (light.flags == 0) {
        std::memset(&light, 0, sizeof light);
        return;
    }
    Fields(light.position, 64, encode);
    Field(light.reach, 64, encode);
    Fields(light.axes, 16384, encode);
    Field(light.coneWidth, 4096, encode);
    if (encode) {
        light.reachSq = 0;
        for (float& b : light.bounds) b = 0;
        light.coneFactor = 0;
        return;
    }
    // These use the dequantised position and reach, so they agree with each other: position 10 and
    // reach 4 give a square of 16 and bounds of 6 and 14 on that axis.
    light.reachSq = light.reach * light.reach;
    for (int axis = 0; axis < 3; axis++) {
        light.bounds[2 * axis] = light.position[axis] - light.reach;
        light.bounds[2 * axis + 1] = light.position[axis] + light.reach;
    }
    light.coneFactor = 180.0f / light.coneWidth;
}

void Player(ReplayPlayerRecord& p, bool encode)
{
    Pose(p.pose, encode);
    Field(p.steering, 1024, encode);
    Field(p.c3, 16, encode);
    Field(p.c4, 4096, encode);
    Field(p.stunTimer, 1024, encode);
    Field(p.engine, 1024, encode);
    Field(p.a4, 1024, encode);
    Field(p.rouletteCountdown, 1024, encode);
    Fields(p.d1, 32, encode);
    Fields(p.wheelAngle, 1024, encode);
    Fields(p.d2, 32, encode);
    Fields(p.wheelAngleRate, 64, encode);
    Fields(p.d3, 8, encode);
    Field(p.respawnCountdown, 1024, encode);
    Fields(p.c7to15, 16384, encode);
}

void Particle(ReplayParticleRecord& p, bool encode)
{
    Fields(p.position, 4, encode);
    Fields(p.velocity, 4, encode);
    Field(p.spinAngle, 128, encode);
    Field(p.spinSpeed, 128, encode);
    Fields(p.values, 128, encode);
    Field(p.y, 128, encode);
    Field(p.age, 128, encode);
}

} // namespace

void QuantizeReplayState(ReplayState& state, bool encode)
{
    // Splashes come before the object poses because SplashOrigin needs the position not yet
    // converted: a float when encoding, a code when decoding. After the pose loop it would be
    // converted twice.
    for (size_t i = 0; i < state.objects.size() && i < state.privateData.size(); i++)
        if (state.objects[i].type == OBJECT_TYPE_SPLASH) Splash(state.objects[i], state.privateData[i], encode);
    for (ReplayLightRecord& light : state.lights) Light(light, encode);
    for (ReplayPlayerRecord& p : state.players) Player(p, encode);
    for (ReplayObjectRecord& o : state.objects) Pose(o.pose, encode);
    for (ReplayPickupRecord& p : state.pickups) {
        Field(p.stateTimer, 1024, encode);
        Fields(p.position, 64, encode);
    }
    for (ReplayParticleRecord& p : state.particles) Particle(p, encode);
    for (ReplayTrailRecord& t : state.trails)
        for (auto& point : t.points) Fields(point, 16, encode);
}
