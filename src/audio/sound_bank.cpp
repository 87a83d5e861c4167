// The sound bank: the stock table, custom car sounds and their cache.
#include "audio/sound_bank.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "audio/audio_system.h"
#include "audio/audio_thread_check.h"
#include "audio/sound_decoders.h"
#include "audio/sound_table.h"
#include "platform/data_paths.h"

namespace {

// One call's decodes by the file they came from, so that an id whose path
// names a file already decoded (the copies 128 and 129, the level ambients
// that are stock ambients) takes a copy instead of decoding it again.
class TableLoader {
public:
    explicit TableLoader(std::map<uint32_t, SoundSample>& bank) : bank_(bank) {}

    // The id's file, decoded or copied; false when it did not open.
    bool Load(uint32_t id) {
        const std::string path = StockSoundPath(id);
        std::string resolved = ResolveDataPath(path.c_str());
        const auto done = decodedFrom_.find(resolved);
        SoundSample sample = done != decodedFrom_.end() ? bank_.at(done->second) : LoadSoundFile(path.c_str());
        const bool opened = sample.rate != 0;   // a file that opens decodes to a rate or throws
        bank_[id] = std::move(sample);
        if (opened && done == decodedFrom_.end()) decodedFrom_.emplace(std::move(resolved), id);
        return opened;
    }

private:
    std::map<uint32_t, SoundSample>& bank_;
    std::map<std::string, uint32_t> decodedFrom_;
};

} // namespace

void LoadSoundTable(AudioSystem* audio) {
    CheckAudioCallThread("LoadSoundTable");
    AudioSystemImpl& impl = *audio->impl;
    impl.voices.clear();   // they point into the entries about to be replaced
    TableLoader table(impl.soundBank);
    for (int i = 0; i < kThemeAmbientCount; ++i) table.Load(kFirstThemeAmbientId + i);
    for (int i = 0; i < kEffectSoundCount; ++i) table.Load(i);
    table.Load(kSprinklerSoundId);
    table.Load(kHelicopterSoundId);
    // A level ambient that only a level's override folder held must not play
    // on once that level is left.
    for (int i = 0; i < kLevelAmbientCount; ++i)
        if (!table.Load(kFirstLevelAmbientId + i)) impl.soundBank.erase(kFirstLevelAmbientId + i);
}

int32_t LoadCustomCarSound(AudioSystem* audio, const char* path, int32_t defaultId) {
    CheckAudioCallThread("LoadCustomCarSound");
    if (!path || !*path) return defaultId;
    AudioSystemImpl& impl = *audio->impl;
    // The file actually found, so that every spelling of it shares one id.
    std::string key = MessagePath(path);
    if (const auto cached = impl.customSoundCache.find(key); cached != impl.customSoundCache.end())
        return cached->second != 0 ? static_cast<int32_t>(cached->second) : defaultId;
    SoundSample sample;
    try {
        sample = LoadSoundFile(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Custom car sound %s: %s; using default sound\n", path, e.what());
        std::fflush(stderr);
        impl.customSoundCache.emplace(std::move(key), 0);
        return defaultId;
    }
    const uint32_t id = impl.nextCustomSoundId++;
    impl.soundBank[id] = std::move(sample);
    impl.customSoundCache.emplace(std::move(key), id);
    return static_cast<int32_t>(id);
}

void UnloadSound(AudioSystem* audio, uint32_t soundId) {
    CheckAudioCallThread("UnloadSound");
    AudioSystemImpl& impl = *audio->impl;
    if (soundId == 0) return;
    const auto entry = impl.soundBank.find(soundId);
    if (entry == impl.soundBank.end()) return;
    const SoundSample* sample = &entry->second;
    std::erase_if(impl.voices, [sample](const AudioVoice& v) { return v.sample == sample; });
    std::erase_if(impl.customSoundCache, [soundId](const auto& cached) { return cached.second == soundId; });
    impl.soundBank.erase(entry);
}

uint32_t GetSoundSampleRate(AudioSystem* audio, uint32_t soundId) {
    CheckAudioCallThread("GetSoundSampleRate");
    const AudioSystemImpl& impl = *audio->impl;
    const auto entry = impl.soundBank.find(soundId);
    if (entry == impl.soundBank.end() || entry->second.rate == 0) return kUnknownSoundRate;
    return entry->second.rate;
}
