// Contacts and the contact solver on hand-built contacts: the pool, pruning,
// the linear system and its solution, friction, sparks and dust, and the
// post-collision handlers of awake, sleeping and car bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "objects/world_object.h"
#include "physics/body_contacts.h"
#include "physics/contact_solver.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/rigid_body.h"
#include "physics/surface_tables.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "car_test_world.h"

namespace {

// The expected values are worked from this step: gravity of 2200 adds 17.6 of speed per step.
constexpr float kDt = 0.008f;
const VECTOR3 kUp{0, -1, 0};   // a floor's normal: +y points down

using cartest::AlwaysSpark;
using cartest::ExpectVector;
using cartest::gSparkCalls;
using cartest::RecordSpark;
using cartest::SparkCall;

bool Finite(VECTOR3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void NoHandler(WORLD_OBJECT*) {}

// Each test starts with an empty contact pool, no force fields and seeded random streams. MakeBody
// and Contact go through the game's own init, take and link calls; a test then runs one stage or a
// whole handler and reads the body or the gSolver globals.
class ContactSolver : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFrameDt = kDt;
        ResetPhysicsGlobals();
        ResetForceFields();
        gCollisionStats = {};
        InitObjectPool();
        gSparkCalls.clear();
        // Replaces both effect hooks, so that sparks and dust end up in gSparkCalls, where their
        // number and values can be checked.
        gContactEffects = {AlwaysSpark, RecordSpark};
        gSession.physicsMode = PHYSICS_MODE_SIMULATION;
        gRenderOptions.sparkDensity = 1.0f;
        ks::gGameplayRandom.Seed(1234);
        ks::gPresentationRandom.Seed(99);
    }
    void TearDown() override
    {
        // Tests overwrite single entries of the material and dust tables, so both are copied back
        // whole from the stock tables.
        std::memcpy(gSurfaceMaterials, gStockSurfaceMaterials, sizeof gSurfaceMaterials);
        std::memcpy(gDustTypes, gStockDustTypes, sizeof gDustTypes);
        gContactEffects = savedEffects_;
        gSession.physicsMode = savedMode_;
        gRenderOptions.sparkDensity = savedDensity_;
        DestroyAllObjects();
        ResetForceFields();
        gFrameDt = savedDt_;
    }

    // Mass 0 gives inverse mass 0, a body that no push can move. It can still turn: the inverse
    // inertia stays as InitRigidBody sets it, and tests that want none clear it themselves.
    static void MakeBody(RIGID_BODY* b, float mass)
    {
        InitRigidBody(b);
        b->mass = mass;
        b->invMass = mass > 0 ? 1.0f / mass : 0.0f;
        const VECTOR3 at{0, 0, 0};
        SetBodyPosition(b, &at, &gIdentityMatrix);
    }
    // A contact of body b at pointA (from its origin), normal toward b.
    static BODY_CONTACT* Contact(RIGID_BODY* b, VECTOR3 pointA, VECTOR3 normal, VECTOR3 pointVel, float depth = 0.0f,
                                 RIGID_BODY* other = &gWorldBody)
    {
        // Null when the body has its full number of contacts or the pool is used up. Taking does
        // not advance the pool, linking does, so a contact has to be linked before the next one is
        // taken or both would be the same slot.
        BODY_CONTACT* c = TakeBodyContact(b);
        if (!c) return nullptr;
        c->bodyA = b;
        c->bodyB = other;
        c->pointA = pointA;
        c->worldPoint = b->pos + pointA;
        // Against another body the arm runs from that body's own origin; against the world it is
        // left at zero.
        c->pointB = other == &gWorldBody ? VECTOR3{0, 0, 0} : c->worldPoint - other->pos;
        c->pointVel = pointVel;
        // d is chosen so that the plane passes through worldPoint. A negative depth means
        // penetration.
        c->plane = {normal.x, normal.y, normal.z, -DotProduct(normal, c->worldPoint)};
        c->depth = depth;
        // Defaults of full friction and no bounce; callers change them, and the material, through
        // the returned pointer.
        c->staticFriction = c->kineticFriction = 1.0f;
        c->restitution = 0.0f;
        c->material = nullptr;
        c->poly = nullptr;
        LinkBodyContact(b, c);
        return c;
    }
    // Contacts in list order, which is newest first: index 0 is the contact linked last.
    static std::vector<BODY_CONTACT*> List(const RIGID_BODY& b)
    {
        std::vector<BODY_CONTACT*> out;
        for (BODY_CONTACT* c = b.contacts; c; c = c->next) out.push_back(c);
        return out;
    }
    // A plain body object as the object types make it.
    static WORLD_OBJECT* Object(float mass)
    {
        WORLD_OBJECT* o = AllocObject();
        MakeBody(&o->body, mass);
        o->onMove = NoHandler;
        o->onPostCollision = UpdateBodyPhysics;
        return o;
    }

