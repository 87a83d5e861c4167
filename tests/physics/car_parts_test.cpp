// The car's loose parts: the pose of springs, pins, axles and the spinner,
// the aerial's two sections, and the soft body of car 34; last the generated
// cars that carry a spinner and a soft body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "vehicle/car_info.h"
#include "collision_test_world.h"

namespace {

void ExpectNear(VECTOR3 a, VECTOR3 b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectNear(const MATRIX3& a, const MATRIX3& b, float tolerance)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "[" << i << "][" << j << "]";
}

bool Finite(const MATRIX3& m)
{
    for (const auto& row : m.m)
        for (float f : row)
            if (!std::isfinite(f)) return false;
    return true;
}

MATRIX3 AxisAngle(VECTOR3 axis, float angle)
{
    MATRIX3 m;
    AxisAngleMatrix(&m, axis.x, axis.y, axis.z, angle);
    return m;
}

// A car built by hand around one body object: no catalogue models, the
// parts' offsets and lengths set by each test, its entry in a small car table.
class CarParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        AllocateCarInfo(40);
        InitCarInfoDefaults(40);
        object_ = std::make_unique<WORLD_OBJECT>();
        set_ = std::make_unique<CAR_MODEL_SET>();
        car_ = std::make_unique<CAR>();
        InitRigidBody(&object_->body);
        const VECTOR3 origin{0, 0, 0};
        SetBodyPosition(&object_->body, &origin, &gIdentityMatrix);
        car_->body = object_.get();
        car_->modelSet = set_.get();
        car_->carInfoIndex = 3;
        car_->scale = 1.0f;
        car_->spinnerMatrix = gIdentityMatrix;
        savedFrameDt_ = gFrameDt;
        savedSteps_ = gStepsThisFrame;
        savedPresentation_ = ks::gPresentationRandom.state;
        savedGameplay_ = ks::gGameplayRandom.state;
    }
    void TearDown() override
    {
        AllocateCarInfo(0);
        gFrameDt = savedFrameDt_;
        gStepsThisFrame = savedSteps_;
        ks::gPresentationRandom.state = savedPresentation_;
        ks::gGameplayRandom.state = savedGameplay_;
    }

    RIGID_BODY& Body() { return object_->body; }
    CAR& Car() { return *car_; }
    CAR_MODEL_SET& Set() { return *set_; }
    void Place(VECTOR3 pos, const MATRIX3& m) { SetBodyPosition(&Body(), &pos, &m); }

    std::unique_ptr<WORLD_OBJECT> object_;
    std::unique_ptr<CAR_MODEL_SET> set_;
    std::unique_ptr<CAR> car_;
    float savedFrameDt_ = 0.0f;
    uint32_t savedSteps_ = 0, savedPresentation_ = 0, savedGameplay_ = 0;
};

// --- Pose ----------------------------------------------------------------------------

class CarPose : public CarParts {
protected:
    // Wheel 0 with a spring, a pin and an axle: anchor (30, 10, 40), the hub
    // 5 lower, the spring mounted up and in, the pin beside the hub.
    void SetUpWheel0(uint8_t flags = CAR_PART_SPRING | CAR_PART_PIN | CAR_PART_AXLE)
    {
        Set().partFlags[0] = flags;
        Car().wheelAnchor[0] = {30, 10, 40};
        Car().wheels[0].suspPos = 5;
        Car().springOffset[0] = {20, -10, 44};
        Car().pinOffset[0] = {10, 15, 40};
        Car().wheelParts[0].springLength = 10;
        Car().wheelParts[0].pinLength = 5;
        Car().wheelParts[0].axleLength = 7;
    }
    VECTOR3 HubInWorld()
    {
        const VECTOR3 hub{30, 15, 40};
        return TransformPoint(Body().matrix, Body().pos, hub);
    }
};

