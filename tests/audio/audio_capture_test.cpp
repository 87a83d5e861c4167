// The mixed output heard as a player would: through the capture output into a
// WAV file, read back and measured as kestrune_wav_levels measures it.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "audio/audio_fixture.h"
#include "audio/mixer.h"
#include "audio/wav_levels.h"
#include "platform/job_worker.h"
#include "test_support.h"

namespace {

using kstest::AudioTest;
using kstest::CosineSample;
using kstest::WavFile;

class AudioCapture : public AudioTest {
protected:
    // Runs `frames` frames of 1/60 s on a fresh system writing `name`, after
    // `start` has set it up, and returns the file as read back.
    WavFile Capture(const char* name, int frames, const std::function<void(AudioSystem*)>& start) {
        const std::string path = (dir_ / name).string();
        AudioSystem* system = CreateAudioSystem();
        SetAudioOutputDevice(system, CreateCaptureAudioOutput(path));
        OpenAudioOutput(system);
        system->impl->soundBank = impl().soundBank;   // in place of the sound table it loaded
        start(system);
        for (int f = 0; f < frames; ++f) SubmitAudio(system);
        mixed_ = GetMixedFrameCount(system);
        DestroyAudioSystem(system);
        return kstest::ReadWavFile(path);
    }
    static int ZeroCrossings(const WavFile& wav, double from, double to) {
        int crossings = 0;
        for (int64_t f = kstest::FrameAt(wav, from) + 1; f < kstest::FrameAt(wav, to); ++f)
            if ((wav.samples[2 * f - 2] < 0) != (wav.samples[2 * f] < 0)) crossings++;
        return crossings;
    }

    kstest::ScratchDir dir_;
    size_t mixed_ = 0;
};

TEST_F(AudioCapture, ASineIsHeardAtItsLevelOneBufferLate) {
    AddSound(1, CosineSample(1000.0, 10000.0, 44100));
    const WavFile wav = Capture("sine.wav", 120, [](AudioSystem* a) { PlaySoundVoice(a, 1, true, 0.0f, 1.0f); });
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav.frames, static_cast<int64_t>(mixed_)) << "every mixed buffer is in the file";
    const auto firstHeard = std::find_if(wav.samples.begin(), wav.samples.end(), [](int16_t v) { return v != 0; });
    EXPECT_EQ(firstHeard - wav.samples.begin(), 2 * 1024) << "exactly one buffer of silence";
    for (int channel : {0, 1}) EXPECT_NEAR(kstest::WindowRms(wav, channel, 0.5, 1.5), 7071.0, 70.7) << channel;
}

TEST_F(AudioCapture, DoublePitchDoublesTheZeroCrossings) {
    AddSound(1, CosineSample(1000.0, 10000.0, 44100));
    int crossings[2] = {};
    for (int k = 0; k < 2; ++k) {
        const float pitch = k == 0 ? 1.0f : 2.0f;
        const WavFile wav = Capture(k == 0 ? "one.wav" : "two.wav", 90, [pitch](AudioSystem* a) {
            FindAudioVoice(a, PlaySoundVoice(a, 1, true, 0.0f, 1.0f))->pitch = pitch;
        });
        crossings[k] = ZeroCrossings(wav, 0.25, 1.25);
    }
    EXPECT_NEAR(crossings[0], 2000, 4) << "1 kHz: two crossings a period";
    EXPECT_NEAR(static_cast<double>(crossings[1]) / crossings[0], 2.0, 0.01);
}

TEST_F(AudioCapture, TwelveLoudOneShotsAreHeldUnderTheCeiling) {
    AddSound(2, CosineSample(440.0, 20000.0, 22050));
    const WavFile wav = Capture("loud.wav", 60, [](AudioSystem* a) {
        for (int i = 0; i < 12; ++i) ASSERT_NE(PlaySoundVoice(a, 2, false, (i % 3 - 1) * 0.5f, 1.0f), 0u);
    });
    const auto [low, high] = std::minmax_element(wav.samples.begin(), wav.samples.end());
    const int peak = std::max<int>(*high, -*low);
    EXPECT_GT(peak, 10000);
    EXPECT_LE(peak, 30000);
}

// The job on the worker between post and wait hears the same as the same
// frames mixed on the main thread.
TEST_F(AudioCapture, TheJobOnTheWorkerMixesWhatTheMainThreadWould) {
    AddSound(1, CosineSample(1000.0, 8000.0, 44100));
    AddSound(2, CosineSample(250.0, 6000.0, 22050));
    std::string bytes[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
        const std::string path = (dir_ / (threaded ? "worker.wav" : "main.wav")).string();
        AudioSystem* system = CreateAudioSystem();
        SetAudioOutputDevice(system, CreateCaptureAudioOutput(path));
        OpenAudioOutput(system);
        system->impl->soundBank = impl().soundBank;   // in place of the sound table it loaded
        if (threaded) StartJobWorker(RunAudioJob{system});
        uint32_t engine = 0;
        for (int frame = 0; frame < 90; ++frame) {
            // Main-thread sound work between the frames, as the game does it.
            if (frame == 3) engine = PlaySoundVoice(system, 2, true, -0.4f, 0.7f);
            if (frame % 20 == 10) PlaySoundVoice(system, 1, false, 0.3f, 0.5f);
            if (AudioVoice* v = FindAudioVoice(system, engine)) v->pitch = 1.0f + frame * 0.01f;
            if (frame == 70) StopVoice(system, engine);
            if (threaded) {
                PostWorkerJob();
                WaitWorkerJob();
            } else {
                RunAudioJob{system}();
            }
        }
        if (threaded) StopJobWorker();
        DestroyAudioSystem(system);
        bytes[threaded] = kstest::ReadWholeFile(path);
    }
    EXPECT_GT(bytes[0].size(), 44u + 4096u * 20u);
    EXPECT_TRUE(bytes[0] == bytes[1]);
}

} // namespace