    // Eleven contacts on one spot of a sparking material, sliding at 300.
    static void SparkingBody(RIGID_BODY* b)
    {
        // Starts the pool over, so that a test can call this again for a fresh body.
        gCollisionStats = {};
        MakeBody(b, 1);
        b->trackSurface = 1;
        gSurfaceMaterials[3].flags = MATERIAL_SPARK;
        // Of the velocity, 300 slides along the floor and 100 goes into it. The contacts would
        // merge in PruneContacts, so the tests call SolveBodyContacts directly to keep all eleven.
        for (int i = 0; i < 11; ++i) Contact(b, {0, 10, 0}, kUp, {300, 100, 0})->material = &gSurfaceMaterials[3];
    }
    // A body put to sleep as the rest detection does it.
    static WORLD_OBJECT* Sleeper()
    {
        WORLD_OBJECT* o = Object(2);
        // Turned so that row 2 of the matrix is not a world axis: the wake push follows that row,
        // and an unturned body could not tell it from plain z.
        MATRIX3 turned;
        AxisAngleMatrix(&turned, 0, 1, 0, 0.5f);
        SetBodyPosition(&o->body, &o->body.pos, &turned);
        // Waking puts these two saved handlers back, so they must be set before the active ones
        // are replaced.
        o->savedMove = MovePhysicsObject;
        o->savedPostCollision = UpdateBodyPhysics;
        o->onMove = nullptr;
        o->onPostCollision = UpdateRestingBody;
        o->body.asleep = 1;
        o->body.worldCollide = 0;
        o->body.restTime = 0.1f;
        o->body.wakeAccel = 300;
        return o;
    }

    // Read when the fixture is constructed, which gtest does before SetUp, so they hold the values
    // from before the test changed them.
    CONTACT_EFFECTS savedEffects_ = gContactEffects;
    int32_t savedMode_ = gSession.physicsMode;
    float savedDensity_ = gRenderOptions.sparkDensity;
    float savedDt_ = gFrameDt;
};

// --- The pool ---------------------------------------------------------------------

TEST_F(ContactSolver, PoolHandsOutInOrderUpToItsLimits)
{
    RIGID_BODY b;
    MakeBody(&b, 1);
    BODY_CONTACT* first = TakeBodyContact(&b);
    EXPECT_EQ(first, &gBodyContacts[0]);
    EXPECT_EQ(TakeBodyContact(&b), first);   // taking does not advance
    EXPECT_EQ(gCollisionStats.nextBodyContact, 0);

    for (int i = 0; i < MAX_BODY_CONTACTS; ++i) ASSERT_NE(Contact(&b, {0, 10, 0}, kUp, {}), nullptr);
    EXPECT_EQ(b.contactCount, MAX_BODY_CONTACTS);
    EXPECT_EQ(TakeBodyContact(&b), nullptr);   // 32 per body
    EXPECT_EQ(b.contacts, &gBodyContacts[MAX_BODY_CONTACTS - 1]);   // newest first

    UnlinkBodyContact(&b, &gBodyContacts[5]);
    EXPECT_EQ(b.contactCount, MAX_BODY_CONTACTS - 1);
    EXPECT_EQ(gBodyContacts[5].used, 0);
    EXPECT_EQ(List(b).size(), size_t(MAX_BODY_CONTACTS - 1));
    EXPECT_EQ(gCollisionStats.nextBodyContact, MAX_BODY_CONTACTS);   // not given back

    RIGID_BODY other;
    MakeBody(&other, 1);
    // Moves the pool index to its end instead of using up every slot. This body has no contacts
    // yet, so the null comes from the pool limit and not from the limit per body.
    gCollisionStats.nextBodyContact = BODY_CONTACT_POOL_SIZE;
    EXPECT_EQ(TakeBodyContact(&other), nullptr);
}

TEST_F(ContactSolver, CountsSplitWorldAndBodyContacts)
{
    RIGID_BODY b, other;
    MakeBody(&b, 1);
    MakeBody(&other, 1);
    Contact(&b, {0, 10, 0}, kUp, {});
    Contact(&b, {0, 10, 50}, kUp, {});
    Contact(&b, {10, 0, 0}, {-1, 0, 0}, {}, 0, &other);
    b.worldContacts = 1;   // counts add up over the step
    // The two floor contacts are added to the 1 already there, giving 3; the contact with `other`
    // goes into the second counter.
    UpdateContactCounts(&b);
    EXPECT_EQ(b.worldContacts, 3);
    EXPECT_EQ(b.bodyContacts, 1);
}

// --- Pruning ------------------------------------------------------------------------

TEST_F(ContactSolver, ResolvedContactsOnlyWithAFullCorrection)
{
    struct Case {
        VECTOR3 correction;
        int kept;
        VECTOR3 after;
    } cases[] = {
        // A zero component skips the resolved-contact step; the push-out still runs.
        {{0, -3, 0}, 2, {4, -3, 0}},
        // All three set: the floor contact (n.c = 3 > 2) is resolved, the wall (n.c = -1) is not.
        {{-1, -3, 1}, 1, {3, -3, 1}},
    };
    for (const Case& c : cases) {
        // Returns the pool index to the start, so that earlier cases do not use up contacts.
        gCollisionStats = {};
        RIGID_BODY b;
        MakeBody(&b, 1);
        b.posCorrection = c.correction;
        Contact(&b, {0, 10, 0}, kUp, {}, -2.0f);
        Contact(&b, {-40, 0, 0}, {1, 0, 0}, {}, -4.0f);   // far enough not to be a duplicate
        PruneContacts(&b);
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(b.contactCount, c.kept);
        EXPECT_EQ(int(List(b).size()), c.kept);
        // The wall pushes by its full depth along +x: 0 + 4 = 4 in the first case, -1 + 4 = 3 in
        // the second. The floor adds nothing in the first, since the 3 already gained along its
        // normal exceeds its depth of 2.
        ExpectVector(b.posCorrection, c.after);
    }
}