// The spring and the pin span from their mounts to the hub at any scale (the
// drawer draws a half-size car's models at half size), so a half-size car
// stretches them twice as much; the axle only turns, its length fixed.
TEST_F(CarPose, SpringAndPinSpanToTheHubAxleIsNotStretched)
{
    MATRIX3 turn;
    RotationMatrixXYZ(&turn, 0.05f, 0.1f, 0.02f);
    Place({100, -50, 300}, turn);
    SetUpWheel0();
    Car().bodyOffset = {0, -4, 2};

    float springStretch[2], pinStretch[2];
    const float scales[2] = {1.0f, 0.5f};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(scales[k]);
        Car().scale = scales[k];
        UpdateCarPose(&Car());
        const WHEEL_PARTS& p = Car().wheelParts[0];
        const VECTOR3 hub = HubInWorld();
        ExpectNear(Car().bodyModelPos, TransformPoint(turn, Body().pos, Car().bodyOffset), 1e-4f);

        ExpectNear(p.springPos, TransformPoint(turn, Body().pos, Car().springOffset[0]), 1e-4f);
        ExpectNear(p.springPos + MatrixRow(p.springMatrix, 1) * (10.0f * scales[k]), hub, 1e-3f);
        springStretch[k] = VectorLength(MatrixRow(p.springMatrix, 1));
        // The other two rows stay a unit frame across the long axis.
        EXPECT_NEAR(VectorLength(MatrixRow(p.springMatrix, 0)), 1.0f, 1e-5f);
        EXPECT_NEAR(VectorLength(MatrixRow(p.springMatrix, 2)), 1.0f, 1e-5f);
        EXPECT_NEAR(DotProduct(MatrixRow(p.springMatrix, 0), MatrixRow(p.springMatrix, 1)), 0.0f, 1e-4f);

        ExpectNear(p.pinPos, TransformPoint(turn, Body().pos, Car().pinOffset[0]), 1e-4f);
        ExpectNear(p.pinPos + MatrixRow(p.pinMatrix, 2) * (5.0f * scales[k]), hub, 1e-3f);
        pinStretch[k] = VectorLength(MatrixRow(p.pinMatrix, 2));
        EXPECT_NEAR(VectorLength(MatrixRow(p.pinMatrix, 1)), 1.0f, 1e-5f);

        // The axle sits on the hub and points back at the spring's mount.
        ExpectNear(p.axlePos, hub, 1e-4f);
        const VECTOR3 toHub = NormalizeVector(hub - p.springPos);
        ExpectNear(MatrixRow(p.axleMatrix, 1), toHub * -7.0f, 1e-4f);
        EXPECT_NEAR(VectorLength(MatrixRow(p.axleMatrix, 0)), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(springStretch[1], 2.0f * springStretch[0], 1e-4f);
    EXPECT_NEAR(pinStretch[1], 2.0f * pinStretch[0], 1e-4f);
}

TEST_F(CarPose, OnlyThePartsTheModelSetHasArePosed)
{
    SetUpWheel0(CAR_PART_PIN);
    const MATRIX3 untouched{{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}};
    WHEEL_PARTS& p = Car().wheelParts[0];
    p.springMatrix = p.axleMatrix = untouched;
    UpdateCarPose(&Car());
    ExpectNear(p.springMatrix, untouched, 0.0f);
    ExpectNear(p.axleMatrix, untouched, 0.0f);
    EXPECT_NE(p.pinMatrix.m[0][0], 7.0f);
}

// A part mounted straight above its hub has no side axis in the body's x-z
// plane: it takes the body's x axis and stays finite; so does one whose hub
// sits on its mount.
TEST_F(CarPose, AVerticalMountGivesAFiniteMatrix)
{
    MATRIX3 turn;
    RotationMatrixXYZ(&turn, 0.0f, 0.2f, 0.0f);
    Place({0, 0, 0}, turn);
    SetUpWheel0();
    Car().springOffset[0] = {30, -20, 40};   // straight above the hub (30, 15, 40)
    Car().pinOffset[0] = {30, 15, 40};       // on the hub
    UpdateCarPose(&Car());
    const WHEEL_PARTS& p = Car().wheelParts[0];
    EXPECT_TRUE(Finite(p.springMatrix));
    EXPECT_TRUE(Finite(p.pinMatrix));
    EXPECT_TRUE(Finite(p.axleMatrix));
    ExpectNear(MatrixRow(p.springMatrix, 0), MatrixRow(turn, 0), 1e-6f);
    ExpectNear(p.springPos + MatrixRow(p.springMatrix, 1) * 10.0f, HubInWorld(), 1e-4f);
    ExpectNear(MatrixRow(p.axleMatrix, 0), MatrixRow(turn, 0), 1e-6f);
}

// The spinner by type: 1 keeps turning by dt x 4 x ANGVEL a frame, bit 2
// follows wheel 0's steering, bit 4 slides with the forward speed (clamped
// at one TRANS), anything else stands; car 27 turns with 1.5 x the steer
// angle and slides, whatever its type says.
TEST_F(CarPose, SpinnerTypes)
{
    const VECTOR3 axis{0.6f, 0.8f, 0.0f};
    const VECTOR3 offset{0, -30, -20};
    const VECTOR3 trans{0, 3, 6};
    struct Case {
        int32_t car, type;
        float forwardSpeed;
        MATRIX3 matrix;     // after two frames
        float slide;        // of TRANS
    };
    gFrameDt = 0.02f;
    const float steer = 0.3f, angVel = 3.0f;
    const float turn = 0.02f * 4.0f * angVel;
    const Case cases[] = {
        {3, 1, 1000, AxisAngle(axis, -2.0f * turn), 0.0f},   // the transposed step, twice
        {3, 5, 1000, gIdentityMatrix, 0.5f},
        {3, 5, -1000, gIdentityMatrix, -0.5f},
        {3, 2, 1000, AxisAngle(axis, angVel * steer), 0.0f},
        {3, 6, 4000, AxisAngle(axis, angVel * steer), 1.0f},
        {3, 0, 1000, gIdentityMatrix, 0.0f},
        {27, 1, 1000, AxisAngle(axis, 1.5f * steer), 0.5f},
    };
    MATRIX3 body;
    RotationMatrixXYZ(&body, 0.03f, -0.1f, 0.0f);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "car " << k.car << " type " << k.type << " speed " << k.forwardSpeed);
        Set().flags = CAR_HAS_SPINNER;
        Car().carInfoIndex = k.car;
        gCarInfo[k.car].spinner.type = k.type;
        gCarInfo[k.car].spinner.trans = trans;
        gCarInfo[k.car].spinner.transVel = 0.0005f;
        Car().spinnerAxis = axis;
        Car().spinnerAngVel = angVel;
        Car().spinnerOffset = offset;
        Car().spinnerMatrix = gIdentityMatrix;
        Car().wheels[0].steerAngle = steer;
        Place({10, 20, 30}, body);
        Body().vel = MatrixRow(body, 2) * k.forwardSpeed + MatrixRow(body, 0) * 500.0f;   // sideways does not count
        UpdateCarPose(&Car());
        UpdateCarPose(&Car());
        ExpectNear(Car().spinnerMatrix, k.matrix, 1e-5f);
        MATRIX3 world;
        RotateMatrix(&body, &k.matrix, &world);
        ExpectNear(Car().spinnerWorldMatrix, world, 1e-5f);
        ExpectNear(Car().spinnerWorldPos, TransformPoint(body, Body().pos, offset + trans * k.slide), 1e-3f);
    }
}

