// The generated stock sound set through the sound bank: every id of the table
// filled, levels that are heard and not clipped, loops without a click, the
// loud one-shots that the mixer's overload check needs, and the table
// following a race's level in and out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_fixture.h"
#include "audio/mixer.h"
#include "audio/sound_bank.h"
#include "audio/sound_file_writers.h"
#include "audio/sound_table.h"
#include "platform/data_paths.h"
#include "race/race_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace kstest;

bool IsTableId(uint32_t id) { return !StockSoundPath(id).empty(); }

double Rms(const SoundSample& s) {
    double sum = 0.0;
    for (int16_t v : s.samples) sum += double(v) * v;
    return s.samples.empty() ? 0.0 : std::sqrt(sum / double(s.samples.size()));
}

int Peak(const SoundSample& s) {
    int most = 0;
    for (int16_t v : s.samples) most = std::max(most, std::abs(int(v)));
    return most;
}

// The generated data folder as the current one, its table loaded.
class StockSounds : public AudioTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(GeneratedContent().empty()) << "the content generator did not run";
        here_ = std::make_unique<ScopedCurrentDir>(GeneratedContent());
        LoadSoundTable(audio);
    }
    ~StockSounds() override { gOverrideIndex.clear(); }
    const SoundSample& Sample(uint32_t id) { return impl().soundBank.at(id); }

    std::unique_ptr<ScopedCurrentDir> here_;
};

TEST_F(StockSounds, EveryIdOfTheTableIsFilledAndNothingElse) {
    size_t filled = 0;
    for (const auto& [id, sample] : impl().soundBank) {
        SCOPED_TRACE(StockSoundPath(id));
        EXPECT_TRUE(IsTableId(id)) << id;
        EXPECT_FALSE(IsEmptySoundSample(sample)) << id;
        EXPECT_EQ(sample.channels, 1u) << id;
        ++filled;
    }
    EXPECT_EQ(filled, 42u + 2u + 48u + 57u);
    for (uint32_t id : {6u, 22u, 24u, 38u, 32u, 33u}) EXPECT_EQ(Sample(id).rate, 22050u) << id;
    // The copies are the files they copy.
    EXPECT_EQ(Sample(kSprinklerSoundId).samples, Sample(kFirstThemeAmbientId + kSprinklerAmbient).samples);
    EXPECT_EQ(Sample(kHelicopterSoundId).samples, Sample(kFirstThemeAmbientId + kHelicopterAmbient).samples);
}

// None silent, none clipped: no peak beyond 32,000 and no flat top there.
TEST_F(StockSounds, EverySampleIsHeardAndNoneClips) {
    for (const auto& [id, sample] : impl().soundBank) {
        EXPECT_GT(Rms(sample), 100.0) << StockSoundPath(id);
        EXPECT_LE(Peak(sample), 32000) << StockSoundPath(id);
        const auto atTheTop = std::count_if(sample.samples.begin(), sample.samples.end(),
                                            [](int16_t v) { return std::abs(int(v)) >= 32000; });
        EXPECT_LE(atTheTop, 1) << StockSoundPath(id);
    }
}

// The errors of a linear predictor of order 16 fitted to a sample played
// round and round: small where the sound goes on as it went, large at a
// click or a jump the sound does not make itself.
std::vector<double> PredictionErrors(const std::vector<int16_t>& s) {
    constexpr int kOrder = 16;
    const size_t n = s.size();
    double r[kOrder + 1] = {};
    for (int k = 0; k <= kOrder; ++k)
        for (size_t i = 0; i < n; ++i) r[k] += double(s[i]) * s[(i + k) % n];
    // Levinson-Durbin.
    double a[kOrder + 1] = {1.0}, e = r[0] + 1e-9;
    for (int m = 1; m <= kOrder; ++m) {
        double acc = r[m];
        for (int k = 1; k < m; ++k) acc += a[k] * r[m - k];
        const double reflection = -acc / e;
        double next[kOrder + 1];
        std::copy(a, a + kOrder + 1, next);
        for (int k = 1; k < m; ++k) next[k] = a[k] + reflection * a[m - k];
        next[m] = reflection;
        std::copy(next, next + kOrder + 1, a);
        e *= 1.0 - reflection * reflection;
    }
    std::vector<double> errors(n);
    for (size_t i = 0; i < n; ++i) {
        double v = s[i];
        for (int k = 1; k <= kOrder; ++k) v += a[k] * s[(i + n - k) % n];
        errors[i] = std::fabs(v);
    }
    return errors;
}

