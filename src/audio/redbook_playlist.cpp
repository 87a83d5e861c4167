// The CD-track playlist: the replacement files of a range of CD tracks played
// once each, in order, the next one started by the audio job when the last has
// played its length.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/audio_thread_check.h"
#include "audio/music.h"
#include "platform/random.h"

namespace {

// Starts one playlist entry, its length counted as the frames left.
void PlayRedbookEntry(AudioSystem* audio, const std::string& entry) {
    // Throws when the music cannot be started or has no length; TryRedbookEntry turns that into a
    // skipped track. Decoded samples are interleaved, so 88,200 samples in 2 channels count as
    // 44,100 frames; the divisor is at least 1 for music without channels.
    PlayMusicFolder(audio, entry);
    AudioSystemImpl& impl = *audio->impl;
    const double length = impl.musicStream ? static_cast<double>(GetOggStreamLength(*impl.musicStream))
                                           : static_cast<double>(impl.decodedMusic.samples.size() /
                                                                 std::max<uint32_t>(impl.decodedMusic.channels, 1));
    // A stream whose decoder cannot tell its length gives 0 and is refused here too.
    // AdvanceRedbookPlaylist takes 0 frames left as a finished track.
    if (length <= 0.0) throw std::runtime_error("Empty redbook track");
    impl.musicFramesLeft = length;
}

bool TryRedbookEntry(AudioSystem* audio, const std::string& entry) {
    try {
        PlayRedbookEntry(audio, entry);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[WARNING] Redbook track skipped: %s\n", e.what());
        std::fflush(stderr);
        return false;
    }
}

// Both callers store the list only once an entry plays, so a list that fails throughout is not
// kept.
void KeepPlaylist(AudioSystemImpl& impl, std::vector<std::string> list, int32_t index, bool loop) {
    impl.playlistPaths = std::move(list);
    impl.playlistIndex = index;
    impl.playlistLoop = loop ? 1 : 0;
}

} // namespace

std::string FindRedbookTrack(int index) {
    char stem[32];
    // Index 0 is track02 and index 5 is track07.
    std::snprintf(stem, sizeof stem, "redbook/track%02d", index + 2);
    std::error_code ec;
    for (const char* ext : kMusicExtensions) {
        const std::string path = std::string(stem) + ext;
        // The order of kMusicExtensions decides between several files for one track. With the
        // error code, a failed lookup counts as missing instead of throwing.
        if (std::filesystem::exists(path, ec)) return path;
    }
    return {};
}

bool PlayRedbookTracks(AudioSystem* audio, int first, int last, bool loop, bool shuffle) {
    CheckAudioCallThread("PlayRedbookTracks");
    // Comes before the range test, so a call with a bad range still stops the current music.
    StopMusic(audio);
    if (first < 0 || last < first || last >= kRedbookTrackCount) return false;
    std::vector<std::string> list;
    for (int i = first; i <= last; ++i)
        if (std::string path = FindRedbookTrack(i); !path.empty()) list.push_back(std::move(path));
    if (list.empty()) return false;
    const size_t n = list.size();
    // Shuffling picks only the starting entry and keeps the order: with 5 files and a random 13,
    // the tries run 3, 4, 0, 1, 2 until one plays.
    const size_t start = shuffle ? static_cast<size_t>(ks::gPresentationRandom.Next()) % n : 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t index = (start + k) % n;
        if (TryRedbookEntry(audio, list[index])) {
            KeepPlaylist(*audio->impl, std::move(list), static_cast<int32_t>(index), loop);
            return true;
        }
    }
    StopMusic(audio);
    return false;
}

void AdvanceRedbookPlaylist(AudioSystem* audio) {
    AudioSystemImpl& impl = *audio->impl;
    // While muted, the playlist keeps its place.
    if (impl.musicMuted || impl.musicFramesLeft != 0.0 || impl.playlistPaths.empty()) return;
    std::vector<std::string> list = std::move(impl.playlistPaths);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    impl.playlistPaths.clear();
    const bool loop = impl.playlistLoop != 0;
    const int32_t n = static_cast<int32_t>(list.size());
    int32_t index = impl.playlistIndex;
    // At most one try per entry, so a looping list of unplayable files ends. With 3 entries after
    // index 1 the tries are 2, 0, 1; the last is the track just played, which is how a single
    // track repeats.
    for (int32_t attempt = 0; attempt < n; ++attempt) {
        if (++index >= n) {
            if (!loop) {
                StopMusic(audio);
                return;
            }
            index = 0;
        }
        if (TryRedbookEntry(audio, list[static_cast<size_t>(index)])) {
            KeepPlaylist(impl, std::move(list), index, loop);
            return;
        }
    }
    StopMusic(audio);
}
