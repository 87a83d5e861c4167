// The game sound events: the 3-D mix and its truncations, the controls pushed
// to the voice, the play calls' status codes, handles, and what the mix sounds
// like on the capture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/audio_fixture.h"
#include "audio/game_sound_system.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "audio/wav_levels.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "replay/replay_sounds.h"
#include "vehicle/car_info.h"

namespace {

// A listener at the origin looking down +z (right +x, up +y), the sound
// globals at their start values, a game sound system in gAudio.
class SoundEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = {gCurrentCamera, gFocalLength, gFrameDt, gSession.paused, gSplitPlayerCount, gEffectsGain};
        listener_ = CAMERA{};
        listener_.mode = 3;   // free: the camera's own velocity
        listener_.matrix = gIdentityMatrix;
        gCurrentCamera = &listener_;
        gFocalLength = 512.0f;
        gFrameDt = 1.0f / 60.0f;
        gSession.paused = 0;
        gSplitPlayerCount = 0;
        gEffectsGain = 1.0f;
        gSoundPitchScale = 1.0f;
    }
    void TearDown() override
    {
        gCurrentCamera = saved_.camera;
        gFocalLength = saved_.focal;
        gFrameDt = saved_.dt;
        gSession.paused = saved_.paused;
        gSplitPlayerCount = saved_.splitCount;
        for (CAMERA*& c : gSplitListenerCameras) c = nullptr;
        gEffectsGain = saved_.effectsGain;
        gSoundPitchScale = 1.0f;
        gReplayApplyingState = false;
        gReplayRecording = false;
        gReplaySoundEvents.clear();
    }

    // A positioned instance at `p` moving at `v`, mixed against the listener.
    static SoundInstance Mixed(VECTOR3 p, VECTOR3 v = {0, 0, 0}, float dt = 0.1f)
    {
        SoundInstance inst;
        inst.positioned = 1;
        inst.position[0] = p.x, inst.position[1] = p.y, inst.position[2] = p.z;
        inst.velocity[0] = v.x, inst.velocity[1] = v.y, inst.velocity[2] = v.z;
        UpdateSoundInstance3D(&inst, dt);
        return inst;
    }
    static AudioVoiceInfo Voice(SOUND_SLOT* slot) { return GetVoiceInfo(gAudio, GetSoundInstance(slot)->voiceId); }
    static void MixBuffers(int n)
    {
        int16_t pcm[kAudioBufferFrames * kAudioOutputChannels];
        for (int i = 0; i < n; ++i) MixAudioBuffer(gAudio, pcm);
    }

    kstest::ScopedGameSound sound_;
    CAMERA listener_{};

private:
    struct {
        CAMERA* camera;
        float focal, dt;
        int32_t paused, splitCount;
        float effectsGain;
    } saved_{};
};

TEST_F(SoundEvents, DistanceGainFallsOffAndTruncatesTo256ths)
{
    const struct {
        float distance;
        float gain;
    } cases[] = {{0, 1}, {100, 1}, {600, 239 / 256.0f}, {3000, 35 / 256.0f}, {8900, 1 / 256.0f},
                 {8969, 0}, {20000, 0}, {std::numeric_limits<float>::infinity(), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Mixed({0, 0, c.distance}).distanceGain, c.gain) << c.distance;
        EXPECT_EQ(Mixed({0, -c.distance, 0}).distanceGain, c.gain) << c.distance << " above";
    }
    // Not positioned, or no listener: nothing changes.
    SoundInstance flat;
    flat.position[2] = 20000;
    UpdateSoundInstance3D(&flat, 0.1f);
    EXPECT_EQ(flat.distanceGain, 1.0f);
    gCurrentCamera = nullptr;
    EXPECT_EQ(Mixed({0, 0, 20000}).distanceGain, 1.0f);
}

