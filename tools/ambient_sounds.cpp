// The ambient sounds of the theme folders (market, harbour, desert, museum,
// hood, toys, city) and of the weather folder: what level objects and sound
// emitters play. Every ambient loops cleanly, whether an emitter loops it or
// plays it now and then: loops are periodic, the others begin and end in
// silence.
#include <algorithm>
#include <cmath>

#include "sound_recipes.h"

namespace content {
namespace {

using namespace synth;

// Multiplies a loop by (1 - depth) + depth × the smooth periodic noise.
void Swell(Wave& w, uint32_t seed, int points, float depth) {
    // With noise between -1 and 1 the gain stays between 1 - depth and 1: a depth of 0.8 gives 0.2
    // to 1. The noise is read over exactly one pass of the wave, so a periodic wave stays
    // periodic, and an empty one never reaches the division.
    for (size_t i = 0; i < w.size(); ++i)
        w[i] *= (1.0f - depth) + depth * (0.5f + 0.5f * LoopNoise(seed, points, double(i) / w.size()));
}

// A cast bell: the hum an octave down, the prime, the minor third, the fifth,
// the nominal and two above, each dying away at its own rate.
Wave CastBell(double f0, double seconds, double decay) {
    // The ratios are relative to the prime: for 520 Hz the hum is 260, the minor third 624, the
    // fifth 780 and the nominal 1,040 Hz. The hum outlasts the rest at 1.3 times the given decay,
    // and the higher partials fade sooner.
    return Strike(f0, seconds,
                  {{0.5, 0.5, decay * 1.3}, {1, 1, decay}, {1.2, 0.6, decay * 0.55}, {1.5, 0.4, decay * 0.4},
                   {2, 0.35, decay * 0.33}, {2.5, 0.2, decay * 0.2}, {3, 0.15, decay * 0.13}},
                  0.002);
}

// ---- market ----

Wave Freezer(uint32_t seed) {
    // The loop joins because each tone completes whole cycles in 3 s, 300 of them at 100 Hz, and
    // the motor swell of 1/3 Hz completes exactly one. Changing the length means checking these
    // frequencies again.
    Wave w = Render(3.0, [](double t) {
        return 0.3f * Sine(100, t) + 0.15f * Sine(200, t, 0.5) + 0.08f * Sine(300, t, 1.2);
    });
    Wave motor = LoopedNoise(3.0, seed, Biquad::LowPass(300));
    for (size_t i = 0; i < motor.size(); ++i) motor[i] *= 0.7f + 0.3f * Sine(1.0 / 3.0, double(i) / kRate);
    w = Add(w, motor, 0.8f);
    return Add(w, LoopedNoise(3.0, seed + 1, Biquad::BandPass(3500, 1)), 0.05f);
}

Wave Till(uint32_t seed) {
    Wave w = Silence(1.6);
    for (int k = 0; k < 3; ++k)
        Mix(w, Harmonic(0.08, [](double) { return 2400.0; }, 5, 1.0, Hold(0.003, 0.01, 0.08)), 0.05 + 0.3 * k, 0.5f);
    Mix(w, NoiseBurst(0.1, seed, Biquad::LowPass(500), Decay(0.02, 0.001)), 0.95, 1.2f);
    Mix(w, NoiseBurst(0.15, seed + 1, Biquad::BandPass(1500, 1.5), Hold(0.01, 0.05, 0.15)), 0.8, 0.4f);
    Mix(w, Strike(2600, 0.6, {{1, 1, 0.3}, {1.5, 0.6, 0.2}, {2.7, 0.3, 0.1}}), 0.97, 0.5f);
    return w;
}

// Three falling notes 0.4 s apart; the last starts at 0.8 s and its 1.6 s end exactly with the
// wave. Nothing is random here, but the seed parameter stays because the recipe table holds
// functions of one type.
Wave Chime(uint32_t) {
    Wave w = Silence(2.4);
    const double notes[] = {784, 659, 523};
    for (int k = 0; k < 3; ++k)
        Mix(w, Strike(notes[k], 1.6, {{1, 1, 0.9}, {2, 0.15, 0.4}, {3, 0.06, 0.2}}, 0.01), 0.4 * k);
    return w;
}

// The first burst sets the length of 0.35 s. The other layers start with it and are shorter, so
// they fit without padding.
Wave Packet(uint32_t seed) {
    Wave w = NoiseBurst(0.35, seed, Biquad::LowPass(450), Decay(0.025, 0.0005));
    Mix(w, Strike(140, 0.3, {{1, 0.8, 0.05}, {2.2, 0.3, 0.02}}), 0, 0.5f);
    Mix(w, NoiseBurst(0.06, seed + 1, Biquad::BandPass(2500, 1), Decay(0.01, 0.0003)), 0, 0.3f);
    return w;
}

Wave Trolley(uint32_t seed) {
    Wave w = LoopedNoise(3.0, seed, Biquad::LowPass(250));
    // Pitch, time and level take their random numbers from separate index blocks, starting at 0,
    // 100 and 200. More than 100 rattles would make the blocks overlap and tie one property to
    // another. Rattles can start right up to the end of the loop, hence the final true.
    for (int k = 0; k < 90; ++k) {
        const double hz = 2000 + 1500 * Rand(seed, k);
        Mix(w, Strike(hz, 0.05, {{1, 1, 0.012}, {1.6, 0.5, 0.008}}), 3.0 * Rand(seed, 100 + k),
            0.1f + 0.3f * Rand(seed, 200 + k), true);
    }
    // The eighth power narrows each positive half of the 1 Hz sine to a short squeak, one a
    // second. The negative half is cut to 0 first, since an even power would turn it into a second
    // squeak.
    return Add(w, Render(3.0, [](double t) { return Sine(1800, t) * std::pow(std::max(0.0f, Sine(1, t)), 8.0f); }),
               0.06f);
}

Wave StripLight(uint32_t seed) {
    Wave w = Render(2.0, [](double t) { return Buzz(100, t, 30, 1.3); });
    // Loops are filtered with FilterLoop and one-shot sounds with Filter, so that filtering a loop
    // does not spoil its join.
    FilterLoop(w, Biquad::BandPass(1200, 0.7));
    for (size_t i = 0; i < w.size(); ++i) w[i] *= 0.9f + 0.1f * Sine(1.5, double(i) / kRate);
    return Add(w, LoopedNoise(2.0, seed, Biquad::HighPass(5000)), 0.05f);
}

// Shared by both directions: ring sets the pitch of the metal, and hiss puts a burst of noise
// first and moves the impact to 0.25 s, overlapping the end of the hiss. Even then the last layer
// ends at 0.85 s, inside the 0.9 s.
Wave Lift(uint32_t seed, double ring, bool hiss) {
    Wave w = Silence(0.9);
    double at = 0.0;
    if (hiss) {
        Mix(w, NoiseBurst(0.3, seed + 2, Biquad::HighPass(3000), Hold(0.05, 0.1, 0.3)), 0, 0.2f);
        at = 0.25;
    }
    Mix(w, NoiseBurst(0.3, seed, Biquad::LowPass(300), Decay(0.03, 0.001)), at, 1.2f);
    Mix(w, Strike(95, 0.5, {{1, 1, 0.15}}), at, 0.6f);
    Mix(w, Strike(ring, 0.6, {{1, 0.5, 0.4}, {2.7, 0.35, 0.25}, {4.3, 0.2, 0.12}}), at, 0.6f);
    return w;
}
Wave LiftUp(uint32_t seed) { return Lift(seed, 420, false); }
Wave LiftDown(uint32_t seed) { return Lift(seed, 300, true); }

// ---- harbour ----

Wave Gulls(uint32_t seed) {
    Wave w = Silence(2.8);
    const double starts[] = {0.1, 0.55, 1.3, 1.75};
    for (int k = 0; k < 4; ++k) {
        // A call lasts about 0.28 to 0.38 s, shorter than the smallest gap of 0.45 s between
        // starts, so the calls do not overlap.
        const double len = 0.28 + 0.1 * Rand(seed, k), top = 1800 + 300 * Rand(seed, 10 + k);
        // The pitch falls by 800 Hz over the call whatever its length, with a wobble of 120 Hz
        // either way nine times a second.
        Wave call = Harmonic(len, [=](double t) { return top - 800 * t / len + 120 * std::sin(kTau * 9 * t); }, 8, 1.5,
                          Hold(0.03, 0.1, len));
        Filter(call, Biquad::BandPass(2000, 1.2));
        Mix(w, call, starts[k], k % 2 ? 0.7f : 1.0f);
    }
    return w;
}

Wave Waves(uint32_t seed) {
    Wave body = LoopedNoise(4.0, seed, Biquad::LowPass(600));
    Wave wash = LoopedNoise(4.0, seed + 1, Biquad::HighPass(2000));
    Wave w = Render(4.0, [&](double t) {
        // The minimum keeps the index inside the wave if t * kRate rounds up to its size. One
        // index serves both noises because they are made with the same length.
        const size_t i = std::min(body.size() - 1, static_cast<size_t>(t * kRate));
        // Both curves have the 4 s period of the loop. The body swells from 0.35 at the join to
        // full level at 2 s; the wash peaks 0.6 s later, and its higher power makes that peak
        // narrower.
        const float swell = static_cast<float>(std::pow(0.5 - 0.5 * std::cos(kTau * t / 4.0), 1.5));
        const float late = static_cast<float>(std::pow(0.5 - 0.5 * std::cos(kTau * (t - 0.6) / 4.0), 3.0));
        return body[i] * (0.35f + 0.65f * swell) + wash[i] * 0.3f * late;
    });
    for (int k = 0; k < 6; ++k)
        Mix(w, NoiseBurst(0.4, seed + 10 + k, Biquad::BandPass(900, 1), Decay(0.08, 0.01)), 4.0 * Rand(seed, k), 0.3f,
            true);
    return w;
}

Wave ShipHorn(uint32_t seed) {
    // The two tones glide up over the first 0.15 s, from 98 to 102 Hz and from 147 to 153 Hz.
    // Their ratio is 1.5 all the way, so the interval stays a fifth during the glide.
    Wave w = Harmonic(2.6, [](double t) { return 98 + 4 * std::min(1.0, t / 0.15); }, 40, 0.9, Hold(0.12, 0.4, 2.4));
    Mix(w, Harmonic(2.6, [](double t) { return 147 + 6 * std::min(1.0, t / 0.15); }, 30, 0.9, Hold(0.12, 0.4, 2.4)), 0,
        0.6f);
    Filter(w, Biquad::LowPass(900));
    // Mixed in after the low-pass filter, so the breath noise is shaped only by its own band.
    Mix(w, NoiseBurst(2.6, seed, Biquad::BandPass(400, 1), Hold(0.1, 0.4, 2.4)), 0, 0.2f);
    return w;
}

Wave Rigging(uint32_t seed) {
    Wave w = LoopedNoise(3.0, seed, Biquad::BandPass(700, 0.7));
    Swell(w, seed + 1, 6, 0.8f);
    // Scaled down before the strikes are added, which therefore keep their full level over the
    // wind.
    for (float& s : w) s *= 0.2f;
    for (int k = 0; k < 14; ++k)
        Mix(w, Strike(1800 + 800 * Rand(seed, k), 0.3, {{1, 1, 0.12}, {2.76, 0.5, 0.06}}), 3.0 * Rand(seed, 50 + k),
            0.3f + 0.5f * Rand(seed, 100 + k), true);
    return w;
}

Wave BuoyBell(uint32_t seed) {
    Wave w = Silence(3.0);
    Mix(w, CastBell(520, 2.0, 1.0), 0.05);
    // The second stroke is quieter and shorter: it ends at 2.9 s, just inside the wave.
    Mix(w, CastBell(520, 1.5, 1.0), 1.4, 0.7f);
    Mix(w, NoiseBurst(3.0, seed, Biquad::LowPass(500), Hold(0.5, 0.5, 3.0)), 0, 0.1f);
    return w;
}

Wave FogHorn(uint32_t seed) {
    // Holds 82 Hz until 1.8 s, then drops to 70 Hz within 0.15 s. The minimum stops the fall
    // there; without it the pitch would go on sinking to the end of the note.
    Wave w = Harmonic(2.6, [](double t) { return t < 1.8 ? 82.0 : 82.0 - 12.0 * std::min(1.0, (t - 1.8) / 0.15); }, 30,
                   1.1, Hold(0.25, 0.5, 2.3));
    Filter(w, Biquad::LowPass(500));
    Mix(w, NoiseBurst(2.6, seed, Biquad::LowPass(300), Hold(0.3, 0.5, 2.3)), 0, 0.15f);
    return w;
}

// ---- desert ----

Wave Wind(uint32_t seed) {
    // Pitch and level both read their noise at t / 4.0, one pass per loop. The 4.0 must stay equal
    // to the length, or the sweep would jump at the join. With noise between -1 and 1 the centre
    // moves between 100 and 700 Hz.
    Wave w = SweptNoise(4.0, seed, [seed](double t) { return 400 + 300 * LoopNoise(seed + 1, 6, t / 4.0); }, 3.0,
                        [seed](double t) { return 0.6f + 0.4f * LoopNoise(seed + 2, 8, t / 4.0); }, true);
    return Add(w, LoopedNoise(4.0, seed + 3, Biquad::LowPass(200)), 0.4f);
}

Wave Rattler(uint32_t seed) {
    Wave w = Silence(1.6);
    for (int k = 0; k < 70; ++k) {
        const double at = 0.05 + k / 55.0;
        // Each click takes its level from one envelope laid over the whole rattle, which lasts 70
        // / 55 = 1.27 s. The last click starts at about 1.30 s and leaves silence at the end.
        const float swell = AttackRelease(at - 0.05, 0.3, 0.3, 70 / 55.0);
        Mix(w, NoiseBurst(0.015, seed + k, Biquad::BandPass(5000, 1.5), Decay(0.0025, 0.0002)), at,
            swell * (0.8f + 0.2f * Rand(seed, k)));
    }
    return w;
}

Wave Crickets(uint32_t seed) {
    Wave w = Silence(3.0);
    // The squared half sine is 0 at both ends of the 0.02 s pulse, so the pulses start and stop
    // without a click.
    auto chirp = [](double hz) {
        return Render(0.02, [hz](double t) {
            const double e = std::sin(kTau * 0.5 * t / 0.02);
            return static_cast<float>(std::sin(kTau * hz * t) * e * e);
        });
    };
    // Six groups of 0.5 s fill the 3 s exactly, which keeps the rhythm even across the join. The
    // second, quieter voice answers 0.23 s into each group.
    for (int group = 0; group < 6; ++group)
        for (int p = 0; p < 4; ++p) {
            Mix(w, chirp(4400), group * 0.5 + p * 0.025, 1.0f, true);
            Mix(w, chirp(4700), group * 0.5 + 0.23 + p * 0.03, 0.5f, true);
        }
    return Add(w, LoopedNoise(3.0, seed, Biquad::LowPass(300)), 0.03f);
}

Wave WindPump(uint32_t seed) {
    // Wind also sets the length: its 4 s loop holds the two turns of 2 s each.
    Wave w = Wind(seed + 5);
    for (float& s : w) s *= 0.3f;
    for (int turn = 0; turn < 2; ++turn) {
        double at = 2.0 * turn;
        for (int k = 0; at < 2.0 * turn + 0.6; ++k) {
            // u runs from 0 to 1 over the 0.6 s of ratcheting. Half a sine of it makes the clicks
            // both louder and faster in the middle, 70 a second against 40 at the ends. The step
            // is never 0, so the loop ends.
            const double u = (at - 2.0 * turn) / 0.6;
            Mix(w, Strike(520, 0.04, {{1, 1, 0.008}, {2.3, 0.6, 0.005}, {3.7, 0.3, 0.004}}), at,
                static_cast<float>(0.4 + 0.6 * std::sin(kTau * 0.5 * u)), true);
            at += 1.0 / (40 + 30 * std::sin(kTau * 0.5 * u));
        }
        Mix(w, Strike(300, 0.2, {{1, 1, 0.05}, {2.76, 0.4, 0.03}}), 2.0 * turn + 1.2, 0.5f, true);
    }
    return w;
}

Wave Coyote(uint32_t) {
    Wave w = Silence(2.4);
    Wave howl = Harmonic(1.4, [](double t) {
        // The howl climbs from 450 to 850 Hz in 0.4 s, holds, and from 1.1 s slides down by 250 Hz
        // to 600 Hz at its end, with a slight vibrato throughout.
        const double rise = 450 + 400 * std::min(1.0, t / 0.4);
        const double fall = t > 1.1 ? 250 * (t - 1.1) / 0.3 : 0.0;
        return rise - fall + 15 * std::sin(kTau * 5 * t);
    }, 6, 2.0, Hold(0.15, 0.35, 1.4));
    Mix(w, howl, 0.05);
    // Two short yelps follow the howl, each falling from 900 to about 708 Hz in 0.12 s.
    for (int k = 0; k < 2; ++k)
        Mix(w, Harmonic(0.12, [](double t) { return 900 - 1600 * t; }, 6, 2.0, Hold(0.01, 0.05, 0.12)), 1.6 + 0.25 * k,
            0.7f);
    Filter(w, Biquad::BandPass(900, 0.5));
    return w;
}

Wave Hawk(uint32_t seed) {
    Wave w = Harmonic(1.0, [](double t) { return 2900 - 900 * t; }, 4, 1.2, Hold(0.05, 0.5, 1.0));
    // A 70 Hz tremolo is too fast to be heard as separate pulses and roughens the cry instead.
    for (size_t i = 0; i < w.size(); ++i) w[i] *= 0.7f + 0.3f * Sine(70, double(i) / kRate);
    Mix(w, NoiseBurst(1.0, seed, Biquad::BandPass(2500, 2), Hold(0.05, 0.5, 1.0)), 0, 0.3f);
    // Adds half a second of silence after the cry.
    w.resize(Frames(1.5), 0.0f);
    return w;
}

Wave Tumbleweed(uint32_t seed) {
    Wave w = NoiseBurst(0.45, seed, Biquad::BandPass(1500, 0.8), Decay(0.1, 0.005));
    for (float& s : w) s *= 0.4f;
    for (int k = 0; k < 60; ++k) {
        // The product of two random numbers leans towards 0: two halves give 0.25, so 0.0875 s.
        // The latest start is about 0.35 s, which leaves room for the crackle within the 0.45 s
        // burst.
        const double at = 0.35 * Rand(seed, k) * Rand(seed, 300 + k);   // denser at the start
        Mix(w, NoiseBurst(0.012, seed + 10 + k, Biquad::HighPass(3000), Decay(0.002, 0.0002)), at,
            0.3f + 0.7f * Rand(seed, 100 + k));
    }
    return w;
}

// ---- museum ----

// An alarm warbling between 880 and 1,320 Hz eight times a second: every step
// holds a whole number of cycles, so each starts at phase 0.
Wave LaserCut(uint32_t seed) {
    Wave w = Render(1.0, [](double t) {
        // A step of 0.125 s holds 110 cycles at 880 Hz and 165 at 1,320 Hz. Another pitch would
        // need to be a multiple of 8 Hz to keep the steps free of jumps. The number of steps is
        // even, so the alternation also continues across the join.
        const int step = static_cast<int>(t * 8);
        return Buzz(step % 2 ? 1320.0 : 880.0, t - step / 8.0, 5, 1.5);
    });
    return Add(w, LoopedNoise(1.0, seed, Biquad::HighPass(2500)), 0.4f);
}

Wave Aircon(uint32_t seed) {
    Wave w = Add(LoopedNoise(3.0, seed, Biquad::LowPass(500)), LoopedNoise(3.0, seed + 1, Biquad::BandPass(1800, 0.7)),
                 0.25f);
    return Add(w, Render(3.0, [](double t) {
                   return 0.1f * Sine(120, t) + 0.05f * Sine(240, t, 0.3) + 0.08f * Sine(50, t);
               }));
}

Wave Exhibit(uint32_t seed) {
    Wave w = Silence(2.0);
    const double pitches[] = {800, 1200, 1600, 2000, 2400, 1000, 1800};
    double at = 0.05;
    // Ends after 14 notes or once a start would reach 1.85 s. The longest note is about 0.12 s, so
    // the last one finishes before 2 s.
    for (int k = 0; k < 14 && at < 1.85; ++k) {
        // The remainder keeps the index inside the seven pitches even if the random number were
        // exactly 1.
        const double len = 0.06 + 0.06 * Rand(seed, k), hz = pitches[static_cast<int>(Rand(seed, 30 + k) * 7) % 7];
        Mix(w, Harmonic(len, [hz](double) { return hz; }, 5, 1.0, Hold(0.003, 0.01, len)), at, 0.5f);
        at += len + 0.02 + 0.05 * Rand(seed, 60 + k);
    }
    return w;
}

Wave LaserHum(uint32_t) {
    return Render(1.0, [](double t) {
        // The 5 Hz sine shifts the phase of the whine, not its level, so the pitch wavers. Like
        // the other frequencies here it is a whole number of hertz, as the 1 s loop needs.
        const float whine = 0.1f * Sine(2000, t, 0.5 * std::sin(kTau * 5 * t));
        return Buzz(120, t, 12, 2.0, 1.0) * (0.9f + 0.1f * Sine(10, t)) + whine;
    });
}

Wave Tesla(uint32_t seed) {
    Wave w = Harmonic(1.6, [](double) { return 120.0; }, 40, 0.5, Hold(0.02, 0.2, 1.5));
    // The threshold turns smooth noise into a two-level gate, so the tone jumps between 0.5 and
    // 0.1 like an unsteady arc. Being below 0, it favours the louder level.
    for (size_t i = 0; i < w.size(); ++i)
        w[i] *= LoopNoise(seed, 40, double(i) / w.size()) > -0.2f ? 0.5f : 0.1f;
    Crackle(w, seed + 1, 50, 0.02, 1.3, 4000, 0.004, 1.0f);
    return w;
}

Wave Clock(uint32_t seed) {
    Wave w = Silence(2.0);
    auto tick = [&](double hz, uint32_t s) {
        Wave c = Strike(hz, 0.08, {{1, 1, 0.01}, {1.7, 0.6, 0.006}}, 0.0003);
        Mix(c, NoiseBurst(0.02, s, Biquad::HighPass(2000), Decay(0.002, 0.0002)), 0, 0.5f);
        return c;
    };
    // Two different ticks exactly 1 s apart in a 2 s loop give a steady tick-tock across the join.
    Mix(w, tick(2800, seed), 0.0, 1.0f, true);
    Mix(w, tick(1700, seed + 1), 1.0, 1.0f, true);
    return w;
}

// ---- hood ----

Wave Birds(uint32_t seed) {
    Wave w = Silence(3.0);
    auto chirp = [](double f0, double f1, double len) {
        return Render(len, [=](double t) {
            // The phase is the integral of a frequency moving in a line from f0 to f1, hence the
            // 0.5. Multiplying the current frequency by t instead would sweep twice as far.
            const double k = (f1 - f0) / len;
            return static_cast<float>(std::sin(kTau * (f0 * t + 0.5 * k * t * t)) * std::sin(kTau * 0.5 * t / len));
        });
    };
    double at = 0.1;
    for (int phrase = 0; phrase < 4; ++phrase) {
        const int notes = 3 + static_cast<int>(Rand(seed, phrase) * 4);
        // Length, level and gap depend only on k, so the phrases share a rhythm. The pitch index
        // includes the phrase, so the melodies differ.
        for (int k = 0; k < notes; ++k) {
            const double f0 = 3000 + 1500 * Rand(seed, 10 * phrase + k), f1 = f0 + (k % 2 ? -1200 : 900);
            Mix(w, chirp(f0, f1, 0.05 + 0.04 * Rand(seed, 100 + k)), at, 0.6f + 0.4f * Rand(seed, 200 + k));
            at += 0.08 + 0.04 * Rand(seed, 300 + k);
        }
        at += 0.2;
    }
    for (int k = 0; k < 2; ++k) {   // a second bird's "tee-oo"
        Mix(w, chirp(2600, 2600, 0.15), 0.4 + 1.4 * k, 0.5f);
        Mix(w, chirp(2300, 1900, 0.2), 0.58 + 1.4 * k, 0.5f);
    }
    return w;
}

Wave Dog(uint32_t seed) {
    Wave w = Silence(1.6);
    const double starts[] = {0.1, 0.45, 1.1};
    for (int k = 0; k < 3; ++k) {
        Wave bark = Harmonic(0.18, [](double t) { return 520 - 800 * t; }, 14, 0.9, Hold(0.008, 0.09, 0.17));
        Filter(bark, Biquad::BandPass(1100, 0.9));
        // The noise is added after the band-pass filter and keeps its own band. The bark beneath
        // falls from 520 to 376 Hz.
        Mix(bark, NoiseBurst(0.18, seed + k, Biquad::BandPass(1500, 1), Hold(0.005, 0.1, 0.17)), 0, 0.3f);
        Mix(w, bark, starts[k], k == 2 ? 0.8f : 1.0f);
    }
    return w;
}

Wave Mower(uint32_t seed) {
    Wave w = EngineFirings(seed, 3.0, 105, 250, 700, 0.008);
    w = Add(w, LoopedNoise(3.0, seed + 1, Biquad::BandPass(900, 2)), 0.6f);
    // Filters engine and noise together, so both are muffled alike. The slow swell after it
    // completes one cycle in the 3 s loop.
    FilterLoop(w, Biquad::LowPass(1500));
    for (size_t i = 0; i < w.size(); ++i) w[i] *= 0.8f + 0.2f * Sine(1.0 / 3.0, double(i) / kRate);
    return w;
}

Wave Chimes(uint32_t seed) {
    Wave w = Silence(3.2);
    const double notes[] = {1047, 1175, 1319, 1568, 1760};
    for (int k = 0; k < 9; ++k)
        Mix(w, Strike(notes[static_cast<int>(Rand(seed, k) * 5) % 5], 0.8,
                      {{1, 1, 0.6}, {2.76, 0.3, 0.3}, {5.4, 0.15, 0.12}}),
            2.3 * Rand(seed, 20 + k), 0.4f + 0.6f * Rand(seed, 40 + k));
    // A note can start as late as 2.3 s and still be ringing near the end, so the last 0.3 s are
    // faded to silence.
    FadeEdges(w, 0.0, 0.3);
    return w;
}

Wave Sprinkler(uint32_t seed) {
    Wave w = NoiseBurst(1.5, seed, Biquad::HighPass(5000), Hold(0.05, 0.2, 1.45));
    for (float& s : w) s *= 0.15f;
    auto tick = [&](uint32_t s, float spray) {
        Wave c = NoiseBurst(0.1, s, Biquad::BandPass(3200, 2), Decay(0.01, 0.0003));
        // The spray takes its seed 50 above that of the tick. The ticks use offsets 0 to 7 and 20
        // to 32, so no two bursts share a seed.
        Mix(c, NoiseBurst(0.1, s + 50, Biquad::HighPass(4000), Decay(0.05, 0.002)), 0, spray);
        return c;
    };
    // Eight strong ticks 0.12 s apart for the slow sweep, then thirteen weaker ones 0.03 s apart
    // for the quick return, the last ending at 1.46 s.
    for (int k = 0; k < 8; ++k) Mix(w, tick(seed + k, 0.5f), 0.05 + 0.12 * k);
    for (int k = 0; k < 13; ++k) Mix(w, tick(seed + 20 + k, 0.1f), 1.0 + 0.03 * k, 0.6f);
    return w;
}

Wave IceCream(uint32_t) {
    // An original tune: note (semitones above C5) and length in beats of 0.16 s.
    const int tune[][2] = {{7, 2}, {4, 1}, {7, 1}, {12, 2}, {9, 1}, {7, 1}, {4, 2}, {7, 2},
                           {5, 1}, {2, 1}, {4, 1}, {5, 1}, {0, 4}};
    Wave w = Silence(3.2);
    double at = 0.05;
    for (const auto& n : tune) {
        // Twelve semitones double the frequency, so 12 gives 1,046.5 Hz. A note of two beats
        // sounds for 0.30 of its 0.32 s; the 0.02 s gap separates the notes, while the start times
        // still advance by whole beats.
        const double hz = 523.25 * std::pow(2.0, n[0] / 12.0), len = 0.16 * n[1] - 0.02;
        Mix(w, Harmonic(len, [hz](double t) { return hz * (1 + 0.006 * std::sin(kTau * 6 * t)); }, 7, 1.0,
                     Hold(0.005, 0.03, len)),
            at, 0.5f);
        at += 0.16 * n[1];
    }
    Filter(w, Biquad::LowPass(3000));
    return w;
}

Wave Owl(uint32_t seed) {
    Wave w = Silence(2.2);
    Mix(w, Harmonic(0.4, [](double t) { return 400 + 40 * t; }, 3, 2.5, Hold(0.06, 0.15, 0.4)), 0.1);
    const double hoots[][2] = {{1.0, 0.1}, {1.15, 0.1}, {1.3, 0.6}};
    for (const auto& h : hoots) {
        Wave hoot = Harmonic(h[1], [](double) { return 420.0; }, 3, 2.5, Hold(0.03, 0.05, h[1]));
        // Only the long last hoot gets the 12 Hz tremolo; the two 0.1 s hoots are too short for
        // it.
        if (h[1] > 0.3)
            for (size_t i = 0; i < hoot.size(); ++i) hoot[i] *= 0.7f + 0.3f * Sine(12, double(i) / kRate);
        Mix(w, hoot, h[0]);
    }
    // The breath noise follows the two long hoots, with one envelope starting at 0.1 s and the
    // other at 1.3 s.
    Mix(w, NoiseBurst(2.2, seed, Biquad::BandPass(800, 1), [](double t) {
            return AttackRelease(t - 0.1, 0.06, 0.15, 0.4) + AttackRelease(t - 1.3, 0.05, 0.2, 0.6);
        }), 0, 0.1f);
    return w;
}

Wave Church(uint32_t) {
    Wave w = Silence(3.4);
    const double bells[] = {392, 330, 392};
    // Each bell is shorter by the second it starts later, so all three end together at 3.4 s. They
    // are still ringing then, which the fade below takes care of.
    for (int k = 0; k < 3; ++k) Mix(w, CastBell(bells[k], 3.4 - k, 1.5), 1.0 * k, 0.8f);
    Filter(w, Biquad::LowPass(1800));
    FadeEdges(w, 0.0, 0.5);
    return w;
}

// ---- toys ----

Wave MusicBox(uint32_t seed) {
    // An original tune: semitones above C6.
    const int tune[] = {0, 4, 7, 12, 11, 7, 9, 7, 5, 4, 2, 4, 7, 4, 0, -1};
    Wave w = Silence(3.2);
    for (int k = 0; k < 16; ++k) {
        // The -1 that ends the tune is a note, not a rest: one semitone below C6, about 988 Hz.
        const double hz = 1046.5 * std::pow(2.0, tune[k] / 12.0);
        Mix(w, Strike(hz, 0.6, {{1, 1, 0.5}, {3.0, 0.25, 0.15}, {5.2, 0.12, 0.06}}, 0.001), 0.05 + 0.18 * k, 0.5f);
        Mix(w, NoiseBurst(0.01, seed + k, Biquad::HighPass(3000), Decay(0.001, 0.0002)), 0.05 + 0.18 * k, 0.1f);
    }
    // The last note starts at 2.75 s and has less than its 0.6 s left, so the fade brings the end
    // to silence.
    FadeEdges(w, 0.0, 0.2);
    return w;
}

Wave Helicopter(uint32_t seed) {
    Wave chop = LoopedNoise(1.0, seed, Biquad::BandPass(600, 0.8));
    return Render(1.0, [&chop](double t) {
        const size_t i = std::min(chop.size() - 1, static_cast<size_t>(t * kRate));
        // The fourth power narrows the 18 Hz cosine into separate blade beats. Between them the
        // noise falls to 0.3 of its level. All the frequencies are whole numbers of hertz, so the
        // 1 s loop joins.
        const float blade = static_cast<float>(std::pow(0.5 + 0.5 * std::cos(kTau * 18 * t), 4.0));
        const float motor = Sine(620, t) + 0.4f * Sine(1240, t, 0.5) + 0.2f * Sine(1860, t, 1.1);
        return chop[i] * (0.3f + 0.7f * blade) * 1.5f + 0.25f * motor + 0.1f * Sine(90, t);
    });
}

Wave RockingHorse(uint32_t seed) {
    Wave w = Silence(0.8);
    double at = 0.02;
    for (int k = 0; at < 0.65; ++k) {
        // u goes from 0 to 1 over the ride. The clicks speed up from 30 to 55 a second at the
        // middle and slow again, with the level following the same curve. The step is at least
        // 1/55 s, so the loop ends.
        const double u = (at - 0.02) / 0.63;
        Mix(w, Strike(480, 0.04, {{1, 1, 0.01}, {2.4, 0.6, 0.006}, {4.1, 0.3, 0.004}}), at,
            static_cast<float>((0.5 + 0.5 * std::sin(kTau * 0.5 * u)) * (0.8 + 0.2 * Rand(seed, k))));
        at += 1.0 / (30 + 25 * std::sin(kTau * 0.5 * u));
    }
    return w;
}

Wave Dragon(uint32_t seed) {
    Wave w = Harmonic(1.2, [seed](double t) { return 85 + 10 * LoopNoise(seed, 30, t / 1.2); }, 40, 0.8,
                   Hold(0.1, 0.4, 1.2));
    // The integer division holds each random level for 700 samples, which gives the growl its
    // uneven, stepped roughness. The low-pass filter after it softens the steps.
    for (size_t i = 0; i < w.size(); ++i) w[i] *= 0.7f + 0.3f * Noise(seed + 1, i / 700);
    Filter(w, Biquad::LowPass(1200));
    // The growl lasts 1.2 s but the breath added next runs from 0.2 to 1.5 s, so the wave is
    // lengthened first.
    w.resize(Frames(1.6), 0.0f);
    Mix(w, SweptNoise(1.3, seed + 2, [](double t) { return 500 + 1300 * t / 1.3; }, 0.8, Hold(0.15, 0.6, 1.3)), 0.2,
        1.2f);
    Crackle(w, seed + 3, 25, 0.3, 1.4, 3000, 0.004, 0.5f);
    return w;
}

Wave Piano(uint32_t seed) {
    // The ratios 2.76, 5.40 and 8.93 are those of a free metal bar, not the whole multiples of a
    // string, which makes this a toy piano.
    Wave w = Strike(880, 1.3, {{1, 1, 0.45}, {2.76, 0.35, 0.12}, {5.40, 0.2, 0.05}, {8.93, 0.1, 0.03}}, 0.001);
    Mix(w, NoiseBurst(0.02, seed, Biquad::HighPass(2000), Decay(0.002, 0.0002)), 0, 0.2f);
    return w;
}

Wave Plane(uint32_t seed) {
    Wave w = EngineFirings(seed, 1.0, 130, 520, 1300, 0.003);
    // 65 Hz is half of the 130 Hz tone, so alternate cycles are louder and softer. Both fit the 1
    // s loop a whole number of times.
    for (size_t i = 0; i < w.size(); ++i) w[i] *= 0.75f + 0.25f * Sine(65, double(i) / kRate);
    w = Add(w, Render(1.0, [](double t) { return 0.3f * Sine(130, t) + 0.15f * Sine(65, t); }));
    return Add(w, LoopedNoise(1.0, seed + 1, Biquad::BandPass(1500, 1)), 0.2f);
}

Wave Block(uint32_t seed) {
    Wave w = Strike(950, 0.3, {{1, 1, 0.035}, {2.35, 0.6, 0.02}, {3.9, 0.3, 0.012}}, 0.0003);
    Mix(w, NoiseBurst(0.02, seed, Biquad::BandPass(2500, 1), Decay(0.003, 0.0002)), 0, 0.5f);
    return w;
}

Wave Train(uint32_t seed) {
    Wave w = LoopedNoise(2.0, seed, Biquad::LowPass(200));
    for (float& s : w) s *= 0.2f;
    // Eight puffs 0.25 s apart fill the 2 s. Strong and weak alternate, and the even count lets
    // the pattern carry on at the join.
    for (int k = 0; k < 8; ++k)
        Mix(w, NoiseBurst(0.25, seed + 10 + k, Biquad::BandPass(1200, 0.7), Decay(0.06, 0.01)), 0.25 * k,
            k % 2 ? 0.7f : 1.0f, true);
    const double clicks[] = {0.3, 0.38, 1.3, 1.38};
    for (double c : clicks) Mix(w, Strike(1800, 0.05, {{1, 1, 0.01}}), c, 0.4f, true);
    return Add(w, Render(2.0, [](double t) { return 0.05f * Sine(100, t); }));
}

Wave Whistle(uint32_t seed) {
    Wave w = Silence(1.3);
    const double pipes[] = {740, 932, 1109};
    for (double hz : pipes)
        Mix(w, Harmonic(1.25, [hz](double t) { return hz * (0.97 + 0.03 * std::min(1.0, t / 0.1)); }, 2, 2.0,
                     Hold(0.06, 0.25, 1.2)),
            0);
    Mix(w, NoiseBurst(1.25, seed, Biquad::BandPass(1000, 2), Hold(0.04, 0.25, 1.2)), 0, 0.5f);
    return w;
}

// ---- city ----

Wave Basketball(uint32_t seed) {
    Wave w = Strike(130, 0.4, {{1, 1, 0.05}, {2.0, 0.3, 0.03}});
    Mix(w, Strike(640, 0.35, {{1, 0.5, 0.12}, {1.6, 0.2, 0.06}}), 0);
    Mix(w, NoiseBurst(0.03, seed, Biquad::BandPass(1800, 1), Decay(0.004, 0.0002)), 0, 0.8f);
    return w;
}

Wave Traffic(uint32_t seed) {
    Wave w = LoopedNoise(4.0, seed, Biquad::LowPass(400));
    Swell(w, seed + 1, 6, 0.6f);
    // The two passing cars are 2 s apart, half the loop, so they return at an even spacing; the
    // second ends exactly at 4 s.
    for (int k = 0; k < 2; ++k)
        Mix(w, NoiseBurst(1.2, seed + 2 + k, Biquad::BandPass(900, 0.8), Hold(0.5, 0.6, 1.2)), 0.8 + 2.0 * k, 0.5f,
            true);
    return w;
}

Wave Siren(uint32_t) {
    // Taking off a quarter turn starts the sweep at its lowest point, 450 Hz. It peaks at 1,350 Hz
    // after 0.8 s, and two full sweeps fit in the 3.2 s.
    Wave w = Harmonic(3.2, [](double t) { return 900 + 450 * std::sin(kTau * t / 1.6 - kTau / 4); }, 6, 1.3,
                   Hold(0.3, 0.4, 3.2));
    Filter(w, Biquad::LowPass(2500));
    return w;
}

Wave CarHorns(uint32_t) {
    Wave w = Silence(1.8);
    auto horn = [](double a, double b, double len) {
        Wave h = Harmonic(len, [a](double) { return a; }, 20, 1.0, Hold(0.01, 0.03, len));
        // A b of 0 means a horn with a single tone, as in the long last blast; the two short ones
        // sound 350 and 440 Hz together.
        if (b > 0) Mix(h, Harmonic(len, [b](double) { return b; }, 20, 1.0, Hold(0.01, 0.03, len)), 0);
        Filter(h, Biquad::BandPass(900, 0.7));
        return h;
    };
    Mix(w, horn(350, 440, 0.15), 0.05);
    Mix(w, horn(350, 440, 0.15), 0.27);
    Mix(w, horn(500, 0, 0.5), 0.8, 0.8f);
    Filter(w, Biquad::LowPass(2500));
    return w;
}

Wave Crossing(uint32_t) {
    Wave w = Silence(2.0);
    for (int k = 0; k < 8; ++k)
        Mix(w, Harmonic(0.05, [](double) { return 2800.0; }, 5, 1.0, Hold(0.002, 0.005, 0.05)), 0.25 * k, 1.0f, true);
    return w;
}

Wave Jackhammer(uint32_t seed) {
    Wave w = LoopedNoise(2.0, seed, Biquad::LowPass(200));
    for (float& s : w) s *= 0.15f;
    // 28 blows at 22 a second end at about 1.3 s. The rest of the 2 s loop holds only the low
    // noise, a pause before the next burst.
    for (int k = 0; k < 28; ++k) {
        Wave hit = NoiseBurst(0.04, seed + 10 + k, Biquad::BandPass(1500, 0.8), Decay(0.008, 0.0003));
        Mix(hit, Strike(380, 0.05, {{1, 1, 0.015}}), 0, 0.6f);
        Mix(w, hit, 0.05 + k / 22.0, 0.8f + 0.2f * Rand(seed, k), true);
    }
    return w;
}

Wave Pigeons(uint32_t seed) {
    Wave w = Silence(2.6);
    auto coo = [](double len, double a, double b) {
        Wave c = Harmonic(len, [=](double t) {
            const double u = t / len;
            // The pitch rises from a to b over the first 40 % and then falls back 80 % of the way:
            // 300 to 380 Hz ends at 316 Hz.
            return u < 0.4 ? a + (b - a) * u / 0.4 : b - (b - a) * 0.8 * (u - 0.4) / 0.6;
        }, 4, 2.0, Hold(0.03, 0.08, len));
        for (size_t i = 0; i < c.size(); ++i) c[i] *= 0.7f + 0.3f * Sine(28, double(i) / kRate);
        return c;
    };
    Mix(w, coo(0.25, 300, 380), 0.1);
    Mix(w, coo(0.45, 320, 420), 0.4);
    Mix(w, coo(0.3, 310, 340), 0.95);
    // Twelve wing beats 0.045 s apart follow the cooing and end by about 2.46 s.
    for (int k = 0; k < 12; ++k)
        Mix(w, NoiseBurst(0.06, seed + k, Biquad::BandPass(1200, 1), Decay(0.015, 0.002)), 1.9 + 0.045 * k, 0.6f);
    return w;
}

Wave BusBrakes(uint32_t seed) {
    Wave w = Harmonic(0.35, [](double) { return 2100.0; }, 3, 1.5, Hold(0.03, 0.1, 0.35));
    for (float& s : w) s *= 0.3f;
    // The squeal lasts only 0.35 s. The wave is lengthened to 1.4 s to hold the air release, which
    // starts at 0.3 s and ends exactly with it. The release has not died away by then, hence the
    // fade.
    w.resize(Frames(1.4), 0.0f);
    Mix(w, NoiseBurst(1.1, seed, Biquad::HighPass(2500), Decay(0.4, 0.01)), 0.3);
    FadeEdges(w, 0.0, 0.2);
    return w;
}

Wave Reversing(uint32_t) {
    Wave w = Silence(2.0);
    // Half a second on and half a second off, twice, so the rhythm repeats evenly. No beep crosses
    // the join.
    for (int k = 0; k < 2; ++k)
        Mix(w, Harmonic(0.5, [](double) { return 1100.0; }, 3, 2.0, Hold(0.005, 0.01, 0.5)), 1.0 * k);
    return w;
}

Wave Cone(uint32_t seed) {
    Wave w = Strike(330, 0.3, {{1, 1, 0.05}, {2.2, 0.5, 0.025}, {3.6, 0.25, 0.015}}, 0.0005);
    Mix(w, NoiseBurst(0.05, seed, Biquad::LowPass(900), Decay(0.01, 0.0003)), 0, 1.2f);
    return w;
}

Wave Skateboard(uint32_t seed) {
    Wave w = Add(LoopedNoise(2.0, seed, Biquad::LowPass(300)), LoopedNoise(2.0, seed + 1, Biquad::BandPass(1400, 1.5)),
                 0.3f);
    for (int k = 0; k < 2; ++k) {
        Wave clack = Strike(260, 0.08, {{1, 1, 0.02}});
        Mix(clack, NoiseBurst(0.05, seed + 2 + k, Biquad::LowPass(1200), Decay(0.01, 0.0003)), 0, 1.2f);
        // The clacks are 1 s apart in a 2 s loop, so they also stay regular across the join.
        Mix(w, clack, 0.4 + 1.0 * k, 0.8f, true);
    }
    return w;
}

Wave Fountain(uint32_t seed) {
    Wave w = LoopedNoise(3.0, seed, Biquad::BandPass(2200, 0.6));
    w = Add(w, LoopedNoise(3.0, seed + 1, Biquad::HighPass(4000)), 0.4f);
    w = Add(w, LoopedNoise(3.0, seed + 2, Biquad::LowPass(400)), 0.4f);
    for (int k = 0; k < 60; ++k)
        Mix(w, Bubble(1200 + 1400 * Rand(seed, k), 0.03), 3.0 * Rand(seed, 100 + k), 0.2f, true);
    return w;
}

Wave Crowd(uint32_t seed) {
    const double formants[][2] = {{500, 2.0}, {1200, 2.5}, {2500, 3.0}};
    Wave w = Silence(4.0);
    for (int f = 0; f < 3; ++f) {
        Wave band = LoopedNoise(4.0, seed + f, Biquad::BandPass(formants[f][0], formants[f][1]));
        for (size_t i = 0; i < band.size(); ++i)
            band[i] *= 0.5f + 0.5f * LoopNoise(seed + 10 + f, 20, double(i) / band.size());
        Mix(w, band, 0, f == 0 ? 1.0f : 0.6f);
    }
    return w;
}

// ---- weather ----

Wave Rain(uint32_t seed) {
    Wave w = Add(LoopedNoise(4.0, seed, Biquad::HighPass(1500)), LoopedNoise(4.0, seed + 1, Biquad::BandPass(5000, 0.7)),
                 0.5f);
    for (float& s : w) s *= 0.4f;
    // The index blocks for pitch, time and level are 1,000 apart, well above the 400 drops, so the
    // three properties stay independent.
    for (int k = 0; k < 400; ++k)
        Mix(w, Strike(2000 + 4000 * Rand(seed, k), 0.01, {{1, 1, 0.002}}, 0.0002), 4.0 * Rand(seed, 1000 + k),
            0.05f + 0.2f * Rand(seed, 2000 + k), true);
    return w;
}

Wave Thunder(uint32_t seed) {
    Wave w = NoiseBurst(3.5, seed, Biquad::LowPass(150), Hold(0.05, 2.0, 3.4));
    Wave roll = NoiseBurst(3.5, seed + 1, Biquad::LowPass(400), Hold(0.05, 2.0, 3.4));
    for (size_t i = 0; i < roll.size(); ++i)
        roll[i] *= std::max(0.0f, LoopNoise(seed + 2, 12, double(i) / roll.size()));
    Mix(w, roll, 0, 1.5f);
    Mix(w, NoiseBurst(0.3, seed + 3, Biquad::HighPass(600), Decay(0.05, 0.001)), 0.05, 0.8f);
    return w;
}

Wave Gusts(uint32_t seed) {
    Wave w = LoopedNoise(4.0, seed, Biquad::LowPass(900));
    Wave whistle = LoopedNoise(4.0, seed + 1, Biquad::BandPass(1400, 6));
    for (size_t i = 0; i < w.size(); ++i) {
        // Squaring keeps the gusts short: noise of 0.5 gives a gain of 0.4, and below 0 it rests
        // at 0.2. Wind and whistle share the gain, so they rise together.
        const float g = std::max(0.0f, LoopNoise(seed + 2, 8, double(i) / w.size()));
        w[i] = (w[i] + 0.3f * whistle[i]) * (0.2f + 0.8f * g * g);
    }
    return w;
}

Wave Hail(uint32_t seed) {
    Wave w = LoopedNoise(3.0, seed, Biquad::HighPass(3000));
    for (float& s : w) s *= 0.1f;
    Crackle(w, seed + 1, 300, 0.0, 3.0, 3500, 0.002, 1.0f, true);
    return w;
}

Wave Drips(uint32_t seed) {
    Wave w = LoopedNoise(3.0, seed, Biquad::HighPass(2000));
    for (float& s : w) s *= 0.08f;
    for (int k = 0; k < 7; ++k) {
        // Each drip falls in the first 60 % of its own seventh of the loop, which is irregular but
        // never bunched: neighbours are at least about 0.17 s apart.
        const double at = 3.0 * (k + 0.6 * Rand(seed, k)) / 7;
        Mix(w, Bubble(900 + 300 * Rand(seed, 10 + k), 0.06, 2.0), at, 1.0f, true);
        Mix(w, NoiseBurst(0.04, seed + 20 + k, Biquad::BandPass(2000, 1), Decay(0.006, 0.0003)), at, 0.3f, true);
    }
    return w;
}

// The flag must agree with how the function builds its wave: true for one that joins its own
// start, false for one that falls silent. A change to a function that alters this needs the same
// change here.
const SoundRecipe kRecipes[] = {
    {"market/freezer", 0.45f, true, Freezer},       {"market/till", 0.7f, false, Till},
    {"market/chime", 0.6f, false, Chime},           {"market/packet", 0.85f, false, Packet},
    {"market/trolley", 0.6f, true, Trolley},        {"market/striplight", 0.4f, true, StripLight},
    {"market/liftup", 0.8f, false, LiftUp},         {"market/liftdown", 0.8f, false, LiftDown},
    {"harbour/gulls", 0.6f, false, Gulls},          {"harbour/waves", 0.6f, true, Waves},
    {"harbour/shiphorn", 0.8f, false, ShipHorn},    {"harbour/rigging", 0.5f, true, Rigging},
    {"harbour/buoybell", 0.6f, false, BuoyBell},    {"harbour/foghorn", 0.7f, false, FogHorn},
    {"desert/wind", 0.55f, true, Wind},             {"desert/rattler", 0.6f, false, Rattler},
    {"desert/crickets", 0.45f, true, Crickets},     {"desert/windpump", 0.55f, true, WindPump},
    {"desert/coyote", 0.6f, false, Coyote},         {"desert/hawk", 0.6f, false, Hawk},
    {"desert/tumbleweed", 0.7f, false, Tumbleweed}, {"museum/lasercut", 0.6f, true, LaserCut},
    {"museum/aircon", 0.45f, true, Aircon},         {"museum/exhibit", 0.5f, false, Exhibit},
    {"museum/laserhum", 0.5f, true, LaserHum},      {"museum/tesla", 0.7f, false, Tesla},
    {"museum/clock", 0.5f, true, Clock},            {"hood/birds", 0.55f, false, Birds},
    {"hood/dog", 0.7f, false, Dog},                 {"hood/mower", 0.5f, true, Mower},
    {"hood/chimes", 0.5f, false, Chimes},           {"hood/sprinkler", 0.6f, false, Sprinkler},
    {"hood/icecream", 0.5f, false, IceCream},       {"hood/owl", 0.5f, false, Owl},
    {"hood/church", 0.55f, false, Church},          {"toys/musicbox", 0.55f, false, MusicBox},
    {"toys/helicopter", 0.6f, true, Helicopter},    {"toys/rockinghorse", 0.6f, false, RockingHorse},
    {"toys/dragon", 0.8f, false, Dragon},           {"toys/piano", 0.7f, false, Piano},
    {"toys/plane", 0.6f, true, Plane},              {"toys/block", 0.8f, false, Block},
    {"toys/train", 0.6f, true, Train},              {"toys/whistle", 0.65f, false, Whistle},
    {"city/basketball", 0.85f, false, Basketball},  {"city/traffic", 0.5f, true, Traffic},
    {"city/siren", 0.5f, false, Siren},             {"city/carhorns", 0.65f, false, CarHorns},
    {"city/crossing", 0.45f, true, Crossing},       {"city/jackhammer", 0.7f, true, Jackhammer},
    {"city/pigeons", 0.5f, false, Pigeons},         {"city/busbrakes", 0.7f, false, BusBrakes},
    {"city/reversing", 0.45f, true, Reversing},     {"city/cone", 0.85f, false, Cone},
    {"city/skateboard", 0.55f, true, Skateboard},   {"city/fountain", 0.5f, true, Fountain},
    {"city/crowd", 0.5f, true, Crowd},              {"weather/rain", 0.5f, true, Rain},
    {"weather/thunder", 0.85f, false, Thunder},     {"weather/gusts", 0.5f, true, Gusts},
    {"weather/hail", 0.55f, true, Hail},            {"weather/drips", 0.5f, true, Drips},
};

} // namespace

// The one name here visible to other source files; the table and the builders stay in the unnamed
// namespace and are reached through this lookup.
const SoundRecipe* FindAmbientRecipe(std::string_view entry) {
    return FindRecipe(kRecipes, entry);
}

} // namespace content
