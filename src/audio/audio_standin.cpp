// Stand-ins until the audio engine is built: a silent system that mixes nothing.
#include "audio/audio_services.h"

#include "platform/not_in_build.h"

struct AudioSystem {};
AudioSystem* gAudio = nullptr;

AudioSystem* CreateAudioSystem() { return new AudioSystem(); }
void DestroyAudioSystem(AudioSystem* audio) { delete audio; }
void SetAudioOutputSilent(AudioSystem*, bool) {}
void OpenAudioOutput(AudioSystem*) {}
void StartFrontendMusic(AudioSystem*) {}
void StartTrackMusic(int) {}
void StopMusic(AudioSystem*) {}
void SetMusicVolume(AudioSystem*, float) {}
void SetEffectsVolume(AudioSystem*, float) {}
void SetMusicMuted(AudioSystem*, bool) {}
void ClearAudioVoices(AudioSystem*) {}
void ClearVoiceKeepMarks(AudioSystem*) {}
void LoadSoundTable() {}
int32_t LoadCustomCarSound(const char*, int32_t defaultId) { return defaultId; }   // no sound bank yet
void UpdateSoundEvents() {}
void SubmitAudio(AudioSystem*) {}
size_t GetStartedVoiceCount(AudioSystem*) { return 0; }
size_t GetMixedFrameCount(AudioSystem*) { return 0; }
void TestBackdropSoundScale(float) { throw ks::NotInBuild("the audio engine"); }
