// Sound synthesis helpers of the content generator.
#include "sound_synth.h"

#include <algorithm>
#include <cmath>

#include "content_output.h"

namespace content::synth {

// Rounds to the nearest frame, so a length that floating point leaves a hair short of a whole
// count doesn't lose its last frame. Seconds must not be negative, since the result is unsigned.
size_t Frames(double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); }

Wave Silence(double seconds) { return Wave(Frames(seconds), 0.0f); }

Wave Render(double seconds, const std::function<float(double t)>& f) {
    Wave w(Frames(seconds));
    for (size_t i = 0; i < w.size(); ++i) w[i] = f(static_cast<double>(i) / kRate);
    return w;
}

// Keeps no state: the same seed and index give the same sample, which lets a second pass over a
// loop hear exactly the same noise.
float Noise(uint32_t seed, uint64_t index) {
    return HashUnit(seed, static_cast<uint32_t>(index), static_cast<uint32_t>(index >> 32)) * 2.0f - 1.0f;
}

// x counts turns of the loop and only its fraction matters, so x = 0 and x = 1 agree. With 8
// points, x = 1.25 gives at = 2, k = 2, u = 0 and returns point 2 itself. points must be positive.
float LoopNoise(uint32_t seed, int points, double x) {
    const double at = (x - std::floor(x)) * points;
    const int k = static_cast<int>(at);
    const double u = at - k;
    // The double remainder brings negative neighbours back into range: in the first segment k - 1
    // is -1, which becomes 7 of 8 points.
    auto v = [&](int j) { return static_cast<double>(Noise(seed, static_cast<uint64_t>(((j % points) + points) % points))); };
    // Catmull-Rom through the neighbouring points, round the loop.
    const double p0 = v(k - 1), p1 = v(k), p2 = v(k + 1), p3 = v(k + 2);
    const double r = p1 + 0.5 * u * (p2 - p0 + u * (2 * p0 - 5 * p1 + 4 * p2 - p3 + u * (3 * (p1 - p2) + p3 - p0)));
    // The curve can overshoot the points it passes through, hence the clamp.
    return static_cast<float>(std::clamp(r, -1.0, 1.0));
}

namespace {

// Kind 0 is low-pass, 1 high-pass, anything else band-pass. Capping hz at 0.45 of the rate holds
// w0 below half a turn, so alpha stays positive and the filter stable; q must be above zero.
Biquad Design(double hz, double q, int kind) {
    const double w0 = kTau * std::min(hz, 0.45 * kRate) / kRate;
    const double c = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
    Biquad f;
    double a0 = 1.0 + alpha;
    if (kind == 0) {
        f.b0 = (1 - c) / 2, f.b1 = 1 - c, f.b2 = (1 - c) / 2;
    } else if (kind == 1) {
        f.b0 = (1 + c) / 2, f.b1 = -(1 + c), f.b2 = (1 + c) / 2;
    } else {
        f.b0 = alpha, f.b1 = 0, f.b2 = -alpha;
    }
    f.a1 = -2 * c;
    f.a2 = 1 - alpha;
    f.b0 /= a0, f.b1 /= a0, f.b2 /= a0, f.a1 /= a0, f.a2 /= a0;
    return f;
}

} // namespace

Biquad Biquad::LowPass(double hz, double q) { return Design(hz, q, 0); }
Biquad Biquad::HighPass(double hz, double q) { return Design(hz, q, 1); }
Biquad Biquad::BandPass(double hz, double q) { return Design(hz, q, 2); }

// z1 must be updated before z2, because it needs the previous z2. Both carry over between calls,
// so each signal needs its own Biquad.
float Biquad::Run(float x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return static_cast<float>(y);
}

void Filter(Wave& w, Biquad f) {
    for (float& s : w) s = f.Run(s);
}

// The first pass discards its output and only leaves the filter in the state it has at the loop's
// end, so the start of the kept pass follows on without a click.
void FilterLoop(Wave& w, Biquad f) {
    for (float s : w) f.Run(s);
    for (float& s : w) s = f.Run(s);
}

