/*
 * Parses a keyframe set from a stream or file, writes it back, samples it and flies a car along
 * it. LoadAnimKeyframes gathers the bytes and hands them to ReadAnimKeyframes;
 * ConvertAnimRotations must then run once, since a second run would turn the rotations again.
 * During play, PlayAnimKeyframes turns the race clock into a key frame, lets SampleAnimKeyframes
 * find the pose and places the car. The two cursors live in the body and move forward only, so a
 * replay has to set them back to 0.
 */
#include "frontend/intro/intro_keyframes.h"

#include <cmath>
#include <cstring>

#include "objects/world_object.h"
#include "physics/car_setup.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"

namespace {

constexpr size_t kMaxFileBytes = 16u << 20;

bool ReadTag(ks::ByteReader& r, const char* tag)
{
    char got[4];
    r.Bytes(got, 4);
    return r.ok && std::memcmp(got, tag, 4) == 0;
}

// A chunk's tag, its unused word and its count; false when the count's keys
// would not fit in what remains of the input.
bool ReadChunkHead(ks::ByteReader& r, const char* tag, size_t keySize, uint32_t& count)
{
    // The division keeps a huge count from overflowing or causing a large allocation: with 100
    // bytes left and 16-byte keys the limit is 6, so a count of 7 is refused.
    if (!ReadTag(r, tag)) return false;
    r.U32();
    count = r.U32();
    return r.ok && count <= r.Remaining() / keySize;
}

VECTOR3 ReadVector(ks::ByteReader& r)
{
    VECTOR3 v;
    v.x = r.F32();
    v.y = r.F32();
    v.z = r.F32();
    return v;
}

void WriteVector(ks::ByteWriter& w, const VECTOR3& v)
{
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
}

float KeyTime(int32_t frame) { return float(frame) * ANIM_FRAME_TIME; }

// Cursor advance shared by both key lists: past every key whose frame the
// current frame has passed.
template <typename Key>
int32_t AdvanceCursor(const std::vector<Key>& keys, int32_t cursor, uint32_t frame)
{
    // The result is the first key at or after the frame, or the key count when there is none. For
    // keys at 0, 10 and 20, frame 10 gives cursor 1 and frame 11 gives 2. Both sides are widened
    // to 64 bits so that a negative key frame is not compared as a large unsigned number.
    const int32_t n = int32_t(keys.size());
    if (cursor < 0) cursor = 0;
    while (cursor < n && int64_t(frame) > int64_t(keys[size_t(cursor)].frame)) ++cursor;
    return cursor;
}

} // namespace

std::unique_ptr<KEY_ANIMATION> ReadAnimKeyframes(ks::ByteReader& r)
{
    if (!ReadTag(r, "ANIM")) return nullptr;
    r.U32();
    r.U32();
    auto anim = std::make_unique<KEY_ANIMATION>();
    anim->endFrame = r.I32();
    // With the end frame just read, this completes the 28-byte block, so KPOS must follow
    // directly.
    r.Skip(24);
    if (!r.ok) return nullptr;

    uint32_t n = 0;
    if (!ReadChunkHead(r, "KPOS", ANIM_POSITION_KEY_SIZE, n) || n < uint32_t(ANIM_MIN_POSITION_KEYS)) return nullptr;
    anim->positionKeys.resize(n);
    for (ANIM_POSITION_KEY& k : anim->positionKeys) {
        k.frame = r.I32();
        k.position = ReadVector(r);
    }
    if (!ReadChunkHead(r, "KROT", ANIM_ROTATION_KEY_SIZE, n) || n < uint32_t(ANIM_MIN_ROTATION_KEYS)) return nullptr;
    anim->rotationKeys.resize(n);
    for (ANIM_ROTATION_KEY& k : anim->rotationKeys) {
        k.frame = r.I32();
        k.rotation.x = r.F32();
        k.rotation.y = r.F32();
        k.rotation.z = r.F32();
        k.rotation.w = r.F32();
    }
    if (!ReadChunkHead(r, "KSCL", ANIM_SCALE_KEY_SIZE, n)) return nullptr;
    anim->scaleKeys.resize(n);
    for (ANIM_SCALE_KEY& k : anim->scaleKeys) {
        k.frame = r.I32();
        k.scale = ReadVector(r);
    }
    // The key loops don't test each read; a short read inside any of them is caught here, and the
    // partly filled set is discarded.
    if (!r.ok) return nullptr;
    return anim;
}

