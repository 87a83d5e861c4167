/*
 * Turns a world object's type-specific record into a flat byte image and puts such an image back.
 * Each record type has one Walk overload that fixes the order of its fields and serves both
 * directions, with ImageWalk's write flag deciding which way a word moves. A field's offset is
 * therefore four times the number of words walked before it. The two public functions size or
 * check the buffer first, then WalkObject picks the overload by object type. Reordering, adding or
 * dropping a field shifts the layout, and images written earlier would then land in the wrong
 * fields.
 */
#include "replay/replay_private_images.h"

#include <cstring>

#include "objects/aircraft.h"
#include "objects/dragon.h"
#include "objects/lamps.h"
#include "objects/object_types.h"
#include "objects/scenery.h"
#include "objects/train.h"
#include "objects/water_objects.h"
#include "objects/world_object.h"
#include "replay/file/replay_state.h"

namespace {

// Walks an image word by word. Writing, each field's value goes into the next
// word; reading, the next word goes into the field. Skip() stands for a word
// the image does not carry (a model slot or a pointer): written 0, not read.
class ImageWalk {
public:
    ImageWalk(uint8_t* bytes, bool write) : bytes_(bytes), write_(write) {}

    // The shifts fix the byte order as little-endian on any machine: 0x11223344 is stored as 44 33
    // 22 11. at_ is not compared with the buffer's length, so a walk must not cover more words
    // than the image holds.
    void Word(uint32_t& v)
    {
        if (write_) {
            for (int i = 0; i < 4; i++) bytes_[at_ + i] = uint8_t(v >> (8 * i));
        } else {
            v = uint32_t(bytes_[at_]) | uint32_t(bytes_[at_ + 1]) << 8 | uint32_t(bytes_[at_ + 2]) << 16 |
                uint32_t(bytes_[at_ + 3]) << 24;
        }
        at_ += 4;
    }
    void Int(int32_t& v)
    {
        uint32_t w = uint32_t(v);
        Word(w);
        if (!write_) v = int32_t(w);
    }
    void Float(float& v)
    {
        uint32_t w;
        // Copies the bits instead of converting the number: 1.0f travels as 0x3F800000, and
        // negative zero keeps its sign.
        std::memcpy(&w, &v, 4);
        Word(w);
        if (!write_) std::memcpy(&v, &w, 4);
    }
    void Vector(VECTOR3& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Matrix(MATRIX3& m)
    {
        for (auto& row : m.m)
            for (float& f : row) Float(f);
    }
    void Quat(QUAT& q)
    {
        Float(q.x);
        Float(q.y);
        Float(q.z);
        Float(q.w);
    }
    void Box(BOUND_BOX& b)
    {
        Float(b.xmin);
        Float(b.xmax);
        Float(b.ymin);
        Float(b.ymax);
        Float(b.zmin);
        Float(b.zmax);
    }
    // Both branches advance at_ by 4, which keeps later fields at the same offset in either
    // direction. In the helicopter image two skips put mainRotorPos at byte 8.
    void Skip()
    {
        uint32_t zero = 0;
        if (write_) Word(zero);
        else at_ += 4;
    }
    size_t Size() const { return at_; }

private:
    uint8_t* bytes_;
    bool write_;
    size_t at_ = 0;
};

void Walk(ImageWalk& w, PLANE_PROP& p)
{
    w.Skip();   // propModel
    w.Float(p.angle);
    w.Float(p.rate);
    w.Vector(p.centre);
    w.Vector(p.circleOffset);
    w.Vector(p.propPos);
    w.Matrix(p.baseOrientation);
    w.Matrix(p.propOrientation);
}

void Walk(ImageWalk& w, HELICOPTER& h)
{
    w.Skip();   // mainRotorModel
    w.Skip();   // tailRotorModel
    w.Vector(h.mainRotorPos);
    w.Vector(h.tailRotorPos);
    w.Matrix(h.mainRotorOrientation);
    w.Matrix(h.tailRotorOrientation);
    // An enum cannot bind to Int's int32_t reference, so the value passes through a local. When
    // writing, the assignment below puts the same state back.
    int32_t state = h.state;
    w.Int(state);
    h.state = HELICOPTER_STATE(state);
    w.Quat(h.fromQuat);
    w.Quat(h.toQuat);
    w.Quat(h.blendQuat);
    w.Float(h.legTimer);
    w.Box(h.box);
    w.Vector(h.target);
    w.Vector(h.direction);
    w.Float(h.maxSpeed);
    w.Float(h.acceleration);
}

void Walk(ImageWalk& w, DRAGON& d)
{
    w.Skip();   // bodyModel
    w.Skip();   // headModel
    w.Word(d.nextEmitMs);
    w.Float(d.cycle);
    w.Vector(d.mouth);
    w.Vector(d.breath);
    for (FIRE_PARTICLE& f : d.flames) {
        w.Word(f.colour);
        w.Float(f.life);
        w.Float(f.baseSize);
        w.Float(f.size);
        w.Float(f.angle);
        w.Float(f.spin);
        w.Vector(f.position);
        w.Matrix(f.orientation);
    }
}

void Walk(ImageWalk& w, BOAT& b)
{
    w.Float(b.baseY);
    w.Float(b.rollTime);
    w.Float(b.rollPeriod);
    w.Float(b.bobTime);
    w.Float(b.bobPeriod);
    w.Float(b.pitchTime);
    w.Float(b.pitchPeriod);
    w.Float(b.spare);
    w.Matrix(b.baseOrientation);
}

void Walk(ImageWalk& w, RADAR& r) { w.Float(r.sweepTime); }

void Walk(ImageWalk& w, BALLOON& b)
{
    w.Float(b.floatTime);
    w.Float(b.baseY);
}

void Walk(ImageWalk& w, ROCKING_HORSE& r)
{
    w.Float(r.creakLatch);
    w.Float(r.rockPhase);
    w.Matrix(r.baseOrientation);
}

void Walk(ImageWalk& w, TRAIN& t)
{
    for (VECTOR3& v : t.frontWheelPos) w.Vector(v);
    for (VECTOR3& v : t.rearWheelPos) w.Vector(v);
    w.Skip();   // rearWheelModel
    w.Skip();   // frontWheelModel
    w.Int(t.hornArmed);
    w.Float(t.rearWheelTurn);
    w.Float(t.frontWheelTurn);
    w.Float(t.smokeTimer);
    w.Vector(t.pathStart);
    w.Float(t.pathLength);
    w.Float(t.distance);
}

// Twelve words, 48 bytes: seven integers, two floats and then the glow position, which starts at
// byte 36.
void Walk(ImageWalk& w, LAMP& l)
{
    w.Int(l.period);
    w.Int(l.phase);
    w.Int(l.fadeIn);
    w.Int(l.fadeOut);
    w.Int(l.red);
    w.Int(l.green);
    w.Int(l.blue);
    w.Float(l.reach);
    w.Float(l.intensity);
    w.Vector(l.glowPos);
}

void Walk(ImageWalk& w, SPLASH_DATA& s)
{
    w.Int(s.liveCount);
    // Walks every particle, not just liveCount of them, so the layout does not depend on how many
    // are live.
    for (SPLASH_PARTICLE& p : s.particles) {
        for (VECTOR3& c : p.corners) w.Vector(c);   // world positions; the file holds them relative
        for (VECTOR3& v : p.velocities) w.Vector(v);
        w.Float(p.age);
        w.Float(p.frameRate);
    }
}

// The image's walk for the object's type; false for a type without one.
bool WalkObject(ImageWalk& w, WORLD_OBJECT* object)
{
    void* data = object->data;
    // data is untyped, so the type number alone decides the cast; it must match the record really
    // stored there, or the walk would use another record's layout.
    switch (object->type) {
    case 3: Walk(w, *static_cast<PLANE_PROP*>(data)); return true;
    case 4: Walk(w, *static_cast<HELICOPTER*>(data)); return true;
    case 5: Walk(w, *static_cast<DRAGON*>(data)); return true;
    case 8: Walk(w, *static_cast<BOAT*>(data)); return true;
    case 10: Walk(w, *static_cast<RADAR*>(data)); return true;
    case 11: Walk(w, *static_cast<BALLOON*>(data)); return true;
    case 12: Walk(w, *static_cast<ROCKING_HORSE*>(data)); return true;
    case 13: Walk(w, *static_cast<TRAIN*>(data)); return true;
    case 14: Walk(w, *static_cast<LAMP*>(data)); return true;
    case OBJECT_TYPE_SPLASH: Walk(w, *static_cast<SPLASH_DATA*>(data)); return true;
    default: return false;   // the planet (2) keeps no private record: its image stays zero
    }
}

} // namespace

std::vector<uint8_t> WriteReplayPrivateImage(const WORLD_OBJECT* object)
{
    // Zero-filled up front, so an object without a record still gives an image of full length,
    // while a type whose replay size is 0 gives an empty one.
    std::vector<uint8_t> image(GetReplayPrivateDataSize(object->type), 0);
    if (image.empty() || !object->data) return image;
    // Writing reads the record only; the walk takes it by reference for both ways.
    WORLD_OBJECT* live = const_cast<WORLD_OBJECT*>(object);
    ImageWalk w(image.data(), true);
    WalkObject(w, live);
    return image;
}

void ApplyReplayPrivateImage(WORLD_OBJECT* object, const std::vector<uint8_t>& image)
{
    // The size must be checked before the walk, which reads as many words as the type's overload
    // asks for, whatever the vector's length.
    if (!object->data || image.empty() || image.size() != GetReplayPrivateDataSize(object->type)) return;
    std::vector<uint8_t> bytes = image;   // the walk takes a writable buffer either way
    ImageWalk w(bytes.data(), false);
    WalkObject(w, object);
}
