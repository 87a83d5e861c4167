// The audio system as the shell drives it: created at start-up, mixed by the
// frame's job on the worker thread, destroyed at shutdown.
#pragma once
#include <cstddef>
#include <cstdint>

struct AudioSystem;
extern AudioSystem* gAudio;

AudioSystem* CreateAudioSystem();
void DestroyAudioSystem(AudioSystem* audio);
void SetAudioOutputSilent(AudioSystem* audio, bool silent);
void OpenAudioOutput(AudioSystem* audio);
void StartFrontendMusic(AudioSystem* audio);
void StartTrackMusic(int restartFrontend);
void StopMusic(AudioSystem* audio);
void SetMusicVolume(AudioSystem* audio, float volume);
void SetEffectsVolume(AudioSystem* audio, float volume);
void SetMusicMuted(AudioSystem* audio, bool muted);
void ResetSoundEventLog();
// A car's custom sound file (a path of its parameters) as a sound id; the
// default id when the path is empty or the file does not load.
int32_t LoadCustomCarSound(const char* path, int32_t defaultId);

// The race load and teardown: every voice of the audio system dropped, the
// per-voice keep marks cleared, and the sound table loaded again so that a
// level's override folders take effect (and leave with it).
void ClearAudioVoices(AudioSystem* audio);
void ClearVoiceKeepMarks(AudioSystem* audio);
void LoadSoundTable();

// The frame's audio job: sound events, then mixing and submission.
void UpdateSoundEvents();
void SubmitAudio(AudioSystem* audio);

size_t GetStartedVoiceCount(AudioSystem* audio);
size_t GetMixedFrameCount(AudioSystem* audio);

// The self-test of sounds started inside the race behind the menus: they play
// at `scale` of their gain. Throws its message on a failure.
void TestBackdropSoundScale(float scale);
