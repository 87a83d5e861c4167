// The race HUD's numbers: float amounts turned into whole numbers, times
// and gaps as text, the fades of signs and the race message, and the colours
// of the gaps. Every float the HUD turns into an integer goes through
// HudTrunc or HudRound, which give 0 for NaN and hold the result to a range,
// so that no conversion ever leaves the integer's range.
#pragma once
#include <cstddef>
#include <cstdint>

// v truncated toward zero, NaN 0, held to lo..hi.
int32_t HudTrunc(float v, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX);
// v rounded half to even, NaN 0, held to lo..hi.
int32_t HudRound(float v, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX);

// A race time as "%02d:%02d:%03d": minutes t / 60000, seconds (t / 1000) mod
// 60, milliseconds t mod 1000, divided as signed values (lap, record and
// challenge times) or as unsigned ones (race, finish, ghost, Battle Tag).
// `prefix` (may be null) comes first. Returns out.
const wchar_t* FormatSignedTime(wchar_t* out, size_t capacity, int32_t ms, const wchar_t* prefix = nullptr);
const wchar_t* FormatUnsignedTime(wchar_t* out, size_t capacity, uint32_t ms, const wchar_t* prefix = nullptr);
// The Time Trial ghost split: "+00:01:234" for 1234, the minus form of the
// magnitude for 0 and below ("-00:00:000").
const wchar_t* FormatGhostGap(wchar_t* out, size_t capacity, int32_t gapMs);

// Alpha of a direction sign whose timer reads t (it starts at 640 and falls
// by 720 a second): fading in above 512, opaque down to 128, fading out
// below; 0..255.
int32_t SignAlpha(float t);
// Alpha of the race message: fading in over its first half second, out over
// its last; 0..255.
int32_t RaceMessageAlpha(float timeLeft, float duration);

// The colour of a standings entry's gap g (distance to the view player,
// positive when the entry is ahead): green toward yellow to red ahead, red
// toward yellow to green behind, by c = min(511, trunc(|g| x 10.24)).
uint32_t StandingsGapColour(float g);
// The colours of the neighbour gaps for a shade c (0..511).
uint32_t AheadGapColour(int32_t c);
uint32_t BehindGapColour(int32_t c);

// One row of the sign table: the texel rectangle {u, v, width, height} of
// 256 on the HUD page; a negative width draws it mirrored.
struct HUD_SIGN_RECT {
    int16_t u, v, w, h;
};
constexpr int32_t HUD_SIGN_COUNT = 11;
extern const HUD_SIGN_RECT kHudSigns[HUD_SIGN_COUNT];
