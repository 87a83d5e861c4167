/*
 * Checks when SubmitAudio refills output buffers, how many frames it mixes, and how opening,
 * failing and destroying an output behave. Most cases hand the system a HandOutput whose shared
 * state the test keeps, so it can mark buffers as played and still read the counters after the
 * system has gone. Others use the null output, whose clock moves with the frame time, or a capture
 * to a WAV file. An output must be set before OpenAudioOutput, and nothing is mixed until that
 * call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "audio/audio_fixture.h"
#include "audio/mixer.h"
#include "test_support.h"

namespace {

using kstest::AudioTest;
using kstest::ConstantSample;

using AudioOutputTest = AudioTest;

bool AllZero(const std::vector<int16_t>& pcm) {
    return std::all_of(pcm.begin(), pcm.end(), [](int16_t v) { return v == 0; });
}

TEST_F(AudioOutputTest, OnlyBuffersTheOutputHasPlayedAreMixedAgain) {
    auto out = OpenHandOutput();
    SubmitAudio(audio);
    EXPECT_EQ(out->writeOrder, (std::vector<int>{0, 1, 2, 3})) << "the first submission queues all four";
    EXPECT_EQ(GetMixedFrameCount(audio), 4096u);

    SubmitAudio(audio);
    SubmitAudio(audio);
    EXPECT_EQ(out->writeOrder.size(), 4u) << "no buffer played: nothing mixed";
    EXPECT_EQ(GetMixedFrameCount(audio), 4096u);

    // Buffers 1 and 3 are freed together and refilled in index order, whichever was cleared first.
    // Two buffers of 1,024 frames bring the count from 4,096 to 6,144.
    out->queued[3] = out->queued[1] = false;
    SubmitAudio(audio);
    EXPECT_EQ(out->writeOrder, (std::vector<int>{0, 1, 2, 3, 1, 3}));
    EXPECT_EQ(GetMixedFrameCount(audio), 4096u + 2048u);
}

TEST_F(AudioOutputTest, SilentOutputWritesZerosWhileMixingGoesOn) {
    AddSound(7, ConstantSample(44100, 12000));
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "audible");
        AudioSystem* fresh = CreateAudioSystem();
        auto out = std::make_shared<kstest::HandOutputState>();
        SetAudioOutputDevice(fresh, std::make_unique<kstest::HandOutput>(out));
        SetAudioOutputSilent(fresh, silent);
        OpenAudioOutput(fresh);
        // The copy has to follow OpenAudioOutput, which would otherwise load over it, and precede
        // PlaySoundVoice, which looks up sound 7 in this bank.
        fresh->impl->soundBank = impl().soundBank;   // in place of the sound table it loaded
        ASSERT_NE(PlaySoundVoice(fresh, 7, true, 0.0f, 1.0f), 0u);
        for (int frame = 0; frame < 3; ++frame) {
            SubmitAudio(fresh);
            std::fill(std::begin(out->queued), std::end(out->queued), false);
        }
        EXPECT_EQ(GetMixedFrameCount(fresh), 12u * 1024u);
        ASSERT_EQ(out->written.size(), 12u);
        // One non-zero buffer is enough: a voice is heard one buffer late, so even the audible run
        // begins with zeros.
        const bool heard = std::any_of(out->written.begin(), out->written.end(),
                                       [](const std::vector<int16_t>& b) { return !AllZero(b); });
        EXPECT_EQ(heard, !silent);
        DestroyAudioSystem(fresh);
    }
}

TEST_F(AudioOutputTest, ASecondOpenDoesNothing) {
    auto first = OpenHandOutput();
    auto second = std::make_shared<kstest::HandOutputState>();
    SetAudioOutputDevice(audio, std::make_unique<kstest::HandOutput>(second));
    OpenAudioOutput(audio);
    EXPECT_EQ(first->opens, 1);
    EXPECT_EQ(second->opens, 0);
    SubmitAudio(audio);
    EXPECT_EQ(first->writeOrder.size(), 4u) << "the first output still plays";
}

TEST_F(AudioOutputTest, VolumesAreClampedToZeroOne) {
    struct Case {
        float given, stored;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        SetMusicVolume(audio, c.given);
        SetEffectsVolume(audio, c.given);
        EXPECT_EQ(impl().musicVolume, c.stored) << c.given;
        EXPECT_EQ(impl().effectsVolume, c.stored) << c.given;
    }
}

TEST_F(AudioOutputTest, DestroyingAnUnopenedSystemLeavesTheOutputAlone) {
    auto state = std::make_shared<kstest::HandOutputState>();
    SetAudioOutputDevice(audio, std::make_unique<kstest::HandOutput>(state));
    AddSound(1, ConstantSample(100, 5));
    PlaySoundVoice(audio, 1, true, 0.0f, 1.0f);
    SubmitAudio(audio);   // not open: mixes nothing
    EXPECT_EQ(GetMixedFrameCount(audio), 0u);
    DestroyAudioSystem(audio);
    // The fixture's destructor destroys whatever audio points to, so a new system must take the
    // place of the destroyed one.
    audio = CreateAudioSystem();
    EXPECT_EQ(state->opens + state->resets + state->closes, 0);
}

TEST_F(AudioOutputTest, DestroyResetsAndClosesTheOpenOutput) {
    auto state = OpenHandOutput();
    DestroyAudioSystem(audio);
    audio = CreateAudioSystem();
    EXPECT_EQ(state->resets, 1);
    EXPECT_EQ(state->closes, 1);
}

TEST_F(AudioOutputTest, WithoutADeviceTheGameWarnsOnceAndPlaysOnTheVirtualClock) {
    auto state = std::make_shared<kstest::HandOutputState>();
    state->refuseOpen = true;
    SetAudioOutputDevice(audio, std::make_unique<kstest::HandOutput>(state));
    testing::internal::CaptureStderr();
    OpenAudioOutput(audio);
    OpenAudioOutput(audio);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot open audio output: no device here; running without sound\n");
    SubmitAudio(audio);
    EXPECT_EQ(GetMixedFrameCount(audio), 4096u);
}

TEST_F(AudioOutputTest, ALostDeviceWarnsOnceAndTheGameGoesOnSilently) {
    auto state = OpenHandOutput();
    // Four writes go out in the first submission and two in the second, whose third write, the
    // seventh in all, throws.
    state->writesBeforeFailure = 6;
    AddSound(3, ConstantSample(44100, 1000));
    PlaySoundVoice(audio, 3, true, 0.0f, 1.0f);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 120; ++frame) {
        ASSERT_NO_THROW(SubmitAudio(audio)) << frame;
        // Without this the output would stay full after four writes and the failing write would
        // never be reached.
        std::fill(std::begin(state->queued), std::end(state->queued), false);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Audio submission failed: device unplugged; running without sound\n");
    // HandOutput throws before it records a write, and after the loss no buffer is sent to it
    // again.
    EXPECT_EQ(state->written.size(), 6u);
    // Two seconds of the null output's clock after the loss: about 90,000 frames more.
    EXPECT_GT(GetMixedFrameCount(audio), 85000u);
    EXPECT_LT(GetMixedFrameCount(audio), 105000u);
}

// The virtual clock: 735 frames a 1/60 s frame, buffers played back to back.
TEST(NullAudioOutput, BuffersComeFreeAsTheClockPassesTheirEnds) {
    auto out = CreateNullAudioOutput();
    out->Open();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(out->IsQueued(i));
    // 1,024 stereo frames. The four writes below end at 1,024, 2,048, 3,072 and 4,096 on the
    // output's clock.
    std::vector<int16_t> pcm(2048);
    for (int i = 0; i < 4; ++i) out->Write(i, pcm.data());
    out->AdvanceClock(1.0 / 60.0);   // 735
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(out->IsQueued(i));
    out->AdvanceClock(1.0 / 60.0);   // 1,470: buffer 0 has played
    EXPECT_FALSE(out->IsQueued(0));
    EXPECT_TRUE(out->IsQueued(1));
    out->AdvanceClock(0.0);
    out->AdvanceClock(-1.0);         // time never runs back
    EXPECT_TRUE(out->IsQueued(1));
    out->Write(0, pcm.data());       // queued behind buffer 3: ends at 5,120
    // The clock stood at 1,470, and 1,470 + 3,650 = 5,120, exactly the end of buffer 0, which
    // already counts as played.
    out->AdvanceClock(3650.0 / 44100.0);   // 5,120
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(out->IsQueued(i)) << i;
    // Ran dry: the next buffer starts now, not where the last one ended.
    out->AdvanceClock(1.0);
    // The clock is at 49,220, so this buffer ends at 50,244; 1,000 frames later 24 are still to
    // play. Counted from 5,120 it would long be free.
    out->Write(2, pcm.data());
    out->AdvanceClock(1000.0 / 44100.0);
    EXPECT_TRUE(out->IsQueued(2));
    out->Reset();
    EXPECT_FALSE(out->IsQueued(2));
}

TEST_F(AudioOutputTest, ScriptedFramesMixTheSameCountEveryRun) {
    SetAudioOutputDevice(audio, CreateNullAudioOutput());
    OpenAudioOutput(audio);
    for (int frame = 1; frame <= 600; ++frame) {
        SubmitAudio(audio);
        // The clock moved 735 frames before each submission; the first four
        // buffers started at the first frame's 735.
        const size_t buffers = 4 + (735 * (frame - 1)) / 1024;
        // At frame 2 the quotient is 0 and the count stays at 4 buffers; at frame 3, 1,470 / 1,024
        // gives 1 and a fifth is mixed.
        ASSERT_EQ(GetMixedFrameCount(audio), 1024 * buffers) << frame;
    }
}

TEST_F(AudioOutputTest, CaptureNamesAreCheckedLikeScreenshotNames) {
    for (const char* bad : {"", "../x.wav", "sub/x.wav", "a b.wav", "..wav"}) {
        kstest::ScopedEnv env({{"KESTRUNE_AUDIO_CAPTURE", bad}});
        try {
            ChooseAudioOutput(audio, false);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid audio capture name: ") + bad);
        }
    }
}

TEST_F(AudioOutputTest, ACapturedScriptedRunIsHeardInBuild) {
    kstest::ScratchDir dir;
    // The capture goes to build/ under the current directory, so the test works inside the scratch
    // one.
    kstest::ScopedCurrentDir cwd(dir.path());
    kstest::ScopedEnv env({{"KESTRUNE_AUDIO_CAPTURE", "heard.wav"}});
    SetAudioOutputSilent(audio, true);   // as a scripted run starts
    ChooseAudioOutput(audio, false);
    // Choosing a capture lifts the silence; left on, the file would hold only zeros.
    EXPECT_EQ(impl().silent, 0);
    OpenAudioOutput(audio);
    SubmitAudio(audio);
    EXPECT_TRUE(std::filesystem::exists(dir / "build/heard.wav"));
}

TEST_F(AudioOutputTest, ACaptureThatCannotBeWrittenStopsTheStart) {
    kstest::ScratchDir dir;
    dir.write("file", "x");
    // A path below a regular file cannot be created, so the open fails, and its error must reach
    // the caller instead of leading to the null output as a missing device does.
    SetAudioOutputDevice(audio, CreateCaptureAudioOutput((dir / "file/inside.wav").string()));
    testing::internal::CaptureStderr();
    EXPECT_THROW(OpenAudioOutput(audio), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "not taken for a missing device";
}

} // namespace