TEST_F(ContactSolver, PushOutIsSharedByInverseMass)
{
    RIGID_BODY b, other, fixed;
    MakeBody(&b, 1);
    MakeBody(&other, 3);   // inverse masses 1 and 1/3: this body takes three quarters
    MakeBody(&fixed, 0);
    fixed.invMass = 0;
    Contact(&b, {10, 0, 0}, {-1, 0, 0}, {}, -8.0f, &other);
    Contact(&b, {0, 10, 0}, kUp, {}, 1.0f);   // not penetrating: no push
    PruneContacts(&b);
    // Depth 8 x 1 / (1 + 1/3) = 6, along the normal -x.
    ExpectVector(b.posCorrection, {-6, 0, 0});

    // Two bodies without inverse mass push nothing.
    gCollisionStats = {};
    fixed.contacts = nullptr;
    fixed.contactCount = 0;
    // The share would be 0 / 0 here, so the push has to be skipped for the correction to stay a
    // number.
    Contact(&fixed, {0, 10, 0}, kUp, {}, -5.0f);
    PruneContacts(&fixed);
    ExpectVector(fixed.posCorrection, {0, 0, 0});
}

// Two contacts count as one if either their pointA or their world points are close. For world
// points the height is held much tighter than x and z: 1 apart in y still merges, 2 does not.
TEST_F(ContactSolver, DuplicatesMergeIntoTheDeeperContact)
{
    struct Case {
        const char* name;
        VECTOR3 pointA1, pointA2;
        VECTOR3 world1, world2;
        bool merged;
    } cases[] = {
        {"20 apart on every axis of pointA", {0, 0, 0}, {20, 20, 20}, {0, 0, 0}, {500, 500, 500}, true},
        {"30 apart in x of pointA", {0, 0, 0}, {30, 0, 0}, {0, 0, 0}, {500, 500, 500}, false},
        {"world points 29, 1, 29 apart", {0, 0, 0}, {200, 0, 0}, {0, 0, 0}, {29, 1, 29}, true},
        {"world points 2 apart in y", {0, 0, 0}, {200, 0, 0}, {0, 0, 0}, {0, 2, 0}, false},
    };
    for (const Case& c : cases) {
        gCollisionStats = {};
        RIGID_BODY b;
        MakeBody(&b, 1);
        // The deep contact is linked first, so the shallow one heads the list. The deep one can
        // only become the head if the merge removes the other.
        BODY_CONTACT* deep = Contact(&b, c.pointA1, kUp, {}, -1.0f);
        BODY_CONTACT* shallow = Contact(&b, c.pointA2, kUp, {}, 0.5f);
        // Overwritten after linking, so that pointA and worldPoint disagree and each case
        // exercises one of the two distance checks alone.
        deep->worldPoint = c.world1;
        shallow->worldPoint = c.world2;
        PruneContacts(&b);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b.contactCount, c.merged ? 1 : 2);
        EXPECT_EQ(b.contacts, c.merged ? deep : shallow);
    }
}

TEST_F(ContactSolver, OfEqualDepthsTheEarlierGoesAndThePolygonPlaneComesBack)
{
    COLL_POLY floor{};
    floor.plane = {{0, -1, 0}, 50};
    RIGID_BODY b;
    MakeBody(&b, 1);
    // Links go to the head, so the list runs apart, first, last: the reverse of the order made
    // here. That makes `first` the earlier of the equally deep pair, and it is the one dropped.
    BODY_CONTACT* last = Contact(&b, {5, 10, 0}, kUp, {}, -1.0f);
    BODY_CONTACT* first = Contact(&b, {0, 10, 0}, kUp, {}, -1.0f);   // head of the list
    BODY_CONTACT* apart = Contact(&b, {0, 10, 300}, kUp, {}, -1.0f);
    last->poly = &floor;
    last->plane = {0.6f, -0.8f, 0, 3};   // an edge normal, say
    ASSERT_EQ(b.contacts, apart);
    PruneContacts(&b);
    std::vector<BODY_CONTACT*> left = List(b);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], apart);
    EXPECT_EQ(left[1], last);
    EXPECT_EQ(first->used, 0);
    // After pruning, the contact carries the plane of the polygon it points to instead of the
    // tilted one set above.
    EXPECT_EQ(last->plane.nx, 0.0f);
    EXPECT_EQ(last->plane.ny, -1.0f);
    EXPECT_EQ(last->plane.d, 50.0f);
}

// --- The linear system -------------------------------------------------------------------