std::unique_ptr<KEY_ANIMATION> LoadAnimKeyframes(std::FILE* file)
{
    // The file stays open on every path; closing it is the caller's job.
    if (!file) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        // Tested before the block is added, so the buffer never grows beyond the limit.
        if (bytes.size() + got > kMaxFileBytes) return nullptr;
        bytes.insert(bytes.end(), block, block + got);
    }
    // fread returns 0 both at the end of the file and on an error, so the two are told apart here.
    if (std::ferror(file)) return nullptr;
    ks::ByteReader r(bytes);
    return ReadAnimKeyframes(r);
}

void WriteAnimKeyframes(ks::ByteWriter& w, const KEY_ANIMATION& anim)
{
    w.Text("ANIM");
    w.U32(0);
    w.U32(0);
    w.I32(anim.endFrame);
    // Fills the 24 bytes that ReadAnimKeyframes skips after the end frame.
    w.Zeros(24);
    w.Text("KPOS");
    w.U32(0);
    w.U32(uint32_t(anim.positionKeys.size()));
    for (const ANIM_POSITION_KEY& k : anim.positionKeys) {
        w.I32(k.frame);
        WriteVector(w, k.position);
    }
    w.Text("KROT");
    w.U32(0);
    w.U32(uint32_t(anim.rotationKeys.size()));
    for (const ANIM_ROTATION_KEY& k : anim.rotationKeys) {
        w.I32(k.frame);
        w.F32(k.rotation.x);
        w.F32(k.rotation.y);
        w.F32(k.rotation.z);
        w.F32(k.rotation.w);
    }
    w.Text("KSCL");
    w.U32(0);
    w.U32(uint32_t(anim.scaleKeys.size()));
    for (const ANIM_SCALE_KEY& k : anim.scaleKeys) {
        w.I32(k.frame);
        WriteVector(w, k.scale);
    }
}

