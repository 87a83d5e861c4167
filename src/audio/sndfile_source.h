// libsndfile reading the bytes of an open file (sf_open_virtual), from offset
// 0: the decoders hand it files they have opened themselves, and memory
// through fmemopen.
#pragma once
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <vector>

class SndfileSource {
public:
    // `info` as sf_open_virtual takes it: format 0 lets libsndfile recognise
    // the file; SF_FORMAT_RAW with rate and channels reads headerless samples.
    SndfileSource(FILE* file, const SF_INFO& info);
    ~SndfileSource();
    SndfileSource(const SndfileSource&) = delete;
    SndfileSource& operator=(const SndfileSource&) = delete;

    bool IsOpen() const { return sndfile_ != nullptr; }
    const SF_INFO& Info() const { return info_; }
    SNDFILE* Handle() const { return sndfile_; }

    // Reads every remaining frame as float and appends each sample converted
    // by `convert` to `out`; throws "Custom music too large or invalid PCM"
    // when `out` would pass `maxSamples`. False when libsndfile reported an
    // error while reading.
    bool ReadAll(std::vector<int16_t>& out, int16_t (*convert)(float), size_t maxSamples);

private:
    SF_INFO info_;
    SNDFILE* sndfile_ = nullptr;
};
