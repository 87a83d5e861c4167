// The check of the race behind the menus (TestBackdropSoundScale): the race's
// voices at its lowered scale, the menu sound over it at full scale, and a
// race that played nothing reported as such.
#include <gtest/gtest.h>

#include <string>

#include "audio/audio_services.h"
#include "audio/error_text.h"
#include "audio/game_sound_system.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "objects/world_object.h"

namespace {

using kstest::ErrorOf;

class AudioScenarios : public ::testing::Test {
protected:
    void TearDown() override { gEffectsGain = 1.0f; }

    // A looping car sound following `body_`, started at the race's effects scale.
    SOUND_SLOT* RaceVoice(float effectsGain, int32_t sound = 24)
    {
        gEffectsGain = effectsGain;
        SOUND_SLOT* slot = nullptr;
        EXPECT_EQ(PlayCarSoundEvent(sound, 1, &body_, &slot, 22050, 127), SOUND_PLAYED);
        gEffectsGain = 1.0f;
        return slot;
    }
    // What the check throws, and what it prints.
    std::string Run(float scale, std::string* printed = nullptr)
    {
        testing::internal::CaptureStdout();
        const std::string error = ErrorOf([&] { TestBackdropSoundScale(scale); });
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return error;
    }

    kstest::ScopedGameSound sound_;
    WORLD_OBJECT body_{};
};

TEST_F(AudioScenarios, RaceVoicesAtTheRaceScaleWithTheMenuAtFullScalePass)
{
    RaceVoice(0.2f);
    RaceVoice(0.2f, 32);
    std::string out;
    EXPECT_EQ(Run(0.2f, &out), "");
    EXPECT_EQ(out, "BACKDROP sound: 2 race voices at 0.20, menu sound at 1.00\n");
    // The menu sound's handle is given back: only the race's two sounds remain.
    EXPECT_EQ(gSoundInstances.size(), 2u);
}

TEST_F(AudioScenarios, ARaceVoiceAtFullScaleFails)
{
    RaceVoice(0.2f);
    RaceVoice(1.0f);
    EXPECT_EQ(Run(0.2f), "Background race sound is not scaled down");
}

TEST_F(AudioScenarios, SoundsWithoutAnOwnerOrAVoiceAreNotTheRacesToCount)
{
    // A flat sound at full scale, and a race car's handle whose sound has ended.
    PlaySoundEvent(3, 1, nullptr, 22050, 127);
    SOUND_SLOT* ended = RaceVoice(1.0f);
    StopVoice(gAudio, GetSoundInstance(ended)->voiceId);
    int16_t pcm[kAudioBufferFrames * kAudioOutputChannels];
    for (int i = 0; i < 8; ++i) MixAudioBuffer(gAudio, pcm);
    UpdateSoundEvents();
    ASSERT_EQ(GetSoundInstance(ended)->voiceId, 0u);
    RaceVoice(0.2f);
    std::string out;
    EXPECT_EQ(Run(0.2f, &out), "");
    EXPECT_EQ(out, "BACKDROP sound: 1 race voices at 0.20, menu sound at 1.00\n");
}

TEST_F(AudioScenarios, NothingCountedIsReportedAsARaceThatPlayedNothing)
{
    PlaySoundEvent(3, 1, nullptr, 22050, 127);   // a flat sound has no owner to count
    std::string out;
    EXPECT_EQ(Run(0.2f, &out), "Background race played no sound to check");
    EXPECT_EQ(out, "BACKDROP sound: 0 race voices at 0.20, menu sound at 1.00\n");
}

TEST_F(AudioScenarios, AMenuSoundThatFindsNoVoiceListsTheTrackedSounds)
{
    RaceVoice(0.2f);
    while (PlaySoundVoice(gAudio, 5, true, 0.0f, 1.0f) != 0) {}   // every mixer voice taken
    std::string out;
    EXPECT_EQ(Run(0.2f, &out), "Menu sound volume was affected by the background race");
    EXPECT_EQ(out, "BACKDROP sound: no voice for the menu sound (1 voices tracked)\n"
                   "  effect 24 reserved 1 active 1: 1\n"
                   "BACKDROP sound: 1 race voices at 0.20, menu sound at 0.00\n");
}

TEST_F(AudioScenarios, AMenuSoundStartedAtTheRaceScaleFails)
{
    RaceVoice(0.2f);
    gEffectsGain = 0.2f;   // the race's scale left in force over the menus
    EXPECT_EQ(Run(0.2f), "Menu sound volume was affected by the background race");
}

} // namespace
