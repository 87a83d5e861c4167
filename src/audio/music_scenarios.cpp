// --test-music-directory: the streamed music window against an independent
// decoder, a video file's soundtrack, and a folder of Ogg and MP3 tracks.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio_scenarios.h"
#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/mix_sources.h"
#include "audio/music.h"
#include "audio/music_stream.h"
#include "audio/sound_decoders.h"
#include "audio/vorbis_file_io.h"

namespace {

// Checks music streaming sample by sample against a second Vorbis decoder, then the audio of a
// video file, then a folder of tracks played through the mixer. The long-file passes move the
// stream's position by hand, refilling its window as they go, while the other tests seek or call
// the playback functions. Every failure throws out of the run. The fixtures are game data files,
// so changing them can fail a check with the code untouched.
constexpr const char* kLongOgg = "levels/vorrowstunt/custom/music/Liveset.ogg";
constexpr const char* kVideoOgg = "levels/quorrin/flyover.ogg";
constexpr const char* kMusicFolder = "music/io/trance/mallowen";
constexpr const char* kMissingFolder = "build/nonexistent-music-folder";
// 24 rounds of 1,024 are 24,576 frames, three times what a 32 KiB stereo window holds, so a pass
// has to cross several refills.
constexpr int kRounds = 24;
constexpr size_t kRoundFrames = 1024;
// Shorter than a round, so a pass from the tail meets the end of the file in its first round: 300
// frames, then 724 from the start.
constexpr int64_t kTailFrames = 300;

void Check(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

// A second decoder on the same file: plain reads, rewound by hand at the end.
class ReferenceDecoder {
public:
    explicit ReferenceDecoder(const char* path) {
        Check(ov_fopen(path, &vorbis_) == 0, "Cannot open Ogg reference");
        open_ = true;
    }
    ~ReferenceDecoder() {
        if (open_) ov_clear(&vorbis_);
    }
    // The decoder state belongs to one object; a copy would be cleared twice.
    ReferenceDecoder(const ReferenceDecoder&) = delete;
    ReferenceDecoder& operator=(const ReferenceDecoder&) = delete;

    bool Seek(int64_t frame) { return ov_pcm_seek(&vorbis_, frame) == 0; }
    void Read(int16_t* out, size_t frames, int channels) {
        bool rewound = false;
        while (frames > 0) {
            float** pcm = nullptr;
            int link = 0;
            // May return fewer frames than asked for, so the loop goes on until the request is
            // filled. 0 is the end of the stream and a negative value an error.
            const long got = ov_read_float(&vorbis_, &pcm, static_cast<int>(frames), &link);
            if (got > 0) {
                // The decoder gives one array per channel; the output is interleaved like the
                // stream's window.
                for (long i = 0; i < got; ++i)
                    for (int c = 0; c < channels; ++c) *out++ = VorbisFloatToPcm16(pcm[c][i]);
                frames -= static_cast<size_t>(got);
                rewound = false;
                continue;
            }
            // One rewind is allowed between successful reads. A second end straight after it means
            // the file yields nothing, and failing here avoids looping for ever.
            Check(got == 0 && !rewound && Seek(0), "Cannot loop reference");
            rewound = true;
        }
    }

private:
    OggVorbis_File vorbis_{};
    bool open_ = false;
};

std::unique_ptr<MusicStream> OpenFixtureStream(const char* path, const char* message) {
    std::unique_ptr<MusicStream> stream;
    try {
        stream = OpenOggMusicStream(path);
    } catch (const std::exception&) {
        stream.reset();
    }
    Check(stream != nullptr && !stream->window.samples.empty(), message);
    return stream;
}

// One pass: the window advanced as the mixer advances it, frame by frame,
// compared with the reference for 24 rounds of 1,024 frames.
void LongOggPass(bool fromTail) {
    std::unique_ptr<MusicStream> stream = OpenFixtureStream(kLongOgg, "Cannot open long Ogg fixture");
    MusicStream& s = *stream;
    const int channels = static_cast<int>(s.window.channels);
    Check(channels == 2 && s.window.rate == kAudioOutputRate, "Unsupported Ogg music channels/rate");
    ReferenceDecoder reference(kLongOgg);
    if (fromTail) {
        // Both decoders start at the same frame, so the comparison runs across the loop point,
        // where a dropped or repeated frame would shift every later sample.
        const int64_t start = GetOggStreamLength(s) - kTailFrames;
        Check(start > 0 && SeekOggMusicStream(s, start) && reference.Seek(start), "Cannot seek Ogg tail");
    }
    std::vector<int16_t> expected(kRoundFrames * channels);
    bool audible = false;
    for (int round = 0; round < kRounds; ++round) {
        reference.Read(expected.data(), kRoundFrames, channels);
        for (size_t n = 0; n < kRoundFrames; ++n) {
            // Refill before reading: the refill moves the window, so the index below has to come
            // from the position it leaves behind.
            if (s.position >= static_cast<double>(kMusicRefillPosition)) RefillMusicWindow(s);
            const size_t at = static_cast<size_t>(s.position) * channels;
            for (int c = 0; c < channels; ++c) {
                const int16_t v = s.window.samples[at + c];
                Check(v == expected[n * channels + c], "Stream dropped/repeated PCM across refill or loop");
                audible = audible || v != 0;
            }
            // A whole step is right only because the rate was checked to equal the output rate
            // above.
            s.position += 1.0;   // the mixer's step at the output rate
        }
    }
    // After all the refills the window must still have its fixed size. The factor 2 is the channel
    // count checked above.
    Check(audible && s.window.samples.size() == kMusicWindowFrames * 2, "Long music is silent or buffer is unbounded");
}

void TestVideoSoundtrack() {
    std::unique_ptr<MusicStream> stream = OpenFixtureStream(kVideoOgg, "Quorrin multiplexed Vorbis track not selected");
    MusicStream& s = *stream;
    const size_t channels = s.window.channels;
    const int64_t length = GetOggStreamLength(s);
    // At least 1,000 frames, so the 1,024 compared cross the end only once: 300 of the tail and
    // 724 from the start.
    Check(length > 999 && SeekOggMusicStream(s, length - kTailFrames), "Quorrin audio seek failed");
    // Window frames 1.. hold what the decoder gave from the seek on: 300 frames
    // of the tail, then the start again.
    const std::vector<int16_t> across(s.window.samples.begin() + channels,
                                      s.window.samples.begin() + (1 + kRoundFrames) * channels);
    Check(SeekOggMusicStream(s, 0), "Quorrin audio rewind failed");
    const size_t head = kRoundFrames - kTailFrames;
    const std::vector<int16_t> again(s.window.samples.begin() + channels, s.window.samples.begin() + (1 + head) * channels);
    // Skips the 300 tail frames, 600 samples in stereo, so both ranges begin at the first frame of
    // the file.
    Check(std::equal(again.begin(), again.end(), across.begin() + kTailFrames * channels),
          "Quorrin audio loop discontinuity");
    bool audible = false;
    for (int16_t v : s.window.samples) audible = audible || v != 0;
    Check(audible, "Quorrin audio is silent");
    std::unique_ptr<AudioSystem, void (*)(AudioSystem*)> audio(CreateAudioSystem(), DestroyAudioSystem);
    // Needs no check of its own, as it throws when the file cannot be played.
    PlayMusicFolder(audio.get(), kVideoOgg);
    std::printf("PASS Quorrin multiplexed Theora/Vorbis: audio selection, decoding, seek and exact loop\n");
}

// The music heard: a few buffers of the installed source at full volume.
bool MusicIsHeard(AudioSystem* audio) {
    audio->impl->musicVolume = 1.0f;
    int16_t pcm[kAudioBufferFrames * kAudioOutputChannels];
    bool heard = false;
    // Output lags the mix by one buffer, so four calls bring out three buffers mixed from the
    // installed source.
    for (int b = 0; b < 4; ++b) {
        MixAudioBuffer(audio, pcm);
        for (int16_t v : pcm) heard = heard || v != 0;
    }
    return heard;
}

void TestMusicFolder() {
    const std::vector<std::string> files = ListMusicFiles(kMusicFolder);
    Check(files.size() == 6, "Pellgrave music fixture changed");
    std::unique_ptr<AudioSystem, void (*)(AudioSystem*)> audio(CreateAudioSystem(), DestroyAudioSystem);
    for (const std::string& file : files) {
        // A single file draws nothing at random and has no other to fall through to, so each track
        // must decode by itself.
        PlayMusicFolder(audio.get(), file);
        // The path went through ResolveDataPath on the way in, so this equality also needs that
        // call to leave a listed path unchanged.
        Check(GetCurrentMusicPath(audio.get()) == file && MusicIsHeard(audio.get()), "Pellgrave music fixture changed");
    }
    PlayMusicFolder(audio.get(), kMusicFolder);
    const std::string chosen = GetCurrentMusicPath(audio.get());
    // The start is random and failing files are passed over, so any listed file is accepted.
    Check(std::find(files.begin(), files.end(), chosen) != files.end(), "Pellgrave music fixture changed");
    Check(ListMusicFiles(kMissingFolder).empty(), "Missing music path accepted");
    std::printf("PASS music directory: all six Ogg/MP3 tracks decoded, folder selection successful\n");
}

} // namespace

void TestLongOgg() {
    LongOggPass(false);
    // The second pass starts 300 frames before the end to cover the loop; the first covers refills
    // from the start.
    LongOggPass(true);
    std::printf("PASS long Ogg: bounded 32 KiB PCM window, exact refill and end-to-start continuity\n");
}

void TestMusic() {
    TestLongOgg();
    TestVideoSoundtrack();
    TestMusicFolder();
    std::fflush(stdout);
}