TEST_F(CarPose, NoSpinnerNoSpinnerPose)
{
    Car().spinnerWorldPos = {1, 2, 3};
    UpdateCarPose(&Car());
    ExpectNear(Car().spinnerWorldPos, {1, 2, 3}, 0.0f);
}

TEST_F(CarPose, WobbleAdvancesTheHudPulse)
{
    const float phase = gHudPulsePhase, pulse = gHudPulse;
    gHudPulsePhase = 1.0f;
    gFrameDt = 0.25f;
    UpdateCarPosesWobble();
    EXPECT_FLOAT_EQ(gHudPulsePhase, 1.9f);
    EXPECT_FLOAT_EQ(gHudPulse, std::sin(1.9f) * 128.0f);
    gHudPulsePhase = phase;
    gHudPulse = pulse;
}

// --- Aerial --------------------------------------------------------------------------

class Aerial : public CarParts {
protected:
    void SetUp() override
    {
        CarParts::SetUp();
        FreeCollisionGrid();
        FreeWorldPolys();
        Set().flags = CAR_HAS_AERIAL;
        Car().aerialOffset = {-20, -30, -50};
        CAR_AERIAL& a = Car().aerial;
        a.aerialDir = {0, -1, 0};
        a.aerialSectionLength = 10;
        a.aerialStiffness = 2000;
        a.aerialDamping = 5.5f;
        for (AERIAL_NODE& n : a.aerialNodes) {
            n = AERIAL_NODE{};
            n.mass = n.invMass = 1;
            n.elasticity = 1;
            n.frictionCap = 100;
        }
    }
    void TearDown() override
    {
        FreeCollisionGrid();
        FreeWorldPolys();
        CarParts::TearDown();
    }
    AERIAL_NODE& Node(int k) { return Car().aerial.aerialNodes[k]; }
    VECTOR3 Straight(int k)
    {
        const RIGID_BODY& b = Body();
        const VECTOR3 base = TransformPoint(b.matrix, b.pos, Car().aerialOffset);
        return base + LocalToWorld(b.matrix, Car().aerial.aerialDir) * (10.0f * float(k));
    }
    void ExpectStraight(float tolerance)
    {
        for (int k = 0; k < 3; ++k) ExpectNear(Node(k).pos, Straight(k), tolerance);
    }
    // One step of a body moving at `vel` and turning: the aerial steps with it.
    void MoveAndStep(VECTOR3 vel, float turn, int step)
    {
        MATRIX3 m;
        RotationMatrixXYZ(&m, turn * float(step), 2.0f * turn * float(step), 0.0f);
        Place(Body().pos + vel * 0.008f, m);
        Body().vel = vel;
        UpdateAerial(&Car(), 0.008f);
    }
};

