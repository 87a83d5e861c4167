// The music the game picks by itself: the frontend's and the level's CD tracks,
// a level's own music folder, the podium tracks, and the switches that pause
// and resume it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/music.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "level/level_info.h"
#include "race/race_services.h"
#include "race/session_state.h"

// StartTrackMusic stops what is playing and tries one source after another until one reports that
// it plays: podium track, CD tracks or the level's own music. Pausing and resuming only switch the
// mixer's mute flag and record the state here, 1 for paused and 2 for playing, so the chosen music
// stays loaded. Without an audio system nothing is started and the switches return kFailed.
int32_t gMusicState = 2;

namespace {

constexpr int32_t kFailed = static_cast<int32_t>(0x80004005u);
constexpr int kPodiumWonTrack = 11;    // placings 1..3
constexpr int kPodiumLostTrack = 12;
constexpr int32_t kFirstCustomLevel = 21;

void WarnFallback(const std::string& text) {
    std::fprintf(stderr, "[WARNING] Track music fallback: %s\n", text.c_str());
    std::fflush(stderr);
}

// The level's MUSIC folder or file, when it names one that exists.
bool PlayLevelMusic(AudioSystem* audio, const char* music) {
    std::string refusal;
    const std::string path = LevelMusicPath(music, &refusal);
    if (path.empty()) {
        if (!refusal.empty()) WarnFallback(refusal);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    // An exception from the player becomes a warning and false, so StartTrackMusic can still fall
    // back to the CD tracks.
    try {
        PlayMusicFolder(audio, path);
        return true;
    } catch (const std::exception& e) {
        WarnFallback(e.what());
        return false;
    }
}

} // namespace

// Strips a drive prefix and turns backslashes into slashes before the path is split, so that ".."
// is seen as an element of its own. "C:\levels\desert\music" becomes "levels/desert/music". Null
// or empty text returns empty without setting a refusal, which keeps PlayLevelMusic quiet for
// levels that name no music.
std::string LevelMusicPath(const char* music, std::string* refusal) {
    std::string text = music ? music : "";
    if (text.size() > 3 && text[1] == ':') text.erase(0, 3);
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.empty()) return {};
    // Level text names a place in the game folder, never one outside it.
    const std::filesystem::path path(text);
    // Whole elements are compared: "a..b" passes, while "a/../b" is refused even though it ends up
    // inside.
    bool climbs = false;
    for (const auto& element : path) climbs = climbs || element == "..";
    if (path.is_absolute() || climbs) {
        if (refusal) *refusal = "MUSIC path outside the game folder: " + std::string(music);
        return {};
    }
    return text;
}

void StartTrackMusic(int frontend) {
    AudioSystem* audio = gAudio;
    if (!audio) return;
    StopMusic(audio);
    bool playing = false;
    if (frontend && gPodiumPending) {
        const int track = gChampionshipPlacing <= 3 ? kPodiumWonTrack : kPodiumLostTrack;
        playing = PlayRedbookTracks(audio, track, track, false, false);
    } else {
        const int first = gLevelInfo.REDBOOK[0], last = gLevelInfo.REDBOOK[1];
        // Stock levels try the CD tracks first, others their MUSIC entry first.
        const bool stockLevel = frontend ? gFrontendLevelName == "frontend" : gSession.levelIndex < kFirstCustomLevel;
        if (stockLevel) playing = PlayRedbookTracks(audio, first, last, true, true);
        if (!playing && gLevelInfo.MUSIC[0] != '\0') playing = PlayLevelMusic(audio, gLevelInfo.MUSIC);
        if (!playing) playing = PlayRedbookTracks(audio, first, last, true, true);
    }
    if (!playing) StopMusic(audio);
    // Music is started even when switched off in the settings, only muted.
    audio->impl->musicMuted = gPlayerSettings.music_enabled == 0 ? 1 : 0;
}

void StartFrontendMusic(AudioSystem*) { StartTrackMusic(1); }

int32_t ResumeTrackMusic() {
    if (!gAudio) return kFailed;
    // A split race that is still paused stays muted, with the state left at 1.
    const bool pausedSplitRace = gSplitRaceActive && gSession.paused;
    gAudio->impl->musicMuted = pausedSplitRace ? 1 : 0;
    gMusicState = pausedSplitRace ? 1 : 2;
    return 0;
}

int32_t PauseTrackMusic() {
    if (!gAudio) return kFailed;
    gAudio->impl->musicMuted = 1;
    gMusicState = 1;
    return 0;
}
