// The music and the voices of one buffer, resampled with Catmull-Rom
// interpolation.
#include "audio/mix_sources.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio_system.h"

namespace {

// After n frames 0.98^n of the gap is left: about 13 percent after 100 frames.
constexpr float kSmoothing = 0.02f;        // of the gap, per output frame
constexpr float kFadeStep = 1.0f / 64.0f;  // fade-in and end ramp: 64 output frames
// The smoothing only approaches 0, so a fading gain is set to exactly 0 below this. From gain 1
// that takes about 1370 output frames.
constexpr float kSilentGain = 1e-12f;

// Gives p1 at t = 0 and p2 at t = 1. The curve may overshoot its samples: 0, 100, 100, 0 at t =
// 0.5 gives 112.5. CatmullRomLanes repeats these operations in the same order, so a change here
// must be made there too.
[[gnu::always_inline]] inline float CatmullRom(float p0, float p1, float p2, float p3, float t) {
    return p1 + 0.5f * t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) + t * (3.0f * (p1 - p2) + p3 - p0)));
}

// The source frames i-1 .. i+2 around the play position.
struct SourceFrames {
    int64_t at[4];
};

int64_t Wrapped(int64_t index, int64_t frames) {
    // The remainder keeps the sign of the index: -1 of 10 frames gives -1, then 9. The frame count
    // must not be 0.
    const int64_t r = index % frames;
    return r < 0 ? r + frames : r;
}

// Expects i within the sample and at least one frame. Near the ends a loop takes neighbours from
// the other end, while a one-shot repeats its edge frame: i = 9 of 10 gives 8, 9, 0, 1 or 8, 9, 9,
// 9.
[[gnu::always_inline]] inline SourceFrames FramesAround(int64_t i, int64_t frames, bool wrap) {
    SourceFrames f{{i - 1, i, i + 1, i + 2}};
    if (i >= 1 && i + 2 < frames) [[likely]]
        return f;
    for (int64_t& index : f.at) index = wrap ? Wrapped(index, frames) : std::clamp<int64_t>(index, 0, frames - 1);
    return f;
}

[[gnu::always_inline]] inline float Interpolate(const int16_t* data, uint32_t channels, uint32_t channel,
                                                const SourceFrames& f, float t) {
    return CatmullRom(data[f.at[0] * channels + channel], data[f.at[1] * channels + channel],
                      data[f.at[2] * channels + channel], data[f.at[3] * channels + channel], t);
}

// A position outside [0, frames) taken back into it, as a loop plays on.
double WrapPosition(double p, double frames) {
    // The remainder has the sign of p, so -0.25 in 100 frames becomes 99.75. A tiny negative p can
    // round up to exactly 100, which the last line turns into 0.
    p = std::fmod(p, frames);
    if (p < 0.0) p += frames;
    return (p >= 0.0 && p < frames) ? p : 0.0;   // rounding (or a non-finite position) lands at the start
}

} // namespace

void RefillMusicWindow(MusicStream& stream) {
    const uint32_t channels = stream.window.channels;
    int16_t* data = stream.window.samples.data();
    const size_t total = stream.window.samples.size() / channels;
    // Keeps the frame before the current one, which the interpolation needs. At position 4096.5, k
    // is 4095 and the new position 1.5. The position must be at least 1, or the unsigned
    // subtraction wraps round.
    const size_t k = std::min(static_cast<size_t>(stream.position) - 1, total);
    // The kept part may overlap its new place, which memmove allows and memcpy does not.
    std::memmove(data, data + k * channels, (total - k) * channels * sizeof(int16_t));
    // As many frames are requested as were dropped, so the window keeps its size and the frame
    // count held by MixMusic stays valid.
    ReadOggFramesLooping(stream, data + (total - k) * channels, k);
    stream.position -= static_cast<double>(k);
}