TEST_F(SoundEvents, PanFollowsTheProjectedOffset)
{
    // side x focal / depth x 64 / 640 + 64, whole steps of 1/64, within 1..126.
    const struct {
        VECTOR3 at;
        float pan;
    } cases[] = {{{0, 0, 1000}, 0},          {{625, 0, 1000}, 0.5f},   {{-625, 0, 1000}, -0.5f},
                 {{620, 0, 1000}, 31 / 64.0f}, {{100000, 0, 10}, 62 / 64.0f}, {{-100000, 0, 10}, -63 / 64.0f},
                 {{625, 0, -1000}, 0.5f},      {{300, 400, 0}, 62 / 64.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(Mixed(c.at).pan, c.pan) << c.at.x << " " << c.at.y << " " << c.at.z;
    // Turning the listener round swaps the sides.
    listener_.matrix.m[0][0] = -1;
    listener_.matrix.m[2][2] = -1;
    EXPECT_EQ(Mixed({625, 0, -1000}).pan, -0.5f);
}

TEST_F(SoundEvents, DopplerShiftsByTheLineOfSightSpeed)
{
    const struct {
        VECTOR3 velocity;
        float dt;
        float factor;
    } cases[] = {
        {{0, 0, -60000}, 0.1f, 362 / 256.0f},   // approaching: 1,024 / 724
        {{0, 0, 60000}, 0.1f, 197 / 256.0f},    // receding: 1,024 / 1,324
        {{0, 0, -1e9f}, 0.1f, 4.0f},            // 1,024 / 256 at most
        {{60000, 0, 0}, 0.1f, 1.0f},            // across the line of sight
        {{0, 0, -60000}, 0.0f, 1.0f},           // no frame time: no shift
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mixed({0, 0, 1000}, c.velocity, c.dt).doppler, c.factor) << c.velocity.z << " dt " << c.dt;
    // The listener's own motion counts against the source's.
    listener_.vel = {0, 0, 60000};
    EXPECT_EQ(Mixed({0, 0, 1000}).doppler, 362 / 256.0f);
    EXPECT_EQ(Mixed({0, 0, 1000}, {0, 0, 60000}).doppler, 1.0f);
    // A paused session shifts nothing.
    gSession.paused = 1;
    EXPECT_EQ(Mixed({0, 0, 1000}).doppler, 1.0f);
    gSession.paused = 0;
    // A chase view listens with its target's velocity, a fixed view with its own.
    WORLD_OBJECT target{};
    target.body.vel = {0, 0, -60000};
    listener_.target = &target;
    listener_.vel = {};
    for (int32_t mode : {0, 1, 4}) {
        listener_.mode = mode;
        EXPECT_EQ(Mixed({0, 0, 1000}).doppler, 197 / 256.0f) << mode;
    }
    listener_.mode = 2;
    EXPECT_EQ(Mixed({0, 0, 1000}).doppler, 1.0f);
}

TEST_F(SoundEvents, TheNearestSplitViewCameraListens)
{
    CAMERA near{}, far{};
    near.matrix = far.matrix = gIdentityMatrix;
    near.pos = {0, 0, 9000};
    far.pos = {0, 0, -9000};
    gSplitListenerCameras[0] = &far;
    gSplitListenerCameras[1] = nullptr;
    gSplitListenerCameras[2] = &near;
    gSplitPlayerCount = 3;
    const float p[3] = {0, 0, 9600};
    EXPECT_EQ(SelectListenerCamera(p), &near);
    EXPECT_EQ(Mixed({0, 0, 9600}).distanceGain, 239 / 256.0f);
    // Equal distances: the first camera keeps it.
    const float middle[3] = {0, 0, 0};
    EXPECT_EQ(SelectListenerCamera(middle), &far);
    // Outside a split race, or with no split camera, the current camera listens.
    gSplitPlayerCount = 0;
    EXPECT_EQ(SelectListenerCamera(p), &listener_);
    gSplitPlayerCount = 2;
    gSplitListenerCameras[0] = nullptr;
    EXPECT_EQ(SelectListenerCamera(p), &listener_);
}

TEST_F(SoundEvents, RevsFrequencyAndPitchScaleReachTheVoice)
{
    const struct {
        int32_t sound;
        float hz;
    } revs[] = {{24, 22000}, {6, 25000}, {38, 25000}, {22, 18000}, {3, 18000}};
    for (const auto& r : revs) {
        SOUND_SLOT* slot = nullptr;
        ASSERT_EQ(PlaySoundEvent(r.sound, 1, &slot, 22050, 127), SOUND_PLAYED);
        SetEngineSoundRevs(slot, 1000);
        EXPECT_FLOAT_EQ(Voice(slot).pitch, r.hz / 22050.0f) << r.sound;
        FreeSoundInstance(slot);
    }
    SOUND_SLOT* slot = nullptr;
    ASSERT_EQ(PlaySoundEvent(24, 1, &slot, 22050, 127), SOUND_PLAYED);
    SetEngineSoundRevs(slot, 10000);
    EXPECT_FLOAT_EQ(Voice(slot).pitch, 70000 / 22050.0f);   // the petrol curve's top
    SetEngineSoundRevs(slot, std::numeric_limits<int32_t>::max());
    EXPECT_FLOAT_EQ(Voice(slot).pitch, 70000 / 22050.0f);
    // The frequency is against the sample's own rate (44,100 here).
    SetSoundFrequency(slot, 11025);
    EXPECT_FLOAT_EQ(Voice(slot).pitch, 0.25f);
    // An electric motor is as loud as its revs / 20, out of 127.
    SOUND_SLOT* electric = nullptr;
    ASSERT_EQ(PlaySoundEvent(22, 1, &electric, 22050, 127), SOUND_PLAYED);
    SetEngineSoundRevs(electric, 1270);
    EXPECT_FLOAT_EQ(Voice(electric).gain, 63 / 127.0f);
    SetEngineSoundRevs(electric, 0);
    EXPECT_EQ(Voice(electric).gain, 0.0f);

    SetSoundFrequency(slot, 44100);
    const struct {
        float asked, scale;
    } scales[] = {{-2, -2}, {0.1f, 0.25f}, {100, 16}, {-0.01f, -0.25f}, {std::nanf(""), 1},
                  {std::numeric_limits<float>::infinity(), 1}, {2, 2}};
    for (const auto& s : scales) {
        SetGlobalSoundPitchScale(s.asked);
        EXPECT_EQ(gSoundPitchScale, s.scale) << s.asked;
        EXPECT_FLOAT_EQ(Voice(slot).pitch, s.scale) << s.asked;   // pushed again at once
    }
    // Menu sounds play at their own rate whatever is asked, and ignore the scale.
    for (int32_t menu = 18; menu <= 21; ++menu) {
        for (int32_t hz : {22050, 44100, 8000}) {
            SOUND_SLOT* click = nullptr;
            ASSERT_EQ(PlaySoundEvent(menu, 0, &click, hz, 127), SOUND_PLAYED);
            EXPECT_EQ(Voice(click).pitch, 1.0f) << menu << " " << hz;
            EXPECT_EQ(gSoundEventLog.back().rateHz, 44100);
            FreeSoundInstance(click);
        }
    }
    SetGlobalSoundPitchScale(1);
    EXPECT_FLOAT_EQ(Voice(slot).pitch, 1.0f);
}

TEST_F(SoundEvents, CarLoopsRampTheirFrequencyAndFadeWhenReleased)
{
    SOUND_SLOT* skid = nullptr;
    ASSERT_EQ(PlaySoundEvent(32, 1, &skid, 17000, 0), SOUND_PLAYED);
    EXPECT_TRUE(RampCarLoopSound(skid, 1000, 0.1f, 1));
    EXPECT_FLOAT_EQ(Voice(skid).pitch, 17000 / 22050.0f);   // the first call starts at its target
    ASSERT_TRUE(RampCarLoopSound(skid, 3000, 0.1f, 1));
    const float first = Voice(skid).pitch;
    EXPECT_GT(first, 17000 / 22050.0f + 0.01f);   // part of the way at once...
    EXPECT_LT(first, 21000 / 22050.0f - 0.01f);   // ...but not all of it
    for (int i = 1; i < 60; ++i) RampCarLoopSound(skid, 3000, 0.1f, 1);
    EXPECT_NEAR(Voice(skid).pitch, 21000 / 22050.0f, 1e-4f);
    // The volume rose towards 3,000 / 1,270 (1) by 600/127 a second at most.
    EXPECT_EQ(GetSoundInstance(skid)->volume, 1.0f);
    // Released: the pitch holds and the volume falls by 1/0.06 a second, then the loop is done.
    EXPECT_TRUE(RampCarLoopSound(skid, 0, 0.02f, 0));
    EXPECT_NEAR(GetSoundInstance(skid)->volume, 1.0f - 0.02f / 0.06f, 1e-5f);
    EXPECT_NEAR(Voice(skid).pitch, 21000 / 22050.0f, 1e-4f);
    EXPECT_TRUE(RampCarLoopSound(skid, 0, 0.02f, 0));
    EXPECT_FALSE(RampCarLoopSound(skid, 0, 0.1f, 0));
    EXPECT_EQ(Voice(skid).gain, 0.0f);
    // Bad steps and levels count as none.
    EXPECT_TRUE(RampCarLoopSound(skid, std::nanf(""), std::numeric_limits<float>::infinity(), 1));
    EXPECT_NEAR(Voice(skid).pitch, 21000 / 22050.0f, 1e-4f);
    EXPECT_EQ(GetSoundInstance(skid)->volume, 0.0f);
}

TEST_F(SoundEvents, TheCarsOwnLoopKeepsItsPitchInItsChaseView)
{
    WORLD_OBJECT body{};
    body.body.pos = {0, 0, 1000};
    body.body.vel = {0, 0, -60000};
    SOUND_SLOT* skid = nullptr;
    ASSERT_EQ(PlayCarSoundEvent(32, 1, &body, &skid, 22050, 0), SOUND_PLAYED);
    EXPECT_EQ(GetSoundInstance(skid)->doppler, 362 / 256.0f);   // heard from a fixed camera
    const float own = 22000 / 22050.0f;
    RampCarLoopSound(skid, 3500, 0.1f, 1);   // 22,000 Hz
    EXPECT_FLOAT_EQ(Voice(skid).pitch, own * 362 / 256.0f);
    // Chased or ridden by the view, its skid and rolling loops keep their pitch.
    listener_.target = &body;
    for (int32_t mode : {0, 1, 4}) {
        listener_.mode = mode;
        RampCarLoopSound(skid, 3500, 0.1f, 1);
        EXPECT_FLOAT_EQ(Voice(skid).pitch, own) << mode;
    }
    listener_.mode = 2;
    RampCarLoopSound(skid, 3500, 0.1f, 1);
    EXPECT_FLOAT_EQ(Voice(skid).pitch, own * 362 / 256.0f);
    // The engine is no ramped loop: a chase view hears it with the car's own velocity.
    SOUND_SLOT* engine = nullptr;
    ASSERT_EQ(PlayCarSoundEvent(24, 1, &body, &engine, 22050, 127), SOUND_PLAYED);
    SetEngineSoundRevs(engine, 1000);
    listener_.mode = 0;
    UpdateSoundEvents();
    EXPECT_FLOAT_EQ(Voice(engine).pitch, own);
    listener_.mode = 2;
    UpdateSoundEvents();
    EXPECT_FLOAT_EQ(Voice(engine).pitch, own * 362 / 256.0f);
    EXPECT_FLOAT_EQ(Voice(skid).pitch, own * 362 / 256.0f);
}

TEST_F(SoundEvents, PlayCallsReturnTheirStatus)
{
    gReplayRecording = true;
    // Sixteen unowned one-shots of one sound at once, then no more without a handle.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(PlaySound3D(5, 0, 0, 0, 100, nullptr, 22050, 127), SOUND_PLAYED) << i;
    EXPECT_EQ(PlaySound3D(5, 0, 0, 0, 100, nullptr, 22050, 127), SOUND_NOT_PLAYED);
    EXPECT_EQ(PlaySound3D(6, 0, 0, 0, 100, nullptr, 22050, 127), SOUND_PLAYED);   // another sound
    SOUND_SLOT* held = nullptr;
    EXPECT_EQ(PlaySound3D(5, 0, 0, 0, 100, &held, 22050, 127), SOUND_PLAYED);
    EXPECT_EQ(PlaySound3D(5, 1, 0, 0, 100, nullptr, 22050, 127), SOUND_PLAYED);
    EXPECT_EQ(gReplaySoundEvents.size(), 19u);   // every one-shot, played or not
    // Once they have played out, the limit is free again.
    MixBuffers(2);
    UpdateSoundEvents();
    EXPECT_EQ(PlaySound3D(5, 0, 0, 0, 100, nullptr, 22050, 127), SOUND_PLAYED);

    // Out of earshot: not played, but recorded for the replay.
    gReplaySoundEvents.clear();
    const size_t logged = gSoundEventLog.size();
    EXPECT_EQ(PlaySound3D(7, 0, 0, 0, 20000, nullptr, 22050, 127), SOUND_NOT_PLAYED);
    ASSERT_EQ(gReplaySoundEvents.size(), 1u);
    EXPECT_EQ(gReplaySoundEvents[0].z, 20000.0f);
    EXPECT_EQ(gReplaySoundEvents[0].positioned, 1);
    EXPECT_EQ(gSoundEventLog.size(), logged);
    // Without a listener nothing is out of earshot.
    gCurrentCamera = nullptr;
    EXPECT_EQ(PlaySound3D(7, 0, 0, 0, 20000, nullptr, 22050, 127), SOUND_PLAYED);
    gCurrentCamera = &listener_;

    // A missing bank entry has no voice to play on.
    EXPECT_EQ(PlaySoundEvent(9999, 0, nullptr, 22050, 127), SOUND_E_OUT_OF_SLOTS);

    // While a recorded state applies: one-shots are refused, a loop plays paused.
    gReplayApplyingState = true;
    SOUND_SLOT* out = &gSoundSlots[0];
    EXPECT_EQ(PlaySoundEvent(3, 0, &out, 22050, 127), SOUND_E_ABORT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(PlaySound3D(3, 0, 0, 0, 100, nullptr, 22050, 127), SOUND_E_ABORT);
    EXPECT_EQ(PlaySoundEvent(3, 1, &out, 22050, 127), SOUND_PLAYED);
    ASSERT_NE(out, nullptr);
    for (const AudioVoice& v : sound_.impl().voices) EXPECT_EQ(v.paused, 1) << v.voiceId;
    gReplayApplyingState = false;
    EXPECT_EQ(ResumeAllSounds(), 0);
    for (const AudioVoice& v : sound_.impl().voices) EXPECT_EQ(v.paused, 0) << v.voiceId;
    EXPECT_EQ(PauseAllSounds(), 0);
    EXPECT_EQ(sound_.impl().effectsPaused, 1);

    EXPECT_EQ(PlayCarSoundEvent(3, 0, nullptr, &out, 22050, 127), SOUND_E_INVALID_ARG);
    EXPECT_EQ(gSoundRecordDepth, 0);

    // Every slot taken: out of slots, and the handle cleared.
    StopAllSounds();
    for (int i = 0; i < SOUND_SLOT_COUNT; ++i) ASSERT_NE(AllocSoundSlot(), nullptr) << i;
    EXPECT_EQ(PlaySoundEvent(3, 1, &out, 22050, 127), SOUND_E_OUT_OF_SLOTS);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(PlaySound3D(3, 1, 0, 0, 100, nullptr, 22050, 127), SOUND_E_OUT_OF_SLOTS);
    StopAllSounds();
    EXPECT_TRUE(sound_.impl().voices.empty());

    // No audio system.
    AudioSystem* audio = gAudio;
    gAudio = nullptr;
    EXPECT_EQ(PlaySoundEvent(3, 0, nullptr, 22050, 127), SOUND_E_NO_AUDIO);
    EXPECT_EQ(PlaySound3D(3, 1, 0, 0, 100, &out, 22050, 127), SOUND_E_NO_AUDIO);
    EXPECT_EQ(SetEffectsVolumePercent(50), SOUND_E_NO_AUDIO);
    gAudio = audio;
    EXPECT_EQ(SetEffectsVolumePercent(50), 0);
    EXPECT_EQ(sound_.impl().effectsVolume, 0.5f);
    EXPECT_EQ(SetEffectsVolumePercent(250), 0);
    EXPECT_EQ(sound_.impl().effectsVolume, 1.0f);
    EXPECT_EQ(gSoundRecordDepth, 0);
}

TEST_F(SoundEvents, ACarEventIsRecordedOnceWithItsOwnerAndPlaysTheCarsOwnSound)
{
    gReplayRecording = true;
    PLAYER_SLOT player{};
    player.index = 7;
    player.car.carInfoIndex = 4000;   // an extension record of the test's own
    WORLD_OBJECT body{};
    body.owner = &player;
    body.body.pos = {1, 2, 300};
    body.body.vel = {0, 0, 500};
    CAR_INFO_EXT& ext = *GetCarInfoExt(4000);
    std::snprintf(ext.sfxHonk, sizeof ext.sfxHonk, "%s", "cars/test/honk.wav");
    const int32_t honk = LoadCustomCarSound(gAudio, ext.sfxHonk, 15);   // no such file: an id of its own...
    ASSERT_GE(honk, int32_t(kFirstCustomSoundId));
    sound_.impl().soundBank[uint32_t(honk)] = kstest::ConstantSample(256, 1000);   // ...given a sound here

    SOUND_SLOT* horn = nullptr;
    ASSERT_EQ(PlayCarSoundEvent(15, 0, &body, &horn, 22050, 100), SOUND_PLAYED);
    ASSERT_EQ(gReplaySoundEvents.size(), 1u);
    const ReplaySoundEvent& e = gReplaySoundEvents[0];
    EXPECT_EQ(e.sound, 15);
    EXPECT_EQ(e.player, 7);
    EXPECT_EQ(e.positioned, 1);
    EXPECT_EQ(e.z, 300.0f);
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(horn->soundType, 15);   // the stock number, though the car's own id plays
    EXPECT_EQ(horn->owner, &body);
    EXPECT_EQ(horn->flags & SOUND_SLOT_HELD, SOUND_SLOT_HELD);
    const SoundInstance& inst = *GetSoundInstance(horn);
    EXPECT_EQ(inst.soundId, honk);
    EXPECT_EQ(inst.owner, &body);
    EXPECT_EQ(inst.velocity[2], 500.0f);
    EXPECT_EQ(gSoundRecordDepth, 0);

    // Without a handle: positioned but not owned, not held; other sounds stay stock.
    SOUND_SLOT* before = nullptr;
    ASSERT_EQ(PlayCarSoundEvent(3, 0, &body, nullptr, 22050, 100), SOUND_PLAYED);
    for (SOUND_SLOT& s : gSoundSlots)
        if ((s.flags & SOUND_SLOT_USED) && s.soundType == 3) before = &s;
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->owner, nullptr);
    EXPECT_EQ(before->flags & SOUND_SLOT_HELD, 0u);
    EXPECT_EQ(GetSoundInstance(before)->soundId, 3);
    EXPECT_EQ(GetSoundInstance(before)->positioned, 1);
    EXPECT_EQ(gReplaySoundEvents.size(), 2u);
    // A loop is not a replay event.
    SOUND_SLOT* engine = nullptr;
    ASSERT_EQ(PlayCarSoundEvent(24, 1, &body, &engine, 22050, 127), SOUND_PLAYED);
    EXPECT_EQ(gReplaySoundEvents.size(), 2u);
    ext = CAR_INFO_EXT{};
}

TEST_F(SoundEvents, HandlesOutliveTheirSoundUntilFreed)
{
    // A held one-shot that played out keeps its slot; the pass frees an unheld one.
    SOUND_SLOT* held = nullptr;
    ASSERT_EQ(PlaySoundEvent(3, 0, &held, 44100, 127), SOUND_PLAYED);
    SOUND_SLOT* other = nullptr;
    ASSERT_EQ(PlaySoundEvent(4, 1, &other, 44100, 127), SOUND_PLAYED);
    ASSERT_EQ(PlaySoundEvent(5, 0, nullptr, 44100, 127), SOUND_PLAYED);
    SOUND_SLOT* unheld = &gSoundSlots[2];
    ASSERT_EQ(unheld->soundType, 5);
    MixBuffers(2);
    UpdateSoundEvents();
    EXPECT_EQ(held->flags & (SOUND_SLOT_USED | SOUND_SLOT_HELD), SOUND_SLOT_HELD);
    ASSERT_NE(GetSoundInstance(held), nullptr);
    EXPECT_EQ(GetSoundInstance(held)->voiceId, 0u);
    EXPECT_EQ(unheld->flags, 0u);
    EXPECT_EQ(GetSoundInstance(unheld), nullptr);
    // The reserved slot is not handed out again.
    SOUND_SLOT* next = AllocSoundSlot();
    EXPECT_EQ(next, unheld);
    FreeSoundInstance(next);
    // Freeing it stops nothing else, and twice is harmless.
    const uint32_t otherVoice = GetSoundInstance(other)->voiceId;
    EXPECT_EQ(FreeSoundInstance(held), 0);
    EXPECT_EQ(FreeSoundInstance(held), 0);
    EXPECT_EQ(held->flags, 0u);
    EXPECT_TRUE(IsVoiceActive(gAudio, otherVoice));
    EXPECT_EQ(AllocSoundSlot(), held);
}

TEST_F(SoundEvents, StoppingOneShotsKeepsLoopsAndKeptSlots)
{
    SOUND_SLOT *loop = nullptr, *oneShot = nullptr;
    ASSERT_EQ(PlaySoundEvent(3, 1, &loop, 44100, 127), SOUND_PLAYED);
    ASSERT_EQ(PlaySoundEvent(4, 0, &oneShot, 44100, 127), SOUND_PLAYED);
    ASSERT_EQ(PlaySoundEvent(5, 0, nullptr, 44100, 127), SOUND_PLAYED);
    SOUND_SLOT* kept = AllocSoundSlot();
    kept->flags |= SOUND_SLOT_KEEP;
    const uint32_t loopVoice = GetSoundInstance(loop)->voiceId;
    const uint32_t oneShotVoice = GetSoundInstance(oneShot)->voiceId;
    EXPECT_EQ(StopOneShotSounds(), 0);
    EXPECT_NE(GetSoundInstance(loop), nullptr);
    EXPECT_NE(GetSoundInstance(kept), nullptr);
    EXPECT_EQ(gSoundInstances.size(), 2u);
    EXPECT_TRUE(IsVoiceActive(gAudio, loopVoice));
    EXPECT_FALSE(IsVoiceActive(gAudio, oneShotVoice));
    EXPECT_EQ(oneShot->flags, 0u);
    // The race's teardown takes the keep marks away.
    ClearVoiceKeepMarks(gAudio);
    EXPECT_EQ(kept->flags, SOUND_SLOT_USED);
}

TEST_F(SoundEvents, AReversedOneShotPlaysFromItsEnd)
{
    sound_.impl().soundBank[3] = kstest::ConstantSample(4096, 1000);
    SetGlobalSoundPitchScale(-1);
    SOUND_SLOT* slot = nullptr;
    ASSERT_EQ(PlaySoundEvent(3, 0, &slot, 44100, 127), SOUND_PLAYED);
    EXPECT_EQ(Voice(slot).position, 4095.0);
    MixBuffers(1);
    UpdateSoundEvents();
    ASSERT_EQ(slot->flags & SOUND_SLOT_USED, SOUND_SLOT_USED);   // still playing
    EXPECT_NEAR(Voice(slot).position, 4095.0 - 1024.0, 1.0);
    MixBuffers(4);
    UpdateSoundEvents();
    EXPECT_EQ(slot->flags & SOUND_SLOT_USED, 0u);   // played out at its beginning
}

TEST_F(SoundEvents, APositionedSoundFollowsItsOwner)
{
    WORLD_OBJECT body{};
    body.body.pos = {0, 0, 600};
    SOUND_SLOT* slot = nullptr;
    ASSERT_EQ(PlayCarSoundEvent(24, 1, &body, &slot, 22050, 127), SOUND_PLAYED);
    EXPECT_EQ(Voice(slot).gain, 239 / 256.0f);
    body.body.pos = {0, 0, 3000};
    UpdateSoundEvents();
    EXPECT_EQ(Voice(slot).gain, 35 / 256.0f);
    // A volume change keeps the distance gain.
    SetSoundSlotVolume(slot, 0);
    EXPECT_EQ(Voice(slot).gain, 0.0f);
    SetSoundVolumeAndFrequency(slot, 22050, 127, 127);
    EXPECT_EQ(Voice(slot).gain, 35 / 256.0f);
    // A volume step limits how far it rises at once.
    SetSoundSlotVolume(slot, 0);
    SetSoundVolumeAndFrequency(slot, 22050, 127, 10);
    EXPECT_FLOAT_EQ(GetSoundInstance(slot)->volume, 10 / 127.0f);
    // Sounds started behind the menus play at the background's level.
    gEffectsGain = 0.2f;
    SOUND_SLOT* quiet = nullptr;
    ASSERT_EQ(PlaySoundEvent(3, 1, &quiet, 22050, 127), SOUND_PLAYED);
    EXPECT_FLOAT_EQ(Voice(quiet).gain, 0.2f);
    EXPECT_FLOAT_EQ(GetSoundInstance(quiet)->effectsScale, 0.2f);
}

TEST_F(SoundEvents, TheLogCountsStartedEventsAndRefusesACountOnceFull)
{
    ASSERT_EQ(PlaySoundEvent(3, 0, nullptr, 12800, 127), SOUND_PLAYED);
    ASSERT_EQ(PlaySoundEvent(3, 0, nullptr, 12000, 100), SOUND_PLAYED);
    ASSERT_EQ(PlaySoundEvent(3, 1, nullptr, 12000, 127), SOUND_PLAYED);
    const struct {
        long rate, volume, loop, count;
    } cases[] = {{-1, -1, -1, 3}, {12800, -1, -1, 1}, {12000, -1, -1, 2}, {12000, 127, -1, 1},
                 {-1, -1, 0, 2}, {-1, 127, 1, 1}, {22050, -1, -1, 0}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(ExpectSoundEventCount(3, c.rate, c.volume, c.loop, c.count));
        char line[128];
        std::snprintf(line, sizeof line, "PASS sound 3: %ld Hz, volume %ld, loop %ld, count %ld\n", c.rate,
                      c.volume, c.loop, c.count);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    }
    testing::internal::CaptureStdout();
    try {
        ExpectSoundEventCount(3, 12000, -1, -1, 1);
        ADD_FAILURE() << "a wrong count passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PC sound event mismatch");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sound 3 / 12000 Hz: expected 1, got 2\n");

    // A sound that never played is not logged.
    gCurrentCamera = &listener_;
    EXPECT_EQ(PlaySound3D(4, 0, 0, 0, 20000, nullptr, 22050, 127), SOUND_NOT_PLAYED);
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(ExpectSoundEventCount(4, -1, -1, -1, 0));
    testing::internal::GetCapturedStdout();

    // Full: later events are dropped, and no count can be trusted.
    gSoundEventLog.resize(SOUND_EVENT_LOG_LIMIT, SoundEventRecord{1, 0, 0, 0});
    ASSERT_EQ(PlaySoundEvent(4, 1, nullptr, 22050, 127), SOUND_PLAYED);
    EXPECT_EQ(gSoundEventLog.size(), SOUND_EVENT_LOG_LIMIT);
    try {
        ExpectSoundEventCount(4, -1, -1, -1, 0);
        ADD_FAILURE() << "a count on an overflowed log passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Sound event log overflowed (4096 records)");
    }
    // An emptied log counts again.
    gSoundEventLog.clear();
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(ExpectSoundEventCount(4, -1, -1, -1, 0));
    testing::internal::GetCapturedStdout();
    ResetSoundEventLog();
    EXPECT_FALSE(gSoundEventLogOverflowed);
}

// What the mix sounds like, through the capture output.
class SoundEventsHeard : public SoundEvents {
protected:
    void SetUp() override
    {
        SoundEvents::SetUp();
        path_ = (std::filesystem::temp_directory_path() /
                 ("kestrune-sound-events-" + std::to_string(::getpid()) + ".wav"))
                    .string();
        sound_.impl().output = CreateCaptureAudioOutput(path_);
        sound_.impl().output->Open();
    }
    void TearDown() override
    {
        std::filesystem::remove(path_);
        SoundEvents::TearDown();
    }
    // Runs the frame's audio for `seconds`, then closes the capture and reads it.
    kstest::WavFile Hear(double seconds)
    {
        for (int frame = 0; frame < int(seconds * 60); ++frame) {
            UpdateSoundEvents();
            SubmitAudio(gAudio);
        }
        sound_.impl().output->Close();
        return kstest::ReadWavFile(path_);
    }
    // Rising zero crossings of a channel per second over [from, to).
    static double Frequency(const kstest::WavFile& wav, double from, double to)
    {
        const int64_t a = kstest::FrameAt(wav, from), b = kstest::FrameAt(wav, to);
        int64_t first = -1, last = -1, crossings = 0;
        for (int64_t i = a + 1; i < b; ++i) {
            if (wav.samples[2 * (i - 1)] < 0 && wav.samples[2 * i] >= 0) {
                if (first < 0) first = i;
                last = i;
                crossings++;
            }
        }
        return crossings > 1 ? double(crossings - 1) * wav.rate / double(last - first) : 0.0;
    }
    std::string path_;
};

TEST_F(SoundEventsHeard, ASourceToTheRightIsLouderOnTheRightByThePanLaw)
{
    sound_.impl().soundBank[3] = kstest::CosineSample(441, 8000, 44100);
    // Projected 320 to the right of the centre: pan 0.5.
    ASSERT_EQ(PlaySound3D(3, 1, 625, 0, 1000, nullptr, 44100, 127), SOUND_PLAYED);
    const kstest::WavFile wav = Hear(1.0);
    const double left = kstest::WindowRms(wav, 0, 0.5, 1.0), right = kstest::WindowRms(wav, 1, 0.5, 1.0);
    EXPECT_GT(right, 1000.0);
    EXPECT_NEAR(left / right, 0.5, 0.01);   // left x (1 - pan), right whole
}

TEST_F(SoundEventsHeard, AnApproachingLoopIsRaisedByItsDopplerFactor)
{
    sound_.impl().soundBank[3] = kstest::CosineSample(441, 8000, 44100);
    WORLD_OBJECT body{};
    body.body.pos = {0, 0, 300};
    body.body.vel = {0, 0, -60000};   // held in place: only the velocity counts
    SOUND_SLOT* slot = nullptr;
    ASSERT_EQ(PlayCarSoundEvent(3, 1, &body, &slot, 44100, 127), SOUND_PLAYED);
    const kstest::WavFile wav = Hear(1.5);
    EXPECT_NEAR(Frequency(wav, 0.5, 1.5) / 441.0, 1024.0 / 724.0, 0.005);
    EXPECT_GT(kstest::WindowRms(wav, 0, 0.5, 1.5), 1000.0);
}

} // namespace
