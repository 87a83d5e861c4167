// The sound bank on data folders written here: custom car sounds and their
// cache, UnloadSound, sample rates, and the sound table through a level's
// override folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_fixture.h"
#include "audio/error_text.h"
#include "audio/mixer.h"
#include "audio/sound_bank.h"
#include "audio/sound_file_writers.h"
#include "audio/sound_table.h"
#include "platform/data_paths.h"
#include "test_support.h"

namespace {

using namespace kstest;

// A RIFF header and nothing else: a file that opens but does not decode.
const std::string kHeaderOnly("RIFF\x04\x00\x00\x00WAVE", 12);

// 16-bit mono PCM of `frames` copies of `value`.
std::string Wav(uint32_t rate, size_t frames, int16_t value = 1000) {
    std::string data;
    for (size_t i = 0; i < frames; ++i) data += Le16(static_cast<uint16_t>(value));
    return SimpleWav(1, 1, rate, 16, data);
}

// An audio system on a data folder of this test's own.
class SoundBank : public AudioTest {
protected:
    SoundBank() : here_(dir_.path()) {}
    ~SoundBank() override { gOverrideIndex.clear(); }
    void Write(const std::string& rel, const std::string& bytes) { dir_.write(rel, bytes); }
    bool Plays(uint32_t id) {
        const uint32_t voice = PlaySoundVoice(audio, id, false, 0.0f, 1.0f);
        if (voice) StopVoice(audio, voice);
        return voice != 0;
    }

    ScratchDir dir_;
    ScopedCurrentDir here_;
};

// ---- custom car sounds ----

TEST_F(SoundBank, NoPathGivesTheDefault) {
    EXPECT_EQ(LoadCustomCarSound(audio, "", 22), 22);
    EXPECT_EQ(LoadCustomCarSound(audio, nullptr, 24), 24);
    EXPECT_EQ(impl().nextCustomSoundId, kFirstCustomSoundId);
    EXPECT_TRUE(impl().customSoundCache.empty());
}

// A file that is not there still gets an id, one that plays nothing, and
// keeps it whatever default is asked with.
TEST_F(SoundBank, AMissingFileGetsASilentIdOfItsOwn) {
    const int32_t id = LoadCustomCarSound(audio, "cars/x/absent.wav", 22);
    EXPECT_GE(id, static_cast<int32_t>(kFirstCustomSoundId));
    EXPECT_FALSE(Plays(id));
    EXPECT_EQ(LoadCustomCarSound(audio, "cars/x/absent.wav", 24), id);
    EXPECT_EQ(LoadCustomCarSound(audio, "cars/x/other-absent.wav", 22), id + 1);
    EXPECT_EQ(GetSoundSampleRate(audio, id), kUnknownSoundRate);
}

// An undecodable file, a WAV or not: one line, the default, no id spent, and
// the same answer later without trying again.
TEST_F(SoundBank, AnUndecodableFileFallsBackToTheDefaultOnce) {
    const struct {
        const char* path;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"cars/x/noise.wav", kHeaderOnly, "Unsupported WAV: cars/x/noise.wav"},
        {"cars/x/notes.ogg", "an engine note, written down", "Cannot decode custom music (Media Foundation)"},
    };
    Write("cars/x/engine.wav", Wav(48000, 64));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Write(c.path, c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadCustomCarSound(audio, c.path, 22), 22);
        EXPECT_EQ(LoadCustomCarSound(audio, c.path, 24), 24);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Custom car sound ") + c.path + ": " + c.error + "; using default sound\n");
    }
    EXPECT_EQ(LoadCustomCarSound(audio, "cars/x/engine.wav", 22), static_cast<int32_t>(kFirstCustomSoundId));
}

// The cache key is the file found: spellings that find one file share its id.
TEST_F(SoundBank, SpellingsOfOneFileShareAnId) {
    Write("cars/x/y.wav", Wav(48000, 64));
    const int32_t id = LoadCustomCarSound(audio, "cars/x/y.wav", 22);
    ASSERT_GE(id, static_cast<int32_t>(kFirstCustomSoundId));
    for (const char* spelling : {"D:\\CARS\\X\\Y.WAV", "gamedata/cars/x/Y.wav", "cars\\x\\y.wav"})
        EXPECT_EQ(LoadCustomCarSound(audio, spelling, 24), id) << spelling;
    EXPECT_EQ(GetSoundSampleRate(audio, id), 48000u);
    EXPECT_TRUE(Plays(id));
    EXPECT_EQ(impl().nextCustomSoundId, kFirstCustomSoundId + 1);
}