// Step 4.1: the music over the new frames.
void MixMusic(AudioSystemImpl& impl, StereoFrame* block) {
    MusicStream* stream = impl.musicStream.get();
    // An open stream takes precedence over music decoded as a whole.
    const SoundSample& source = stream ? stream->window : impl.decodedMusic;
    const uint32_t channels = source.channels;
    const int64_t frames = channels == 0 ? 0 : static_cast<int64_t>(source.samples.size() / channels);
    const double step = static_cast<double>(source.rate) / kAudioOutputRate;
    double left = impl.musicFramesLeft;
    // A negative count plays without end, a positive one is the number of source frames left, and
    // 0 means finished. Muted music holds its position and its count.
    if (impl.musicMuted || left == 0.0) return;
    // With a positive count and a nonzero rate the loop still runs without frames, so the count
    // runs down even though nothing sounds.
    if (frames == 0 && (left < 0.0 || step == 0.0)) return;   // no music: nothing changes
    const uint32_t second = channels > 1 ? 1 : 0;
    const float volume = impl.musicVolume;
    // A reference, because RefillMusicWindow moves stream->position back in the middle of the
    // loop.
    double& p = stream ? stream->position : impl.decodedMusicPosition;
    for (int n = 0; n < kAudioBufferFrames && left != 0.0; ++n) {
        // Comes before the wrap, so a stream moves on to newly decoded frames instead of starting
        // its window again.
        if (stream && p >= static_cast<double>(kMusicRefillPosition)) RefillMusicWindow(*stream);
        if (frames != 0) {
            if (p >= static_cast<double>(frames) || p < 0.0) p = WrapPosition(p, static_cast<double>(frames));
            // At volume 0 only the interpolation is skipped; the position and the count go on, so
            // the music returns at the right place.
            if (volume != 0.0f) {
                const int64_t i = static_cast<int64_t>(p);
                const float t = static_cast<float>(p - static_cast<double>(i));
                const SourceFrames f = FramesAround(i, frames, true);
                const int16_t* data = source.samples.data();
                block[n][0] += Interpolate(data, channels, 0, f, t) * volume;
                block[n][1] += Interpolate(data, channels, second, f, t) * volume;
            }
            p += step;
        }
        // Clamped at 0 because a negative count would mean endless play. With step 0.5, a count of
        // 1000 lasts 2000 output frames.
        if (left > 0.0) left = std::max(left - step, 0.0);
    }
    impl.musicFramesLeft = left;
}

