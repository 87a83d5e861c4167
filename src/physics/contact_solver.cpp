/*
 * Turns the contacts of one body into impulses. PruneContacts thins the contact list and gathers a
 * position correction; SolveBodyContacts builds a linear system with one row per contact, solves
 * it for the sizes of the normal impulses, adds friction to each and sums them into the body's
 * queued impulses. The matrix and vectors are globals overwritten by each solve, so two solves
 * must not overlap. Row i belongs to the i-th contact of the list, so the list must stay unchanged
 * from building to applying.
 */
#include "physics/contact_solver.h"

#include <cmath>

#include "objects/objects_services.h"
#include "physics/rigid_body.h"
#include "physics/surface_tables.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"

SOLVER_MATRIX gSolverMatrix;
SOLVER_VECTOR gSolverB;
SOLVER_VECTOR gSolverX;
SOLVER_VECTOR gSolverP;
SOLVER_VECTOR gSolverR;
SOLVER_VECTOR gSolverAp;
int32_t gContactSparks = 0;

// The solver reaches its spark effects through these pointers, so another pair can be put in their
// place.
CONTACT_EFFECTS gContactEffects = {SpeedToUnitRange, CreateSpark};

namespace {

constexpr int kMaxSparksPerSolve = 10;
constexpr int32_t kNoImpactMaterial = 8;       // contacts on this material record no impact strength
constexpr float kSparkSlideSpeed = 100.0f;
constexpr float kSolveTolerance = 0.001f;
// Far looser than the tolerance: a solve that stops with 0.5 left over is still applied, one with
// 1.5 is dropped.
constexpr float kGiveUpResidual = 1.0f;

inline VECTOR3 Normal(const PLANE& p) { return {p.nx, p.ny, p.nz}; }

inline VECTOR3 Transform(const MATRIX3& m, const VECTOR3& v)   // m x v (column vector)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

// The matrix whose product with v is a x v.
inline MATRIX3 CrossMatrix(VECTOR3 a)
{
    return {{{0, -a.z, a.y}, {a.z, 0, -a.x}, {-a.y, a.x, 0}}};
}

inline MATRIX3 Product(const MATRIX3& a, const MATRIX3& b)
{
    MATRIX3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

// NaN fails the first comparison, infinity the second test.
inline bool PositiveFinite(float v) { return v > 0.0f && std::isfinite(v); }

// Near-duplicates: close in body space, or close on the ground (a flat band
// 2 units high).
bool SameContact(const BODY_CONTACT& p, const BODY_CONTACT& q)
{
    if (std::fabs(p.pointA.x - q.pointA.x) < 30.0f && std::fabs(p.pointA.y - q.pointA.y) < 30.0f &&
        std::fabs(p.pointA.z - q.pointA.z) < 30.0f)
        return true;
    return std::fabs(p.worldPoint.x - q.worldPoint.x) < 30.0f && std::fabs(p.worldPoint.y - q.worldPoint.y) < 2.0f &&
           std::fabs(p.worldPoint.z - q.worldPoint.z) < 30.0f;
}

void RestorePolyPlane(BODY_CONTACT* c)
{
    // A contact at a polygon's edge can carry a normal that leans away from the face. The survivor
    // of a merged pair takes the face plane instead; its depth stays as measured, and a contact
    // without a polygon keeps its plane.
    if (!c->poly) return;
    const COLL_PLANE_RECORD& p = c->poly->plane;
    c->plane = {p.n[0], p.n[1], p.n[2], p.d};
}

bool Chance(float probability) { return probability > ks::gPresentationRandom.Unit(); }

} // namespace

void PruneContacts(RIGID_BODY* body)
{
    VECTOR3 correction = body->posCorrection;

    // Contacts that the correction gathered so far already separates.
    if (correction.x != 0.0f && correction.y != 0.0f && correction.z != 0.0f) {
        for (BODY_CONTACT* c = body->contacts; c;) {
            BODY_CONTACT* next = c->next;
            // At depth -3 a correction of 4 along the normal has already cleared the contact. At
            // depth 1, not yet touching, it goes unless the correction moves at least 1 against
            // the normal.
            if (DotProduct(Normal(c->plane), correction) > -c->depth) UnlinkBodyContact(body, c);
            c = next;
        }
    }

    // Push-out, shared between the two bodies by their inverse masses.
    for (const BODY_CONTACT* c = body->contacts; c; c = c->next) {
        if (c->depth >= 0.0f) continue;
        const float sum = c->bodyA->invMass + c->bodyB->invMass;
        // Equal masses give 0.5, an immovable bodyB (invMass 0) gives 1. Two immovable bodies give
        // 0 instead of a division by zero. With share 0.5, depth -4 becomes a push of 2 along the
        // normal.
        const float share = sum > 1e-5f ? c->bodyA->invMass / sum : 0.0f;
        const VECTOR3 push = Normal(c->plane) * (-share * c->depth);
        MergePushVector(&correction, &push, 1.0f);
    }
    body->posCorrection = correction;

    // Duplicates: the deeper of each pair survives.
    for (BODY_CONTACT* p = body->contacts; p;) {
        BODY_CONTACT* after = nullptr;
        bool dropped = false;
        for (BODY_CONTACT* q = p->next; q;) {
            BODY_CONTACT* nextQ = q->next;
            if (SameContact(*p, *q)) {
                // Deeper means the smaller number: -5 outlives -2. On equal depths p goes and the
                // later contact stays.
                if (q->depth > p->depth) {
                    UnlinkBodyContact(body, q);
                    RestorePolyPlane(p);
                } else {
                    RestorePolyPlane(q);
                    // Read only now, just before p is unlinked, because earlier removals of q may
                    // have changed p->next. The inner loop must then stop, as p is no longer in
                    // the list.
                    after = p->next;
                    UnlinkBodyContact(body, p);
                    dropped = true;
                    break;
                }
            }
            q = nextQ;
        }
        p = dropped ? after : p->next;
    }
}

MATRIX3 ContactMassTerm(const RIGID_BODY* a, const RIGID_BODY* b, VECTOR3 ri, VECTOR3 rj, VECTOR3 si, VECTOR3 sj)
{
    // Maps an impulse at one contact to the velocity change at another. The minus signs below come
    // from turning (W (rj x J)) x ri into a product that starts with ri. With zero arms only the
    // summed inverse masses on the diagonal remain.
    const MATRIX3 ka = Product(Product(CrossMatrix(ri), a->invInertiaWorld), CrossMatrix(rj));
    const MATRIX3 kb = Product(Product(CrossMatrix(si), b->invInertiaWorld), CrossMatrix(sj));
    const float m = a->invMass + b->invMass;
    MATRIX3 k;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) k.m[i][j] = (i == j ? m : 0.0f) - ka.m[i][j] - kb.m[i][j];
    return k;
}

