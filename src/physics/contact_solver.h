// The contact solver: per body, after the collision pass. Pruning drops the
// contacts that the gathered position correction already resolves, merges
// near-duplicates and gathers the push-out of penetrating ones; then one small
// linear system A x = b gives the normal impulses of all the body's contacts at
// once (directly for one contact, by conjugate gradients for more), friction is
// added per contact, and the sums wait in the body's impulses for the next
// integration.
//
// The system is the body's own: another movable body enters only through the
// diagonal term of a contact with it. All buffers are fixed, 32 wide, and
// shared by every solve (main thread only, not re-entrant).
#pragma once
#include <cstdint>

#include "physics/body_contacts.h"
#include "platform/maths.h"

struct RIGID_BODY;
struct SPARK;

constexpr int SOLVER_SIZE = MAX_BODY_CONTACTS;

struct SOLVER_MATRIX {
    float a[SOLVER_SIZE][SOLVER_SIZE];
    int32_t rows, cols;
};
struct SOLVER_VECTOR {
    float v[SOLVER_SIZE];
    int32_t count;
};

extern SOLVER_MATRIX gSolverMatrix;   // A
extern SOLVER_VECTOR gSolverB;        // right-hand side
extern SOLVER_VECTOR gSolverX;        // solution
extern SOLVER_VECTOR gSolverP;        // search direction
extern SOLVER_VECTOR gSolverR;        // residual
extern SOLVER_VECTOR gSolverAp;       // A p
extern int32_t gContactSparks;        // sparks made by the current solve (at most 10)

// Where sliding contacts send their sparks and dust: the particle system.
// Tests put counting functions here.
struct CONTACT_EFFECTS {
    float (*sparkChance)(float slideSpeed);
    SPARK* (*createSpark)(int32_t type, const VECTOR3* position, float spread, const VECTOR3* velocity,
                          uint64_t visiboxMask);
};
extern CONTACT_EFFECTS gContactEffects;

// Resolved contacts (only when no component of the body's posCorrection is 0),
// the push-out of penetrating contacts merged into posCorrection, and
// duplicates (the deeper of a pair survives, a polygon's face plane restored).
void PruneContacts(RIGID_BODY* body);

// K = (invMassA + invMassB) I - [ri]x IA [rj]x - [si]x IB [sj]x with IA, IB the
// world inverse inertias: K J is the velocity change at contact i that an
// impulse J at contact j makes. ri, rj from A's origin; si, sj from B's.
MATRIX3 ContactMassTerm(const RIGID_BODY* a, const RIGID_BODY* b, VECTOR3 ri, VECTOR3 rj, VECTOR3 si, VECTOR3 sj);

// A[i][j] = n_i . K n_j over the body's contacts in list order, and b: the
// normal velocity each contact still needs after the impulses already queued.
void BuildContactSystem(const RIGID_BODY* body);
// out = A p when A's column count is p's count; otherwise out is left alone.
void SolverMultiply(SOLVER_VECTOR* out);
// The sum of a[k] b[k] over a's count.
float SolverDot(const SOLVER_VECTOR* a, const SOLVER_VECTOR* b);
// Conjugate gradients on A x = b from x = 0. residual: |r| - tolerance at the
// last check (0 or below: converged).
void SolveConjugateGradient(int32_t maxIterations, SOLVER_VECTOR* x, float* residual, int32_t* iterations,
                            float tolerance);

// Solves the body's contacts and adds the impulses, friction included, to the
// body's impulse and angImpulse. A solve that does not converge (residual
// above 1) applies nothing.
void SolveBodyContacts(RIGID_BODY* body);
// Adds contact c's friction to the normal impulse J (in place): slide-speed
// friction capped by the body's frictionCap and held inside the Coulomb cone;
// surface memory, sparks and dust.
void ApplyContactImpulse(RIGID_BODY* body, VECTOR3* impulse, const BODY_CONTACT* c);
