// Synthesised sounds under wavs/: every file of the sound table, and the
// countdown of Hollendune Gardens, which its override folder replaces.
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "audio/sound_table.h"
#include "content_generator.h"
#include "sound_recipes.h"

namespace content {
namespace {

using namespace synth;

uint32_t SeedOf(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

void WriteSound(Output& out, const std::string& rel, const SoundRecipe* recipe, std::string_view name) {
    if (!recipe) throw std::runtime_error("No recipe for the sound " + std::string(name));
    Wave w = recipe->make(SeedOf(name));
    if (!recipe->loop) FadeEdges(w, 0.0015, 0.02);   // from silence to silence
    Normalize(w, recipe->peak);
    out.Wav(rel, ToPcm(w), kRate, 1);
}

// A garden bird's two-note whistle in place of the countdown beep.
Wave BirdCountdown(uint32_t) {
    return Render(0.3, [](double t) {
        const double phase = kTau * (2200 * t + 0.5 * 1400 * t * t) + 0.6 * std::sin(kTau * 28 * t);
        return static_cast<float>(std::sin(phase)) * AttackRelease(t, 0.01, 0.08, 0.27);
    });
}
const SoundRecipe kBirdCountdown = {"hollendune/countdown", 0.7f, false, BirdCountdown};

} // namespace

void GenerateSounds(Output& out)
{
    for (uint32_t id = 0; id < kEffectSoundCount; ++id)
        WriteSound(out, StockSoundPath(id), FindEffectRecipe(kEffectNames[id]), kEffectNames[id]);
    std::set<std::string> written;
    auto writeAmbient = [&](const char* entry) {
        if (written.insert(entry).second)
            WriteSound(out, std::string("wavs/") + entry + ".wav", FindAmbientRecipe(entry), entry);
    };
    for (const char* entry : kThemeAmbientSounds) writeAmbient(entry);
    for (const char* entry : kAmbientSounds) writeAmbient(entry);
    WriteSound(out, "levels/hollendune/custom/countdown.wav", &kBirdCountdown, kBirdCountdown.name);
}

} // namespace content
