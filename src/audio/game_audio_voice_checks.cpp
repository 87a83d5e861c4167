// The in-game audio checks of voices: four split-screen listeners far apart,
// the engines' revs curves and their voices in the mixer (effect bursts,
// pause), and handles whose one-shot has finished.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/game_audio_stage.h"
#include "audio/mixer.h"
#include "audio/sound_sample.h"
#include "race/race_services.h"
#include "race/session_state.h"

namespace ks_audio_checks {

namespace {

// CheckSplitScreenAudio plays this at each car, and CheckMotors has the same number among its
// effect ids.
constexpr int32_t kPickupSound = 26;
constexpr int32_t kMenuSound = 21;
// One-shots started in a row by CheckMotors. With six ids taken in turn, 80 starts make 13 full
// rounds and two more.
constexpr int kEffectBurst = 80;
// Bounds the wait in CheckOwnedHandles, so a voice that never finishes leads to a failed check and
// not to an endless loop.
constexpr int kMaxBuffersToFinish = 2000;

// A slot without a voice reads as gain 0, so a missing voice fails the "> 0.99" checks. A check
// for silence must therefore test VoiceOf separately.
float VoiceGain(SOUND_SLOT* slot)
{
    const AudioVoice* voice = VoiceOf(slot);
    return voice ? voice->gain : 0.0f;
}

// Source frames the voice advances per output frame.
float PlaybackRate(SOUND_SLOT* slot)
{
    // Pitch times the sample's own rate, over the output rate: a sample at half the output rate
    // played at pitch 2 gives 1.0. The slot must have a sound instance, as its soundId selects the
    // rate.
    return VoicePitch(slot) * float(GetSoundSampleRate(gAudio, uint32_t(GetSoundInstance(slot)->soundId))) /
           float(kAudioOutputRate);
}

// Returns -1 for a slot without a voice, which CheckMotors rejects with its "before >= 0.0" test.
double PositionOf(SOUND_SLOT* slot)
{
    const AudioVoice* voice = VoiceOf(slot);
    return voice ? voice->position : -1.0;
}

bool Audible(const SoundSample* sample)
{
    // One sample value beyond 1000 of the 16-bit range is enough. A null sample counts as silent.
    return sample && std::any_of(sample->samples.begin(), sample->samples.end(),
                                 [](int16_t s) { return std::abs(int(s)) > 1000; });
}

// Starts a sound without a position and demands a voice as well as the played status, as callers
// read the voice at once. The caller owns the returned handle and gives it back with FreeHandle.
SOUND_SLOT* PlayFlat(int32_t sound, int32_t loop, const char* failure)
{
    SOUND_SLOT* slot = nullptr;
    Check(PlaySoundEvent(sound, loop, &slot, 22050, 127) == SOUND_PLAYED && VoiceOf(slot), failure);
    return slot;
}

} // namespace

void CheckSplitScreenAudio()
{
    // Four players in the four corners of a wide level, each driving away from
    // its own chase camera at a speed of its own.
    static const VECTOR3 kCorners[4] = {
        {-20000.0f, 0.0f, -20000.0f}, {20000.0f, 0.0f, -20000.0f}, {-20000.0f, 0.0f, 20000.0f}, {20000.0f, 0.0f, 20000.0f}};
    WORLD_OBJECT cars[4]{};
    CAMERA views[4]{};
    SOUND_SLOT* engines[4] = {};
    gSplitPlayerCount = 4;
    gSplitRaceActive = 1;
    // Speeds run from 1000 to 4000 while each camera moves at -5000 along z, so car and camera
    // never share a velocity. A Doppler shift taken from that difference would show up in the
    // pitch check below.
    for (int k = 0; k < 4; ++k) {
        cars[k].model = -1;
        cars[k].cell = -1;
        PlaceBody(cars[k], kCorners[k], {0.0f, 0.0f, 1000.0f * float(k + 1)});
        SetCarView(views[k], cars[k], {CAMERA_MODE_FOLLOW, FOLLOW_ROW_NEAR});
        views[k].vel = {0.0f, 0.0f, -5000.0f};
        // The globals now point at locals of this function, so they must be cleared before it
        // returns.
        gSplitListenerCameras[k] = &views[k];
    }
    // The current camera is player one's. The other corners lie at least 40000 units from the
    // first, so a gain measured from this camera alone would not suit them.
    gCurrentCamera = &views[0];
    for (int k = 0; k < 4; ++k) {
        Check(PlayCarSoundEvent(24, 1, &cars[k], &engines[k], 22050, 127) == SOUND_PLAYED && VoiceOf(engines[k]),
              "Cannot create audio test motor");
        SetEngineSoundRevs(engines[k], 1000);
    }
    // Gains and pitches are read after this update, once revs and listeners are set.
    UpdateSoundEvents();
    for (int k = 0; k < 4; ++k) {
        const AudioVoice* voice = VoiceOf(engines[k]);
        Check(GetSoundInstance(engines[k])->distanceGain > 0.99f && VoiceGain(engines[k]) > 0.99f,
              "Split player engine inaudible away from player one");
        // A full gain proves nothing if the sample itself holds silence.
        Check(voice && Audible(voice->sample), "Split engine fixture is silent");
        // The expected pitch does not depend on k, although the four cars drive at different
        // speeds.
        Check(Near(VoicePitch(engines[k]), 22000.0f / kEngineRate, 0.0001f),
              "Split driver engine has incorrect listener Doppler");
        const VECTOR3 p = cars[k].body.pos;
        SOUND_SLOT* pickup = nullptr;
        const int32_t status = PlaySound3D(kPickupSound, 0, p.x, p.y, p.z, &pickup, 22050, 127);
        Check(status == SOUND_PLAYED && GetSoundInstance(pickup)->distanceGain > 0.99f && VoiceGain(pickup) > 0.99f,
              "Split player pickup inaudible");
        FreeHandle(pickup);
        // The same sound without a handle: there is no slot to inspect, so the status alone shows
        // whether it was dropped.
        Check(PlaySound3D(kPickupSound, 0, p.x, p.y, p.z, nullptr, 22050, 127) == SOUND_PLAYED,
              "Split player event culled by player one's distance");
    }
    // The looping engines are released through their handles. The pickups started without a handle
    // leave none to free, hence StopOneShotSounds.
    for (SOUND_SLOT*& engine : engines) FreeHandle(engine);
    StopOneShotSounds();
    gSplitPlayerCount = 0;
    gSplitRaceActive = 0;
    for (CAMERA*& camera : gSplitListenerCameras) camera = nullptr;
    gCurrentCamera = nullptr;
    std::printf("PASS split-screen audio: all four distant listeners, engines, pickups and Doppler\n");
}

// Takes four engines through their revs, then uses two of them for the mute, mixing, burst and
// pause checks. The figures passed in are only printed at the end.
void CheckMotors(const SpatialFigures& figures)
{
    static const int32_t kEngines[] = {6, 22, 24, 38};
    SOUND_SLOT* motors[4] = {};
    for (int i = 0; i < 4; ++i) {
        SOUND_SLOT* motor = motors[i] = PlayFlat(kEngines[i], 1, "Cannot create audio test motor");
        SetEngineSoundRevs(motor, 500);
        const float low = PlaybackRate(motor);
        SetEngineSoundRevs(motor, 3000);
        const float high = PlaybackRate(motor);
        Check(high > low, "Engine sample rate does not respond to revs");
        std::printf("PASS motor %lu: playback %.3f -> %.3f\n", static_cast<unsigned long>(kEngines[i]),
                    static_cast<double>(low), static_cast<double>(high));
        // Both values lie at or above 1500, so a curve that went flat there would give equal
        // pitches and fail.
        SetEngineSoundRevs(motor, 1500);
        const float at1500 = VoicePitch(motor);
        SetEngineSoundRevs(motor, 2500);
        Check(VoicePitch(motor) > at1500, "Engine revs still clamped at 1500");
    }
    SOUND_SLOT* electric = motors[1];
    SetEngineSoundRevs(electric, 0);
    // VoiceGain also gives 0 for a missing voice, so the voice is tested first.
    Check(VoiceOf(electric) && VoiceGain(electric) == 0.0f, "Stopped electric motor should be silent");

    SOUND_SLOT* petrol = motors[2];
    SetEngineSoundRevs(petrol, 1000);
    const double before = PositionOf(petrol);
    // Source frames one buffer should consume. The check allows one frame either way for rounding,
    // and presumes that the loop does not wrap within this buffer.
    const double step = double(PlaybackRate(petrol)) * kAudioBufferFrames;
    MixBuffers(1);
    Check(before >= 0.0 && PositionOf(petrol) - before > step - 1.0 && PositionOf(petrol) - before < step + 1.0,
          "Mixer did not advance resampled motor audio");

    // Keeping the id lets the later check notice a motor that was given another voice, not just
    // one that fell silent.
    const uint32_t petrolVoice = GetSoundInstance(petrol)->voiceId;
    static const int32_t kEffects[] = {8, 14, 26, 27, 31, 40};
    // The results are ignored on purpose: a start may be refused, as long as the motor keeps its
    // voice.
    for (int i = 0; i < kEffectBurst; ++i) PlaySoundEvent(kEffects[i % 6], 0, nullptr, 22050, 127);
    MixBuffers(1);
    Check(GetSoundInstance(petrol)->voiceId == petrolVoice && IsVoiceActive(gAudio, petrolVoice),
          "Effect burst stole persistent motor voice");

    PauseAllSounds();
    const double paused = PositionOf(petrol);
    MixBuffers(1);
    // Exact equality holds because the mixer returns from a paused voice before touching its
    // position.
    Check(PositionOf(petrol) == paused, "Paused motor advanced");
    SOUND_SLOT* menu = PlayFlat(kMenuSound, 0, "Cannot create menu sound");
    MixBuffers(1);
    // A short menu sound may already have finished within this buffer, so a missing voice passes
    // too.
    Check(!VoiceOf(menu) || PositionOf(menu) > 0.0, "Pause menu sound did not advance");
    Check(VoiceOf(petrol) && VoiceOf(petrol)->paused && PositionOf(petrol) == paused, "Menu sound resumed race audio");
    ResumeAllSounds();
    FreeHandle(menu);
    for (SOUND_SLOT*& motor : motors) FreeHandle(motor);
    StopOneShotSounds();
    std::printf("PASS PC spatial audio: near %.3f, distant %.3f, far 0; Doppler %.3f/%.3f; stereo, fixed sources, "
                "volume isolation, 80-effect burst, resampling, mute\n",
                static_cast<double>(figures.nearGain), static_cast<double>(figures.distantGain),
                static_cast<double>(figures.approachDoppler), static_cast<double>(figures.recedeDoppler));
}

void CheckOwnedHandles()
{
    SOUND_SLOT* other = PlayFlat(24, 1, "Cannot create audio test motor");
    SOUND_SLOT* held = PlayFlat(kMenuSound, 0, "Cannot create menu sound");
    // The id is saved now because the slot may no longer lead to the voice once the sound has
    // finished.
    const uint32_t voice = GetSoundInstance(held)->voiceId;
    for (int i = 0; i < kMaxBuffersToFinish && FindAudioVoice(gAudio, voice); ++i) MixBuffers(1);
    // Runs after the mixing, so that the slot can take note of the finished voice before its flags
    // are checked.
    UpdateSoundEvents();
    Check(!FindAudioVoice(gAudio, voice) && !(held->flags & SOUND_SLOT_USED), "Finished owned sound remains active");

    // Draining the allocator until it returns null shows whether the held slot was up for reuse.
    // The slots taken are freed again before the check.
    std::vector<SOUND_SLOT*> taken;
    while (SOUND_SLOT* slot = AllocSoundSlot()) taken.push_back(slot);
    const bool reused = std::find(taken.begin(), taken.end(), held) != taken.end();
    for (SOUND_SLOT* slot : taken) FreeSoundInstance(slot);
    Check(!reused && (held->flags & SOUND_SLOT_HELD), "Finished owned sound handle reused before owner cleanup");

    // Read before the held slot is freed, so the check follows the voice that was playing
    // beforehand.
    const uint32_t otherVoice = GetSoundInstance(other)->voiceId;
    FreeHandle(held);
    Check(IsVoiceActive(gAudio, otherVoice), "Owner cleanup stopped another sound");
    FreeHandle(other);
    std::printf("PASS finished owned sound handles remain reserved until cleanup\n");
}

} // namespace ks_audio_checks
