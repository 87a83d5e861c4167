// Streamed Ogg Vorbis music through libvorbisfile: the decoder reads the file
// (or the demultiplexed pages in memory) as the mixer asks for frames, and
// loops at the end of the first logical stream.
#include "audio/music_stream.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "audio/ogg_demux.h"
#include "audio/owned_file.h"
#include "audio/sound_decoders.h"
#include "audio/vorbis_file_io.h"
#include "platform/file_access.h"

struct MusicDecoder {
    OggVorbis_File vorbis{};   // reads through a FILE* that ov_clear closes
};

void MusicDecoderClose::operator()(MusicDecoder* decoder) const {
    ov_clear(&decoder->vorbis);
    delete decoder;
}

namespace {

using DecoderPtr = std::unique_ptr<MusicDecoder, MusicDecoderClose>;

// A decoder on `file`, which it owns from then on; on failure null with the
// library's error in `error`, and the file is closed.
DecoderPtr OpenDecoder(OwnedFile file, int& error) {
    auto* decoder = new MusicDecoder;
    error = ov_open_callbacks(file.get(), &decoder->vorbis, nullptr, 0, kVorbisOwnedFile);
    if (error != 0) {
        delete decoder;   // the library has already freed its state; the file closes with `file`
        return nullptr;
    }
    file.release();
    return DecoderPtr(decoder);
}

// Frames 1 to 8,191 from the decoder, frame 0 a copy of frame 1, position 1.
void FillWindow(MusicStream& stream) {
    SoundSample& window = stream.window;
    ReadOggFramesLooping(stream, window.samples.data() + window.channels, kMusicWindowFrames - 1);
    std::copy_n(window.samples.data() + window.channels, window.channels, window.samples.data());
    stream.position = 1.0;
}

// The MusicStream constructor: the decoder's first stream of 1 or 2 channels,
// the window filled from it.
std::unique_ptr<MusicStream> MakeStream(std::unique_ptr<MusicStream> stream) {
    const vorbis_info* info = ov_info(&stream->decoder->vorbis, 0);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0)
        throw std::runtime_error("Unsupported Ogg music channels/rate");
    SoundSample& window = stream->window;
    window.channels = static_cast<uint32_t>(info->channels);
    window.rate = static_cast<uint32_t>(info->rate);
    window.samples.assign(kMusicWindowFrames * window.channels, 0);
    FillWindow(*stream);
    return stream;
}

[[noreturn]] void CannotRead() { throw std::runtime_error("Cannot read/loop Ogg music stream"); }

} // namespace

std::unique_ptr<MusicStream> OpenOggMusicStream(const char* path) {
    auto stream = std::make_unique<MusicStream>();
    int error = 0;
    if (OwnedFile file{OpenRegularFile(path)}) stream->decoder = OpenDecoder(std::move(file), error);
    if (!stream->decoder) {
        stream->compressed = ExtractOggVorbisStream(path);
        if (stream->compressed.empty()) return nullptr;
        OwnedFile memory(fmemopen(stream->compressed.data(), stream->compressed.size(), "rb"));
        if (!memory) throw std::runtime_error("Cannot decode multiplexed Ogg Vorbis audio (code " + std::to_string(OV_EFAULT) + ")");
        stream->decoder = OpenDecoder(std::move(memory), error);
        if (!stream->decoder)
            throw std::runtime_error("Cannot decode multiplexed Ogg Vorbis audio (code " + std::to_string(error) + ")");
    }
    return MakeStream(std::move(stream));
}

void ReadOggFramesLooping(MusicStream& stream, int16_t* destination, size_t frames) {
    OggVorbis_File* vorbis = &stream.decoder->vorbis;
    const int channels = static_cast<int>(stream.window.channels);
    bool rewoundToNothing = false;   // the last rewind has given no frame yet
    while (frames > 0) {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(vorbis, &pcm, static_cast<int>(std::min<size_t>(frames, 4096)), &link);
        if (got > 0 && link == 0) {
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c) *destination++ = VorbisFloatToPcm16(pcm[c][i]);
            frames -= static_cast<size_t>(got);
            rewoundToNothing = false;
            continue;
        }
        if (got == OV_HOLE) continue;   // a gap in the pages: the decoder goes on after it
        // The end of the file, or of the first stream of a chained file.
        if (got < 0 || rewoundToNothing) CannotRead();
        if (ov_pcm_seek(vorbis, 0) != 0) CannotRead();
        rewoundToNothing = true;
    }
}

int64_t GetOggStreamLength(const MusicStream& stream) {
    const ogg_int64_t frames = ov_pcm_total(&stream.decoder->vorbis, 0);
    return frames > 0 ? frames : 0;
}

bool SeekOggMusicStream(MusicStream& stream, int64_t frame) {
    if (ov_pcm_seek(&stream.decoder->vorbis, frame) != 0) return false;
    FillWindow(stream);
    return true;
}
