/*
 * Carries an object's effect state to and from a flat list of floats. WriteEffectState and
 * ApplyEffectState each build an EffectWalk, one over an output vector and one over an input span,
 * and hand it to the same Walk, which picks the fields by the object's type. The list holds no
 * tags, so a value is known only by its place: the order of the calls is the format, and a change
 * to it alters writing and applying together. Branches that skip fields still step over their
 * places.
 */
#include "replay/object_effect_values.h"

#include "objects/bomb.h"
#include "objects/car_auras.h"
#include "objects/firework.h"
#include "objects/oil.h"
#include "objects/shockwave.h"
#include "objects/thrown_weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "replay/file/object_effect_state.h"

namespace {

// Appends (writing) or takes (applying) values in the table's order, so each
// type names its fields once for both directions.
class EffectWalk {
public:
    explicit EffectWalk(std::vector<float>* out) : out_(out) {}
    explicit EffectWalk(std::span<const float> in) : in_(in) {}
    bool Writing() const { return out_ != nullptr; }

    // A list that runs out leaves the remaining fields at their live values, while the position
    // still advances.
    void Float(float& v)
    {
        if (out_) out_->push_back(v);
        else if (at_ < in_.size()) v = in_[at_];
        at_++;
    }
    // Goes through a float copy, so writing never alters v. Whole numbers survive the trip exactly
    // up to 2^24.
    void Int(int32_t& v)
    {
        float f = float(v);
        Float(f);
        if (!out_) v = int32_t(f);
    }
    void Vector(VECTOR3& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    // A value written as given and not applied.
    void Constant(float v)
    {
        if (out_) out_->push_back(v);
        at_++;
    }
    void ConstantVector(const VECTOR3& v)
    {
        Constant(v.x);
        Constant(v.y);
        Constant(v.z);
    }
    float Peek(size_t index) const { return index < in_.size() ? in_[index] : 0.0f; }
    size_t At() const { return at_; }

private:
    // Null means applying, with in_ as the source.
    std::vector<float>* out_ = nullptr;
    std::span<const float> in_;
    size_t at_ = 0;
};

void WalkBomb(EffectWalk& w, WORLD_OBJECT* object)
{
    BOMB& bomb = *static_cast<BOMB*>(object->data);
    // The flag sits at index 5, after the spin count (0), the blast timer (1) and the centre (2 to
    // 4), yet it decides how 1 to 4 are read, so applying has to look ahead. A list too short to
    // hold it counts as not exploding.
    const bool exploding = w.Writing() ? object->onDraw == DrawBombBlast : w.Peek(5) != 0.0f;
    int32_t spinCount = bomb.spinCount;
    w.Int(spinCount);   // not applied: the spin array was made for the bomb's own count
    if (exploding) {
        // The blast value is the explosion's age; the fireball's size follows from it.
        w.Float(bomb.blast.timer);
        if (!w.Writing()) bomb.blast.radius = BombBlastRadiusAt(bomb.blast.timer);
        w.Vector(bomb.blast.centre);
    } else {
        w.Constant(0.0f);
        w.ConstantVector(object->body.pos);
    }
    w.Constant(exploding ? 1.0f : 0.0f);
    if (!w.Writing()) object->onDraw = exploding ? DrawBombBlast : nullptr;
    const VECTOR3 reference = {kBombIdleReference[0], kBombIdleReference[1], kBombIdleReference[2]};
    for (BOMB_FLAME& f : bomb.flames) {
        if (exploding) {
            w.Vector(f.position);
            w.Vector(f.velocity);
            w.Float(f.age);
            w.Float(f.size);
            w.Float(f.life);
        } else {
            // Nine values, as many as an exploding flame takes, so the list's length doesn't
            // depend on the flag. Applying passes over them and leaves the flame's fields alone.
            w.ConstantVector(object->body.pos);
            w.ConstantVector(reference);
            w.Constant(-1.0f);
            w.Constant(0.0f);
            w.Constant(1.0f);
        }
    }
}

void WalkElectro(EffectWalk& w, WORLD_OBJECT* object)
{
    ELECTRO_PULSE& e = *static_cast<ELECTRO_PULSE*>(object->data);
    w.Float(e.age);
    int32_t count = e.victimCount < 0 ? 0 : e.victimCount > ELECTRO_MAX_VICTIMS ? ELECTRO_MAX_VICTIMS : e.victimCount;
    w.Int(count);
    // When applying, count now comes from the list, so it is clamped again before it bounds the
    // loop over the victim arrays.
    if (count < 0) count = 0;
    if (count > ELECTRO_MAX_VICTIMS) count = ELECTRO_MAX_VICTIMS;
    if (!w.Writing()) e.victimCount = count;
    for (int32_t i = 0; i < count; i++) {
        // A pointer means nothing outside this run, so the victim travels as its index in
        // gPlayerSlots.
        int32_t slot = e.victims[i] ? int32_t(e.victims[i] - gPlayerSlots) : 0;
        w.Int(slot);
        if (!w.Writing()) e.victims[i] = slot >= 0 && slot < PLAYER_SLOT_COUNT ? &gPlayerSlots[slot] : nullptr;
        w.Vector(e.victimPoints[i]);
        w.Vector(e.carrierPoints[i]);
    }
}

void WalkOilSlick(EffectWalk& w, WORLD_OBJECT* object)
{
    OIL_SLICK& o = *static_cast<OIL_SLICK*>(object->data);
    w.Int(o.landed);
    // Taken after the Int call, so applying branches on the list's flag and not on the slick's
    // earlier one.
    const bool landed = o.landed != 0;
    w.Float(o.timer);
    w.Float(o.ground);
    if (landed) w.Float(o.size);
    else w.Constant(0.0f);
    w.Float(o.targetSize);
    if (landed) {
        w.Float(o.yLow);
        w.Float(o.yHigh);
        for (VECTOR3& c : o.corners) w.Vector(c);
    } else {
        // Together with the size above, 15 filler values hold the places of fields that only a
        // landed slick carries.
        w.Constant(0.0f);
        w.Constant(0.0f);
        for (int i = 0; i < 4; i++) w.ConstantVector(object->body.pos);
    }
}

void Walk(EffectWalk& w, WORLD_OBJECT* object)
{
    // An object without a record yields an empty list, as does a type not handled below.
    if (!object->data) return;
    switch (object->type) {
    case EFFECT_TYPE_SHOCKWAVE: {
        SHOCKWAVE& s = *static_cast<SHOCKWAVE*>(object->data);
        w.Float(s.age);
        w.Float(s.radius);
        w.Vector(s.lastPosition);
        break;
    }
    case EFFECT_TYPE_FIREWORK: {
        FIREWORK& f = *static_cast<FIREWORK*>(object->data);
        w.Float(f.timer);
        w.Int(f.exploded);
        break;
    }
    case EFFECT_TYPE_BOMB: WalkBomb(w, object); break;
    case EFFECT_TYPE_WATER_BOMB: {
        WATER_BOMB& b = *static_cast<WATER_BOMB*>(object->data);
        w.Float(b.age);
        w.Float(b.life);
        w.Float(b.wobble);
        w.Float(b.squash);
        break;
    }
    case EFFECT_TYPE_ELECTRO_PULSE: WalkElectro(w, object); break;
    case EFFECT_TYPE_23: WalkOilSlick(w, object); break;
    case EFFECT_TYPE_BALL: {
        BALL& b = *static_cast<BALL*>(object->data);
        w.Float(b.age);
        w.Float(b.radius);
        break;
    }
    case EFFECT_TYPE_TURBO: {
        TURBO& t = *static_cast<TURBO*>(object->data);
        w.Float(t.age);
        w.Float(t.duration);
        break;
    }
    case EFFECT_TYPE_35: w.Float(static_cast<BOMB_GLOW*>(object->data)->timer); break;
    default: break;
    }
}

} // namespace

std::vector<float> WriteEffectState(const WORLD_OBJECT* object)
{
    std::vector<float> values;
    EffectWalk w(&values);
    // Writing reads the record only.
    Walk(w, const_cast<WORLD_OBJECT*>(object));
    return values;
}

void ApplyEffectState(WORLD_OBJECT* object, std::span<const float> values)
{
    // The list doesn't name its type; the object's own type decides how it is read.
    EffectWalk w(values);
    Walk(w, object);
}