namespace {

// Step 4.2 for one voice over the new frames. Each frame's sum keeps the
// order music, then the voices in list order, as if mixed frame by frame.
template <bool Stereo, bool Loop>
void MixVoiceFrames(AudioVoice& v, float effectsVolume, StereoFrame* block) {
    // A new voice starts at its own pan and pitch instead of gliding there. Its gain is not set
    // here and still moves smoothly from its stored value.
    if (v.stepCount == 0) {
        v.smoothedPan = v.pan;
        v.smoothedPitch = v.pitch;
    }
    // A stopping voice heads for gain 0 like a muted one, so it fades out without a click.
    const float target = v.stopping ? 0.0f : v.gain * effectsVolume;
    const bool fadingOut = target == 0.0f;
    const float targetPan = v.pan, targetPitch = v.pitch;
    const double rateRatio = v.rateRatio;
    const int16_t* data = v.sample->samples.data();
    const uint32_t channels = v.sample->channels;
    const int64_t frames = v.frameCount;
    const double framesF = static_cast<double>(frames);
    const double interiorEnd = framesF - 2.0;   // below it, frames i-1 .. i+2 all exist
    float gain = v.smoothedGain, pan = v.smoothedPan, pitch = v.smoothedPitch;
    uint32_t steps = v.stepCount;
    double p = v.position;
    for (int n = 0; n < kAudioBufferFrames; ++n) {
        gain += (target - gain) * kSmoothing;
        if (fadingOut && gain < kSilentGain) gain = 0.0f;
        pan += (targetPan - pan) * kSmoothing;
        pitch += (targetPitch - pitch) * kSmoothing;
        ++steps;
        // The first frame gets 1/64 of the level and the 64th the full level.
        float fade = std::min(static_cast<float>(steps) * kFadeStep, 1.0f);
        const double step = static_cast<double>(pitch) * rateRatio;
        SourceFrames f;
        if (p >= 1.0 && p < interiorEnd) [[likely]] {
            const int64_t i = static_cast<int64_t>(p);
            f = {{i - 1, i, i + 1, i + 2}};
        } else {
            // An empty sample still has its gain, pan and pitch smoothed, but its position stays
            // put.
            if (frames == 0) continue;
            // Written as a negation so that a NaN position also ends up here: a one-shot ends, and
            // a loop goes back to the start.
            if (!(p >= 0.0 && p < framesF)) {
                if (!Loop) break;   // finished: removed at the end of this mix
                p = WrapPosition(p, framesF);
            }
            f = FramesAround(static_cast<int64_t>(p), frames, Loop);
        }
        // A silent voice skips the interpolation but keeps its place in the sample.
        if (gain == 0.0f) {
            p += step;
            continue;
        }
        const float t = static_cast<float>(p - static_cast<double>(f.at[1]));
        if (!Loop) {
            // Source frames left in the direction of play, divided by the step, give output frames
            // left. At step 2 with 64 source frames left that is 32, so the level is halved. The
            // floor of 0.0001 avoids a division by 0 when the pitch is 0.
            const double remaining = step < 0.0 ? p + 1.0 : framesF - p;
            fade *= static_cast<float>(std::min(remaining / std::max(std::fabs(step), 0.0001) * (1.0 / 64.0), 1.0));
        }
        const float left = Interpolate(data, channels, 0, f, t);
        const float right = Stereo ? Interpolate(data, channels, 1, f, t) : left;
        // Panning only lowers the far side: pan 0.25 gives left 0.75 and right 1, and pan -1
        // silences the right.
        block[n][0] += left * gain * fade * (1.0f - std::max(pan, 0.0f));
        block[n][1] += right * gain * fade * (1.0f + std::min(pan, 0.0f));
        p += step;
    }
    v.smoothedGain = gain;
    v.smoothedPan = pan;
    v.smoothedPitch = pitch;
    v.stepCount = steps;
    v.position = p;
}

// Returning before any change keeps the position, the smoothing and the fade of a paused voice.
// Channel layout and looping are picked once here, so the frame loop need not test them.
void MixVoice(AudioVoice& v, float effectsVolume, StereoFrame* block) {
    if (v.paused) return;
    const bool stereo = v.sample->channels > 1;
    if (v.loop) {
        if (stereo) MixVoiceFrames<true, true>(v, effectsVolume, block);
        else MixVoiceFrames<false, true>(v, effectsVolume, block);
    } else {
        if (stereo) MixVoiceFrames<true, false>(v, effectsVolume, block);
        else MixVoiceFrames<false, false>(v, effectsVolume, block);
    }
}


// ---- four voices at a time -------------------------------------------------

// The voice's play position stays where the four-lane mixer follows it
// exactly as MixVoiceFrames would for the whole buffer, with frames i-1 .. i+2
// side by side in memory: a loop plays forwards, starts within two lengths of
// its start and steps less than a length per frame, so one subtraction takes
// it back into the sample; a one-shot stays clear of its sample's ends, and
// with `endRamp` also clear of its end ramp.
bool StaysInLanes(const AudioVoice& v, bool endRamp) {
    // The four-lane mixer uses 32-bit indices and doubles them for stereo; up to 2^30 frames the
    // doubled index still fits.
    if (v.paused || v.sample->channels > 2 || v.frameCount < 8 || v.frameCount > (1u << 30)) return false;
    // The smoothed pitch stays between where it is and its target.
    const float pitchNow = v.stepCount == 0 ? v.pitch : v.smoothedPitch;
    // Smoothing keeps the pitch between its present value and its target, so the larger of the two
    // bounds the step for the whole buffer. The factor leaves room for rounding.
    const double fastest = std::max(std::fabs(static_cast<double>(pitchNow)), std::fabs(static_cast<double>(v.pitch))) *
                           v.rateRatio * (1.0 + 1e-6);
    // The negated form also rejects a NaN pitch or rate.
    if (!(fastest < 64.0)) return false;
    const double frames = static_cast<double>(v.frameCount);
    if (v.loop)
        return pitchNow > 0.0f && v.pitch > 0.0f && v.rateRatio > 0.0 && fastest < frames - 4.0 &&
               v.position >= 0.0 && v.position < 2.0 * frames;
    // The furthest the position can move in one buffer, plus a frame. It is kept free on both
    // sides, as a one-shot may also play backwards.
    const double reach = fastest * kAudioBufferFrames + 1.0;
    // The end ramp covers 64 output frames, so at a step of 1 it takes 64 source frames, and 66
    // with the margin.
    const double ramp = endRamp ? 64.0 * std::max(fastest, 0.0001) + 2.0 : 0.0;
    return v.position >= 1.0 + ramp + reach && v.position < frames - 2.0 - ramp - reach;
}

// A sounding voice for the four-lane mixer: its gain never reaches 0.
bool FitsLanes(const AudioVoice& v, float effectsVolume) {
    // The four-lane mixer neither snaps a small gain to 0 nor skips a silent frame. A positive
    // target and a starting gain of at least 0 keep the gain above 0, so neither case arises.
    const float target = v.gain * effectsVolume;
    return !v.stopping && target > 1e-20f && v.smoothedGain >= 0.0f && StaysInLanes(v, true);
}

// A silent voice (its gain 0 and held there) that only moves on.
bool IsSilentForBuffer(const AudioVoice& v, float effectsVolume) {
    const float target = v.stopping ? 0.0f : v.gain * effectsVolume;
    // Both gains must be 0, since a voice that is still fading adds sound. The end ramp does not
    // matter at gain 0.
    return target == 0.0f && v.smoothedGain == 0.0f && StaysInLanes(v, false);
}

// The sample's loopFrames, made on first use.
const int16_t* LoopFrames(const SoundSample& sample, uint32_t frames) {
    const size_t channels = sample.channels;
    std::vector<int16_t>& out = sample.loopFrames;
    // Holds the last frame, the whole sample and its first two frames, so neighbours across the
    // loop point lie side by side and frame i - 1 is at index i. For 100 frames, i = 99 reads 98,
    // 99, 0, 1. The copy is kept with the sample and shared by its voices; its size tells whether
    // it is ready.
    if (out.size() != (size_t(frames) + 3) * channels) {
        const int16_t* data = sample.samples.data();
        out.resize((size_t(frames) + 3) * channels);
        std::memcpy(out.data(), data + (size_t(frames) - 1) * channels, channels * sizeof(int16_t));
        std::memcpy(out.data() + channels, data, size_t(frames) * channels * sizeof(int16_t));
        std::memcpy(out.data() + (size_t(frames) + 1) * channels, data, 2 * channels * sizeof(int16_t));
    }
    return out.data();
}

// Works from the innermost term outwards as CatmullRom does. Regrouping the terms would change the
// rounding and make a voice sound different depending on how it was mixed.
[[gnu::always_inline]] inline __m128 CatmullRomLanes(__m128 p0, __m128 p1, __m128 p2, __m128 p3, __m128 t) {
    const __m128 z = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(3.0f), _mm_sub_ps(p1, p2)), p3), p0);
    const __m128 y = _mm_add_ps(
        _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), p0), _mm_mul_ps(_mm_set1_ps(5.0f), p1)),
                              _mm_mul_ps(_mm_set1_ps(4.0f), p2)),
                   p3),
        _mm_mul_ps(t, z));
    const __m128 x = _mm_add_ps(_mm_sub_ps(p2, p0), _mm_mul_ps(t, y));
    return _mm_add_ps(p1, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), t), x));
}

