// The mix of a game sound: its listener, the 3-D distance gain, pan and
// Doppler shift, and what the play calls and the per-frame pass push to the
// sound's voice: volume, frequency, engine revs, the ramp of the car loops and
// the global pitch scale.
#include <algorithm>
#include <cmath>

#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "audio/sound_sample.h"
#include "objects/world_object.h"
#include "physics/projection.h"
#include "race/race_services.h"

float gSoundPitchScale = 1.0f;

namespace {

constexpr float kEngineRate = 22050.0f;      // the rate the revs curves are written for
constexpr float kFullDistance = 600.0f;      // nearer than this a sound plays at full gain
constexpr float kRampTime = 0.04f;           // seconds: the car loops' frequency lag
constexpr float kRampRiseRate = 600.0f / 127.0f;   // volume per second, upwards
constexpr float kRampFallRate = 1.0f / 0.06f;      // volume per second, downwards

// The views that ride with their target: the car's own sounds keep their pitch
// in them, and the listener moves with the target.
bool RidesWithTarget(const CAMERA* camera) { return camera->mode == 0 || camera->mode == 1 || camera->mode == 4; }

float TruncateTo256ths(float x) { return std::floor(x * 256.0f) / 256.0f; }

float DistanceSquared(const CAMERA* camera, const float p[3])
{
    const float dx = p[0] - camera->pos.x, dy = p[1] - camera->pos.y, dz = p[2] - camera->pos.z;
    return dx * dx + dy * dy + dz * dz;
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

CAMERA* SelectListenerCamera(const float position[3])
{
    CAMERA* best = nullptr;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < gSplitPlayerCount && i < 4; ++i) {
        CAMERA* camera = gSplitListenerCameras[i];
        if (!camera) continue;
        const float d = DistanceSquared(camera, position);
        if (!best || d < bestDistance) best = camera, bestDistance = d;
    }
    return best ? best : gCurrentCamera;
}

void UpdateSoundInstance3D(SoundInstance* inst, float dt)
{
    if (!inst || !inst->positioned) return;
    const CAMERA* camera = SelectListenerCamera(inst->position);
    if (!camera) return;
    const float d[3] = {inst->position[0] - camera->pos.x, inst->position[1] - camera->pos.y,
                        inst->position[2] - camera->pos.z};
    const float side = Dot(d, camera->matrix.m[0]);
    const float up = Dot(d, camera->matrix.m[1]);
    const float depth = Dot(d, camera->matrix.m[2]);
    const float dist = std::sqrt(side * side + up * up + depth * depth);
    if (!std::isfinite(dist)) {
        inst->distanceGain = 0.0f;
        inst->doppler = 1.0f;
        return;
    }
    const float gain = dist > 0.0f ? kFullDistance / dist - 8.0f / 127.0f : 1.0f;
    inst->distanceGain = TruncateTo256ths(std::clamp(gain, 0.0f, 1.0f));

    const float s = std::clamp(side * gFocalLength / std::max(std::fabs(depth), 0.001f) * 64.0f / 640.0f + 64.0f,
                               1.0f, 126.0f);
    inst->pan = (std::trunc(s) - 64.0f) / 64.0f;

    float v = 0.0f;
    if (dist > 0.001f && dt > 0.0f && !gSession.paused) {
        const VECTOR3 listener =
            camera->target && RidesWithTarget(camera) ? camera->target->body.vel : camera->vel;
        const float relative[3] = {inst->velocity[0] - listener.x, inst->velocity[1] - listener.y,
                                   inst->velocity[2] - listener.z};
        v = 0.005f * (Dot(relative, d) / dist);
        if (!std::isfinite(v)) v = 0.0f;
    }
    inst->doppler = TruncateTo256ths(std::clamp(1024.0f / std::max(1024.0f + v, 256.0f), 0.25f, 4.0f));
}

void UpdateSoundInstanceMix(SOUND_SLOT* slot)
{
    SoundInstance* inst = GetSoundInstance(slot);
    if (!gAudio || !inst || inst->voiceId == 0) return;
    AudioVoice* voice = FindAudioVoice(gAudio, inst->voiceId);
    if (!voice) return;
    float doppler = inst->doppler;
    if (inst->rampActive && inst->owner) {
        // A car's own skid and rolling loops keep their pitch in its chase and bonnet views.
        const CAMERA* camera = SelectListenerCamera(inst->position);
        if (camera && camera->target == inst->owner && RidesWithTarget(camera)) doppler = 1.0f;
    }
    const float pitchScale = IsMenuSoundEvent(slot->soundType) ? 1.0f : gSoundPitchScale;
    voice->gain = std::clamp(inst->distanceGain * inst->volume * inst->effectsScale, 0.0f, 1.0f);
    voice->pan = std::clamp(inst->pan, -1.0f, 1.0f);
    const float p = inst->pitch * doppler * pitchScale;
    voice->pitch = std::isfinite(p) ? std::copysign(std::clamp(std::fabs(p), 0.05f, 32.0f), p) : 1.0f;
    // Reversed playback of a voice not mixed yet begins at its end. Its frame
    // count is filled at the first mix, so it is taken from the sample here.
    if (voice->frameCount == 0 && voice->pitch < 0.0f && voice->position == 0.0 && voice->sample &&
        voice->sample->channels != 0) {
        const size_t frames = voice->sample->samples.size() / voice->sample->channels;
        if (frames > 0) voice->position = double(frames - 1);
    }
}

int32_t SetSoundFrequency(SOUND_SLOT* slot, int32_t frequency)
{
    if (!gAudio) return SOUND_E_NO_AUDIO;
    SoundInstance* inst = GetSoundInstance(slot);
    if (!inst) return 0;
    inst->pitch = float(frequency) / float(GetSoundSampleRate(gAudio, uint32_t(inst->soundId)));
    UpdateSoundInstanceMix(slot);
    return 0;
}

int32_t SetSoundVolumeAndFrequency(SOUND_SLOT* slot, int32_t frequency, int32_t volume, int32_t step)
{
    if (SoundInstance* inst = GetSoundInstance(slot))
        inst->volume = std::min(inst->volume + float(std::max(step, 0)) / 127.0f,
                                std::clamp(float(volume) / 127.0f, 0.0f, 1.0f));
    return SetSoundFrequency(slot, frequency);
}

void SetSoundSlotVolume(SOUND_SLOT* slot, int32_t volume)
{
    SoundInstance* inst = GetSoundInstance(slot);
    if (!inst) return;
    inst->volume = std::clamp(float(volume) / 127.0f, 0.0f, 1.0f);
    UpdateSoundInstanceMix(slot);
}

void SetEngineSoundRevs(SOUND_SLOT* slot, int32_t revs)
{
    SoundInstance* inst = GetSoundInstance(slot);
    if (!inst) return;
    const int64_t r = revs;
    int64_t frequency;
    float volume = 1.0f;
    switch (slot->soundType) {
    case 24: frequency = std::min<int64_t>(15 * r + 7000, 70000); break;
    case 6:
    case 38: frequency = 5 * r + 20000; break;
    default:
        frequency = 8 * r + 10000;
        volume = float(std::min<int64_t>(r / 20, 127)) / 127.0f;
        break;
    }
    inst->volume = volume;
    inst->pitch = float(frequency) / kEngineRate;
    UpdateSoundInstanceMix(slot);
}

bool RampCarLoopSound(SOUND_SLOT* slot, float level, float dt, int32_t driven)
{
    SoundInstance* inst = GetSoundInstance(slot);
    if (!inst) return false;
    dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, 0.1f) : 0.0f;
    level = std::isfinite(level) ? std::max(level, 0.0f) : 0.0f;
    const float target = 2.0f * level + 15000.0f;
    if (!inst->rampActive) {
        inst->rampActive = 1;
        inst->rampFrequency = target;
        inst->volume = 0.0f;
    }
    float targetVolume = 0.0f;
    if (driven) {
        inst->rampFrequency += (1.0f - std::exp(-dt / kRampTime)) * (target - inst->rampFrequency);
        targetVolume = std::clamp(level / 1270.0f, 0.0f, 1.0f);
    }
    inst->pitch = inst->rampFrequency / kEngineRate;
    if (inst->volume < targetVolume) inst->volume = std::min(targetVolume, inst->volume + kRampRiseRate * dt);
    else inst->volume = std::max(targetVolume, inst->volume - kRampFallRate * dt);
    UpdateSoundInstanceMix(slot);
    return driven || inst->volume > 0.0f;
}

void SetGlobalSoundPitchScale(float x)
{
    const float scale = std::isfinite(x) ? std::copysign(std::clamp(std::fabs(x), 0.25f, 16.0f), x) : 1.0f;
    if (scale == gSoundPitchScale) return;
    gSoundPitchScale = scale;
    for (auto& entry : gSoundInstances) UpdateSoundInstanceMix(entry.first);
}

int32_t SetEffectsVolumePercent(int32_t percent)
{
    if (!gAudio) return SOUND_E_NO_AUDIO;
    SetEffectsVolume(gAudio, float(percent) / 100.0f);
    return 0;
}
