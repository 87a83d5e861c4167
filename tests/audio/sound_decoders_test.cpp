// Whole-file decoding: the WAV reader on files written here byte by byte, the
// two float rules, Ogg Vorbis and the libsndfile fallback on files written by
// libvorbisenc and libsndfile, and what does not open.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <limits>
#include <unistd.h>

#include "audio/error_text.h"
#include "audio/music_stream.h"
#include "audio/ogg_demux.h"
#include "audio/sound_decoders.h"
#include "audio/sound_file_writers.h"
#include "test_support.h"

namespace {

using namespace kstest;

// Reference conversion for the expected values: scales by 32767 and rounds halves away from zero,
// so 0.5 gives 16383.5 and then 16384. It does not clamp, so a value outside -1 to 1 would not fit
// the 16-bit result.
std::vector<int16_t> Pcm16(const std::vector<float>& values) {
    std::vector<int16_t> out;
    for (float v : values) out.push_back(static_cast<int16_t>(std::lround(v * 32767.0f)));
    return out;
}

// Root mean square of one channel of interleaved samples. It starts at the channel's index and
// steps by the channel count, so channel 1 of a stereo buffer reads samples 1, 3, 5 and so on.
// With no samples it returns 0 instead of dividing by zero. Tests of lossy formats compare this
// level, since single samples do not survive encoding.
double Rms(const std::vector<int16_t>& samples, int channels, int channel) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = channel; i < samples.size(); i += channels, ++n) sum += double(samples[i]) * samples[i];
    return n ? std::sqrt(sum / n) : 0.0;
}

// Gives each test a scratch folder of its own, so file names may repeat between tests.
class AudioDecoders : public ::testing::Test {
protected:
    // Returns the path as a string because the decoders take a C string; callers keep it in a
    // variable, or use it within the same expression, so that c_str() stays valid.
    std::string Write(const std::string& name, const std::string& bytes) {
        return dir_.write(name, bytes).string();
    }
    ScratchDir dir_;
};

// ---- The two float rules ----

TEST(AudioSampleRules, FloatToPcm16) {
    // This rule scales by 32768, rounds halves away from zero and then clamps. 3/65536 becomes 1.5
    // and gives 2; 1.0 becomes 32768 and is held at 32767, while -1.0 reaches -32768 exactly.
    // 0.999985 becomes about 32767.51, which rounds past the top and is clamped too. Infinities
    // and NaN give 0, not full scale.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        int expected;
    } cases[] = {{0.0f, 0},           {0.5f, 16384},       {-0.5f, -16384},   {1.0f, 32767},
                 {-1.0f, -32768},     {2.0f, 32767},       {-2.0f, -32768},   {std::nanf(""), 0},
                 {inf, 0},            {-inf, 0},           {1.0f / 65536, 1}, {-1.0f / 65536, -1},
                 {3.0f / 65536, 2},   {0.999985f, 32767}};
    for (const auto& c : cases) EXPECT_EQ(FloatToPcm16(c.x), c.expected) << c.x;
}

TEST(AudioSampleRules, VorbisSamples) {
    // Here the scale is 32767, so -1.0 gives -32767 and -32768 is never expected. Negative
    // infinity clamps to -32767 where the other rule gives 0; NaN is 0 in both. The last three
    // cases sit just either side of half a step: 0.49 rounds to 0, 0.51 to 1 and -0.51 to -1.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        int expected;
    } cases[] = {{0.5f, 16384},  {-1.0f, -32767}, {1.0f, 32767},       {0.0f, 0},  {-0.5f, -16384},
                 {2.0f, 32767},  {-inf, -32767},  {std::nanf(""), 0}, {1.0f / 32767 * 0.49f, 0},
                 {1.0f / 32767 * 0.51f, 1}, {-1.0f / 32767 * 0.51f, -1}};
    for (const auto& c : cases) EXPECT_EQ(VorbisFloatToPcm16(c.x), c.expected) << c.x;
}

// ---- The WAV reader ----

