// The region tests and apply rules of the force fields, and their sum for one
// body. The apply rules add impulses for one step (dt = gFrameDt).
#include <cmath>

#include "physics/force_fields.h"
#include "platform/frame_clock.h"

namespace {

// Every box rule keeps its three half sizes first.
const float* HalfSize(const FORCE_FIELD* f) { return f->params.linear.halfSize; }

} // namespace

// Tests in two stages: the world-axis box rejects distant points with plain comparisons, then the
// offset is measured along the region's own axes. The world box has to enclose the turned region,
// or it cuts off its corners.
bool TestBoxField(const FORCE_FIELD* f, const VECTOR3* point)
{
    const VECTOR3 d = *point - *f->position;
    const BOUND_BOX& b = f->box;
    if (d.x < b.xmin || d.x > b.xmax || d.z < b.zmin || d.z > b.zmax || d.y < b.ymin || d.y > b.ymax) return false;
    const float* half = HalfSize(f);
    // Row i of the orientation is the region's axis i in world space. A point exactly on a face
    // counts as inside.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(DotProduct(d, MatrixRow(*f->orientation, i))) > half[i]) return false;
    return true;
}

// Compares squares to spare the root, and leaves out the surface itself. The inner radius plays no
// part here; ApplyRadialField checks it.
bool TestSphereField(const FORCE_FIELD* f, const VECTOR3* point)
{
    const VECTOR3 d = *point - *f->position;
    const float r = f->params.radial.outerRadius;
    return DotProduct(d, d) < r * r;
}

void ApplyLinearField(const FORCE_FIELD* f, const FIELD_QUERY* q, VECTOR3* force, VECTOR3*)
{
    const auto& p = f->params.linear;
    // Damping brakes along the field's direction only. With a unit direction, strength 100 and
    // damping 0.5, the push is zero at speed 200 along it and turns against the motion beyond
    // that.
    float s = (p.strength - DotProduct(*q->velocity, p.direction) * p.damping) * gFrameDt;
    if (p.massMode == 0 || (p.massMode == 2 && q->mass < 0.7f)) s *= q->mass;
    *force = *force + p.direction * s;
}

void ApplyLinearFieldWithSpin(const FORCE_FIELD* f, const FIELD_QUERY* q, VECTOR3* force, VECTOR3* torque)
{
    const auto& p = f->params.spin;
    const float s = (p.strength - DotProduct(*q->velocity, p.direction) * p.damping) * q->mass * gFrameDt;
    *force = *force + p.direction * s;
    *torque = p.spin * gFrameDt;   // replaces what earlier fields of the sum gave
}

void ApplyLinearFieldUnscaled(const FORCE_FIELD* f, const FIELD_QUERY* q, VECTOR3* force, VECTOR3*)
{
    const auto& p = f->params.unscaled;
    const float s = (p.strength - DotProduct(*q->velocity, p.direction)) * gFrameDt;
    *force = *force + p.direction * s;
}

void ApplyRadialField(const FORCE_FIELD* f, const FIELD_QUERY* q, VECTOR3* force, VECTOR3*)
{
    const auto& p = f->params.radial;
    const VECTOR3 d = *q->position - *f->position;
    const float r = VectorLength(d);
    // At the centre itself there is no direction to push along (a file may
    // give a negative inner radius).
    if (!(r > p.innerRadius && r < p.outerRadius) || r <= 0.0f) return;
    // Strength runs linearly between the radii: with radii 100 and 300, strengths 10 and 30 and r
    // = 200, it is 0.5 * 20 + 10 = 20. Dividing by r makes d a unit vector. The strict test above
    // also guarantees outerRadius > innerRadius, so the division never meets zero.
    const float k =
        ((r - p.innerRadius) / (p.outerRadius - p.innerRadius) * (p.outerStrength - p.innerStrength) + p.innerStrength) *
        gFrameDt / r;
    *force = *force + d * k * q->mass;
}

void ApplyTorqueField(const FORCE_FIELD* f, const FIELD_QUERY* q, VECTOR3*, VECTOR3* torque)
{
    const auto& p = f->params.torque;
    // The cross product of the axis with the body's own y axis vanishes when the two are parallel
    // or opposite, so the torque fades out there.
    const VECTOR3 a = CrossProduct(p.axis, MatrixRow(*q->orientation, 1));
    const float s = (1.0f - DotProduct(*q->angularVelocity, a) * p.damping) * p.strength * gFrameDt;
    *torque = *torque + a * s;
}

void ApplyDirectionalField(const FORCE_FIELD* f, const FIELD_QUERY* q, VECTOR3* force, VECTOR3*)
{
    const auto& p = f->params.directional;
    const VECTOR3 d = *p.direction;
    const float s = (p.strength - DotProduct(*q->velocity, d) * p.damping) * q->mass * gFrameDt;
    *force = *force + d * s;
}

void SumFieldForces(const FIELD_QUERY* query, VECTOR3* force, VECTOR3* torque)
{
    *force = {0, 0, 0};
    *torque = {0, 0, 0};
    // Order matters for the torque: ApplyLinearFieldWithSpin overwrites it, so only fields behind
    // it in the list, the older ones, still add to its result.
    for (const FORCE_FIELD* f = gForceFields.active; f; f = f->next) {
        // The -1 test comes first so that unowned fields also act on a body whose query owner is
        // -1.
        if (f->owner != -1 && f->owner == query->owner) continue;
        if (query->level < f->level || !f->apply) continue;
        if (f->test(f, query->position)) f->apply(f, query, force, torque);
    }
}
