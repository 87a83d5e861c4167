// The null output and the capture: a virtual clock in output frames plays the
// queued buffers back to back; the capture also writes each buffer to a file.
#include <sndfile.h>

#include <algorithm>
#include <filesystem>

#include "audio/audio_output.h"

namespace {

class NullAudioOutput : public AudioOutput {
public:
    void Open() override {}
    bool IsQueued(int buffer) const override { return written_[buffer] && clock_ < end_[buffer]; }
    void Write(int buffer, const int16_t*) override {
        // A device that ran dry starts the next buffer now, not where the last one ended.
        const double start = std::max(clock_, tail_);
        tail_ = start + kAudioBufferFrames;
        end_[buffer] = tail_;
        written_[buffer] = true;
    }
    void Reset() override {
        std::fill(std::begin(written_), std::end(written_), false);
        tail_ = clock_;
    }
    void Close() override { Reset(); }
    void AdvanceClock(double seconds) override {
        if (seconds > 0.0) clock_ += seconds * kAudioOutputRate;
    }

private:
    double clock_ = 0.0;  // output frames played so far
    double tail_ = 0.0;   // where the last queued buffer ends
    double end_[kAudioBufferCount] = {};
    bool written_[kAudioBufferCount] = {};
};

class CaptureAudioOutput final : public NullAudioOutput {
public:
    explicit CaptureAudioOutput(std::string path) : path_(std::move(path)) {}
    ~CaptureAudioOutput() override { CloseFile(); }

    void Open() override {
        if (file_) return;
        std::error_code ignored;
        const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
        SF_INFO info{};
        info.samplerate = kAudioOutputRate;
        info.channels = kAudioOutputChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
        if (!file_) throw std::runtime_error("Cannot write audio capture " + path_ + ": " + sf_strerror(nullptr));
        // The header stays valid after every buffer, so a run that stops on an
        // error still leaves a readable file.
        sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    }
    void Write(int buffer, const int16_t* pcm) override {
        if (!file_ || sf_writef_short(file_, pcm, kAudioBufferFrames) != kAudioBufferFrames)
            throw std::runtime_error("Cannot write audio capture " + path_);
        NullAudioOutput::Write(buffer, pcm);
    }
    void Close() override {
        CloseFile();
        NullAudioOutput::Close();
    }

private:
    void CloseFile() {
        if (file_) sf_close(file_);
        file_ = nullptr;
    }

    std::string path_;
    SNDFILE* file_ = nullptr;
};

} // namespace

std::unique_ptr<AudioOutput> CreateNullAudioOutput() { return std::make_unique<NullAudioOutput>(); }

std::unique_ptr<AudioOutput> CreateCaptureAudioOutput(const std::string& path) {
    return std::make_unique<CaptureAudioOutput>(path);
}
