// The audio system as the shell drives it: created at start-up, mixed by the
// frame's job on the worker thread, destroyed at shutdown.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/sound_bank.h"

struct AudioSystem;
extern AudioSystem* gAudio;

// A system with nothing opened or loaded; voices, bank and music empty.
AudioSystem* CreateAudioSystem();
// Closes the output and frees everything; never throws.
void DestroyAudioSystem(AudioSystem* audio);
// Mixing goes on, but every sample written is 0 (scripted runs).
void SetAudioOutputSilent(AudioSystem* audio, bool silent);
// Picks what OpenAudioOutput opens: with KESTRUNE_AUDIO_CAPTURE=<name> (a plain
// file name: letters, digits, '_', '.', '-') the capture of build/<name>, which
// also turns silence off; otherwise the sound device in interactive runs and
// the null output in all others. A bad name throws "Invalid audio capture name: <name>".
void ChooseAudioOutput(AudioSystem* audio, bool interactive);
// Once only: loads the sound table and opens the chosen output. Without a sound
// device it prints "Cannot open audio output: <reason>; running without sound"
// and plays to the null output.
void OpenAudioOutput(AudioSystem* audio);
// The backdrop level's music in frontend mode (StartTrackMusic(1)); at start-up
// once the audio system exists and whenever the frontend is entered.
void StartFrontendMusic(AudioSystem* audio);
void StartTrackMusic(int restartFrontend);
void StopMusic(AudioSystem* audio);
// Moves the CD-track playlist on when its track has played out.
void AdvanceRedbookPlaylist(AudioSystem* audio);
// Store the volume clamped to 0..1.
void SetMusicVolume(AudioSystem* audio, float volume);
void SetEffectsVolume(AudioSystem* audio, float volume);
void SetMusicMuted(AudioSystem* audio, bool muted);
void ResetSoundEventLog();

// The race load and teardown: every voice of the audio system dropped, the
// per-voice keep marks cleared, and the sound table loaded again
// (LoadSoundTable) so that a level's override folders take effect (and leave
// with it).
void ClearAudioVoices(AudioSystem* audio);
void ClearVoiceKeepMarks(AudioSystem* audio);

// The frame's audio: sound events, then SubmitAudio, which advances the
// playlist and mixes and queues every output buffer the output has played. An
// output that fails while playing prints "Audio submission failed: <reason>;
// running without sound" once, and the null output takes over.
void UpdateSoundEvents();
void SubmitAudio(AudioSystem* audio);

// The job the frame loop hands to the worker: UpdateSoundEvents and SubmitAudio,
// timed by the section profiler "audio" (sections "voices" and "mixSubmit").
struct RunAudioJob {
    AudioSystem* audio;
    void operator()() const;
};

size_t GetStartedVoiceCount(AudioSystem* audio);
size_t GetMixedFrameCount(AudioSystem* audio);

// The self-test of sounds started inside the race behind the menus: they play
// at `scale` of their gain. Throws its message on a failure.
void TestBackdropSoundScale(float scale);
