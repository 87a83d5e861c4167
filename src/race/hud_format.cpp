/*
 * Turns the HUD's float amounts into bounded integers, and times, fades and gaps into text, alpha
 * and colours. Both rounding functions pass an already whole float to one helper that settles NaN
 * and the range before casting, and the fades and the standings colour build on them. The time
 * formatters split milliseconds in signed or unsigned arithmetic and share one format call. Text
 * goes into the caller's buffer, and no state is kept between calls.
 */
#include "race/hud_format.h"

#include <cmath>

#include "platform/text_format.h"

// PLAYER_SLOT::signIndex picks the row. A negative width starts at the right edge: row 0 covers
// texels 127 down to 65, the mirror image of row 4.
const HUD_SIGN_RECT kHudSigns[HUD_SIGN_COUNT] = {
    {127, 1, -62, 62}, {63, 1, -62, 62}, {126, 65, -61, 62}, {255, 1, -62, 62}, {65, 1, 62, 62}, {1, 1, 62, 62},
    {65, 65, 62, 62},  {193, 1, 62, 62}, {1, 65, 62, 62},    {129, 1, 62, 62},  {193, 65, 62, 62},
};

namespace {

// v (already whole, or NaN) held to lo..hi; every float outside the int32
// range compares outside it, so the cast only sees values that fit.
int32_t HoldWhole(float v, int32_t lo, int32_t hi)
{
    if (std::isnan(v)) return 0 < lo ? lo : (0 > hi ? hi : 0);
    if (v <= float(lo)) return lo;
    // float(INT32_MAX) rounds up to 2147483648, so >= is needed to return hi before the cast could
    // overflow.
    if (v >= float(hi)) return hi;
    return int32_t(v);
}

const wchar_t* FormatTime(wchar_t* out, size_t capacity, int64_t minutes, int64_t seconds, int64_t ms,
                          const wchar_t* prefix)
{
    const TEXT_ARG args[4] = {TEXT_ARG::Wide(prefix ? prefix : L""), TEXT_ARG::Int(minutes), TEXT_ARG::Int(seconds),
                              TEXT_ARG::Int(ms)};
    FormatWideText(out, capacity, L"%s%02d:%02d:%03d", args, 4);
    return out;
}

}  // namespace

int32_t HudTrunc(float v, int32_t lo, int32_t hi) { return HoldWhole(std::trunc(v), lo, hi); }

int32_t HudRound(float v, int32_t lo, int32_t hi) { return HoldWhole(std::nearbyint(v), lo, hi); }

const wchar_t* FormatSignedTime(wchar_t* out, size_t capacity, int32_t ms, const wchar_t* prefix)
{
    return FormatTime(out, capacity, ms / 60000, (ms / 1000) % 60, ms % 1000, prefix);
}

const wchar_t* FormatUnsignedTime(wchar_t* out, size_t capacity, uint32_t ms, const wchar_t* prefix)
{
    return FormatTime(out, capacity, ms / 60000u, (ms / 1000u) % 60u, ms % 1000u, prefix);
}

const wchar_t* FormatGhostGap(wchar_t* out, size_t capacity, int32_t gapMs)
{
    if (gapMs > 0) return FormatUnsignedTime(out, capacity, uint32_t(gapMs), L"+");
    // The magnitude of the most negative gap does not fit an int32.
    return FormatUnsignedTime(out, capacity, uint32_t(-int64_t(gapMs)), L"-");
}

int32_t SignAlpha(float t)
{
    // At t = 600 this gives 2 x 40 = 80, and at t = 64 the branch below gives 128.
    if (t > 512.0f) return 2 * HudTrunc(640.0f - t, 0, 127);
    if (t < 128.0f) return 2 * HudTrunc(t, 0, 127);
    // NaN fails both comparisons above and would otherwise come out opaque.
    if (std::isnan(t)) return 0;
    return 255;
}

int32_t RaceMessageAlpha(float timeLeft, float duration)
{
    // With a duration of 3 and 2.75 left, 0.25 x 511 rounds to 128; the full half second reaches
    // 256 and is held to 255.
    if (timeLeft > duration - 0.5f) return HudRound((duration - timeLeft) * 511.0f, 0, 255);
    if (timeLeft < 0.5f) return HudRound(timeLeft * 511.0f, 0, 255);
    if (std::isnan(timeLeft) || std::isnan(duration)) return 0;
    return 255;
}

uint32_t StandingsGapColour(float g)
{
    // A g of 10 gives c = 102 and 0xff66ff00; 40 gives c = 409 and 0xffff6600. A g of 0 takes the
    // second return, pure red.
    const uint32_t c = uint32_t(HudTrunc(std::fabs(g) * 10.24f, 0, 511));
    if (g > 0.0f) return c < 256 ? 0xff00ff00u | c << 16 : 0xffff0000u | (511u - c) << 8;
    return c < 256 ? 0xffff0000u | c << 8 : 0xff00ff00u | (511u - c) << 16;
}

uint32_t AheadGapColour(int32_t c)
{
    // Shades 0 and 511 give the pure end colours 0xff10eb10 and 0xffeb1010.
    const uint32_t s = uint32_t(c < 0 ? 0 : c > 511 ? 511 : c);
    return s < 256 ? 0xff10eb10u | s << 16 : 0xffeb1010u | (511u - s) << 8;
}

uint32_t BehindGapColour(int32_t c)
{
    const uint32_t s = uint32_t(c < 0 ? 0 : c > 511 ? 511 : c);
    return s < 256 ? 0xffeb1010u | s << 8 : 0xff10eb10u | (511u - s) << 16;
}
