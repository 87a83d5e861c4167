// Wheels, suspension and tyres on a car of the car set-up, with contacts built
// by hand: the wheel update, the contact pool and filter, the tyre force of
// one contact, the sums on the body, skid marks and trails, the tilt assist,
// and which random streams the wheel effects draw from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "level/custom_animations.h"
#include "objects/world_object.h"
#include "physics/body_contacts.h"
#include "physics/car_test_world.h"
#include "physics/car_setup.h"
#include "physics/contact_solver.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/skid_marks.h"
#include "physics/surface_tables.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace {

// Many expected values below carry kDt * 120, which is 0.96 for this step.
constexpr float kDt = 0.008f;
const VECTOR3 kUp{0, -1, 0};   // a floor's normal: +y points down

void ExpectMatrix(const MATRIX3& a, const MATRIX3& b, float tolerance = 1e-6f)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "[" << i << "][" << j << "]";
}

using cartest::AlwaysSpark;
using cartest::CountSparks;
using cartest::ExpectVector;
using cartest::gSparkCalls;
using cartest::RecordSpark;

// Fills just the flags and the plane, in the form normal . p + d = 0. The fixture's floor has
// normal (0, -1, 0) and d = 25, so it lies at y = 25.
COLL_POLY FloorPoly(VECTOR3 normal, float d, uint32_t flags = 0)
{
    COLL_POLY p{};
    p.flags = flags;
    p.plane = {{normal.x, normal.y, normal.z}, d};
    return p;
}

// Gives each test a computer-driven car and the means to play the collision step by hand. Touch
// takes a contact from the pool and links it to the car; Force, Step or a direct call then runs
// one stage of the wheel code on it; NewStep drops the contacts before the next round.
class Wheels : public cartest::CarWorld {
protected:
    // The skid ring, effect hooks, render options, tables and random streams are globals, so a
    // value left by an earlier test would shift the results. The world has to be set up before
    // CreatePlayer puts a car into it.
    void SetUp() override
    {
        SetUpCarWorld(PHYSICS_MODE_SIMULATION, false);
        gSlickRegionCount = 0;
        gZeroTyreForce = 0;
        gSkidMarks.next = gSkidMarks.count = 0;
        gSparkCalls.clear();
        // The hooks replace the chance and the creation of sparks, so tests count calls in
        // gSparkCalls and do not depend on luck.
        gContactEffects = {AlwaysSpark, RecordSpark};
        gRenderOptions.skidMarks = 1;
        gRenderOptions.sparkDensity = 1.0f;
        ks::gGameplayRandom.Seed(1234);
        ks::gPresentationRandom.Seed(99);

        const VECTOR3 at{0, 0, 0};
        slot_ = CreatePlayer(PLAYER_CPU, 2, 0, &at, &gIdentityMatrix);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with car_
        // still null.
        ASSERT_NE(slot_, nullptr);
        car_ = &slot_->car;
        Body().dVel = Body().dAngVel = {0, 0, 0};
    }

    RIGID_BODY& Body() { return car_->body->body; }
    WHEEL& Wheel(int i) { return car_->wheels[i]; }
    VECTOR3 Y() { return MatrixRow(Body().matrix, 1); }

    // A contact of wheel i on the wheel's sphere where the normal meets it.
    WHEEL_CONTACT* Touch(int i, VECTOR3 normal, VECTOR3 pointVel, float depth = 0.0f, const COLL_POLY* poly = nullptr,
                         const SURFACE_MATERIAL* material = nullptr)
    {
        // An exhausted pool gives null, and nothing is linked then; the pool test relies on this.
        WHEEL_CONTACT* c = TakeWheelContact();
        if (!c) return nullptr;
        *c = WHEEL_CONTACT{};
        const WHEEL& w = Wheel(i);
        c->car = car_;
        c->wheel = i;
        // The normal points from the surface to the wheel, so the point lies one radius against
        // it. On the floor, with normal (0, -1, 0) and radius 15, that is 15 below the centre, as
        // +y points down.
        c->worldPoint = w.centre - normal * w.radius;
        c->pointRel = c->worldPoint - Body().pos;
        c->pointVel = pointVel;
        c->normal = normal;
        // Puts the plane through the contact point, so normal . point + planeD = 0.
        c->planeD = -DotProduct(normal, c->worldPoint);
        c->depth = depth;
        // Without a material both factors are 1, and the contact has the wheel's own values:
        // static friction 1.9 and kinetic friction 1.7 for wheel 0.
        const float grip = material ? material->grip : 1.0f, roughness = material ? material->roughness : 1.0f;
        c->grip = w.grip * grip;
        c->staticFriction = w.staticFriction * roughness;
        c->kineticFriction = w.kineticFriction * roughness;
        c->material = material;
        c->poly = poly;
        // Linking puts the contact at the head of the list, so List() returns the newest first.
        LinkWheelContact(car_, c);
        return c;
    }
    // vn and nY as ApplyWheelContactForces sets them, then the force.
    VECTOR3 Force(WHEEL_CONTACT* c)
    {
        // A negative vn means the wheel moves into the surface. nY is -1 for an upright car on a
        // flat floor.
        c->vn = DotProduct(c->normal, c->pointVel);
        c->nY = DotProduct(c->normal, Y());
        // Filled with -1 so that a path which leaves the output unwritten fails the tests that
        // expect zeros.
        VECTOR3 out{-1, -1, -1};
        ComputeWheelContactForce(car_, c, &out);
        return out;
    }
    // A new step: no contacts, the wheels' contact bits cleared.
    void NewStep()
    {
        // This also takes the pool back to its first entry, so contact pointers kept from an
        // earlier step will be reused by the next Touch.
        gCollisionStats = {};
        car_->contactList = nullptr;
        car_->contactCount = 0;
        // Keeps the three set-up bits and drops the rest, among them the floor, spin, clip and
        // push-out bits. Travel, spin speed and timers stay as they were, so a test that needs
        // other values has to set them itself.
        for (WHEEL& w : car_->wheels) w.flags &= WHEEL_PRESENT | WHEEL_STEERED | WHEEL_POWERED;
    }
    std::vector<WHEEL_CONTACT*> List()
    {
        std::vector<WHEEL_CONTACT*> out;
        for (WHEEL_CONTACT* c = car_->contactList; c; c = c->next) out.push_back(c);
        return out;
    }
    // Wheel 0 compressed by 3 on the floor, standing still: the spring's
    // support alone gives a normal impulse of 450 x 3 x dt = 10.8.
    WHEEL_CONTACT* SpringLoadedOnFloor(int i = 0, VECTOR3 pointVel = {0, 0, 0})
    {
        // Travel is added along the body's y axis, which points down, so -3 has the wheel pushed
        // up toward the body.
        Wheel(i).suspPos = -3.0f;
        return Touch(i, kUp, pointVel);
    }


    // One step of wheel 0 touching the floor at `point`, moving at `vel`.
    void Step(VECTOR3 point, VECTOR3 vel, float sideSpeed, uint32_t bits, VECTOR3 normal = kUp,
              const COLL_POLY* poly = nullptr, const SURFACE_MATERIAL* material = &gSurfaceMaterials[0])
    {
        NewStep();
        // The force stage does not run here, so the bits, the side speed and vn that it would
        // leave on the wheel and the contact are set by hand.
        Wheel(0).flags |= WHEEL_ON_FLOOR | bits;
        WHEEL_CONTACT* c = Touch(0, normal, vel, 0.0f, poly ? poly : &floor_, material);
        // Replaces the point under the wheel that Touch worked out, so the trail runs exactly
        // where the test says while the car itself stays put.
        c->worldPoint = point;
        c->sideSpeed = sideSpeed;
        c->vn = DotProduct(normal, vel);
        UpdateWheelSurfaceEffects(car_);
    }
    // Sliding steps 10 units apart along z.
    void Slide(int from, int to, float sideSpeed = 600)
    {
        // Both ends are included: Slide(0, 120) makes 13 steps and Slide(130, 130) one. The
        // default side speed of 600 is well above the 450 that a mark needs.
        for (int z = from; z <= to; z += 10) Step({0, 25, float(z)}, {0, 0, 300}, sideSpeed, WHEEL_FORCE_CLIPPED);
    }