// Any of them may loop (the engines and skids always do, emitters may loop
// any ambient). A sound that ends in silence starts again from silence; one
// that does not goes on across its end as it goes on anywhere else: there
// the error of prediction stays within twice its own 99.9th percentile.
TEST_F(StockSounds, EverySampleLoopsWithoutAClick) {
    for (const auto& [id, sample] : impl().soundBank) {
        const std::vector<int16_t>& s = sample.samples;
        double tail = 0.0;   // its last millisecond
        for (size_t i = s.size() - 22; i < s.size(); ++i) tail = std::max(tail, std::fabs(double(s[i])));
        if (tail < 0.02 * Peak(sample)) continue;
        std::vector<double> errors = PredictionErrors(s);
        const double atTheSeam = *std::max_element(errors.begin(), errors.begin() + 16);
        std::vector<double> inside(errors.begin() + 16, errors.end());
        std::nth_element(inside.begin(), inside.begin() + inside.size() * 999 / 1000, inside.end());
        EXPECT_LE(atTheSeam, 2.0 * inside[inside.size() * 999 / 1000]) << StockSoundPath(id);
    }
}

TEST_F(StockSounds, TheSoundFolderStaysWithin15MB) {
    uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator("wavs"))
        if (e.is_regular_file()) bytes += e.file_size();
    EXPECT_LE(bytes, 15u * 1024 * 1024);
}

// The mixer's overload check: twelve one-shots of one effect at the
// pitches (12,000 + 800 k) / 22,050 overload the raw mix, the limiter holds
// the output between 10,001 and 30,000, and all have ended after 200 buffers.
TEST_F(StockSounds, FourLoudOneShotsOverloadTheMixAndFinish) {
    for (uint32_t effect : {0u, 14u, 27u, 34u}) {
        SCOPED_TRACE(StockSoundPath(effect));
        impl().voices.clear();
        impl().limiterGain = 1.0f;
        std::fill(&impl().pendingMix[0][0], &impl().pendingMix[0][0] + 2 * kAudioBufferFrames, 0.0f);
        for (int k = 0; k < 12; ++k) {
            AudioVoice* v = FindAudioVoice(audio, PlaySoundVoice(audio, effect, false, -0.25f, 1.0f));
            ASSERT_NE(v, nullptr);
            v->pitch = v->smoothedPitch = (12000.0f + 800.0f * k) / 22050.0f;
        }
        float lowestGain = 1.0f;
        int loudest = 0;
        for (int b = 0; b < 200; ++b) {
            for (int16_t s : Mix()) loudest = std::max(loudest, std::abs(int(s)));
            lowestGain = std::min(lowestGain, impl().limiterGain);
        }
        EXPECT_LT(lowestGain, 30000.0f / 32767.0f);   // the raw mix passed 32,767
        EXPECT_GT(loudest, 10000);
        EXPECT_LE(loudest, 30000);
        EXPECT_TRUE(impl().voices.empty());
    }
}

// Hollendune Gardens counts down with its own sound while it is the level.
TEST_F(StockSounds, HollenduneReplacesTheCountdown) {
    const std::vector<int16_t> stock = Sample(7).samples;
    IndexLevelOverrides("levels/hollendune", false);
    LoadSoundTable(audio);
    EXPECT_NE(Sample(7).samples, stock);
    gOverrideIndex.clear();
    LoadSoundTable(audio);
    EXPECT_EQ(Sample(7).samples, stock);
}

// ---- through the race load and teardown ----

class RaceSoundTable : public RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        audio_ = CreateAudioSystem();
        gAudio = audio_;
    }
    void TearDown() override {
        RaceFixture::TearDown();
        gAudio = nullptr;
        DestroyAudioSystem(audio_);
    }
    bool Plays(uint32_t id) {
        const uint32_t voice = PlaySoundVoice(audio_, id, false, 0.0f, 1.0f);
        if (voice) StopVoice(audio_, voice);
        return voice != 0;
    }
    AudioSystem* audio_ = nullptr;
};

// The race loads its level's replacement of the countdown and an ambient
// that only the level has; after the race the stock countdown plays again
// and the ambient is gone.
TEST_F(RaceSoundTable, ALevelsOverridesPlayDuringItsRaceOnly) {
    std::string pcm;
    for (int i = 0; i < 200; ++i) pcm += Le16(static_cast<uint16_t>(3000));
    WriteFile("levels/track_00/custom/countdown.wav", SimpleWav(1, 1, 12345, 16, pcm));
    WriteFile("levels/track_00/custom/drips.wav", SimpleWav(1, 1, 16000, 16, pcm));
    HideFile("wavs/weather/drips.wav");
    const uint32_t drips = kFirstLevelAmbientId + 47;
    ASSERT_EQ(StockSoundPath(drips), "wavs/weather/drips.wav");
    LoadSoundTable(audio_);
    ASSERT_EQ(GetSoundSampleRate(audio_, 7), 22050u);
    ASSERT_FALSE(Plays(drips));

    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(GetSoundSampleRate(audio_, 7), 12345u);
    EXPECT_TRUE(Plays(7));
    EXPECT_TRUE(Plays(drips));

    FreeRace();
    EXPECT_EQ(GetSoundSampleRate(audio_, 7), 22050u);
    EXPECT_TRUE(Plays(7));
    EXPECT_FALSE(Plays(drips));
}

} // namespace
