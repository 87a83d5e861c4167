// An audio system for tests of code that plays game sound events: the null
// output open and a short sample in every sound id the game uses (0..511), so
// that each event starts a voice and reaches the event log. Nothing is mixed
// unless the test mixes, so a one-shot plays on until then.
#pragma once
#include <memory>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/sound_events.h"

namespace kstest {

constexpr uint32_t kGameSoundIdCount = 512;
constexpr size_t kGameSoundFrames = 256;     // a quarter of a mix buffer
constexpr uint32_t kGameSoundRate = 44100;   // log rates equal the frequencies asked for

inline AudioSystem* CreateGameSoundSystem()
{
    AudioSystem* audio = CreateAudioSystem();
    AudioSystemImpl& impl = *audio->impl;
    impl.output = CreateNullAudioOutput();   // no sound table: the samples are the test's
    impl.output->Open();
    for (uint32_t id = 0; id < kGameSoundIdCount; ++id) {
        SoundSample& s = impl.soundBank[id];
        s.rate = kGameSoundRate;
        s.channels = 1;
        s.samples.assign(kGameSoundFrames, int16_t(1000));
    }
    return audio;
}

// gAudio is a game sound system with the event log on for the scope; the
// previous gAudio, the slots and the log are put back afterwards.
class ScopedGameSound {
public:
    ScopedGameSound() : saved_(gAudio)
    {
        StopAllSounds();
        gAudio = CreateGameSoundSystem();
        ResetSoundEventLog();
    }
    ~ScopedGameSound()
    {
        StopAllSounds();
        DestroyAudioSystem(gAudio);
        gAudio = saved_;
        gSoundEventLogging = false;
        gSoundEventLog.clear();
        gSoundEventLogOverflowed = false;
    }
    ScopedGameSound(const ScopedGameSound&) = delete;
    ScopedGameSound& operator=(const ScopedGameSound&) = delete;
    AudioSystemImpl& impl() { return *gAudio->impl; }

private:
    AudioSystem* saved_;
};

} // namespace kstest
