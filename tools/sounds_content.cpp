// Synthesised sounds under wavs/: every file of the sound table, and the
// countdown of Hollendune Gardens, which its override folder replaces.
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "audio/sound_table.h"
#include "editor/editor_modes.h"
#include "content_generator.h"
#include "sound_recipes.h"

namespace content {
namespace {

using namespace synth;

// FNV-1a over the name's bytes, so a sound's noise depends on its name alone and stays the same
// from run to run, whatever its place in a table. The cast to uint8_t keeps bytes above 127 from
// being sign-extended where char is signed.
uint32_t SeedOf(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

// A null recipe throws, which ends the whole generation rather than leaving a sound out.
void WriteSound(Output& out, const std::string& rel, const SoundRecipe* recipe, std::string_view name) {
    if (!recipe) throw std::runtime_error("No recipe for the sound " + std::string(name));
    Wave w = recipe->make(SeedOf(name));
    // A loop is not faded, since a dip at its ends would be heard on each round. Fading comes
    // before Normalize so that the peak is measured on what remains after it.
    if (!recipe->loop) FadeEdges(w, 0.0015, 0.02);   // from silence to silence
    Normalize(w, recipe->peak);
    out.Wav(rel, ToPcm(w), kRate, 1);
}

// A garden bird's two-note whistle in place of the countdown beep.
Wave BirdCountdown(uint32_t) {
    return Render(0.3, [](double t) {
        // The phase is the integral of the frequency, hence the 0.5: the pitch climbs from 2200 Hz
        // by 1400 Hz a second, to 2620 Hz at 0.3 s. The last term adds a vibrato of 0.6 × 28,
        // about 17 Hz either way.
        const double phase = kTau * (2200 * t + 0.5 * 1400 * t * t) + 0.6 * std::sin(kTau * 28 * t);
        return static_cast<float>(std::sin(phase)) * AttackRelease(t, 0.01, 0.08, 0.27);
    });
}
const SoundRecipe kBirdCountdown = {"hollendune/countdown", 0.7f, false, BirdCountdown};

// The track editor's sounds: short clicks and tones, each its own pitch and
// shape, so that a test can tell them apart.
Wave EditorMenuIn(uint32_t) {
    Wave w = Silence(0.22);
    Mix(w, Strike(660, 0.1, {{1, 1, 0.04}, {2, 0.25, 0.02}}), 0);
    // Starts before the first tone's 0.1 s are over and ends at 0.19 s, inside the 0.22 s buffer.
    Mix(w, Strike(990, 0.12, {{1, 1, 0.05}, {2, 0.25, 0.02}}), 0.07);
    return w;
}
Wave EditorMenuOut(uint32_t) {
    Wave w = Silence(0.22);
    Mix(w, Strike(990, 0.1, {{1, 1, 0.04}, {2, 0.2, 0.02}}), 0);
    Mix(w, Strike(660, 0.12, {{1, 1, 0.05}, {2, 0.2, 0.02}}), 0.07);
    return w;
}
Wave EditorPlace(uint32_t seed) {
    Wave w = Strike(180, 0.16, {{1, 1, 0.05}, {2.7, 0.5, 0.02}}, 0.0008);
    Mix(w, NoiseBurst(0.03, seed, Biquad::LowPass(1500), Decay(0.008, 0.0003)), 0, 0.6f);
    return w;
}
Wave EditorDelete(uint32_t seed) {
    // The centre falls from 3000 Hz to 750 Hz at 0.25 s; a longer sound needs a gentler slope, as
    // this one reaches zero at a third of a second.
    return SweptNoise(0.25, seed, [](double t) { return 3000.0 - 9000.0 * t; }, 2.0, Decay(0.08, 0.002));
}
Wave EditorRotate(uint32_t seed) {
    Wave w = Strike(1400, 0.05, {{1, 1, 0.01}, {1.9, 0.5, 0.006}}, 0.0005);
    Mix(w, NoiseBurst(0.02, seed, Biquad::HighPass(3000), Decay(0.004, 0.0002)), 0.025, 0.4f);
    return w;
}
Wave EditorConstruct(uint32_t) {
    Wave w = Silence(0.4);
    Mix(w, Strike(523, 0.12, {{1, 1, 0.05}, {3, 0.2, 0.02}}), 0);
    Mix(w, Strike(659, 0.12, {{1, 1, 0.05}, {3, 0.2, 0.02}}), 0.09);
    Mix(w, Strike(784, 0.2, {{1, 1, 0.08}, {3, 0.2, 0.03}}), 0.18);
    return w;
}
Wave EditorWarning(uint32_t) {
    return Harmonic(0.3, [](double) { return 220.0; }, 6, 0.8, Hold(0.01, 0.05, 0.3));
}
Wave EditorExportDone(uint32_t) {
    Wave w = Silence(0.6);
    // Pitches 392, 490, 588 and 686 Hz; the last tone starts at 0.3 s and ends at 0.55 s.
    for (int i = 0; i < 4; ++i) Mix(w, Strike(392.0 * (1 + 0.25 * i), 0.25, {{1, 1, 0.1}, {2, 0.3, 0.04}}), 0.1 * i);
    return w;
}
// GenerateSounds looks these up by name, so the order is free but the spelling must match
// kEditorSoundNames.
const SoundRecipe kEditorSounds[ks_editor::kEditorSoundCount] = {
    {"menuin", 0.6f, false, EditorMenuIn},    {"menuout", 0.6f, false, EditorMenuOut},
    {"placemod", 0.7f, false, EditorPlace},   {"delete", 0.6f, false, EditorDelete},
    {"rotate", 0.5f, false, EditorRotate},    {"constrct", 0.65f, false, EditorConstruct},
    {"warning", 0.6f, false, EditorWarning},  {"exptcomp", 0.7f, false, EditorExportDone},
};

} // namespace

void GenerateSounds(Output& out)
{
    for (uint32_t id = 0; id < kEffectSoundCount; ++id)
        WriteSound(out, StockSoundPath(id), FindEffectRecipe(kEffectNames[id]), kEffectNames[id]);
    // Shared by both ambient lists, so an entry named in both, or twice in one, is made once.
    // Strings compare by text, not by pointer.
    std::set<std::string> written;
    auto writeAmbient = [&](const char* entry) {
        if (written.insert(entry).second)
            WriteSound(out, std::string("wavs/") + entry + ".wav", FindAmbientRecipe(entry), entry);
    };
    for (const char* entry : kThemeAmbientSounds) writeAmbient(entry);
    for (const char* entry : kAmbientSounds) writeAmbient(entry);
    WriteSound(out, "levels/hollendune/custom/countdown.wav", &kBirdCountdown, kBirdCountdown.name);
    for (const char* name : ks_editor::kEditorSoundNames)
        WriteSound(out, std::string("wavs/edit/") + name + ".wav", FindRecipe(kEditorSounds, name), name);
}

} // namespace content
