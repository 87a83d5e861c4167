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
void StopAllSounds();                  // every voice stopped, every sound slot freed
void SetMusicVolume(AudioSystem* audio, float volume);
void SetEffectsVolume(AudioSystem* audio, float volume);
void SetMusicMuted(AudioSystem* audio, bool muted);
void ResetSoundEventLog();

// The frame's audio job: sound events, then mixing and submission.
void UpdateSoundEvents();
void SubmitAudio(AudioSystem* audio);

size_t GetStartedVoiceCount(AudioSystem* audio);
size_t GetMixedFrameCount(AudioSystem* audio);

// Game sound events.
struct VECTOR3;
struct SOUND_SLOT;
// Plays a sound event at a world position (loop 0: once). With a slot output
// the caller holds the sound; negative when nothing was played.
int32_t PlaySound3D(int32_t sound, int32_t loop, const VECTOR3* position, SOUND_SLOT** slot, int32_t frequency,
                    int32_t volume);

// --- Game sound slots and events ---------------------------------------------------------
struct WORLD_OBJECT;
// A sound slot attached to an object; null when all are in use.
SOUND_SLOT* AllocSoundSlot(WORLD_OBJECT* object);
// Status: 0 played, 1 not played.
int PlaySoundEvent(int sound, int loop, SOUND_SLOT* slot, int frequency, int volume);
// As PlaySoundEvent with the car's custom sounds in place of the stock ones.
int PlayCarSoundEvent(int car, int sound, int loop, SOUND_SLOT* slot, int frequency, int volume);
void SetSoundSlotVolume(SOUND_SLOT* slot, int volume);