TEST_F(ContactSolver, SystemMatchesTheMassTerms)
{
    RIGID_BODY b, other;
    MakeBody(&b, 2);
    MakeBody(&other, 4);
    // Turned bodies with uneven inertia.
    MATRIX3 turn;
    // The axis has unit length: 0.2304 + 0.36 + 0.4096 = 1.
    AxisAngleMatrix(&turn, 0.48f, 0.6f, 0.64f, 0.9f);
    // Uneven values on each axis, so that a mixed-up axis or a forgotten rotation changes the
    // matrix entries.
    b.invInertia = {{{0.5f, 0, 0}, {0, 2, 0}, {0, 0, 0.25f}}};
    other.invInertia = {{{1.5f, 0, 0}, {0, 0.2f, 0}, {0, 0, 3}}};
    const VECTOR3 at{0, 0, 0}, there{30, 0, 0};
    // Placement comes after the inertia is set, because it turns the inverse inertia into world
    // axes for the pose.
    SetBodyPosition(&b, &at, &turn);
    SetBodyPosition(&other, &there, &turn);

    Contact(&b, {10, 12, -4}, kUp, {});
    Contact(&b, {-8, 9, 7}, NormalizeVector({0.3f, -1, 0.2f}), {});
    Contact(&b, {15, 1, 2}, {-1, 0, 0}, {}, 0, &other);
    BuildContactSystem(&b);
    // Rows and columns follow the contact list, so index 0 is the contact with `other`, made last.
    std::vector<BODY_CONTACT*> cs = List(b);
    ASSERT_EQ(gSolverMatrix.rows, 3);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const BODY_CONTACT& ci = *cs[size_t(i)];
            const BODY_CONTACT& cj = *cs[size_t(j)];
            const VECTOR3 ni{ci.plane.nx, ci.plane.ny, ci.plane.nz};
            const VECTOR3 nj{cj.plane.nx, cj.plane.ny, cj.plane.nz};
            MATRIX3 k;
            if (i == j && ci.bodyB != &gWorldBody) {
                k = ContactMassTerm(&b, &other, ci.pointA, ci.pointA, ci.pointB, ci.pointB);
            } else {
                // Off the diagonal, a push at contact j reaches contact i only through b, so the
                // partner is a body without inverse mass or inertia. World contacts have no moving
                // partner on the diagonal either.
                RIGID_BODY none{};
                k = ContactMassTerm(&b, &none, ci.pointA, cj.pointA, {}, {});
            }
            const VECTOR3 kn{DotProduct(MatrixRow(k, 0), nj), DotProduct(MatrixRow(k, 1), nj),
                             DotProduct(MatrixRow(k, 2), nj)};
            SCOPED_TRACE(testing::Message() << i << "," << j);
            EXPECT_NEAR(gSolverMatrix.a[i][j], DotProduct(ni, kn), 1e-3f);
        }
    }
}

// The right side is the speed still wanted along the normal: (1 + restitution) x approach speed,
// less what queued impulses already supply, and not below 0. With mass 2, a queued -150 supplies
// 75 of the 100 wanted and leaves 25; -250 supplies 125, more than enough, and leaves 0.
TEST_F(ContactSolver, RightSideIsWhatTheQueuedImpulsesLeave)
{
    struct Case {
        const char* name;
        VECTOR3 pointVel;
        float restitution;
        VECTOR3 impulse, angImpulse;
        float b;
    } cases[] = {
        {"approaching", {0, 100, 0}, 0.5f, {}, {}, 150},
        {"separating", {0, -100, 0}, 0.5f, {}, {}, 0},
        {"gravity queued at rest", {}, 0, {0, 17.6f, 0}, {}, 8.8f},   // mass 2
        {"queued impulse meets the target", {0, 100, 0}, 0, {0, -250, 0}, {}, 0},
        {"queued impulse falls short", {0, 100, 0}, 0, {0, -150, 0}, {}, 25},
        // W (L x r) = (0, 0, 40) x (5, 10, 0) = (-400, 200, 0): n . that = -200
        {"queued spin", {0, 100, 0}, 0, {}, {0, 0, 40}, 300},
    };
    for (const Case& c : cases) {
        gCollisionStats = {};
        RIGID_BODY b;
        MakeBody(&b, 2);
        b.impulse = c.impulse;
        b.angImpulse = c.angImpulse;
        Contact(&b, {5, 10, 0}, kUp, c.pointVel)->restitution = c.restitution;
        BuildContactSystem(&b);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(gSolverB.v[0], c.b, 1e-3f);
    }
}

TEST_F(ContactSolver, OneContactIsSolvedDirectlyAndApplied)
{
    RIGID_BODY b;
    MakeBody(&b, 2);
    BODY_CONTACT* c = Contact(&b, {0, 10, 0}, kUp, {0, 100, 0});
    c->restitution = 0.5f;
    // Without friction the body's impulse is the normal part alone.
    c->staticFriction = c->kineticFriction = 0;
    SolveBodyContacts(&b);
    // A = invMass (the arm is along the normal), b = 150: x = 300.
    EXPECT_FLOAT_EQ(gSolverX.v[0], 300.0f);
    ExpectVector(b.impulse, {0, -300, 0});
    ExpectVector(b.angImpulse, {0, 0, 0});
    EXPECT_EQ(b.impactFlag, 1);
    // 300 x invMass 0.5: the strength is a change of speed, not an impulse.
    EXPECT_FLOAT_EQ(b.impactStrength, 150.0f);
    EXPECT_EQ(b.impactPlane.ny, -1.0f);
    EXPECT_EQ(b.impactPlane.d, c->plane.d);
}

