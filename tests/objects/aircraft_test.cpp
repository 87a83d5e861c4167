// The plane and the helicopter: the plane's circle, heading, bank and
// propeller; the helicopter's start, its targets in a box of any size, the
// one-frame stand at each, its speed against the distance left, rotors on
// the wall clock, its exclusion on level 4, its downdraft, and long random
// flights that never turn NaN.
#include "objects/aircraft.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/force_fields.h"
#include "animated_scenery_fixture.h"

namespace {

// Runs the aircraft one frame at a time with a chosen frame time and wall clock. Flight follows
// the frame time and the rotors follow the wall clock, so a test can hold one still while the
// other moves.
class Aircraft : public AnimatedSceneryFixture {
protected:
    // Functions named Finite declared here hide those of the base class. The using line below
    // brings them back, and the matrix check of the random legs depends on it.
    static bool Finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
    static bool Finite(const QUAT& q) {
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    }
    using AnimatedSceneryFixture::Finite;
    // The first three numbers are half sizes of the flying box in tens of units, so 100 means 1000
    // to either side. A fourth gives the seconds to wait before setting off.
    static WORLD_OBJECT* MakeHelicopter(VECTOR3 at, std::initializer_list<int32_t> box,
                                        const MATRIX3& m = gIdentityMatrix) {
        return Make(OBJECT_TYPE_HELICOPTER, at, box, m);
    }
};

// Since +y is down, -800 puts the centre above the origin.
const VECTOR3 kCentre{1000, -800, 2000};

TEST_F(Aircraft, APlaneCirclesOnceASecondFacingItsMotionEitherWay)
{
    // p0 = 16384 / 72: one turn in 72 ticks.
    for (const int32_t p0 : {228, -228}) {
        SCOPED_TRACE(p0);
        WORLD_OBJECT* o = Make(OBJECT_TYPE_PLANE, kCentre, {p0, 1000, 0});
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(gObjectModels[o->model].id, 13);
        EXPECT_EQ(gObjectModels[Data<PLANE_PROP>(o)->propModel].id, 14);
        EXPECT_EQ(o->onDraw, DrawPlane);
        EXPECT_EQ(o->body.bodyCollide, 0);
        EXPECT_EQ(o->renderFlags & OBJECT_RENDER_MIRRORED, 0u);
        ASSERT_NE(o->loopSound, nullptr);
        EXPECT_EQ(o->loopSound->soundType, PLANE_ENGINE_SOUND);

        const float dt = 1.0f / 72.0f;
        // The first frame puts the plane on its circle. Measuring from the centre instead would
        // give a false motion in the first comparison.
        Frames(o, 1, dt, false);
        VECTOR3 last = o->body.pos;
        for (int frame = 1; frame < 18; ++frame) {
            Frames(o, 1, dt, false);
            const VECTOR3 motion = o->body.pos - last;
            last = o->body.pos;
            // A step is 5 degrees of the circle, so the line between two positions is 2.5 degrees
            // off the heading. The cosine of that is 0.99905, just above the limit.
            EXPECT_GT(DotProduct(NormalizeVector(motion), MatrixRow(o->body.matrix, 2)), 0.998f) << "it faces its way";
            EXPECT_EQ(o->body.pos.y, kCentre.y);
            EXPECT_NEAR(VectorLength(o->body.pos - kCentre), 1000.0f, 0.1f);
        }
        // A quarter of a second round from +z: at -x one way, +x the other.
        EXPECT_NEAR(o->body.pos.x, kCentre.x - (p0 > 0 ? 1000.0f : -1000.0f), 20.0f);
        // With the 18 frames already run this makes 72, one full turn. Rounding 16384 / 72 up to
        // 228 overshoots by about 0.2 percent of the circle, some 12 units, which the tolerance of
        // 20 on x allows for.
        Frames(o, 54, dt, false);
        EXPECT_NEAR(o->body.pos.z, kCentre.z + 1000.0f, 1.0f) << "round once in a second";
        EXPECT_NEAR(o->body.pos.x, kCentre.x, 20.0f);
        DestroyObject(o);
    }
    // At the same point of the circle the two directions face opposite ways.
    WORLD_OBJECT* one = Make(OBJECT_TYPE_PLANE, kCentre, {228, 1000, 0});
    WORLD_OBJECT* other = Make(OBJECT_TYPE_PLANE, kCentre, {-228, 1000, 0});
    ASSERT_TRUE(one && other);
    // With no time passing, both planes stay at the starting angle, and their headings can be
    // compared at the same point.
    gFrameDt = 0.0f;
    PlaneFrame(one);
    PlaneFrame(other);
    EXPECT_TRUE(MatrixNear(other->body.matrix, Turned(one->body.matrix, TurnsRotationY(0.5f)), 1e-5f));
}

TEST_F(Aircraft, APlaneBanksByItsThirdParameterAndItsPropellerTurnsOnTheWallClock)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_PLANE, kCentre, {50, 800, 64});   // 64 / 512: an eighth of a turn
    ASSERT_NE(o, nullptr);
    gFrameDt = 0.0f;
    PlaneFrame(o);
    // An eighth of a turn is 45 degrees, so the plane's vertical axis keeps cos 45 = 0.707 of the
    // world's.
    EXPECT_NEAR(DotProduct(MatrixRow(o->body.matrix, 1), {0, 1, 0}), std::cos(kPi / 4), 1e-5f);
    EXPECT_NEAR(DotProduct(MatrixRow(o->body.matrix, 2), {-1, 0, 0}), 1.0f, 1e-5f) << "the bank keeps the heading";

    // Two turns a second of wall time, with game time standing.
    const PLANE_PROP* p = Data<PLANE_PROP>(o);
    const VECTOR3 at = o->body.pos;
    struct Step { uint32_t wallMs; float turns; };
    // The turn is the wall time modulo 500 ms. The last step, 1000375, leaves 375 and so 0.75 of a
    // turn, which shows that a large clock value still gives an exact angle.
    for (const Step s : {Step{0, 0.0f}, Step{125, 0.25f}, Step{250, 0.5f}, Step{500, 0.0f}, Step{1000375, 0.75f}}) {
        SCOPED_TRACE(s.wallMs);
        gWallTimeMs = s.wallMs;
        PlaneFrame(o);
        EXPECT_EQ(o->body.pos.x, at.x);
        EXPECT_TRUE(MatrixNear(p->propOrientation, Turned(o->body.matrix, TurnsRotationZ(s.turns)), 1e-5f));
    }
    // The propeller sits at a fixed offset in the plane's own axes, so the bank has to carry it
    // along.
    const VECTOR3 nose = TransformPoint(o->body.matrix, o->body.pos, {0, -120, 110});
    EXPECT_LT(VectorLength(p->propPos - nose), 1e-3f);
}

