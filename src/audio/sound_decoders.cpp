// Whole-file decodes: LoadSoundFile, DecodeMusicFile and the libsndfile
// fallback, and the two float-to-16-bit rules.
#include "audio/sound_decoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "audio/owned_file.h"
#include "audio/sndfile_source.h"
#include "audio/wav_reader.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"

// Full-range rule: 0.5 gives 16384 and -1.0 gives -32768, while 1.0 scales to 32768 and is clamped
// to 32767. NaN and both infinities become 0.
int16_t FloatToPcm16(float x) {
    if (!std::isfinite(x)) return 0;
    const double scaled = std::round(static_cast<double>(std::clamp(x, -1.0f, 1.0f)) * 32768.0);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Symmetric rule: 1.0 gives 32767 and -1.0 gives -32767. Only NaN becomes 0; an infinity clamps to
// full scale.
int16_t VorbisFloatToPcm16(float x) {
    if (std::isnan(x)) return 0;
    const float scaled = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
    // The cast drops the fraction, so half a step away from zero is added first: 100.6 becomes
    // 101.1, then 101.
    return static_cast<int16_t>(scaled > 0.0f ? scaled + 0.5f : scaled - 0.5f);
}

namespace {

[[noreturn]] void CannotDecode() { throw std::runtime_error("Cannot decode custom music (Media Foundation)"); }

// The whole file as Ogg Vorbis: true with the samples when it is a Vorbis
// stream of 1 or 2 channels that gives at least one frame; false otherwise.
bool DecodeOggVorbis(FILE* file, size_t maxSamples, SoundSample& out) {
    // SndfileSource rewinds the file and does not close it, so the caller may already have read a
    // tag and can still try another decoder afterwards.
    SndfileSource source(file, SF_INFO{});
    if (!source.IsOpen()) return false;
    const SF_INFO& info = source.Info();
    const bool vorbis = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG &&
                        (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
    // False sends the callers on to DecodeWithSndfile, which opens the file again; a Vorbis file
    // of 6 channels thus ends in its "Unsupported custom music channels/rate".
    if (!vorbis || (info.channels != 1 && info.channels != 2) || info.samplerate <= 0) return false;
    // Filled locally, so `out` stays untouched whenever the result is false.
    SoundSample sample;
    source.ReadAll(sample.samples, VorbisFloatToPcm16, maxSamples);   // keeps what decoded before an error
    if (sample.samples.empty()) return false;
    sample.rate = static_cast<uint32_t>(info.samplerate);
    sample.channels = static_cast<uint32_t>(info.channels);
    out = std::move(sample);
    return true;
}

SoundSample DecodeWithSndfile(FILE* file, size_t maxSamples) {
    SndfileSource source(file, SF_INFO{});
    if (!source.IsOpen()) CannotDecode();
    const SF_INFO& info = source.Info();
    if ((info.channels != 1 && info.channels != 2) || info.samplerate <= 0)
        throw std::runtime_error("Unsupported custom music channels/rate");
    SoundSample sample;
    // Unlike the Vorbis path, a read error here rejects the whole file, even after some frames
    // have decoded.
    if (!source.ReadAll(sample.samples, FloatToPcm16, maxSamples)) CannotDecode();
    if (sample.samples.empty()) throw std::runtime_error("Empty custom music");
    sample.rate = static_cast<uint32_t>(info.samplerate);
    sample.channels = static_cast<uint32_t>(info.channels);
    return sample;
}

} // namespace

SoundSample DecodeWithSndfile(const char* path, size_t maxSamples) {
    OwnedFile file(OpenRegularFile(path));
    if (!file) CannotDecode();
    return DecodeWithSndfile(file.get(), maxSamples);
}

SoundSample LoadSoundFile(const char* path, size_t maxSamples) {
    OwnedFile file(OpenRegularGameFile(path));
    // The empty sample has rate 0, by which the sound bank's TableLoader recognises a file that
    // did not open.
    if (!file) return {};
    char tag[4];
    // The first four bytes choose the WAV reader, whatever the file's extension.
    if (std::fread(tag, 1, 4, file.get()) == 4 && std::memcmp(tag, "RIFF", 4) == 0)
        return ReadWavSound(file.get(), ResolveDataPath(path));
    SoundSample sample;
    if (DecodeOggVorbis(file.get(), maxSamples, sample)) return sample;
    return DecodeWithSndfile(file.get(), maxSamples);
}

SoundSample DecodeMusicFile(const char* path, size_t maxSamples) {
    OwnedFile file(OpenRegularFile(path));
    // A missing music file is an error, where LoadSoundFile returns silence.
    if (!file) CannotDecode();
    SoundSample sample;
    if (!DecodeOggVorbis(file.get(), maxSamples, sample)) sample = DecodeWithSndfile(file.get(), maxSamples);
    // A single non-zero sample is enough to pass. Both decoders refuse an empty result, so there
    // is at least one sample to test.
    if (std::all_of(sample.samples.begin(), sample.samples.end(), [](int16_t v) { return v == 0; }))
        throw std::runtime_error("Decoded music is silent");
    return sample;
}