TEST_F(AudioDecoders, WavSamplesBecome16Bit) {
    // Each case gives the file's bytes and the samples they must become. 8-bit WAV data is
    // unsigned around 0x80, so 0xFF is 127 * 256 = 32512 and 0x00 is -128 * 256 = -32768. Float
    // data follows FloatToPcm16, so 2.0 clamps to 32767. The 20-bit case is stored in 24-bit
    // containers and decodes like plain 24-bit data, by its two top bytes.
    struct Case {
        const char* name;
        std::string file;
        std::vector<int16_t> expected;
        uint32_t channels;
    } cases[] = {
        {"float", SimpleWav(3, 1, 22050, 32, FloatBytes({1.0f, -1.0f, 0.5f, 2.0f})), {32767, -32768, 16384, 32767}, 1},
        {"8-bit", SimpleWav(1, 1, 22050, 8, std::string("\x80\xFF\x00", 3)), {0, 32512, -32768}, 1},
        {"16-bit", SimpleWav(1, 2, 22050, 16, Le16(0x1234) + Le16(0x8001)), {0x1234, -32767}, 2},
        // 0x563412 and 0x8000FF: the two top bytes, 0x5634 and 0x8000.
        {"24-bit", SimpleWav(1, 1, 22050, 24, std::string("\x12\x34\x56\xFF\x00\x80", 6)), {0x5634, -32768}, 1},
        // Truncated, not rounded: 0x7856FFFF keeps 0x7856, -1 stays -1.
        {"32-bit", SimpleWav(1, 1, 22050, 32, Le32(0x7856FFFF) + Le32(0xFFFFFFFF)), {0x7856, -1}, 1},
        {"extensible float", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 32, 32, 3)},
                                       {"data", FloatBytes({1.0f, -1.0f, 0.5f, 2.0f})}}),
         {32767, -32768, 16384, 32767}, 1},
        {"extensible 20-bit PCM", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 24, 20, 1)},
                                            {"data", std::string("\x12\x34\x56", 3)}}),
         {0x5634}, 1},
        // An odd-sized chunk before "fmt ": its pad byte is skipped.
        {"odd chunk first", RiffFile({{"junk", "abc"}, {"fmt ", FmtBody(1, 1, 22050, 2, 16)}, {"data", Le16(777)}}),
         {777}, 1},
        // A "fmt " of 18 bytes (extension size 0) and chunks after "data" that are never read.
        {"18-byte fmt", RiffFile({{"fmt ", FmtBody(1, 1, 8000, 2, 16) + Le16(0)}, {"data", Le16(5)}, {"LIST", "xyz"}}),
         {5}, 1},
    };
    for (const Case& c : cases) {
        const std::string path = Write(std::string(c.name) + ".wav", c.file);
        const SoundSample s = LoadSoundFile(path.c_str());
        // Comparing whole vectors checks the length too, so a pad byte or a later chunk read as
        // sound would show up as extra samples.
        EXPECT_EQ(s.samples, c.expected) << c.name;
        EXPECT_EQ(s.channels, c.channels) << c.name;
        // The 18-byte case is the only one written at 8000 Hz, which shows that the rate comes
        // from the file.
        EXPECT_EQ(s.rate, std::string(c.name) == "18-byte fmt" ? 8000u : 22050u) << c.name;
    }
}

TEST_F(AudioDecoders, ExtensibleFloatDecodesAsThePlainFloatFile) {
    // Three stereo frames. 1.5 lies outside the range on purpose, so the two headers must also
    // lead to the same clamping.
    const std::vector<float> values = {0.25f, -0.75f, 1.5f, -0.001f, 0.0f, 0.9999f};
    const SoundSample plain = LoadSoundFile(Write("plain.wav", SimpleWav(3, 2, 44100, 32, FloatBytes(values))).c_str());
    const SoundSample ext = LoadSoundFile(
        Write("ext.wav", RiffFile({{"fmt ", ExtensibleFmtBody(2, 44100, 32, 32, 3)}, {"data", FloatBytes(values)}}))
            .c_str());
    EXPECT_EQ(ext.samples, plain.samples);
    EXPECT_EQ(ext.rate, plain.rate);
    EXPECT_EQ(ext.channels, 2u);
}

