/*
 * Turns a Piece into an interleaved stereo float loop that can repeat without a seam. PieceFrames
 * fixes the length, and RenderPiece takes its beat and bar times from that frame count. It then
 * walks the bars, adding pad, bass, arpeggio and drum notes to separate Loop buffers; the lead
 * follows in a second pass and gets its echo before the final mix. The musical choices come from
 * Hash and HashUnit on the piece's seed, so changing a hash argument or a draw's index changes the
 * tune.
 */
#include "music_synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "content_output.h"

namespace content::music {
namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

// One cycle of a band-limited wave, read with linear interpolation.
class WaveTable {
public:
    // The table has one entry more than kSize, closing the cycle: At reads entry i + 1, so a
    // lookup at i = 4095 needs entry 4096.
    WaveTable(int harmonics, bool oddOnly) : values_(kSize + 1) {
        for (int i = 0; i <= kSize; ++i) {
            double v = 0.0;
            for (int k = 1; k <= harmonics; ++k)
                if (!oddOnly || k % 2 == 1) v += std::sin(kTau * k * i / kSize) / k;
            values_[i] = static_cast<float>(v);
        }
        // The sum of sines is odd about zero, so its largest positive value is also its largest
        // negative size, and one division brings both to 1.
        const float peak = *std::max_element(values_.begin(), values_.end());
        for (float& v : values_) v /= peak;
    }
    float At(double cycles) const {
        const double x = (cycles - std::floor(cycles)) * kSize;
        const int i = static_cast<int>(x);
        const float t = static_cast<float>(x - i);
        return values_[i] + (values_[i + 1] - values_[i]) * t;
    }

private:
    static constexpr int kSize = 4096;
    std::vector<float> values_;
};

// Tables are built on first use. Tracks may be rendered on several threads at once; the language
// runs a function static's initialiser only once, and the tables are only read afterwards.
const WaveTable& Sine() { static const WaveTable t(1, false); return t; }
const WaveTable& Saw() { static const WaveTable t(9, false); return t; }
const WaveTable& Square() { static const WaveTable t(7, true); return t; }
const WaveTable& Mellow() { static const WaveTable t(3, false); return t; }

// Note 69 is 440 Hz and 12 semitones double the frequency, so note 45 gives 440 / 4 = 110 Hz.
double Hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
// Entries are chord roots as scale degrees counted from 0, not semitones; degreeNote turns them
// into notes.
const int kMajorProgressions[4][4] = {{0, 5, 3, 4}, {0, 4, 5, 3}, {0, 3, 0, 4}, {5, 3, 0, 4}};
const int kMinorProgressions[4][4] = {{0, 5, 2, 6}, {0, 3, 4, 0}, {0, 6, 5, 6}, {0, 5, 3, 4}};

// The stereo loop being written: notes that pass its end go on at its start.
struct Loop {
    std::vector<float> left, right;
    size_t frames;

    explicit Loop(size_t n) : left(n, 0.0f), right(n, 0.0f), frames(n) {}
    // `value(i, seconds)` for `length` frames from `start`, at gains gl and gr.
    void Add(double startSeconds, double lengthSeconds, float gl, float gr,
             const std::function<float(double t)>& value) {
        const size_t start = static_cast<size_t>(std::llround(startSeconds * kMusicRate));
        // Capping the length at one loop keeps a note from wrapping onto itself. With zero frames
        // the length is 0, so the modulo below is not reached.
        const size_t length = std::min(frames, static_cast<size_t>(lengthSeconds * kMusicRate));
        for (size_t i = 0; i < length; ++i) {
            const float v = value(static_cast<double>(i) / kMusicRate);
            const size_t at = (start + i) % frames;
            left[at] += v * gl;
            right[at] += v * gr;
        }
    }
};

// Equal-power gains for a pan of -1..1.
void PanGains(float pan, float& gl, float& gr) {
    // Maps pan to an angle of 0 to 90 degrees. The squares of the gains add up to 1: pan -1 gives
    // 1 and 0, the centre about 0.707 each.
    const double a = (pan + 1.0) * std::numbers::pi / 4.0;
    gl = static_cast<float>(std::cos(a));
    gr = static_cast<float>(std::sin(a));
}

// The decay runs from t = 0, through the attack as well, and never quite reaches zero; the length
// given to Add ends the note.
float Pluck(double t, double attack, double tau) {
    return static_cast<float>((t < attack ? t / attack : 1.0) * std::exp(-t / tau));
}

// Reaches zero exactly at `length`, so a caller should give Add the same length.
float Swell(double t, double attack, double release, double length) {
    if (t < attack) return static_cast<float>(t / attack);
    if (t > length - release) return static_cast<float>(std::max(0.0, (length - t) / release));
    return 1.0f;
}

} // namespace

// Four beats to a bar: 16 bars at 120 bpm last 16 * 4 * 60 / 120 = 32 seconds.
size_t PieceFrames(const Piece& piece) {
    return static_cast<size_t>(std::llround(piece.bars * 4 * 60.0 / piece.bpm * kMusicRate));
}