// n_i . K n_j of the body's own term is invMass (n_i . n_j) + (r_i x n_i) . W (r_j x n_j):
// the cross products and W (r x n) are made once per contact.
void BuildContactSystem(const RIGID_BODY* body)
{
    // Contacts past SOLVER_SIZE get no row and so no impulse in this solve. The sizes are stored
    // before the early return, so that the caller sees an empty system.
    int n = body->contactCount;
    if (n > SOLVER_SIZE) n = SOLVER_SIZE;
    if (n < 0) n = 0;
    gSolverMatrix.rows = gSolverMatrix.cols = n;
    gSolverB.count = n;
    if (n < 1) return;

    VECTOR3 normal[SOLVER_SIZE], arm[SOLVER_SIZE], spin[SOLVER_SIZE];
    const BODY_CONTACT* contact[SOLVER_SIZE];
    int i = 0;
    for (const BODY_CONTACT* c = body->contacts; c && i < n; c = c->next, ++i) {
        contact[i] = c;
        normal[i] = Normal(c->plane);
        const VECTOR3 r = c->bodyA == body ? c->pointA : c->pointB;
        arm[i] = CrossProduct(r, normal[i]);
        // The change of spin that a unit impulse along this normal gives the body.
        spin[i] = Transform(body->invInertiaWorld, arm[i]);
    }
    n = i;   // a list shorter than its count
    gSolverMatrix.rows = gSolverMatrix.cols = n;
    gSolverB.count = n;

    for (i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            const float v = body->invMass * DotProduct(normal[i], normal[j]) + DotProduct(arm[i], spin[j]);
            gSolverMatrix.a[i][j] = gSolverMatrix.a[j][i] = v;
        }
        const BODY_CONTACT* c = contact[i];
        if (c->bodyB->invMass != 0.0f) {
            // A movable partner: both bodies' terms on the diagonal.
            const RIGID_BODY* a = c->bodyA;
            const RIGID_BODY* b = c->bodyB;
            const VECTOR3 ua = CrossProduct(c->pointA, normal[i]);
            const VECTOR3 ub = CrossProduct(c->pointB, normal[i]);
            // With invMass 0.5 on both sides and no turning effect, the diagonal is 1 rather than
            // 0.5, which halves the impulse for the same target speed.
            gSolverMatrix.a[i][i] = a->invMass + b->invMass + DotProduct(ua, Transform(a->invInertiaWorld, ua)) +
                                    DotProduct(ub, Transform(b->invInertiaWorld, ub));
        }

        // The speed wanted along the normal: closing at 10 with restitution 0.5 gives 15. A
        // separating contact gives a negative target.
        const float target = -DotProduct(normal[i], c->pointVel) * (1.0f + c->restitution);
        const VECTOR3 queued =
            body->impulse * body->invMass + Transform(body->invInertiaWorld, CrossProduct(body->angImpulse, c->pointA));
        const float pending = DotProduct(normal[i], queued);
        // Impulses already queued count towards the target: 15 wanted and 4 pending leaves 11,
        // while 20 pending leaves 0. The right-hand side is therefore never negative.
        gSolverB.v[i] = target > pending ? target - pending : 0.0f;
    }
}

