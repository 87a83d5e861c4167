// An audio system for the tests: sounds put straight into its bank, an output
// the test drives by hand (or a real one), and helpers to mix and hear it.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "platform/frame_clock.h"

namespace kstest {

// Buffers stay queued until the test marks them played.
struct HandOutputState {
    int opens = 0, resets = 0, closes = 0;
    bool queued[kAudioBufferCount] = {};
    std::vector<int> writeOrder;                 // buffer index of every write
    std::vector<std::vector<int16_t>> written;   // every buffer's frames, in order
    bool refuseOpen = false;                     // no device
    int writesBeforeFailure = -1;                // then every write fails (a lost device)
};

class HandOutput final : public AudioOutput {
public:
    explicit HandOutput(std::shared_ptr<HandOutputState> state) : state_(std::move(state)) {}
    void Open() override {
        if (state_->refuseOpen) throw AudioDeviceUnavailable("no device here");
        state_->opens++;
    }
    bool IsQueued(int buffer) const override { return state_->queued[buffer]; }
    void Write(int buffer, const int16_t* pcm) override {
        if (state_->writesBeforeFailure == 0) throw std::runtime_error("device unplugged");
        if (state_->writesBeforeFailure > 0) state_->writesBeforeFailure--;
        state_->queued[buffer] = true;
        state_->writeOrder.push_back(buffer);
        state_->written.emplace_back(pcm, pcm + kAudioBufferFrames * kAudioOutputChannels);
    }
    void Reset() override { state_->resets++; }
    void Close() override { state_->closes++; }

private:
    std::shared_ptr<HandOutputState> state_;
};

inline SoundSample ConstantSample(size_t frames, int16_t value, uint32_t rate = 44100, uint32_t channels = 1) {
    SoundSample s;
    s.samples.assign(frames * channels, value);
    s.rate = rate;
    s.channels = channels;
    return s;
}

// A mono cosine of whole periods, so that it loops without a seam.
inline SoundSample CosineSample(double hz, double amplitude, size_t frames, uint32_t rate = 44100) {
    SoundSample s;
    s.rate = rate;
    s.channels = 1;
    s.samples.resize(frames);
    for (size_t i = 0; i < frames; ++i)
        s.samples[i] = static_cast<int16_t>(std::lround(amplitude * std::cos(2.0 * std::numbers::pi * hz * i / rate)));
    return s;
}

// Owns an audio system (not published in gAudio) and restores gFrameDt.
class AudioTest : public ::testing::Test {
protected:
    AudioTest() : audio(CreateAudioSystem()), savedFrameDt_(gFrameDt) { gFrameDt = 1.0f / 60.0f; }
    ~AudioTest() override {
        DestroyAudioSystem(audio);
        gFrameDt = savedFrameDt_;
    }
    AudioSystemImpl& impl() { return *audio->impl; }
    void AddSound(uint32_t id, SoundSample sample) { impl().soundBank[id] = std::move(sample); }
    // Opens a hand-driven output and returns its state.
    std::shared_ptr<HandOutputState> OpenHandOutput() {
        auto state = std::make_shared<HandOutputState>();
        SetAudioOutputDevice(audio, std::make_unique<HandOutput>(state));
        OpenAudioOutput(audio);
        return state;
    }
    // One buffer from the mixer, interleaved stereo.
    std::vector<int16_t> Mix() {
        std::vector<int16_t> out(kAudioBufferFrames * kAudioOutputChannels);
        MixAudioBuffer(audio, out.data());
        return out;
    }

    AudioSystem* audio;

private:
    float savedFrameDt_;
};

} // namespace kstest
