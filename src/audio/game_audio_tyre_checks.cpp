// The in-game audio checks of the tyre loops: the skid ramp on both surfaces
// as the car's own sound and as heard from the trackside, and the skid loop
// driven by the car's per-frame sound update with a sliding wheel.
#include <cstdio>

#include "audio/audio_services.h"
#include "audio/game_audio_stage.h"
#include "audio/mixer.h"
#include "physics/player_frame.h"
#include "physics/surface_tables.h"
#include "platform/frame_clock.h"
#include "race/session_state.h"

namespace ks_audio_checks {

namespace {

constexpr float kBriefLoss = 1.0f / 60.0f;   // one frame without ground contact
constexpr int kFadeSteps = 120;
constexpr int32_t kRaceLevel = 0;            // any level but the frontend world
constexpr int32_t kSkidMaterial = 4;         // a soft surface: its skid is sound 33
enum : int { EMITTER = 0, SKID = 3 };

// The test car's first wheel sliding on `material`, or no wheel touching.
void SetSlidingWheel(CAR& car, bool sliding, int32_t material)
{
    for (WHEEL& w : car.wheels) {
        w.flags = WHEEL_PRESENT;
        w.materialIndex = -1;
    }
    if (!sliding) return;
    car.wheels[0].flags |= WHEEL_ON_FLOOR | WHEEL_SPINS;
    car.wheels[0].materialIndex = material;
}

uint32_t VoiceIdOf(SOUND_SLOT* slot)
{
    const SoundInstance* inst = slot ? GetSoundInstance(slot) : nullptr;
    return inst ? inst->voiceId : 0;
}

// Car sound updates until the skid loop is gone; false when it stays.
bool ReleaseCarSkid(PLAYER_SLOT& player, uint32_t voice)
{
    for (int i = 0; i < kFadeSteps && player.car.soundHandles[SKID]; ++i) UpdateCarSounds(&player);
    return !player.car.soundHandles[SKID] && !IsVoiceActive(gAudio, voice);
}

} // namespace

void CheckTyrePitch(GameAudioStage& stage)
{
    WORLD_OBJECT& body = stage.body();
    CAMERA chase{}, trackside{};
    const float start = 17000.0f / kEngineRate;
    const float target = 21000.0f / kEngineRate;
    for (const int32_t sound : {32, 33}) {
        PlaceBody(body, {0.0f, 0.0f, 100.0f});
        gCurrentCamera = nullptr;
        SOUND_SLOT* skid = nullptr;
        const int32_t status = PlayCarSoundEvent(sound, 1, &body, &skid, 17000, 0);
        Check(status == SOUND_PLAYED && VoiceOf(skid), "Cannot create skid sound");
        RampCarLoopSound(skid, 1000.0f, gFrameDt, 1);   // 2 x 1,000 + 15,000 Hz
        Check(Near(VoicePitch(skid), start, 0.0001f), "Skid startup pitch differs from expected curve");

        // The car's own tyres in its chase view: the camera's own motion bends nothing.
        SetCarView(chase, body, {CAMERA_MODE_FOLLOW, FOLLOW_ROW_NEAR});
        gCurrentCamera = &chase;
        for (const float speed : {-10000.0f, 0.0f, 10000.0f}) {
            chase.vel = {chase.matrix.m[2][0] * speed, chase.matrix.m[2][1] * speed, chase.matrix.m[2][2] * speed};
            UpdateSoundEvents();
            Check(Near(VoicePitch(skid), start, 0.0001f), "Following camera bends own tyre pitch");
        }
        // From the trackside, the car coming closer sounds higher.
        PlaceTracksideCamera(trackside, {0.0f, 0.0f, -400.0f});
        gCurrentCamera = &trackside;
        body.body.vel = {0.0f, 0.0f, -3000.0f};
        UpdateSoundEvents();
        Check(VoicePitch(skid) > start + 0.001f, "Trackside skid lost Doppler");
        body.body.vel = {0.0f, 0.0f, 0.0f};
        UpdateSoundEvents();

        RampCarLoopSound(skid, 3000.0f, gFrameDt, 1);   // toward 21,000 Hz
        const float first = VoicePitch(skid);
        Check(first > start + 0.001f && first < target - 0.001f, "Skid pitch transition is not smoothed");
        for (int i = 1; i < 60; ++i) RampCarLoopSound(skid, 3000.0f, gFrameDt, 1);
        Check(Near(VoicePitch(skid), target, 0.0001f), "Skid pitch failed to reach target");

        const uint32_t voice = VoiceIdOf(skid);
        Check(RampCarLoopSound(skid, 3000.0f, kBriefLoss, 0), "One missed contact ended skid loop");
        RampCarLoopSound(skid, 3000.0f, kBriefLoss, 1);
        Check(VoiceIdOf(skid) == voice && IsVoiceActive(gAudio, voice), "Skid loop restarted on brief contact loss");
        int steps = 0;
        while (steps < kFadeSteps && RampCarLoopSound(skid, 0.0f, kBriefLoss, 0)) steps++;
        const AudioVoice* v = VoiceOf(skid);
        Check(steps > 0 && steps < kFadeSteps && v && v->gain == 0.0f, "Released skid did not fade to silence");
        FreeHandle(skid);
    }
    gCurrentCamera = nullptr;
    std::printf("PASS tyre pitch: reference curve, both surfaces, following/trackside cameras, smooth pitch, "
                "contact loss and release\n");
}

void CheckCarSkidIntegration(GameAudioStage& stage)
{
    PLAYER_SLOT& player = stage.player();
    CAR& car = player.car;
    WORLD_OBJECT& body = stage.body();
    PlaceBody(body, {0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 1500.0f});
    gSession.levelIndex = kRaceLevel;
    // As a placed car: the engine emitter follows the body, silent until revved.
    Check(PlayCarSoundEvent(24, 1, &body, &car.soundHandles[EMITTER], 22050, 127) == SOUND_PLAYED,
          "Cannot create audio test motor");
    SetSoundSlotVolume(car.soundHandles[EMITTER], 0);

    SetSlidingWheel(car, true, kSkidMaterial);
    UpdateCarSounds(&player);
    SOUND_SLOT* skid = car.soundHandles[SKID];
    const uint32_t voice = VoiceIdOf(skid);
    Check(skid && IsVoiceActive(gAudio, voice) && skid->soundType == gSkidSoundByMaterial[kSkidMaterial],
          "Sliding wheel did not create skid voice");
    for (int i = 0; i < 3; ++i) {
        UpdateCarSounds(&player);
        MixBuffers(1);
    }
    const AudioVoice* v = VoiceOf(skid);
    const double phase = v ? v->position : 0.0;

    // One short frame in the air, then the wheel slides again.
    SetSlidingWheel(car, false, -1);
    gFrameDt = kBriefLoss;
    UpdateCarSounds(&player);
    gFrameDt = kCheckFrameDt;
    SetSlidingWheel(car, true, kSkidMaterial);
    UpdateCarSounds(&player);
    Check(car.soundHandles[SKID] == skid && VoiceIdOf(skid) == voice && IsVoiceActive(gAudio, voice),
          "Brief contact recovery restarted car skid");
    v = VoiceOf(skid);
    Check(phase > 0.0 && v && v->position == phase, "Resumed skid discarded loop phase");

    // A material outside the tables, then no sliding wheel at all: the loop fades and goes.
    SetSlidingWheel(car, true, SURFACE_MATERIAL_COUNT);
    Check(ReleaseCarSkid(player, voice), "Invalid/no skid material did not release voice");
    SetSlidingWheel(car, true, kSkidMaterial);
    UpdateCarSounds(&player);
    const uint32_t second = VoiceIdOf(car.soundHandles[SKID]);
    Check(second != 0 && second != voice, "Sliding wheel did not create skid voice");
    SetSlidingWheel(car, false, -1);
    Check(ReleaseCarSkid(player, second), "Invalid/no skid material did not release voice");

    for (SOUND_SLOT*& handle : car.soundHandles) FreeHandle(handle);
    for (const SOUND_SLOT& slot : gSoundSlots)
        Check(!(slot.flags & (SOUND_SLOT_USED | SOUND_SLOT_HELD)), "Car sound cleanup left a sound slot taken");
    std::printf("PASS car skid integration: contact recovery, persistent loop phase, invalid material and cleanup\n");
}

} // namespace ks_audio_checks
