// Music: the CD-track replacement files redbook/track02..15.ogg, and the music
// and sound fixtures of the audio checks (a level's music folder, a video file
// with a soundtrack, a folder of Ogg and MP3 tracks, a float WAV car sound and
// an extensible WAV level sound).
#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>

#include <tbb/parallel_for.h>

#include "audio_file_writers.h"
#include "content_generator.h"
#include "music_synth.h"

namespace content {
namespace {

using music::kMusicRate;
using music::Piece;

// Track index i is the file track<i + 2>. Every piece has a key and a tempo of
// its own. 0 and 1 play behind the menus; 11 after a won cup, 12 after a lost one.
const Piece kRedbook[14] = {
    {0x5101, 45, false, 104, 16, 1},   // A major, laid back
    {0x5102, 50, false, 112, 16, 3},   // D major, ambient
    {0x5103, 43, true, 126, 16, 0},    // G minor
    {0x5104, 48, true, 138, 16, 2},    // C minor, broken beat
    {0x5105, 40, true, 132, 16, 0},    // E minor
    {0x5106, 46, false, 120, 16, 2},   // B flat major
    {0x5107, 41, false, 144, 16, 0},   // F major
    {0x5108, 51, true, 116, 16, 1},    // E flat minor
    {0x5109, 47, true, 150, 16, 0},    // B minor
    {0x510A, 44, false, 128, 16, 2},   // A flat major
    {0x510B, 49, true, 140, 16, 0},    // C sharp minor
    {0x510C, 48, false, 132, 12, 0},   // C major: the winners' podium
    {0x510D, 45, true, 92, 12, 3},     // A minor: the other podium
    {0x510E, 42, true, 160, 16, 2},    // F sharp minor
};

std::string OggOf(const Piece& piece, uint32_t serial) {
    return JoinPages(EncodeVorbisPages(music::RenderPiece(piece), 2, kMusicRate, serial, 0.25f));
}

std::vector<int16_t> Pcm16(const std::vector<float>& values) {
    std::vector<int16_t> out(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(values[i], -1.0f, 1.0f) * 32000.0f));
    return out;
}

void WriteString(Output& out, const std::string& rel, const std::string& bytes) {
    if (bytes.empty()) throw std::runtime_error("Cannot encode " + rel);
    out.Bytes(rel, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A short flyover film's file: a still Theora picture with its Vorbis
// soundtrack, the video stream first.
std::string VideoWithSoundtrack() {
    const Piece piece{0x6A01, 47, false, 96, 4, 3};
    const std::vector<float> sound = music::RenderPiece(piece);
    const std::vector<std::string> audio = EncodeVorbisPages(sound, 2, kMusicRate, 0x0A0D10, 0.2f);
    const double seconds = static_cast<double>(sound.size() / 2) / kMusicRate;
    const TheoraPages video = TheoraStillStream(0x0F11E0, 320, 240, 15, static_cast<int>(seconds * 15));
    std::string file = video.beginning + audio[0] + video.headers + audio[1];
    // The rest in step: a page of video after every few pages of sound.
    size_t v = 0;
    for (size_t a = 2; a < audio.size(); ++a) {
        file += audio[a];
        const size_t due = (a - 1) * video.frames.size() / (audio.size() - 2);
        while (v < due && v < video.frames.size()) file += video.frames[v++];
    }
    while (v < video.frames.size()) file += video.frames[v++];
    return file;
}

// A glow-plug model engine at speed: a rough, fast buzz, as 32-bit floats.
std::vector<float> GlowEngine(size_t frames, int rate) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = 212.0 + 6.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
        double v = 0.0;
        for (int k = 1; k <= 12; ++k) v += std::sin(2.0 * std::numbers::pi * f * k * t + 0.9 * k) / (k * 0.8 + 0.2);
        const double rasp = (HashUnit(0x610E, static_cast<uint32_t>(i)) - 0.5) * 0.35;
        out[i] = static_cast<float>((0.16 * v + rasp) * (0.85 + 0.15 * std::sin(2.0 * std::numbers::pi * f / 2 * t)));
    }
    return out;
}

// Steady storm rain: smoothed noise in both ears with drops landing at random.
std::vector<int16_t> StormRain(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    double low[2] = {0, 0};
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double white = HashUnit(0x7A11, static_cast<uint32_t>(i), static_cast<uint32_t>(c)) * 2.0 - 1.0;
            low[c] += (white - low[c]) * 0.35;
            double v = 0.55 * low[c] + 0.12 * white;
            const uint32_t drop = Hash(0x7A12, static_cast<uint32_t>(i / 300), static_cast<uint32_t>(c));
            if (drop % 5 == 0) {
                const double age = static_cast<double>(i % 300) / 48000.0;
                v += 0.5 * std::exp(-age / 0.002) * std::sin(2.0 * std::numbers::pi * (2500 + drop % 2000) * age);
            }
            out[i * 2 + c] = static_cast<int16_t>(std::lrint(std::clamp(v, -1.0, 1.0) * 20000.0));
        }
    }
    // The recording's first frames, which the extensible WAV check knows.
    out[0] = 3072, out[1] = 3072, out[2] = 4352;
    return out;
}

} // namespace

