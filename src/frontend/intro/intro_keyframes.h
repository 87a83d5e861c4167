// The intro's recorded flight path ("levels/intro/ufopath.pth"): the keyframe
// file, its reader and writer (the content generator writes it with the same
// record code), the turn of its rotations into the game's axes and the move
// handler that flies a car body along the keys.
//
// File, little-endian, four chunks in this order:
//   "ANIM" u32 u32, then 28 bytes whose first i32 is the end frame
//   "KPOS" u32 u32 n, n keys of 16 bytes: i32 frame, f32 x, y, z
//   "KROT" u32 u32 n, n keys of 20 bytes: i32 frame, f32 qx, qy, qz, qw
//   "KSCL" u32 u32 n, n keys of 16 bytes: i32 frame, f32 sx, sy, sz
// Frames count at 30 per second; keys are in ascending frame order. The scale
// keys are kept but never applied.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/binary_io.h"
#include "platform/maths.h"

struct WORLD_OBJECT;

constexpr size_t ANIM_POSITION_KEY_SIZE = 16;
constexpr size_t ANIM_ROTATION_KEY_SIZE = 20;
constexpr size_t ANIM_SCALE_KEY_SIZE = 16;
// Playback reads a window of three position keys and two rotation keys.
constexpr int32_t ANIM_MIN_POSITION_KEYS = 3;
constexpr int32_t ANIM_MIN_ROTATION_KEYS = 2;
// Seconds per key frame of the playback (close to, not exactly, 1 / 30).
constexpr float ANIM_FRAME_TIME = 0.03333f;

struct ANIM_POSITION_KEY {
    int32_t frame;
    VECTOR3 position;
};
struct ANIM_ROTATION_KEY {
    int32_t frame;
    QUAT rotation;
};
struct ANIM_SCALE_KEY {
    int32_t frame;
    VECTOR3 scale;
};

// A loaded keyframe set (ANIM_KEYFRAMES); the arrays' sizes are the key counts.
struct KEY_ANIMATION {
    int32_t endFrame = 0;
    std::vector<ANIM_POSITION_KEY> positionKeys;
    std::vector<ANIM_ROTATION_KEY> rotationKeys;
    std::vector<ANIM_SCALE_KEY> scaleKeys;

    int32_t positionKeyCount() const { return int32_t(positionKeys.size()); }
    int32_t rotationKeyCount() const { return int32_t(rotationKeys.size()); }
};
using ANIM_KEYFRAMES = KEY_ANIMATION;

// The whole file. Null for a wrong tag, a short read, a count larger than what
// remains of the input, or fewer than 3 position or 2 rotation keys; nothing
// is kept then. Nothing is allocated before its count is checked.
std::unique_ptr<KEY_ANIMATION> ReadAnimKeyframes(ks::ByteReader& r);
// Reads the rest of an open file (at most 16 MiB) and parses it as above.
std::unique_ptr<KEY_ANIMATION> LoadAnimKeyframes(std::FILE* file);
// The file form of a set, as ReadAnimKeyframes reads it back.
void WriteAnimKeyframes(ks::ByteWriter& w, const KEY_ANIMATION& anim);

// Turns every rotation key from the recording's axes into the game's:
// M' = A · M · B with A rows (0,1,0),(0,0,1),(1,0,0) and B rows
// (1,0,0),(0,0,-1),(0,1,0); a result with negative y is negated whole.
void ConvertAnimRotations(KEY_ANIMATION& anim);

// The pose the keys give at key frame `frame` (the unsigned frame count since
// the start), advancing the two cursors; `point` is the three-key Lagrange
// point before the low-pass, `rotation` the slerp of the two rotation keys.
// The cursor at the last key reads the last three keys; past the last key
// the last key is held.
void SampleAnimKeyframes(const KEY_ANIMATION& anim, uint32_t frame, int32_t& positionCursor,
                         int32_t& rotationCursor, VECTOR3& point, QUAT& rotation);
// The key frame of a race clock reading for a body started at `startMs`.
uint32_t AnimFrameAt(uint32_t clockMs, uint32_t startMs);
// Quadratic Lagrange interpolation through three timed points at `now`.
VECTOR3 LagrangePoint(const VECTOR3 points[3], const float times[3], float now);

// Move handler of a keyframed car body: the body eases (0.2 per step) onto the
// sampled point, takes the sampled orientation and places its owner's car.
void PlayAnimKeyframes(WORLD_OBJECT* body);