TEST_F(Aircraft, AHelicopterWaitsThenFliesOutAlongItsLookAndItsRotorsFollowTheWallClock)
{
    WORLD_OBJECT* o = MakeHelicopter(kCentre, {100, 20, 100, 2}, TurnsRotationY(0.25f));
    ASSERT_NE(o, nullptr);
    HELICOPTER* h = Data<HELICOPTER>(o);
    EXPECT_EQ(gObjectModels[o->model].id, 15);
    EXPECT_EQ(gObjectModels[h->mainRotorModel].id, 16);
    EXPECT_EQ(gObjectModels[h->tailRotorModel].id, 17);
    EXPECT_EQ(o->onMove, nullptr);
    // No move handler and an inverse mass of 0, which stands for an infinitely heavy body: the
    // helicopter's frame code places it and forces do not.
    EXPECT_EQ(o->body.invMass, 0.0f);
    EXPECT_EQ(o->body.bodyCollide, 0);
    EXPECT_EQ(h->state, HELICOPTER_WAITING);
    EXPECT_EQ(h->box.xmin, kCentre.x - 1000);
    // The box is shifted 100 units up from the object, so it runs from -1100 to -700 instead of
    // -1000 to -600.
    EXPECT_EQ(h->box.ymin, kCentre.y - 200 - 100);
    EXPECT_EQ(h->box.ymax, kCentre.y + 200 - 100);
    EXPECT_EQ(h->box.zmax, kCentre.z + 1000);
    // Its engine loop asks for sound 129, which the stock bank lacks: in a
    // race it flies silent; a bank that has it would play it.
    if (o->loopSound) {
        EXPECT_EQ(o->loopSound->soundType, HELICOPTER_ENGINE_SOUND);
    }

    // Kept to compare with later: a draw at this point would shift the results of everything else
    // that uses the gameplay stream.
    const uint32_t gameplay = ks::gGameplayRandom.state;
    // The wait is 2 seconds. 115 frames come to 1.92 seconds and ten more to 2.08, so the change
    // falls between the two checks.
    Frames(o, 115, 1.0f / 60.0f, false);
    EXPECT_EQ(h->state, HELICOPTER_WAITING);
    EXPECT_EQ(o->body.pos.x, kCentre.x);
    Frames(o, 10, 1.0f / 60.0f, false);
    EXPECT_EQ(h->state, HELICOPTER_FLYING);
    // Its look is -x: it makes for 600 units behind it, at the top of the box.
    EXPECT_NEAR(h->target.x, kCentre.x + 600.0f, 1e-3f);
    EXPECT_EQ(h->target.y, h->box.ymin);
    EXPECT_NEAR(VectorLength(h->direction), 1.0f, 1e-6f);
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay) << "no draw before its first target";

    // Game time stands: the body stays, the rotors turn.
    gFrameDt = 0.0f;
    const VECTOR3 at = o->body.pos;
    // The main rotor turns once in 500 ms and the tail rotor once in 400. At 600 ms they stand at
    // 0.2 and 0.5 of a turn, so a mixed-up period would show.
    for (const uint32_t wall : {100u, 225u, 600u}) {
        gWallTimeMs = wall;
        HelicopterFrame(o);
        EXPECT_EQ(o->body.pos.x, at.x);
        EXPECT_TRUE(MatrixNear(h->mainRotorOrientation,
                               Turned(o->body.matrix, TurnsRotationY(float(wall % 500) / 500.0f)), 1e-5f));
        EXPECT_TRUE(MatrixNear(h->tailRotorOrientation,
                               Turned(o->body.matrix, TurnsRotationX(float(wall % 400) / 400.0f)), 1e-5f));
    }
    EXPECT_LT(VectorLength(h->mainRotorPos - TransformPoint(o->body.matrix, o->body.pos, {0, -340, 66})), 1e-3f);
    EXPECT_LT(VectorLength(h->tailRotorPos - TransformPoint(o->body.matrix, o->body.pos, {28, -252, -200})), 1e-3f);
}