float AttackRelease(double t, double attack, double release, double length) {
    if (t < 0 || t >= length) return 0.0f;
    double g = 1.0;
    if (attack > 0 && t < attack) g = t / attack;
    if (release > 0 && t > length - release) g = std::min(g, (length - t) / release);
    return static_cast<float>(g);
}

Envelope Hold(double attack, double release, double length) {
    return [=](double t) { return AttackRelease(t, attack, release, length); };
}

Envelope Decay(double tau, double attack) {
    return [=](double t) { return static_cast<float>(std::min(1.0, t / attack) * std::exp(-t / tau)); };
}

float Sine(double hz, double t, double phase) { return static_cast<float>(std::sin(kTau * hz * t + phase)); }

// Harmonics stop at 0.45 of the rate so that none alias. The sum isn't scaled: with tilt 1 the
// amplitudes run 1, 0.5, 0.33, and the result can exceed 1.
float Buzz(double hz, double t, int count, double tilt, double spread) {
    double v = 0.0;
    for (int k = 1; k <= count && k * hz < 0.45 * kRate; ++k) v += std::sin(kTau * hz * k * t + k * spread) / std::pow(k, tilt);
    return static_cast<float>(v);
}

float Rand(uint32_t seed, uint32_t k) { return HashUnit(seed, k, 0x5A); }

Wave Add(Wave a, const Wave& b, float gain) {
    Mix(a, b, 0, gain);
    return a;
}

// Each burst lasts six time constants, by when it has decayed to about 0.0025 and its end is
// inaudible. An hz of 1000 spreads the bands over 700 to 1300.
void Crackle(Wave& w, uint32_t seed, int count, double from, double to, double hz, double tau, float gain, bool wrap) {
    for (int k = 0; k < count; ++k) {
        const double at = from + (to - from) * Rand(seed, k);
        const Biquad band = Biquad::BandPass(hz * (0.7 + 0.6 * Rand(seed, 500 + k)), 1.5);
        Mix(w, NoiseBurst(tau * 6, seed + 1000 + k, band, Decay(tau, 0.0003)), at,
            gain * (0.3f + 0.7f * Rand(seed, 900 + k)), wrap);
    }
}

// dst never grows: without wrap, whatever falls before its start or past its end is dropped.
void Mix(Wave& dst, const Wave& src, double start, float gain, bool wrap) {
    if (dst.empty()) return;
    const long long at = std::llround(start * kRate);
    for (size_t i = 0; i < src.size(); ++i) {
        long long j = at + static_cast<long long>(i);
        // In a loop of 100 frames, j = 105 lands on 5 and j = -3 on 97.
        if (wrap) j = ((j % static_cast<long long>(dst.size())) + static_cast<long long>(dst.size())) %
                      static_cast<long long>(dst.size());
        if (j < 0 || j >= static_cast<long long>(dst.size())) continue;
        dst[static_cast<size_t>(j)] += src[i] * gain;
    }
}

void Normalize(Wave& w, float peak) {
    float most = 0.0f;
    for (float s : w) most = std::max(most, std::fabs(s));
    // Silence has no peak to scale by, so it is left as it is.
    if (most <= 0.0f) return;
    const float k = peak / most;
    for (float& s : w) s *= k;
}

// The outermost sample of each fade becomes exactly zero. Fades longer than the wave are cut to
// its length, and overlapping ones multiply.
void FadeEdges(Wave& w, double in, double out) {
    const size_t a = std::min(Frames(in), w.size()), b = std::min(Frames(out), w.size());
    for (size_t i = 0; i < a; ++i) w[i] *= static_cast<float>(i) / static_cast<float>(a);
    for (size_t i = 0; i < b; ++i) w[w.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(b);
}

Wave Strike(double f0, double seconds, std::initializer_list<Partial> partials, double attack) {
    Wave w = Silence(seconds);
    for (const Partial& p : partials) {
        const double hz = f0 * p.ratio;
        if (hz >= 0.45 * kRate) continue;
        for (size_t i = 0; i < w.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
            w[i] += static_cast<float>(p.amp * a * std::exp(-t / p.decay) * std::sin(kTau * hz * t));
        }
    }
    return w;
}

// Phase is summed frame by frame rather than computed as hz times t, so a changing pitch bends the
// tone without jumps.
Wave Harmonic(double seconds, const std::function<double(double)>& hz, int count, double tilt, const Envelope& env) {
    Wave w = Silence(seconds);
    double phase = 0.0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = hz(t);
        double v = 0.0;
        for (int k = 1; k <= count && k * f < 0.45 * kRate; ++k) v += std::sin(k * phase) / std::pow(k, tilt);
        w[i] = static_cast<float>(v) * env(t);
        phase += kTau * f / kRate;
        // Takes off whole turns only, which no harmonic k can hear, and keeps the phase small
        // enough to stay precise.
        if (phase > kTau * 1024) phase -= kTau * 1024;
    }
    return w;
}

