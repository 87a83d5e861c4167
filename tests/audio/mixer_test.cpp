/*
 * Checks the mixer's samples, voice positions and limiter by calling MixAudioBuffer through the
 * fixture and comparing with hand-worked values. Each call returns the block mixed by the call
 * before and mixes the next one into pendingMix, which gives the limiter its look-ahead; a change
 * therefore shows in the output one buffer late, while voice positions move at once. That is why
 * most level checks mix two or three buffers first. The last test bypasses this and runs MixVoices
 * directly, comparing its two modes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/audio_fixture.h"
#include "audio/mix_sources.h"
#include "audio/mixer.h"

namespace {

using kstest::AudioTest;
using kstest::ConstantSample;

// The sample most cases play: 8,192 mono frames, all 1,000, at 44,100 Hz.
constexpr uint32_t kFlat = 1;

// The constant sample makes gains readable: at gain 1 and centre pan a settled voice gives 1,000
// on both sides, so other values come from pan, ramps, volume or the limiter.
class Mixer : public AudioTest {
protected:
    Mixer() { AddSound(kFlat, ConstantSample(8192, 1000)); }
    int16_t Left(const std::vector<int16_t>& pcm, int frame) { return pcm[2 * frame]; }
    int16_t Right(const std::vector<int16_t>& pcm, int frame) { return pcm[2 * frame + 1]; }
    // Every left sample of several buffers, in order.
    std::vector<int> LeftSamples(int buffers) {
        std::vector<int> all;
        for (int b = 0; b < buffers; ++b) {
            const std::vector<int16_t> pcm = Mix();
            for (int f = 0; f < kAudioBufferFrames; ++f) all.push_back(Left(pcm, f));
        }
        return all;
    }
    static int LargestStep(const std::vector<int>& samples) {
        int largest = 0;
        for (size_t i = 1; i < samples.size(); ++i) largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
        return largest;
    }
};

TEST_F(Mixer, TheFirstBufferIsSilentAndTheThirdEndsAtFullLevel) {
    ASSERT_NE(PlaySoundVoice(audio, kFlat, false, 0.0f, 1.0f), 0u);
    const std::vector<int16_t> first = Mix();
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](int16_t v) { return v == 0; }));
    const std::vector<int16_t> second = Mix();
    EXPECT_GT(Left(second, 100), 0) << "the voice is heard one buffer late";
    const std::vector<int16_t> third = Mix();
    EXPECT_EQ(Left(third, kAudioBufferFrames - 1), 1000);
    EXPECT_EQ(Right(third, kAudioBufferFrames - 1), 1000);
}

TEST_F(Mixer, PanSettlesAtItsLaw) {
    // The side away from the pan is scaled by 1 - |pan| and the near side stays full: 0.5 gives
    // left 1,000 * 0.5 = 500 and right 1,000. Pans beyond 1 either way act as 1.
    struct Case {
        float pan;
        int left, right;
    } cases[] = {{0.0f, 1000, 1000}, {0.5f, 500, 1000}, {-0.5f, 1000, 500}, {1.0f, 0, 1000},
                 {-1.0f, 1000, 0},   {3.0f, 0, 1000},   {-7.0f, 1000, 0}};
    for (const Case& c : cases) {
        impl().voices.clear();
        const uint32_t id = PlaySoundVoice(audio, kFlat, true, c.pan, 1.0f);
        std::vector<int16_t> pcm;
        // The first buffer still carries the previous case's block; by the end of the third the
        // new voice has settled.
        for (int b = 0; b < 3; ++b) pcm = Mix();
        EXPECT_EQ(Left(pcm, kAudioBufferFrames - 1), c.left) << c.pan;
        EXPECT_EQ(Right(pcm, kAudioBufferFrames - 1), c.right) << c.pan;
        EXPECT_EQ(GetVoiceInfo(audio, id).pan, std::clamp(c.pan, -1.0f, 1.0f));
    }
}

TEST_F(Mixer, VoicesStartAndStopWithoutAClick) {
    const uint32_t id = PlaySoundVoice(audio, kFlat, true, 0.0f, 1.0f);
    std::vector<int> heard = LeftSamples(3);
    StopVoice(audio, id);
    EXPECT_FALSE(IsVoiceActive(audio, id));
    EXPECT_EQ(impl().voices.size(), 1u) << "a stopped voice fades before it goes";
    // The first of these was mixed before the stop; the fade is in the second. Without smoothing
    // the step would be near 1,000 rather than at most 29.
    const std::vector<int> fading = LeftSamples(2);
    heard.insert(heard.end(), fading.begin(), fading.end());
    EXPECT_LE(LargestStep(heard), 29);
    EXPECT_LE(std::abs(heard.back()), 1);
    EXPECT_TRUE(impl().voices.empty());
    EXPECT_THROW(GetVoiceInfo(audio, id), std::runtime_error);
}

TEST_F(Mixer, AVoiceStoppedWhileRisingFadesFromWhereItIs) {
    const uint32_t id = PlaySoundVoice(audio, kFlat, true, 0.0f, 0.002f);
    Mix();
    Mix();   // settled at 2
    // Only the target gain changes here; no mixing happens before the stop, so the smoothed gain
    // is still 0.002 and the fade must start from there, not from 1.
    FindAudioVoice(audio, id)->gain = 1.0f;
    StopVoice(audio, id);   // before the rise to 1,000 has begun
    const std::vector<int> heard = LeftSamples(3);
    EXPECT_LE(*std::max_element(heard.begin(), heard.end()), 2);
    EXPECT_TRUE(impl().voices.empty());
}

TEST_F(Mixer, PositionsAfterOneBufferFollowThePitch) {
    for (float pitch : {0.25f, 0.5f, 2.0f, 4.0f, -2.0f, -16.0f}) {
        impl().voices.clear();
        const uint32_t id = PlaySoundVoice(audio, kFlat, true, 0.0f, 1.0f);
        // Set before the first mix, so the whole buffer runs at this pitch with no glide.
        FindAudioVoice(audio, id)->pitch = pitch;
        Mix();
        double expected = std::fmod(1024.0 * pitch, 8192.0);
        // std::fmod keeps the sign of its dividend: pitch -2 gives -2,048, which wraps to 6,144.
        if (expected < 0) expected += 8192.0;
        EXPECT_NEAR(GetVoiceInfo(audio, id).position, expected, 0.001) << pitch;
        EXPECT_EQ(GetVoiceInfo(audio, id).pitch, pitch);
    }
}

TEST_F(Mixer, ASampleAtHalfTheRateMovesAtHalfTheSpeed) {
    AddSound(2, ConstantSample(8192, 1000, 22050));
    const uint32_t id = PlaySoundVoice(audio, 2, true, 0.0f, 1.0f);
    FindAudioVoice(audio, id)->pitch = 3.0f;
    Mix();
    // 1,024 output frames * 3 * 22,050 / 44,100 = 1,536 sample frames.
    EXPECT_NEAR(GetVoiceInfo(audio, id).position, 1536.0, 0.001);
}

TEST_F(Mixer, AtMost256VoicesPlay) {
    for (uint32_t i = 1; i <= 256; ++i) ASSERT_EQ(PlaySoundVoice(audio, kFlat, true, 0.0f, 0.001f), i);
    EXPECT_EQ(PlaySoundVoice(audio, kFlat, true, 0.0f, 0.001f), 0u);
    EXPECT_EQ(GetStartedVoiceCount(audio), 256u);
    // Growth would move the voices in memory and invalidate pointers such as those FindAudioVoice
    // returns.
    EXPECT_EQ(impl().voices.capacity(), 256u) << "the voice list never grew";
}

TEST_F(Mixer, EmptyOrMissingSoundsStartNoVoice) {
    SoundSample noSamples = ConstantSample(0, 0);
    SoundSample noRate = ConstantSample(10, 1, 0);
    SoundSample noChannels = ConstantSample(10, 1);
    // Cleared afterwards because ConstantSample with 0 channels would also make the samples empty,
    // and the case would then only repeat noSamples.
    noChannels.channels = 0;
    AddSound(10, noSamples);
    AddSound(11, noRate);
    AddSound(12, noChannels);
    for (uint32_t id : {10u, 11u, 12u, 99u}) EXPECT_EQ(PlaySoundVoice(audio, id, false, 0.0f, 1.0f), 0u) << id;
    EXPECT_EQ(GetStartedVoiceCount(audio), 0u);
    EXPECT_EQ(PlaySoundVoice(audio, kFlat, false, 0.0f, 1.0f), 1u) << "ids start at 1";
}

TEST_F(Mixer, UnknownVoiceIdsAreIgnoredOrRefused) {
    StopVoice(audio, 42);
    EXPECT_FALSE(IsVoiceActive(audio, 42));
    try {
        GetVoiceInfo(audio, 42);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Inactive audio voice");
    }
}

TEST_F(Mixer, StereoReachesBothSidesAndMonoFeedsBoth) {
    SoundSample stereo = ConstantSample(4096, 0, 44100, 2);
    for (size_t f = 0; f < 4096; ++f) stereo.samples[2 * f] = 600, stereo.samples[2 * f + 1] = -900;
    AddSound(2, stereo);
    AddSound(3, ConstantSample(4096, 700));
    for (auto [sound, left, right] : {std::tuple{2u, 600, -900}, std::tuple{3u, 700, 700}}) {
        impl().voices.clear();
        PlaySoundVoice(audio, sound, true, 0.0f, 1.0f);
        std::vector<int16_t> pcm;
        for (int b = 0; b < 3; ++b) pcm = Mix();
        EXPECT_EQ(Left(pcm, 500), left) << sound;
        EXPECT_EQ(Right(pcm, 500), right) << sound;
    }
}

TEST_F(Mixer, APausedVoiceHoldsItsPlace) {
    const uint32_t id = PlaySoundVoice(audio, kFlat, false, 0.0f, 1.0f);
    Mix();
    const double before = GetVoiceInfo(audio, id).position;
    SetAllVoicesPaused(audio, true);
    EXPECT_EQ(impl().effectsPaused, 1);
    // This returns the block mixed before the pause; the next one is the first made while paused.
    Mix();
    const std::vector<int16_t> silent = Mix();
    EXPECT_EQ(GetVoiceInfo(audio, id).position, before);
    EXPECT_EQ(Left(silent, 10), 0);
    SetAllVoicesPaused(audio, false);
    // Returns the last silent block while mixing the first after the pause, so the position moves
    // on by 1,024 before anything is heard.
    Mix();
    EXPECT_EQ(GetVoiceInfo(audio, id).position, before + 1024.0);
    EXPECT_EQ(Left(Mix(), 10), 1000) << "it goes on at full level";
}

TEST_F(Mixer, AOneShotEndsWithARampAndIsRemoved) {
    AddSound(4, ConstantSample(1500, 1000));
    for (float pitch : {1.0f, -1.0f}) {
        impl().voices.clear();
        const uint32_t id = PlaySoundVoice(audio, 4, false, 0.0f, 1.0f);
        AudioVoice* v = FindAudioVoice(audio, id);
        v->pitch = pitch;
        // From position 0 a reversed one-shot would run off the start at once.
        if (pitch < 0) v->position = 1499.0;   // reversed: from the last frame
        std::vector<int> heard = LeftSamples(3);
        EXPECT_TRUE(impl().voices.empty()) << pitch;
        // Played from frame 1,024 of the output: 1,500 frames, the last 64 a ramp.
        const int end = 1024 + 1500;
        EXPECT_EQ(heard[end - 80], 1000) << pitch;
        // 40 of the 64 ramp frames remain, about 1,000 * 40 / 64 = 625; at the last frame 1 / 64
        // leaves 16 at most.
        EXPECT_GT(heard[end - 40], 300) << pitch;
        EXPECT_LT(heard[end - 40], 700) << pitch;
        EXPECT_LE(heard[end - 1], 16) << pitch;
        EXPECT_EQ(heard[end + 1], 0) << pitch;
        EXPECT_LE(LargestStep(heard), 29) << pitch;
    }
}

TEST_F(Mixer, TheLimiterLooksAheadAndRecovers) {
    // A mix of 10,000 with one spike of 60,000 in the left channel at frame 1,000.
    for (auto& frame : impl().pendingMix) frame[0] = frame[1] = 10000.0f;
    // Written straight into the block the next Mix returns. The peak needs a gain of 30,000 /
    // 60,000 = 0.5, a fall of 0.5 that at 1/220 a frame takes 110 frames and so starts from frame
    // 890.
    impl().pendingMix[1000][0] = 60000.0f;
    const std::vector<int16_t> pcm = Mix();
    EXPECT_EQ(Left(pcm, 1000), 30000);
    EXPECT_EQ(Right(pcm, 1000), 5000) << "both channels share the gain";
    EXPECT_EQ(Left(pcm, 889), 10000) << "more than 110 frames ahead: untouched";
    EXPECT_NEAR(Left(pcm, 945), 7500, 1) << "the gain falls 1/220 a frame towards the peak";
    EXPECT_NEAR(Left(pcm, 1001), 5001, 1) << "and recovers 1/4,410 of the gap a frame after it";
    // 23 frames of recovery leave 0.4974 of the 0.5 gap, so the gain is 0.5026 and the sample
    // about 5,026.
    EXPECT_NEAR(Left(pcm, 1023), 10000 * (1.0 - 0.5 * std::pow(1.0 - 1.0 / 4410.0, 23.0)), 1);
}

TEST_F(Mixer, LoudSourcesStayUnderTheCeiling) {
    AddSound(5, ConstantSample(3000, 32767));
    AddSound(6, ConstantSample(3000, -32768, 44100));
    PlaySoundVoice(audio, 5, false, -0.3f, 1.0f);
    PlaySoundVoice(audio, 5, false, 0.0f, 1.0f);
    // With all three settled the left side would be 32,767 + 32,767 - 32,768 * 0.8 * 0.6, about
    // 49,805, far over the ceiling of 30,000.
    PlaySoundVoice(audio, 6, false, 0.4f, 0.8f);
    const std::vector<int16_t> pcm = [&] {
        std::vector<int16_t> all;
        for (int b = 0; b < 5; ++b) {
            const std::vector<int16_t> one = Mix();
            all.insert(all.end(), one.begin(), one.end());
        }
        return all;
    }();
    const auto [low, high] = std::minmax_element(pcm.begin(), pcm.end());
    EXPECT_LE(*high, 30000);
    EXPECT_GE(*low, -30000);
    EXPECT_GT(std::max<int>(*high, -*low), 29500) << "held at the ceiling, not far below it";
}

TEST_F(Mixer, MusicPlaysFromTheDecodedSampleAndStopsWhenItsFramesAreUsed) {
    impl().decodedMusic = ConstantSample(4000, 1000, 22050);
    impl().musicVolume = 1.0f;
    impl().musicFramesLeft = 100.0;
    Mix();
    const std::vector<int16_t> pcm = Mix();
    EXPECT_EQ(Left(pcm, 0), 1000);
    EXPECT_EQ(Right(pcm, 199), 1000);
    EXPECT_EQ(Left(pcm, 200), 0) << "100 source frames at 22,050 Hz are 200 output frames";
    EXPECT_EQ(impl().musicFramesLeft, 0.0);
    EXPECT_DOUBLE_EQ(impl().decodedMusicPosition, 100.0);
}

TEST_F(Mixer, MutedOrSilentMusicKeepsOrHoldsItsPlace) {
    impl().decodedMusic = ConstantSample(4000, 1000, 44100);
    impl().musicVolume = 0.0f;
    Mix();
    EXPECT_EQ(Left(Mix(), 5), 0);
    EXPECT_DOUBLE_EQ(impl().decodedMusicPosition, 2048.0 - 0.0) << "volume 0: the music moves on unheard";
    impl().musicMuted = 1;
    Mix();
    EXPECT_DOUBLE_EQ(impl().decodedMusicPosition, 2048.0) << "muted: the music holds";
    impl().musicMuted = 0;
    impl().musicVolume = 0.5f;
    Mix();
    EXPECT_DOUBLE_EQ(impl().decodedMusicPosition, 3072.0);
    // Heard at half volume from the block before, while this call takes the position from 3,072
    // past the sample's 4,000 frames to 96.
    EXPECT_EQ(Left(Mix(), 5), 500);
    EXPECT_DOUBLE_EQ(impl().decodedMusicPosition, 4096.0 - 4000.0) << "the music loops";
}

} // namespace

namespace {

// Voices mixed four at a time add exactly what they add one by one: the same
// block, bit for bit, and the same voice state afterwards.
TEST(MixerLanes, FourAtATimeEqualsOneByOne) {
    SoundSample mono = kstest::CosineSample(330.0, 9000.0, 20000, 22050);
    SoundSample stereo = kstest::CosineSample(440.0, 7000.0, 30000, 44100);
    stereo.channels = 2;
    stereo.samples.resize(60000);
    for (size_t f = 0; f < 30000; ++f)
        stereo.samples[2 * f + 1] = static_cast<int16_t>(-stereo.samples[2 * f] / 3 + (f % 17) * 11);
    std::vector<AudioVoice> voices;
    // The fields vary with different periods, so neighbouring voices differ in channels, looping,
    // direction and rate, and four mixed together are seldom alike.
    for (int i = 0; i < 23; ++i) {
        AudioVoice v;
        v.sample = i % 3 == 0 ? &stereo : &mono;
        v.loop = i % 4 != 1;
        v.gain = 0.05f + 0.04f * i;
        v.pan = -1.0f + 0.09f * i;
        v.pitch = (i % 5 == 2 ? -1.0f : 1.0f) * (0.6f + 0.07f * i);
        v.position = 3000.0 + 371.5 * i;
        v.stopping = i == 9;
        v.paused = i == 14;
        v.voiceId = i + 1;
        // PlaySoundVoice is not used here, so the frame count and rate ratio are filled in by
        // hand; 22,050 Hz gives 0.5 sample frames per output frame.
        v.frameCount = static_cast<uint32_t>(v.sample->samples.size() / v.sample->channels);
        v.rateRatio = v.sample->rate / 44100.0;
        voices.push_back(v);
    }
    // Short loops, as the engines play them: many wraps in every buffer, some
    // starting past their end (where the last buffer left them).
    SoundSample shortMono = kstest::CosineSample(220.0, 8000.0, 300, 22050);
    SoundSample shortStereo = kstest::CosineSample(550.0, 6000.0, 500, 44100);
    shortStereo.channels = 2;
    shortStereo.samples.resize(1000);
    for (size_t f = 0; f < 500; ++f)
        shortStereo.samples[2 * f + 1] = static_cast<int16_t>(shortStereo.samples[2 * f] / 2 - (f % 13) * 7);
    for (int i = 0; i < 10; ++i) {
        AudioVoice v;
        v.sample = i % 2 == 0 ? &shortMono : &shortStereo;
        v.loop = 1;
        v.gain = 0.1f + 0.05f * i;
        v.pan = 0.8f - 0.15f * i;
        v.pitch = 0.5f + 0.3f * i;
        v.frameCount = static_cast<uint32_t>(v.sample->samples.size() / v.sample->channels);
        // Every third voice starts beyond its end: voice 3 has 500 frames and starts at 1.3 * 500
        // + 1.11 = 651.11, so the position must wrap before the first read.
        v.position = (i % 3 == 0 ? 1.3 : 0.2) * v.frameCount + 0.37 * i;
        v.voiceId = 100 + i;
        v.rateRatio = v.sample->rate / 44100.0;
        voices.push_back(v);
    }
    // Silent voices (out of earshot, or stopped and faded out), which only move on.
    for (int i = 0; i < 9; ++i) {
        AudioVoice v;
        v.sample = i % 3 == 0 ? &stereo : i % 3 == 1 ? &shortMono : &mono;
        v.loop = i % 4 != 3;
        v.gain = i == 4 ? 0.5f : 0.0f;
        v.stopping = i == 4;
        v.pan = -0.5f + 0.1f * i;
        v.pitch = 0.7f + 0.2f * i;
        v.frameCount = static_cast<uint32_t>(v.sample->samples.size() / v.sample->channels);
        v.position = 0.4 * v.frameCount + 3.0 * i;
        v.stepCount = i % 2 == 0 ? 0 : 500;
        v.smoothedPitch = 0.9f;
        v.voiceId = 200 + i;
        v.rateRatio = v.sample->rate / 44100.0;
        // Scattered among the audible voices, at indexes 0, 3, 6 and on to 24, so the handling of
        // silent ones must not disturb the order or grouping of the rest.
        voices.insert(voices.begin() + 3 * i, v);
    }
    // Both lists start equal and share the samples by pointer; voices keeps the base values that
    // each buffer's pitch and pan are worked from, so changes do not compound.
    std::vector<AudioVoice> lanes = voices, single = voices;
    for (int buffer = 0; buffer < 6; ++buffer) {
        // Zeroed for each buffer, since MixVoices adds to what the block holds.
        float blockLanes[1024][2] = {}, blockSingle[1024][2] = {};
        // Pitch and pan pushed between buffers, as the sound events push them.
        for (size_t k = 0; k < voices.size(); ++k) {
            lanes[k].pitch = single[k].pitch = voices[k].pitch * (1.0f + 0.03f * buffer);
            lanes[k].pan = single[k].pan = std::clamp(voices[k].pan + 0.2f * buffer, -1.0f, 1.0f);
        }
        MixVoices(lanes, 0.8f, blockLanes, true);
        MixVoices(single, 0.8f, blockSingle, false);
        // Float addition depends on order, so equal bits require both modes to add the voices in a
        // matching sequence; a tolerance would hide a difference.
        ASSERT_EQ(std::memcmp(blockLanes, blockSingle, sizeof(blockLanes)), 0) << "buffer " << buffer;
        for (size_t k = 0; k < voices.size(); ++k) {
            // The comparison by index relies on MixVoices neither removing nor reordering voices,
            // even one-shots that have ended.
            ASSERT_EQ(lanes[k].position, single[k].position) << k;
            ASSERT_EQ(lanes[k].smoothedGain, single[k].smoothedGain) << k;
            ASSERT_EQ(lanes[k].smoothedPitch, single[k].smoothedPitch) << k;
            ASSERT_EQ(lanes[k].stepCount, single[k].stepCount) << k;
            ASSERT_EQ(lanes[k].smoothedPan, single[k].smoothedPan) << k;
        }
    }
}

} // namespace