TEST_F(Aircraft, AHelicopterInASmallBoxTakesItsTenthTargetAndStillMoves)
{
    WORLD_OBJECT* o = MakeHelicopter(kCentre, {10, 10, 10});   // 200 across
    ASSERT_NE(o, nullptr);
    HELICOPTER* h = Data<HELICOPTER>(o);
    // A copy of the stream, taken before the pick, lets the test repeat the same draws without
    // disturbing the game's own.
    ks::RandomStream expected = ks::gGameplayRandom;
    PickHelicopterTarget(o);
    VECTOR3 tenth{};
    // The box is too small for a target far enough away, so nine draws are rejected and the tenth
    // is taken regardless. The limit keeps the search from running forever. The axes must be drawn
    // in the order x, y, z, or the replay gives other numbers.
    for (int draw = 0; draw < 10; ++draw) {
        tenth.x = h->box.xmin + (h->box.xmax - h->box.xmin) * expected.Unit();
        tenth.y = h->box.ymin + (h->box.ymax - h->box.ymin) * expected.Unit();
        tenth.z = h->box.zmin + (h->box.zmax - h->box.zmin) * expected.Unit();
    }
    expected.Next();   // the turn choice
    EXPECT_EQ(ks::gGameplayRandom.state, expected.state);
    EXPECT_EQ(h->target.x, tenth.x);
    EXPECT_EQ(h->target.z, tenth.z);
    EXPECT_EQ(h->legTimer, 0.0f);

    h->state = HELICOPTER_FLYING;
    const VECTOR3 start = o->body.pos;
    Frames(o, 200, 1.0f / 60.0f, false);
    EXPECT_GT(VectorLength(o->body.pos - start), 1.0f);
    // The short leg must not carry the helicopter past its box either.
    EXPECT_GE(o->body.pos.x, h->box.xmin);
    EXPECT_LE(o->body.pos.x, h->box.xmax);
}