// Until the car is drawn the aerial lies straight along its rest direction,
// however the car moves, and takes no draws; the first drawn step starts from
// that straight pose.
TEST_F(Aerial, ANeverDrawnCarKeepsItStraight)
{
    Car().seenOnce = 0;
    Car().aerial.blurPrimed = 1;
    const uint32_t presentation = ks::gPresentationRandom.state;
    for (int step = 0; step < 300; ++step) {
        MoveAndStep({3000, -400, 1200}, 0.003f, step);
        ExpectStraight(1e-3f);
        if (HasFailure()) return;
    }
    EXPECT_EQ(ks::gPresentationRandom.state, presentation);
    EXPECT_EQ(Car().aerial.blurPrimed, 0);
    Car().seenOnce = 1;
    Body().vel = {0, 0, 0};
    UpdateAerial(&Car(), 0.008f);
    ExpectStraight(1e-3f);
}

TEST_F(Aerial, AtRestItStaysStraight)
{
    MATRIX3 m;
    RotationMatrixXYZ(&m, 0.1f, 0.3f, -0.05f);
    Place({500, -20, 800}, m);
    ResetAerial(&Car());
    Car().seenOnce = 1;
    for (int step = 0; step < 1000; ++step) UpdateAerial(&Car(), 0.008f);
    ExpectStraight(1e-3f);
}

// A node on its parent has no direction of its own: it takes aerialDir as
// given in body axes, not turned with the body, and is put back a section
// length along it.
TEST_F(Aerial, ANodeOnItsParentTakesTheRestDirectionUnturned)
{
    MATRIX3 m;
    RotationMatrixXYZ(&m, 0.0f, 0.0f, 0.25f);   // a quarter turn about z: the body's up is sideways
    Place({0, 0, 0}, m);
    Car().aerial.aerialDir = {0.6f, -0.8f, 0.0f};
    ResetAerial(&Car());
    Car().seenOnce = 1;
    const VECTOR3 base = Straight(0);
    Node(1).pos = Node(1).prevPos = base;
    UpdateAerial(&Car(), 0.008f);
    ExpectNear(Node(1).pos, base + VECTOR3{0.6f, -0.8f, 0.0f} * 10.0f, 1e-4f);
    EXPECT_GT(VectorLength(Node(1).pos - Straight(1)), 1.0f);
}

