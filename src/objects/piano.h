// The piano: a keyboard lying in a fixed rectangle of the world (x 1040 to
// 3325, z -6525 to -6275, key tops at y -342.5) that a level may place with a
// kind-0 trigger over it. Each wheel touching a key plays the key's note
// (sound 439) once, and the key lights up with a fading highlight quad.
//
// The notes and the quads change nothing simulated. Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct PLAYER_SLOT;

constexpr int32_t PIANO_WHITE_KEYS = 32;
constexpr int32_t PIANO_BLACK_KEYS = 23;
constexpr int32_t PIANO_NOTE_SOUND = 439;
constexpr float PIANO_KEY_WIDTH = 71.40625f;
constexpr float PIANO_X = 1040.0f;
constexpr float PIANO_Z = -6525.0f;
constexpr float PIANO_LENGTH = 2285.0f;     // along x
constexpr float PIANO_DEPTH = 250.0f;       // along z
constexpr float PIANO_BLACK_FROM = 112.5f;  // black keys lie beyond this depth
constexpr float PIANO_TOP_Y = -342.5f;
constexpr float PIANO_KEY_RESTART = 16.0f;  // a struck key's timer
constexpr int32_t PIANO_QUAD_PAGE = 5;      // the highlight quads' page word

// Black keys by table index: their positions between the white keys.
extern const int32_t kPianoBlackPositions[PIANO_BLACK_KEYS];

// The key timers: seconds of highlight left times 72 per second, 0 idle.
extern float gPianoWhiteTimers[PIANO_WHITE_KEYS];
extern float gPianoBlackTimers[PIANO_BLACK_KEYS];

// The note of a white key 0..31 or a black key of table index 0..22, in Hz.
int32_t PianoWhiteNoteHz(int32_t key);
int32_t PianoBlackNoteHz(int32_t index);

// Kind-0 trigger handler: every key timer is cleared on the first call since
// load; the car's touching wheels strike keys; on the first call in a frame
// the running keys add their highlight quads (while the translucent list
// holds fewer than 128) and run down by 72 x gFrameDt.
void TriggerPianoKeys(PLAYER_SLOT* player, int32_t state, int32_t parameter, const PLANE* slabs);