TEST_F(Aircraft, AHelicopterStandsOneFrameAtATargetAndNeverOutrunsTheDistanceLeft)
{
    WORLD_OBJECT* o = MakeHelicopter(kCentre, {150, 20, 150});
    ASSERT_NE(o, nullptr);
    HELICOPTER* h = Data<HELICOPTER>(o);
    h->state = HELICOPTER_FLYING;
    PickHelicopterTarget(o);
    const float dt = 1.0f / 60.0f;
    gFrameDt = dt;
    int arrivals = 0;
    float fastest = 0.0f;
    // The frame limit ends the loop if the helicopter stops arriving; the count after the loop
    // then fails instead of the test hanging.
    for (int frame = 0; frame < 6000 && arrivals < 6; ++frame) {
        // Measured before the frame runs, because the frame's speed has to fit the distance that
        // was left when it began.
        const float left = VectorLength(h->target - o->body.pos);
        const int32_t state = h->state;
        HelicopterFrame(o);
        const float speed = VectorLength(o->body.vel);
        fastest = std::max(fastest, speed);
        if (state == HELICOPTER_FLYING && h->state == HELICOPTER_FLYING) {
            EXPECT_LE(speed, std::min(left, 300.0f) * 1.0001f + 1e-3f) << "frame " << frame;
        }
        if (h->state == HELICOPTER_PAUSING) {
            ++arrivals;
            // Arrival counts from 10 units away. The distance here is one frame old, and a frame
            // at full speed covers up to 300 / 60 = 5 more.
            EXPECT_LT(left, 10.0f + 300.0f * dt);
            EXPECT_EQ(speed, 0.0f);
            HelicopterFrame(o);   // the pause: it stands
            EXPECT_EQ(h->state, HELICOPTER_FLYING);
            const VECTOR3 stood = o->body.pos;
            HelicopterFrame(o);   // and sets off from rest
            // One frame from rest at 100 units per second squared gives a speed of 1.67 and a step
            // of 0.028 units.
            EXPECT_NEAR(VectorLength(o->body.vel), 100.0f * dt, 1e-4f);
            EXPECT_NEAR(VectorLength(o->body.pos - stood), 100.0f * dt * dt, 5e-4f);   // float steps of a position near 2000
        }
    }
    EXPECT_EQ(arrivals, 6);
    // Shows that some legs were long enough to come near the cap; otherwise the limit below would
    // prove little.
    EXPECT_GT(fastest, 250.0f);
    EXPECT_LE(fastest, 300.0f * 1.0001f);
}

