// The audio system: creation, the output, the frame's submission, the volume
// setters and the counters.
#include "audio/audio_system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "audio/audio_services.h"
#include "audio/audio_thread_check.h"
#include "devtools/section_profiler.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"

AudioSystem* gAudio = nullptr;

namespace {

constexpr double kLongestFrameSeconds = 0.05;  // the frame loop's clamp

// Limits to 0..1: 1.5 becomes 1, -0.2 becomes 0, and 0.7 stays.
float ClampVolume(float volume) {
    if (volume > 1.0f) return 1.0f;
    if (volume < 0.0f) return 0.0f;
    return volume;
}

// The output failed while playing: warn once and go on without sound.
void ReplaceLostOutput(AudioSystemImpl& impl, const char* reason) {
    std::fprintf(stderr, "Audio submission failed: %s; running without sound\n", reason);
    std::fflush(stderr);
    // The failed output is set aside, not destroyed; DestroyAudioSystem closes it later. The null
    // output must be opened here, as the caller writes to it at once.
    impl.lostOutput = std::move(impl.output);
    impl.output = CreateNullAudioOutput();
    impl.output->Open();
}

} // namespace

AudioSystem* CreateAudioSystem() {
    auto* audio = new AudioSystem{std::make_unique<AudioSystemImpl>()};
    audio->impl->voices.reserve(kMaxAudioVoices);  // starting a voice never allocates
    return audio;
}

// Accepts null. Queued sound is dropped before the output closes, and an exception from either
// step is swallowed so that the delete is always reached.
void DestroyAudioSystem(AudioSystem* audio) {
    if (!audio) return;
    CheckAudioCallThread("DestroyAudioSystem");
    if (AudioSystemImpl* impl = audio->impl.get()) {
        try {
            if (impl->output) {
                impl->output->Reset();
                impl->output->Close();
            }
            if (impl->lostOutput) impl->lostOutput->Close();
        } catch (...) {
            // closing is best effort: the outputs' destructors release the rest
        }
    }
    delete audio;
}

// Works only until OpenAudioOutput has run; after that the output passed in is destroyed unused.
void SetAudioOutputDevice(AudioSystem* audio, std::unique_ptr<AudioOutput> output) {
    CheckAudioCallThread("SetAudioOutputDevice");
    if (!audio->impl->output) audio->impl->chosenOutput = std::move(output);
}

void ChooseAudioOutput(AudioSystem* audio, bool interactive) {
    CheckAudioCallThread("ChooseAudioOutput");
    // The capture variable wins over interactive. Its name is checked before anything changes, so
    // a bad one leaves the silence flag and the chosen output as they were.
    if (const char* capture = std::getenv("KESTRUNE_AUDIO_CAPTURE")) {
        const std::string name = capture;
        if (name.empty() || !IsBuildFileName(name)) throw std::runtime_error("Invalid audio capture name: " + name);
        audio->impl->silent = 0;  // a captured run is heard
        SetAudioOutputDevice(audio, CreateCaptureAudioOutput("build/" + name));
    } else if (interactive) {
        SetAudioOutputDevice(audio, CreateSdlAudioOutput());
    } else {
        SetAudioOutputDevice(audio, CreateNullAudioOutput());
    }
}

void OpenAudioOutput(AudioSystem* audio) {
    CheckAudioCallThread("OpenAudioOutput");
    AudioSystemImpl& impl = *audio->impl;
    // A second call does nothing, not even load the sound table again.
    if (impl.output) return;
    LoadSoundTable(audio);
    // With no output chosen, the sound device is the default. Only AudioDeviceUnavailable leads to
    // the null output; another error from Open goes to the caller with impl.output still unset.
    std::unique_ptr<AudioOutput> output = impl.chosenOutput ? std::move(impl.chosenOutput) : CreateSdlAudioOutput();
    try {
        output->Open();
    } catch (const AudioDeviceUnavailable& e) {
        std::fprintf(stderr, "Cannot open audio output: %s; running without sound\n", e.what());
        std::fflush(stderr);
        output = CreateNullAudioOutput();
        output->Open();
    }
    impl.output = std::move(output);
}

// Does nothing on null. The playlist moves on even before an output is open, but mixing needs one.
void SubmitAudio(AudioSystem* audio) {
    if (!audio) return;
    CheckAudioCallThread("SubmitAudio");
    AudioSystemImpl& impl = *audio->impl;
    AdvanceRedbookPlaylist(audio);
    if (!impl.output) return;
    // The clock must advance before IsQueued is asked, because a virtual output frees its buffers
    // by it. A frame of 0.2 s counts as 0.05 s, which is 2,205 sample frames or a little over two
    // buffers.
    impl.output->AdvanceClock(std::clamp(static_cast<double>(gFrameDt), 0.0, kLongestFrameSeconds));
    for (int i = 0; i < kAudioBufferCount; ++i) {
        if (impl.output->IsQueued(i)) continue;
        // Mixing the previous buffer may have played a track to its end, so the playlist is
        // checked again before each one.
        AdvanceRedbookPlaylist(audio);
        MixAudioBuffer(audio, impl.pcm[i]);
        try {
            impl.output->Write(i, impl.pcm[i]);
        } catch (const std::runtime_error& e) {
            ReplaceLostOutput(impl, e.what());
            // The buffer already mixed goes to the null output, so it is not mixed twice, and the
            // loop carries on with the new output.
            impl.output->Write(i, impl.pcm[i]);
        }
    }
}

void SetAudioOutputSilent(AudioSystem* audio, bool silent) {
    CheckAudioCallThread("SetAudioOutputSilent");
    audio->impl->silent = silent ? 1 : 0;
}

void SetMusicVolume(AudioSystem* audio, float volume) {
    CheckAudioCallThread("SetMusicVolume");
    audio->impl->musicVolume = ClampVolume(volume);
}

void SetEffectsVolume(AudioSystem* audio, float volume) {
    CheckAudioCallThread("SetEffectsVolume");
    audio->impl->effectsVolume = ClampVolume(volume);
}

void SetMusicMuted(AudioSystem* audio, bool muted) {
    CheckAudioCallThread("SetMusicMuted");
    audio->impl->musicMuted = muted ? 1 : 0;
}

size_t GetMixedFrameCount(AudioSystem* audio) {
    CheckAudioCallThread("GetMixedFrameCount");
    return audio->impl->mixedFrameCount;
}

size_t GetStartedVoiceCount(AudioSystem* audio) {
    CheckAudioCallThread("GetStartedVoiceCount");
    return audio->impl->startedVoiceCount;
}

// clear() keeps the capacity CreateAudioSystem reserved, so starting voices afterwards still needs
// no allocation.
void ClearAudioVoices(AudioSystem* audio) {
    CheckAudioCallThread("ClearAudioVoices");
    audio->impl->voices.clear();
}

void RunAudioJob::operator()() const {
    // Static, so one profiler serves all calls; sections 0 and 1 below follow the order of the
    // names here. The sound events run first so that their changes are in this frame's mix.
    static SectionProfiler2 profiler("audio", "voices", "mixSubmit");
    profiler.BeginFrame();
    UpdateSoundEvents();
    profiler.EndSection(0);
    SubmitAudio(audio);
    profiler.EndSection(1);
    profiler.EndFrame();
}
