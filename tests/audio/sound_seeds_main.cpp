// kestrune_sound_seeds FOLDER
// Writes the seed files of the decoder fuzz targets with the audio tests'
// writers: FOLDER/wav_reader_fuzz, FOLDER/ogg_demux_fuzz and
// FOLDER/sound_decode_fuzz (run on fuzz/seeds when the writers change).
#include <sndfile.h>

#include <cstdio>
#include <filesystem>

#include "audio/sound_file_writers.h"

using namespace kstest;

namespace {

std::vector<int16_t> Pcm16(const std::vector<float>& values) {
    std::vector<int16_t> out;
    // The cast cuts towards zero and needs values within -1 to 1; a tone at 0.5 gives 16383.
    for (float v : values) out.push_back(static_cast<int16_t>(v * 32767.0f));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrune_sound_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // Four samples in 8 bytes, two stereo frames: -200 is stored as 0xFF38, and 0x8000 reads back
    // as -32768, the lowest 16-bit value.
    const std::string sample16 = Le16(100) + Le16(static_cast<uint16_t>(-200)) + Le16(3000) + Le16(0x8000);

    const std::filesystem::path wav = root / "wav_reader_fuzz";
    WriteFile(wav / "pcm16-stereo.wav", SimpleWav(1, 2, 22050, 16, sample16));
    // The length is given because the literal holds a zero byte, at which the string would
    // otherwise end after two samples.
    WriteFile(wav / "pcm8.wav", SimpleWav(1, 1, 11025, 8, std::string("\x80\xFF\x00\x7F", 4)));
    WriteFile(wav / "pcm24.wav", SimpleWav(1, 1, 44100, 24, std::string("\x12\x34\x56\xFF\x00\x80", 6)));
    // The 16 bytes make two stereo frames of 32-bit samples, each sample joining two neighbouring
    // 16-bit values.
    WriteFile(wav / "pcm32.wav", SimpleWav(1, 2, 48000, 32, sample16 + sample16));
    // The last value, 2.0, lies beyond full scale.
    WriteFile(wav / "float.wav", SimpleWav(3, 1, 22050, 32, FloatBytes({1.0f, -1.0f, 0.5f, 2.0f})));
    WriteFile(wav / "extensible.wav",
              RiffFile({{"fmt ", ExtensibleFmtBody(2, 44100, 32, 32, 3)}, {"data", FloatBytes({0.25f, -0.5f})}}));
    // The 3-byte "junk" and 5-byte "LIST" bodies both need a pad byte, so a reader that ignores
    // padding loses its place before "fmt ". That body is 18 bytes long, with an extension size of
    // 0.
    WriteFile(wav / "odd-chunk.wav",
              RiffFile({{"junk", "abc"}, {"fmt ", FmtBody(1, 1, 22050, 2, 16) + Le16(0)}, {"data", sample16},
                        {"LIST", "INFOx"}}));
    WriteFile(wav / "libsndfile.wav", SndfileBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000,
                                                   Pcm16(TestTones(1, 8000, 400))));

    const std::vector<std::string> vorbis = EncodeVorbisPages(TestTones(2, 8000, 2000), 2, 8000);
    const std::string ogg = JoinPages(vorbis);
    // Both streams' beginning pages come first, as Ogg asks of grouped streams; after that their
    // pages alternate.
    std::string grouped = OtherStreamPage(0x7777, true, 0) + vorbis[0];
    // The loop index doubles as the other stream's page number, which goes on from its beginning
    // page 0.
    for (size_t i = 1; i < vorbis.size(); ++i) grouped += vorbis[i] + OtherStreamPage(0x7777, false, uint32_t(i));
    // Here the other stream already has a data page before the Vorbis stream begins.
    const std::string videoFirst = OtherStreamPage(0x7777, true, 0) + OtherStreamPage(0x7777, false, 1) + ogg;

    const std::filesystem::path demux = root / "ogg_demux_fuzz";
    WriteFile(demux / "vorbis.ogg", ogg);
    WriteFile(demux / "grouped.ogg", grouped);
    WriteFile(demux / "video-first.ogg", videoFirst);

    const std::filesystem::path decode = root / "sound_decode_fuzz";
    WriteFile(decode / "stereo.ogg", ogg);
    WriteFile(decode / "mono.ogg", JoinPages(EncodeVorbisPages(TestTones(1, 11025, 1500), 1, 11025)));
    WriteFile(decode / "video-first.ogg", videoFirst);
    WriteFile(decode / "sound.wav", SimpleWav(1, 1, 22050, 16, sample16));
    WriteFile(decode / "music.flac",
              SndfileBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8000, Pcm16(TestTones(2, 8000, 800))));
    WriteFile(decode / "music.mp3",
              SndfileBytes(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 8000, Pcm16(TestTones(1, 8000, 1200))));
    return 0;
}