TEST_F(Aircraft, ThereIsNoHelicopterOnLevelFourInPracticeOrTimeTrial)
{
    struct Case { int32_t level, mode; bool made; };
    const Case cases[] = {{4, GAME_MODE_PRACTICE, false},    {4, GAME_MODE_TIME_TRIAL, false},
                          {4, GAME_MODE_SINGLE_RACE, true},  {4, GAME_MODE_CHAMPIONSHIP, true},
                          {3, GAME_MODE_PRACTICE, true},     {5, GAME_MODE_TIME_TRIAL, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " mode " << c.mode);
        // The level and mode are read when the object is made, so they have to be set first.
        gSession.levelIndex = c.level;
        gSession.gameMode = c.mode;
        const int32_t fields = gForceFields.activeCount;
        WORLD_OBJECT* o = MakeHelicopter(kCentre, {100, 10, 100});
        EXPECT_EQ(o != nullptr, c.made);
        // The downdraft field comes and goes with the helicopter: a refused one must not leave a
        // field behind, and a destroyed one must give its field back.
        EXPECT_EQ(gForceFields.activeCount, fields + (c.made ? 1 : 0));
        if (!c.made) {
            EXPECT_TRUE(IsObjectRefusalTolerated(OBJECT_TYPE_HELICOPTER)) << "the level loads without it";
        }
        if (o) DestroyObject(o);
        EXPECT_EQ(gForceFields.activeCount, fields);
    }
}

TEST_F(Aircraft, TheDowndraftPushesWhatIsBelowItNeverTheHelicopter)
{
    WORLD_OBJECT* o = MakeHelicopter(kCentre, {100, 10, 100}, TurnsRotationY(0.1f));
    ASSERT_NE(o, nullptr);
    FORCE_FIELD* f = o->forceField;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(gForceFields.active, f);
    EXPECT_EQ(f->owner, o->poolIndex);
    EXPECT_EQ(f->kind, FIELD_KIND_DOWNDRAFT);
    EXPECT_EQ(f->params.directional.strength, 500.0f);

    gFrameDt = 0.008f;
    // Asks the field code for the push on a motionless body. Owner -1 stands for a body that
    // belongs to no object.
    auto force = [&](int32_t owner, VECTOR3 at, float mass) {
        const VECTOR3 still{0, 0, 0};
        const QUAT q{0, 0, 0, 1};
        const FIELD_QUERY query{owner, 0, &at, &still, &still, &gIdentityMatrix, &q, mass};
        VECTOR3 push, torque;
        SumFieldForces(&query, &push, &torque);
        return push;
    };
    const VECTOR3 up = MatrixRow(o->body.matrix, 1);
    // Row 1 of the matrix points down through the helicopter, so this point is 600 units below it.
    // The expected push is strength * mass * frame time: 500 * 2 * 0.008 = 8.
    EXPECT_LT(VectorLength(force(-1, kCentre + up * 600.0f, 2.0f) - up * (500.0f * 2.0f * 0.008f)), 1e-4f);
    EXPECT_LT(VectorLength(force(o->poolIndex, kCentre, 0.0f)), 1e-6f) << "never itself";
    EXPECT_LT(VectorLength(force(-1, kCentre + VECTOR3{300, 600, 0}, 2.0f)), 1e-6f) << "not beside it";

    // The field follows the helicopter as it flies and leans.
    Data<HELICOPTER>(o)->state = HELICOPTER_FLYING;
    PickHelicopterTarget(o);
    Frames(o, 120, 1.0f / 60.0f, false);
    const VECTOR3 leaned = MatrixRow(o->body.matrix, 1);
    gFrameDt = 0.008f;   // a physics step
    EXPECT_GT(VectorLength(o->body.pos - kCentre), 10.0f);
    // The point is taken along the leaned axis and not straight down, so the check fails if the
    // field keeps the position or direction it was created with.
    EXPECT_LT(VectorLength(force(-1, o->body.pos + leaned * 500.0f, 1.0f) - leaned * (500.0f * 0.008f)), 1e-4f);
    DestroyObject(o);
    EXPECT_EQ(gForceFields.active, nullptr);
}

