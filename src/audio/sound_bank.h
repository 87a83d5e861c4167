// The sound bank of the audio system: every decoded sound the game can play,
// by sound id. LoadSoundTable fills the stock ids from the sound table (through
// the level's override folders); cars bring their own engine, horn and servo
// files, which get ids from 65,536 on and are kept for the system's lifetime,
// cached by the file found; the track editor drops its own sounds again.
//
// Voices point into bank entries, so an entry is replaced or erased only with
// no voice on it: LoadSoundTable drops every voice first, UnloadSound the
// voices of its entry. Main thread only, outside the audio job's window.
#pragma once
#include <cstdint>

struct AudioSystem;

constexpr uint32_t kFirstCustomSoundId = 65536;
constexpr uint32_t kUnknownSoundRate = 44100;

// Drops every voice, then decodes the stock files into their ids, replacing
// what they held: the ambients 400..456, the effects 0..41, the copies 128
// and 129, then each level ambient 200..247 whose file exists (the id is
// emptied when it does not). A stock file that does not open gives a silent
// entry; one that opens but does not decode throws the decoder's error.
void LoadSoundTable(AudioSystem* audio);

// A car's own sound file (engine, horn or servo path of its parameters) as a
// sound id: `defaultId` for a null or empty path; otherwise the id cached for
// the file the path finds (ResolveDataPath, then a case-insensitive match),
// or a new custom id holding the decoded file. A missing file still gets an
// id, silent. A file that does not decode prints "Custom car sound <path>:
// <error>; using default sound", takes no id and gives `defaultId`, then and
// on every later request for it.
int32_t LoadCustomCarSound(AudioSystem* audio, const char* path, int32_t defaultId);

// Removes a sound from the bank with its voices (at once, no fade) and its
// cache entries. Id 0 and unknown ids do nothing.
void UnloadSound(AudioSystem* audio, uint32_t soundId);

// The entry's sample rate; 44,100 for an unknown id or a rate of 0.
uint32_t GetSoundSampleRate(AudioSystem* audio, uint32_t soundId);
