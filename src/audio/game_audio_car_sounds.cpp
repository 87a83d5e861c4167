// The in-game audio checks of a car's own sounds: custom files in place of the
// stock engine, servo and horn, 48 kHz engine files, missing files, and the
// sounds a replay seek and a replay speed change leave playing.
#include <cstdio>

#include "audio/audio_services.h"
#include "audio/game_audio_stage.h"
#include "audio/mixer.h"

namespace ks_audio_checks {

namespace {

constexpr int32_t kSoundHorn = 15;
constexpr int32_t kSoundServo = 29;
constexpr int32_t kSoundPetrol = 24;

// A handle on a car sound of the test car; null when it did not play.
SOUND_SLOT* PlayOnCar(GameAudioStage& stage, int32_t sound, int32_t loop)
{
    SOUND_SLOT* slot = nullptr;
    if (PlayCarSoundEvent(sound, loop, &stage.body(), &slot, 22050, 127) != SOUND_PLAYED) return nullptr;
    return slot;
}

} // namespace

// The stage has already written the car's own file names into its extension record, so each of
// these stock sound numbers has to lead to a loaded file instead of the built-in clip.
void CheckCustomCarSounds(GameAudioStage& stage)
{
    for (const int32_t sound : {kSoundPetrol, kSoundServo, kSoundHorn}) {
        // The engine and servo are asked for as loops, the horn as a one-shot.
        SOUND_SLOT* slot = PlayOnCar(stage, sound, sound != kSoundHorn);
        Check(slot && VoiceOf(slot), "Custom sound failed");
        const SoundInstance& inst = *GetSoundInstance(slot);
        // Two numbers are kept for one sound: the instance holds the clip that really plays, in
        // the custom range, while the slot keeps the stock number that was asked for. Code that
        // picks a revs curve or recognises an engine needs the second to survive the replacement.
        Check(inst.soundId >= int32_t(kFirstCustomSoundId) && slot->soundType == sound,
              "Custom sound or engine identity lost");
        if (sound == kSoundPetrol) {
            SetEngineSoundRevs(slot, 1000);
            // At 1,000 revs the petrol curve gives 22,000 Hz, so the expected pitch is 22,000 /
            // 22,050, about 0.9977.
            Check(Near(VoicePitch(slot), 22000.0f / kEngineRate, 0.0001f), "Custom engine pitch curve lost");
        }
        FreeHandle(slot);
    }
}

void CheckReplacementEngines(GameAudioStage& stage)
{
    // Electric, petrol, tindrel and UFO: each revs curve is relative to the
    // recording, whatever rate the file was encoded at.
    struct Engine {
        int32_t sound;
        float hzAt1000;
    };
    static const Engine kEngines[] = {{22, 18000.0f}, {24, 22000.0f}, {6, 25000.0f}, {38, 25000.0f}};
    // The whole record is copied so that the later checks get the stage's own engine file back. If
    // a check throws before the restore below, the stage's destructor still puts back the record
    // it saved earlier.
    CAR_INFO_EXT saved = stage.ext();
    std::snprintf(stage.ext().sfxEngine, sizeof stage.ext().sfxEngine, "%s", "cars/zembo/glow.wav");
    for (const Engine& e : kEngines) {
        SOUND_SLOT* slot = PlayOnCar(stage, e.sound, 1);
        Check(slot && VoiceOf(slot), "Cannot create 48 kHz replacement engine");
        // Without a 48 kHz file the pitch check below would prove nothing, as a rate near 22,050
        // Hz could hide a dependence on it.
        Check(GetSoundSampleRate(gAudio, uint32_t(GetSoundInstance(slot)->soundId)) == 48000,
              "Replacement engine fixture is not 48 kHz");
        SetEngineSoundRevs(slot, 1000);
        // For sound 22 this expects 18,000 / 22,050, about 0.816. Dividing by the file's own rate
        // would give 18,000 / 48,000 = 0.375 and fail.
        Check(Near(VoicePitch(slot), e.hzAt1000 / kEngineRate, 0.0001f),
              "Replacement engine pitch depends on WAV encoding rate");
        FreeHandle(slot);
    }
    stage.ext() = saved;
    std::printf("PASS 48 kHz custom engines: electric, petrol, tindrel and UFO pitch curves\n");
}

void CheckMissingSounds()
{
    Check(LoadCustomCarSound(gAudio, "", 22) == 22, "NONE sound fallback failed");
    const char* absent = "tests/absent-car-sound.wav";
    const int32_t id = LoadCustomCarSound(gAudio, absent, 22);
    // Getting 22 back would mean the stock engine stood in for the absent file. Nothing is played
    // then, and the id test below reports it.
    const uint32_t voice = id == 22 ? 0 : PlaySoundVoice(gAudio, uint32_t(id), true, 0.0f, 1.0f);
    // A voice that did start is looping, so it is stopped before the check can throw.
    if (voice) StopVoice(gAudio, voice);
    Check(id >= int32_t(kFirstCustomSoundId) && voice == 0, "Missing sound was not silent");
    // The cache goes by path: asking again with another stock number, 24 instead of 22, must
    // return the same silent id.
    Check(LoadCustomCarSound(gAudio, absent, 24) == id, "Cached missing sound changed its silent clip");
}

void CheckReplaySeek(GameAudioStage& stage)
{
    SOUND_SLOT* motor = PlayOnCar(stage, kSoundPetrol, 1);
    Check(motor != nullptr, "Cannot create audio test motor");
    // The car's sound source: a slot the car keeps across seeks, following its body.
    SOUND_SLOT* source = AllocSoundSlot();
    Check(source != nullptr, "Cannot create replay audio source");
    source->flags |= SOUND_SLOT_HELD | SOUND_SLOT_KEEP;
    // The owner goes on both the slot and its instance, and the horn played after the seek takes
    // its body from the slot.
    source->owner = &stage.body();
    GetSoundInstance(source)->owner = &stage.body();
    SOUND_SLOT* horn = PlayOnCar(stage, kSoundHorn, 0);
    Check(horn != nullptr, "Cannot create replay event");
    // Voice ids are noted before the seek because the horn's instance may be gone afterwards,
    // while IsVoiceActive needs only the id.
    const uint32_t hornVoice = GetSoundInstance(horn)->voiceId;
    const uint32_t motorVoice = GetSoundInstance(motor)->voiceId;

    StopOneShotSounds();
    Check(GetSoundInstance(source) != nullptr, "Replay seeking freed the car sound source");
    Check(IsVoiceActive(gAudio, motorVoice) && GetSoundInstance(motor), "Replay seeking invalidated engine handle");
    Check(!IsVoiceActive(gAudio, hornVoice), "Replay seeking retained an old sound event");
    SOUND_SLOT* again = nullptr;
    const int32_t status = PlayCarSoundEvent(kSoundHorn, 0, source->owner, &again, 22050, 127);
    Check(status == SOUND_PLAYED && VoiceOf(again), "Replay seeking invalidated source handle");
    std::printf("PASS replay seek audio: engine loops and sources survive, old events stop\n");

    FreeHandle(again);
    // The keep mark comes off first, so the slot cannot carry it into its next use.
    source->flags &= ~SOUND_SLOT_KEEP;
    FreeHandle(source);
    FreeHandle(motor);
}

void CheckReplaySpeed(GameAudioStage& stage)
{
    SOUND_SLOT* motor = PlayOnCar(stage, kSoundPetrol, 1);
    Check(motor != nullptr, "Cannot create audio test motor");
    // Setting the frequency to the clip's own rate makes the base pitch 1, so the voice's pitch
    // equals the replay speed itself: 0.25 at quarter speed, -2 for double speed backwards.
    SetSoundFrequency(motor, int32_t(GetSoundSampleRate(gAudio, uint32_t(GetSoundInstance(motor)->soundId))));
    for (const float speed : {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, -2.0f}) {
        SetGlobalSoundPitchScale(speed);
        Check(Near(VoicePitch(motor), speed, 0.001f), "Replay speed did not change sound pitch/direction");
    }
    // The later checks compare pitches that assume a scale of 1.
    SetGlobalSoundPitchScale(1.0f);
    FreeHandle(motor);
}

} // namespace ks_audio_checks