TEST_F(SoundBank, SampleRatesOfUnknownAndRatelessEntriesAre44100) {
    AddSound(3, ConstantSample(10, 1, 22050));
    AddSound(4, ConstantSample(10, 1, 0));
    EXPECT_EQ(GetSoundSampleRate(audio, 3), 22050u);
    EXPECT_EQ(GetSoundSampleRate(audio, 4), kUnknownSoundRate);
    EXPECT_EQ(GetSoundSampleRate(audio, 5), kUnknownSoundRate);
    EXPECT_EQ(GetSoundSampleRate(audio, 0), kUnknownSoundRate);
}

// UnloadSound drops the entry's voices at once (no fade, no mix needed) and
// its cache entries, and nothing else.
TEST_F(SoundBank, UnloadSoundDropsItsVoicesAndItsCacheEntries) {
    Write("wavs/edit/placemod.wav", Wav(22050, 4096));
    const int32_t id = LoadCustomCarSound(audio, "wavs/edit/placemod.wav", 0);
    AddSound(7, ConstantSample(4096, 1000));
    const uint32_t a = PlaySoundVoice(audio, id, true, 0.0f, 1.0f);
    const uint32_t b = PlaySoundVoice(audio, id, false, 0.0f, 1.0f);
    const uint32_t other = PlaySoundVoice(audio, 7, true, 0.0f, 1.0f);
    ASSERT_TRUE(a && b && other);

    UnloadSound(audio, id);
    EXPECT_EQ(FindAudioVoice(audio, a), nullptr);
    EXPECT_EQ(FindAudioVoice(audio, b), nullptr);
    EXPECT_TRUE(IsVoiceActive(audio, other));
    EXPECT_EQ(impl().soundBank.count(id), 0u);
    EXPECT_TRUE(impl().customSoundCache.empty());
    // Asked again, the file is decoded again under a new id.
    EXPECT_EQ(LoadCustomCarSound(audio, "wavs/edit/placemod.wav", 0), id + 1);

    for (uint32_t nothing : {0u, 12345u}) {
        UnloadSound(audio, nothing);
        EXPECT_TRUE(IsVoiceActive(audio, other));
        EXPECT_EQ(impl().soundBank.size(), 2u);
    }
}

// ---- the sound table ----

// Only what is in the folder plays: missing stock files are silent entries,
// missing level ambients no entries at all.
TEST_F(SoundBank, TheTableLoadsWhatExistsAndKeepsSilenceForTheRest) {
    Write("wavs/countdown.wav", Wav(22050, 100));
    Write("wavs/city/crowd.wav", Wav(11025, 100));
    LoadSoundTable(audio);
    auto& bank = impl().soundBank;
    EXPECT_EQ(GetSoundSampleRate(audio, 7), 22050u);
    EXPECT_TRUE(Plays(7));
    EXPECT_EQ(GetSoundSampleRate(audio, kFirstThemeAmbientId + 56), 11025u);    // city/crowd
    EXPECT_EQ(GetSoundSampleRate(audio, kFirstLevelAmbientId + 42), 11025u);    // the same file
    for (uint32_t id : {0u, 41u, 128u, 129u, 400u, 455u}) {
        ASSERT_EQ(bank.count(id), 1u) << id;
        EXPECT_TRUE(IsEmptySoundSample(bank.at(id))) << id;
    }
    for (uint32_t id = kFirstLevelAmbientId; id < kFirstLevelAmbientId + kLevelAmbientCount; ++id)
        EXPECT_EQ(bank.count(id), id == kFirstLevelAmbientId + 42 ? 1u : 0u) << id;
}

// Opening the output loads the table; a second open loads nothing again.
TEST_F(SoundBank, TheFirstOpenOfTheOutputLoadsTheTable) {
    Write("wavs/countdown.wav", Wav(22050, 100));
    OpenHandOutput();
    EXPECT_EQ(GetSoundSampleRate(audio, 7), 22050u);
    Write("wavs/countdown.wav", Wav(11025, 100));
    OpenAudioOutput(audio);
    EXPECT_EQ(GetSoundSampleRate(audio, 7), 22050u);
}

TEST_F(SoundBank, AStockFileThatDoesNotDecodeStopsTheLoad) {
    Write("wavs/honka.wav", kHeaderOnly);
    EXPECT_EQ(ErrorOf([&] { LoadSoundTable(audio); }), "Unsupported WAV: wavs/honka.wav");
}

// Voices point into the entries that a reload replaces: a voice near the end
// of a long sample would read past the end of a shorter replacement.
TEST_F(SoundBank, ReloadingTheTableDropsEveryVoiceFirst) {
    Write("wavs/countdown.wav", Wav(22050, 20000));
    LoadSoundTable(audio);
    const uint32_t voice = PlaySoundVoice(audio, 7, true, 0.0f, 1.0f);
    ASSERT_NE(voice, 0u);
    Mix();
    FindAudioVoice(audio, voice)->position = 19000.0;
    Write("wavs/countdown.wav", Wav(22050, 10));

    LoadSoundTable(audio);
    EXPECT_EQ(FindAudioVoice(audio, voice), nullptr);
    EXPECT_TRUE(impl().voices.empty());
    Mix();
    EXPECT_EQ(impl().soundBank.at(7).samples.size(), 10u);
}

