// The sound device through SDL's audio queue. SDL's own thread drains the queue
// as the device plays; a buffer counts as played once SDL has taken every byte
// up to its end. A device that SDL reports disconnected drains nothing more:
// its buffers count as free, and the next write fails.
#include <SDL.h>

#include <cstring>

#include "audio/audio_output.h"

namespace {

constexpr uint32_t kBufferBytes = kAudioBufferFrames * kAudioOutputChannels * sizeof(int16_t);

class SdlAudioOutput final : public AudioOutput {
public:
    explicit SdlAudioOutput(bool acceptDummy) : acceptDummy_(acceptDummy) {}
    ~SdlAudioOutput() override { Close(); }

    void Open() override {
        if (device_ != 0) return;
        if (!subsystem_) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw AudioDeviceUnavailable(SDL_GetError());
            subsystem_ = true;
        }
        const char* driver = SDL_GetCurrentAudioDriver();
        if (!acceptDummy_ && driver && std::strcmp(driver, "dummy") == 0)
            throw AudioDeviceUnavailable("the dummy audio driver has no device");
        SDL_AudioSpec want{};
        want.freq = kAudioOutputRate;
        want.format = AUDIO_S16SYS;
        want.channels = kAudioOutputChannels;
        want.samples = kAudioBufferFrames;
        want.callback = nullptr;  // queued, not pulled
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) throw AudioDeviceUnavailable(SDL_GetError());
        SDL_PauseAudioDevice(device_, 0);
    }

    bool IsQueued(int buffer) const override {
        if (!written_[buffer] || device_ == 0 || Disconnected()) return false;
        const uint64_t consumed = queuedBytes_ - SDL_GetQueuedAudioSize(device_);
        return consumed < end_[buffer];
    }

    void Write(int buffer, const int16_t* pcm) override {
        if (device_ == 0) throw std::runtime_error("the audio device is closed");
        if (Disconnected()) throw std::runtime_error("the audio device was disconnected");
        if (SDL_QueueAudio(device_, pcm, kBufferBytes) != 0) throw std::runtime_error(SDL_GetError());
        queuedBytes_ += kBufferBytes;
        end_[buffer] = queuedBytes_;
        written_[buffer] = true;
    }

    void Reset() override {
        if (device_ != 0) SDL_ClearQueuedAudio(device_);
        for (bool& w : written_) w = false;
    }

    void Close() override {
        Reset();
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }

private:
    bool Disconnected() const { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

    bool acceptDummy_;
    bool subsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
    uint64_t queuedBytes_ = 0;               // every byte ever queued
    uint64_t end_[kAudioBufferCount] = {};   // queuedBytes_ after each buffer's write
    bool written_[kAudioBufferCount] = {};
};

} // namespace

std::unique_ptr<AudioOutput> CreateSdlAudioOutput(bool acceptDummy) {
    return std::make_unique<SdlAudioOutput>(acceptDummy);
}