TEST_F(ContactSolver, ABoxOnTheFloorCancelsGravity)
{
    RIGID_BODY b;
    MakeBody(&b, 1);
    // One step of gravity at mass 1, queued as the force fields would leave it: 17.6 downward.
    b.impulse = {0, 2200 * kDt, 0};
    for (float x : {-10.0f, 10.0f})
        for (float z : {-10.0f, 10.0f}) Contact(&b, {x, 10, z}, kUp, {});
    SolveBodyContacts(&b);
    ExpectVector(b.impulse, {0, 0, 0}, 1e-3f);
    ExpectVector(b.angImpulse, {0, 0, 0}, 1e-3f);
    // 17.6 / 4 = 4.4 at each corner. The four rows are not independent, as a vertical push and two
    // turning axes give only three, so other splits would cancel gravity too; the even one is
    // expected.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(gSolverX.v[i], 2200 * kDt / 4, 1e-3f);
}

// Fills the solver globals by hand, without any body or contacts. The determinant is 11, so x =
// ((3 x 1 - 1 x 2) / 11, (4 x 2 - 1 x 1) / 11).
TEST_F(ContactSolver, ConjugateGradientsAndTheirResidual)
{
    // [[4, 1], [1, 3]] x = (1, 2): x = (1/11, 7/11).
    gSolverMatrix.rows = gSolverMatrix.cols = 2;
    gSolverMatrix.a[0][0] = 4;
    gSolverMatrix.a[0][1] = gSolverMatrix.a[1][0] = 1;
    gSolverMatrix.a[1][1] = 3;
    gSolverB = {{1, 2}, 2};
    float residual = 99;
    int32_t iterations = 0;
    SolveConjugateGradient(4, &gSolverX, &residual, &iterations, 0.001f);
    EXPECT_NEAR(gSolverX.v[0], 1.0f / 11, 1e-5f);
    EXPECT_NEAR(gSolverX.v[1], 7.0f / 11, 1e-5f);
    // Conjugate gradients need at most as many steps as there are unknowns, two here, so the limit
    // of 4 is not reached.
    EXPECT_EQ(iterations, 2);
    EXPECT_LE(residual, 0.0f);

    // Cut at one iteration: the residual is that of the check before it.
    SolveConjugateGradient(1, &gSolverX, &residual, &iterations, 0.001f);
    EXPECT_EQ(iterations, 1);
    // The reported residual is the norm less the tolerance, so 0 or below means solved. Its value
    // here, |b| = sqrt(1 + 4), shows that the solve starts from x = 0 even though gSolverX still
    // holds the solution from above.
    EXPECT_NEAR(residual, std::sqrt(5.0f) - 0.001f, 1e-5f);

    // A multiply of mismatched sizes leaves its output alone.
    gSolverP.count = 3;
    SOLVER_VECTOR out{{7, 7}, 2};
    SolverMultiply(&out);
    EXPECT_EQ(out.v[0], 7.0f);
}

TEST_F(ContactSolver, ASolveThatDoesNotConvergeAppliesNothing)
{
    // Two contacts on a body that nothing can push: A = 0, the residual stays
    // at |b| > 1.
    RIGID_BODY b;
    MakeBody(&b, 0);
    b.invInertia = {};
    const VECTOR3 at{0, 0, 0};
    // Placing the body again carries the cleared inertia over to the world inverse inertia that
    // the solver uses.
    SetBodyPosition(&b, &at, &gIdentityMatrix);
    b.impulse = {1, 2, 3};
    // It takes two contacts to reach the iteration, since a single one is solved directly. Each
    // wants 100, so |b| is about 141.
    Contact(&b, {0, 10, 0}, kUp, {0, 100, 0});
    Contact(&b, {0, 10, 100}, kUp, {0, 100, 0});
    SolveBodyContacts(&b);
    ExpectVector(b.impulse, {1, 2, 3});
    EXPECT_EQ(b.impactFlag, 0);
}

// The direct solution for one contact divides by the diagonal, which is 0 in both cases: the arm
// (0, 10, 0) lies along the normal, so even a body that can turn adds nothing to it. The result
// must be no impulse, not infinity or NaN.
TEST_F(ContactSolver, AZeroDiagonalAppliesNoImpulse)
{
    struct Case {
        const char* name;
        float invMass;
        bool spins;   // inertia left, arm along the normal
    } cases[] = {{"no inverse mass nor inertia", 0, false}, {"only turning, arm along the normal", 0, true}};
    for (const Case& c : cases) {
        gCollisionStats = {};
        RIGID_BODY b;
        MakeBody(&b, 1);
        b.invMass = c.invMass;
        // Clears the world inverse inertia itself, because the body is not placed again after
        // this.
        if (!c.spins) b.invInertiaWorld = {};
        Contact(&b, {0, 10, 0}, kUp, {30, 100, 0});
        SolveBodyContacts(&b);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Finite(b.impulse));
        EXPECT_TRUE(Finite(b.angImpulse));
        ExpectVector(b.impulse, {0, 0, 0});
        EXPECT_TRUE(std::isfinite(b.impactStrength));
    }
}

// --- Impulses and friction --------------------------------------------------------------------