// The tip is flicked only at a body speed above sqrt(100 / (10 dt)), about
// 35.4 units per second at dt 0.008: below it the presentation stream's draws
// do not change the aerial. The draws never touch the gameplay stream.
TEST_F(Aerial, TheTipFlicksOnlyAboveAbout35UnitsPerSecond)
{
    struct Case {
        float speed;
        bool flicks;
    };
    const Case cases[] = {{0.0f, false}, {35.0f, false}, {35.3f, false}, {35.5f, true}, {400.0f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.speed);
        VECTOR3 tips[2];
        for (int run = 0; run < 2; ++run) {
            Place({0, 0, 0}, gIdentityMatrix);
            ResetAerial(&Car());
            Car().seenOnce = 1;
            ks::gPresentationRandom.Seed(1000u + uint32_t(run));
            ks::gGameplayRandom.Seed(77);
            for (int step = 0; step < 200; ++step) MoveAndStep({0, 0, k.speed}, 0.0f, step);
            tips[run] = Node(2).pos;
            EXPECT_EQ(ks::gGameplayRandom.state, 77u);
        }
        if (k.flicks) {
            EXPECT_NE(tips[0].x, tips[1].x);
        } else {
            EXPECT_EQ(tips[0].x, tips[1].x);
            EXPECT_EQ(tips[0].z, tips[1].z);
        }
    }
}

// A car drives under a beam at the height of the aerial's tip: the tip is
// pushed back out of the beam's face while its section's base is still in
// front of the beam; without the beam it passes through.
TEST_F(Aerial, TheTipIsPushedOutOfAWallPolygon)
{
    Car().aerialOffset = {0, 0, 0};
    Car().aerial.aerialDir = {0.8f, -0.6f, 0.0f};   // leaning forward: the tip leads by 16
    for (int withBeam = 0; withBeam < 2; ++withBeam) {
        SCOPED_TRACE(withBeam ? "beam" : "no beam");
        std::vector<COLL_POLY_RECORD> polys = {coltest::Floor(-500, 500, -500, 500, 100)};
        if (withBeam)
            polys.push_back(coltest::Face({{30, -16, -50}, {30, -9, -50}, {30, -9, 50}, {30, -16, 50}}, {-1, 0, 0}));
        coltest::LoadLevel(polys, 2048.0f);
        Place({0, 0, 0}, gIdentityMatrix);
        ResetAerial(&Car());
        Car().seenOnce = 1;
        float furthest = -1e9f;
        for (int step = 0; Node(1).pos.x < 25.0f && step < 1000; ++step) {
            MoveAndStep({60, 0, 0}, 0.0f, step);
            furthest = std::max(furthest, Node(2).pos.x);
        }
        if (withBeam) EXPECT_LT(furthest, 30.0f);
        else EXPECT_GT(furthest, 30.0f);
    }
}

// The bending spring: a section bent by theta off its rest direction gets,
// for the next step, an impulse of length x stiffness x sin^2(theta) x dt,
// square to the section and toward the rest direction. Here the rest
// direction r is straight up (0, -1, 0) and the first section leans toward +x.
TEST_F(Aerial, ABentSectionIsPulledBackWithSineSquaredOfItsBend)
{
    constexpr float kLengthStiffnessDt = 10.0f * 2000.0f * 0.008f;
    for (float theta : {0.2f, 0.5f, 1.0f}) {
        SCOPED_TRACE(theta);
        Place({0, 0, 0}, gIdentityMatrix);
        ResetAerial(&Car());
        Car().seenOnce = 1;
        const VECTOR3 u{std::sin(theta), -std::cos(theta), 0.0f};
        Node(1).pos = Node(1).prevPos = Straight(0) + u * 10.0f;
        Node(2).pos = Node(2).prevPos = Node(1).pos + u * 10.0f;   // the tip goes on straight: no bend of its own
        UpdateAerial(&Car(), 0.008f);
        const float s = std::sin(theta), c = std::cos(theta);
        ExpectNear(Node(1).impulse, VECTOR3{-kLengthStiffnessDt * s * s * c, -kLengthStiffnessDt * s * s * s, 0.0f},
                   1e-3f);
        ExpectNear(Node(2).impulse, VECTOR3{0, 0, 0}, 1e-3f);
    }
}

// The damping: a straight aerial whose middle node moves gets, for the next
// step, minus its velocity across the rest direction x damping x dt; the
// motion along the section is not damped.
TEST_F(Aerial, MotionAcrossTheSectionIsDamped)
{
    Place({0, 0, 0}, gIdentityMatrix);
    ResetAerial(&Car());
    Car().seenOnce = 1;
    const VECTOR3 vel{5.0f, 3.0f, -2.0f};   // 3 of it along the section (y)
    Node(1).vel = vel;
    Node(1).pos = Node(1).prevPos = Straight(1) - vel * 0.008f;   // the step brings it onto the straight line
    UpdateAerial(&Car(), 0.008f);
    ExpectNear(Node(1).impulse, VECTOR3{-5.0f * 5.5f * 0.008f, 0.0f, 2.0f * 5.5f * 0.008f}, 1e-4f);
}

