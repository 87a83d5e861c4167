/*
 * Reads a sound file whole into memory and measures how loud a stretch of one channel is.
 * WindowRms turns its times into frame numbers with FrameAt, then takes the root of the mean
 * square over them.
 */
#include "audio/wav_levels.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kstest {

WavFile ReadWavFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // Without a handle, sf_strerror gives the reason of the failed open.
    if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    WavFile wav;
    wav.frames = info.frames;
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    wav.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(std::max(info.channels, 0)));
    const sf_count_t read = sf_readf_short(file, wav.samples.data(), info.frames);
    sf_close(file);
    // Checked after the close, so that the throw leaves no open handle.
    if (read != info.frames) throw std::runtime_error(path + ": short read");
    return wav;
}

int64_t FrameAt(const WavFile& wav, double seconds) {
    const double frame = std::floor(seconds * wav.rate);
    // Written as a negation so that a time that is not a number also gives 0.
    if (!(frame > 0.0)) return 0;
    return frame >= static_cast<double>(wav.frames) ? wav.frames : static_cast<int64_t>(frame);
}

double WindowRms(const WavFile& wav, int channel, double from, double to) {
    if (wav.channels <= 0) return 0.0;
    const int c = std::min(channel, wav.channels - 1);
    const int64_t first = FrameAt(wav, from), last = FrameAt(wav, to);
    if (last <= first) return 0.0;
    double sum = 0.0;
    for (int64_t f = first; f < last; ++f) {
        const double v = wav.samples[static_cast<size_t>(f * wav.channels + c)];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(last - first));
}

} // namespace kstest