// Four voices that FitsLanes accepted, one per lane, in list order; or, not
// Sounding, four that IsSilentForBuffer accepted, which only move on.
template <bool Sounding>
void MixVoiceLanes(AudioVoice* const* lane, float effectsVolume, StereoFrame* block) {
    // The state of the four voices is gathered here, one array per value, and written back after
    // the loop. The 16-byte alignment is required by the aligned loads and stores.
    alignas(16) float gain[4], target[4], pan[4], targetPan[4], pitch[4], targetPitch[4], steps[4];
    alignas(16) double position[4], rateRatio[4], wrapAt[4];
    const int16_t* data[4];   // frame i - 1 of lane l is at data[l] + channels * (i + shift[l])
    int32_t shift[4];
    bool stereo[4];
    for (int l = 0; l < 4; ++l) {
        AudioVoice& v = *lane[l];
        // The same first-buffer rule as in MixVoiceFrames; both must agree, since a voice can
        // change between the two paths from buffer to buffer.
        if (v.stepCount == 0) {
            v.smoothedPan = v.pan;
            v.smoothedPitch = v.pitch;
        }
        gain[l] = v.smoothedGain;
        target[l] = v.stopping ? 0.0f : v.gain * effectsVolume;
        pan[l] = v.smoothedPan;
        targetPan[l] = v.pan;
        pitch[l] = v.smoothedPitch;
        targetPitch[l] = v.pitch;
        // A float counts exactly only up to 2^24, but the fade is full from 64 steps on, so the
        // loss is not heard.
        steps[l] = static_cast<float>(v.stepCount);
        position[l] = v.position;
        rateRatio[l] = v.rateRatio;
        if (v.loop) {
            // The looped copy already starts one frame early, hence shift 0; a one-shot reads the
            // sample itself and needs -1. Silent lanes read no samples, so they need no copy.
            data[l] = Sounding ? LoopFrames(*v.sample, v.frameCount) : nullptr;
            shift[l] = 0;
            wrapAt[l] = static_cast<double>(v.frameCount);
        } else {
            data[l] = Sounding ? v.sample->samples.data() : nullptr;
            shift[l] = -1;
            wrapAt[l] = HUGE_VAL;   // never reached
        }
        stereo[l] = v.sample->channels == 2;
    }
    const __m128 smoothing = _mm_set1_ps(kSmoothing), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 fadeStep = _mm_set1_ps(kFadeStep);
    const __m128 vTarget = _mm_load_ps(target), vTargetPan = _mm_load_ps(targetPan);
    const __m128 vTargetPitch = _mm_load_ps(targetPitch);
    const __m128d ratioLo = _mm_load_pd(rateRatio), ratioHi = _mm_load_pd(rateRatio + 2);
    __m128 vGain = _mm_load_ps(gain), vPan = _mm_load_ps(pan), vPitch = _mm_load_ps(pitch), vSteps = _mm_load_ps(steps);
    __m128d posLo = _mm_load_pd(position), posHi = _mm_load_pd(position + 2);
    const __m128d wrapLo = _mm_load_pd(wrapAt), wrapHi = _mm_load_pd(wrapAt + 2);
    for (int n = 0; n < kAudioBufferFrames; ++n) {
        // A loop past its end starts again (exactly the wrap of the one-by-one mix).
        posLo = _mm_sub_pd(posLo, _mm_and_pd(_mm_cmpge_pd(posLo, wrapLo), wrapLo));
        // The comparison gives a mask of all ones or zeros, so the subtraction takes off either
        // the length or 0: position 102.5 of 100 becomes 2.5.
        posHi = _mm_sub_pd(posHi, _mm_and_pd(_mm_cmpge_pd(posHi, wrapHi), wrapHi));
        vGain = _mm_add_ps(vGain, _mm_mul_ps(_mm_sub_ps(vTarget, vGain), smoothing));
        vPan = _mm_add_ps(vPan, _mm_mul_ps(_mm_sub_ps(vTargetPan, vPan), smoothing));
        vPitch = _mm_add_ps(vPitch, _mm_mul_ps(_mm_sub_ps(vTargetPitch, vPitch), smoothing));
        vSteps = _mm_add_ps(vSteps, one);
        // Positions are doubles, two to a register, so the pitches are widened before the
        // multiplication, as in the one-by-one mix. The second line first moves lanes 2 and 3
        // down.
        const __m128d stepLo = _mm_mul_pd(_mm_cvtps_pd(vPitch), ratioLo);
        const __m128d stepHi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(vPitch, vPitch)), ratioHi);
        if constexpr (Sounding) {
            const __m128 fade = _mm_min_ps(_mm_mul_ps(vSteps, fadeStep), one);
            // Truncation equals rounding down here, as StaysInLanes admits no voice whose position
            // could turn negative.
            const __m128i iLo = _mm_cvttpd_epi32(posLo), iHi = _mm_cvttpd_epi32(posHi);
            const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(posLo, _mm_cvtepi32_pd(iLo))),
                                           _mm_cvtpd_ps(_mm_sub_pd(posHi, _mm_cvtepi32_pd(iHi))));
            const int index[4] = {_mm_cvtsi128_si32(iLo), _mm_cvtsi128_si32(_mm_shuffle_epi32(iLo, 1)),
                                  _mm_cvtsi128_si32(iHi), _mm_cvtsi128_si32(_mm_shuffle_epi32(iHi, 1))};
            // Frames i-1 .. i+2 of each lane as a row, then turned into one vector per frame.
            __m128 left[4], right[4];
            for (int l = 0; l < 4; ++l) {
                if (stereo[l]) {
                    // Four stereo frames fill the register, left in the lower half of each 32
                    // bits. Shifting up and back down extends the sign of the left value; one
                    // shift down does it for the right.
                    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data[l] + 2 * (index[l] + shift[l])));
                    left[l] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(x, 16), 16));
                    right[l] = _mm_cvtepi32_ps(_mm_srai_epi32(x, 16));
                } else {
                    // Loads just the 8 bytes of four mono frames. Doubling each value puts it in
                    // the upper half too, where the shift extends its sign.
                    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data[l] + index[l] + shift[l]));
                    left[l] = right[l] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
                }
            }
            // Before this, left[l] holds four frames of lane l; afterwards left[k] holds the k-th
            // frame of all four lanes.
            _MM_TRANSPOSE4_PS(left[0], left[1], left[2], left[3]);
            _MM_TRANSPOSE4_PS(right[0], right[1], right[2], right[3]);
            const __m128 valueLeft = CatmullRomLanes(left[0], left[1], left[2], left[3], t);
            const __m128 valueRight = CatmullRomLanes(right[0], right[1], right[2], right[3], t);
            alignas(16) float addLeft[4], addRight[4];
            // Multiplies in the order of MixVoiceFrames. The end ramp is left out because
            // FitsLanes keeps one-shots clear of it.
            _mm_store_ps(addLeft, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(valueLeft, vGain), fade),
                                             _mm_sub_ps(one, _mm_max_ps(vPan, zero))));
            _mm_store_ps(addRight, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(valueRight, vGain), fade),
                                              _mm_add_ps(one, _mm_min_ps(vPan, zero))));
            // The lanes are added to the block one after another. Summing the four first would
            // round differently from the one-by-one mix.
            block[n][0] = block[n][0] + addLeft[0] + addLeft[1] + addLeft[2] + addLeft[3];
            block[n][1] = block[n][1] + addRight[0] + addRight[1] + addRight[2] + addRight[3];
        }
        posLo = _mm_add_pd(posLo, stepLo);
        posHi = _mm_add_pd(posHi, stepHi);
    }
    _mm_store_ps(gain, vGain);
    _mm_store_ps(pan, vPan);
    _mm_store_ps(pitch, vPitch);
    _mm_store_pd(position, posLo);
    _mm_store_pd(position + 2, posHi);
    for (int l = 0; l < 4; ++l) {
        AudioVoice& v = *lane[l];
        v.smoothedGain = gain[l];
        v.smoothedPan = pan[l];
        v.smoothedPitch = pitch[l];
        // Counted in integers, not taken from the float steps. No lane leaves the loop early, so
        // each has made the full number.
        v.stepCount += kAudioBufferFrames;
        v.position = position[l];
    }
}

} // namespace