void GenerateMusic(Output& out) {
    std::array<std::string, 14> tracks;
    tbb::parallel_for(0, 14, [&](int i) { tracks[i] = OggOf(kRedbook[i], 0x4B5E0000u + static_cast<uint32_t>(i)); });
    for (int i = 0; i < 14; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "redbook/track%02d.ogg", i + 2);
        WriteString(out, name, tracks[i]);
    }

    // Vorrow Stunt Bowl brings its own live set (its MUSIC line names the folder).
    WriteString(out, "levels/vorrowstunt/custom/music/Liveset.ogg", OggOf({0x7101, 52, true, 124, 12, 0}, 0x4C1E5E7));
    // The Wrenhood courtyard backdrops play their own tune in the menus.
    WriteString(out, "levels/track_24/custom/music/Courtyard.ogg", OggOf({0x7102, 45, true, 92, 8, 1}, 0x4C1E5E8));
    WriteString(out, "levels/track_25/custom/music/Courtyard.ogg", OggOf({0x7103, 48, false, 100, 8, 3}, 0x4C1E5E9));
    WriteString(out, "levels/quorrin/flyover.ogg", VideoWithSoundtrack());

    // An album folder of Ogg and MP3 tracks.
    const struct {
        const char* name;
        Piece piece;
    } album[6] = {
        {"01 Lanterns over Mallowen.ogg", {0x8101, 45, true, 138, 4, 0}},
        {"02 Tidewater.mp3", {0x8102, 50, false, 140, 4, 2}},
        {"03 Glasshouse Run.ogg", {0x8103, 43, true, 142, 4, 0}},
        {"04 Night Ferry.mp3", {0x8104, 48, false, 136, 4, 1}},
        {"05 Copper Hills.ogg", {0x8105, 46, true, 140, 4, 2}},
        {"06 Last Light.mp3", {0x8106, 41, false, 134, 4, 0}},
    };
    for (const auto& track : album) {
        const std::string rel = std::string("music/io/trance/mallowen/") + track.name;
        const std::string ext = rel.substr(rel.size() - 4);
        const std::vector<float> sound = music::RenderPiece(track.piece);
        WriteString(out, rel, ext == ".ogg" ? JoinPages(EncodeVorbisPages(sound, 2, kMusicRate, track.piece.seed, 0.2f))
                                            : SndfileBytes(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, kMusicRate, Pcm16(sound)));
    }

    WriteString(out, "cars/zembo/glow.wav", FloatWav(GlowEngine(372800, 48000), 1, 48000));
    WriteString(out, "levels/tharrowby/custom/strmrain.wav", ExtensiblePcmWav(StormRain(658132 / 2), 2, 48000));
}

} // namespace content