TEST_F(ContactSolver, AnImpulseAwayFromTheNormalPassesWithoutFriction)
{
    RIGID_BODY b;
    MakeBody(&b, 1);
    b.grip = 1;
    BODY_CONTACT* c = Contact(&b, {0, 10, 0}, kUp, {500, 0, 0});
    // With grip 1 and a slide of 500 friction would be large, so an unchanged J shows that the
    // check on n . J comes first.
    VECTOR3 J{0, 5, 0};   // n . J = -5
    ApplyContactImpulse(&b, &J, c);
    ExpectVector(J, {0, 5, 0});
}

TEST_F(ContactSolver, FrictionCapAndCone)
{
    // jn = 10, slide 50 along x: f = 10 grip 0.96, the friction opposes the slide.
    struct Case {
        const char* name;
        float frictionCap, staticFriction, kineticFriction;
        float friction;   // x of the friction impulse
    } cases[] = {
        {"free", 2000, 1, 1, -4.8f},            // u = 4.8, cap 8, cone 10
        {"capped", 1000, 1, 1, -4.0f},          // cap 4
        {"inside the static cone", 2000, 0.5f, 0.3f, -4.8f},   // u < 5: sticks
        {"cone", 2000, 0.4f, 0.3f, -3.0f},      // u > 4: scaled to jn kinetic = 3
        {"cap then cone", 1000, 0.4f, 0.3f, -2.5f},   // 4 x 3 / 4.8: the cone measures the uncapped u
    };
    for (const Case& c : cases) {
        gCollisionStats = {};
        RIGID_BODY b;
        MakeBody(&b, 1);
        // Friction before its limits is 10 x 0.01 x 0.96 = 0.096 per unit of slide, so a slide of
        // 50 gives u = 4.8.
        b.grip = 0.01f;
        b.frictionCap = c.frictionCap;
        // The 20 into the floor must not count as slide; only the 50 along it does.
        BODY_CONTACT* contact = Contact(&b, {0, 10, 0}, kUp, {50, 20, 0});
        contact->staticFriction = c.staticFriction;
        contact->kineticFriction = c.kineticFriction;
        VECTOR3 J{0, -10, 0};
        // J goes in as the normal impulse and comes back with the friction added, which is why its
        // x is compared.
        ApplyContactImpulse(&b, &J, contact);
        SCOPED_TRACE(c.name);
        ExpectVector(J, {c.friction, -10, 0});
    }
}

TEST_F(ContactSolver, NearVerticalWallsTurnNothingInModesTwoAndThree)
{
    // Keeps the steep normal at unit length beside its y of -0.3: about 0.954.
    const float side = std::sqrt(1.0f - 0.3f * 0.3f);
    struct Case {
        const char* name;
        VECTOR3 normal;
        bool turnsInLaterModes;
    } cases[] = {
        {"wall", {1, 0, 0}, false},
        {"steep, n.y = -0.3", {side, -0.3f, 0}, false},
        {"floor", {0, -1, 0}, true},
    };
    for (int mode = 0; mode < 4; ++mode) {
        for (const Case& c : cases) {
            gCollisionStats = {};
            gSession.physicsMode = mode;
            RIGID_BODY b;
            MakeBody(&b, 1);
            // Approaching along the normal, off-centre so that the push turns.
            Contact(&b, c.normal * -10 + VECTOR3{0, 0, 8}, c.normal, c.normal * -500);
            SolveBodyContacts(&b);
            SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
            // From mode 2 on, the two steep faces lose only the turning part. The push itself must
            // remain in every mode, which the last check makes sure of.
            const bool turns = mode < 2 || c.turnsInLaterModes;
            EXPECT_EQ(VectorLength(b.angImpulse) > 1.0f, turns);
            EXPECT_GT(VectorLength(b.impulse), 1.0f);
        }
    }
}

TEST_F(ContactSolver, MaterialEightRecordsNoImpact)
{
    RIGID_BODY b;
    MakeBody(&b, 2);
    // Far above the 100 of this hit, so the 0 below shows that the old value is dropped and not
    // just left unbeaten.
    b.impactStrength = 1000;
    Contact(&b, {0, 10, 0}, kUp, {0, 100, 0})->material = &gSurfaceMaterials[8];
    SolveBodyContacts(&b);
    EXPECT_EQ(b.impactStrength, 0.0f);

    // On another material the strongest contact is kept.
    gCollisionStats = {};
    RIGID_BODY c;
    MakeBody(&c, 2);
    c.impactStrength = 10;
    Contact(&c, {0, 10, 0}, kUp, {0, 100, 0})->material = &gSurfaceMaterials[3];
    SolveBodyContacts(&c);
    EXPECT_FLOAT_EQ(c.impactStrength, 100.0f / 0.5f * 0.5f);   // |x| invMass, x = 100 / 0.5
}

// --- Sparks and dust ---------------------------------------------------------------------------

