// The software mixer and its voice calls.
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "audio/audio_system.h"
#include "audio/audio_thread_check.h"
#include "audio/mix_sources.h"
#include "audio/music.h"

namespace {

constexpr int kWorkFrames = 2 * kAudioBufferFrames;   // the previous buffer's mix, then this one's
constexpr float kRemovableGain = 1e-5f;
constexpr float kLimiterCeiling = 30000.0f;
constexpr float kLookAheadStep = 1.0f / 220.0f;       // the gain may fall 220 frames before a peak
constexpr float kLimiterRecovery = 1.0f / 4410.0f;    // back towards 1 in about 0.1 s
// Rounded with halves away from zero. The limiter keeps values within ±30,000;
// the clamp only keeps the conversion defined.
int16_t OutputSample(float value) {
    if (!(value > -32768.0f)) return value != value ? 0 : -32768;
    if (value >= 32767.0f) return 32767;
    // Exact in double, and the conversion truncates towards zero.
    return static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(value) + (value < 0.0f ? -0.5 : 0.5)));
}

// Steps 5 to 7: the limiter over both halves, the older half written out.
void LimitAndWrite(AudioSystemImpl& impl, const StereoFrame* work, int16_t* output) {
    float target[kWorkFrames];
    int lastLimited = -1;
    for (int j = 0; j < kWorkFrames; ++j) {
        const float peak = std::max(std::fabs(work[j][0]), std::fabs(work[j][1]));
        target[j] = 1.0f;
        if (peak > kLimiterCeiling) {
            target[j] = kLimiterCeiling / peak;
            lastLimited = j;
        }
    }
    // Behind the last limited frame every target is 1, which the look-ahead leaves alone.
    for (int j = lastLimited - 1; j >= 0; --j) target[j] = std::min(target[j], target[j + 1] + kLookAheadStep);
    float gain = impl.limiterGain;
    for (int j = 0; j < kAudioBufferFrames; ++j) {
        gain = std::min(gain + (1.0f - gain) * kLimiterRecovery, target[j]);
        output[2 * j] = impl.silent ? 0 : OutputSample(work[j][0] * gain);
        output[2 * j + 1] = impl.silent ? 0 : OutputSample(work[j][1] * gain);
    }
    impl.limiterGain = gain;
}

bool IsRemovable(const AudioVoice& v) {
    if (v.stopping && v.smoothedGain < kRemovableGain) return true;
    return !v.loop && (v.position < 0.0 || v.position >= static_cast<double>(v.frameCount));
}

} // namespace

uint32_t PlaySoundVoice(AudioSystem* audio, uint32_t soundId, bool loop, float pan, float gain) {
    CheckAudioCallThread("PlaySoundVoice");
    AudioSystemImpl& impl = *audio->impl;
    const auto entry = impl.soundBank.find(soundId);
    if (entry == impl.soundBank.end() || IsEmptySoundSample(entry->second)) return 0;
    if (impl.voices.size() >= kMaxAudioVoices) return 0;
    AudioVoice v;
    v.sample = &entry->second;
    v.loop = loop ? 1 : 0;
    v.gain = gain;
    v.pan = std::clamp(pan, -1.0f, 1.0f);
    v.voiceId = impl.nextVoiceId++;
    impl.voices.push_back(v);
    impl.startedVoiceCount++;
    return v.voiceId;
}

AudioVoice* FindAudioVoice(AudioSystem* audio, uint32_t voiceId) {
    CheckAudioCallThread("FindAudioVoice");
    for (AudioVoice& v : audio->impl->voices)
        if (v.voiceId == voiceId) return &v;
    return nullptr;
}

void StopVoice(AudioSystem* audio, uint32_t voiceId) {
    CheckAudioCallThread("StopVoice");
    if (AudioVoice* v = FindAudioVoice(audio, voiceId)) v->stopping = 1;
}

void SetAllVoicesPaused(AudioSystem* audio, bool paused) {
    CheckAudioCallThread("SetAllVoicesPaused");
    AudioSystemImpl& impl = *audio->impl;
    impl.effectsPaused = paused ? 1 : 0;
    for (AudioVoice& v : impl.voices) v.paused = impl.effectsPaused;
}

bool IsVoiceActive(AudioSystem* audio, uint32_t voiceId) {
    CheckAudioCallThread("IsVoiceActive");
    const AudioVoice* v = FindAudioVoice(audio, voiceId);
    return v && !v->stopping;
}

AudioVoiceInfo GetVoiceInfo(AudioSystem* audio, uint32_t voiceId) {
    CheckAudioCallThread("GetVoiceInfo");
    const AudioVoice* v = FindAudioVoice(audio, voiceId);
    if (!v) throw std::runtime_error("Inactive audio voice");
    return {v->gain, v->pan, v->pitch, v->position};
}

void MixAudioBuffer(AudioSystem* audio, int16_t* output) {
    CheckAudioCallThread("MixAudioBuffer");
    AudioSystemImpl& impl = *audio->impl;
    // 1. The previous buffer's mix, then room for this one's.
    StereoFrame work[kWorkFrames];
    std::memcpy(work, impl.pendingMix, sizeof(impl.pendingMix));
    std::memset(work + kAudioBufferFrames, 0, sizeof(impl.pendingMix));
    // 2. Frame counts and rate ratios, once per voice.
    for (AudioVoice& v : impl.voices) {
        if (v.frameCount != 0) continue;
        v.frameCount = static_cast<uint32_t>(v.sample->samples.size() / v.sample->channels);
        v.rateRatio = static_cast<double>(v.sample->rate) / kAudioOutputRate;
    }
    // 3., 4. Music, then every voice.
    StereoFrame* fresh = work + kAudioBufferFrames;
    try {
        MixMusic(impl, fresh);
    } catch (const std::runtime_error& e) {
        DropFailedMusic(impl, e.what());   // a stream that fails while playing: silence, and play on
    }
    MixVoices(impl.voices, impl.effectsVolume, fresh);
    // 5.-7. The limiter and the output of the previous mix.
    LimitAndWrite(impl, work, output);
    // 8. This mix waits one buffer.
    std::memcpy(impl.pendingMix, fresh, sizeof(impl.pendingMix));
    // 9. Voices that ended, in place, keeping the order.
    impl.voices.erase(std::remove_if(impl.voices.begin(), impl.voices.end(), IsRemovable), impl.voices.end());
    // 10.
    impl.mixedFrameCount += kAudioBufferFrames;
}
