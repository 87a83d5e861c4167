// The per-body work of the post-collision pass: one contact solve (build the
// system, conjugate gradients, friction) for a body with 1, 4, 8 and 32
// contacts, and the force-field sum at one point of a level with gravity,
// wind and 30 box fields. Items are solves (or sums) per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "physics/body_contacts.h"
#include "physics/contact_solver.h"
#include "physics/force_fields.h"
#include "physics/rigid_body.h"
#include "platform/frame_clock.h"

namespace {

// A car-sized body held by n contacts spread over its underside and sides,
// every one approached by the same translation (so the system is consistent).
void MakeContactBody(RIGID_BODY* b, int n)
{
    InitRigidBody(b);
    b->mass = 1.5f;
    b->invMass = 1.0f / b->mass;
    b->invInertia = {{{0.002f, 0, 0}, {0, 0.0015f, 0}, {0, 0, 0.003f}}};
    b->grip = 0.01f;
    b->staticFriction = b->kineticFriction = 0.8f;
    const VECTOR3 at{0, 0, 0};
    SetBodyPosition(b, &at, &gIdentityMatrix);
    gCollisionStats = {};
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831855f * float(i) / float(n);
        const VECTOR3 p{40 * std::cos(a), 20 + 5 * float(i % 3), 80 * std::sin(a)};
        const VECTOR3 normal = i % 4 == 3 ? NormalizeVector({-p.x, -10, -p.z}) : VECTOR3{0, -1, 0};
        BODY_CONTACT* c = TakeBodyContact(b);
        c->bodyA = b;
        c->bodyB = &gWorldBody;
        c->pointA = p;
        c->pointB = {0, 0, 0};
        c->worldPoint = p;
        c->pointVel = {60, 150, 20};
        c->plane = {normal.x, normal.y, normal.z, -DotProduct(normal, p)};
        c->depth = -0.5f;
        c->staticFriction = c->kineticFriction = 0.8f;
        c->restitution = 0.2f;
        LinkBodyContact(b, c);
    }
}

void BM_SolveBodyContacts(benchmark::State& state)
{
    ResetPhysicsGlobals();
    gFrameDt = 0.008f;
    RIGID_BODY body;
    MakeContactBody(&body, int(state.range(0)));
    for (auto _ : state) {
        body.impulse = {0, 2200 * 1.5f * 0.008f, 0};
        body.angImpulse = {0, 0, 0};
        SolveBodyContacts(&body);
        benchmark::DoNotOptimize(body.impulse);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolveBodyContacts)->Arg(1)->Arg(4)->Arg(8)->Arg(32);

void BM_SumFieldForces(benchmark::State& state)
{
    static const VECTOR3 origin{0, 0, 0};
    static VECTOR3 centres[30];
    const float everywhere[6] = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    const float half[3] = {1e6f, 1e6f, 1e6f};
    ResetForceFields();
    gGravityField = AddForceField(0, &origin, &gIdentityMatrix, everywhere, half, gGravityDir, 2200, 0, 0);
    gWindField = AddForceField(2, &origin, &gIdentityMatrix, everywhere, half, {1, 0, 0}, 300, 0.1f, 1);
    const float box[6] = {-400, 400, -400, 400, -400, 400};
    const float boxHalf[3] = {300, 300, 300};
    for (int i = 0; i < 30; ++i) {
        centres[i] = {float(i % 6) * 1500.0f - 4000.0f, 0, float(i / 6) * 1500.0f - 3000.0f};
        AddForceField(0, &centres[i], &gIdentityMatrix, box, boxHalf, {0, -1, 0}, 900, 0.5f, 1);
    }
    gFrameDt = 0.008f;
    const VECTOR3 pos{-3900, 50, -2950}, vel{100, 0, 40}, spin{0, 1, 0};
    const QUAT quat{0, 0, 0, 1};
    const FIELD_QUERY query{7, 2, &pos, &vel, &spin, &gIdentityMatrix, &quat, 1.5f};
    VECTOR3 force, torque;
    for (auto _ : state) {
        SumFieldForces(&query, &force, &torque);
        benchmark::DoNotOptimize(force);
        benchmark::DoNotOptimize(torque);
    }
    state.SetItemsProcessed(state.iterations());
    ResetForceFields();
}
BENCHMARK(BM_SumFieldForces);

} // namespace