TEST_F(AudioDecoders, BrokenWavFilesGiveTheirMessages) {
    // Four bytes: two 16-bit mono frames, or one stereo frame. Most cases keep this data valid so
    // that only the header fault can cause the error.
    const std::string sample16 = Le16(100) + Le16(200);
    // A third value in a chunk is the size written in its header in place of the real one, as in
    // "truncated-data", which declares 100 bytes and holds 4. A full extensible format body is 40
    // bytes with an extension size of 22, so cutting it to 38, declaring 21, or declaring 30 with
    // only 22 present are all truncation. "bad-alignment" declares 3 bytes a frame where two
    // 16-bit channels need 4, and "partial-frame" has 6 data bytes, one and a half stereo frames.
    struct Case {
        const char* name;
        std::string file;
        std::string message;   // "<path>" stands for the file's path
    } cases[] = {
        {"no-wave", RiffFile({{"fmt ", FmtBody(1, 1, 22050, 2, 16)}, {"data", sample16}}, "AVI "), "Not a WAV: <path>"},
        {"riff-only", "RIFF", "Not a WAV: <path>"},
        {"short-extensible", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 32, 32, 3).substr(0, 38)}, {"data", sample16}}),
         "Truncated extensible WAV format: <path>"},
        {"small-extension", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 32, 32, 3, true, 21)}, {"data", sample16}}),
         "Truncated extensible WAV format: <path>"},
        {"extension-past-chunk", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 32, 32, 3, true, 30)}, {"data", sample16}}),
         "Truncated extensible WAV format: <path>"},
        {"wrong-base", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 32, 32, 3, false)}, {"data", sample16}}),
         "Unsupported extensible WAV format: <path>"},
        {"float-24-valid", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 32, 24, 3)}, {"data", sample16}}),
         "Unsupported extensible WAV format: <path>"},
        {"adpcm-code", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 16, 16, 2)}, {"data", sample16}}),
         "Unsupported extensible WAV format: <path>"},
        {"valid-bits-0", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 16, 0, 1)}, {"data", sample16}}),
         "Unsupported extensible WAV format: <path>"},
        {"valid-above-bits", RiffFile({{"fmt ", ExtensibleFmtBody(1, 22050, 16, 17, 1)}, {"data", sample16}}),
         "Unsupported extensible WAV format: <path>"},
        {"bad-alignment", RiffFile({{"fmt ", FmtBody(1, 2, 22050, 3, 16)}, {"data", sample16}}),
         "Invalid WAV sample alignment: <path>"},
        {"partial-frame", SimpleWav(1, 2, 22050, 16, sample16 + "\x01\x02"), "Invalid WAV sample alignment: <path>"},
        {"chunk-over-64MiB", RiffFile({{"LIST", "abcd", 67108865}, {"fmt ", FmtBody(1, 1, 22050, 2, 16)}}),
         "Invalid WAV chunk"},
        // Exactly 64 MiB is allowed, and then found missing.
        {"chunk-of-64MiB", RiffFile({{"data", sample16, 67108864}}), "Truncated WAV"},
        {"truncated-data", RiffFile({{"fmt ", FmtBody(1, 1, 22050, 2, 16)}, {"data", sample16, 100}}), "Truncated WAV"},
        {"truncated-fmt", RiffFile({{"fmt ", FmtBody(1, 1, 22050, 2, 16).substr(0, 10), 16}}), "Truncated WAV"},
        {"three-channels", SimpleWav(1, 3, 22050, 16, sample16 + Le16(3)), "Unsupported WAV: <path>"},
        {"rate-0", SimpleWav(1, 1, 0, 16, sample16), "Unsupported WAV: <path>"},
        {"no-data", RiffFile({{"fmt ", FmtBody(1, 1, 22050, 2, 16)}}), "Unsupported WAV: <path>"},
        {"empty-data", SimpleWav(1, 1, 22050, 16, ""), "Unsupported WAV: <path>"},
        {"no-fmt", RiffFile({{"data", sample16}}), "Unsupported WAV: <path>"},
        {"short-fmt", RiffFile({{"fmt ", FmtBody(1, 1, 22050, 2, 16).substr(0, 14)}, {"data", sample16}}),
         "Unsupported WAV: <path>"},
        {"fmt-after-data", RiffFile({{"data", sample16}, {"fmt ", FmtBody(1, 1, 22050, 2, 16)}}), "Unsupported WAV: <path>"},
        {"12-bit", SimpleWav(1, 1, 22050, 12, sample16), "Unsupported WAV: <path>"},
        {"64-bit-float", SimpleWav(3, 1, 22050, 64, sample16 + sample16), "Unsupported WAV: <path>"},
        {"16-bit-float", SimpleWav(3, 1, 22050, 16, sample16), "Unsupported WAV: <path>"},
        {"mu-law", SimpleWav(7, 1, 8000, 8, "\x01\x02"), "Unsupported WAV: <path>"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(std::string(c.name) + ".wav", c.file);
        std::string expected = c.message;
        // 6 is the length of "<path>". The chunk and truncation messages carry no path and are
        // compared as they stand.
        if (const size_t at = expected.find("<path>"); at != std::string::npos) expected.replace(at, 6, path);
        EXPECT_EQ(ErrorOf([&] { LoadSoundFile(path.c_str()); }), expected) << c.name;
    }
}

