// The 42 stock effects: engines, tyres, weapons, pick-ups, menus and the
// countdown, each synthesised for what plays it.
#include <algorithm>
#include <cmath>

#include "sound_recipes.h"

namespace content {
namespace {

using namespace synth;

// ---- engines: loops of one second, every tone a whole number of cycles ----

// The petrol (glow) engine: a buzzing two-stroke at 110 firings a second.
Wave Petrol(uint32_t seed) {
    Wave w = EngineFirings(seed, 1.0, 110, 620, 1450, 0.0035);
    const Wave body = Render(1.0, [](double t) {
        return 0.35f * Sine(110, t) + 0.15f * Sine(220, t, 0.4) + 0.08f * Sine(330, t, 1.3);
    });
    w = Add(w, body);
    w = Add(w, LoopedNoise(1.0, seed + 7, Biquad::BandPass(3000, 3)), 0.15f);
    // The wobble swings the gain between 0.95 and 1.05 and runs three full cycles in the second,
    // so the level at the end meets the level at the start.
    for (size_t i = 0; i < w.size(); ++i) w[i] *= 1.0f + 0.05f * Sine(3, double(i) / kRate);
    return w;
}

// The electric motor: a whine at 400 Hz with the commutator's sixth harmonic
// and brush hiss.
Wave Electric(uint32_t seed) {
    Wave w = Render(1.0, [](double t) {
        return 0.5f * Sine(400, t) + 0.25f * Sine(800, t, 0.7) + 0.12f * Sine(1200, t, 1.9) +
               0.2f * Sine(2400, t, 0.2) + 0.08f * Sine(1650, t) * (0.6f + 0.4f * Sine(50, t));
    });
    Wave brush = LoopedNoise(1.0, seed, Biquad::HighPass(4000));
    // The brush hiss is gated at the 400 Hz of the whine's fundamental, between 0.2 and 1.0, so it
    // pulses with the motor instead of lying over it as a separate layer.
    for (size_t i = 0; i < brush.size(); ++i) brush[i] *= 0.6f + 0.4f * Sine(400, double(i) / kRate);
    return Add(w, brush, 0.12f);
}

// The wind-up toy: a whirring gear train with the ratchet ticking over it.
Wave Clockwork(uint32_t seed) {
    Wave w = Render(1.0, [](double t) { return 0.35f * Buzz(220, t, 12, 1.2, 1.0) * (0.75f + 0.25f * Sine(55, t)); });
    // The ticks fall on an even grid of 1/24 s, the last at 23/24 = 0.958 s, so the gap across the
    // loop's seam equals the others. They use seeds seed to seed + 23; the noise bed below takes
    // seed + 50 to stay clear of them.
    for (int k = 0; k < 24; ++k) {
        Wave tick = NoiseBurst(0.012, seed + k, Biquad::HighPass(2500), Decay(0.002, 0.0002));
        Mix(tick, Strike(3200, 0.02, {{1, 0.6, 0.004}}), 0);
        Mix(w, tick, k / 24.0, 0.5f + 0.3f * Rand(seed, k), true);
    }
    return Add(w, LoopedNoise(1.0, seed + 50, Biquad::BandPass(1200, 2)), 0.2f);
}

// The flying saucer: a throbbing hum with a shimmering whistle.
Wave Ufo(uint32_t seed) {
    // The phase modulators run at 6 and 3 Hz and the throb at 6 Hz, all whole cycles in one
    // second. A fractional rate here would make the loop jump at its seam.
    Wave w = Render(1.0, [](double t) {
        const float hum = Sine(150, t, 2.0 * std::sin(kTau * 6 * t)) * 0.5f + 0.2f * Sine(300, t, 1.0);
        const float shimmer = 0.12f * Sine(1200, t, 8.0 * std::sin(kTau * 3 * t));
        return hum * (0.7f + 0.3f * Sine(6, t)) + shimmer;
    });
    return Add(w, LoopedNoise(1.0, seed, Biquad::LowPass(200)), 0.25f);
}

// ---- tyres and servo: loops ----

// Tyres squealing on tarmac: a wavering tone near 1.4 kHz over narrow bands of noise.
Wave Skid(uint32_t seed) {
    // The loop lasts two seconds because the 3.5 Hz waver needs them: 7 full cycles, where one
    // second would end half way through a cycle.
    Wave w = Render(2.0, [seed](double t) {
        // The modulation is written as phase, so each depth is the swing in Hz divided by its
        // rate: 60 / 3.5 gives 60 Hz either way, and 4.0 at 11 Hz gives 44 Hz. Together the pitch
        // stays within 1296 to 1504 Hz.
        const double phase = kTau * 1400 * t + (60.0 / 3.5) * std::sin(kTau * 3.5 * t) + 4.0 * std::sin(kTau * 11 * t);
        const double tone = std::sin(phase) + 0.3 * std::sin(2 * phase + 0.5) + 0.1 * std::sin(3 * phase);
        // LoopNoise takes its position as a fraction of the loop, hence t / 2.0. The divisor must
        // follow the length given to Render.
        return static_cast<float>(0.5 * tone) * (0.75f + 0.25f * LoopNoise(seed, 40, t / 2.0));
    });
    w = Add(w, LoopedNoise(2.0, seed + 1, Biquad::BandPass(1400, 6)), 1.2f);
    w = Add(w, LoopedNoise(2.0, seed + 2, Biquad::BandPass(2800, 8)), 0.5f);
    return Add(w, LoopedNoise(2.0, seed + 3, Biquad::HighPass(3000)), 0.05f);
}

// Sliding on grass, dirt or gravel: a crunching scrub without a tone.
Wave Scrub(uint32_t seed) {
    Wave w = Add(LoopedNoise(2.0, seed, Biquad::LowPass(2500)), LoopedNoise(2.0, seed + 1, Biquad::BandPass(600, 1)),
                 0.6f);
    for (size_t i = 0; i < w.size(); ++i) w[i] *= 0.7f + 0.3f * LoopNoise(seed + 2, 30, double(i) / w.size());
    Crackle(w, seed + 3, 160, 0.0, 2.0, 3000, 0.004, 0.9f, true);
    return w;
}

// Tyres rolling: a low rumble with the tread's beat and grit.
Wave Rolling(uint32_t seed) {
    Wave w = Add(LoopedNoise(1.0, seed, Biquad::LowPass(350)), LoopedNoise(1.0, seed + 1, Biquad::BandPass(1200, 1)),
                 0.2f);
    // Sixteen beats fill the second exactly, with the gain moving between 0.6 and 1.0.
    for (size_t i = 0; i < w.size(); ++i) w[i] *= 0.8f + 0.2f * Sine(16, double(i) / kRate);
    Crackle(w, seed + 2, 40, 0.0, 1.0, 2500, 0.002, 0.08f, true);
    return w;
}

// The steering servo: a small geared motor's buzz.
Wave Servo(uint32_t seed) {
    // In half a second only even frequencies complete whole cycles: 180 Hz makes 90 and 1260 Hz,
    // its seventh harmonic, makes 630. An odd frequency would stop half way through a cycle and
    // click at each repeat.
    Wave w = Render(0.5, [](double t) { return 0.5f * Buzz(180, t, 20, 1.0) + 0.15f * Sine(1260, t); });
    return Add(w, LoopedNoise(0.5, seed, Biquad::BandPass(2500, 2)), 0.25f);
}

// ---- weapon loops ----

Wave Zap(uint32_t seed) {
    Wave w = Render(1.0, [seed](double t) {
        // The gate scales the 100 Hz buzz alone, so the arc flickers while the thin 1500 Hz tone
        // carries on. Here t serves directly as the loop fraction because the loop is one second
        // long.
        const float gate = 0.5f + 0.5f * LoopNoise(seed, 25, t);
        return 0.2f * Buzz(100, t, 30, 0.7) * gate + 0.15f * Sine(1500, t, 3.0 * std::sin(kTau * 7 * t));
    });
    Crackle(w, seed + 1, 40, 0.0, 1.0, 4000, 0.004, 0.8f, true);
    return w;
}

Wave Rocket(uint32_t seed) {
    Wave w = Add(LoopedNoise(1.0, seed, Biquad::BandPass(1600, 0.8)), LoopedNoise(1.0, seed + 1, Biquad::LowPass(250)),
                 0.6f);
    // The crackle's span of 0.0 to 1.0 s matches the loop's length. The closing true is passed by
    // the loops; the one-shots that use Crackle leave it out.
    Crackle(w, seed + 2, 30, 0.0, 1.0, 3000, 0.003, 0.3f, true);
    return w;
}

Wave Fuse(uint32_t seed) {
    Wave w = LoopedNoise(1.0, seed, Biquad::HighPass(3000));
    // This slow gain makes the hiss flare and sink irregularly. Dividing by the buffer's size
    // gives the loop fraction whatever the length.
    for (size_t i = 0; i < w.size(); ++i) w[i] *= 0.6f + 0.4f * LoopNoise(seed + 1, 20, double(i) / w.size());
    Crackle(w, seed + 2, 25, 0.0, 1.0, 2500, 0.006, 1.5f, true);
    return w;
}

Wave Shockwave(uint32_t seed) {
    Wave buzz = Render(1.0, [](double t) { return Buzz(70, t, 20, 1.0); });
    // The buzz is rendered into its own buffer first because the filter works on a whole wave, not
    // on single samples. Loops go through FilterLoop, while the one-shots use Filter.
    FilterLoop(buzz, Biquad::LowPass(600));
    Wave w = Render(1.0, [&buzz](double t) {
        // Turning t back into an index can be off by rounding, so it is held to the last sample.
        // The buffer must not be empty, since size() - 1 would wrap round.
        const size_t i = std::min(buzz.size() - 1, static_cast<size_t>(t * kRate));
        return (0.55f + 0.45f * Sine(4, t)) * (buzz[i] + 0.3f * Sine(140, t, 0.8 * std::sin(kTau * 4 * t)));
    });
    Wave hiss = LoopedNoise(1.0, seed, Biquad::BandPass(800, 1));
    // The hiss gets the same 4 Hz gain as the tone, 0.1 to 1.0, so both throb together. Change the
    // two lines as a pair.
    for (size_t i = 0; i < hiss.size(); ++i) hiss[i] *= 0.55f + 0.45f * Sine(4, double(i) / kRate);
    return Add(w, hiss, 0.4f);
}

// The water bomb in flight: water sloshing in a wobbling balloon.
Wave WaterBomb(uint32_t seed) {
    Wave slosh = LoopedNoise(1.0, seed, Biquad::BandPass(500, 2));
    Wave low = LoopedNoise(1.0, seed + 1, Biquad::LowPass(250));
    Wave w = Render(1.0, [&](double t) {
        // The index is limited by the length of slosh but also reads low, so both must be rendered
        // with the same duration.
        const size_t i = std::min(slosh.size() - 1, static_cast<size_t>(t * kRate));
        const float am = 0.5f + 0.5f * Sine(3, t);
        // Squaring the gain makes the slosh surge more sharply than the low rumble: at am = 0.5
        // the slosh is down to 0.25 while the rumble is still at 0.5 of its level.
        return am * am * slosh[i] + 0.3f * am * low[i] + 0.2f * Sine(90, t, 3.0 * std::sin(kTau * 3 * t));
    });
    return Add(w, LoopedNoise(1.0, seed + 2, Biquad::HighPass(3000)), 0.1f);
}

Wave BallRoll(uint32_t seed) {
    Wave w = LoopedNoise(1.0, seed, Biquad::LowPass(180));
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = double(i) / kRate;
        // The 6 Hz swell acts on the noise alone; the 45 Hz hum is added after it at a steady
        // level. Both complete whole cycles in the second.
        w[i] = w[i] * (0.7f + 0.3f * Sine(6, t)) + 0.08f * Sine(45, t);
    }
    return Add(w, LoopedNoise(1.0, seed + 1, Biquad::HighPass(2000)), 0.05f);
}

// ---- one-shots ----

Wave Countdown(uint32_t) {
    // The tone is 660 Hz with its second, third and fifth harmonics. No noise is used, so the seed
    // is left unnamed and stays only to match the other recipes' signature.
    return Render(0.3, [](double t) {
        const float tone = Sine(660, t) + 0.1f * Sine(1320, t) + 0.3f * Sine(1980, t) + 0.12f * Sine(3300, t);
        return tone * AttackRelease(t, 0.004, 0.05, 0.26);
    });
}

// Two notes, 415 and 523 Hz, sound together. The order of the later steps matters: the band-pass
// picks what is driven into tanh, which squashes peaks to within 1 and adds harmonics, and the
// low-pass then trims the harshest of those.
Wave Horn(uint32_t) {
    Wave w = Harmonic(0.55, [](double) { return 415.0; }, 25, 1.0, Hold(0.012, 0.04, 0.5));
    Mix(w, Harmonic(0.55, [](double) { return 523.0; }, 25, 1.0, Hold(0.012, 0.04, 0.5)), 0);
    Filter(w, Biquad::BandPass(1100, 0.8));
    for (float& s : w) s = std::tanh(2.0f * s);
    Filter(w, Biquad::LowPass(3500));
    return w;
}

Wave MenuMove(uint32_t seed) {
    Wave w = Strike(2000, 0.045, {{1, 1, 0.007}, {1.5, 0.4, 0.004}}, 0.0005);
    Mix(w, NoiseBurst(0.01, seed, Biquad::HighPass(4000), Decay(0.001, 0.0002)), 0, 0.4f);
    return w;
}

Wave MenuSide(uint32_t seed) {
    Wave w = Strike(1250, 0.06, {{1, 1, 0.012}, {2.0, 0.3, 0.006}}, 0.0005);
    Mix(w, NoiseBurst(0.01, seed, Biquad::BandPass(3000, 1), Decay(0.0015, 0.0002)), 0, 0.3f);
    return w;
}

// A rising pair of notes. The silence is sized to hold both: the second starts at 0.06 s and lasts
// 0.14 s, ending at exactly 0.2 s.
Wave MenuSelect(uint32_t) {
    Wave w = Silence(0.2);
    Mix(w, Strike(1047, 0.1, {{1, 1, 0.04}, {2, 0.3, 0.02}, {3, 0.15, 0.01}}), 0);
    Mix(w, Strike(1568, 0.14, {{1, 1, 0.05}, {2, 0.3, 0.025}, {3, 0.15, 0.012}}), 0.06);
    return w;
}

// The counterpart of MenuSelect with the same timing, but the pitch falls from 880 to 587 Hz, so
// going back sounds like the reverse of choosing.
Wave MenuBack(uint32_t) {
    Wave w = Silence(0.2);
    Mix(w, Strike(880, 0.1, {{1, 1, 0.04}, {2, 0.15, 0.02}}), 0, 0.8f);
    Mix(w, Strike(587, 0.14, {{1, 1, 0.05}, {2, 0.15, 0.025}}), 0.06);
    return w;
}

Wave WaterBurst(uint32_t seed) {
    Wave w = NoiseBurst(1.0, seed, Biquad::BandPass(1800, 0.7), Decay(0.25, 0.01));
    Mix(w, NoiseBurst(0.04, seed + 1, Biquad::HighPass(1500), Decay(0.006, 0.0002)), 0, 1.5f);
    Mix(w, NoiseBurst(0.6, seed + 2, Biquad::LowPass(500), Decay(0.12, 0.005)), 0, 1.2f);
    // Pitch, size and start time draw from separate index ranges, k, 50 + k and 100 + k, so they
    // don't move together. More than 50 bubbles would make the ranges overlap.
    for (int k = 0; k < 14; ++k)
        Mix(w, Bubble(600 + 900 * Rand(seed, k), 0.04 + 0.04 * Rand(seed, 50 + k)), 0.05 + 0.75 * Rand(seed, 100 + k),
            0.25f);
    return w;
}

Wave BallHit(uint32_t seed) {
    Wave w = Strike(95, 0.6, {{1, 1, 0.12}, {2.3, 0.4, 0.05}, {4.1, 0.2, 0.03}});
    Mix(w, NoiseBurst(0.1, seed, Biquad::LowPass(1200), Decay(0.015, 0.0003)), 0, 1.6f);
    return w;
}

Wave BeachBall(uint32_t seed) {
    Wave w = Render(0.35, [](double t) {
        // This is the integral of a falling pitch, 150 + 110 * exp(-t / 0.03) Hz: 260 Hz at the
        // start, about 190 Hz after 0.03 s, then settling at 150. Putting the changing frequency
        // straight into sin(f * t) would give the wrong pitch.
        const double phase = kTau * (150 * t + 110 * 0.03 * (1 - std::exp(-t / 0.03)));
        // The 2 ms ramp lets the sound start from zero without a click of its own.
        return static_cast<float>(std::sin(phase) * std::exp(-t / 0.06) * std::min(1.0, t / 0.002));
    });
    Mix(w, Strike(420, 0.1, {{2.7, 0.3, 0.015}}), 0);
    Mix(w, NoiseBurst(0.05, seed, Biquad::LowPass(400), Decay(0.01, 0.0005)), 0, 1.5f);
    return w;
}

Wave Bottle(uint32_t seed) {
    // Each clink takes its own noise seed so that the quieter second one, 0.08 s later, isn't an
    // exact copy in its contact noise. It ends at 0.58 s, inside the 0.6 s buffer.
    auto clink = [&](uint32_t s) {
        Wave c = Strike(1850, 0.5, {{1, 1, 0.18}, {2.32, 0.6, 0.12}, {3.9, 0.4, 0.07}, {5.6, 0.25, 0.05}}, 0.0003);
        Mix(c, NoiseBurst(0.02, s, Biquad::HighPass(3000), Decay(0.003, 0.0002)), 0, 0.6f);
        return c;
    };
    Wave w = Silence(0.6);
    Mix(w, clink(seed), 0);
    Mix(w, clink(seed + 1), 0.08, 0.4f);
    return w;
}

// Three stages: a low thud at once, a mid-band rattle from 0.02 s, and from 0.12 s a noise sweep
// rising from 500 to 2500 Hz that ends at 0.47 s.
Wave CarBox(uint32_t seed) {
    Wave w = NoiseBurst(0.55, seed, Biquad::LowPass(350), Decay(0.03, 0.001));
    Mix(w, NoiseBurst(0.2, seed + 1, Biquad::BandPass(900, 1.2), Decay(0.05, 0.005)), 0.02, 0.8f);
    Mix(w, SweptNoise(0.35, seed + 2, [](double t) { return 500 + 2000 * t / 0.35; }, 1.5, Hold(0.05, 0.15, 0.35)),
        0.12, 0.5f);
    return w;
}

Wave Clank(uint32_t seed) {
    // The partials 2.76, 5.4 and 8.9 are not whole multiples, which makes this ring as struck
    // metal rather than as a musical note.
    Wave w = Strike(310, 0.6, {{1, 1, 0.2}, {2.76, 0.7, 0.12}, {5.4, 0.5, 0.07}, {8.9, 0.3, 0.04}}, 0.0005);
    Mix(w, NoiseBurst(0.03, seed, Biquad::HighPass(2000), Decay(0.004, 0.0002)), 0, 0.8f);
    return w;
}

Wave Launch(uint32_t seed) {
    Wave w = NoiseBurst(0.9, seed, Biquad::LowPass(800), Decay(0.01, 0.0005));
    Mix(w, SweptNoise(0.8, seed + 1, [](double t) { return 400 + 2600 * t / 0.8; }, 1.5, Hold(0.02, 0.5, 0.8)), 0.02,
        0.9f);
    Crackle(w, seed + 2, 20, 0.05, 0.7, 3000, 0.003, 0.4f);
    return w;
}

Wave Logo(uint32_t seed) {
    // The sweep falls by equal ratios, not equal steps: from 3500 Hz it passes about 1025 Hz half
    // way and reaches 300 Hz at 0.62 s, growing louder all the while.
    Wave w = SweptNoise(0.62, seed, [](double t) { return 3500 * std::pow(300.0 / 3500.0, t / 0.62); }, 2.0,
                        [](double t) { return static_cast<float>(0.2 + 0.8 * t / 0.62); });
    // The wave is lengthened with silence to make room for the hit, whose longest part starts at
    // 0.6 s and lasts 1.0 s. It lands 0.02 s before the sweep ends, so no gap opens between them.
    w.resize(Frames(1.6), 0.0f);
    Mix(w, Strike(55, 1.0, {{1, 1, 0.35}, {1.5, 0.5, 0.2}}), 0.6, 1.2f);
    Mix(w, NoiseBurst(0.3, seed + 1, Biquad::LowPass(600), Decay(0.05, 0.001)), 0.6, 1.5f);
    Mix(w, Strike(880, 0.9, {{1, 1, 0.3}, {2, 0.4, 0.2}, {3, 0.2, 0.1}}), 0.62, 0.2f);
    return w;
}

Wave Impact(uint32_t seed) {
    Wave w = Strike(120, 0.6, {{1, 1, 0.06}, {2.1, 0.5, 0.04}});
    Mix(w, NoiseBurst(0.2, seed, Biquad::BandPass(1400, 0.9), Decay(0.03, 0.0005)), 0, 2.0f);
    Mix(w, Strike(680, 0.3, {{1, 0.5, 0.03}, {1.7, 0.4, 0.02}, {3.1, 0.3, 0.015}}), 0, 0.8f);
    Crackle(w, seed + 1, 6, 0.03, 0.25, 3000, 0.004, 0.6f);
    return w;
}

Wave Unlock(uint32_t) {
    Wave w = Silence(1.1);
    const double notes[] = {1047, 1319, 1568, 2093};
    // Four rising notes 0.09 s apart. The last is louder and rings longer to close the phrase; it
    // starts at 0.27 s and ends at 1.07 s, within the 1.1 s buffer.
    for (int k = 0; k < 4; ++k)
        Mix(w, Strike(notes[k], 0.8, {{1, 1, k == 3 ? 0.45 : 0.25}, {2, 0.3, 0.15}, {3, 0.12, 0.08}}), 0.09 * k,
            k == 3 ? 1.2f : 1.0f);
    return w;
}

// From here on this function hides the oscillator of the same name that Clockwork, Servo, Zap and
// Shockwave call. A recipe that needs the oscillator must stand above this one or qualify the
// name.
Wave Buzz(uint32_t seed) {
    Wave w = Harmonic(0.35, [](double) { return 110.0; }, 40, 0.6, Hold(0.005, 0.03, 0.35));
    // The gain jumps between 1.0 and 0.3 at random moments, like a bad contact. The low-pass has
    // to come afterwards so that it also softens these steps.
    for (size_t i = 0; i < w.size(); ++i) w[i] *= LoopNoise(seed, 14, double(i) / w.size()) > -0.3f ? 1.0f : 0.3f;
    Filter(w, Biquad::LowPass(4000));
    return w;
}

Wave Oil(uint32_t seed) {
    Wave w = Silence(0.7);
    // Each pair is a start time in seconds and a pitch in Hz.
    const double bubbles[][2] = {{0.0, 180}, {0.12, 220}, {0.22, 160}};
    for (const auto& b : bubbles) Mix(w, Bubble(b[1], 0.1, 2.0), b[0]);
    Mix(w, NoiseBurst(0.3, seed, Biquad::LowPass(900), Decay(0.05, 0.002)), 0.28, 1.4f);
    // The centre falls from 1200 to 500 Hz over 0.2 s. The line would reach zero at about 0.34 s,
    // so a longer sweep needs a gentler slope.
    Mix(w, SweptNoise(0.2, seed + 1, [](double t) { return 1200 - 3500 * t; }, 2, Hold(0.01, 0.1, 0.2)), 0.3, 0.4f);
    return w;
}

Wave Respawn(uint32_t seed) {
    Wave w = Silence(0.6);
    const double notes[] = {1047, 1175, 1319, 1568, 1760, 2093, 2349, 2637};
    // The notes overlap, each lasting 0.2 s but starting 0.045 s after the one before; the last
    // ends at 0.515 s.
    for (int k = 0; k < 8; ++k) Mix(w, Strike(notes[k], 0.2, {{1, 1, 0.08}, {2.0, 0.3, 0.04}}), 0.045 * k, 0.7f);
    Mix(w, SweptNoise(0.45, seed, [](double t) { return 3000 + 6000 * t; }, 3, Hold(0.05, 0.2, 0.45)), 0, 0.3f);
    return w;
}

Wave Collect(uint32_t) {
    Wave w = Strike(1319, 0.6, {{1, 1, 0.25}, {2.0, 0.5, 0.15}, {3.0, 0.25, 0.08}, {4.2, 0.1, 0.05}}, 0.0005);
    Mix(w, Strike(1976, 0.55, {{1, 1, 0.2}, {2.0, 0.4, 0.1}}, 0.0005), 0.05, 0.7f);
    return w;
}

Wave Explode(uint32_t seed) {
    Wave w = NoiseBurst(1.4, seed, Biquad::LowPass(1500), Decay(0.12, 0.002));
    Mix(w, NoiseBurst(1.4, seed + 1, Biquad::LowPass(300), Decay(0.45, 0.01)), 0, 2.0f);
    Mix(w, NoiseBurst(0.1, seed + 2, Biquad::HighPass(800), Decay(0.02, 0.0003)), 0, 0.8f);
    // The boom's pitch drops from 70 towards 40 Hz, as 40 + 30 * exp(-t / 0.25) integrated into
    // phase, under a slower decay of its own.
    Mix(w, Render(1.4, [](double t) {
            const double phase = kTau * (40 * t + 30 * 0.25 * (1 - std::exp(-t / 0.25)));
            return static_cast<float>(std::sin(phase) * std::exp(-t / 0.4) * std::min(1.0, t / 0.003));
        }), 0, 0.8f);
    Crackle(w, seed + 3, 30, 0.05, 1.0, 2500, 0.004, 0.3f);
    return w;
}

Wave Blast(uint32_t seed) {
    Wave w = Strike(65, 0.8, {{1, 1, 0.15}});
    Mix(w, NoiseBurst(0.3, seed, Biquad::LowPass(500), Decay(0.06, 0.001)), 0, 1.5f);
    Mix(w, SweptNoise(0.6, seed + 1, [](double t) { return 300 + 2200 * t / 0.6; }, 1.2, Hold(0.05, 0.3, 0.6)), 0.05,
        0.6f);
    return w;
}

Wave Splash(uint32_t seed) {
    Wave w = NoiseBurst(1.1, seed, Biquad::BandPass(2000, 0.6), Decay(0.3, 0.02));
    Mix(w, NoiseBurst(0.15, seed + 1, Biquad::BandPass(700, 0.8), Decay(0.02, 0.0005)), 0, 1.5f);
    Mix(w, Strike(90, 0.4, {{1, 1, 0.1}}), 0, 0.6f);
    // As in WaterBurst, the index offsets 20 and 40 keep the three draws apart, which holds for up
    // to 20 bubbles.
    for (int k = 0; k < 10; ++k)
        Mix(w, Bubble(500 + 800 * Rand(seed, k), 0.05 + 0.05 * Rand(seed, 20 + k)), 0.15 + 0.7 * Rand(seed, 40 + k),
            0.15f);
    return w;
}

Wave Pulse(uint32_t seed) {
    Wave w = Render(1.3, [seed](double t) {
        const double f0 = 600, f1 = 50, len = 1.0;
        // k is ln(50 / 600), about -2.48, so the pitch falls by equal ratios and passes about 173
        // Hz after half a second. Equal f0 and f1 would make k zero and the phase below divide by
        // it.
        const double k = std::log(f1 / f0) / len;
        // After len the first term stands still and the second runs on at 50 Hz from the phase
        // reached, so the join is smooth.
        const double phase = kTau * f0 * (std::exp(k * std::min(t, len)) - 1) / k + kTau * f1 * std::max(0.0, t - len);
        const float sweep = static_cast<float>(std::sin(phase + 1.5 * std::sin(kTau * 30 * t)));
        const float crackle = LoopNoise(seed, 60, t / 1.3) > 0.4f ? 0.3f : 0.0f;
        // The envelope shapes the sweep alone; the crackle keeps its level right up to the end.
        return sweep * AttackRelease(t, 0.01, 0.4, 1.3) + crackle * Noise(seed, static_cast<uint64_t>(t * kRate));
    });
    Mix(w, Strike(45, 1.2, {{1, 1, 0.4}}), 0, 0.6f);
    return w;
}

Wave Bell(uint32_t) {
    Wave w = Silence(0.9);
    for (int k = 0; k < 2; ++k) {
        Wave ring = Strike(2350, 0.6, {{1, 1, 0.25}, {1.48, 0.6, 0.18}, {2.1, 0.4, 0.1}}, 0.0005);
        // The tremolo counts time from each ring's own start, so both rings flutter alike. It
        // moves the gain between 0.5 and 1.0.
        for (size_t i = 0; i < ring.size(); ++i) ring[i] *= 0.75f + 0.25f * Sine(25, double(i) / kRate);
        Mix(w, ring, 0.2 * k);
    }
    return w;
}

Wave TvSwitch(uint32_t seed) {
    Wave w = NoiseBurst(0.18, seed, Biquad::HighPass(1500), Hold(0.002, 0.02, 0.1));
    Mix(w, Strike(1000, 0.08, {{1, 1, 0.02}, {3, 0.3, 0.01}}), 0.09, 0.6f);
    return w;
}

Wave Boing(uint32_t seed) {
    Wave w = Render(0.5, [](double t) {
        const double wobble = 0.25 * std::exp(-t / 0.08) * std::sin(kTau * 18 * t);
        // The pitch starts at 240 * 1.3 = 312 Hz and settles to 240 Hz, while the wobble, counted
        // in turns, swings the phase by less than half a turn at 18 Hz and dies away.
        const double phase = kTau * 240 * (t + 0.3 * 0.03 * (1 - std::exp(-t / 0.03))) + 2.0 * wobble * kTau;
        return static_cast<float>(std::sin(phase) * std::exp(-t / 0.15) * std::min(1.0, t / 0.002));
    });
    Mix(w, NoiseBurst(0.05, seed, Biquad::LowPass(400), Decay(0.01, 0.0005)), 0, 1.2f);
    return w;
}

Wave Throw(uint32_t seed) {
    // Half a sine over 0.4 s takes the centre from 600 up to 1800 Hz at 0.2 s and back, like
    // something passing by.
    return SweptNoise(0.4, seed, [](double t) { return 600 + 1200 * std::sin(kTau * 0.5 * t / 0.4); }, 1.5,
                      Hold(0.08, 0.2, 0.38));
}

// The flag must be true for exactly the recipes built to join end to end. The names are lookup
// keys and can differ from the function: Horn is found as "honka".
const SoundRecipe kRecipes[] = {
    {"waterburst", 0.94f, false, WaterBurst}, {"ballroll", 0.6f, true, BallRoll},
    {"ballhit", 0.94f, false, BallHit},       {"beachball", 0.85f, false, BeachBall},
    {"bottle", 0.8f, false, Bottle},          {"carbox", 0.75f, false, CarBox},
    {"clockwork", 0.65f, true, Clockwork},    {"countdown", 0.8f, false, Countdown},
    {"clank", 0.85f, false, Clank},           {"zap", 0.7f, true, Zap},
    {"launch", 0.94f, false, Launch},         {"rocket", 0.7f, true, Rocket},
    {"fuse", 0.6f, true, Fuse},               {"logo", 0.94f, false, Logo},
    {"impact", 0.94f, false, Impact},         {"honka", 0.8f, false, Horn},
    {"unlock", 0.75f, false, Unlock},         {"buzz", 0.7f, false, Buzz},
    {"menuside", 0.55f, false, MenuSide},     {"menuselect", 0.6f, false, MenuSelect},
    {"menuback", 0.55f, false, MenuBack},     {"menumove", 0.5f, false, MenuMove},
    {"electric", 0.6f, true, Electric},       {"oil", 0.75f, false, Oil},
    {"petrol", 0.7f, true, Petrol},           {"respawn", 0.65f, false, Respawn},
    {"collect", 0.75f, false, Collect},       {"explode", 0.94f, false, Explode},
    {"rolling", 0.55f, true, Rolling},        {"servo", 0.55f, true, Servo},
    {"shockwave", 0.75f, true, Shockwave},    {"blast", 0.94f, false, Blast},
    {"skid", 0.7f, true, Skid},               {"scrub", 0.7f, true, Scrub},
    {"splash", 0.94f, false, Splash},         {"pulse", 0.9f, false, Pulse},
    {"bell", 0.7f, false, Bell},              {"tvswitch", 0.6f, false, TvSwitch},
    {"ufo", 0.6f, true, Ufo},                 {"waterbomb", 0.55f, true, WaterBomb},
    {"boing", 0.8f, false, Boing},            {"throw", 0.75f, false, Throw},
};

} // namespace

// The table has static storage, so it outlives any caller. The result for a name not in it is
// FindRecipe's, passed on unchanged.
const SoundRecipe* FindEffectRecipe(std::string_view name) {
    return FindRecipe(kRecipes, name);
}

} // namespace content
