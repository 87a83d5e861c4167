/*
 * Turns wheel contacts into piano notes and fading key highlights. TriggerPianoKeys passes each
 * touching wheel to StrikeAt, which finds the key under it, and Strike sounds the note and
 * restarts that key's timer. On the first call in a frame the running timers become translucent
 * quads and are run down. The two timer arrays are the state kept here; 0 means idle.
 */
#include "objects/piano.h"

#include <cmath>

#include "audio/sound_events.h"
#include "objects/triggers.h"
#include "physics/player_slots.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "scene/effect_polys.h"

// Position p is the boundary between white keys p - 1 and p; boundaries without a black key, such
// as 4 and 7, are left out.
const int32_t kPianoBlackPositions[PIANO_BLACK_KEYS] = {1,  2,  3,  5,  6,  8,  9,  10, 12, 13, 15, 16,
                                                        17, 19, 20, 22, 23, 24, 26, 27, 29, 30, 31};
float gPianoWhiteTimers[PIANO_WHITE_KEYS] = {};
float gPianoBlackTimers[PIANO_BLACK_KEYS] = {};

namespace {

constexpr int32_t kNoteStepHz = 800;
constexpr int32_t kNoteVolume = 127;
constexpr float kTimerRate = 72.0f;
// Three quarters of a key, so a quad half a key wide spans a quarter key on both sides of the
// boundary, as StrikeAt tests.
constexpr float kBlackKeyInset = 53.554688f;     // from the white key boundary before it
constexpr float kBlackKeyWidth = 35.703125f;
constexpr float kFirstKeyInset = 35.703125f;     // white key 0 is half a key short
constexpr float kPianoFarZ = PIANO_Z + PIANO_DEPTH;

const uint32_t kWhiteColours[7] = {0xFF0C07, 0xFF4700, 0xFFE300, 0x09C31F, 0x0282FF, 0x1000B9, 0xA000E1};
const uint32_t kBlackColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// Black keys at positions up to and including `position`.
int32_t BlackKeysUpTo(int32_t position)
{
    int32_t n = 0;
    for (int32_t p : kPianoBlackPositions) n += p <= position;
    return n;
}

int32_t BlackKeyIndex(int32_t position)
{
    for (int32_t k = 0; k < PIANO_BLACK_KEYS; ++k)
        if (kPianoBlackPositions[k] == position) return k;
    return -1;
}

void Strike(float* timer, int32_t hz, const VECTOR3& at)
{
    // A wheel staying on the key keeps restarting the timer, so the key must be left for 16 / 72,
    // about 0.22 s, before it sounds again.
    if (*timer == 0.0f) PlaySound3D(PIANO_NOTE_SOUND, 0, at.x, at.y, at.z, nullptr, hz, kNoteVolume);
    *timer = PIANO_KEY_RESTART;
}

// One wheel's contact point on the keyboard.
void StrikeAt(const VECTOR3& at)
{
    const float h = at.x - PIANO_X;
    const float m = at.z - PIANO_Z;
    if (!(h >= 0.0f && h < PIANO_LENGTH && m >= 0.0f && m <= PIANO_DEPTH)) return;
    if (m > PIANO_BLACK_FROM) {
        // Rounds to the nearest boundary: h = 80 gives a = 1 and off = 0.12, black key 0; h = 290
        // gives a = 4, which has no black key, so white key 4 is struck.
        const int32_t a = static_cast<int32_t>((h + kBlackKeyWidth) / PIANO_KEY_WIDTH);
        const float off = h / PIANO_KEY_WIDTH - static_cast<float>(a);
        const int32_t k = BlackKeyIndex(a);
        if (off > -0.25f && off < 0.25f && k >= 0) {
            Strike(&gPianoBlackTimers[k], PianoBlackNoteHz(k), at);
            return;
        }
    }
    const int32_t c = static_cast<int32_t>(h / PIANO_KEY_WIDTH);
    Strike(&gPianoWhiteTimers[c], PianoWhiteNoteHz(c), at);
}

void AddKeyQuad(float x0, float x1, float z0, uint32_t rgb, float timer)
{
    if (gTranslucentPolyCount >= TRANSLUCENT_POLY_LIMIT) return;
    TRANSLUCENT_POLY& q = gTranslucentPolys[gTranslucentPolyCount++];
    q = TRANSLUCENT_POLY{};
    q.vertexCount = 4;
    q.texturePage = PIANO_QUAD_PAGE;
    // Made once a frame for every view: no view's fog word fits them all, so
    // the lit keys are drawn without fog.
    q.fogFlag = 0;
    q.effectMode = EFFECT_ALPHA;
    q.drawNow = 0;
    const float y = PIANO_TOP_Y;
    q.corners[0] = {x0, y, z0};
    q.corners[1] = {x1, y, z0};
    q.corners[2] = {x1, y, kPianoFarZ};
    q.corners[3] = {x0, y, kPianoFarZ};
    // A fresh timer of 16 gives alpha 192. The fraction is dropped, so the fade goes in steps of
    // 12.
    const uint32_t alpha = 12u * static_cast<uint32_t>(timer);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        DrawVertex& v = q.templates[i];
        v.colour = (alpha << 24) | rgb;
        v.fog = 0xFF000000u;
        v.u = uv[i][0];
        v.v = uv[i][1];
    }
}

