// --test-audio-mixer: the CD-track playlist, the WAV fixtures and the mixer on
// audio systems of their own, mixed buffer by buffer with no output open.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "audio/audio_scenarios.h"
#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/music.h"
#include "audio/sound_decoders.h"

namespace {

using AudioPtr = std::unique_ptr<AudioSystem, void (*)(AudioSystem*)>;
using Buffer = int16_t[kAudioBufferFrames * kAudioOutputChannels];

// Exercises the sound and music code with no output device: it calls MixAudioBuffer directly, then
// reads the PCM it wrote or the AudioSystemImpl fields behind it. The cases that play something
// build fresh audio systems, so voice ids, the pending mix and the limiter start from their
// opening state. What one call mixes is written out by the next, so cases that compare samples mix
// extra buffers. A failed check throws and nothing here catches it, so it ends the whole run. The
// playlist, WAV and overload cases need the game's data files.
constexpr uint32_t kTestSound = 1;
constexpr size_t kTestFrames = 8192;
// Short stock effects, loud from their first frames.
constexpr const char* kOverloadFiles[4] = {"wavs/explode.wav", "wavs/blast.wav", "wavs/impact.wav", "wavs/clank.wav"};

void Check(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

AudioPtr FreshAudio() { return AudioPtr(CreateAudioSystem(), DestroyAudioSystem); }

// 8,192 frames, mono, 44,100 Hz, every sample 1,000.
AudioPtr AudioWithTestSample() {
    AudioPtr audio = FreshAudio();
    SoundSample& s = audio->impl->soundBank[kTestSound];
    // A constant level interpolates to itself at any position, so each output sample shows the
    // gain alone. At 44,100 Hz the rate ratio is 1, so a voice's position advances by exactly its
    // pitch per output frame.
    s.samples.assign(kTestFrames, 1000);
    s.rate = 44100;
    s.channels = 1;
    return audio;
}

// Look the voice up again after a mix instead of keeping the reference, because removing ended
// voices shifts the later ones within the list.
AudioVoice& Voice(AudioSystem* audio, uint32_t id) {
    AudioVoice* v = FindAudioVoice(audio, id);
    if (!v) throw std::runtime_error("Inactive audio voice");
    return *v;
}

bool AllZero(const Buffer& pcm) {
    return std::all_of(std::begin(pcm), std::end(pcm), [](int16_t v) { return v == 0; });
}

bool PathHas(AudioSystem* audio, const char* name) { return GetCurrentMusicPath(audio).find(name) != std::string::npos; }

void TestRedbook() {
    AudioPtr audio = FreshAudio();
    AudioSystem* a = audio.get();
    AudioSystemImpl& impl = *a->impl;
    Buffer pcm;
    auto playOut = [&] {   // the track's last frame played, then the playlist's step
        // With one frame left, the next 1,024-frame buffer runs past the end of the track, so the
        // playlist step finds it finished without playing it through.
        impl.musicFramesLeft = 1.0;
        MixAudioBuffer(a, pcm);
        AdvanceRedbookPlaylist(a);
    };
    // Index i names track i + 2, so 1..3 are track03 to track05, and the third step has to come
    // back to track03.
    Check(PlayRedbookTracks(a, 1, 3, true, false), "Redbook range missing");
    Check(PathHas(a, "track03.ogg"), "Redbook zero-based mapping failed");
    for (const char* next : {"track04.ogg", "track05.ogg", "track03.ogg"}) {
        playOut();
        Check(PathHas(a, next), "Redbook did not advance/wrap within range");
    }
    // A muted mix must not use up the remaining frame. If it did, the playlist would move on while
    // the music is off.
    impl.musicMuted = 1;
    impl.musicFramesLeft = 1.0;
    MixAudioBuffer(a, pcm);
    AdvanceRedbookPlaylist(a);
    Check(impl.musicFramesLeft == 1.0 && PathHas(a, "track03.ogg"), "Paused redbook advanced");
    impl.musicMuted = 0;
    Check(PlayRedbookTracks(a, 11, 11, false, false), "Cup victory music missing");
    Check(PathHas(a, "track13.ogg"), "Cup track mapping failed");
    playOut();
    // Without looping, the end of the only track stops the music, which leaves an empty playlist
    // and 0 frames rather than the -1 of free-running music.
    Check(impl.playlistPaths.empty() && impl.musicFramesLeft == 0.0, "One-shot cup music looped");
    // A negative index, a reversed range, and a last index of 14, one past the highest valid index
    // 13.
    for (const auto& range : {std::pair{-1, -1}, std::pair{4, 1}, std::pair{0, 14}})
        Check(!PlayRedbookTracks(a, range.first, range.second, true, false), "Invalid redbook range accepted");
    Check(PlayRedbookTracks(a, 4, 9, true, true), "Random redbook start failed");
    // Indices 4..9 are six tracks. The order is random, so only the count and the index bounds can
    // be checked.
    Check(impl.playlistPaths.size() == 6 && impl.playlistIndex >= 0 && impl.playlistIndex < 6,
          "Random redbook escaped configured range");
    PlayMusicFolder(a, "redbook/track02.ogg");
    Check(impl.playlistPaths.empty() && impl.musicFramesLeft < 0.0, "Custom music retained old redbook playlist");
    std::printf("PASS redbook mapping, ordered advance, range wrap, pause, one-shot, random bounds and source replacement\n");
}

void TestFloatConversion() {
    const struct {
        float in;
        int16_t out;
    } cases[] = {{0.0f, 0}, {0.5f, 16384}, {-0.5f, -16384}, {1.0f, 32767}, {-1.0f, -32768}, {2.0f, 32767}, {-2.0f, -32768}};
    // 16 bits hold -32,768 but not +32,768, so 1.0 stops at 32,767 while -1.0 reaches the full
    // negative value. Inputs of ±2 must saturate, not wrap to the other sign.
    for (const auto& c : cases) Check(FloatToPcm16(c.in) == c.out, "Float WAV conversion clips or scales incorrectly");
}

void TestFloatWav() {
    const SoundSample s = LoadSoundFile("cars/zembo/glow.wav");
    Check(s.rate == 48000 && s.channels == 1 && s.samples.size() == 372800,
          "Zembo float WAV metadata or sample count changed");
    Check(std::any_of(s.samples.begin(), s.samples.end(), [](int16_t v) { return std::abs(v) > 1000; }),
          "Zembo float WAV is silent");
    AudioPtr audio = FreshAudio();
    const char* spelling = "D:\\cars\\zembo\\glow.wav";
    const int32_t id = LoadCustomCarSound(audio.get(), spelling, 22);
    // 22 is the fallback id handed in, so getting it back would mean the custom file was not used.
    // The second call with the same spelling must return the same id, which shows the cache at
    // work.
    Check(id != 22 && GetSoundSampleRate(audio.get(), static_cast<uint32_t>(id)) == 48000 &&
              LoadCustomCarSound(audio.get(), spelling, 22) == id,
          "Zembo engine sound fell back or was not cached");
    std::printf("PASS Zembo 32-bit float WAV: decoded, audible samples, custom engine selection and cache\n");
}

void TestExtensibleWav() {
    const SoundSample s = LoadSoundFile("levels/tharrowby/custom/strmrain.wav");
    Check(s.rate == 48000 && s.channels == 2 && s.samples.size() == 658132,
          "Tharrowby extensible WAV metadata or sample count changed");
    // Samples are interleaved: the first two are left and right of frame 0, the third is the left
    // of frame 1.
    Check(s.samples[0] == 3072 && s.samples[1] == 3072 && s.samples[2] == 4352, "Extensible PCM samples decoded incorrectly");
    std::printf("PASS Tharrowby extensible WAV: stereo PCM samples, rate and complete stream\n");
}

// A voice at gain 0 keeps its place and age, and resumes as a fresh mixer would.
void TestSilentSource() {
    AudioPtr silent = AudioWithTestSample(), reference = AudioWithTestSample();
    const uint32_t quiet = PlaySoundVoice(silent.get(), kTestSound, true, 0.3f, 0.0f);
    const uint32_t loud = PlaySoundVoice(reference.get(), kTestSound, true, 0.3f, 1.0f);
    for (AudioVoice* v : {&Voice(silent.get(), quiet), &Voice(reference.get(), loud)}) {
        // 92 frames before the end of the clip, so at pitch 1.25 both voices wrap after 74 output
        // frames, within the first buffer.
        v->position = 8100.0;
        v->pitch = 1.25f;
    }
    Buffer a, b;
    for (int i = 0; i < 12; ++i) {
        MixAudioBuffer(silent.get(), a);
        MixAudioBuffer(reference.get(), b);
        Check(AllZero(a), "Silent source produced audio");
        const AudioVoice &q = Voice(silent.get(), quiet), &l = Voice(reference.get(), loud);
        Check(q.position == l.position && q.stepCount == l.stepCount, "Silent source lost playback position or envelope age");
    }
    Voice(silent.get(), quiet).gain = 1.0f;
    Voice(reference.get(), loud).smoothedGain = 0.0f;
    // The reference still holds a loud mix waiting to be written. Clearing it, along with the
    // smoothed gain, leaves both systems at the same state, so the next buffers can be compared
    // byte for byte.
    std::memset(reference->impl->pendingMix, 0, sizeof(reference->impl->pendingMix));
    for (int i = 0; i < 3; ++i) {
        MixAudioBuffer(silent.get(), a);
        MixAudioBuffer(reference.get(), b);
        Check(std::memcmp(a, b, sizeof a) == 0, "Silent source resume differs from reference mixer");
    }
    Voice(silent.get(), quiet).gain = 0.0f;
    // 8,192 frames of 2 % steps. Such a decay only approaches zero and float rounding can hold it
    // at a tiny denormal, so the exact comparison with 0 needs the mixer to cut the tail off.
    for (int i = 0; i < 8; ++i) MixAudioBuffer(silent.get(), a);
    Check(Voice(silent.get(), quiet).smoothedGain == 0.0f, "Inaudible voice kept a denormal gain tail");
}

void TestQuietAudio() {
    AudioPtr audio = AudioWithTestSample();
    const uint32_t id = PlaySoundVoice(audio.get(), kTestSound, true, 0.0f, 1.0f);
    Buffer pcm;
    // The third call writes the second mix. By its last frame the gain has been smoothed for 2,048
    // frames, and what is left of the fade-in rounds away, giving exactly 1,000.
    for (int i = 0; i < 3; ++i) MixAudioBuffer(audio.get(), pcm);
    Check(pcm[kAudioBufferFrames * 2 - 1] == 1000, "Mixer attenuates quiet audio");
    Voice(audio.get(), id).stopping = 1;
    // Starting from the last frame already written puts the seam between buffers under the same
    // step check.
    int16_t last[2] = {pcm[kAudioBufferFrames * 2 - 2], pcm[kAudioBufferFrames * 2 - 1]};
    for (int i = 0; i < 2; ++i) {
        MixAudioBuffer(audio.get(), pcm);
        for (int f = 0; f < kAudioBufferFrames; ++f) {
            for (int c = 0; c < 2; ++c) {
                // The first of these buffers was mixed before the stop and is still steady; the
                // second carries the fade. A 2 % step from 1,000 is at most 20, so 29 leaves room
                // for rounding but catches a cut.
                Check(std::abs(pcm[f * 2 + c] - last[c]) <= 29, "Voice stop is discontinuous");
                last[c] = pcm[f * 2 + c];
            }
        }
    }
    Check(std::abs(last[0]) <= 1 && std::abs(last[1]) <= 1, "Voice stop is discontinuous");
}

void TestOverload(const char* path) {
    AudioPtr audio = FreshAudio();
    AudioSystemImpl& impl = *audio->impl;
    constexpr uint32_t kEffect = 100;
    impl.soundBank[kEffect] = LoadSoundFile(path);
    for (int k = 0; k < 12; ++k) {
        const uint32_t id = PlaySoundVoice(audio.get(), kEffect, false, -0.25f, 1.0f);
        // Ids count up from 1 on a fresh system; a 0 would mean the voice was not started.
        Check(id == static_cast<uint32_t>(k + 1), "Overload fixture did not exercise limiting");
        // Factors from about 0.54 to 0.94 make the twelve copies of one effect drift apart instead
        // of staying in step.
        Voice(audio.get(), id).pitch = static_cast<float>((12000.0 + 800.0 * k) / 22050.0);
    }
    double raw = 0.0;
    float lowestGain = 1.0f;
    int output = 0;
    Buffer pcm;
    for (int b = 0; b < 200; ++b) {
        MixAudioBuffer(audio.get(), pcm);
        // pendingMix is stored before any limiter gain is applied, so this is the peak the limiter
        // has to deal with. It reaches the output one call later.
        for (const auto& frame : impl.pendingMix) raw = std::max({raw, std::fabs(double(frame[0])), std::fabs(double(frame[1]))});
        lowestGain = std::min(lowestGain, impl.limiterGain);
        // Widened to int because the magnitude of -32,768 does not fit 16 bits.
        for (int16_t v : pcm) output = std::max(output, std::abs(static_cast<int>(v)));
    }
    Check(raw > 32767.0 && lowestGain < 0.99f, "Overload fixture did not exercise limiting");
    // The upper bound is the limiter's ceiling of 30,000; the lower one catches a limiter that
    // turns the overlap down far too much.
    Check(output >= 10001 && output <= 30000, "Mixer clips or silences overlapping effects");
    Check(impl.voices.empty(), "One-shot voices did not finish");
    std::printf("Mixer overload verified: %s raw=%.0f output=%d\n", path, raw, output);
}

double Wrapped(double p, double frames) {
    p = std::fmod(p, frames);
    // fmod keeps the sign of p: -2 in 8,192 frames stays -2, and adding the length gives 8,190.
    return p < 0.0 ? p + frames : p;
}

void TestResampling() {
    for (float pitch : {0.25f, 0.5f, 2.0f, 4.0f, -2.0f, -16.0f}) {
        AudioPtr audio = AudioWithTestSample();
        const uint32_t id = PlaySoundVoice(audio.get(), kTestSound, true, 0.0f, 1.0f);
        // Beyond the 8,192-frame clip on purpose, so a reverse voice also has to wrap its start.
        // At pitch -2 it ends at 20,000 - 2,048 = 17,952, which wraps to 1,568.
        const double start = pitch < 0.0f ? 20000.0 : 0.0;
        Voice(audio.get(), id).position = start;
        Voice(audio.get(), id).pitch = pitch;
        Buffer pcm;
        MixAudioBuffer(audio.get(), pcm);
        const double expected = Wrapped(start + kAudioBufferFrames * static_cast<double>(pitch), kTestFrames);
        Check(std::fabs(GetVoiceInfo(audio.get(), id).position - expected) <= 0.001,
              "Replay resampling speed or reverse wrapping is wrong");
    }
}

void TestEndsAndSilence() {
    Buffer pcm;
    {
        AudioPtr audio = AudioWithTestSample();
        const uint32_t id = PlaySoundVoice(audio.get(), kTestSound, false, 0.0f, 1.0f);
        // At two frames back per output frame, the position drops below 0 after 101 frames, and a
        // one-shot there is removed at the end of the same mix.
        Voice(audio.get(), id).position = 200.0;
        Voice(audio.get(), id).pitch = -2.0f;
        MixAudioBuffer(audio.get(), pcm);
        Check(audio->impl->voices.empty(), "Reverse one-shot did not finish at its beginning");
    }
    {
        AudioPtr audio = AudioWithTestSample();
        const uint32_t id = PlaySoundVoice(audio.get(), kTestSound, true, 0.0f, 1.0f);
        Voice(audio.get(), id).pitch = 0.5f;
        MixAudioBuffer(audio.get(), pcm);
        // 1,024 frames at 0.5 give 512. A glide down from 1.0 at 2 % a frame would land about 25
        // frames further on.
        Check(std::fabs(GetVoiceInfo(audio.get(), id).position - 512.0) <= 0.001,
              "Initial pitch glides from an incorrect frequency");
    }
    {
        AudioPtr audio = AudioWithTestSample();
        PlaySoundVoice(audio.get(), kTestSound, true, 0.0f, 1.0f);
        MixAudioBuffer(audio.get(), pcm);
        // Set after an audible mix is already pending, so the next call has real samples to hold
        // back.
        audio->impl->silent = 1;
        MixAudioBuffer(audio.get(), pcm);
        Check(AllZero(pcm), "Muted mixer emitted samples");
    }
}

} // namespace

void TestAudio() {
    TestRedbook();
    TestFloatConversion();
    TestFloatWav();
    TestExtensibleWav();
    TestSilentSource();
    TestQuietAudio();
    // Each effect gets its own system, so no voices or limiter gain carry over from the one
    // before.
    for (const char* path : kOverloadFiles) TestOverload(path);
    TestResampling();
    TestEndsAndSilence();
    std::printf("Audio mixer regression passed (offline, no sound output)\n");
    std::fflush(stdout);
}