// Sound paths are content paths: resolved, and matched ignoring letter case.
TEST_F(AudioDecoders, SoundPathsResolveLikeEveryContentPath) {
    Write("wavs/beep.wav", SimpleWav(1, 1, 11025, 16, Le16(42)));
    Write("wavs/broken.wav", "RIFF");
    // The names below are relative, so the scratch folder has to be the current directory while
    // they are resolved.
    ScopedCurrentDir here(dir_.path());
    // One name tests three things at once: backslashes, the gamedata prefix, and letter case that
    // differs from the file on disk.
    EXPECT_EQ(LoadSoundFile("gamedata\\WAVS\\Beep.WAV").samples, std::vector<int16_t>{42});
    // The message shows the resolved path with forward slashes, not the spelling that was passed
    // in.
    EXPECT_EQ(ErrorOf([] { LoadSoundFile("wavs\\broken.wav"); }), "Not a WAV: wavs/broken.wav");
}

// A missing file, a folder, a FIFO and a device are no sound and no music: the
// call returns at once instead of waiting for a writer or reading for ever.
TEST_F(AudioDecoders, OnlyRegularFilesOpen) {
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait for good.
    const std::string fifo = (dir_ / "pipe.ogg").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir_ / "folder.wav").string();
    std::filesystem::create_directory(folder);
    for (const std::string& path : {(dir_ / "missing.wav").string(), folder, fifo, std::string("/dev/zero")}) {
        // The calls run on another thread so that one that blocks can be noticed. The lambda holds
        // path by reference, which is valid because the future is finished before the loop moves
        // on.
        auto done = std::async(std::launch::async, [&] {
            const SoundSample s = LoadSoundFile(path.c_str());
            // LoadSoundFile answers a path it cannot open with an empty sample and no exception,
            // while DecodeMusicFile throws for the same path. Callers have to handle both forms.
            EXPECT_TRUE(s.samples.empty() && s.rate == 0 && s.channels == 0) << path;
            EXPECT_EQ(ErrorOf([&] { DecodeMusicFile(path.c_str()); }), "Cannot decode custom music (Media Foundation)")
                << path;
            EXPECT_EQ(OpenOggMusicStream(path.c_str()), nullptr) << path;
            EXPECT_TRUE(ExtractOggVorbisStream(path.c_str()).empty()) << path;
        });
        // Ten seconds is far more than four refused opens need, so running out of time means that
        // a call is stuck.
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << path << " blocked";
            // Free the calls stuck on the FIFO: each open meets a writer that
            // leaves at once, so that its read ends.
            for (int i = 0; i < 200 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
                // Without O_NONBLOCK this open would itself wait when no reader is there; with it
                // the open fails at once, hence the check of fd before closing.
                const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
            }
        }
        // Waits for the thread to end and rethrows anything that escaped the lambda, so that it
        // fails this test.
        done.get();
    }
}

// ---- Ogg Vorbis decoded whole ----

TEST_F(AudioDecoders, OggVorbisDecodesWholeAtTheToneLevels) {
    for (int channels : {1, 2}) {
        // One second of sound: 32000 frames at 32000 Hz, which makes 32000 samples in mono and
        // 64000 in stereo.
        const std::vector<float> tones = TestTones(channels, 32000, 32000);
        const std::string path =
            Write("tones" + std::to_string(channels) + ".ogg", JoinPages(EncodeVorbisPages(tones, channels, 32000)));
        const SoundSample s = LoadSoundFile(path.c_str());
        EXPECT_EQ(s.rate, 32000u);
        ASSERT_EQ(s.channels, static_cast<uint32_t>(channels));
        EXPECT_EQ(s.samples.size(), tones.size()) << "every frame, no more";
        // Vorbis is lossy, so the samples cannot be compared one by one. Each channel's level must
        // lie within 2 percent of its source instead, which catches a wrong scale or a lost
        // channel.
        const std::vector<int16_t> source = Pcm16(tones);
        for (int c = 0; c < channels; ++c)
            EXPECT_NEAR(Rms(s.samples, channels, c), Rms(source, channels, c), Rms(source, channels, c) * 0.02) << c;
        // Both entry points must give identical samples for an Ogg file, although the source
        // itself is only matched approximately.
        EXPECT_EQ(DecodeMusicFile(path.c_str()).samples, s.samples);
    }
}