void RunDown(float* timer)
{
    *timer -= kTimerRate * gFrameDt;
    // Strike and the draw loops test for exactly 0, so an overshoot must end there.
    if (*timer < 0.0f) *timer = 0.0f;
}

} // namespace

int32_t PianoWhiteNoteHz(int32_t key) { return (key + BlackKeysUpTo(key) + 15) * kNoteStepHz; }

int32_t PianoBlackNoteHz(int32_t index)
{
    // Black key 0 gives 16 steps, 12800 Hz, between white key 0 at 15 steps and white key 1 at 17.
    return (kPianoBlackPositions[index] + index + 1 + 14) * kNoteStepHz;
}

void TriggerPianoKeys(PLAYER_SLOT* player, int32_t state, int32_t, const PLANE*)
{
    if (state & TRIGGER_FIRST_SINCE_LOAD) {
        for (float& t : gPianoWhiteTimers) t = 0.0f;
        for (float& t : gPianoBlackTimers) t = 0.0f;
    }
    if (player) {
        for (const WHEEL& wheel : player->car.wheels) {
            if (!(wheel.flags & WHEEL_PRESENT) || !(wheel.flags & WHEEL_CONTACT_BITS)) continue;
            StrikeAt(wheel.centre);
        }
    }
    // Strikes come first, so keys hit in this call already show; those hit by later calls in the
    // frame show in the next one.
    if (!(state & TRIGGER_FIRST_IN_FRAME)) return;
    for (int32_t i = 0; i < PIANO_WHITE_KEYS; ++i) {
        float& t = gPianoWhiteTimers[i];
        if (t == 0.0f) continue;
        const float x0 = PIANO_X + PIANO_KEY_WIDTH * static_cast<float>(i) + (i == 0 ? kFirstKeyInset : 0.0f);
        AddKeyQuad(x0, PIANO_X + PIANO_KEY_WIDTH * static_cast<float>(i + 1), PIANO_Z, kWhiteColours[i % 7], t);
        RunDown(&t);
    }
    for (int32_t k = 0; k < PIANO_BLACK_KEYS; ++k) {
        float& t = gPianoBlackTimers[k];
        if (t == 0.0f) continue;
        const float x0 = PIANO_X + PIANO_KEY_WIDTH * static_cast<float>(kPianoBlackPositions[k] - 1) + kBlackKeyInset;
        AddKeyQuad(x0, x0 + kBlackKeyWidth, PIANO_Z + PIANO_BLACK_FROM, kBlackColours[k % 3], t);
        RunDown(&t);
    }
}