Wave NoiseBurst(double seconds, uint32_t seed, Biquad f, const Envelope& env) {
    Wave w = Silence(seconds);
    for (size_t i = 0; i < w.size(); ++i) w[i] = f.Run(Noise(seed, i)) * env(static_cast<double>(i) / kRate);
    return w;
}

Wave SweptNoise(double seconds, uint32_t seed, const std::function<double(double)>& hz, double q, const Envelope& env,
                bool loop) {
    Wave w = Silence(seconds);
    Biquad f;
    auto pass = [&](bool keep) {
        for (size_t i = 0; i < w.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            if (i % 16 == 0) {
                const Biquad next = Biquad::BandPass(hz(t), q);
                // Copies the coefficients but not z1 and z2; replacing the whole filter would
                // reset its memory and click every 16 frames.
                f.b0 = next.b0, f.b1 = next.b1, f.b2 = next.b2, f.a1 = next.a1, f.a2 = next.a2;
            }
            const float y = f.Run(Noise(seed, i));
            if (keep) w[i] = y * env(t);
        }
    };
    // Warms the filter up as FilterLoop does. The join is smooth only if hz and env also match at
    // both ends.
    if (loop) pass(false);
    pass(true);
    return w;
}

Wave LoopedNoise(double seconds, uint32_t seed, Biquad f) {
    Wave w = Silence(seconds);
    for (size_t i = 0; i < w.size(); ++i) w[i] = Noise(seed, i);
    FilterLoop(w, f);
    return w;
}

// The phase is the integral of a pitch rising linearly from f0 to f0 * rise: 400 Hz over 0.1 s
// with rise 1.5 gives k = 5 and ends at 600 Hz.
Wave Bubble(double f0, double seconds, double rise) {
    const double k = (rise - 1.0) / seconds;
    return Render(seconds, [=](double t) {
        const double phase = kTau * f0 * (t + 0.5 * k * t * t);
        return static_cast<float>(std::sin(phase) * std::exp(-t / (seconds / 3.0)) * std::min(1.0, t / 0.002));
    });
}

Wave EngineFirings(uint32_t seed, double seconds, int count, double low, double high, double tau) {
    Wave w = Silence(seconds);
    for (int k = 0; k < count; ++k) {
        Wave pop = Render(tau * 7, [=](double t) {
            return static_cast<float>(std::exp(-t / tau) * (std::sin(kTau * low * t) + 0.6 * std::sin(kTau * high * t)));
        });
        Mix(pop, NoiseBurst(tau * 3, seed + k % 7, Biquad::HighPass(2000), Decay(tau * 0.4, 0.0002)), 0, 0.5f);
        // Jitter moves each firing by up to 0.06 of the spacing either way. The first can start
        // before zero, and the last pops can run past the end, so the mix below wraps.
        const double at = seconds * (k + 0.12 * (Rand(seed, k) - 0.5)) / count;
        Mix(w, pop, at, 0.85f + 0.3f * Rand(seed, 300 + k), true);
    }
    return w;
}

// Full scale is 32000, so 1.2 becomes 38400 and is clamped to 32000; narrowing without the clamp
// would flip its sign.
std::vector<int16_t> ToPcm(const Wave& w) {
    std::vector<int16_t> out(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(std::lrint(static_cast<double>(w[i]) * 32000.0), -32000L, 32000L));
    return out;
}

} // namespace content::synth
