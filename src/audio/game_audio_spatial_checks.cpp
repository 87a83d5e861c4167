// The in-game audio checks of where a sound is heard from: the menu sounds'
// own rate, the distance curve, pan and Doppler against a trackside listener,
// and the Doppler shift of a rocket and of the driver's engine in the views
// that ride with a car.
#include <cmath>
#include <cstdio>

#include "audio/audio_services.h"
#include "audio/game_audio_stage.h"
#include "audio/mixer.h"
#include "platform/frame_clock.h"

namespace ks_audio_checks {

namespace {

constexpr int32_t kRocketSound = 11;
constexpr float kRocketSpeed = 6000.0f;
constexpr int32_t kFixedSourceSound = 28;

// Moves the body and runs the frame's sound pass.
void MoveAndHear(WORLD_OBJECT& body, VECTOR3 pos, VECTOR3 vel = {0.0f, 0.0f, 0.0f})
{
    PlaceBody(body, pos, vel);
    UpdateSoundEvents();
}

float VoiceGain(SOUND_SLOT* slot)
{
    const AudioVoice* voice = VoiceOf(slot);
    return voice ? voice->gain : std::nanf("");
}

SOUND_SLOT* PlayHeld(int32_t sound, WORLD_OBJECT& body, int32_t frequency, const char* failure)
{
    SOUND_SLOT* slot = nullptr;
    Check(PlayCarSoundEvent(sound, 1, &body, &slot, frequency, 127) == SOUND_PLAYED && VoiceOf(slot), failure);
    return slot;
}

} // namespace

void CheckMenuSounds()
{
    // At their own rate whatever is asked, and whatever the replay speed.
    for (const float scale : {1.0f, 2.0f}) {
        SetGlobalSoundPitchScale(scale);
        for (const int32_t sound : {21, 18, 19, 20})
            for (const int32_t hz : {22050, 44100}) {
                SOUND_SLOT* slot = nullptr;
                Check(PlaySoundEvent(sound, 0, &slot, hz, 127) == SOUND_PLAYED && VoiceOf(slot),
                      "Cannot create menu sound");
                Check(Near(VoicePitch(slot), 1.0f, 1e-6f), "Menu navigation changed source pitch");
                FreeHandle(slot);
            }
    }
    SetGlobalSoundPitchScale(1.0f);
}

SpatialFigures CheckSpatialAudio(GameAudioStage& stage)
{
    SpatialFigures f;
    WORLD_OBJECT& body = stage.body();
    CAMERA listener{};
    PlaceTracksideCamera(listener, {0.0f, 0.0f, 0.0f});
    gCurrentCamera = &listener;
    PlaceBody(body, {0.0f, 0.0f, 100.0f});
    SOUND_SLOT* engine = PlayHeld(24, body, 22050, "Cannot create audio test motor");
    SetEngineSoundRevs(engine, 1000);
    const SoundInstance& inst = *GetSoundInstance(engine);

    MoveAndHear(body, {0.0f, 0.0f, 100.0f});
    f.nearGain = inst.distanceGain;
    MoveAndHear(body, {0.0f, 0.0f, 3000.0f});
    f.distantGain = inst.distanceGain;
    Check(f.nearGain > 0.99f && f.distantGain > 0.0f && f.distantGain <= 0.15f &&
              Near(VoiceGain(engine), f.distantGain, 1e-6f),
          "PC distance curve failed");
    SetSoundSlotVolume(engine, 64);
    Check(inst.distanceGain == f.distantGain && Near(VoiceGain(engine), f.distantGain * 64.0f / 127.0f, 1e-6f),
          "SetVolume erased distance attenuation");
    SetSoundSlotVolume(engine, 127);
    MoveAndHear(body, {0.0f, 0.0f, 20000.0f});
    Check(inst.distanceGain == 0.0f && VoiceGain(engine) == 0.0f, "Distant engine is still audible");

    const float revs = inst.pitch;
    MoveAndHear(body, {0.0f, 0.0f, 1000.0f}, {0.0f, 0.0f, -1000.0f});
    f.approachDoppler = inst.doppler;
    const float approaching = VoicePitch(engine);
    MoveAndHear(body, {0.0f, 0.0f, 1000.0f}, {0.0f, 0.0f, 1000.0f});
    f.recedeDoppler = inst.doppler;
    const float receding = VoicePitch(engine);
    Check(f.approachDoppler > 1.0f && approaching > revs && f.recedeDoppler < 1.0f && receding < revs,
          "PC Doppler did not change playback rate");

    MoveAndHear(body, {600.0f, 0.0f, 1000.0f});
    const float ahead = inst.pan;
    PlaceTracksideCamera(listener, {0.0f, 0.0f, 0.0f}, true);
    UpdateSoundEvents();
    const AudioVoice* voice = VoiceOf(engine);
    Check(ahead > 0.25f && inst.pan < -0.25f && voice && voice->pan == inst.pan,
          "Listener rotation did not reverse stereo pan");

    // A sound standing at a place: its level follows the listener.
    PlaceTracksideCamera(listener, {0.0f, 0.0f, 0.0f});
    SOUND_SLOT* fixed = nullptr;
    const int32_t status = PlaySound3D(kFixedSourceSound, 1, 0.0f, 0.0f, 3000.0f, &fixed, 22050, 127);
    Check(status == SOUND_PLAYED && VoiceOf(fixed), "Fixed source did not follow listener distance");
    UpdateSoundEvents();
    const float away = GetSoundInstance(fixed)->distanceGain;
    listener.pos = {0.0f, 0.0f, 2900.0f};
    UpdateSoundEvents();
    Check(away == f.distantGain && GetSoundInstance(fixed)->distanceGain > 0.99f && VoiceGain(fixed) > 0.99f,
          "Fixed source did not follow listener distance");
    FreeHandle(fixed);
    FreeHandle(engine);
    gCurrentCamera = nullptr;
    return f;
}

void CheckRocketAndEngineDoppler(GameAudioStage& stage)
{
    WORLD_OBJECT rocket{};
    rocket.model = -1;
    rocket.cell = -1;
    const VECTOR3 start{-3000.0f, 0.0f, 1500.0f}, across{kRocketSpeed, 0.0f, 0.0f};
    PlaceBody(rocket, start, across);
    const int32_t ownRate = int32_t(GetSoundSampleRate(gAudio, kRocketSound));
    SOUND_SLOT* flight = PlayHeld(kRocketSound, rocket, ownRate, "Cannot create rocket sound");

    // A quarter of a second of flight past a trackside camera, at every frame rate.
    CAMERA trackside{};
    PlaceTracksideCamera(trackside, {0.0f, 0.0f, 0.0f});
    gCurrentCamera = &trackside;
    float heard = 0.0f;
    for (const int fps : {60, 120, 240, 480, 1200}) {
        gFrameDt = 1.0f / float(fps);
        for (int i = 1; i <= fps / 4; ++i) {
            const float t = float(double(i) / fps);
            MoveAndHear(rocket, start + across * t, across);
        }
        const float pitch = VoicePitch(flight);
        if (fps == 60) heard = pitch;
        Check(pitch == heard && pitch > 1.0f, "Rocket pitch depends on render/physics cadence");
    }
    gFrameDt = kCheckFrameDt;

    // The rocket view rides with the rocket, whatever its own corrections.
    CAMERA view{};
    const VECTOR3 ahead{0.0f, 0.0f, kRocketSpeed};
    PlaceBody(rocket, {0.0f, 0.0f, 1000.0f}, ahead);
    SetCarView(view, rocket, {CAMERA_MODE_FOLLOW, FOLLOW_ROW_ROCKET});
    gCurrentCamera = gRocketCamera = &view;
    UpdateSoundEvents();
    Check(Near(VoicePitch(flight), 1.0f, 1e-6f), "Co-moving listener changes rocket pitch");
    view.vel = {1500.0f, -4000.0f, 2500.0f};
    view.pos = view.pos + VECTOR3{30.0f, -20.0f, 0.0f};
    UpdateSoundEvents();
    Check(Near(VoicePitch(flight), 1.0f, 1e-6f), "Camera corrections modulate rocket audio");
    gRocketCamera = nullptr;

    // Watched from a car that stands, the rocket flying off sounds lower.
    WORLD_OBJECT& car = stage.body();
    PlaceBody(car, {0.0f, 0.0f, 100.0f});
    for (const CarView& v : kCarViews) {
        SetCarView(view, car, v);
        gCurrentCamera = &view;
        MoveAndHear(rocket, {0.0f, 0.0f, 1100.0f}, ahead);
        Check(VoicePitch(flight) < 0.99f, "Receding rocket lost physical Doppler in follow view");
    }
    FreeHandle(flight);

    // The driver's engine keeps its revs in every view of the driving car.
    SOUND_SLOT* engine = PlayHeld(22, car, 22050, "Cannot create audio test motor");
    SetEngineSoundRevs(engine, 1000);
    for (const CarView& v : kCarViews) {
        PlaceBody(car, {0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 3000.0f});
        SetCarView(view, car, v);
        view.vel = {2000.0f, -500.0f, -1000.0f};   // lagging and correcting behind the car
        gCurrentCamera = &view;
        UpdateSoundEvents();
        Check(Near(VoicePitch(engine), 18000.0f / kEngineRate, 0.0001f), "Follow camera modulates driver's engine revs");
    }
    FreeHandle(engine);
    PlaceBody(car, {0.0f, 0.0f, 100.0f});
    gCurrentCamera = nullptr;
    std::printf("PASS rocket/engine Doppler: physical listener velocity, all follow views, 60-1200 FPS\n");
}

} // namespace ks_audio_checks
