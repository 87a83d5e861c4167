// Synthesised sounds under wavs/: the 42 stock effects of the sound table.
#include <cmath>
#include <string>
#include <vector>

#include "content_generator.h"

namespace content {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kRate = 22050;

// File names of sound ids 0..41 (wavs/<name>.wav). 6, 22, 24 and 38 are
// engine loops, 7 the start countdown's beep, 15 the horn, 18..21 the menu
// sounds, 29 the servo.
const char* const kEffectNames[42] = {
    "boost", "hitwall", "hitcar", "scrape", "skid",           // 0..4
    "pickup", "electric", "countdown", "bomb", "fuse",        // 5..9
    "firework", "shock", "oil", "splash", "water",            // 10..14
    "honka", "lapdone", "finish", "menunext", "menuprev",     // 15..19
    "menuup", "menudown", "petrol", "star", "clockwork",      // 20..24
    "whoosh", "bounce", "ping", "thud", "servo",              // 25..29
    "zap", "laser", "balloon", "pop", "crowd",                // 30..34
    "bell", "beep", "clunk", "turbo", "rumble",               // 35..39
    "chime", "tick"};                                         // 40, 41

struct Synth {
    std::vector<float> s;
    explicit Synth(float seconds) : s(size_t(seconds * kRate), 0.0f) {}
    float T(size_t i) const { return float(i) / kRate; }
    void Tone(float f0, float f1, float start, float len, float amp, float attack = 0.005f, int wave = 0) {
        size_t a = size_t(start * kRate), n = size_t(len * kRate);
        float phase = 0;
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            float t = float(i) / kRate, u = t / len;
            float f = f0 + (f1 - f0) * u;
            phase += 2 * kPi * f / kRate;
            float env = std::min(1.0f, t / attack) * (1 - u);
            float v = wave == 0 ? std::sin(phase)
                    : wave == 1 ? (std::sin(phase) > 0 ? 0.6f : -0.6f)
                                : 2 * (phase / (2 * kPi) - std::floor(phase / (2 * kPi) + 0.5f)) * 0.6f;
            s[a + i] += v * amp * env;
        }
    }
    void Noise(float start, float len, float amp, float smooth, uint32_t seed, float decay = 1) {
        size_t a = size_t(start * kRate), n = size_t(len * kRate);
        float y = 0;
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            float u = float(i) / float(n);
            float x = HashUnit(seed, uint32_t(i)) * 2 - 1;
            y += (x - y) * smooth;
            s[a + i] += y * amp * std::pow(1 - u, decay);
        }
    }
    std::vector<int16_t> Pcm() const {
        std::vector<int16_t> out(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            float v = std::tanh(s[i]) * 30000.0f;
            out[i] = int16_t(std::lrint(v));
        }
        return out;
    }
};

// A seamless engine loop: harmonics of the firing frequency, whole cycles only.
std::vector<int16_t> Engine(float freq, float rough, uint32_t seed)
{
    float len = 1.0f;
    int cycles = int(freq * len);
    float f = float(cycles) / len;
    Synth sy(len);
    for (size_t i = 0; i < sy.s.size(); ++i) {
        float t = sy.T(i);
        float v = 0.5f * std::sin(2 * kPi * f * t) + 0.25f * std::sin(4 * kPi * f * t + 0.3f) +
                  0.12f * std::sin(6 * kPi * f * t + 1.1f) + 0.3f * (std::sin(2 * kPi * f * t) > 0.7f ? 1.0f : 0.0f);
        float n = HashUnit(seed, uint32_t(i % size_t(kRate / f * 4))) - 0.5f;
        sy.s[i] = v * 0.6f + n * rough;
    }
    return sy.Pcm();
}

} // namespace

void GenerateSounds(Output& out)
{
    for (int id = 0; id < 42; ++id) {
        std::string name = kEffectNames[id];
        std::vector<int16_t> pcm;
        uint32_t seed = uint32_t(id) * 77 + 5;
        if (id == 6) pcm = Engine(120, 0.05f, seed);
        else if (id == 22) pcm = Engine(70, 0.25f, seed);
        else if (id == 24) pcm = Engine(45, 0.15f, seed);
        else if (id == 38) pcm = Engine(160, 0.1f, seed);
        else {
            Synth sy(0.5f);
            switch (id) {
            case 7:  sy = Synth(0.4f); sy.Tone(880, 880, 0, 0.3f, 0.6f, 0.003f, 1); break;      // countdown beep
            case 1:  sy.Noise(0, 0.35f, 1.2f, 0.15f, seed, 3); sy.Tone(90, 50, 0, 0.3f, 0.8f); break;
            case 2:  sy.Noise(0, 0.3f, 1.0f, 0.3f, seed, 2.5f); sy.Tone(220, 120, 0, 0.2f, 0.5f, 0.002f, 1); break;
            case 3:  sy.Noise(0, 0.5f, 0.6f, 0.6f, seed, 1); break;
            case 4:  sy.Noise(0, 0.5f, 0.5f, 0.05f, seed, 0.5f); sy.Tone(600, 550, 0, 0.5f, 0.2f); break;
            case 15: sy = Synth(0.6f); sy.Tone(440, 440, 0, 0.55f, 0.4f, 0.01f, 1); sy.Tone(554, 554, 0, 0.55f, 0.4f, 0.01f, 1); break;
            case 18: sy = Synth(0.12f); sy.Tone(1200, 1500, 0, 0.1f, 0.5f, 0.002f); break;    // menu clicks
            case 19: sy = Synth(0.12f); sy.Tone(900, 700, 0, 0.1f, 0.5f, 0.002f); break;
            case 20: sy = Synth(0.08f); sy.Tone(1500, 1500, 0, 0.06f, 0.4f, 0.002f); break;
            case 21: sy = Synth(0.08f); sy.Tone(1300, 1300, 0, 0.06f, 0.4f, 0.002f); break;
            case 29: sy = Synth(0.4f); sy.Tone(300, 520, 0, 0.35f, 0.3f, 0.01f, 2); sy.Noise(0, 0.35f, 0.1f, 0.5f, seed); break;
            case 16: case 40: sy = Synth(0.8f); sy.Tone(660, 660, 0, 0.3f, 0.4f); sy.Tone(990, 990, 0.15f, 0.6f, 0.4f); break;
            case 17: sy = Synth(1.2f); for (int k = 0; k < 4; ++k) sy.Tone(523.0f * std::pow(1.26f, float(k)), 523.0f * std::pow(1.26f, float(k)), 0.12f * float(k), 0.7f, 0.3f); break;
            case 8: case 10: sy = Synth(1.0f); sy.Noise(0, 1.0f, 1.5f, 0.1f, seed, 2); sy.Tone(70, 30, 0, 0.8f, 1.0f); break;
            case 13: case 14: sy.Noise(0, 0.5f, 0.8f, 0.4f, seed, 1.5f); sy.Tone(400, 150, 0, 0.3f, 0.2f); break;
            default: {
                // A short characteristic blip: pitch and sweep from the id.
                float f0 = 200 + 90.0f * float(id % 12), f1 = f0 * (id % 2 ? 1.8f : 0.5f);
                sy.Tone(f0, f1, 0, 0.35f, 0.5f, 0.004f, id % 3);
                sy.Noise(0, 0.15f, 0.2f, 0.3f, seed, 2);
            }
            }
            pcm = sy.Pcm();
        }
        out.Wav("wavs/" + name + ".wav", pcm, kRate, 1);
    }
}

} // namespace content