// Bars and bpm must be above zero, since the beat length is divided by them.
std::vector<float> RenderPiece(const Piece& p) {
    const size_t frames = PieceFrames(p);
    const double seconds = static_cast<double>(frames) / kMusicRate;
    const double beat = seconds / (p.bars * 4);   // exact: the loop holds whole beats
    const double bar = 4 * beat;
    const int* scale = p.minor ? kMinor : kMajor;
    const int(*progressions)[4] = p.minor ? kMinorProgressions : kMajorProgressions;
    const int* progression = progressions[Hash(p.seed, 1) % 4];
    auto degreeNote = [&](int degree) {   // a scale degree (any octave) as a MIDI note above the root
        // Division rounded down, so the scale index stays within 0 to 6: degree 9 is octave 1,
        // index 2, and degree -1 is octave -1, index 6.
        const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
        return p.keyRoot + 12 * octave + scale[degree - 7 * octave];
    };
    // Four chords fill 8 bars at two bars each or 4 at one, so lengths of 4, 8, 12 and 16 bars end
    // on a complete progression.
    const int barsPerChord = p.bars >= 16 ? 2 : 1;
    Loop pad(frames), bass(frames), arp(frames), lead(frames), drums(frames);

    for (int b = 0; b < p.bars; ++b) {
        const int chord = progression[(b / barsPerChord) % 4];
        const double t0 = b * bar;
        // Pad: the triad an octave and a half above the bass, two detuned saws a side.
        if (b % barsPerChord == 0) {
            // The extra quarter beat lets the release overlap the next chord's attack; the last
            // chord's tail wraps to the loop's start.
            const double length = bar * barsPerChord + 0.25 * beat;
            for (int k = 0; k < 3; ++k) {
                const double f = Hz(degreeNote(chord + 2 * k) + 12);
                for (int side = 0; side < 2; ++side) {
                    const double detune = side == 0 ? 0.9965 : 1.0035;
                    const double phase = HashUnit(p.seed, static_cast<uint32_t>(b * 8 + k), side);
                    // Capturing `beat` by reference is fine because Add calls the function before
                    // it returns and does not keep it.
                    pad.Add(t0, length, side == 0 ? 1.0f : 0.25f, side == 0 ? 0.25f : 1.0f, [&, f, detune, phase, length](double t) {
                        return Saw().At(f * detune * t + phase) * Swell(t, 0.35 * beat, 0.6 * beat, length) * 0.045f;
                    });
                }
            }
        }
        // Bass: the chord's root on a pattern of eighths.
        const uint32_t bassPattern = Hash(p.seed, 2) | 0x0101u;   // always on the bar's first and third beats
        for (int e = 0; e < 8; ++e) {
            // Even bars read bits 0 to 7 and odd bars bits 8 to 15, so the forced bits 0 and 8
            // sound the first eighth of every bar.
            if (!(bassPattern >> ((e + 8 * (b % 2)) % 16) & 1u)) continue;
            const double f = Hz(degreeNote(chord) + (e % 4 == 3 ? 12 : 0));
            bass.Add(t0 + e * beat / 2, beat * 0.9, 1.0f, 1.0f, [f](double t) {
                return (Mellow().At(f * t) * 0.8f + Sine().At(f * 0.5 * t) * 0.5f) * Pluck(t, 0.004, 0.22) * 0.30f;
            });
        }
        // Arpeggio: chord tones in sixteenths, two octaves up, from side to side.
        if (p.style != 3 || b % 2 == 1) {
            // Values count thirds above the chord's root: 0, 1 and 2 are the triad, and 3 adds the
            // seventh.
            const int order[4][4] = {{0, 1, 2, 1}, {0, 2, 1, 2}, {2, 1, 0, 1}, {0, 1, 2, 3}};
            const int* o = order[Hash(p.seed, 3) % 4];
            for (int s = 0; s < 16; ++s) {
                if (p.style == 1 && s % 4 == 3) continue;
                const int tone = o[s % 4];
                const double f = Hz(degreeNote(chord + 2 * tone) + 24);
                float gl, gr;
                PanGains(s % 2 == 0 ? -0.45f : 0.45f, gl, gr);
                const float accent = s % 4 == 0 ? 1.0f : 0.7f;
                arp.Add(t0 + s * beat / 4, beat * 0.6, gl, gr, [f, accent](double t) {
                    return Square().At(f * t) * Pluck(t, 0.002, 0.07) * 0.07f * accent;
                });
            }
        }
        // Drums.
        if (p.style != 3) {
            auto kick = [&](double at) {
                drums.Add(at, 0.35, 1.0f, 1.0f, [](double t) {
                    // The phase is the integral of a pitch falling from 150 to 48 Hz; multiplying
                    // the changing pitch by t would give a different sweep.
                    const double phase = 48.0 * t + (150.0 - 48.0) * 0.03 * (1.0 - std::exp(-t / 0.03));
                    return Sine().At(phase) * Pluck(t, 0.001, 0.16) * 0.55f;
                });
            };
            auto snare = [&](double at, float gain) {
                // The start time in milliseconds goes into the seed, giving hits at different
                // times their own noise.
                const uint32_t seed = Hash(p.seed, 4, static_cast<uint32_t>(at * 1000));
                drums.Add(at, 0.25, gain * 0.9f, gain, [seed](double t) {
                    const float noise = HashUnit(seed, static_cast<uint32_t>(t * kMusicRate)) * 2.0f - 1.0f;
                    return noise * Pluck(t, 0.001, 0.06) * 0.28f + Sine().At(190.0 * t) * Pluck(t, 0.001, 0.05) * 0.25f;
                });
            };
            auto hat = [&](double at, float gain) {
                const uint32_t seed = Hash(p.seed, 5, static_cast<uint32_t>(at * 1000));
                float gl, gr;
                PanGains(0.3f, gl, gr);
                drums.Add(at, 0.08, gl * gain, gr * gain, [seed](double t) {
                    const uint32_t i = static_cast<uint32_t>(t * kMusicRate);
                    const float hp = HashUnit(seed, i) - HashUnit(seed, i + 1);   // white noise, highs only
                    return hp * Pluck(t, 0.0005, 0.018) * 0.22f;
                });
            };
            for (int q = 0; q < 4; ++q) {
                const double at = t0 + q * beat;
                // Style 0 kicks on each beat, style 1 on the first only, and style 2 on the first
                // and third plus the eighth after the second.
                if (p.style == 0 || q == 0 || (p.style == 2 && q == 2)) kick(at);
                if (p.style == 2 && q == 1) kick(at + beat / 2);
                if (p.style == 1 ? q == 2 : q % 2 == 1) snare(at, 1.0f);
                hat(at + beat / 2, 1.0f);
                if (p.style != 1) hat(at, 0.5f);
            }
            if (b % 4 == 3) snare(t0 + 3.75 * beat, 0.5f);   // a ghost note into the next phrase
        }
    }
    // Lead tune over the second half: a walk on the scale from the chord tones.
    int degree = progression[0] + 7;
    for (int b = p.bars / 2; b < p.bars; ++b) {
        const int chord = progression[(b / barsPerChord) % 4];
        for (int q = 0; q < 8; ++q) {
            const uint32_t r = Hash(p.seed, 6, static_cast<uint32_t>(b * 8 + q));
            if (q % 2 == 1 && r % 3 != 0) continue;             // mostly quarters, some eighths
            if (r % 7 == 0) continue;                           // a rest now and then
            if (q == 0) degree = chord + 7 + 2 * static_cast<int>(r % 3);   // land on a chord tone
            else degree += static_cast<int>((r >> 4) % 5) - 2;
            // Keeps the walk in just over an octave, and limits landings too: chord 5 with r % 3 =
            // 2 gives 16, which becomes 14.
            degree = std::clamp(degree, 5, 14);
            const double f = Hz(degreeNote(degree) + 12);
            const double length = beat * (q % 2 == 0 ? 0.95 : 0.45);
            // The added tenth of a second holds the release, so the note fades after its nominal
            // length.
            lead.Add(b * bar + q * beat / 2, length + 0.1, 1.0f, 1.0f, [f, length](double t) {
                const double vibrato = 0.004 * std::sin(kTau * 5.5 * t) * std::min(1.0, t / 0.25);
                return (Sine().At(f * (1.0 + vibrato) * t) + 0.3f * Sine().At(2.0 * f * t)) *
                       Swell(t, 0.02, 0.1, length + 0.1) * 0.16f;
            });
        }
    }
    // The lead's echo: three taps a dotted eighth apart, alternating sides.
    const size_t delay = static_cast<size_t>(std::llround(0.75 * beat * kMusicRate));
    std::vector<float> echo(frames, 0.0f);
    // A copy of the dry lead, so that taps do not echo earlier taps. The left side is enough
    // because both sides were written with equal gain.
    for (size_t i = 0; i < frames; ++i) echo[i] = lead.left[i];
    for (int tap = 1; tap <= 3; ++tap) {
        // Tap gains are 0.38, 0.209 and about 0.115. Writing modulo the loop length carries late
        // echoes round to the start.
        const float g = 0.38f * std::pow(0.55f, static_cast<float>(tap - 1));
        std::vector<float>& side = tap % 2 == 1 ? lead.right : lead.left;
        for (size_t i = 0; i < frames; ++i) side[(i + tap * delay) % frames] += echo[i] * g;
    }

    std::vector<float> out(frames * 2);
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const auto pick = [&](const Loop& l) { return c == 0 ? l.left[i] : l.right[i]; };
            const float v = pick(pad) + pick(bass) + pick(arp) + pick(lead) + pick(drums);
            out[i * 2 + c] = v;
            peak = std::max(peak, std::fabs(v));
        }
    }
    // One factor for both channels keeps the stereo balance and puts the loudest sample at 0.85; a
    // silent mix is left as it is, avoiding division by zero.
    if (peak > 0.0f)
        for (float& v : out) v *= 0.85f / peak;
    return out;
}

} // namespace content::music
