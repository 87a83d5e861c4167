// The aerial: two sections between three point masses, node 0 held at the
// mount, stepped with the car in every physics step once the car has been
// drawn. It bends back toward its rest direction, keeps its section length,
// is pushed out of the world polygons and flicks at speed. Nothing of the
// simulation reads it back, so its random flicks come from the presentation
// stream: a race simulates the same whether its cars are drawn or not.
#include <algorithm>

#include "objects/world_object.h"
#include "physics/body_collision.h"
#include "physics/physics_services.h"
#include "platform/random.h"

namespace {

constexpr float kDegenerateLength = 1e-5f;
constexpr float kFlickRate = 80.0f;         // chances per second
constexpr float kFlickSpeedSquaredCap = 1e6f;
constexpr float kFlickThreshold = 100.0f;   // |v|^2 x dt x 10 must pass this

// Puts `node` back at the section length from `parent` and returns the
// direction between them. A node lying on its parent takes the rest
// direction as it is given, in body axes.
VECTOR3 KeepLength(const CAR_AERIAL& a, AERIAL_NODE& node, const AERIAL_NODE& parent)
{
    const VECTOR3 d = node.pos - parent.pos;
    float length = VectorLength(d);
    VECTOR3 u;
    if (length > kDegenerateLength) {
        u = d * (1.0f / length);
    } else {
        length = 1.0f;
        u = a.aerialDir;
    }
    node.pos = node.pos + u * (a.aerialSectionLength - length);
    return u;
}

void Integrate(AERIAL_NODE& n, float dt)
{
    n.prevPos = n.pos + n.posCorrection;
    n.posCorrection = {0.0f, 0.0f, 0.0f};
    const VECTOR3 vel = (n.vel + n.impulse * n.invMass) * (1.0f - 120.0f * dt * n.linDamping);
    n.dVel = vel - n.vel;
    n.vel = vel;
    n.impulse = {0.0f, 0.0f, 0.0f};
    n.pos = n.prevPos + n.vel * dt;
}

float Draw() { return ks::gPresentationRandom.Unit(); }

} // namespace

void ResetAerial(CAR* car)
{
    const RIGID_BODY& b = car->body->body;
    CAR_AERIAL& a = car->aerial;
    const VECTOR3 w = LocalToWorld(b.matrix, a.aerialDir);
    const VECTOR3 base = TransformPoint(b.matrix, b.pos, car->aerialOffset);
    const VECTOR3 zero{0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        AERIAL_NODE& n = a.aerialNodes[k];
        n.pos = base + w * (float(k) * a.aerialSectionLength);
        if (k > 0) n.prevPos = n.pos;
        n.vel = n.dVel = n.impulse = zero;
    }
    a.blurPrimed = 0;
}

void UpdateAerial(CAR* car, float dt)
{
    if (!car->seenOnce) {
        ResetAerial(car);
        return;
    }
    const RIGID_BODY& b = car->body->body;
    CAR_AERIAL& a = car->aerial;
    AERIAL_NODE* nodes = a.aerialNodes;
    nodes[0].pos = TransformPoint(b.matrix, b.pos, car->aerialOffset);
    VECTOR3 r = LocalToWorld(b.matrix, a.aerialDir);

    for (int k = 1; k < 3; ++k) {
        AERIAL_NODE& n = nodes[k];
        const AERIAL_NODE& parent = nodes[k - 1];
        Integrate(n, dt);
        VECTOR3 u = KeepLength(a, n, parent);

        // The bending spring, applied at the next step: it pulls u back
        // toward r with sin^2 of the angle between them, and damps the motion
        // across r (node 0 never moves of its own).
        const VECTOR3 c = CrossProduct(u, r);
        const float s = VectorLength(c);
        const VECTOR3 v = n.vel - nodes[0].vel;
        const VECTOR3 across = v - r * DotProduct(r, v);
        n.impulse = (CrossProduct(u, c) * (-s * a.aerialSectionLength * a.aerialStiffness) -
                     across * a.aerialDamping) * dt;

        r = u;   // the tip bends against the first section
        KeepLength(a, n, parent);
        CollideAerialWithWorld(&n);
        u = KeepLength(a, n, parent);
        n.vel = n.vel - u * DotProduct(n.vel - parent.vel, u);
    }

    // Now and then, at speed, the tip is flicked across the car.
    const bool chance = Draw() < kFlickRate * dt;
    const float s = std::min(kFlickSpeedSquaredCap, DotProduct(b.vel, b.vel)) * dt * 10.0f;
    if (chance && s > kFlickThreshold) {
        const VECTOR3 right = MatrixRow(b.matrix, 0);
        const float q1 = 0.001f - Draw() * 0.002f;
        const float q2 = 0.001f - Draw() * 0.002f;
        const float q3 = 0.001f - Draw() * 0.002f;
        nodes[2].impulse = nodes[2].impulse + VECTOR3{q1 * right.x, q2 * right.y, q3 * right.z} * s;
    }
}