TEST_F(Aircraft, TenThousandRandomLegsNeverTurnNaN)
{
    // A stream of its own with a fixed seed: a failing leg comes back in the next run, and the
    // draws do not mix with those the helicopter makes.
    ks::RandomStream pick{2024};
    auto unit = [&] { return pick.Unit(); };
    WORLD_OBJECT* o = MakeHelicopter(kCentre, {200, 40, 200});
    ASSERT_NE(o, nullptr);
    HELICOPTER* h = Data<HELICOPTER>(o);
    for (int leg = 0; leg < 10000; ++leg) {
        // Any box, from a point to 5000 across, any heading, any blend of
        // headings, the opposite quaternion and rounding past 1 included.
        const float half[3] = {unit() * 2500, unit() * 500, unit() * 2500};
        const VECTOR3 c{unit() * 4000 - 2000, -unit() * 1000, unit() * 4000 - 2000};
        h->box = {c.x - half[0], c.x + half[0], c.y - half[1], c.y + half[1], c.z - half[2], c.z + half[2]};
        // In a box shrunk to a point all draws give the same target. On legs divisible by both 7
        // and 11 the body stands exactly there, so the direction has to be made from a vector of
        // length zero.
        if (leg % 7 == 0) h->box = {c.x, c.x, c.y, c.y, c.z, c.z};
        if (leg % 11 == 0) o->body.pos = c;
        switch (leg % 4) {
        // A negated quaternion is the same rotation, but its dot product with the original is -1.
        // The next case pushes the product slightly past 1, where an arc cosine would give NaN.
        case 0: h->toQuat = {-h->blendQuat.x, -h->blendQuat.y, -h->blendQuat.z, -h->blendQuat.w}; break;
        case 1: h->toQuat = {h->blendQuat.x * 1.0000001f, h->blendQuat.y, h->blendQuat.z, h->blendQuat.w * 1.0000001f}; break;
        default: break;
        }
        PickHelicopterTarget(o);
        h->legTimer = unit() * 5.0f;
        h->state = HELICOPTER_FLYING;
        const int frames = 1 + int(unit() * 6);
        Frames(o, frames, unit() * 0.1f, false);
        // Stops at the first bad leg, since a NaN would carry over into the ones after it.
        ASSERT_TRUE(Finite(o->body.pos) && Finite(o->body.vel) && Finite(h->blendQuat) && Finite(o->body.quat) &&
                    Finite(o->body.matrix) && Finite(h->direction) && Finite(h->mainRotorPos))
            << "leg " << leg;
    }
}

TEST_F(Aircraft, TheHeadingBlendStaysFiniteWhereTheAngleVanishes)
{
    // The first quaternion is a turn of 45 degrees about y, holding the sine and cosine of 22.5
    // degrees.
    const QUAT a{0.0f, 0.38268343f, 0.0f, 0.92387953f}, still{0, 0, 0, 1};
    struct Case { const char* name; QUAT from, to; };
    const Case cases[] = {
        {"the same", a, a},
        {"rounded past 1", a, {0.0f, 0.38268346f, 0.0f, 0.92387956f}},
        {"opposite", a, {-a.x, -a.y, -a.z, -a.w}},
        {"nearly opposite", a, {0.0f, -0.38268340f, 0.0f, -0.92387950f}},
        // A dot of exactly -1 with the two not quite opposite: sin A is a
        // rounding error, and dividing by it blows the small difference up.
        {"opposite to rounding", still, {0.0001f, 0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        // Both ends are included along with points between them, because a blend can be fine at 0
        // and 1 and still fail in the middle.
        for (const float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << t);
            QUAT out;
            SlerpQuaternion(&c.from, &c.to, t, &out);
            ASSERT_TRUE(Finite(out));
            // Never more than the larger end in any component.
            const float ends[4][2] = {{c.from.x, c.to.x}, {c.from.y, c.to.y}, {c.from.z, c.to.z}, {c.from.w, c.to.w}};
            // A finite result can still be far too large, so each component is held to the larger
            // of its two ends. The small constant leaves room for rounding where both ends are 0.
            const float got[4] = {out.x, out.y, out.z, out.w};
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(std::fabs(got[k]), std::fmax(std::fabs(ends[k][0]), std::fabs(ends[k][1])) * 1.0001f + 1e-7f) << k;
        }
    }
}

} // namespace