// --- Soft body -----------------------------------------------------------------------

class SoftBody : public CarParts {
protected:
    void SetUp() override
    {
        CarParts::SetUp();
        Car().carInfoIndex = CAR_SOFT_BODY_INDEX;
    }
    // A body model of these polygons over `vertexCount` vertices; vertex i at
    // (i, y, 2i) with y 0 for even i (lower) and -20 for odd i (upper).
    struct Poly {
        uint16_t flags;
        std::vector<int> v;
    };
    void MakeModel(int vertexCount, const std::vector<Poly>& polys)
    {
        vertices_.assign(size_t(vertexCount), MODEL_VERTEX{});
        for (int i = 0; i < vertexCount; ++i) {
            vertices_[size_t(i)].pos[0] = float(i);
            vertices_[size_t(i)].pos[1] = i % 2 ? -20.0f : 0.0f;
            vertices_[size_t(i)].pos[2] = 2.0f * float(i);
        }
        polys_.assign(polys.size(), MODEL_POLY{});
        for (size_t p = 0; p < polys.size(); ++p) {
            polys_[p].flags = polys[p].flags;
            for (size_t k = 0; k < polys[p].v.size(); ++k) polys_[p].v[k] = &vertices_[size_t(polys[p].v[k])];
        }
        model_ = MODEL{};
        model_.polyCount = int16_t(polys_.size());
        model_.vertexCount = int16_t(vertices_.size());
        model_.polys = polys_.data();
        model_.vertices = vertices_.data();
        Set().bodyModel = &model_;
    }
    std::vector<int> Collected()
    {
        std::vector<int> out;
        for (int32_t i = 0; i < Set().softVertexCount; ++i)
            out.push_back(int(Set().softVertices[i].vertex - vertices_.data()));
        return out;
    }

    std::vector<MODEL_VERTEX> vertices_;
    std::vector<MODEL_POLY> polys_;
    MODEL model_{};
};

// Each vertex of a soft polygon once, in polygon order; a triangle's fourth
// pointer is not a corner; polygons without the flag and other cars give none.
TEST_F(SoftBody, CollectsEachSoftVertexOnce)
{
    constexpr uint16_t soft = MODEL_POLY_SOFT, quad = 0x1;
    MakeModel(13, {{uint16_t(soft | quad), {0, 1, 2, 3}},
                   {soft, {2, 3, 4}},
                   {quad, {5, 6, 7, 8}},
                   {soft, {9, 10, 11, 12}}});   // a triangle: corner 12 is not one
    InitSoftBodyVertices(&Car());
    EXPECT_EQ(Collected(), (std::vector<int>{0, 1, 2, 3, 4, 9, 10, 11}));
    for (int32_t i = 0; i < Set().softVertexCount; ++i) {
        const SOFT_VERTEX& s = Set().softVertices[i];
        ExpectNear(s.restPos, {s.vertex->pos[0], s.vertex->pos[1], s.vertex->pos[2]}, 0.0f);
    }
    InitSoftBodyVertices(&Car());   // a new set-up collects afresh, not on top
    EXPECT_EQ(Set().softVertexCount, 8);

    Set().softVertexCount = 0;
    Car().carInfoIndex = 33;
    InitSoftBodyVertices(&Car());
    EXPECT_EQ(Set().softVertexCount, 0);
}

TEST_F(SoftBody, AModelWithMoreThan128StopsAt128)
{
    std::vector<Poly> polys;
    for (int q = 0; q < 40; ++q) polys.push_back({uint16_t(MODEL_POLY_SOFT | 0x1), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3}});
    MakeModel(160, polys);
    InitSoftBodyVertices(&Car());
    ASSERT_EQ(Set().softVertexCount, CAR_SOFT_VERTEX_MAX);
    EXPECT_EQ(Collected().back(), 127);
}

