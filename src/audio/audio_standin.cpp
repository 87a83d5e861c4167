// Stand-ins until the audio engine is built: a silent system that mixes nothing.
#include "audio/audio_services.h"

struct AudioSystem {};
AudioSystem* gAudio = nullptr;

AudioSystem* CreateAudioSystem() { return new AudioSystem(); }
void DestroyAudioSystem(AudioSystem* audio) { delete audio; }
void SetAudioOutputSilent(AudioSystem*, bool) {}
void OpenAudioOutput(AudioSystem*) {}
void StartFrontendMusic(AudioSystem*) {}
void StartTrackMusic(int) {}
void StopMusic(AudioSystem*) {}
void StopAllSounds() {}
void SetMusicVolume(AudioSystem*, float) {}
void SetEffectsVolume(AudioSystem*, float) {}
void SetMusicMuted(AudioSystem*, bool) {}
void ResetSoundEventLog() {}
void UpdateSoundEvents() {}
void SubmitAudio(AudioSystem*) {}
size_t GetStartedVoiceCount(AudioSystem*) { return 0; }
size_t GetMixedFrameCount(AudioSystem*) { return 0; }
int32_t PlaySound3D(int32_t, int32_t, const VECTOR3*, SOUND_SLOT**, int32_t, int32_t) { return -1; }


SOUND_SLOT* AllocSoundSlot(WORLD_OBJECT*) { return nullptr; }
int PlaySoundEvent(int, int, SOUND_SLOT*, int, int) { return 1; }
int PlayCarSoundEvent(int, int, int, SOUND_SLOT*, int, int) { return 1; }
void SetSoundSlotVolume(SOUND_SLOT*, int) {}