TEST_F(ContactSolver, TheEleventhSparkOfASolveIsNotMade)
{
    RIGID_BODY b;
    SparkingBody(&b);
    SolveBodyContacts(&b);
    ASSERT_EQ(gSparkCalls.size(), 10u);
    EXPECT_EQ(gContactSparks, 10);
    const SparkCall& s = gSparkCalls[0];
    EXPECT_EQ(s.type, 0);
    ExpectVector(s.position, {0, 10, 0});
    // 300 x 0.5. The spark velocity is the same half, turned against the slide, without the 100
    // that goes into the floor.
    EXPECT_FLOAT_EQ(s.spread, 150.0f);   // slide speed x 0.5
    ExpectVector(s.velocity, {-150, 0, 0});
    EXPECT_EQ(b.surfaceMaterial, 3);
    EXPECT_EQ(b.surfaceTime, 0.0f);

    // The count starts again with every solve.
    SolveBodyContacts(&b);
    EXPECT_EQ(gSparkCalls.size(), 20u);
}

TEST_F(ContactSolver, SparksDrawFromThePresentationStreamOnly)
{
    RIGID_BODY b;
    SparkingBody(&b);
    // Effects must leave this stream alone, or the number of sparks would change later gameplay
    // draws.
    const uint32_t gameplay = ks::gGameplayRandom.state;
    // A copy advanced by hand: equal states at the end show that the solve drew exactly ten
    // numbers and none for the eleventh contact.
    ks::RandomStream expected = ks::gPresentationRandom;
    for (int i = 0; i < 10; ++i) expected.Next();   // one chance per spark made
    SolveBodyContacts(&b);
    ASSERT_EQ(gSparkCalls.size(), 10u);
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay);
    EXPECT_EQ(ks::gPresentationRandom.state, expected.state);
}

TEST_F(ContactSolver, NoSparksWithoutSurfaceTrackingOrSpeed)
{
    struct Case {
        const char* name;
        int32_t trackSurface;
        VECTOR3 pointVel;
    } cases[] = {{"surface not tracked", 0, {300, 100, 0}}, {"slide of 100", 1, {100, 100, 0}}};
    for (const Case& c : cases) {
        RIGID_BODY b;
        SparkingBody(&b);
        // Has to follow SparkingBody, which turns tracking on.
        b.trackSurface = c.trackSurface;
        for (BODY_CONTACT* k = b.contacts; k; k = k->next) k->pointVel = c.pointVel;
        const uint32_t presentation = ks::gPresentationRandom.state;
        SolveBodyContacts(&b);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(gSparkCalls.empty());
        // The chance is not even drawn: tracking and speed are checked before the stream is
        // touched.
        EXPECT_EQ(ks::gPresentationRandom.state, presentation);
        EXPECT_EQ(b.surfaceMaterial, -1);
    }
}

TEST_F(ContactSolver, DustRisesFromDustyMaterials)
{
    RIGID_BODY b;
    MakeBody(&b, 1);
    b.grip = 0.05f;
    gSurfaceMaterials[4].flags = MATERIAL_DUSTY;
    gSurfaceMaterials[4].dustType = 2;
    gDustTypes[2] = {17, 0.5f, 0.4f, -1, 0, 0};
    gRenderOptions.sparkDensity = 4.0f;   // chance 0.5 x 4: always
    BODY_CONTACT* c = Contact(&b, {0, 10, 0}, kUp, {80, 20, 0});
    c->material = &gSurfaceMaterials[4];
    VECTOR3 J{0, -100, 0};   // u = 100 x 0.05 x 0.96 x 80 = 384 > 15
    const uint32_t gameplay = ks::gGameplayRandom.state;
    // Dust is judged by the friction before the cap. The default frictionCap of 2000 allows only 8
    // at this mass, which would not pass 15.
    ApplyContactImpulse(&b, &J, c);
    ASSERT_EQ(gSparkCalls.size(), 1u);
    EXPECT_EQ(gSparkCalls[0].type, 17);
    EXPECT_FLOAT_EQ(gSparkCalls[0].spread, 80 * 0.4f * 0.5f);
    ExpectVector(gSparkCalls[0].velocity, {-80, -8, 0});
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay);

    // Too little friction for dust.
    gSparkCalls.clear();
    // u = 100 x 0.0001 x 0.96 x 80 = 0.768, below 15.
    b.grip = 0.0001f;
    // The first call added friction to J, so it is set again.
    J = {0, -100, 0};
    ApplyContactImpulse(&b, &J, c);
    EXPECT_TRUE(gSparkCalls.empty());
}

// --- Post-collision handlers ----------------------------------------------------------------------

TEST_F(ContactSolver, AwakeBodiesFeelTheFieldsAndForgetTheirSurface)
{
    const VECTOR3 origin{0, 0, 0};
    const float everywhere[6] = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    const float half[3] = {1e6f, 1e6f, 1e6f};
    gGravityField = AddForceField(0, &origin, &gIdentityMatrix, everywhere, half, gGravityDir, 2200, 0, 0);
    AddForceField(3, &origin, &gIdentityMatrix, everywhere, half, {1, 0, 0}, 100, 0, 1);

    WORLD_OBJECT* o = Object(2);
    o->body.surfaceMaterial = 5;
    // Old enough to be forgotten in this update. The 0.01 used further down is not: it only ages
    // by one step, to 0.018.
    o->body.surfaceTime = 0.06f;
    UpdateBodyPhysics(o);
    ExpectVector(o->body.impulse, {0, 2200 * 2 * kDt, 0});
    EXPECT_EQ(o->body.surfaceMaterial, -1);
    EXPECT_EQ(o->body.surfaceTime, 0.0f);

    // At level 3 the second field reaches the object as well. It adds 100 x 0.008 = 0.8 whatever
    // the mass, while gravity is scaled by it: 2200 x 2 x 0.008 = 35.2.
    o->fieldLevel = 3;
    // The fields add to the queued impulse, so it is emptied to see this update alone.
    o->body.impulse = {};
    o->body.surfaceMaterial = 5;
    o->body.surfaceTime = 0.01f;
    UpdateBodyPhysics(o);
    ExpectVector(o->body.impulse, {100 * kDt, 2200 * 2 * kDt, 0});
    EXPECT_EQ(o->body.surfaceMaterial, 5);
    EXPECT_FLOAT_EQ(o->body.surfaceTime, 0.01f + kDt);
}

