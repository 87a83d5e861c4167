// The software mixer: up to 256 voices and the music, resampled with
// Catmull-Rom interpolation, every gain, pan and pitch change smoothed by 2 % a
// frame, and a look-ahead peak limiter that holds the output within ±30,000 and
// delays it by one buffer (the first buffer after opening is silent).
//
// Voice ids count up from 1 and are never reused. The voice calls belong to the
// main thread outside the audio job's window, or to the job itself.
#pragma once
#include <cstdint>

struct AudioSystem;
struct SoundSample;

constexpr int kMaxAudioVoices = 256;

struct AudioVoice {
    const SoundSample* sample = nullptr;  // a bank entry
    double position = 0.0;                // source frames
    uint8_t loop = 0;
    float gain = 0.0f;                    // target gain
    float pan = 0.0f;                     // target pan, -1 full left .. +1 full right
    float pitch = 1.0f;                   // target rate factor; negative plays backwards
    uint32_t voiceId = 0;
    uint8_t paused = 0;                   // neither mixed nor advanced
    float smoothedGain = 0.0f;            // moves towards gain x effects volume
    float smoothedPan = 0.0f;
    float smoothedPitch = 1.0f;
    uint32_t stepCount = 0;               // output frames mixed so far
    uint8_t stopping = 0;                 // fading out, then removed
    uint32_t frameCount = 0;              // filled at the first mix
    double rateRatio = 0.0;               // sample rate / 44,100, filled with frameCount
};

struct AudioVoiceInfo {
    float gain;
    float pan;
    float pitch;
    double position;
};

// Starts a voice on bank entry `soundId` (pan clamped to -1..1) and returns its
// id; 0 when the entry is missing or empty or 256 voices play already.
uint32_t PlaySoundVoice(AudioSystem* audio, uint32_t soundId, bool loop, float pan, float gain);
// The voice fades out and is removed once silent; unknown ids are ignored.
void StopVoice(AudioSystem* audio, uint32_t voiceId);
// Pauses or resumes every voice; kept as the effects-paused flag.
void SetAllVoicesPaused(AudioSystem* audio, bool paused);
// The voice with that id, stopping or not; null when there is none. The sound
// events push their gain, pan and pitch through it.
AudioVoice* FindAudioVoice(AudioSystem* audio, uint32_t voiceId);
// A voice with that id exists and is not stopping.
bool IsVoiceActive(AudioSystem* audio, uint32_t voiceId);
// The targets and the position of a voice; throws "Inactive audio voice" when
// no voice has the id.
AudioVoiceInfo GetVoiceInfo(AudioSystem* audio, uint32_t voiceId);
// Mixes the next 1,024 stereo frames (4,096 bytes at `output`). Allocates nothing.
void MixAudioBuffer(AudioSystem* audio, int16_t* output);
