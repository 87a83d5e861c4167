// Music files and folders: listing, starting one as the music source (a stream
// for Ogg Vorbis, a whole decode for the rest), and stopping.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/audio_thread_check.h"
#include "audio/music.h"
#include "audio/sound_decoders.h"
#include "platform/data_paths.h"
#include "platform/random.h"

namespace fs = std::filesystem;

// Turns a content path into the one installed music source, and clears that source again. A path
// is resolved and listed, then files are tried in turn until one opens, either as an Ogg stream or
// as a whole decoded sample; installing one kind empties the other. Stopping on request and
// dropping a failed stream share the same reset. The array order matters, since CD tracks are
// looked up in it.
const char* const kMusicExtensions[7] = {".ogg", ".mp3", ".flac", ".wav", ".wma", ".m4a", ".aac"};

namespace {

bool HasMusicExtension(const fs::path& file) {
    const std::string ext = LowerAscii(file.extension().string());
    return std::find(std::begin(kMusicExtensions), std::end(kMusicExtensions), ext) != std::end(kMusicExtensions);
}

// An emptied playlist leaves nothing to advance to, and 0 frames left means stopped, unlike the -1
// of free-running music.
void StopMusicState(AudioSystemImpl& impl) {
    impl.playlistPaths.clear();
    impl.musicStream.reset();
    impl.decodedMusic = SoundSample{};
    impl.decodedMusicPosition = 0.0;
    impl.musicFramesLeft = 0.0;
    impl.currentMusicPath.clear();
}

// One file as the music source; throws what its decoder throws.
void StartMusicFile(AudioSystemImpl& impl, const std::string& file) {
    // A null stream sends the file to the whole decode below, while an exception leaves this
    // function before the installed source is touched.
    if (std::unique_ptr<MusicStream> stream = OpenOggMusicStream(file.c_str())) {
        std::printf("Music streaming: %s (%u Hz, %u channels, %zu PCM bytes)\n", file.c_str(), stream->window.rate,
                    stream->window.channels, stream->window.samples.size() * sizeof(int16_t));
        impl.musicStream = std::move(stream);
        impl.decodedMusic = SoundSample{};
    } else {
        // Decoded into a local first, so a file that fails leaves the previous source playing.
        SoundSample decoded = DecodeMusicFile(file.c_str());
        std::printf("Music decoded: %s (%u Hz, %u channels)\n", file.c_str(), decoded.rate, decoded.channels);
        impl.musicStream.reset();
        impl.decodedMusic = std::move(decoded);
    }
    impl.decodedMusicPosition = 0.0;
    impl.currentMusicPath = file;
}

} // namespace

std::vector<std::string> ListMusicFiles(const std::string& path) {
    std::vector<std::string> files;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        // The error_code forms end the loop on a failure instead of throwing. An entry whose type
        // cannot be read is skipped, as increment resets ec before it is tested again.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && HasMusicExtension(it->path())) files.push_back(it->path().string());
        }
        // Directory order is unspecified; sorting makes a given random draw pick the same file.
        std::sort(files.begin(), files.end());
    } else if (fs::exists(path, ec)) {
        files.push_back(path);
    }
    return files;
}

void PlayMusicFolder(AudioSystem* audio, const std::string& path) {
    CheckAudioCallThread("PlayMusicFolder");
    AudioSystemImpl& impl = *audio->impl;
    impl.playlistPaths.clear();
    // Set before the listing can throw, so after a failure the old source stays but counts as
    // free-running.
    impl.musicFramesLeft = -1.0;
    const std::string resolved = ResolveDataPath(path.c_str());
    const std::vector<std::string> files = ListMusicFiles(resolved);
    if (files.empty()) throw std::runtime_error("No playable music files: " + resolved);
    const size_t n = files.size();
    // The folder's first track is a presentation draw; a single file draws nothing.
    const size_t start = n >= 2 ? static_cast<size_t>(ks::gPresentationRandom.Next()) % n : 0;
    for (size_t k = 0; k < n; ++k) {
        // Wraps round so every file gets one try: six files from start 4 go 4, 5, 0, 1, 2, 3.
        const std::string& file = files[(start + k) % n];
        try {
            StartMusicFile(impl, file);
            std::fflush(stdout);
            return;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Music skipped: %s: %s\n", file.c_str(), e.what());
            std::fflush(stderr);
        }
    }
    throw std::runtime_error("No decodable music files: " + resolved);
}

std::string GetCurrentMusicPath(AudioSystem* audio) {
    CheckAudioCallThread("GetCurrentMusicPath");
    return audio->impl->currentMusicPath;
}

void StopMusic(AudioSystem* audio) {
    CheckAudioCallThread("StopMusic");
    StopMusicState(*audio->impl);
}

void DropFailedMusic(AudioSystemImpl& impl, const char* error) {
    // Printed first, because the reset clears the path.
    std::fprintf(stderr, "Music skipped: %s: %s\n", impl.currentMusicPath.c_str(), error);
    std::fflush(stderr);
    StopMusicState(impl);
}
