// Force fields at work: the region tests, the six apply rules summed for one
// body, the wind's gust keys and the rocking gravity.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/force_fields.h"
#include "platform/frame_clock.h"

namespace {

constexpr float kDt = 0.008f;
const float kEverywhere[6] = {-1000000, 1000000, -1000000, 1000000, -1000000, 1000000};
const float kHalfEverywhere[3] = {1000000, 1000000, 1000000};
const VECTOR3 kOrigin{0, 0, 0};

void ExpectVector(VECTOR3 a, VECTOR3 b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class ForceFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFrameDt = kDt;
        ResetForceFields();
    }
    void TearDown() override
    {
        ResetForceFields();
        gWindKeyIndex = 0;
        gWindKeyTime = 0.0f;
        gWobbledGravityDir = gGravityDir;
        gFrameDt = savedDt_;
    }

    // As the level loader makes them.
    static FORCE_FIELD* AddGravity()
    {
        gGravityField = AddForceField(0, &kOrigin, &gIdentityMatrix, kEverywhere, kHalfEverywhere, gGravityDir, 2200,
                                      0, 0);
        return gGravityField;
    }
    static FORCE_FIELD* AddWind(VECTOR3 direction, float strength)
    {
        gWindField = AddForceField(2, &kOrigin, &gIdentityMatrix, kEverywhere, kHalfEverywhere, direction, strength,
                                   0, 1);
        return gWindField;
    }

    struct Body {
        int32_t owner = 9;
        int32_t level = 0;
        VECTOR3 pos{0, 0, 0};
        VECTOR3 vel{0, 0, 0};
        VECTOR3 angVel{0, 0, 0};
        MATRIX3 matrix = gIdentityMatrix;
        QUAT quat{0, 0, 0, 1};
        float mass = 1;
    };
    static void Sum(const Body& b, VECTOR3* force, VECTOR3* torque)
    {
        const FIELD_QUERY q{b.owner, b.level, &b.pos, &b.vel, &b.angVel, &b.matrix, &b.quat, b.mass};
        SumFieldForces(&q, force, torque);
    }
    static VECTOR3 Force(const Body& b)
    {
        VECTOR3 f, t;
        Sum(b, &f, &t);
        return f;
    }

    float savedDt_ = gFrameDt;
};

TEST_F(ForceFields, ResponseLevelDecidesWhichFieldsAct)
{
    AddGravity();
    AddWind({1, 0, 0}, 400);
    struct Case {
        int32_t level;
        VECTOR3 force;   // mass 2: gravity scales by mass, the wind (mass mode 1) does not
    } cases[] = {
        {0, {0, 2200 * 2 * kDt, 0}},
        {1, {0, 2200 * 2 * kDt, 0}},
        {2, {400 * kDt, 2200 * 2 * kDt, 0}},
        {-1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Body b;
        b.level = c.level;
        b.mass = 2;
        SCOPED_TRACE(c.level);
        ExpectVector(Force(b), c.force);
    }
}

TEST_F(ForceFields, DampingTakesTheVelocityAlongTheField)
{
    const float box[6] = {-100, 100, -100, 100, -100, 100};
    const float half[3] = {100, 100, 100};
    AddForceField(0, &kOrigin, &gIdentityMatrix, box, half, {0, 0, 1}, 1000, 2, 1);
    Body b;
    b.vel = {50, 0, 100};   // only the z part damps
    ExpectVector(Force(b), {0, 0, (1000 - 200) * kDt});
}

TEST_F(ForceFields, MassModes)
{
    const float box[6] = {-1, 1, -1, 1, -1, 1};
    const float half[3] = {1, 1, 1};
    struct Case {
        int32_t mode;
        float mass;
        float strengthTimes;   // force.y / (strength dt)
    } cases[] = {
        {0, 0.5f, 0.5f}, {0, 3.0f, 3.0f},   // always by mass
        {2, 0.5f, 0.5f}, {2, 0.7f, 1.0f},   // by mass only below 0.7
        {1, 0.5f, 1.0f}, {7, 3.0f, 1.0f},   // never
    };
    for (const Case& c : cases) {
        ResetForceFields();
        AddForceField(0, &kOrigin, &gIdentityMatrix, box, half, {0, 1, 0}, 100, 0, c.mode);
        Body b;
        b.mass = c.mass;
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " mass " << c.mass);
        EXPECT_FLOAT_EQ(Force(b).y, 100 * kDt * c.strengthTimes);
    }
}