// A level's override folder replaces a stock effect by file name while the
// level is indexed; a level ambient that only the level has plays there and
// is gone once the level is left.
TEST_F(SoundBank, OverridesTakeEffectWithTheTableAndLeaveWithIt) {
    Write("wavs/countdown.wav", Wav(22050, 100));
    Write("levels/l/custom/countdown.wav", Wav(12345, 100));
    Write("levels/l/custom/drips.wav", Wav(16000, 100));   // weather/drips, level ambient 47
    const uint32_t drips = kFirstLevelAmbientId + 47;
    for (int round = 0; round < 2; ++round) {
        IndexLevelOverrides("levels/l", false);
        LoadSoundTable(audio);
        EXPECT_EQ(GetSoundSampleRate(audio, 7), 12345u);
        EXPECT_EQ(GetSoundSampleRate(audio, drips), 16000u);
        EXPECT_TRUE(Plays(drips));

        gOverrideIndex.clear();
        LoadSoundTable(audio);
        EXPECT_EQ(GetSoundSampleRate(audio, 7), 22050u);
        EXPECT_FALSE(Plays(drips));
        EXPECT_EQ(GetSoundSampleRate(audio, drips), kUnknownSoundRate);
    }
}

// Custom sounds outlive the table's reloads; the table's ids are never custom.
TEST_F(SoundBank, CustomSoundsSurviveTableReloads) {
    Write("cars/x/horn.wav", Wav(32000, 64));
    const int32_t id = LoadCustomCarSound(audio, "cars/x/horn.wav", 15);
    LoadSoundTable(audio);
    LoadSoundTable(audio);
    EXPECT_EQ(GetSoundSampleRate(audio, id), 32000u);
    EXPECT_EQ(LoadCustomCarSound(audio, "cars/x/horn.wav", 15), id);
    EXPECT_EQ(StockSoundPath(id), "");
}

TEST(SoundTable, PathsOfEveryRange) {
    const struct {
        uint32_t id;
        const char* path;
    } cases[] = {
        {7, "wavs/countdown.wav"},           {15, "wavs/honka.wav"},          {22, "wavs/electric.wav"},
        {24, "wavs/petrol.wav"},             {29, "wavs/servo.wav"},          {41, "wavs/throw.wav"},
        {42, ""},                            {127, ""},                       {128, "wavs/hood/sprinkler.wav"},
        {129, "wavs/toys/helicopter.wav"},   {130, ""},                       {199, ""},
        {200, "wavs/market/freezer.wav"},    {247, "wavs/weather/drips.wav"}, {248, ""},
        {399, ""},                           {400, "wavs/market/freezer.wav"}, {436, "wavs/toys/helicopter.wav"},
        {456, "wavs/city/crowd.wav"},        {457, ""},                        {65536, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StockSoundPath(c.id), c.path) << c.id;
}

// Seven theme folders in id order, of 8, 6, 7, 6, 8, 9 and 13 files; the
// level ambients add one more folder. Overrides match by file name alone, so
// no two files of the set share one.
TEST(SoundTable, ThemeFoldersAndUniqueFileNames) {
    std::vector<std::pair<std::string, int>> folders;
    for (const char* entry : kThemeAmbientSounds) {
        const std::string folder = std::string(entry).substr(0, std::string(entry).find('/'));
        if (folders.empty() || folders.back().first != folder) folders.push_back({folder, 0});
        folders.back().second++;
    }
    ASSERT_EQ(folders.size(), 7u);
    const int sizes[] = {8, 6, 7, 6, 8, 9, 13};
    for (size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(folders[i].second, sizes[i]) << folders[i].first;

    std::set<std::string> levelFolders;
    for (const char* entry : kAmbientSounds) levelFolders.insert(std::string(entry).substr(0, std::string(entry).find('/')));
    EXPECT_EQ(levelFolders.size(), 8u);

    std::map<std::string, std::string> byName;
    auto add = [&](const std::string& path) {
        const std::string name = path.substr(path.rfind('/') + 1);
        const auto [at, fresh] = byName.emplace(name, path);
        EXPECT_TRUE(fresh || at->second == path) << path << " and " << at->second;
    };
    for (uint32_t id = 0; id < 65536; ++id)
        if (const std::string path = StockSoundPath(id); !path.empty()) add(path);
    EXPECT_EQ(byName.size(), 42u + 57u + 5u);
}

} // namespace
