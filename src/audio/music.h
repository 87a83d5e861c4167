// Music: one source at a time, from a music file or folder, from the CD-track
// replacement files "redbook/trackNN" played as a timed playlist, or, for the
// level, from the folder its MUSIC line names. Ogg Vorbis is streamed from a
// small window; other formats are decoded whole. No music error reaches the
// player: failing files are reported on stderr and skipped, and when nothing
// can play the music is silent.
//
// Main thread only, outside the audio job's window; AdvanceRedbookPlaylist
// (audio_services.h) runs inside the job. StopMusic, StartTrackMusic,
// StartFrontendMusic and AdvanceRedbookPlaylist are declared with the audio
// system's services.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AudioSystem;
struct AudioSystemImpl;

// 2 while the music is switched on, 1 while it is switched off: written by
// ResumeTrackMusic, PauseTrackMusic and the options menu's music row.
extern int32_t gMusicState;

// The CD tracks: index i (0..13) names "redbook/track%02d" of i + 2, looked for
// with these extensions in this order.
constexpr int kRedbookTrackCount = 14;
extern const char* const kMusicExtensions[7];

// A folder: every regular file directly inside with a music extension (any
// letter case), sorted by path. An existing file: that file alone, whatever
// its extension. Anything else: empty.
std::vector<std::string> ListMusicFiles(const std::string& path);

// Plays the folder or file at the content path `path` as free-running music
// (frames left -1; the playlist emptied). Several files start at a random one
// (the presentation stream) and fall through failing ones, each printing
// "Music skipped: <file>: <error>". Throws "No playable music files: <path>"
// when nothing is listed and "No decodable music files: <path>" when every
// file failed; the previous source then stays installed.
void PlayMusicFolder(AudioSystem* audio, const std::string& path);

// The file PlayMusicFolder last started; empty after StopMusic.
std::string GetCurrentMusicPath(AudioSystem* audio);

// Plays the CD tracks first..last (indices 0..13) as a playlist; tracks without
// a file are left out; failing ones print "[WARNING] Redbook track skipped:
// <error>". False, with the music stopped, for a bad range or when nothing plays.
bool PlayRedbookTracks(AudioSystem* audio, int first, int last, bool loop, bool shuffle);

// The path "redbook/trackNN" of a track index with the first extension that
// exists; empty when none does.
std::string FindRedbookTrack(int index);

// The level's MUSIC text as a path under the game folder: a leading drive
// ("C:\") dropped and backslashes made slashes. Empty, with the reason in
// `refusal`, for a path that is absolute or climbs out with "..".
std::string LevelMusicPath(const char* music, std::string* refusal);

// The music on (0) or off while a split-screen race stands paused; 0x80004005
// without gAudio.
int32_t ResumeTrackMusic();
// The music off (0); 0x80004005 without gAudio.
int32_t PauseTrackMusic();

// Inside the mixer: the streamed music failed while playing. Prints "Music
// skipped: <file>: <error>" and stops the music; the mix goes on.
void DropFailedMusic(AudioSystemImpl& impl, const char* error);