TEST_F(ForceFields, BoxBoundsAreInsideAndTheSphereRimIsOutside)
{
    const VECTOR3 centre{100, -50, 20};
    // A box turned a quarter about y: its half sizes run along the rows.
    const MATRIX3 turned{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    const float box[6] = {-30, 30, -20, 20, -10, 10};
    const float half[3] = {10, 20, 30};   // along row 0 (world -z), row 1 (y), row 2 (world x)
    FORCE_FIELD* f = AddForceField(0, &centre, &turned, box, half, {0, 1, 0}, 1, 0, 0);
    struct Case {
        VECTOR3 offset;
        bool inside;
    } cases[] = {
        {{0, 0, 0}, true},       {{30, 20, 10}, true},      {{-30, -20, -10}, true},
        {{30.01f, 0, 0}, false}, {{0, -20.01f, 0}, false},  {{0, 0, 10.01f}, false},
    };
    for (const Case& c : cases) {
        const VECTOR3 p = centre + c.offset;
        SCOPED_TRACE(testing::Message() << c.offset.x << " " << c.offset.y << " " << c.offset.z);
        EXPECT_EQ(TestBoxField(f, &p), c.inside);
    }
    // The rows bound it too: a half size smaller than the box.
    f->params.linear.halfSize[2] = 25;   // along world x
    const VECTOR3 past = centre + VECTOR3{26, 0, 0};
    const VECTOR3 edge = centre + VECTOR3{25, 0, 0};
    EXPECT_FALSE(TestBoxField(f, &past));
    EXPECT_TRUE(TestBoxField(f, &edge));

    FORCE_FIELD* s = AddForceField(1, &centre, &gIdentityMatrix, box, half, {0, 1, 0}, 1, 0, 0);
    s->params.radial = {10, 50, 0, 0};
    s->test = TestSphereField;
    const VECTOR3 rim = centre + VECTOR3{0, 0, 50};
    const VECTOR3 within = centre + VECTOR3{0, 0, 49.99f};
    EXPECT_FALSE(TestSphereField(s, &rim));
    EXPECT_TRUE(TestSphereField(s, &within));
}

TEST_F(ForceFields, RadialFieldPushesBetweenItsRadii)
{
    const VECTOR3 centre{0, 0, 0};
    const float none[6] = {};
    const float half[3] = {};
    FORCE_FIELD* f = AddForceField(1, &centre, &gIdentityMatrix, none, half, {0, 1, 0}, 0, 0, 1);
    f->kind = FIELD_KIND_RADIAL;
    f->params.radial = {10, 50, 1000, 200};
    f->test = TestSphereField;
    f->apply = ApplyRadialField;
    struct Case {
        VECTOR3 pos;
        VECTOR3 force;   // mass 2
    } cases[] = {
        {{0, 0, 5}, {0, 0, 0}},                     // inside the inner radius
        {{0, 10, 0}, {0, 0, 0}},                    // on it
        {{0, 0, 0}, {0, 0, 0}},                     // at the centre
        {{30, 0, 0}, {600 * kDt * 2, 0, 0}},        // halfway: 600 per unit of distance
        {{0, -20, 0}, {0, -(1000 - 800 * 10 / 40.0f) * kDt * 2, 0}},
        {{50, 0, 0}, {0, 0, 0}},                    // on the outer radius
    };
    for (const Case& c : cases) {
        Body b;
        b.level = 1;
        b.pos = c.pos;
        b.mass = 2;
        SCOPED_TRACE(testing::Message() << c.pos.x << " " << c.pos.y << " " << c.pos.z);
        ExpectVector(Force(b), c.force, 1e-3f);
    }
    // A file's negative inner radius reaches the centre: still no NaN there.
    f->params.radial.innerRadius = -5;
    Body centred;
    centred.level = 1;
    const VECTOR3 at = Force(centred);
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
}

TEST_F(ForceFields, TorqueAndUnscaledRules)
{
    const float box[6] = {-10, 10, -10, 10, -10, 10};
    const float half[3] = {10, 10, 10};
    FORCE_FIELD* t = AddForceField(4, &kOrigin, &gIdentityMatrix, box, half, {0, 1, 0}, 0, 0, 1);
    t->kind = FIELD_KIND_TORQUE;
    t->params.torque = {{10, 10, 10}, {1, 0, 0}, 300, 0.5f};
    t->apply = ApplyTorqueField;
    FORCE_FIELD* u = AddForceField(2, &kOrigin, &gIdentityMatrix, box, half, {0, 1, 0}, 0, 0, 1);
    u->kind = FIELD_KIND_UNSCALED;
    u->params.unscaled = {{10, 10, 10}, {0, 0, 1}, 500};
    u->apply = ApplyLinearFieldUnscaled;

    Body b;
    b.level = 4;
    b.mass = 3;
    b.vel = {0, 0, 100};
    b.angVel = {0, 0, 1};   // along x cross y = z: damped by half
    VECTOR3 force, torque;
    Sum(b, &force, &torque);
    ExpectVector(force, {0, 0, (500 - 100) * kDt});   // unscaled: no mass, damping 1
    ExpectVector(torque, {0, 0, (1 - 0.5f) * 300 * kDt});
}

TEST_F(ForceFields, HelicopterDowndraftSkipsItsOwner)
{
    // The helicopter (pool index 5), banked so that its y axis leans.
    const VECTOR3 heli{1000, -500, 200};
    MATRIX3 m;
    AxisAngleMatrix(&m, 0, 0, 1, 0.3f);
    const VECTOR3 down = MatrixRow(m, 1);
    const float box[6] = {-200, 200, -1000, 1000, -200, 200};
    const float half[3] = {200, 2000, 200};
    FORCE_FIELD* f = AddForceField(0, &heli, &m, box, half, {0, 1, 0}, 0, 0, 0);
    f->kind = FIELD_KIND_DOWNDRAFT;
    f->owner = 5;
    f->params.directional = {{200, 2000, 200}, &down, 500, 0};
    f->apply = ApplyDirectionalField;

    Body self;
    self.owner = 5;
    self.pos = heli;
    ExpectVector(Force(self), {0, 0, 0});

    Body below;
    below.owner = 6;
    below.mass = 1.5f;
    below.pos = heli + down * 300;
    below.vel = {40, 0, 0};   // damping 0: the velocity does not matter
    ExpectVector(Force(below), down * (500 * 1.5f * kDt));

    Body aside = below;
    aside.pos = heli + MatrixRow(m, 0) * 250;
    ExpectVector(Force(aside), {0, 0, 0});
}

TEST_F(ForceFields, TheOlderSpinFieldSetsTheTorque)
{
    const float box[6] = {-10, 10, -10, 10, -10, 10};
    const float half[3] = {10, 10, 10};
    auto spinField = [&](VECTOR3 spin) {
        FORCE_FIELD* f = AddForceField(0, &kOrigin, &gIdentityMatrix, box, half, {0, 1, 0}, 0, 0, 1);
        f->kind = FIELD_KIND_LINEAR_SPIN;
        f->params.spin = {{10, 10, 10}, {0, 1, 0}, 100, 0, spin};
        f->apply = ApplyLinearFieldWithSpin;
        return f;
    };
    spinField({1, 0, 0});   // older: later in the active list
    spinField({0, 0, 7});
    Body b;
    b.mass = 2;
    VECTOR3 force, torque;
    Sum(b, &force, &torque);
    ExpectVector(torque, {kDt, 0, 0});
    ExpectVector(force, {0, 2 * 100 * 2 * kDt, 0});   // both push
}

TEST_F(ForceFields, WindKeepsTheFileDirectionForFiveSecondsThenWalksTheKeys)
{
    UpdateWindGusts();   // nothing without a wind field
    EXPECT_EQ(gWindKeyTime, 0.0f);

    FORCE_FIELD* wind = AddWind({0, 0, 1}, 400);
    gWindKeys[0] = {{1, 0, 0}, 0, 5};
    for (int k = 1; k < WIND_KEY_COUNT; ++k) gWindKeys[k] = {{0, 0, -1}, float(k), 0.01f};
    gWindKeyIndex = 0;
    gWindKeyTime = 0;

    int steps = 0;
    while (gWindKeyIndex == 0 && steps < 1000) {
        ExpectVector(wind->params.linear.direction, {0, 0, 1});
        ASSERT_EQ(wind->params.linear.strength, 400.0f);
        UpdateWindGusts();
        ++steps;
    }
    EXPECT_NEAR(steps * kDt, 5.0f, 1.5f * kDt);
    EXPECT_EQ(gWindKeyIndex, 1);
    EXPECT_EQ(gWindKeyTime, 0.0f);
    EXPECT_EQ(wind->params.linear.strength, 1.0f);
    ExpectVector(wind->params.linear.direction, {0, 0, -1});

    // Keys of 0.01 s last two steps each; after key 31 comes key 0 again.
    std::vector<int> seen;
    int last = gWindKeyIndex;
    for (int i = 0; i < 2 * 31; ++i) {
        UpdateWindGusts();
        if (gWindKeyIndex != last) seen.push_back(last = gWindKeyIndex);
    }
    ASSERT_EQ(seen.size(), 31u);
    for (int k = 0; k < 30; ++k) EXPECT_EQ(seen[size_t(k)], k + 2);
    EXPECT_EQ(seen.back(), 0);
    EXPECT_EQ(wind->params.linear.strength, 0.0f);
    ExpectVector(wind->params.linear.direction, {1, 0, 0});
}

TEST_F(ForceFields, RockingLevelsLeanGravity)
{
    // Not rocking: gravity keeps its direction, with or without a field.
    gWobbledGravityDir = {1, 0, 0};
    WobbleGravity(3.0f, 0, 0, 4, 4);
    ExpectVector(gWobbledGravityDir, {0, 1, 0});

    FORCE_FIELD* g = AddGravity();
    const float lean = 10.0f * 3.14159265f / 180.0f;
    struct Case {
        float t;
        VECTOR3 dir;
    } cases[] = {
        {0, {0, std::cos(lean), -std::sin(lean)}},
        {1, {0, 1, 0}},
        {2, {0, std::cos(lean), std::sin(lean)}},
        {3, {0, 1, 0}},
        {4, {0, std::cos(lean), -std::sin(lean)}},
        {0.5f, {0, std::cos(lean * 0.70710678f), -std::sin(lean * 0.70710678f)}},
    };
    for (const Case& c : cases) {
        WobbleGravity(c.t, 10, 0, 4, 0);
        SCOPED_TRACE(c.t);
        ExpectVector(gWobbledGravityDir, c.dir);
        ExpectVector(g->params.linear.direction, c.dir);
    }

    // About z: x takes the sine.
    WobbleGravity(0, 0, 10, 0, 4);
    ExpectVector(gWobbledGravityDir, {std::sin(lean), std::cos(lean), 0});
}

TEST_F(ForceFields, ARockPeriodOfZeroDoesNotRock)
{
    FORCE_FIELD* g = AddGravity();
    struct Case {
        float a1, a2, p1, p2;
        VECTOR3 dir;
    } cases[] = {
        {10, 0, 0, 0, {0, 1, 0}},
        {10, 10, 0, 0, {0, 1, 0}},
        {0, 10, 4, 0, {0, 1, 0}},
        {10, 5, 0, 4, {std::sin(5 * 3.14159265f / 180), std::cos(5 * 3.14159265f / 180), 0}},
    };
    for (const Case& c : cases) {
        WobbleGravity(0.0f, c.a1, c.a2, c.p1, c.p2);
        SCOPED_TRACE(testing::Message() << c.a1 << " " << c.a2 << " " << c.p1 << " " << c.p2);
        ExpectVector(g->params.linear.direction, c.dir);
        EXPECT_TRUE(std::isfinite(gWobbledGravityDir.x) && std::isfinite(gWobbledGravityDir.y) &&
                    std::isfinite(gWobbledGravityDir.z));
    }
}

// A level's ROCK values are outside data: a period so short that the phase
// overflows ("ROCK 10 10 1e-38 1e-38" once made gravity NaN 560 ms into a
// race), a period that is not a number or infinite, or an amplitude too large
// for a finite angle leaves gravity a finite unit vector at every time of a
// long race.
TEST_F(ForceFields, HostileRockValuesKeepGravityFinite)
{
    FORCE_FIELD* g = AddGravity();
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        float a1, a2, p1, p2;
    } cases[] = {
        {10, 10, 1e-38f, 1e-38f}, {10, 10, 1e-45f, 4}, {10, 10, -1e-38f, 4}, {10, 10, nan, 4},
        {10, 10, inf, -inf},      {1e38f, 0, 4, 4},    {inf, 10, 4, 4},      {nan, nan, 4, 4},
        {-3.4e38f, 3.4e38f, 1e-30f, 1e30f},
    };
    for (const Case& c : cases)
        for (float t : {0.0f, 0.008f, 0.552f, 0.56f, 0.568f, 60.0f, 3600.0f, 1e30f}) {
            SCOPED_TRACE(testing::Message() << c.a1 << " " << c.a2 << " " << c.p1 << " " << c.p2 << " at " << t);
            WobbleGravity(t, c.a1, c.a2, c.p1, c.p2);
            const VECTOR3 d = g->params.linear.direction;
            ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
            EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f);
            EXPECT_EQ(gWobbledGravityDir.x, d.x);
            EXPECT_EQ(gWobbledGravityDir.y, d.y);
        }
    // Past the overflow the tiny period does not rock at all.
    WobbleGravity(0.56f, 10, 0, 1e-38f, 4);
    ExpectVector(gWobbledGravityDir, {0, 1, 0});
}

} // namespace
