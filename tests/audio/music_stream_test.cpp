// Streamed Ogg Vorbis music on files written by libvorbisenc: the window and
// its refills against the whole-file decode, the loop, the demultiplexer and
// its messages, and the stream as heard through the capture output.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "audio/audio_fixture.h"
#include "audio/error_text.h"
#include "audio/music_stream.h"
#include "audio/ogg_demux.h"
#include "audio/sound_decoders.h"
#include "audio/sound_file_writers.h"
#include "audio/wav_levels.h"
#include "test_support.h"

namespace {

using namespace kstest;

class MusicStreams : public AudioTest {
protected:
    // An Ogg Vorbis file of the test tones; returns its path.
    std::string WriteOgg(const std::string& name, int channels, int rate, size_t frames) {
        return dir_.write(name, JoinPages(EncodeVorbisPages(TestTones(channels, rate, frames), channels, rate))).string();
    }
    // Frames [from, from + count) of the whole decode played in a loop.
    static std::vector<int16_t> Repeated(const SoundSample& whole, size_t from, size_t count) {
        const size_t frames = whole.samples.size() / whole.channels;
        std::vector<int16_t> out;
        for (size_t f = from; f < from + count; ++f)
            for (uint32_t c = 0; c < whole.channels; ++c) out.push_back(whole.samples[(f % frames) * whole.channels + c]);
        return out;
    }
    static std::vector<int16_t> WindowFrames(const MusicStream& s, size_t from, size_t count) {
        const auto begin = s.window.samples.begin() + static_cast<ptrdiff_t>(from * s.window.channels);
        return {begin, begin + static_cast<ptrdiff_t>(count * s.window.channels)};
    }
    ScratchDir dir_;
};

TEST_F(MusicStreams, WholeDecodeAndStreamLengthAgree) {
    const struct {
        int channels, rate;
        size_t frames;
    } cases[] = {{1, 44100, 44100}, {2, 44100, 100001}, {2, 22050, 3000}, {1, 11025, 777}};
    for (const auto& c : cases) {
        const std::string path = WriteOgg("length.ogg", c.channels, c.rate, c.frames);
        const SoundSample whole = DecodeMusicFile(path.c_str());
        const std::unique_ptr<MusicStream> stream = OpenOggMusicStream(path.c_str());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(whole.samples.size(), c.frames * c.channels) << c.frames;
        EXPECT_EQ(GetOggStreamLength(*stream), static_cast<int64_t>(c.frames)) << c.frames;
        EXPECT_EQ(stream->window.rate, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(stream->window.channels, static_cast<uint32_t>(c.channels));
        EXPECT_EQ(stream->window.samples.size(), kMusicWindowFrames * c.channels);
        EXPECT_TRUE(stream->compressed.empty()) << "the decoder reads the file itself";
        EXPECT_EQ(WindowFrames(*stream, 1, kMusicWindowFrames - 1), Repeated(whole, 0, kMusicWindowFrames - 1))
            << c.frames;
    }
}

TEST_F(MusicStreams, AShortStreamFillsItsWindowByLooping) {
    const std::string path = WriteOgg("short.ogg", 2, 44100, 3000);
    const SoundSample whole = DecodeMusicFile(path.c_str());
    const std::unique_ptr<MusicStream> stream = OpenOggMusicStream(path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->position, 1.0);
    EXPECT_EQ(WindowFrames(*stream, 0, 1), WindowFrames(*stream, 1, 1)) << "frame 0 is a copy of frame 1";
    EXPECT_EQ(WindowFrames(*stream, 1, kMusicWindowFrames - 1), Repeated(whole, 0, kMusicWindowFrames - 1));
}

// Refills of any size go on exactly where the last one stopped, through the
// loop as often as it comes.
TEST_F(MusicStreams, RefillsOfAnySizeRepeatTheWholeDecode) {
    const std::string path = WriteOgg("pieces.ogg", 2, 22050, 10007);
    const SoundSample whole = DecodeMusicFile(path.c_str());
    const std::unique_ptr<MusicStream> stream = OpenOggMusicStream(path.c_str());
    ASSERT_NE(stream, nullptr);
    std::vector<int16_t> read;
    size_t total = 0;
    for (size_t piece : {1, 7, 4095, 333, 10007, 8191, 2, 20000, 4096, 1024}) {
        std::vector<int16_t> got(piece * 2);
        ReadOggFramesLooping(*stream, got.data(), piece);
        read.insert(read.end(), got.begin(), got.end());
        total += piece;
    }
    EXPECT_EQ(read, Repeated(whole, kMusicWindowFrames - 1, total));
}

// What the mixer takes over many refills and loops is the whole decode again
// and again: nothing dropped or doubled at a refill or at the loop.
TEST_F(MusicStreams, TheMixerPlaysTheWholeDecodeRepeated) {
    const std::string path = WriteOgg("mixed.ogg", 2, 44100, 30011);
    const SoundSample whole = DecodeMusicFile(path.c_str());
    impl().musicStream = OpenOggMusicStream(path.c_str());
    ASSERT_NE(impl().musicStream, nullptr);
    impl().musicVolume = 1.0f;
    constexpr int kBuffers = 120;   // 122,880 frames: about 30 refills and four loops
    std::vector<int16_t> heard;
    for (int b = 0; b < kBuffers; ++b) {
        const std::vector<int16_t> pcm = Mix();
        if (b > 0) heard.insert(heard.end(), pcm.begin(), pcm.end());   // the limiter holds one buffer back
    }
    const std::vector<int16_t> expected = Repeated(whole, 0, (kBuffers - 1) * kAudioBufferFrames);
    ASSERT_EQ(heard.size(), expected.size());
    size_t firstDifference = 0;
    while (firstDifference < heard.size() && heard[firstDifference] == expected[firstDifference]) firstDifference++;
    EXPECT_EQ(firstDifference, heard.size()) << "first different frame " << firstDifference / 2;
}

// A stream with its headers but no audio cannot fill its window.
TEST_F(MusicStreams, AStreamWithoutAudioCannotLoop) {
    const std::vector<std::string> pages = EncodeVorbisPages(TestTones(1, 44100, 4410), 1, 44100);
    const std::string path = dir_.write("headers.ogg", pages[0] + pages[1]).string();
    EXPECT_EQ(ErrorOf([&] { OpenOggMusicStream(path.c_str()); }), "Cannot read/loop Ogg music stream");
}

TEST_F(MusicStreams, OtherChannelCountsAreRefused) {
    const std::string path = WriteOgg("three.ogg", 3, 44100, 4410);
    EXPECT_EQ(ErrorOf([&] { OpenOggMusicStream(path.c_str()); }), "Unsupported Ogg music channels/rate");
}

// Chained streams: the first one plays and loops; the second is never heard.
TEST_F(MusicStreams, AChainedFilePlaysItsFirstStream) {
    const std::string first = JoinPages(EncodeVorbisPages(TestTones(2, 44100, 5000), 2, 44100, 1));
    const std::string second = JoinPages(EncodeVorbisPages(TestTones(1, 22050, 9000), 1, 22050, 2));
    const std::string firstPath = dir_.write("first.ogg", first).string();
    const std::string chained = dir_.write("chained.ogg", first + second).string();
    const SoundSample whole = DecodeMusicFile(firstPath.c_str());
    const std::unique_ptr<MusicStream> stream = OpenOggMusicStream(chained.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(GetOggStreamLength(*stream), 5000);
    EXPECT_EQ(stream->window.channels, 2u);
    std::vector<int16_t> more(2 * 12000);
    ReadOggFramesLooping(*stream, more.data(), 12000);
    EXPECT_EQ(WindowFrames(*stream, 1, kMusicWindowFrames - 1), Repeated(whole, 0, kMusicWindowFrames - 1));
    EXPECT_EQ(more, Repeated(whole, kMusicWindowFrames - 1, 12000));
}

// ---- Ogg files with other streams ----

class MultiplexedOgg : public MusicStreams {
protected:
    static constexpr uint32_t kVideo = 0x7777;
    static constexpr int64_t kFrames = 60000;   // two audio pages
    MultiplexedOgg() : vorbis_(EncodeVorbisPages(TestTones(2, 44100, kFrames), 2, 44100)) {}
    // The grouped layout of a video file: both beginning pages first, then
    // the other pages interleaved.
    std::string Grouped() const {
        std::string out = OtherStreamPage(kVideo, true, 0) + vorbis_[0];
        uint32_t sequence = 1;
        for (size_t i = 1; i < vorbis_.size(); ++i) {
            out += vorbis_[i];
            if (i % 2 == 1) out += OtherStreamPage(kVideo, false, sequence++);
        }
        return out + OtherStreamPage(kVideo, false, sequence, true);
    }
    // A video page between the beginning pages: the decoder does not accept
    // the file as it is, and the pulled-out Vorbis pages play.
    std::string VideoFirst() const {
        return OtherStreamPage(kVideo, true, 0) + OtherStreamPage(kVideo, false, 1) + JoinPages(vorbis_);
    }
    std::vector<std::string> vorbis_;
};

TEST_F(MultiplexedOgg, OnlyTheVorbisPagesAreKeptAndTheyStream) {
    const std::string plain = dir_.write("plain.ogg", JoinPages(vorbis_)).string();
    const SoundSample whole = DecodeMusicFile(plain.c_str());
    for (const auto& [name, bytes, fromMemory] :
         {std::tuple{"grouped.ogg", Grouped(), false}, std::tuple{"video-first.ogg", VideoFirst(), true}}) {
        const std::string path = dir_.write(name, bytes).string();
        const std::vector<uint8_t> pages = ExtractOggVorbisStream(path.c_str());
        EXPECT_EQ(std::string(pages.begin(), pages.end()), JoinPages(vorbis_)) << name;
        const std::unique_ptr<MusicStream> stream = OpenOggMusicStream(path.c_str());
        ASSERT_NE(stream, nullptr) << name;
        EXPECT_EQ(!stream->compressed.empty(), fromMemory) << name;
        EXPECT_EQ(GetOggStreamLength(*stream), kFrames) << name;
        std::vector<int16_t> more(2 * 70000);
        ReadOggFramesLooping(*stream, more.data(), 70000);
        EXPECT_EQ(WindowFrames(*stream, 1, kMusicWindowFrames - 1), Repeated(whole, 0, kMusicWindowFrames - 1)) << name;
        EXPECT_TRUE(more == Repeated(whole, kMusicWindowFrames - 1, 70000)) << name;
    }
}

TEST_F(MultiplexedOgg, AnOggWithoutVorbisIsNoMusicStream) {
    const std::string video = OtherStreamPage(kVideo, true, 0) + OtherStreamPage(kVideo, false, 1) +
                              OtherStreamPage(kVideo, false, 2, true);
    const std::string wav = SimpleWav(1, 1, 22050, 16, Le16(1) + Le16(2));
    for (const auto& [name, bytes] : {std::pair{"video.ogg", video}, std::pair{"sound.wav", wav},
                                      std::pair{"empty.ogg", std::string()}, std::pair{"ogg.ogg", std::string("Ogg")}}) {
        const std::string path = dir_.write(name, bytes).string();
        EXPECT_TRUE(ExtractOggVorbisStream(path.c_str()).empty()) << name;
        EXPECT_EQ(OpenOggMusicStream(path.c_str()), nullptr) << name;
    }
}

TEST_F(MultiplexedOgg, BrokenPagesGiveTheirMessages) {
    const std::string head = OtherStreamPage(kVideo, true, 0);   // 27 + 1 segment + 42 bytes
    const std::string next = JoinPages(vorbis_);
    std::string badPattern = head + next, badVersion = head + next;
    badPattern[head.size() + 3] = 'X';
    badVersion[head.size() + 4] = 1;
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"partial-header", head + next.substr(0, 10), "Invalid multiplexed Ogg page header"},
        {"first-partial-header", head.substr(0, 20), "Invalid multiplexed Ogg page header"},
        {"capture-pattern", badPattern, "Invalid multiplexed Ogg page header"},
        {"version", badVersion, "Invalid multiplexed Ogg page header"},
        {"segment-table", head + next.substr(0, 27), "Truncated Ogg segment table"},
        {"payload", head.substr(0, head.size() - 1), "Truncated Ogg page payload"},
        {"vorbis-payload", VideoFirst().substr(0, VideoFirst().size() - 1), "Truncated Ogg page payload"},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.write(std::string(c.name) + ".ogg", c.bytes).string();
        EXPECT_EQ(ErrorOf([&] { ExtractOggVorbisStream(path.c_str()); }), c.message) << c.name;
    }
    // The music stream meets the same errors when it has to pull the pages out.
    const std::string cut = dir_.write("cut.ogg", VideoFirst().substr(0, VideoFirst().size() - 1)).string();
    EXPECT_EQ(ErrorOf([&] { OpenOggMusicStream(cut.c_str()); }), "Truncated Ogg page payload");
}

// The size limit (lowered here): the exact size passes, one byte less is refused.
TEST_F(MultiplexedOgg, TheCompressedSizeIsLimited) {
    const std::string path = dir_.write("limit.ogg", Grouped()).string();
    const size_t size = JoinPages(vorbis_).size();
    EXPECT_EQ(ExtractOggVorbisStream(path.c_str(), size).size(), size);
    EXPECT_EQ(ErrorOf([&] { ExtractOggVorbisStream(path.c_str(), size - 1); }),
              "Multiplexed Ogg audio exceeds compressed buffer limit");
}

// Vorbis pages that the decoder refuses: the library's error number is named.
TEST_F(MultiplexedOgg, UndecodablePagesNameTheDecoderError) {
    const std::string path =
        dir_.write("headless.ogg", OtherStreamPage(kVideo, true, 0) + OtherStreamPage(kVideo, false, 1) + vorbis_[0])
            .string();
    const std::string error = ErrorOf([&] { OpenOggMusicStream(path.c_str()); });
    EXPECT_TRUE(std::regex_match(error, std::regex(R"(Cannot decode multiplexed Ogg Vorbis audio \(code -\d+\))")))
        << error;
}

// ---- Heard ----

// Streamed music through the capture output at full music volume has the
// level of its whole decode.
TEST_F(MusicStreams, AStreamIsHeardAtTheLevelOfItsWholeDecode) {
    const std::string path = WriteOgg("heard.ogg", 2, 44100, 44100);
    const SoundSample whole = DecodeMusicFile(path.c_str());
    const std::string capture = (dir_ / "heard.wav").string();
    AudioSystem* system = CreateAudioSystem();
    SetAudioOutputDevice(system, CreateCaptureAudioOutput(capture));
    OpenAudioOutput(system);
    system->impl->musicStream = OpenOggMusicStream(path.c_str());
    ASSERT_NE(system->impl->musicStream, nullptr);
    system->impl->musicVolume = 1.0f;
    for (int frame = 0; frame < 150; ++frame) SubmitAudio(system);   // 2.5 s
    DestroyAudioSystem(system);
    const WavFile heard = ReadWavFile(capture);
    WavFile decoded;
    decoded.frames = static_cast<int64_t>(whole.samples.size() / 2);
    decoded.rate = 44100;
    decoded.channels = 2;
    decoded.samples = whole.samples;
    for (int c = 0; c < 2; ++c) {
        const double expected = WindowRms(decoded, c, 0.0, 1.0);
        EXPECT_NEAR(WindowRms(heard, c, 0.5, 1.5), expected, expected * 0.01) << c;
        EXPECT_NEAR(WindowRms(heard, c, 1.0, 2.0), expected, expected * 0.01) << c;
    }
}

} // namespace