    PLAYER_SLOT* slot_ = nullptr;
    CAR* car_ = nullptr;
    // Contacts keep a pointer to this polygon, so it has to live as long as the fixture.
    COLL_POLY floor_ = FloorPoly(kUp, 25.0f);
};

// --- The wheel update -------------------------------------------------------------------

TEST_F(Wheels, EngineSpinsUpAPoweredWheelOnlyInTheAirOrWhileItSpins)
{
    struct Case { const char* what; int wheel; uint32_t bits; float ratioSign; float expectedSign; };
    const Case cases[] = {
        {"powered, in the air", 2, 0, 1, 1},
        {"powered, on the floor", 2, WHEEL_ON_FLOOR, 1, 0},
        {"powered, on its side", 2, WHEEL_ON_SIDE, 1, 0},
        {"powered, spinning on the floor", 2, WHEEL_ON_FLOOR | WHEEL_SPINS, 1, 1},
        {"powered, spinning in the air", 2, WHEEL_SPINS, 1, 1},
        {"negative engine ratio", 3, 0, -1, -1},
        {"unpowered, in the air", 0, 0, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        WHEEL& w = Wheel(k.wheel);
        // The wheel is reset for each case, since a spin left by the case before would add to the
        // expected one.
        ResetWheel(car_, k.wheel);
        w.flags = (w.flags & (WHEEL_PRESENT | WHEEL_STEERED | WHEEL_POWERED)) | k.bits;
        w.engineRatio = k.ratioSign * std::fabs(w.engineRatio);
        car_->engine = 1.0f;
        UpdateWheel(car_, k.wheel, kDt);
        // Torque times inverse inertia gives the gain of one step, and the axle friction then
        // takes its share of it. For a friction of 0.02 that share is 0.96 x 0.02 = 0.0192.
        const float spinUp = w.invSpinInertia * w.driveTorque * kDt * (1.0f - kDt * 120.0f * w.axleFriction);
        EXPECT_NEAR(w.spinVel, k.expectedSign * spinUp, 1e-3f);
        EXPECT_EQ(w.spinTorque, 0.0f);   // gathered for one step only
    }
}

TEST_F(Wheels, SpringOnlyPullsTowardRestAndHalfAsHardInContact)
{
    // Wheel 0 of mass 0.15, spring 450 / 12; the body at rest.
    struct Case { const char* what; float pos, vel; uint32_t bits; float expectedVel; };
    // Stiffness x travel x step / mass. In contact the wheel gets half of it, 24.
    const float pull = 450.0f * 2.0f * kDt / 0.15f;   // 48
    const Case cases[] = {
        {"extended, still", 2, 0, 0, -pull},
        {"compressed, still", -2, 0, 0, pull},
        {"extended, still, touching", 2, 0, WHEEL_ON_FLOOR, -pull * 0.5f},
        // Travel 2 - 0.8 = 1.2; -450 x 1.2 + 12 x 100 > 0 would push outward: no force.
        {"extended, returning fast", 2, -100, 0, -100},
        {"at rest, moving", 0, 10, 0, 10 - 12.0f * 10 * kDt / 0.15f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        WHEEL& w = Wheel(0);
        ResetWheel(car_, 0);
        w.flags = WHEEL_PRESENT | WHEEL_STEERED | k.bits;
        w.suspPos = k.pos;
        w.suspVel = k.vel;
        // The travel moves on before the spring acts: -0.08 + 10 x 0.008 = 0. That leaves the
        // damper alone, which takes 12 x 10 x 0.008 / 0.15 = 6.4 and leaves a speed of 3.6.
        if (k.pos == 0) w.suspPos = -k.vel * kDt;   // so that the travel is 0 when the spring acts
        UpdateWheel(car_, 0, kDt);
        EXPECT_NEAR(w.suspVel, k.expectedVel, 1e-3f);
    }
}

TEST_F(Wheels, TravelStopsAtMaxPos)
{
    for (float vel : {5000.0f, -5000.0f}) {
        ResetWheel(car_, 0);
        // One step at this speed would move the wheel by 40, far beyond the limit of 7.5. The
        // result has to be the limit itself, hence the exact comparison.
        Wheel(0).suspVel = vel;
        UpdateWheel(car_, 0, kDt);
        EXPECT_EQ(Wheel(0).suspPos, vel > 0 ? 7.5f : -7.5f);
    }
}

TEST_F(Wheels, EvenWheelsSteerAndOddWheelsCopyThem)
{
    MATRIX3 turned;
    AxisAngleMatrix(&turned, 0.6f, 0.0f, 0.8f, 0.4f);
    const VECTOR3 at{100, -20, 30};
    SetBodyPosition(&Body(), &at, &turned);
    // Resetting after the body has been placed puts the wheels at the new pose, so the centre
    // stored in `before` is a fair start for the swept box.
    for (int i = 0; i < 4; ++i) ResetWheel(car_, i);
    car_->steer = 0.5f;
    // The odd wheels get no spin angle here, so the equal visual matrices further down can come
    // just from copying.
    Wheel(0).spinAngle = Wheel(2).spinAngle = 1.0f;
    Wheel(0).suspPos = 3.0f;
    const VECTOR3 before = Wheel(0).centre;
    // The order counts: an odd wheel takes over the matrices of the even wheel before it, which
    // has to be up to date by then.
    for (int i = 0; i < 4; ++i) UpdateWheel(car_, i, kDt);

    // Half steering on a factor of -0.45 gives -0.225 radians.
    const float angle = 0.5f * -0.45f;
    EXPECT_FLOAT_EQ(Wheel(0).steerAngle, angle);
    MATRIX3 ry, rx, expected, visual;
    AxisAngleMatrix(&ry, 0, 1, 0, angle);
    // The steering turns the wheel in the body's own frame and the spin then turns it about the
    // steered axle. Swapping the operands would turn it about world axes instead.
    MultiplyMatrix(&ry, &turned, &expected);
    ExpectMatrix(Wheel(0).matrix, expected);
    AxisAngleMatrix(&rx, 1, 0, 0, 1.0f);
    MultiplyMatrix(&rx, &expected, &visual);
    ExpectMatrix(Wheel(0).visualMatrix, visual);
    EXPECT_EQ(std::memcmp(&Wheel(1).matrix, &Wheel(0).matrix, sizeof(MATRIX3)), 0);
    EXPECT_EQ(std::memcmp(&Wheel(1).visualMatrix, &Wheel(0).visualMatrix, sizeof(MATRIX3)), 0);

    // The rear wheels do not steer.
    EXPECT_EQ(Wheel(2).steerAngle, 0.0f);
    // No tolerance: a wheel that does not steer takes the body's matrix as it is.
    ExpectMatrix(Wheel(2).matrix, turned, 0.0f);
    MultiplyMatrix(&rx, &turned, &visual);
    ExpectMatrix(Wheel(2).visualMatrix, visual);
    EXPECT_EQ(std::memcmp(&Wheel(3).visualMatrix, &Wheel(2).visualMatrix, sizeof(MATRIX3)), 0);

    // The pose: rest position plus the travel along the body's y axis, and
    // the box swept since the last step.
    const WHEEL& w = Wheel(0);
    ExpectVector(w.prevCentre, before, 0.0f);
    ExpectVector(w.centre, TransformPoint(turned, at, car_->wheelRest[0] + VECTOR3{0, 3, 0}));
    ExpectVector(w.anchorPos, TransformPoint(turned, at, car_->wheelAnchor[0] + VECTOR3{0, 3, 0}));
    // The box spans the old and the new centre and is widened by the radius of 15, so it also
    // covers the path between two steps.
    EXPECT_FLOAT_EQ(w.box.xmin, std::fmin(before.x, w.centre.x) - 15.0f);
    EXPECT_FLOAT_EQ(w.box.ymax, std::fmax(before.y, w.centre.y) + 15.0f);
    EXPECT_FLOAT_EQ(w.box.zmin, std::fmin(before.z, w.centre.z) - 15.0f);
}

TEST_F(Wheels, SpinAngleWrapsIntoOneTurnInOneStep)
{
    // A loop of whole turns would never end on the largest of these.
    for (float spin : {100.0f, -100.0f, 1e5f, -1e5f, 3e30f, -3e30f}) {
        SCOPED_TRACE(spin);
        ResetWheel(car_, 0);
        Wheel(0).spinVel = spin;
        UpdateWheel(car_, 0, kDt);
        EXPECT_GE(Wheel(0).spinAngle, 0.0f);
        EXPECT_LE(Wheel(0).spinAngle, kRevolution);
    }
    ResetWheel(car_, 0);
    Wheel(0).spinAngle = 6.0f;
    // Dividing by 1 - 0.0192 = 0.9808 makes up for the friction taken in the same step. The angle
    // then grows by 100 x 0.008 = 0.8, and 6.8 less one turn leaves about 0.517.
    Wheel(0).spinVel = 100.0f / (1.0f - kDt * 120.0f * 0.02f);   // 100 after the axle friction
    UpdateWheel(car_, 0, kDt);
    EXPECT_NEAR(Wheel(0).spinAngle, 6.0f + 0.8f - kRevolution, 1e-5f);
    // An infinite spin still ends the step.
    Wheel(0).spinVel = std::numeric_limits<float>::infinity();
    // No angle is checked for an infinite spin; the call just has to return.
    UpdateWheel(car_, 0, kDt);
}

// --- The pool -------------------------------------------------------------------------------

TEST_F(Wheels, PoolHandsOutFiveHundredContactsInOrder)
{
    WHEEL_CONTACT* first = Touch(0, kUp, {});
    WHEEL_CONTACT* second = Touch(1, kUp, {});
    EXPECT_EQ(first, &gWheelContacts[0]);
    EXPECT_EQ(second, &gWheelContacts[1]);
    EXPECT_EQ(car_->contactList, second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->prev, second);
    EXPECT_EQ(car_->contactCount, 2);
    EXPECT_EQ(gCollisionStats.nextWheelContact, 2);

    // Moves the pool on to its last free entry without making the contacts before it.
    gCollisionStats.nextWheelContact = WHEEL_CONTACT_POOL_SIZE - 1;
    // Taking alone uses up nothing: the same entry is still there for the Touch that follows, and
    // linking it is what moves the pool on. The car then has three contacts, which is why dropping
    // one leaves two.
    EXPECT_NE(TakeWheelContact(), nullptr);
    Touch(2, kUp, {});
    EXPECT_EQ(TakeWheelContact(), nullptr);
    EXPECT_EQ(Touch(2, kUp, {}), nullptr);

    DropWheelContact(car_, second);
    EXPECT_EQ(car_->contactCount, 2);
    EXPECT_EQ(car_->droppedContacts, 1);
    EXPECT_EQ(List().size(), 2u);
}

// --- The filter ----------------------------------------------------------------------------

TEST_F(Wheels, DuplicatesOfOneWheelKeepTheDeeperWithItsPolygonPlane)
{
    // The polygon's normal differs from the (0.1, -0.99, 0) given to both contacts, so the test
    // can see whether the survivor took the polygon's plane.
    const COLL_POLY tilted = FloorPoly({0.6f, -0.8f, 0}, 12.0f);
    struct Case {
        const char* what;
        int wheelA, wheelB;
        bool polyA, polyB;
        float heightB;               // worldPoint.y of B minus that of A
        float depthA, depthB;
        int kept;                    // 0 both, 1 A, 2 B
    };
    // Two contacts merge if they share the wheel, both have a polygon and their heights are close:
    // 2 apart merges, 3 apart does not. At equal depths B goes, since it was linked last and so
    // stands first in the list.
    const Case cases[] = {
        {"A deeper", 0, 0, true, true, 2, -4, -1, 1},
        {"B deeper", 0, 0, true, true, 2, -1, -4, 2},
        {"equal depths: the earlier in the list goes", 0, 0, true, true, 0, -2, -2, 1},
        {"other wheel", 0, 1, true, true, 0, -4, -1, 0},
        {"one without polygon", 0, 0, true, false, 0, -4, -1, 0},
        {"3 apart in height", 0, 0, true, true, 3, -4, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NewStep();
        car_->droppedContacts = 0;
        // An awake body would also have these depths pushed out, which would change the travel and
        // mix a second effect into the test.
        Body().asleep = 1;   // no push-out
        WHEEL_CONTACT* a = Touch(k.wheelA, {0.1f, -0.99f, 0}, {}, k.depthA, k.polyA ? &tilted : nullptr);
        WHEEL_CONTACT* b = Touch(k.wheelB, {0.1f, -0.99f, 0}, {}, k.depthB, k.polyB ? &tilted : nullptr);
        // Moved after Touch, because both contacts start from the centre of their wheel. The
        // relative point gets the same shift, so the two stay in agreement.
        b->worldPoint.y = a->worldPoint.y + k.heightB;
        b->pointRel.y = a->pointRel.y + k.heightB;
        FilterWheelContacts(car_);   // b is first in the list
        const std::vector<WHEEL_CONTACT*> list = List();
        if (k.kept == 0) {
            EXPECT_EQ(list.size(), 2u);
            EXPECT_EQ(car_->droppedContacts, 0);
            ExpectVector(a->normal, {0.1f, -0.99f, 0}, 0.0f);
            continue;
        }
        WHEEL_CONTACT* kept = k.kept == 1 ? a : b;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0], kept);
        EXPECT_EQ(car_->contactCount, 1);
        EXPECT_EQ(car_->droppedContacts, 1);
        ExpectVector(kept->normal, {0.6f, -0.8f, 0}, 0.0f);
        EXPECT_EQ(kept->planeD, 12.0f);
    }
}

TEST_F(Wheels, SlickRegionsMarkTheWheelsInsideThem)
{
    WHEEL_CONTACT* c = Touch(0, kUp, {});
    const VECTOR3 p = c->worldPoint;
    struct Case { const char* what; SLICK_REGION region; bool inside; };
    // The third and fourth numbers are the radius and its square, then comes the height range. A
    // point 20 away counts as inside; one 15 off in both x and z is about 21.2 away and does not.
    const Case cases[] = {
        {"centred", {p.x, p.z, 20, 400, p.y - 5, p.y + 5}, true},
        {"on the rim", {p.x + 20, p.z, 20, 400, p.y - 5, p.y + 5}, true},
        {"below", {p.x, p.z, 20, 400, p.y + 1, p.y + 5}, false},
        {"in the square, out of the circle", {p.x + 15, p.z + 15, 20, 400, p.y - 5, p.y + 5}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Wheel(0).flags &= ~WHEEL_ON_SLICK;
        // The first region never matches, so the filter has to go on to the second.
        gSlickRegions[0] = {1e6f, 1e6f, 1, 1, -1e6f, 1e6f};   // elsewhere
        gSlickRegions[1] = k.region;
        gSlickRegionCount = 2;
        FilterWheelContacts(car_);
        EXPECT_EQ((Wheel(0).flags & WHEEL_ON_SLICK) != 0, k.inside);
        EXPECT_EQ(Wheel(1).flags & WHEEL_ON_SLICK, 0u);
    }
}

TEST_F(Wheels, FrictionComesBackOverTwoAndAHalfSecondsOffASlick)
{
    struct Case { float timer, share; };
    // Below 2.5 the share follows (t + 0.2) / 5.4: 0.2 / 5.4 = 0.037, 1.45 / 5.4 = 0.2685 and 2.69
    // / 5.4 = 0.498. At 2.5 it jumps from about one half to full friction.
    const Case cases[] = {{0.0f, 0.037037f}, {1.25f, 0.268519f}, {2.49f, 0.498148f}, {2.5f, 1.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.timer);
        NewStep();
        Wheel(0).surfaceTimer = k.timer;
        WHEEL_CONTACT* c = Touch(0, kUp, {});
        FilterWheelContacts(car_);
        EXPECT_NEAR(c->staticFriction, 1.9f * k.share, 1e-5f);
        EXPECT_NEAR(c->kineticFriction, 1.7f * k.share, 1e-5f);
    }
}

TEST_F(Wheels, PushOutSplitsBetweenTravelAndBodyCorrection)
{
    // Serves to mark a contact as one with a polygon. With no duplicate to merge, the contact
    // keeps the normal given in the push.
    const COLL_POLY tilted = FloorPoly({0.6f, -0.8f, 0}, 0.0f);
    struct Push { VECTOR3 normal; float depth; bool poly; };
    struct Case {
        const char* what;
        Push pushes[2];
        int count;
        float travel;
        VECTOR3 correction;
        bool pushedOut;
    };
    // The travel takes what lies along the body's y axis, up to 7.5: of a push of 10 the body gets
    // the remaining 2.5. On the slope a push of 5 is (3, -4, 0), so the travel gets -4 and the
    // body 3 on x. Without a polygon half the depth counts: 12 gives 6, which beats 5. When the
    // pushes oppose each other, the polygon's -2 stands.
    const Case cases[] = {
        {"into the travel", {{kUp, -5, true}}, 1, -5, {0, 0, 0}, false},
        {"beyond the travel", {{kUp, -10, true}}, 1, -7.5f, {0, -2.5f, 0}, false},
        {"across the suspension", {{{0.6f, -0.8f, 0}, -5, true}}, 1, -4, {3, 0, 0}, false},
        {"a body pushes half", {{kUp, -10, false}}, 1, -5, {0, 0, 0}, true},
        {"the stronger of two pushes one way", {{kUp, -5, true}, {kUp, -12, false}}, 2, -6, {0, 0, 0}, true},
        {"pushes both ways: the polygon's", {{kUp, -2, true}, {{0, 1, 0}, -6, false}}, 2, -2, {0, 0, 0}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NewStep();
        Wheel(0).suspPos = 0.0f;
        Body().posCorrection = {0, 0, 0};
        for (int i = 0; i < k.count; ++i) {
            const Push& p = k.pushes[i];
            Touch(0, p.normal, {}, p.depth, p.poly ? &tilted : nullptr);
        }
        FilterWheelContacts(car_);
        EXPECT_FLOAT_EQ(Wheel(0).suspPos, k.travel);
        ExpectVector(Body().posCorrection, k.correction, 1e-5f);
        EXPECT_EQ((Wheel(0).flags & WHEEL_PUSHED_OUT) != 0, k.pushedOut);
        EXPECT_EQ(Wheel(1).suspPos, 0.0f);
    }

    // An asleep body is not pushed.
    NewStep();
    Wheel(0).suspPos = 0.0f;
    Body().asleep = 1;
    Touch(0, kUp, {}, -5, &tilted);
    FilterWheelContacts(car_);
    EXPECT_EQ(Wheel(0).suspPos, 0.0f);
}

// --- The tyre force of one contact ------------------------------------------------------------

TEST_F(Wheels, ContactBitsAndGripScaleFollowHowTheWheelTouches)
{
    // A clipped slide shows the grip scale: the cone cuts the tyre force to
    // gripScale x kinetic friction x o. The axle brakes hard (spin 1e5);
    // a wheel rolling on its side slides along its short direction instead.
    struct Case {
        const char* what;
        VECTOR3 axle;
        VECTOR3 normal;
        VECTOR3 pointVel;
        float travel;
        uint32_t bits;
        float gripScale;             // below 0: nothing to clip
    };
    // The axle against the normal tells the cases apart: a dot product of 0 is upright, while 0.8
    // and 1 count as on its side. The steep face has a scale of 0.1 + 0.25 x 0.6 = 0.25, so it
    // grips a quarter as well as the floor.
    const Case cases[] = {
        {"upright on a floor", {1, 0, 0}, kUp, {0, 100, 0}, 0, WHEEL_ON_FLOOR | WHEEL_FORCE_CLIPPED, 1.0f},
        {"upright on a wall", {1, 0, 0}, {0, 0, -1}, {0, 0, 100}, 0, WHEEL_ON_STEEP | WHEEL_FORCE_CLIPPED, 1.0f},
        {"on its side on a floor", {0, -1, 0}, kUp, {0, 0, 1000}, -3,
         WHEEL_ON_FLOOR | WHEEL_ON_SIDE | WHEEL_FORCE_CLIPPED, 1.0f},
        {"side against a wall", {1, 0, 0}, {1, 0, 0}, {-100, 0, 0}, 0, WHEEL_ON_STEEP | WHEEL_ON_SIDE, -1.0f},
        {"side against a steep face", {1, 0, 0}, {0.8f, 0, 0.6f}, {-80, 0, -60}, 0,
         WHEEL_ON_STEEP | WHEEL_ON_SIDE | WHEEL_FORCE_CLIPPED, 0.1f + 0.25f * 0.6f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NewStep();
        WHEEL& w = Wheel(0);
        // Row 0 of a wheel's matrix is its axle.
        SetMatrixRow(w.matrix, 0, k.axle);
        w.spinVel = 1e5f;
        // The wheel lying on the floor moves along z and does not approach it, so its normal
        // impulse has to come from the spring, compressed by 3. Without that impulse there would
        // be no cone to measure.
        w.suspPos = k.travel;
        WHEEL_CONTACT* c = Touch(0, k.normal, k.pointVel);
        const VECTOR3 out = Force(c);
        EXPECT_EQ(w.flags & (WHEEL_CONTACT_BITS | WHEEL_FORCE_CLIPPED), k.bits);
        if (k.gripScale < 0) continue;
        // o is the part of the force along the normal. What is left is the tyre force, and
        // dividing it by kinetic friction x o gives the grip scale.
        const float o = DotProduct(out, k.normal);
        ASSERT_GT(o, 0.0f);
        EXPECT_NEAR(VectorLength(out - k.normal * o) / (c->kineticFriction * o), k.gripScale, 1e-4f);
    }
}

TEST_F(Wheels, NearTheSuspensionAxisOnlyTheSpringCarries)
{
    // Normal along the body's y axis: no impulse for the approach speed of
    // 200; the spring pushes back only while the travel leans toward the
    // contact (here: extended).
    struct Case { const char* what; VECTOR3 normal; float travel; float expectedMin, expectedMax; };
    const float spring = 450.0f * 3.0f * kDt;   // 10.8
    // The limit lies between a y share of 0.85, where the approach speed gives an impulse, and
    // 0.9165, where it does not. The sign matters too: nY is +1 here, while on the floor it is -1
    // and the approach speed counts. The 1e9 merely stands for no upper limit.
    const Case cases[] = {
        {"along y, leaning into it", {0, 1, 0}, 3, spring - 1e-4f, spring + 1e-4f},
        {"along y, leaning away", {0, 1, 0}, -3, 0, 0},
        {"within the cone", {0.4f, 0.916515f, 0}, -3, 0, 0},
        {"outside the cone: an impulse", {0.527f, 0.85f, 0}, -3, 1.0f, 1e9f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NewStep();
        Wheel(0).suspPos = k.travel;
        Wheel(0).suspVel = 0.0f;
        WHEEL_CONTACT* c = Touch(0, k.normal, k.normal * -200.0f);
        const VECTOR3 out = Force(c);
        const float o = DotProduct(out, k.normal);
        EXPECT_GE(o, k.expectedMin);
        EXPECT_LE(o, k.expectedMax);
    }

    // On the floor: an extended suspension neither carries nor pulls.
    float normal[2];
    for (int extended = 0; extended < 2; ++extended) {
        NewStep();
        // At travel 0 the spring gives nothing, so the first round is the impulse of the approach
        // speed alone. The second has to match it exactly at an extension of 3.
        Wheel(0).suspPos = extended ? 3.0f : 0.0f;
        normal[extended] = DotProduct(Force(Touch(0, kUp, {0, 100, 0})), kUp);
    }
    EXPECT_GT(normal[0], 1.0f);
    EXPECT_EQ(normal[1], normal[0]);
}

TEST_F(Wheels, ReleasedThrottleBrakesWithTheRollingSpeed)
{
    // Wheel 0 (not powered) on the floor, held by its spring: forward is +z.
    struct Case { const char* what; float engine, spin, forward; };
    // The brake grows with the spin: 100 x 0.02 x 0.96 = 1.92, and 3.84 at 200. A throttle of
    // 0.005 still counts as released. These forces stay below 1.7 x 10.8 = 18.36, so the grip does
    // not cut them.
    const Case cases[] = {
        {"off the throttle", 0.0f, 100, -100 * 0.02f * kDt * 120},
        {"off the throttle, twice as fast", 0.0f, 200, -200 * 0.02f * kDt * 120},
        {"barely on the throttle", 0.005f, 100, -100 * 0.02f * kDt * 120},
        {"throttle against the spin", -0.5f, 100, -100 * 0.02f * kDt * 120},
        {"throttle with the spin", 0.5f, 100, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NewStep();
        car_->engine = k.engine;
        Wheel(0).spinVel = k.spin;
        const VECTOR3 out = Force(SpringLoadedOnFloor());
        EXPECT_NEAR(out.z, k.forward, 1e-5f);
        EXPECT_NEAR(out.y, -450.0f * 3.0f * kDt, 1e-4f);
        EXPECT_EQ(Wheel(0).flags & WHEEL_FORCE_CLIPPED, 0u);
    }
}

TEST_F(Wheels, ASpinningWheelIsNotPulledBackToTheRollingSpeed)
{
    for (bool spinning : {false, true}) {
        SCOPED_TRACE(spinning);
        NewStep();
        Wheel(0).spinVel = 0.0f;
        if (spinning) Wheel(0).flags |= WHEEL_SPINS;
        Force(SpringLoadedOnFloor(0, {0, 0, 150}));
        // Rolling at 150 with radius 15 asks for a spin of 10. One step covers 0.96 x 0.25 = 0.24
        // of the gap, so a wheel at rest reaches 2.4. With WHEEL_SPINS set it stays at 0.
        const float rolling = 150.0f / 15.0f * kDt * 120.0f * 0.25f;
        EXPECT_FLOAT_EQ(Wheel(0).spinVel, spinning ? 0.0f : rolling);
    }
}

TEST_F(Wheels, DriveNeedsAPositiveTopSpeed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float topSpeed, spin, forward; };
    // Full drive is 21000 x 0.008 = 168 per step, or 11.2 at the radius of 15. At spin 100 the
    // wheel runs at 1500, half the top speed, and gets half of it, 5.6; at 200 nothing is left.
    // The drive needs a top speed above 0: zero would be a division by zero, and a check for `<=
    // 0` would let NaN pass.
    const Case cases[] = {
        {3000, 0, 21000 * kDt / 15.0f},
        {3000, 100, (168 - 168 * (15 * 100 / 3000.0f)) / 15.0f},
        {3000, 200, 0},             // at top speed
        {0, 0, 0},
        {-50, 0, 0},
        {nan, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.topSpeed);
        NewStep();
        car_->engine = 1.0f;
        car_->topSpeed = k.topSpeed;
        Wheel(2).spinVel = k.spin;
        const VECTOR3 out = Force(SpringLoadedOnFloor(2));
        EXPECT_NEAR(out.z, k.forward, 1e-4f);
        EXPECT_EQ(Wheel(2).flags & WHEEL_SPINS, 0u);
    }
}

TEST_F(Wheels, ADriveBeyondTheGripSpinsTheWheel)
{
    // o = 10.8: the grip holds 10.8 x 1.9 x 15 = 307.8 of drive per step.
    NewStep();
    car_->engine = 1.0f;
    // Dividing by kDt cancels the step, so the drive is 307 per step, just inside the 307.8 that
    // the static friction holds. The 309 below is just beyond it.
    Wheel(2).engineRatio = 307.0f / kDt;
    Force(SpringLoadedOnFloor(2));
    EXPECT_EQ(Wheel(2).flags & WHEEL_SPINS, 0u);
    NewStep();
    Wheel(2).engineRatio = 309.0f / kDt;
    Force(SpringLoadedOnFloor(2));
    EXPECT_NE(Wheel(2).flags & WHEEL_SPINS, 0u);
}

TEST_F(Wheels, CapAndConeClipTheTyreForce)
{
    struct Case { const char* what; float spin, cap; float length; bool clipped; };
    const float o = 450.0f * 3.0f * kDt;
    // The cap allows 2 x kDt x cap x 4: 0.064 for a cap of 1 and 140.8 for 2200. The cone allows
    // 1.7 x 10.8 = 18.36. A spin of 1e4 asks for 192, beyond both limits in the last case, and the
    // smaller one, the cone, sets the length.
    const Case cases[] = {
        {"within both", 100, 2200, 100 * 0.02f * kDt * 120, false},
        {"beyond the cap", 100, 1, 2 * kDt * 1 * 4, true},
        {"beyond the cone", 1e4f, 1e6f, 1.7f * o, true},
        {"beyond both: the cone's length", 1e4f, 2200, 1.7f * o, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NewStep();
        Body().frictionCap = k.cap;
        Wheel(0).spinVel = k.spin;
        const VECTOR3 out = Force(SpringLoadedOnFloor());
        EXPECT_NEAR(std::fabs(out.z), k.length, 1e-4f);
        EXPECT_EQ((Wheel(0).flags & WHEEL_FORCE_CLIPPED) != 0, k.clipped);
    }
}

// The two spins bracket the limit: a component of 0.00384 becomes exactly 0, while 0.00576 is
// kept.
TEST_F(Wheels, TinyComponentsBecomeZero)
{
    Wheel(0).spinVel = 0.2f;   // brakes by 0.2 x 0.0192 = 0.00384
    const VECTOR3 out = Force(SpringLoadedOnFloor());
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_NEAR(out.y, -10.8f, 1e-4f);
    NewStep();
    Wheel(0).spinVel = 0.3f;   // 0.00576
    EXPECT_NEAR(Force(SpringLoadedOnFloor()).z, -0.00576f, 1e-6f);
}

TEST_F(Wheels, APullingContactGivesNothing)
{
    // Moving away from the floor with no spring support.
    const VECTOR3 out = Force(Touch(0, kUp, {0, -50, 30}));
    // vn is +50 here, so the wheel is leaving the surface, and neither normal nor tyre force may
    // hold it back. It still counts as touching the floor.
    ExpectVector(out, {0, 0, 0}, 0.0f);
    EXPECT_NE(Wheel(0).flags & WHEEL_ON_FLOOR, 0u);
}

TEST_F(Wheels, SideSlidingIsDampedWithTheSpringSupport)
{
    // Sliding along the axle at 50: D = 50 x 10.8 x grip x 0.96 x -0.35.
    WHEEL_CONTACT* c = SpringLoadedOnFloor(0, {50, 0, 0});
    const VECTOR3 out = Force(c);
    EXPECT_FLOAT_EQ(c->sideSpeed, 50.0f);
    // This gives about -2.9. The minus sign sets the force against the slide, and the 10.8 makes
    // it grow with the load on the wheel.
    EXPECT_NEAR(out.x, 50 * 10.8f * 0.016f * kDt * 120 * -0.35f, 1e-4f);
}

TEST_F(Wheels, ACarLeftAloneOnAMovingPlatformIsHeld)
{
    WORLD_OBJECT* platform = AllocObject();
    gAnimatedObjects.push_back(platform);
    struct Case { const char* what; bool animated; float engine; VECTOR3 vel; bool held; };
    // Holding takes back half of the sliding speed: (12, 0, 16) gives -6 and -8. Each of the other
    // rows changes one condition: the throttle, the speed, or whether the object is in
    // gAnimatedObjects.
    const Case cases[] = {
        {"held", true, 0, {12, 0, 16}, true},
        {"driving", true, 0.5f, {12, 0, 16}, false},
        {"sliding fast", true, 0, {120, 0, 16}, false},
        {"not a platform", false, 0, {12, 0, 16}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NewStep();
        car_->engine = k.engine;
        Wheel(0).spinVel = 0.0f;
        WHEEL_CONTACT* c = SpringLoadedOnFloor(0, k.vel);
        // The plain object differs from the platform just in not being listed, so a contact with
        // an object is not enough to be held.
        c->other = k.animated ? platform : AllocObject();
        const VECTOR3 out = Force(c);
        if (k.held) ExpectVector(out, {-6, -10.8f, -8}, 1e-4f);
        else EXPECT_GT(std::fabs(out.x + 6.0f) + std::fabs(out.z + 8.0f), 0.1f);
    }
}

TEST_F(Wheels, ImpactsAndZeroForcesAreRecorded)
{
    WHEEL_CONTACT* c = SpringLoadedOnFloor();
    c->material = &gSurfaceMaterials[0];
    Force(c);
    // Half of the 10.8 impulse is recorded, 5.4, together with the plane of the contact.
    EXPECT_FLOAT_EQ(Body().impactStrength, 10.8f * 0.5f);
    EXPECT_FLOAT_EQ(Body().impactPlane.ny, -1.0f);
    EXPECT_FLOAT_EQ(Body().impactPlane.d, c->planeD);
    EXPECT_EQ(gZeroTyreForce, 1);   // standing still: no tyre force at all

    NewStep();
    // The flag stays set once a force was zero, so it is cleared by hand before the second half.
    gZeroTyreForce = 0;
    c = SpringLoadedOnFloor(0, {40, 0, 0});
    c->material = &gSurfaceMaterials[8];
    Force(c);
    // NewStep does not touch the impact strength, so it still held 5.4 from the first half. The 0
    // shows that the second contact wrote it anew.
    EXPECT_EQ(Body().impactStrength, 0.0f);
    EXPECT_EQ(gZeroTyreForce, 0);
}

// --- The sums on the body ---------------------------------------------------------------------

TEST_F(Wheels, ContactForcesOfAllWheelsGoToTheBody)
{
    // Four wheels sinking into the floor at 50.
    for (int i = 0; i < 4; ++i) Touch(i, kUp, {0, 50, 0}, -1.0f, &floor_, &gSurfaceMaterials[0]);
    ApplyWheelContactForces(car_);
    EXPECT_LT(Body().impulse.y, 0.0f);
    // The four contacts lie evenly around the body, so their turning effects about x and z cancel.
    EXPECT_NEAR(Body().angImpulse.x, 0.0f, 1e-3f);
    EXPECT_NEAR(Body().angImpulse.z, 0.0f, 1e-3f);
    for (int i = 0; i < 4; ++i) {
        // The wheel is pushed up at the 50 it was sinking with, and gravity gives back 2200 x
        // 0.008 = 17.6, which leaves -32.4.
        EXPECT_FLOAT_EQ(Wheel(i).suspVel, -50.0f + 2200.0f * kDt);   // -nY vn + gravity dt y.y
        EXPECT_NE(Wheel(i).flags & WHEEL_ON_FLOOR, 0u);
    }
    for (const WHEEL_CONTACT* c : List()) {
        EXPECT_FLOAT_EQ(c->vn, -50.0f);
        EXPECT_FLOAT_EQ(c->nY, -1.0f);
    }
}

TEST_F(Wheels, NearVerticalFacesTurnNothingInConsoleModes)
{
    struct Case { int32_t mode; VECTOR3 normal; bool turns; };
    // In the two console-like modes a vertical face pushes the body without turning it. The last
    // row has the same mode but a normal with 0.6 along y, which is enough to turn the car again.
    const Case cases[] = {
        {PHYSICS_MODE_SIMULATION, {-1, 0, 0}, true},
        {PHYSICS_MODE_ARCADE, {-1, 0, 0}, true},
        {PHYSICS_MODE_CONSOLE, {-1, 0, 0}, false},
        {PHYSICS_MODE_RIREZA, {-1, 0, 0}, false},
        {PHYSICS_MODE_RIREZA, {-0.8f, -0.6f, 0}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        NewStep();
        gSession.physicsMode = k.mode;
        // Cleared for each case, since the sums would otherwise still hold the turn from the mode
        // before.
        Body().impulse = Body().angImpulse = {0, 0, 0};
        Touch(1, k.normal, k.normal * -100.0f);
        ApplyWheelContactForces(car_);
        EXPECT_GT(VectorLength(Body().impulse), 1.0f);
        EXPECT_EQ(VectorLength(Body().angImpulse) > 1.0f, k.turns);
    }
}

TEST_F(Wheels, TheCarBodyHandlerRunsTheWheelsBeforeTheBody)
{
    Body().angDampingBase = 0.2f;
    Body().angDampingAir = 0.5f;
    for (int i = 0; i < 4; ++i) Touch(i, kUp, {0, 50, 0}, -1.0f, &floor_, &gSurfaceMaterials[0]);
    // A stale count. Getting 4 and not 11 shows that the handler starts the count again before it
    // adds this step's wheels.
    car_->groundContacts = 7;
    UpdateCarBody(car_->body);
    EXPECT_EQ(car_->groundContacts, 4);
    EXPECT_LT(Body().impulse.y, 0.0f);
    EXPECT_FLOAT_EQ(Body().angDamping, 0.2f);
    EXPECT_FLOAT_EQ(Wheel(0).suspPos, -1.0f);   // pushed out along the travel

    NewStep();
    UpdateCarBody(car_->body);
    EXPECT_EQ(car_->groundContacts, 0);
    // With no wheel touching, the base is scaled by the air factor: 0.2 x 0.5 = 0.1. On the ground
    // the base of 0.2 is used alone.
    EXPECT_FLOAT_EQ(Body().angDamping, 0.1f);
}

// --- Skid marks -------------------------------------------------------------------------------

SKID_POINT SkidPoint(VECTOR3 point, VECTOR3 dir, float halfWidth)
{
    SKID_POINT p{};
    p.point = point;
    p.dir = dir;
    p.normal = kUp;
    p.halfWidth = halfWidth;
    return p;
}

TEST_F(Wheels, AddSkidMarkLaysAQuadFromStartToEnd)
{
    const SKID_POINT a = SkidPoint({0, 25, 0}, {0, 0, 1}, 5);
    const SKID_POINT b = SkidPoint({0, 25, 20}, {0, 0, 1}, 3);
    // Starts at the ring's last slot, so `next` has to wrap to 0. The count tells how many marks
    // are live and goes to 1 whichever slot was used.
    gSkidMarks.next = SKID_MARK_COUNT - 1;
    SKID_MARK* m = AddSkidMark(&a, &b, 0x123456);
    EXPECT_EQ(m, &gSkidMarks.marks[SKID_MARK_COUNT - 1]);
    EXPECT_EQ(gSkidMarks.next, 0);
    EXPECT_EQ(gSkidMarks.count, 1);
    // Across the direction: dir x normal = (1, 0, 0).
    ExpectVector(m->corner[0], {5, 25, 0}, 0.0f);
    ExpectVector(m->corner[1], {-5, 25, 0}, 0.0f);
    ExpectVector(m->corner[2], {-3, 25, 20}, 0.0f);
    ExpectVector(m->corner[3], {3, 25, 20}, 0.0f);
    // The mean of corners 0 and 2: x is (5 - 3) / 2 = 1. The mean of the four corners would give
    // 0.
    ExpectVector(m->centre, {1, 25, 10}, 0.0f);
    for (uint32_t c : m->colour) EXPECT_EQ(c, 0x123456u);
    EXPECT_EQ(m->object, nullptr);
}

TEST_F(Wheels, TheOldestMarksFadeBeyondSevenThousandNineHundred)
{
    struct Case { int32_t count, next; int firstFaded, faded; };
    // Once the mark is added, those beyond 7900 fade, the oldest first. In the third row slot 30
    // is the newest of 7951, so the oldest is 31 - 7951 + 8000 = 80, and 51 fade. In the last row
    // the 100 slots run from 7951 to the end and on to slot 50.
    const Case cases[] = {
        {7899, 7899, 0, 0},          // 7900 live: none fades
        {7900, 7900, 0, 1},          // the 7901st fades the oldest, slot 0
        {7950, 30, 80, 51},         // from 31 - 7951, wrapped
        {8000, 123, 124, 100},       // full: the 100 oldest after the new mark
        {8000, 7950, 7951, 100},     // full, the oldest run across the ring's end
    };
    const SKID_POINT a = SkidPoint({0, 0, 0}, {0, 0, 1}, 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.count);
        for (SKID_MARK& m : gSkidMarks.marks)
            for (uint32_t& c : m.colour) c = 0xFF800302;
        gSkidMarks.count = k.count;
        gSkidMarks.next = k.next;
        // The new mark has the same colour as the others, so it does not count as faded in the
        // loop below.
        AddSkidMark(&a, &a, 0xFF800302);
        int faded = 0;
        for (int s = 0; s < SKID_MARK_COUNT; ++s) {
            const uint32_t c = gSkidMarks.marks[s].colour[3];
            if (c == 0xFF800302) continue;
            EXPECT_EQ(c, 0x007E0100u) << "slot " << s;   // 2 darker per channel, 0 at most; alpha 0
            ++faded;
        }
        EXPECT_EQ(faded, k.faded);
        if (k.faded) {
            EXPECT_NE(gSkidMarks.marks[k.firstFaded % SKID_MARK_COUNT].colour[0], 0xFF800302u);
            // Checks both ends of the faded run, then the slots just after and just before it. The
            // modulo is needed where the run crosses the end of the ring.
            EXPECT_NE(gSkidMarks.marks[(k.firstFaded + k.faded - 1) % SKID_MARK_COUNT].colour[0], 0xFF800302u);
            EXPECT_EQ(gSkidMarks.marks[(k.firstFaded + k.faded) % SKID_MARK_COUNT].colour[0], 0xFF800302u);
            EXPECT_EQ(gSkidMarks.marks[(k.firstFaded + SKID_MARK_COUNT - 1) % SKID_MARK_COUNT].colour[0],
                      0xFF800302u);
        }
    }
}

// Each corner fades on its own: every channel 2 darker, down to 0, alpha 0.
TEST_F(Wheels, AFadedMarkLosesTwoPerChannelAtEachCorner)
{
    const uint32_t before[4] = {0xFFFFFFFFu, 0x00010203u, 0x80000000u, 0x7F02FE01u};
    // Channels stop at 0 and do not borrow from their neighbour: 0x00010203 becomes 0x00000001,
    // and in 0x7F02FE01 the FE becomes FC while 02 and 01 become 0.
    const uint32_t after[4] = {0x00FDFDFDu, 0x00000001u, 0x00000000u, 0x0000FC00u};
    for (SKID_MARK& m : gSkidMarks.marks)
        for (int c = 0; c < 4; ++c) m.colour[c] = before[c];
    gSkidMarks.count = SKID_MARK_COUNT;
    gSkidMarks.next = 0;
    const SKID_POINT a = SkidPoint({0, 0, 0}, {0, 0, 1}, 1);
    AddSkidMark(&a, &a, 0x123456u);
    // The new mark takes slot 0 of the full ring, so the 100 oldest are slots 1 to 100. Slot 101
    // has to keep its colours.
    for (int slot = 1; slot <= 100; ++slot)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(gSkidMarks.marks[slot].colour[c], after[c]) << slot << " " << c;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(gSkidMarks.marks[101].colour[c], before[c]);
}

TEST_F(Wheels, MarksNeedASideSpeedOf450ExceptJustOffASlick)
{
    const uint32_t tarmac = gSurfaceMaterials[0].skidColour;
    struct Case { float timer, sideSpeed; bool marks; uint32_t colour; };
    // At 2.5 the wheel has its friction back, and side speeds from 450 to 509 mark in colour 0,
    // from 510 in the surface's colour. Below 2.5 the wheel marks in 0xFFFFFF, even without side
    // speed.
    const Case cases[] = {
        {2.5f, 449, false, 0},
        {2.5f, 450, true, 0},
        {2.5f, 509, true, 0},
        {2.5f, 510, true, tarmac},
        {2.4f, 10, true, 0xFFFFFF},
        {0.0f, 0, true, 0xFFFFFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sideSpeed);
        gSkidMarks.count = gSkidMarks.next = 0;
        ResetWheel(car_, 0);
        // The counters were just set back, so a pointer to the mark of the case before would have
        // the trail stretch a mark that no longer counts.
        Wheel(0).skidMark = nullptr;
        Wheel(0).surfaceTimer = k.timer;
        // Two steps are needed: the first starts the trail, the second lays the quad between the
        // two points.
        Slide(0, 10, k.sideSpeed);
        EXPECT_EQ(gSkidMarks.count, k.marks ? 1 : 0);
        if (!k.marks) continue;
        ASSERT_EQ(Wheel(0).skidMark, &gSkidMarks.marks[0]);
        EXPECT_EQ(gSkidMarks.marks[0].colour[0], k.colour);
        ExpectVector(gSkidMarks.marks[0].corner[0], {5, 25, 0}, 1e-5f);
        ExpectVector(gSkidMarks.marks[0].corner[3], {5, 25, 10}, 1e-5f);
    }
}

TEST_F(Wheels, ATrailStretchesUntil128Units)
{
    Slide(0, 120);
    EXPECT_EQ(gSkidMarks.count, 1);
    EXPECT_FLOAT_EQ(gSkidMarks.marks[0].corner[2].z, 120.0f);
    EXPECT_FLOAT_EQ(gSkidMarks.marks[0].centre.z, 60.0f);
    // At 130 the mark is longer than 128 and ends. The trail goes on from this point, so the next
    // mark starts at z = 130 and leaves no gap.
    Slide(130, 130);   // stretched once more, then the trail restarts here
    EXPECT_EQ(gSkidMarks.count, 1);
    EXPECT_EQ(Wheel(0).skidMark, nullptr);
    Slide(140, 140);
    EXPECT_EQ(gSkidMarks.count, 2);
    EXPECT_FLOAT_EQ(gSkidMarks.marks[1].corner[0].z, 130.0f);
}

TEST_F(Wheels, ATurnOrASlopeStartsANewMark)
{
    Slide(0, 10);
    // atan(150 / 260) is about 30 degrees. The speed stays near 300, so the direction is the one
    // thing that changes.
    Step({0, 25, 20}, {150, 0, 260}, 600, WHEEL_FORCE_CLIPPED);   // turned by 30 degrees
    EXPECT_EQ(Wheel(0).skidMark, nullptr);
    Step({5, 25, 29}, {150, 0, 260}, 600, WHEEL_FORCE_CLIPPED);
    EXPECT_EQ(gSkidMarks.count, 2);

    gSkidMarks.count = gSkidMarks.next = 0;
    ResetWheel(car_, 0);
    // The direction of travel stays along z, so just the change of the normal can end the mark
    // here.
    const VECTOR3 ramp{0.28f, -0.96f, 0};   // banked by about 16 degrees, the same way on
    Slide(100, 110);
    Step({0, 25, 115}, {0, 0, 300}, 600, WHEEL_FORCE_CLIPPED, ramp);
    EXPECT_EQ(Wheel(0).skidMark, nullptr);
    EXPECT_FLOAT_EQ(gSkidMarks.marks[0].corner[2].z, 110.0f);   // not stretched onto the ramp
    Step({0, 24, 120}, {0, 0, 300}, 600, WHEEL_FORCE_CLIPPED, ramp);
    EXPECT_EQ(gSkidMarks.count, 2);
}

TEST_F(Wheels, AChangeOfSurfaceStartsTheTrailAgain)
{
    // The first step on concrete lays nothing and only ends the old trail;
    // the next starts the new one, the third marks.
    Slide(0, 0);
    // These steps use WHEEL_SPINS in place of the clipped force, so the test also covers marks of
    // a spinning wheel.
    const auto onConcrete = [&](float z) {
        Step({0, 25, z}, {0, 0, 300}, 600, WHEEL_SPINS, kUp, nullptr, &gSurfaceMaterials[2]);
    };
    onConcrete(10);
    EXPECT_EQ(Wheel(0).trail.active, 0);
    EXPECT_EQ(Wheel(0).trail.material, &gSurfaceMaterials[0]);
    onConcrete(20);
    EXPECT_EQ(Wheel(0).trail.material, &gSurfaceMaterials[2]);
    EXPECT_EQ(gSkidMarks.count, 0);
    onConcrete(30);
    EXPECT_EQ(gSkidMarks.count, 1);
    EXPECT_FLOAT_EQ(gSkidMarks.marks[0].corner[0].z, 20.0f);
}

TEST_F(Wheels, ShortMarksForATenthOfASecondAfterTheSlide)
{
    Slide(0, 30);
    ASSERT_EQ(gSkidMarks.count, 1);
    int marks = 1;
    for (int i = 0; i < 20; ++i) {
        // No slide or spin bit is set, though the side speed stays at 600. The marks come from the
        // time since the slide alone.
        Step({0, 25, 40.0f + 10 * i}, {0, 0, 300}, 600, 0);
        marks = gSkidMarks.count;
    }
    // 13 steps start within 0.1 s: the first stretches the mark, 12 lay new ones.
    EXPECT_EQ(marks, 13);
}

TEST_F(Wheels, NoMarksWhereTheSurfaceTakesNone)
{
    // Polygon flag 0x20 forbids marks even on a surface that takes them. The other two runs have a
    // material that takes none and no material at all; for the latter the wheel's material index
    // becomes -1.
    const COLL_POLY noSkid = FloorPoly(kUp, 25.0f, 0x20);
    for (int z = 0; z <= 20; z += 10) Step({0, 25, float(z)}, {0, 0, 300}, 600, WHEEL_SPINS, kUp, &noSkid);
    EXPECT_EQ(gSkidMarks.count, 0);
    for (int z = 0; z <= 20; z += 10)
        Step({0, 25, float(z)}, {0, 0, 300}, 600, WHEEL_SPINS, kUp, nullptr, &gSurfaceMaterials[7]);
    EXPECT_EQ(gSkidMarks.count, 0);
    EXPECT_EQ(Wheel(0).materialIndex, 7);
    for (int z = 0; z <= 20; z += 10) Step({0, 25, float(z)}, {0, 0, 300}, 600, WHEEL_SPINS, kUp, nullptr, nullptr);
    EXPECT_EQ(gSkidMarks.count, 0);
    EXPECT_EQ(Wheel(0).materialIndex, -1);
}

TEST_F(Wheels, TrailSparksOnlyForDrawnCarsWithSkidMarksOn)
{
    struct Case { int32_t seen, option; int sparks; };
    // Slide(0, 100) makes 11 steps, the first of which starts the trail. The other 10 give 10 / 4
    // = 2 sparks, rounded down. Turning off either the drawn flag or the option leaves none.
    const Case cases[] = {{1, 1, 2}, {0, 1, 0}, {1, 0, 0}};
    for (const Case& k : cases) {
        gSparkCalls.clear();
        ResetWheel(car_, 0);
        car_->seenOnce = k.seen;
        gRenderOptions.skidMarks = k.option;
        Slide(0, 100);   // 10 steps in the trail: a spark every fourth
        EXPECT_EQ(CountSparks(10), k.sparks);
    }
}

TEST_F(Wheels, GroundContactsCarryTheUprightCar)
{
    Step({0, 25, 0}, {0, 0, 10}, 0, 0);
    EXPECT_EQ(car_->groundContacts, 1);
    // Step does not clear the count, so it is put back by hand before the wall is tried.
    car_->groundContacts = 0;
    Step({0, 25, 0}, {0, 0, 10}, 0, 0, {-1, 0, 0});   // a wall
    EXPECT_EQ(car_->groundContacts, 0);
    MATRIX3 upsideDown;
    AxisAngleMatrix(&upsideDown, 0, 0, 1, 3.14159265f);
    SetBodyPosition(&Body(), &Body().pos, &upsideDown);
    // The car is turned over, so its y axis meets the ceiling's normal just as it meets the
    // floor's when upright. The contact must still not count as ground.
    Step({0, 25, 0}, {0, 0, 10}, 0, 0, {0, 1, 0});   // its wheels on a ceiling
    EXPECT_EQ(car_->groundContacts, 0);
}

// --- Tilt assist ---------------------------------------------------------------------------------

TEST_F(Wheels, TiltAssistOnlyWhenOneSideTouches)
{
    for (int mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(mask);
        NewStep();
        for (int i = 0; i < 4; ++i)
            if (mask & (1 << i)) Wheel(i).flags |= WHEEL_ON_FLOOR;
        Body().impulse = {0, 0, 0};
        Body().vel = {0, 0, 100};
        ApplyTiltAssist(car_);
        // Masks 5 and 10 are wheels 0 and 2 or wheels 1 and 3, the two sides of the car. The push
        // follows the speed: 100 x 0.5 x 0.008 x 2 = 0.8. A single wheel, a front or rear pair,
        // three wheels or four give none.
        const float push = mask == 5 || mask == 10 ? 100 * 0.5f * kDt * 2.0f : 0.0f;
        ExpectVector(Body().impulse, {0, push, 0}, 1e-6f);
    }
    // A wheel that is not there does not count.
    NewStep();
    Wheel(0).flags |= WHEEL_ON_FLOOR;
    Wheel(2).flags |= WHEEL_ON_FLOOR;
    // This wheel has the floor bit but lacks WHEEL_PRESENT. If it counted, both sides would touch
    // and there would be no push.
    Wheel(1).flags = WHEEL_ON_FLOOR | WHEEL_STEERED;
    // The last mask, 15, left the impulse at 0, so a positive y can come just from this call.
    ApplyTiltAssist(car_);
    EXPECT_GT(Body().impulse.y, 0.0f);
}

// --- Random streams -------------------------------------------------------------------------------

TEST_F(Wheels, EffectsDrawOnlyFromThePresentationStreamAndOnlyWhenSeen)
{
    // A spark-throwing dusty surface: one wheel scrapes on its side, one
    // slides sideways on the floor.
    gSurfaceMaterials[3].flags |= MATERIAL_SPARK;
    // Chances of 2 are more than certain, so the dust and smoke appear whatever the seed draws.
    gDustTypes[1].sparkChance = gDustTypes[1].smokeChance = 2.0f;
    for (int32_t seen : {0, 1}) {
        SCOPED_TRACE(seen);
        NewStep();
        gSparkCalls.clear();
        car_->seenOnce = seen;
        // A stream's state equals its seed until something is drawn, so seeding again on each pass
        // lets the checks below tell whether a draw took place.
        ks::gGameplayRandom.Seed(1234);
        ks::gPresentationRandom.Seed(99);
        Touch(0, {1, 0, 0}, {-50, 0, 300}, -1.0f, &floor_, &gSurfaceMaterials[3]);
        // The compressed spring loads wheel 2, which moves along the floor without approaching it
        // and would otherwise have no support.
        Wheel(2).suspPos = -3.0f;
        Touch(2, kUp, {300, 0, 0}, 0.0f, &floor_, &gSurfaceMaterials[3]);
        UpdateCarBody(car_->body);
        // Checked on both passes: being seen may change what is drawn on screen, but it must not
        // shift the gameplay stream and with it the race.
        EXPECT_EQ(ks::gGameplayRandom.state, 1234u);
        if (!seen) {
            EXPECT_EQ(ks::gPresentationRandom.state, 99u);
            EXPECT_TRUE(gSparkCalls.empty());
        } else {
            EXPECT_NE(ks::gPresentationRandom.state, 99u);
            EXPECT_EQ(CountSparks(0), 1);                          // the scrape
            EXPECT_EQ(CountSparks(gDustTypes[1].sparkType), 1);   // the slide's dust
            EXPECT_EQ(CountSparks(gDustTypes[1].smokeType), 1);
            EXPECT_EQ(Body().surfaceMaterial, 3);
        }
    }
}

} // namespace