// The whole-file decodes stop at their sample limit (lowered here) with the
// fallback's message; one sample under the limit is refused, the exact size passes.
TEST_F(AudioDecoders, WholeDecodesStopAtTheSampleLimit) {
    // 5000 stereo frames are 10000 samples. The limit counts samples over all channels, so 10000
    // passes and 9999 is refused.
    const std::vector<float> tones = TestTones(2, 22050, 5000);
    const std::string ogg = Write("limit.ogg", JoinPages(EncodeVorbisPages(tones, 2, 22050)));
    const std::string flac = Write("limit.flac", SndfileBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 22050, Pcm16(tones)));
    // The Ogg file and the FLAC file take different decoders, and each has to keep the limit by
    // itself.
    for (const std::string& path : {ogg, flac}) {
        EXPECT_EQ(LoadSoundFile(path.c_str(), 10000).samples.size(), 10000u) << path;
        EXPECT_EQ(DecodeMusicFile(path.c_str(), 10000).samples.size(), 10000u) << path;
        EXPECT_EQ(ErrorOf([&] { LoadSoundFile(path.c_str(), 9999); }), "Custom music too large or invalid PCM") << path;
        EXPECT_EQ(ErrorOf([&] { DecodeMusicFile(path.c_str(), 9999); }), "Custom music too large or invalid PCM") << path;
    }
}

// ---- The libsndfile fallback ----

TEST_F(AudioDecoders, FlacMp3AndWavMusicDecodeThroughTheFallback) {
    const std::vector<float> tones = TestTones(2, 44100, 44100);
    const std::vector<int16_t> pcm = Pcm16(tones);
    const std::string flac = Write("music.flac", SndfileBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, pcm));
    const SoundSample fromFlac = DecodeMusicFile(flac.c_str());
    // Exact equality also rules out any gain, dither or resampling on the way through the
    // fallback.
    EXPECT_EQ(fromFlac.samples, pcm) << "FLAC is lossless";
    EXPECT_EQ(fromFlac.rate, 44100u);
    EXPECT_EQ(fromFlac.channels, 2u);
    EXPECT_EQ(LoadSoundFile(flac.c_str()).samples, pcm);

    // A 16-bit sample fills the upper two of the three bytes, so reading back the top 16 bits
    // returns it unchanged.
    const std::string wav = Write("music.wav", SndfileBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, pcm));
    EXPECT_EQ(DecodeMusicFile(wav.c_str()).samples, pcm) << "16-bit samples survive 24-bit storage";

    const std::string mp3Bytes = SndfileBytes(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, pcm);
    // Stops here when no MP3 could be written, since the checks below would otherwise report a
    // decoder failure.
    ASSERT_FALSE(mp3Bytes.empty()) << "libsndfile writes MP3";
    const std::string mp3 = Write("music.mp3", mp3Bytes);
    const SoundSample fromMp3 = DecodeMusicFile(mp3.c_str());
    EXPECT_EQ(fromMp3.rate, 44100u);
    ASSERT_EQ(fromMp3.channels, 2u);
    // An MP3 encoder adds delay and padding, so the length is not exact. A frame holds 1152
    // samples per channel at this rate; dividing by 2 turns the stereo sample count into frames.
    EXPECT_NEAR(double(fromMp3.samples.size()) / 2, 44100.0, 2 * 1152.0) << "the length within two MP3 frames";
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(Rms(fromMp3.samples, 2, c), Rms(pcm, 2, c), Rms(pcm, 2, c) * 0.03) << c;
}