// The vertices lag behind the car's motion and shake, only in x and z, the
// upper ones on the stiffer spring; left alone they spring back to rest. The
// shake comes from the presentation stream; the frame time is restored.
TEST_F(SoftBody, VerticesMoveInXAndZAndSpringBack)
{
    MakeModel(8, {{uint16_t(MODEL_POLY_SOFT | 0x1), {0, 1, 2, 3}}, {uint16_t(MODEL_POLY_SOFT | 0x1), {4, 5, 6, 7}}});
    InitSoftBodyVertices(&Car());
    ASSERT_EQ(Set().softVertexCount, 8);
    MATRIX3 m;
    RotationMatrixXYZ(&m, 0.02f, 0.15f, 0.0f);
    Place({0, 0, 0}, m);
    Body().vel = {400, 80, -250};
    gStepsThisFrame = 2;
    gFrameDt = 0.5f;
    ks::gGameplayRandom.Seed(5);
    ks::gPresentationRandom.Seed(5);
    for (int frame = 0; frame < 30; ++frame) JiggleSoftBodyVertices(&Car(), 40.0f);
    EXPECT_EQ(gFrameDt, 0.5f);
    EXPECT_EQ(ks::gGameplayRandom.state, 5u);
    EXPECT_NE(ks::gPresentationRandom.state, 5u);
    float moved = 0.0f;
    for (int32_t i = 0; i < 8; ++i) {
        const SOFT_VERTEX& s = Set().softVertices[i];
        EXPECT_EQ(s.vertex->pos[1], s.restPos.y) << i;
        EXPECT_EQ(s.vel.y, 0.0f) << i;
        EXPECT_EQ(s.spring, i % 2 ? -160.0f : -120.0f) << i;
        moved = std::max(moved, std::fabs(s.vertex->pos[0] - s.restPos.x) + std::fabs(s.vertex->pos[2] - s.restPos.z));
    }
    EXPECT_GT(moved, 0.5f);

    Body().vel = {0, 0, 0};
    for (int frame = 0; frame < 3000; ++frame) JiggleSoftBodyVertices(&Car(), 0.0f);
    for (int32_t i = 0; i < 8; ++i) {
        const SOFT_VERTEX& s = Set().softVertices[i];
        ExpectNear({s.vertex->pos[0], s.vertex->pos[1], s.vertex->pos[2]}, s.restPos, 0.01f);
    }
}

TEST_F(SoftBody, OtherCarsDoNotJiggle)
{
    MakeModel(4, {{uint16_t(MODEL_POLY_SOFT | 0x1), {0, 1, 2, 3}}});
    InitSoftBodyVertices(&Car());
    Car().carInfoIndex = 33;
    Body().vel = {400, 0, 0};
    gStepsThisFrame = 2;
    JiggleSoftBodyVertices(&Car(), 40.0f);
    EXPECT_EQ(vertices_[0].pos[0], 0.0f);
}

// --- The generated cars ----------------------------------------------------------------

class GeneratedCarParts : public kstest::RaceFixture {};

// Car 34's body has soft polygons (below the table's 128 vertices) and car
// 27 a spinner, so both special cases run on the game's own cars.
TEST_F(GeneratedCarParts, Car34IsSoftAndCar27HasASpinner)
{
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    const VECTOR3 at{0, -5000, 0};
    PLAYER_SLOT* soft = CreatePlayer(PLAYER_CPU, 2, CAR_SOFT_BODY_INDEX, &at, &gIdentityMatrix);
    ASSERT_NE(soft, nullptr);
    EXPECT_GT(soft->modelSet.softVertexCount, 8);
    EXPECT_LT(soft->modelSet.softVertexCount, CAR_SOFT_VERTEX_MAX);

    PLAYER_SLOT* fin = CreatePlayer(PLAYER_CPU, 2, 27, &at, &gIdentityMatrix);
    ASSERT_NE(fin, nullptr);
    ASSERT_TRUE(fin->modelSet.flags & CAR_HAS_SPINNER);
    fin->car.wheels[0].steerAngle = 0.2f;
    UpdateCarPose(&fin->car);
    const VECTOR3 axis = fin->car.spinnerAxis;
    ExpectNear(fin->car.spinnerMatrix, AxisAngle(axis, 0.3f), 1e-5f);
    RemovePlayer(fin);
    RemovePlayer(soft);
}

} // namespace