// A is symmetric (conjugate gradients need it), so row j of A is its column
// j: out accumulates p[j] times row j for j = 0, 1, ..., every out[i] summing
// in the order of a row-by-row product, and the inner loop runs across i.
void SolverMultiply(SOLVER_VECTOR* out)
{
    if (gSolverMatrix.cols != gSolverP.count) return;
    const int rows = gSolverMatrix.rows, cols = gSolverMatrix.cols;
    // 5 rows run as 8 lanes, so the rounded width must still fit in a matrix row and in sum.
    const int width = (rows + 7) & ~7;   // whole vectors; the lanes past rows are not read back
    float sum[SOLVER_SIZE] = {};
    for (int j = 0; j < cols; ++j) {
        const float pj = gSolverP.v[j];
        const float* column = gSolverMatrix.a[j];
        for (int i = 0; i < width; ++i) sum[i] += column[i] * pj;
    }
    // Copied out only after all reading is done, so out may even be gSolverP.
    for (int i = 0; i < rows; ++i) out->v[i] = sum[i];
    out->count = rows;
}

// Four running sums, added pairwise at the end.
float SolverDot(const SOLVER_VECTOR* a, const SOLVER_VECTOR* b)
{
    float s[4] = {};
    int k = 0;
    // The length comes from a, and b must hold at least as many values. For 6 values, 0 to 3 go to
    // separate sums and 4 and 5 to the first.
    for (; k + 4 <= a->count; k += 4)
        for (int m = 0; m < 4; ++m) s[m] += a->v[k + m] * b->v[k + m];
    for (; k < a->count; ++k) s[0] += a->v[k] * b->v[k];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

void SolveConjugateGradient(int32_t maxIterations, SOLVER_VECTOR* x, float* residual, int32_t* iterations,
                            float tolerance)
{
    const int n = gSolverB.count;
    x->count = gSolverP.count = gSolverR.count = n;
    for (int k = 0; k < n; ++k) {
        // Starting from x = 0 makes the residual equal to b, which also serves as the first
        // direction.
        x->v[k] = 0.0f;
        gSolverP.v[k] = gSolverR.v[k] = gSolverB.v[k];
    }
    *iterations = 0;
    float previous = 0.0f;
    for (;;) {
        const float rr = SolverDot(&gSolverR, &gSolverR);
        // This test comes before the residual is stored, so at the limit the caller sees the value
        // from the start of the last step.
        if (*iterations >= maxIterations) break;
        *residual = float(std::sqrt(double(rr))) - tolerance;
        // The stored value is the residual's length less the tolerance, so 0 or below means
        // solved. A zero right-hand side stops here at once with x = 0.
        if (*residual <= 0.0f) break;
        if (*iterations > 0) {
            // Mixes in the old direction to keep the new one conjugate to it; the first step has
            // no old one.
            const float beta = rr / previous;
            for (int k = 0; k < n; ++k) gSolverP.v[k] = beta * gSolverP.v[k] + gSolverR.v[k];
        }
        SolverMultiply(&gSolverAp);
        const float pAp = SolverDot(&gSolverP, &gSolverAp);
        // The step below divides by this value. Near zero the solve stops with the x reached so
        // far, and the caller judges the residual.
        if (std::fabs(pAp) <= 1e-5f) break;
        // For A = 2 and b = 6: rr = 36, pAp = 72, alpha = 0.5, so x = 3 after one step.
        const float alpha = rr / pAp;
        for (int k = 0; k < n; ++k) {
            x->v[k] += alpha * gSolverP.v[k];
            gSolverR.v[k] -= alpha * gSolverAp.v[k];
        }
        ++*iterations;
        previous = rr;
    }
}

void ApplyContactImpulse(RIGID_BODY* body, VECTOR3* impulse, const BODY_CONTACT* c)
{
    const float dt = gFrameDt;
    const VECTOR3 n = Normal(c->plane);
    const float jn = DotProduct(n, *impulse);
    // An impulse against the normal, such as bodyB gets for a positive x, leaves without friction
    // or effects.
    if (jn < 0.0f) return;

    // The sliding part of the contact velocity, with the part along the normal taken out.
    const VECTOR3 vt = c->pointVel - n * DotProduct(c->pointVel, n);
    const float s = VectorLength(vt);
    const SURFACE_MATERIAL* material = c->material;

    if (material && s > kSparkSlideSpeed && body->trackSurface) {
        // The difference of pointers is the table row, so the material must point into
        // gSurfaceMaterials.
        body->surfaceMaterial = int32_t(material - gSurfaceMaterials);
        body->surfaceTime = 0.0f;
        if ((material->flags & MATERIAL_SPARK) && gContactSparks < kMaxSparksPerSolve &&
            Chance(gContactEffects.sparkChance(s))) {
            const VECTOR3 velocity = vt * -0.5f;
            // Only sparks that were really created count towards the limit; the dust sparks below
            // are not counted.
            if (gContactEffects.createSpark(0, &c->worldPoint, s * 0.5f, &velocity, 0)) ++gContactSparks;
        }
    }

    // Friction impulse per unit of sliding speed. The last factor is 1 for a step of 1/120 s and 2
    // for 1/60 s, so longer steps get proportionally more.
    const float f = jn * body->grip * (120.0f * dt);
    VECTOR3 friction = vt * -f;
    const float u = f * s;

    // The unsigned comparison also refuses a negative dust type, which would otherwise index
    // before the table.
    if (material && (material->flags & MATERIAL_DUSTY) && u > 15.0f * body->invMass &&
        uint32_t(material->dustType) < uint32_t(DUST_TYPE_COUNT)) {
        const DUST_TYPE& dust = gDustTypes[material->dustType];
        if (dust.sparkType >= 0 && Chance(dust.sparkChance * gRenderOptions.sparkDensity)) {
            const VECTOR3 velocity{-vt.x, -vt.y - 0.1f * s, -vt.z};
            gContactEffects.createSpark(dust.sparkType, &c->worldPoint, s * dust.sparkRandom * 0.5f, &velocity, 0);
        }
    }

    const float cap = body->frictionCap * body->mass * (dt * 0.5f);
    // Keeps the direction and shortens the length to the cap: u = 8 with a cap of 2 scales by
    // 0.25.
    if (u > cap) friction = friction * (cap / u);
    // The static coefficient decides whether the contact slips, the kinetic one how strongly it
    // then grips. With jn = 10, static 1, kinetic 0.5 and u = 20 within the cap, friction shrinks
    // to 5.
    if (u > jn * c->staticFriction) friction = friction * (jn * c->kineticFriction / u);

    *impulse = *impulse + friction;
}

void SolveBodyContacts(RIGID_BODY* body)
{
    BuildContactSystem(body);
    const int n = gSolverB.count;
    if (n < 1) return;

    float residual = 0.0f;
    // One contact needs only a division. The residual stays 0, so the check below lets it through.
    if (n == 1) {
        const float a = gSolverMatrix.a[0][0];
        gSolverX.count = 1;
        gSolverX.v[0] = PositiveFinite(a) ? gSolverB.v[0] / a : 0.0f;
    } else {
        int32_t iterations = 0;
        // In exact arithmetic n steps are enough; the doubled limit leaves room for rounding.
        SolveConjugateGradient(2 * n, &gSolverX, &residual, &iterations, kSolveTolerance);
    }
    // Giving up leaves the queued impulses and the impact fields untouched.
    if (std::fabs(residual) > kGiveUpResidual) return;

    gContactSparks = 0;
    body->impactFlag = 1;

    const bool wallsTurn = gSession.physicsMode < PHYSICS_MODE_CONSOLE;
    const SURFACE_MATERIAL* noImpact = &gSurfaceMaterials[kNoImpactMaterial];
    VECTOR3 linear{0, 0, 0}, angular{0, 0, 0};
    int i = 0;
    for (const BODY_CONTACT* c = body->contacts; c && i < n; c = c->next, ++i) {
        // A contact the body cannot be pushed along gets nothing.
        const float x = PositiveFinite(gSolverMatrix.a[i][i]) ? gSolverX.v[i] : 0.0f;
        const VECTOR3 normal = Normal(c->plane);
        // The normal pushes bodyA, so the body on the other side gets the opposite impulse.
        VECTOR3 J = normal * (c->bodyA == body ? x : -x);
        ApplyContactImpulse(body, &J, c);
        linear = linear + J;
        // From PHYSICS_MODE_CONSOLE upward, a contact with a nearly level normal (y within 0.3 of
        // zero) pushes the body but does not turn it.
        if (wallsTurn || std::fabs(normal.y) > 0.3f) angular = angular + CrossProduct(c->pointA, J);

        // Otherwise the largest speed change and its plane are kept, compared with what the body
        // already holds. This material wipes the strength gathered so far, and later contacts can
        // raise it again: 3, then this material, then 1 ends at 1.
        if (c->material == noImpact) {
            body->impactStrength = 0.0f;
        } else if (std::fabs(x) * body->invMass > body->impactStrength) {
            body->impactStrength = std::fabs(x) * body->invMass;
            body->impactPlane = c->plane;
        }
    }
    // Added to what is already queued, which the next BuildContactSystem subtracts from its
    // targets.
    body->impulse = body->impulse + linear;
    body->angImpulse = body->angImpulse + angular;
}