TEST_F(AudioDecoders, MusicThatCannotPlayGivesItsMessage) {
    const std::vector<int16_t> silence(2 * 4410, 0);
    // The samples are not zero, so this file can only be refused for its channel count and not for
    // being silent.
    const std::vector<int16_t> sixChannels(6 * 100, 1000);
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {"silent.flac", SndfileBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, silence), "Decoded music is silent"},
        {"silent.ogg", JoinPages(EncodeVorbisPages(std::vector<float>(4410, 0.0f), 1, 44100)), "Decoded music is silent"},
        {"empty.wav", SndfileBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, {}), "Empty custom music"},
        {"six.wav", SndfileBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, sixChannels),
         "Unsupported custom music channels/rate"},
        {"three.ogg", JoinPages(EncodeVorbisPages(TestTones(3, 44100, 4410), 3, 44100)),
         "Unsupported custom music channels/rate"},
        {"notes.txt", "These are not the songs you are looking for.\n", "Cannot decode custom music (Media Foundation)"},
        {"nothing.mp3", "", "Cannot decode custom music (Media Foundation)"},
        {"music.wma", std::string(4096, '\x30'), "Cannot decode custom music (Media Foundation)"},
    };
    // The order of the checks matters to the messages: a file with a valid header and no samples
    // is "Empty", one with only zero samples is "silent", and bytes that no decoder recognises get
    // the general message. The names carry their own extensions, so none is added here.
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.file);
        EXPECT_EQ(ErrorOf([&] { DecodeMusicFile(path.c_str()); }), c.message) << c.name;
    }
    // A sound file that is neither WAV nor decodable fails the same way.
    EXPECT_EQ(ErrorOf([&] { LoadSoundFile((dir_ / "notes.txt").c_str()); }),
              "Cannot decode custom music (Media Foundation)");
}

// An Ogg Vorbis file whose set-up header is damaged decodes neither whole nor
// streamed, and leaves nothing allocated behind (the sanitizer build checks
// that at exit): with the page's checksum wrong or made right, and behind a
// page of another stream that is itself broken (so that readers skip it).
TEST_F(AudioDecoders, DamagedVorbisHeadersDoNotDecode) {
    // One bit is flipped and the checksum is left as it was, so the page no longer matches it and
    // a reader has to look for the next page.
    std::string brokenVideoPage = OtherStreamPage(0x7777, true, 0);
    brokenVideoPage[40] ^= 0x04;
    const struct {
        bool checksummed;
        std::string before;
    } cases[] = {{false, ""}, {true, ""}, {false, brokenVideoPage}, {true, brokenVideoPage}};
    for (const auto& c : cases) {
        // Encoded afresh for every case, because the damage below is done in place.
        std::vector<std::string> pages = EncodeVorbisPages(TestTones(2, 22050, 8000), 2, 22050);
        std::string& headers = pages[1];   // comment and set-up headers
        // The set-up header comes last in this page, so overwriting the final 40 bytes damages it
        // and keeps the page's length and layout intact.
        for (size_t i = headers.size() - 40; i < headers.size(); ++i) headers[i] = '\xA5';
        // With the old checksum a reader can drop the page before parsing it. With a new one the
        // page is accepted, and the Vorbis header parser itself has to refuse the contents.
        if (c.checksummed) headers = WithChecksum(headers);
        const std::string path = Write("damaged.ogg", c.before + JoinPages(pages));
        const char* cannot = "Cannot decode custom music (Media Foundation)";
        const std::string label = std::to_string(c.checksummed) + (c.before.empty() ? "" : " behind a broken page");
        EXPECT_EQ(ErrorOf([&] { LoadSoundFile(path.c_str()); }), cannot) << label;
        EXPECT_EQ(ErrorOf([&] { DecodeMusicFile(path.c_str()); }), cannot) << label;
        // The fallback is also called directly, so that its own refusal is tested whatever the two
        // calls above tried first.
        EXPECT_EQ(ErrorOf([&] { DecodeWithSndfile(path.c_str()); }), cannot) << label;
        // rfind with position 0 can only match at the start, so a result of 0 means that the
        // message begins with this text. The number after the minus sign is left open, as the
        // cases may fail with different codes.
        EXPECT_EQ(ErrorOf([&] { OpenOggMusicStream(path.c_str()); })
                      .rfind("Cannot decode multiplexed Ogg Vorbis audio (code -", 0),
                  0u) << label;
    }
}

// The generated sound effects all load through the WAV reader.
TEST(AudioDecodersContent, EveryGeneratedEffectLoads) {
    const std::filesystem::path wavs = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "game" / "wavs";
    // The effects are generated and may be absent from a checkout, which is a skip and not a
    // failure.
    if (!std::filesystem::is_directory(wavs)) GTEST_SKIP() << "no generated content (run scripts/content)";
    int loaded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(wavs)) {
        if (entry.path().extension() != ".wav") continue;
        const SoundSample s = LoadSoundFile(entry.path().c_str());
        // A file that cannot be opened gives an empty sample without an exception, so returning
        // normally is not proof enough that it loaded.
        EXPECT_FALSE(IsEmptySoundSample(s)) << entry.path();
        loaded++;
    }
    // Without a minimum count, a folder with few or no WAV files would pass because the loop had
    // nothing to check.
    EXPECT_GE(loaded, 42);
}

} // namespace
