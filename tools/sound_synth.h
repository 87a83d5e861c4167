// Sound synthesis for the content generator: waves of float samples at
// 22,050 Hz (about -1..1), oscillators, deterministic noise, filters,
// envelopes and mixing, and the conversion to 16-bit PCM.
//
// Loops are made periodic rather than cross-faded: a loop of n samples uses
// noise indexed modulo n, filters run round it twice (FilterLoop), tones and
// modulations with a whole number of cycles in it, and events that wrap past
// its end (Mix with wrap). The sample after the last is then the first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace content::synth {

constexpr int kRate = 22050;
constexpr double kTau = 2.0 * std::numbers::pi;

using Wave = std::vector<float>;
using Envelope = std::function<float(double t)>;

size_t Frames(double seconds);
Wave Silence(double seconds);
// f(t) for every sample, t in seconds.
Wave Render(double seconds, const std::function<float(double t)>& f);

// White noise in -1..1; the same for the same seed and index.
float Noise(uint32_t seed, uint64_t index);
// Smooth noise in -1..1 through `points` random values spread over one loop
// (x from 0 to 1 and round again): periodic in x with period 1.
float LoopNoise(uint32_t seed, int points, double x);

// Second-order filters (the usual bilinear designs). BandPass has a peak gain of 1.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    static Biquad LowPass(double hz, double q = 0.7071);
    static Biquad HighPass(double hz, double q = 0.7071);
    static Biquad BandPass(double hz, double q);
    float Run(float x);
};
// Filters a one-shot wave in place.
void Filter(Wave& w, Biquad f);
// Filters a loop in place: once round to settle, then again for the output,
// so that the filtered end flows into the filtered start.
void FilterLoop(Wave& w, Biquad f);

// Linear attack, hold, linear release over `length` seconds.
float AttackRelease(double t, double attack, double release, double length);
// The same as an envelope; and a linear attack into an exponential decay.
Envelope Hold(double attack, double release, double length);
Envelope Decay(double tau, double attack = 0.001);

// sin(2π hz t + phase).
float Sine(double hz, double t, double phase = 0.0);
// A buzz: harmonics 1..count of hz below the Nyquist limit, amplitude 1/k^tilt,
// harmonic k shifted by k × spread radians.
float Buzz(double hz, double t, int count, double tilt, double spread = 0.0);
// A deterministic random number in 0..1.
float Rand(uint32_t seed, uint32_t k);

// Adds `src` × gain into `dst` from `start` seconds on; with `wrap`, what
// passes the end of dst goes on from its start.
void Mix(Wave& dst, const Wave& src, double start, float gain = 1.0f, bool wrap = false);
// a + b × gain.
Wave Add(Wave a, const Wave& b, float gain = 1.0f);
// `count` short clicks of noise band-passed near hz, decaying with tau, at
// random times in [from, to) and of random strength up to gain.
void Crackle(Wave& w, uint32_t seed, int count, double from, double to, double hz, double tau, float gain,
             bool wrap = false);
// Scales so that the largest magnitude is `peak`.
void Normalize(Wave& w, float peak);
// Linear fades over the first and last seconds of a one-shot.
void FadeEdges(Wave& w, double in, double out);

// A struck or plucked tone: partials {ratio to f0, amplitude, decay seconds},
// each an exponentially decaying sine, with a short attack.
struct Partial {
    double ratio, amp, decay;
};
Wave Strike(double f0, double seconds, std::initializer_list<Partial> partials, double attack = 0.002);

// A tone of harmonics 1..count (amplitude 1/k^tilt) whose frequency follows
// hz(t), shaped by env(t).
Wave Harmonic(double seconds, const std::function<double(double)>& hz, int count, double tilt, const Envelope& env);

// A noise burst filtered by `f`, shaped by env(t).
Wave NoiseBurst(double seconds, uint32_t seed, Biquad f, const Envelope& env);

// Noise through a band-pass filter whose centre follows hz(t), shaped by
// env(t). With `loop` the noise and the filter go round the wave, which is
// then periodic when hz and env are.
Wave SweptNoise(double seconds, uint32_t seed, const std::function<double(double)>& hz, double q, const Envelope& env,
                bool loop = false);

// Periodic noise of a loop, filtered round it.
Wave LoopedNoise(double seconds, uint32_t seed, Biquad f);

// A bubble or drip: a sine gliding up from f0 by `rise` (ratio) as it dies away.
Wave Bubble(double f0, double seconds, double rise = 1.6);

// A loop of an engine's `count` firings in `seconds`, each a little early or
// late and louder or softer: the exhaust's pop of two damped resonances (low
// and high, Hz, dying with tau) and a crack of noise.
Wave EngineFirings(uint32_t seed, double seconds, int count, double low, double high, double tau);

// 16-bit PCM: sample × 32,000, rounded and clamped.
std::vector<int16_t> ToPcm(const Wave& w);

} // namespace content::synth