TEST_F(ContactSolver, AwakeBodiesSolveAndCountTheirContacts)
{
    WORLD_OBJECT* o = Object(1);
    WORLD_OBJECT* p = Object(1);
    Contact(&o->body, {0, 10, 0}, kUp, {0, 50, 0});
    Contact(&o->body, {0, 10, 1}, kUp, {0, 50, 0}, -1.0f);   // a duplicate
    Contact(&o->body, {40, 0, 0}, {-1, 0, 0}, {20, 0, 0}, 0, &p->body);
    UpdateBodyPhysics(o);
    EXPECT_EQ(o->body.contactCount, 2);
    // The two floor contacts count as one, so counting must come after pruning.
    EXPECT_EQ(o->body.worldContacts, 1);
    EXPECT_EQ(o->body.bodyContacts, 1);
    EXPECT_LT(o->body.impulse.y, 0.0f);   // pushed up off the floor
    EXPECT_LT(o->body.impulse.x, 0.0f);   // and away from the other body
    EXPECT_EQ(o->body.impactFlag, 1);
}

TEST_F(ContactSolver, SleeperTouchedOnlyByTheWorldSleepsOn)
{
    WORLD_OBJECT* o = Sleeper();
    UpdateRestingBody(o);   // no contacts at all
    // Both contacts approach at 10 and would give an upward impulse if they were solved. The zero
    // impulse below shows that a sleeper leaves them alone and only counts them.
    Contact(&o->body, {0, 10, 0}, kUp, {0, 10, 0});
    Contact(&o->body, {0, 10, 100}, kUp, {0, 10, 0});
    UpdateRestingBody(o);
    EXPECT_EQ(o->onPostCollision, &UpdateRestingBody);
    EXPECT_EQ(o->onMove, nullptr);
    EXPECT_EQ(o->body.worldCollide, 0);
    EXPECT_EQ(o->body.worldContacts, 2);
    ExpectVector(o->body.impulse, {0, 0, 0});
    EXPECT_EQ(o->body.impactFlag, 0);
}

// Contact with another body, even a separating one, is enough to wake a sleeper. Waking restores
// the saved handlers, clears the rest time and stale impulse, and pushes once.
TEST_F(ContactSolver, SleeperTouchedByABodyWakesWithOnePush)
{
    WORLD_OBJECT* o = Sleeper();
    WORLD_OBJECT* other = Object(1);
    o->body.impulse = {5, 5, 5};   // stale: cleared on waking
    // Touching but separating: the solve adds nothing.
    Contact(&o->body, {10, 0, 0}, {-1, 0, 0}, {-20, 0, 0}, 0.5f, &other->body);
    UpdateRestingBody(o);
    EXPECT_EQ(o->onPostCollision, &UpdateBodyPhysics);
    EXPECT_EQ(o->onMove, &MovePhysicsObject);
    EXPECT_EQ(o->body.worldCollide, 1);
    EXPECT_EQ(o->body.restTime, 0.0f);
    EXPECT_EQ(o->body.impactFlag, 1);
    // 300 x 0.008 x mass 2 = 4.8 along row 2 of the body's matrix.
    ExpectVector(o->body.impulse, MatrixRow(o->body.matrix, 2) * (300 * kDt * 2));

    // The next step runs the restored handler: no second push.
    o->body.impulse = {};
    o->onPostCollision(o);
    ExpectVector(o->body.impulse, {0, 0, 0});
}

TEST_F(ContactSolver, CarBodiesDampAsInTheAirWhileNoWheelTouches)
{
    PLAYER_SLOT slot{};
    WORLD_OBJECT* o = Object(1.5f);
    // Object and slot are linked both ways, as owner and as the car's body, before the car handler
    // runs.
    o->owner = &slot;
    slot.car.body = o;
    o->body.angDampingBase = 0.2f;
    o->body.angDampingAir = 0.5f;
    Contact(&o->body, {0, 10, 0}, kUp, {0, 40, 0});
    UpdateCarBody(o);
    // Base 0.2 x air factor 0.5. The body's own floor contact does not count as a wheel on the
    // ground.
    EXPECT_FLOAT_EQ(o->body.angDamping, 0.1f);
    EXPECT_LT(o->body.impulse.y, 0.0f);   // the body's own contacts are solved
    EXPECT_EQ(o->body.worldContacts, 1);
}

} // namespace
