// Where the mixed audio goes: four output buffers of 1,024 stereo frames
// (16-bit, 44,100 Hz) that the audio system fills and queues in turn. A buffer
// stays queued until the output has played past its end; the audio system polls
// that once per frame and refills only the buffers that came free.
//
// Outputs:
// - the sound device, through SDL's audio queue;
// - the null output, a virtual clock advanced by each frame's step (735 frames
//   per 1/60 s): runs without a device and scripted runs, which thus mix the
//   same buffers on every run;
// - the capture, a null output that also appends every buffer to a WAV file.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

constexpr int kAudioBufferCount = 4;
constexpr int kAudioBufferFrames = 1024;
constexpr int kAudioOutputRate = 44100;
constexpr int kAudioOutputChannels = 2;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Throws runtime_error with the reason when the output cannot be opened;
    // AudioDeviceUnavailable when there is no device to play on.
    virtual void Open() = 0;
    // Buffer 0..3 was written and has not been played to its end.
    virtual bool IsQueued(int buffer) const = 0;
    // Queues buffer 0..3: kAudioBufferFrames stereo frames at `pcm`. Throws
    // runtime_error with the reason when the output refuses them.
    virtual void Write(int buffer, const int16_t* pcm) = 0;
    // Drops everything queued; every buffer is free afterwards.
    virtual void Reset() = 0;
    // Closes what Open opened; the destructor closes too.
    virtual void Close() = 0;
    // The time that passed since the previous frame's submission; only a
    // virtual clock uses it.
    virtual void AdvanceClock(double /*seconds*/) {}
};

// No sound device: SDL found no driver or device, or only its dummy driver.
class AudioDeviceUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sound device. The dummy driver counts as no device unless `acceptDummy`.
std::unique_ptr<AudioOutput> CreateSdlAudioOutput(bool acceptDummy = false);
std::unique_ptr<AudioOutput> CreateNullAudioOutput();
// Writes `path` (44,100 Hz stereo 16-bit WAV) from Open to Close.
std::unique_ptr<AudioOutput> CreateCaptureAudioOutput(const std::string& path);