void ConvertAnimRotations(KEY_ANIMATION& anim)
{
    for (ANIM_ROTATION_KEY& key : anim.rotationKeys) {
        MATRIX3 m;
        QuaternionToMatrix(&key.rotation, &m);
        MATRIX3 t;
        // Takes rows 1, 2, 0 and columns 0, 2, 1 of the matrix, with the last column negated. An
        // identity key becomes the rows (0,0,-1), (0,1,0), (1,0,0).
        const float rows[3][3] = {{m.m[1][0], m.m[1][2], -m.m[1][1]},
                                  {m.m[2][0], m.m[2][2], -m.m[2][1]},
                                  {m.m[0][0], m.m[0][2], -m.m[0][1]}};
        std::memcpy(t.m, rows, sizeof rows);
        QUAT q;
        MatrixToQuaternion(&t, &q);
        // A quaternion and its negative are the same rotation, so this changes the stored form but
        // not the pose.
        if (q.y < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
        key.rotation = q;
    }
}

VECTOR3 LagrangePoint(const VECTOR3 points[3], const float times[3], float now)
{
    // Each weight is 1 at its own time and 0 at the other two, and they sum to 1, so the curve
    // passes through the points. For times 0, 1, 2 and now = 0.5 the weights are 0.375, 0.75 and
    // -0.125. The three times must differ, or a divisor is zero.
    const float t0 = times[0], t1 = times[1], t2 = times[2];
    const float l0 = (now - t1) * (now - t2) / ((t0 - t1) * (t0 - t2));
    const float l1 = (now - t0) * (now - t2) / ((t1 - t0) * (t1 - t2));
    const float l2 = (now - t0) * (now - t1) / ((t2 - t0) * (t2 - t1));
    return {l0 * points[0].x + l1 * points[1].x + l2 * points[2].x,
            l0 * points[0].y + l1 * points[1].y + l2 * points[2].y,
            l0 * points[0].z + l1 * points[1].z + l2 * points[2].z};
}

// Unsigned subtraction keeps the elapsed time right when the clock wraps. The division rounds
// down: 99 ms is frame 2, 1000 ms is frame 30. The product fits in 32 bits up to 143,165,576 ms
// elapsed.
uint32_t AnimFrameAt(uint32_t clockMs, uint32_t startMs) { return (clockMs - startMs) * 30u / 1000u; }

void SampleAnimKeyframes(const KEY_ANIMATION& anim, uint32_t frame, int32_t& positionCursor,
                         int32_t& rotationCursor, VECTOR3& point, QUAT& rotation)
{
    const float now = float(frame) * ANIM_FRAME_TIME;

    const int32_t n = anim.positionKeyCount();
    positionCursor = AdvanceCursor(anim.positionKeys, positionCursor, frame);
    if (positionCursor >= n) {
        point = anim.positionKeys[size_t(n - 1)].position;
    } else {
        // The window's first key: 0 at the start, the last three keys when
        // the cursor stands on the last key, else the key before the cursor.
        int32_t first = positionCursor - 1;
        // With five keys, cursor 0 reads keys 0 to 2, cursor 2 reads 1 to 3, and cursor 4 is
        // pulled back to 2 to 4. The minimum of three keys keeps the window inside the array.
        if (first < 0) first = 0;
        if (first > n - 3) first = n - 3;
        VECTOR3 points[3];
        float times[3];
        for (int k = 0; k < 3; ++k) {
            points[k] = anim.positionKeys[size_t(first + k)].position;
            times[k] = KeyTime(anim.positionKeys[size_t(first + k)].frame);
        }
        point = LagrangePoint(points, times, now);
    }

    const int32_t m = anim.rotationKeyCount();
    rotationCursor = AdvanceCursor(anim.rotationKeys, rotationCursor, frame);
    if (rotationCursor >= m) {
        rotation = anim.rotationKeys[size_t(m - 1)].rotation;
        return;
    }
    const int32_t a = rotationCursor == 0 ? 0 : rotationCursor - 1;
    const ANIM_ROTATION_KEY& ka = anim.rotationKeys[size_t(a)];
    const ANIM_ROTATION_KEY& kb = anim.rotationKeys[size_t(a + 1)];
    const float span = KeyTime(kb.frame) - KeyTime(ka.frame);
    // Keys at 10 and 20 with frame 15 give 0.5. Two keys on the same frame leave no span to divide
    // by, so the later one is taken.
    const float f = span != 0.0f ? (now - KeyTime(ka.frame)) / span : 1.0f;
    QUAT q;
    SlerpQuaternion(&ka.rotation, &kb.rotation, f, &q);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Brings the slerp result back to unit length for QuaternionToMatrix; a length near zero is
    // left alone rather than divided by.
    if (length > 0.00001f) q = {q.x / length, q.y / length, q.z / length, q.w / length};
    rotation = q;
}

void PlayAnimKeyframes(WORLD_OBJECT* body)
{
    const KEY_ANIMATION* anim = body->keyAnimation;
    if (!anim || !body->owner) return;
    VECTOR3 point;
    QUAT q;
    SampleAnimKeyframes(*anim, AnimFrameAt(gRaceClockMs, body->createdMs), body->keyPosIndex, body->keyRotIndex,
                        point, q);
    const VECTOR3& at = body->body.pos;
    // A low-pass on the position: each call leaves 0.8 of the distance, about a third after five
    // calls. The speed of the easing thus depends on how often this handler runs. The orientation
    // is not eased.
    const VECTOR3 position{0.2f * point.x + 0.8f * at.x, 0.2f * point.y + 0.8f * at.y, 0.2f * point.z + 0.8f * at.z};
    MATRIX3 m;
    QuaternionToMatrix(&q, &m);
    PlaceCarSimple(&body->owner->car, &position, &m);
}