// Collects fitting voices until four can be mixed together. The groups hold pointers into the
// vector, so it must not change size during the call.
void MixVoices(std::vector<AudioVoice>& voices, float effectsVolume, StereoFrame* block, bool lanes) {
    AudioVoice* group[4];
    AudioVoice* silent[4];
    int grouped = 0, silentCount = 0;
    const auto mixGroupOneByOne = [&] {
        for (int k = 0; k < grouped; ++k) MixVoice(*group[k], effectsVolume, block);
        grouped = 0;
    };
    for (AudioVoice& v : voices) {
        // A silent voice adds nothing to the block, so it may move on out of turn.
        if (lanes && IsSilentForBuffer(v, effectsVolume)) {
            // Silent voices have a group of their own, so they do not break up a group of sounding
            // ones.
            silent[silentCount++] = &v;
            if (silentCount == 4) {
                MixVoiceLanes<false>(silent, effectsVolume, block);
                silentCount = 0;
            }
        } else if (lanes && FitsLanes(v, effectsVolume)) {
            group[grouped++] = &v;
            if (grouped == 4) {
                MixVoiceLanes<true>(group, effectsVolume, block);
                grouped = 0;
            }
        } else {
            // Waiting voices come earlier in the list, so they must be added before this one. If
            // two fit, the third does not and four more fit, the first three are mixed singly and
            // the last four together.
            mixGroupOneByOne();
            MixVoice(v, effectsVolume, block);
        }
    }
    // Up to three voices of each kind can remain without a full group; they still have to be mixed
    // or moved on.
    mixGroupOneByOne();
    for (int k = 0; k < silentCount; ++k) MixVoice(*silent[k], effectsVolume, block);
}
