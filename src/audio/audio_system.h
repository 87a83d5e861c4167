// The state behind the audio system. Menus write four of its fields directly,
// on the main thread outside the audio job's window: musicMuted (the music
// on/off row), musicVolume and effectsVolume (the volume rows, a percentage / 100
// clamped to 0..1) and effectsPaused (the replay viewer). Everything else
// belongs to the audio calls.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "audio/mixer.h"
#include "audio/music_stream.h"
#include "audio/sound_sample.h"

struct AudioSystemImpl {
    std::unique_ptr<AudioOutput> output;        // open output; null: not open
    uint8_t silent = 0;                         // mix, but write zeros
    std::unique_ptr<MusicStream> musicStream;   // streamed music, if any
    std::string currentMusicPath;               // what PlayMusicFolder started
    std::vector<std::string> playlistPaths;     // the CD-track playlist
    int32_t playlistIndex = 0;
    uint8_t playlistLoop = 1;
    double musicFramesLeft = -1.0;              // source frames of a playlist track; -1 unlimited, 0 silent
    int16_t pcm[kAudioBufferCount][kAudioBufferFrames * kAudioOutputChannels] = {};
    std::map<std::string, uint32_t> customSoundCache;  // resolved path -> id; 0 failed to load
    uint32_t nextCustomSoundId = 65536;
    std::map<uint32_t, SoundSample> soundBank;
    SoundSample decodedMusic;                   // music decoded whole
    std::vector<AudioVoice> voices;             // at most kMaxAudioVoices, capacity reserved
    uint8_t musicMuted = 0;                     // no music, and the playlist holds
    uint8_t effectsPaused = 0;                  // the last SetAllVoicesPaused
    double decodedMusicPosition = 0.0;          // source frames
    float musicVolume = 0.5f;
    float effectsVolume = 1.0f;
    uint32_t mixedFrameCount = 0;               // +1,024 a buffer
    uint32_t startedVoiceCount = 0;
    uint32_t nextVoiceId = 1;
    float pendingMix[kAudioBufferFrames][2] = {};  // last buffer's mix, output one buffer later
    float limiterGain = 1.0f;

    // Not opened yet: what OpenAudioOutput opens (the sound device when null).
    std::unique_ptr<AudioOutput> chosenOutput;
    // An output that failed while playing, closed at destruction on the main thread.
    std::unique_ptr<AudioOutput> lostOutput;
};

struct AudioSystem {
    std::unique_ptr<AudioSystemImpl> impl;
};

// The output the next OpenAudioOutput opens, in place of the sound device.
void SetAudioOutputDevice(AudioSystem* audio, std::unique_ptr<AudioOutput> output);
