// The car set-up: the values a car derives from its catalogue entry, its
// simple spheres, the starting grid, the Rireza RA retuning and the half-size
// car, the texture pages and models of LoadCarModels, freeing, the selectable
// car walk, and every generated car built on a real grid.
#include "physics/car_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "level/content_discovery.h"
#include "level/level_info.h"
#include "level/level_table.h"
#include "level/models.h"
#include "level/world_file_format.h"
#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/car_test_world.h"
#include "physics/collision_file_format.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/translate_car.h"
#include "platform/file_access.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "render/recording_backend.h"
#include "render/image_fixtures.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/texture_pages.h"
#include "generated_content.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"

namespace {

// Compares component by component with an absolute tolerance, so each failing axis is reported on
// its own. A caller that passes 0 asks for exactly equal values.
void ExpectNear(const VECTOR3& a, const VECTOR3& b, float tolerance = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Checks all nine elements without stopping at the first mismatch, and the indices in the message
// name the element that failed. A tolerance of 0 is used where a matrix must arrive unchanged.
void ExpectMatrix(const MATRIX3& a, const MATRIX3& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "[" << i << "][" << j << "]";
}

// The test car of the car tests (physics/car_test_world.h) as a complete
// catalogue entry: selectable, of class 1 and rating 2, with a weapon mount
// and body model 0 placed a little off the origin.
CAR_INFO FixtureCar()
{
    CAR_INFO e = cartest::TestCar();
    e.bestTime = 1;
    e.selectable = 1;
    e.obtain = 0;
    e.carClass = 1;
    e.rating = 2;
    e.weapon = {0, -30, 40};
    e.body.modelNum = 0;
    e.body.offset = {0, -3, 1};
    return e;
}

// A hull file: a box hull and two spheres that make an uneven box.
std::string HullFileBytes()
{
    // Each plane is a normal n and a distance d, with n.p + d = 0 on the face. The six planes
    // therefore bound x -12..12, y -20..2 and z -38..30.
    HULL_DATA box;
    box.planes = {{{1, 0, 0}, -12}, {{-1, 0, 0}, -12}, {{0, 1, 0}, -2}, {{0, -1, 0}, -20},
                  {{0, 0, 1}, -30}, {{0, 0, -1}, -38}};
    ks::ByteWriter w;
    // The spheres, given as centre and radius, span x -5..15 and -11..5, y -20..0 and -14..2, z
    // 10..30 and -38..-22. Together that is x -11..15, y -20..2, z -38..30, which is off centre on
    // every axis, so a wrong sign or swapped axis shows in the derived inertia.
    WriteHullFile(w, {box}, {{5, -10, 20, 10}, {-3, -6, -30, 8}});
    return std::string(w.bytes.begin(), w.bytes.end());
}

// One textured triangle.
std::string ModelFileBytes()
{
    MODEL_LOD_DATA lod;
    WORLD_POLY_RECORD p{};
    // The file says texture 0, while the tests expect page numbers such as 64 or 85 after loading.
    // The number read back from this polygon therefore shows which page the set-up chose.
    p.texture = 0;
    p.vertex[0] = 0;
    p.vertex[1] = 1;
    p.vertex[2] = 2;
    lod.polys.push_back(p);
    lod.vertices = {WORLD_VERTEX_RECORD{{0, 0, 0}, {0, -1, 0}}, WORLD_VERTEX_RECORD{{10, 0, 0}, {0, -1, 0}},
                    WORLD_VERTEX_RECORD{{0, 0, 10}, {0, -1, 0}}};
    ks::ByteWriter w;
    WriteModelFile(w, {lod});
    return std::string(w.bytes.begin(), w.bytes.end());
}

// Every global the set-up reads or writes, put back after each test.
class CarSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is filled before its address is handed to gCarInfo and must not be resized
        // afterwards, or the global pointer would dangle. Tests edit cars_[n] in place and the
        // set-up reads the edited entry. All 40 entries start identical, so the index a test picks
        // matters only where the code treats that car specially.
        cars_.assign(40, FixtureCar());
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        InitObjectPool();
        InitPlayerSlots();
        gSession = SESSION_STATE{};
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.physicsMode = PHYSICS_MODE_ARCADE;
        gSavedRaceSetup = RACE_SETUP{};
        // Create reads this flag at the moment a car is built, so it starts off and a test turns
        // it on only between two builds.
        gCheatHalfSize = 0;
        gStartPos = {0, 0, 0};
        gStartAngle = 0.0f;
        gStartGridType = 0;
        for (TEXTURE_PAGE& p : gTexturePages) p = TEXTURE_PAGE{};
        BeginRenderFrame(facade_);
    }
    void TearDown() override
    {
        while (gPlayerList) RemovePlayer(gPlayerList);
        // The players are removed first, while their objects still exist. The pool is emptied
        // next, then the pages are released, and the renderer goes last because the textures were
        // made through it. The registry check sits just before that step, so a texture that
        // outlived its page is reported here.
        InitPlayerSlots();
        DestroyAllObjects();
        for (int i = 0; i < TEXTURE_PAGE_COUNT; ++i) ReleaseTexturePage(i);
        EXPECT_TRUE(gTextureRegistry.empty()) << "a texture page was left loaded";
        DestroyRenderer(facade_);
        // This is not an index into gTexturePages, so the state left for the next test names no
        // page of this one.
        gCurrentTexturePage = -2;
        // gCarInfo points into cars_, which is destroyed with the fixture, so the former pointer
        // and count have to be put back here.
        gCarInfo = savedInfo_;
        gCarCount = savedCount_;
        gSession = savedSession_;
        gSavedRaceSetup = savedSetup_;
        gLevelInfo = savedLevelInfo_;
        gCheatHalfSize = 0;
        gStartPos = {0, 0, 0};
        gStartAngle = 0.0f;
        gStartGridType = 0;
    }

    // Builds a car by the full CreatePlayer path, at the origin and unrotated, so world positions
    // equal model positions until a test moves the car. The player is in gPlayerList afterwards
    // and TearDown removes it if the test does not. The call throws for an unknown car or a
    // corrupt model.
    static PLAYER_SLOT* Create(int32_t car, int32_t type = PLAYER_CPU)
    {
        const VECTOR3 p{0, 0, 0};
        return CreatePlayer(type, type == PLAYER_CPU ? 2 : 1, car, &p, &gIdentityMatrix);
    }
    // A car built straight into slot `index`, as a prop or a test builds one.
    static PLAYER_SLOT& BuildInSlot(int32_t index, int32_t car, int32_t type = PLAYER_CPU)
    {
        // The caller picks the slot here, which matters because the skin page follows from the
        // slot index. Nothing in this helper links the slot into gPlayerList, so the loop in
        // TearDown does not reach it and each call needs a matching FreeSlot.
        PLAYER_SLOT& s = gPlayerSlots[index];
        s.type = type;
        // The slot and its car refer to the same object, and both pointers are set before the
        // reset and the set-up run on the car.
        s.body = s.car.body = AllocObject();
        ResetCar(&s.car);
        SetupCarFromInfo(&s, car);
        return s;
    }
    static void FreeSlot(PLAYER_SLOT& s)
    {
        // The car is freed while its body still exists, then the object is destroyed, and only
        // then are both pointers to it cleared.
        FreeCar(&s);
        DestroyObject(s.body);
        s.body = s.car.body = nullptr;
        s.type = PLAYER_NONE;
    }

    // Cars 3, 28 and 30 with a skin, body and wheel models and an aerial
    // (models 17 and 18), and the pages of car 28 and the frontend effects.
    void WritePagedCars()
    {
        const kstest::Pixels texels(4 * 4 * 4, 200);
        dir_.write("cars/paged/car.bmp", kstest::Bmp24(40, 4, 4, texels));
        dir_.write("levels/track_10/car28.bmp", kstest::Bmp24(40, 4, 4, texels));
        dir_.write("gfx/fxpage1.bmp", kstest::Bmp24(40, 4, 4, texels));
        dir_.write("gfx/menu.bmp", kstest::Bmp24(40, 4, 4, texels));
        dir_.write("cars/paged/body.m", ModelFileBytes());
        // Car 3 stands for the ordinary case. Car 28 has a page of its own, and car 30 gives a
        // page in mode 3 that depends on the car number, 35 + 30 = 65.
        for (int car : {3, 28, 30}) {
            CAR_INFO& e = cars_[car];
            // The drive path is resolved against the current directory, which cwd_ has set to the
            // scratch directory, so this names the cars/paged/car.bmp written above.
            std::strcpy(e.tPageFile, "D:\\cars\\paged\\car.bmp");
            for (int m : {0, 1, 17, 18}) std::strcpy(e.modelFile[m], "D:\\cars\\paged\\body.m");
            // Only wheel 0 gets a model, so the tests can read its part flag and its model pointer
            // without the other wheels.
            e.wheel[0].modelNum = 1;
            e.aerial.secModelNum = 17;
            e.aerial.topModelNum = 18;
        }
    }
    // The page the polygon of model slot m was put on.
    static int Page(const PLAYER_SLOT& s, int m)
    {
        // Looks at the most detailed level only. The result -100 means the model does not hold
        // exactly one polygon, for instance because it was not loaded, and it equals no page a
        // test expects.
        const MODEL& model = s.modelSet.models[m][0];
        if (model.polyCount != 1) return -100;
        return model.polys[0].texture;
    }

    std::vector<CAR_INFO> cars_;
    // Declared before cwd_, whose initialiser needs its path. Members are destroyed in reverse
    // order, so the former current directory is restored before the scratch directory goes.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    RendererFacade facade_ = CreateRendererFacade(CreateRecordingBackend());
    // This and the saved copies below are initialised when the fixture is constructed, which is
    // before SetUp overwrites the globals, so they hold the values from before the test.
    CAR_INFO* savedInfo_ = gCarInfo;
    int32_t savedCount_ = gCarCount;
    SESSION_STATE savedSession_ = gSession;
    RACE_SETUP savedSetup_ = gSavedRaceSetup;
    LEVEL_INFO savedLevelInfo_ = gLevelInfo;
};

TEST_F(CarSetup, DerivedValuesOfTheEntry)
{
    // Written before Create because the hull file is read while the car is being built.
    dir_.write("cars/fixture/hull.hul", HullFileBytes());
    CAR_INFO& e = cars_[3];
    std::strcpy(e.collFile, "D:\\cars\\fixture\\hull.hul");
    e.com = {1, -2, 0.5f};
    PLAYER_SLOT* s = Create(3);
    ASSERT_NE(s, nullptr);
    const CAR& car = s->car;
    const RIGID_BODY& body = s->body->body;

    // The box of the spheres moved by the centre of mass: x -10..16, y -22..0,
    // z -37.5..30.5, so the sums of min and max are 6, -22 and -7.
    EXPECT_FLOAT_EQ(body.shape.modelBox.xmin + body.shape.modelBox.xmax, 6.0f);
    EXPECT_FLOAT_EQ(body.shape.modelBox.ymin + body.shape.modelBox.ymax, -22.0f);
    EXPECT_FLOAT_EQ(body.shape.modelBox.zmin + body.shape.modelBox.zmax, -7.0f);
    // The sums of the box, 6, -22 and -7, enter with the mass of 2. The first diagonal element is
    // 1000 + 2 * (484 + 49) = 2066, the others are 1670 and 1640, and the off-diagonal ones are
    // -264, -84 and 308.
    const MATRIX3 inertia = {{{1000 + 2 * (484 + 49), 2 * 6 * -22, 2 * 6 * -7},
                              {2 * 6 * -22, 1500 + 2 * (36 + 49), 2 * -22 * -7},
                              {2 * 6 * -7, 2 * -22 * -7, 600 + 2 * (36 + 484)}}};
    ExpectMatrix(body.inertia, inertia, 1e-3f);
    // The inverse is expected to hold the reciprocals of the entry's own 1000, 1500 and 600,
    // without the box terms. Its elements are near 0.001, so the comparison needs a far smaller
    // tolerance than the inertia does.
    const MATRIX3 invRaw = {{{1 / 1000.0f, 0, 0}, {0, 1 / 1500.0f, 0}, {0, 0, 1 / 600.0f}}};
    ExpectMatrix(body.invInertia, invRaw, 1e-9f);

    EXPECT_FLOAT_EQ(body.mass, 2.0f);
    EXPECT_FLOAT_EQ(body.invMass, 0.5f);
    EXPECT_FLOAT_EQ(body.frictionCap, 2200.0f);
    EXPECT_FLOAT_EQ(body.elasticity, 0.1f);
    EXPECT_FLOAT_EQ(body.angDampingBase, 0.002f);
    EXPECT_FLOAT_EQ(body.angDamping, 0.002f);
    EXPECT_FLOAT_EQ(body.angDampingAir, 25.0f);
    EXPECT_EQ(body.trackSurface, 1);
    EXPECT_EQ(body.shapeKind, 0);

    const WHEEL& front = car.wheels[0];
    const WHEEL& rear = car.wheels[3];
    EXPECT_EQ(front.flags, WHEEL_PRESENT | WHEEL_STEERED);
    EXPECT_EQ(rear.flags, WHEEL_PRESENT | WHEEL_POWERED);
    EXPECT_FLOAT_EQ(front.driveTorque, 0.15f * 15000.0f * 15.0f);
    // Half the mass times the radius squared, as for a solid disc: 0.5 * 0.15 * 225 = 16.875.
    EXPECT_FLOAT_EQ(front.spinInertia, 0.5f * 0.15f * 15.0f * 15.0f);
    EXPECT_FLOAT_EQ(front.invSpinInertia, 1.0f / front.spinInertia);
    EXPECT_FLOAT_EQ(front.collisionRadius, 15.0f);
    EXPECT_FLOAT_EQ(front.baseStaticFriction, 1.9f);
    EXPECT_FLOAT_EQ(front.surfaceTimer, 2.5f);
    EXPECT_EQ(front.materialIndex, -1);
    // The steer ratio of 0.45 is taken as radians and turned into degrees, about 25.78. The scale
    // below is then 90 / 25.78, about 3.49.
    EXPECT_FLOAT_EQ(car.maxSteerDeg, 0.45f * 57.2957763671875f);
    EXPECT_FLOAT_EQ(car.steerScale, 90.0f / car.maxSteerDeg);
    EXPECT_FLOAT_EQ(car.springConsts[2].stiffness, 450.0f);
    EXPECT_FLOAT_EQ(car.springConsts[2].restitution, -0.85f);
    EXPECT_FLOAT_EQ(car.aerialGrowth, 0.2f);
    EXPECT_FLOAT_EQ(car.accelBest15, -1.0f);
    EXPECT_EQ(car.carInfoIndex, 3);
    EXPECT_EQ(car.carRating, 2);
    ExpectMatrix(car.envMatrix, gIdentityMatrix, 0.0f);

    // The hull planes and spheres moved by the centre of mass.
    const HULL_SET& hulls = s->modelSet.hulls;
    ASSERT_EQ(hulls.hullCount, 1);
    ASSERT_EQ(hulls.sphereCount, 2);
    // Moving a plane by the centre of mass c keeps its normal and lowers d by n.c. With c = (1,
    // -2, 0.5) the three distances become -13, 0 and -37.5.
    EXPECT_FLOAT_EQ(hulls.modelHulls[0].planes[0].d, -12.0f - 1.0f);    // n (1, 0, 0)
    EXPECT_FLOAT_EQ(hulls.modelHulls[0].planes[2].d, -2.0f + 2.0f);     // n (0, 1, 0)
    EXPECT_FLOAT_EQ(hulls.modelHulls[0].planes[5].d, -38.0f + 0.5f);    // n (0, 0, -1)
    ExpectNear({hulls.modelSpheres[0].x, hulls.modelSpheres[0].y, hulls.modelSpheres[0].z}, {6, -12, 20.5f});
    // The shape of the body shares the model hull array with the model set and holds no copy, so
    // there is one array to free. The world hulls exist besides it, as they change when the car
    // moves.
    EXPECT_EQ(body.shape.modelHulls, hulls.modelHulls);
    EXPECT_NE(body.shape.worldHulls, nullptr);
}

TEST_F(CarSetup, SteerRatioZeroMakesAnInfiniteScale)
{
    // Every wheel is set to zero, since one wheel with a ratio left would give the car a steering
    // lock. The scale is then 90 / 0, which is infinity in floating point and not an error.
    for (CAR_WHEEL_INFO& w : cars_[1].wheel) w.steerRatio = 0.0f;
    PLAYER_SLOT* s = Create(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->car.maxSteerDeg, 0.0f);
    EXPECT_TRUE(std::isinf(s->car.steerScale));
}

TEST_F(CarSetup, SimpleSpheresFromTheBoxAroundTheWheels)
{
    // Wheels of radius 15 at x +-halfX and z +-halfZ, y 10: the box is
    // (2 halfX + 30) wide, (2 halfZ + 30) long, y -5..25.
    struct Case { float halfX, halfZ; int count; float radius, z0, z1; };
    // The choice depends on length over width, with the limit at 1.2. Below it, one sphere at the
    // middle has a radius of 0.7 times the length, 91 for a length of 130. Above it, two spheres
    // have a radius of 0.6 times the width, 66 for 110, and sit that far inside each end. The last
    // case has a ratio of 132.02 / 110 = 1.2002, so its spheres are only 0.02 apart.
    const Case cases[] = {
        {40, 50, 1, 130 * 0.7f, 0, 0},                 // 130 / 110 = 1.18: one sphere
        {40, 100, 2, 110 * 0.6f, 115 - 66, -115 + 66}, // 230 / 110: two touching the ends
        {40, 51.01f, 2, 110 * 0.6f, 66.01f - 66, -66.01f + 66},   // just above 1.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.halfX << " x " << c.halfZ);
        CAR_INFO& e = cars_[2];
        for (int i = 0; i < 4; ++i) {
            // Even wheels take negative x and odd ones positive x, and the first two stand at
            // positive z. The four wheels thus mark the corners of the rectangle.
            e.wheel[i].offset1.x = i % 2 == 0 ? -c.halfX : c.halfX;
            e.wheel[i].offset1.z = i < 2 ? c.halfZ : -c.halfZ;
        }
        PLAYER_SLOT* s = Create(2);
        ASSERT_NE(s, nullptr);
        const CAR& car = s->car;
        EXPECT_EQ(car.sphereCount, c.count);
        EXPECT_NEAR(car.spheres[0].radius, c.radius, 1e-3);
        EXPECT_NEAR(car.spheres[0].z, c.z0, 1e-3);
        // The middle of the box height, -5..25.
        EXPECT_NEAR(car.spheres[0].y, 10.0f, 1e-4);
        EXPECT_NEAR(car.spheres[1].z, c.z1, 1e-3);
        // With a single sphere, the second entry must hold radius 0 so that no size from an
        // earlier build is left in it.
        EXPECT_EQ(car.spheres[1].radius, c.count == 2 ? car.spheres[0].radius : 0.0f);
        EXPECT_EQ(car.worldSpheres[0].radius, car.spheres[0].radius);
        // A quarter of width plus length, which is the mean of the two half sizes: (110 + 130) / 4
        // = 60 in the first case.
        EXPECT_NEAR(car.simpleRadius, (2 * c.halfX + 30 + 2 * c.halfZ + 30) * 0.25f, 1e-3);
        RemovePlayer(s);
    }
}

TEST_F(CarSetup, PlacingPutsTheCarAtRestWithItsWheelsAndSamples)
{
    PLAYER_SLOT* s = Create(4);
    ASSERT_NE(s, nullptr);
    CAR& car = s->car;
    // These values are made non-zero first, so the zeros checked below can only come from the
    // placement.
    car.steer = car.engine = 0.5f;
    car.weaponState[1] = 7;
    car.wheels[1].suspPos = 3.0f;
    car.wheels[1].trail.active = 1;
    MATRIX3 m;
    RotationMatrixY(&m, 0.25f);
    // Position and rotation both differ from those the car was created with, so a value left from
    // the first placement fails the checks.
    const VECTOR3 p{100, -20, 300};
    PlaceCar(&car, &p, &m);

    EXPECT_EQ(car.steer, 0.0f);
    EXPECT_EQ(car.engine, 0.0f);
    EXPECT_EQ(car.weaponState[1], 0);
    EXPECT_EQ(car.soundSurface, -1);
    const RIGID_BODY& body = s->body->body;
    ExpectNear(body.pos, p);
    EXPECT_EQ(body.teleported, 1) << "the environment map does not roll across a placement";
    for (int i = 0; i < 4; ++i) {
        const WHEEL& w = car.wheels[i];
        // The rest position is turned by the car's matrix before the position is added. The anchor
        // on the next line goes the same way, so the previous anchor already matches the new place
        // and the jump does not count as suspension movement.
        ExpectNear(w.centre, p + LocalToWorld(m, car.wheelRest[i]));
        ExpectNear(w.prevAnchorPos, p + LocalToWorld(m, car.wheelAnchor[i]));
        EXPECT_EQ(w.suspPos, 0.0f);
        EXPECT_EQ(w.trail.active, 0);
        EXPECT_NEAR(w.box.xmax - w.centre.x, 15.0f, 1e-4);
        ExpectMatrix(w.visualMatrix, m, 0.0f);
        // The box of the car has to reach at least as far as the wheel boxes, so it is checked
        // against the wheel radius of 15 on every wheel.
        EXPECT_LE(car.carBox.xmin, w.centre.x - 15.0f);
        EXPECT_GE(car.carBox.zmax, w.centre.z + 15.0f);
    }
    for (int i = 0; i < 3; ++i) {
        // All three samples are filled with the new place in their starting order, so none of them
        // still holds a position from before the move.
        EXPECT_EQ(car.sampleIndex[i], i);
        ExpectNear(car.samples[i].pos, p);
        EXPECT_EQ(car.samples[i].quat.w, body.quat.w);
    }
}

// The starting grid as a table: game mode, layout, start heading, slot and
// where the slot stands relative to a start position of (1000, 50, -2000).
TEST_F(CarSetup, GridPositions)
{
    // The offset at is in world axes, after the start heading was applied. Headings are in turns,
    // so 0.25 is a quarter turn and takes (x, z) to (z, -x): slot 1 goes from (256, -40) to (-40,
    // -256). carTurn is the angle a slot adds for its car alone.
    struct Case { int32_t mode, savedMode, layout; float heading; int32_t slot; VECTOR3 at; float carTurn; };
    // In the rows of five, slot 7 is row 1, column 2, which gives x = -40 + 2 * 80 = 120 and z =
    // -100. Slot 29 is row 5, column 4, at (280, -500). The other modes limit the slot to 0..15,
    // so slots 20 and 29 share the place of slot 15.
    const Case cases[] = {
        {2, 0, 0, 0, 7, {256, 0, -940}, 0},              // layout 0 slot 7: row 1 two blocks back
        {2, 0, 0, 0, 0, {0, 0, 0}, 0},
        {2, 0, 3, 0, 13, {256, 0, 270 - 800}, 0},         // layout 3 steps back by 400
        {2, 0, 2, 0, 4, {0, 0, 0}, 0},                    // layout 2: slots 4..15 at the start
        {2, 0, 2, 0, 15, {0, 0, 0}, 0},
        {2, 0, 2, 0, 3, {1600, -200, 1200}, -0.25f},      // its own angle turns only the car
        {2, 0, 1, 0, 20, {-256, 0, -340 - 1800}, 0},      // slot 20 counts as slot 15
        {2, 0, 1, 0, -4, {0, 0, 0}, 0},                   // below 0 counts as 0
        {2, 0, 4, 0, 7, {256, 0, -600 - 40}, 0},          // layout 4: rows of three to the right
        {2, 0, 5, 0, 5, {-512, 0, -300}, 0},              // layout 5: to the left
        {2, 0, 9, 0, 1, {256, 0, -40}, 0},                // unknown layouts are layout 0
        {3, 0, 1, 0, 0, {-40, 0, 0}, 0},                  // mode 3: rows of five
        {3, 0, 1, 0, 7, {120, 0, -100}, 0},
        {5, 3, 1, 0, 29, {280, 0, -500}, 0},              // and its replay
        {5, 2, 1, 0, 29, {-256, 0, -340 - 1800}, 0},      // another replay clamps
        {2, 0, 0, 0.25f, 1, {-40, 0, -256}, 0},           // a quarter turn takes the rows along
        {3, 0, 0, 0.25f, 7, {-100, 0, -120}, 0},
    };
    gStartPos = {1000, 50, -2000};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " layout " << c.layout << " slot " << c.slot);
        gSession.gameMode = c.mode;
        // This matters for the mode 5 rows, where the layout follows the mode of the race being
        // replayed.
        gSavedRaceSetup.gameMode = c.savedMode;
        gStartGridType = c.layout;
        gStartAngle = c.heading;
        VECTOR3 pos;
        MATRIX3 m;
        GetGridPosition(c.slot, &pos, &m);
        ExpectNear(pos, gStartPos + c.at, 2e-3f);
        MATRIX3 expected;
        // The car faces by the negative sum of the start heading and the slot's own turn, while
        // the offset above uses the start heading only.
        RotationMatrixY(&expected, -c.heading - c.carTurn);
        ExpectMatrix(m, expected);
    }
}

TEST_F(CarSetup, ModeThreeGridTakesAnySlotNumber)
{
    gSession.gameMode = GAME_MODE_TINDREL_FERRAGO;
    // This mode does not limit the slot, so the extremes of int32_t go through the row and column
    // arithmetic. Only finite results are required, as no particular place is defined for such
    // slots.
    for (int32_t slot : {INT_MIN, -1, 1000, INT_MAX}) {
        VECTOR3 pos;
        MATRIX3 m;
        GetGridPosition(slot, &pos, &m);
        EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.z)) << slot;
    }
}

TEST_F(CarSetup, RirezaRetuning)
{
    // Set before Create, because the retuning happens while the car is built.
    gSession.physicsMode = PHYSICS_MODE_RIREZA;
    PLAYER_SLOT* s = Create(5);
    ASSERT_NE(s, nullptr);
    const CAR& car = s->car;
    EXPECT_FLOAT_EQ(car.steerRate, 1.5f);
    // Six tenths of the entry's 3000, so 1800. The base value must follow, or anything that
    // restores the top speed from it would undo the retuning.
    EXPECT_FLOAT_EQ(car.topSpeed, 3000.0f * 6 / 10);
    EXPECT_FLOAT_EQ(car.baseTopSpeed, car.topSpeed);
    for (const WHEEL& w : car.wheels) {
        // Both frictions come from the static base, so 1.9 gives 2.375 for each and a sliding
        // wheel grips like a rolling one. The base values themselves keep their former numbers.
        EXPECT_FLOAT_EQ(w.staticFriction, w.baseStaticFriction * 1.25f);
        EXPECT_FLOAT_EQ(w.kineticFriction, w.baseStaticFriction * 1.25f);
        EXPECT_FLOAT_EQ(w.baseKineticFriction, 1.7f);
    }
}

TEST_F(CarSetup, HalfSizeHalvesShapeButKeepsMassAndTravel)
{
    dir_.write("cars/fixture/hull.hul", HullFileBytes());
    dir_.write("cars/fixture/part.m", ModelFileBytes());
    CAR_INFO& e = cars_[6];
    std::strcpy(e.collFile, "D:\\cars\\fixture\\hull.hul");
    std::strcpy(e.modelFile[3], "D:\\cars\\fixture\\part.m");
    e.com = {1, -2, 0.5f};
    e.spinner.modelNum = 3;
    e.spinner.offset = {2, -8, 4};
    // Spring 1 and pin 2 use model 3, which is loaded, while pin 3 has model -1. The pair of pins
    // shows that an offset is halved only if the part has a model.
    e.spring[1] = {3, {6, -12, 30}, 9.0f, 450.0f, 12.0f, -0.85f};
    e.pin[2] = {3, {-6, -4, -30}, 5.0f};
    e.pin[3] = {-1, {6, -4, -30}, 5.0f};
    e.aerial = {3, 3, {-10, -20, -40}, {0, -1, 0}, 40.0f, 2000.0f, 5.5f};

    // The full car is built before the flag is set and the half car after it, from the same entry,
    // so the flag is the only difference between them.
    PLAYER_SLOT* full = Create(6);
    gCheatHalfSize = 1;
    PLAYER_SLOT* half = Create(6);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(half, nullptr);
    const CAR& a = full->car;
    const CAR& b = half->car;
    EXPECT_EQ(a.scale, 1.0f);
    EXPECT_EQ(b.scale, 0.5f);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(b.wheelRest[i], a.wheelRest[i] * 0.5f);
        ExpectNear(b.wheelAnchor[i], a.wheelAnchor[i] * 0.5f);
        EXPECT_FLOAT_EQ(b.wheels[i].radius, a.wheels[i].radius * 0.5f);
        EXPECT_FLOAT_EQ(b.wheels[i].engineRatio, a.wheels[i].engineRatio * 0.5f);
        EXPECT_FLOAT_EQ(b.wheels[i].skidWidth, a.wheels[i].skidWidth * 0.5f);
        // Mass, suspension travel and collision radius keep their full values, unlike the radius
        // and the widths above.
        EXPECT_FLOAT_EQ(b.wheels[i].mass, a.wheels[i].mass);
        EXPECT_FLOAT_EQ(b.wheels[i].maxPos, a.wheels[i].maxPos);
        EXPECT_FLOAT_EQ(b.wheels[i].collisionRadius, a.wheels[i].collisionRadius);
    }
    // Springs and pins only where the car has the model.
    ExpectNear(b.springOffset[1], a.springOffset[1] * 0.5f);
    ExpectNear(b.springOffset[0], a.springOffset[0]);
    ExpectNear(b.pinOffset[2], a.pinOffset[2] * 0.5f);
    ExpectNear(b.pinOffset[3], a.pinOffset[3]);
    ExpectNear(b.spinnerOffset, a.spinnerOffset * 0.5f);
    ExpectNear(b.aerialOffset, a.aerialOffset * 0.5f);
    ExpectNear(b.bodyOffset, a.bodyOffset * 0.5f);
    EXPECT_FLOAT_EQ(b.aerial.aerialSectionLength, a.aerial.aerialSectionLength);
    // The overall radius stays at full size although the spheres below are halved, so the two no
    // longer describe the same extent.
    EXPECT_FLOAT_EQ(b.simpleRadius, a.simpleRadius);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(b.spheres[i].radius, a.spheres[i].radius * 0.5f);
        EXPECT_FLOAT_EQ(b.spheres[i].z, a.spheres[i].z * 0.5f);
        EXPECT_FLOAT_EQ(b.worldSpheres[i].radius, a.worldSpheres[i].radius * 0.5f);
    }
    const RIGID_BODY& ba = full->body->body;
    const RIGID_BODY& bb = half->body->body;
    EXPECT_FLOAT_EQ(bb.mass, ba.mass);
    ExpectMatrix(bb.inertia, ba.inertia, 0.0f);
    const HULL_SET& sa = ba.shape;
    const HULL_SET& sb = bb.shape;
    ASSERT_EQ(sb.hullCount, 1);
    // Scaling a hull about its origin leaves the normals alone and multiplies each d. The world
    // planes and the previous ones halve in the same way only because both cars stand unrotated at
    // the origin.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(sb.modelHulls[0].planes[i].d, sa.modelHulls[0].planes[i].d * 0.5f);
        EXPECT_FLOAT_EQ(sb.worldHulls[0].planes[i].d, sa.worldHulls[0].planes[i].d * 0.5f);
        EXPECT_FLOAT_EQ(sb.prevWorldHulls[0].planes[i].d, sa.prevWorldHulls[0].planes[i].d * 0.5f);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(sb.modelSpheres[i].radius, sa.modelSpheres[i].radius * 0.5f);
        EXPECT_FLOAT_EQ(sb.worldSpheres[i].y, sa.worldSpheres[i].y * 0.5f);
        EXPECT_FLOAT_EQ(sb.prevWorldSpheres[i].x, sa.prevWorldSpheres[i].x * 0.5f);
    }
}

TEST_F(CarSetup, SkinAndModelPagesByCarModeAndLevel)
{
    WritePagedCars();
    struct Case { int32_t car, mode, level, slot; int skinPage; int bodyPage, aerialPage; const char* pageName; };
    // A skin normally goes on page 64 plus the slot, so slot 5 uses 69. Car 28 uses page 90 for
    // all its parts in any slot, with a file from the level directory and not the one in its
    // entry. Aerials go on page 85, or on 97 in the frontend world.
    const Case cases[] = {
        {3, 2, 0, 0, 64, 64, 85, "D:\\cars\\paged\\car.bmp"},
        {3, 2, 0, 5, 69, 69, 85, "D:\\cars\\paged\\car.bmp"},
        {28, 2, 0, 5, 90, 90, 90, "D:\\levels\\track_10\\car28.bmp"},
        {3, 10, 13, 0, 64, 64, 97, "D:\\cars\\paged\\car.bmp"},        // frontend world: aerial on 97
        {30, 3, 0, 2, -1, 65, 85, nullptr},                               // mode 3: 35 + car, no skin
        {3, 3, 0, 2, -1, 64, 85, nullptr},
        {28, 3, 0, 2, 90, 90, 90, "D:\\levels\\track_10\\car28.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "car " << c.car << " mode " << c.mode << " slot " << c.slot);
        gSession.gameMode = c.mode;
        gSession.levelIndex = c.level;
        // Clears the marks of the previous case, so the checks on used below see only what this
        // build did.
        for (TEXTURE_PAGE& p : gTexturePages) p.used = 0;
        PLAYER_SLOT& s = BuildInSlot(c.slot, c.car);
        EXPECT_EQ(Page(s, 0), c.bodyPage);
        EXPECT_EQ(Page(s, 1), c.bodyPage);
        EXPECT_EQ(Page(s, 17), c.aerialPage);
        EXPECT_EQ(Page(s, 18), c.aerialPage);
        // The part pointers refer into the array of loaded models, so they are valid only until
        // those models are freed.
        EXPECT_EQ(s.modelSet.bodyModel, s.modelSet.models[0]);
        EXPECT_EQ(s.modelSet.wheelModel[0], s.modelSet.models[1]);
        EXPECT_EQ(s.modelSet.partFlags[0], CAR_PART_WHEEL);
        EXPECT_EQ(s.modelSet.flags, CAR_HAS_AERIAL);
        if (c.skinPage >= 0) {
            EXPECT_NE(gTexturePages[c.skinPage].texture, nullptr);
            EXPECT_STREQ(gTexturePages[c.skinPage].fileName, c.pageName);
        } else {
            EXPECT_EQ(gTexturePages[64 + c.slot].used, 0);
        }
        EXPECT_EQ(gTexturePages[97].used, c.aerialPage == 97 ? 1 : 0);
        FreeSlot(s);
        if (c.skinPage >= 0) {
            EXPECT_EQ(gTexturePages[c.skinPage].texture, nullptr) << "page released";
        }
        // Page 97 is released by hand so that the next case starts with it unloaded, whatever this
        // one did with it.
        ReleaseTexturePage(97);
    }
}

TEST_F(CarSetup, SlotsOnSharedPagesLoadNoSkin)
{
    WritePagedCars();
    // The two shared pages are loaded first, and their handles are kept. A skin loaded over one of
    // them, or a page released with the car, would change the handle.
    LoadTexturePage("D:\\gfx\\menu.bmp", 80);
    LoadTexturePage("D:\\gfx\\menu.bmp", 85);
    TextureHandle* font = gTexturePages[80].texture;
    TextureHandle* effects = gTexturePages[85].texture;
    testing::internal::CaptureStderr();
    // By the rule of 64 plus the slot, these slots would land on pages 80, 85 and 90, which belong
    // to the font, the effects and car 28.
    for (int32_t slot : {16, 21, 26}) {
        PLAYER_SLOT& s = BuildInSlot(slot, 3);
        EXPECT_EQ(gTexturePages[80].texture, font);
        EXPECT_EQ(gTexturePages[85].texture, effects);
        EXPECT_EQ(gTexturePages[90].used, 0) << "slot " << slot;
        FreeSlot(s);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(gTexturePages[80].fileName, "D:\\gfx\\menu.bmp");
    EXPECT_EQ(gTexturePages[80].texture, font) << "freeing a shared-page car keeps the page";
    EXPECT_EQ(gTexturePages[85].texture, effects);
    // Logged at most once a run (an earlier test may have logged it already).
    const size_t first = log.find("no car skin loaded");
    // Passes if the message is absent or appears once, and fails on a second occurrence.
    EXPECT_TRUE(first == std::string::npos || log.find("no car skin loaded", first + 1) == std::string::npos) << log;
    // The slots next to them keep their own pages.
    PLAYER_SLOT& s = BuildInSlot(15, 3);
    EXPECT_STREQ(gTexturePages[79].fileName, "D:\\cars\\paged\\car.bmp");
    FreeSlot(s);
}

TEST_F(CarSetup, FreeingCountsTheWorldRevisionOncePerModel)
{
    WritePagedCars();
    PLAYER_SLOT* s = Create(3);
    ASSERT_NE(s, nullptr);
    // Only the difference is compared, since earlier work may have raised the counter. Unsigned
    // subtraction gives the right count even if it wraps.
    const uint32_t before = gWorldRevision;
    FreeCarModels(s);
    EXPECT_EQ(gWorldRevision - before, 4u);   // models 0, 1, 17 and 18
    for (const auto& lods : s->modelSet.models) EXPECT_EQ(lods[0].block, nullptr);
    EXPECT_EQ(s->modelSet.bodyModel, nullptr);
    EXPECT_EQ(gTexturePages[64].texture, nullptr);
}

TEST_F(CarSetup, AModelNumberOutsideTheSlotsNamesNoModel)
{
    dir_.write("cars/fixture/part.m", ModelFileBytes());
    CAR_INFO& e = cars_[7];
    // A valid model is loaded in slot 0, so the null pointers below come from the numbers in the
    // entry and not from an empty set.
    std::strcpy(e.modelFile[0], "D:\\cars\\fixture\\part.m");
    e.body.modelNum = 19;
    e.wheel[0].modelNum = 40;
    e.wheel[1].modelNum = -7;
    e.spring[2].modelNum = 1000000;
    e.spinner.modelNum = 19;
    // The section model is valid and the top model is not. The car counts as having an aerial only
    // with both, so the flags must stay 0.
    e.aerial.secModelNum = 0;
    e.aerial.topModelNum = 25;
    PLAYER_SLOT* s = Create(7);
    ASSERT_NE(s, nullptr);
    const CAR_MODEL_SET& set = s->modelSet;
    EXPECT_EQ(set.bodyModel, nullptr);
    EXPECT_EQ(set.wheelModel[0], nullptr);
    EXPECT_EQ(set.wheelModel[1], nullptr);
    EXPECT_EQ(set.springModel[2], nullptr);
    for (uint8_t f : set.partFlags) EXPECT_EQ(f, 0);
    EXPECT_EQ(set.flags, 0);
}

TEST_F(CarSetup, ACorruptBodyModelLeavesTheSlotFree)
{
    dir_.write("cars/fixture/part.m", ModelFileBytes());
    std::string bad = ModelFileBytes();
    // Half the file is gone, so reading runs out of data before the model is complete.
    bad.resize(bad.size() / 2);
    dir_.write("cars/fixture/broken.m", bad);
    dir_.write("cars/fixture/hull.hul", HullFileBytes());
    const kstest::Pixels texels(4 * 4 * 4, 200);
    dir_.write("cars/fixture/car.bmp", kstest::Bmp24(40, 4, 4, texels));
    // Slot 0 breaks the body model itself. Slot 2 is a model no part needs here, with good ones in
    // the slots before it, so models already loaded have to be given back too.
    for (int modelSlot : {0, 2}) {
        SCOPED_TRACE(modelSlot);
        // All paths are written again in each round, which also repairs the model broken in the
        // round before.
        CAR_INFO& e = cars_[8];
        std::strcpy(e.tPageFile, "D:\\cars\\fixture\\car.bmp");
        std::strcpy(e.collFile, "D:\\cars\\fixture\\hull.hul");
        std::strcpy(e.modelFile[0], "D:\\cars\\fixture\\part.m");
        std::strcpy(e.modelFile[1], "D:\\cars\\fixture\\part.m");
        std::strcpy(e.modelFile[modelSlot], "D:\\cars\\fixture\\broken.m");
        const int objects = gObjectCount;
        try {
            Create(8);
            ADD_FAILURE() << "the broken model was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("Corrupt model file"), std::string::npos) << error.what();
        }
        EXPECT_EQ(gPlayerCount, 0);
        EXPECT_EQ(gPlayerList, nullptr);
        // The free list must start at slot 0 again, which shows that the failed player went back
        // to it and was not merely unlinked from the active list.
        EXPECT_EQ(gFreePlayerSlots, &gPlayerSlots[0]);
        EXPECT_EQ(gObjectCount, objects);
        EXPECT_EQ(gTexturePages[64].texture, nullptr);
        for (const auto& lods : gPlayerSlots[0].modelSet.models) EXPECT_EQ(lods[0].block, nullptr);
    }
}

TEST_F(CarSetup, BuildingAgainInPlaceFreesTheFormerCar)
{
    dir_.write("cars/fixture/hull.hul", HullFileBytes());
    dir_.write("cars/fixture/part.m", ModelFileBytes());
    std::strcpy(cars_[9].collFile, "D:\\cars\\fixture\\hull.hul");
    std::strcpy(cars_[9].modelFile[0], "D:\\cars\\fixture\\part.m");
    PLAYER_SLOT* s = Create(9);
    ASSERT_NE(s, nullptr);
    // No FreeCar is called in between, so the set-up itself has to release the hulls and models of
    // the car it replaces.
    SetupCarFromInfo(s, 9);     // the same car again: its hulls are read anew
    EXPECT_EQ(s->body->body.shape.hullCount, 1);
    SetupCarFromInfo(s, 10);    // a car without hulls
    // Car 10 names no hull file. Counts and pointers must be cleared, or the body would keep using
    // the freed hulls of car 9.
    EXPECT_EQ(s->body->body.shape.hullCount, 0);
    EXPECT_EQ(s->body->body.shape.worldHulls, nullptr);
    EXPECT_EQ(s->car.carInfoIndex, 10);
    SetupCarFromInfo(s, 9);
    EXPECT_EQ(s->body->body.shape.hullCount, 1);
    // The leak checker of the sanitizer build sees whether anything was lost.
}

TEST_F(CarSetup, AnUnknownCarIsRefused)
{
    // The table has 40 entries, so 40 is the first index past its end. Refusal is an exception and
    // not a null result, and no player may be left behind.
    for (int32_t car : {-1, 40, INT_MAX}) {
        EXPECT_THROW(Create(car), std::runtime_error) << car;
        EXPECT_EQ(gPlayerCount, 0);
    }
}

TEST_F(CarSetup, SelectableCarsWrapAndStayPutWhenAlone)
{
    struct Case { std::vector<int> selectable, cheated; int32_t from, next, prev; };
    // Starting at 2 with car 5 hidden, both directions reach 9, one by skipping and the other by
    // wrapping. An index outside the table gives the first car going forward and the last going
    // back. With no other choice the walk returns where it started.
    const Case cases[] = {
        {{2, 5, 9}, {}, 5, 9, 2},
        {{2, 5, 9}, {}, 9, 2, 5},        // wraps
        {{2, 5, 9}, {}, 2, 5, 9},
        {{2, 5, 9}, {5}, 2, 9, 9},       // the second cheat mark hides a car
        {{5}, {}, 5, 5, 5},              // nothing else qualifies
        {{}, {}, 3, 3, 3},
        {{2, 5, 9}, {}, 100, 2, 9},      // an index past the table
        {{2, 5, 9}, {}, -3, 2, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        // The fixture makes all cars selectable, so the first 12 are cleared. The later ones stay
        // selectable, and a walk that ignored the count of 12 would find them.
        for (int i = 0; i < 12; ++i) cars_[i].selectable = 0;
        for (int i : c.selectable) cars_[i].selectable = 1;
        for (int i : c.cheated) cars_[i].cheatMarks[1] = 1;
        gCarCount = 12;
        EXPECT_EQ(NextSelectableCar(c.from), c.next);
        EXPECT_EQ(PrevSelectableCar(c.from), c.prev);
        for (int i : c.cheated) cars_[i].cheatMarks[1] = 0;
    }
    // Cars 2, 5 and 9 are still selectable from the last case, so the answer from 3 would be 5 if
    // the first mark hid car 4.
    cars_[4].selectable = 1;
    cars_[4].cheatMarks[0] = 1;    // the first mark does not hide a car
    EXPECT_EQ(NextSelectableCar(3), 4);
}

TEST_F(CarSetup, TranslateCarInfoMovesThePartOffsets)
{
    // Both names must refer to one function, so the checks made through either hold for the other.
    EXPECT_EQ(&TranslateCar, &TranslateCarInfo);
    CAR_INFO e = FixtureCar();
    const VECTOR3 d{1, 2, 3};
    TranslateCar(&e, &d);
    ExpectNear(e.body.offset, FixtureCar().body.offset + d);
    ExpectNear(e.wheel[2].offset1, FixtureCar().wheel[2].offset1 + d);
    // The second wheel offset stays as it was, while the first one moves with the car.
    ExpectNear(e.wheel[2].offset2, FixtureCar().wheel[2].offset2);
    // The spinner and the aerial of the test car start at zero, so their offsets must equal the
    // shift itself.
    ExpectNear(e.spinner.offset, d);
    ExpectNear(e.aerial.offset, d);
}

// The generated content: every car builds, stands on the grid of track_00 and
// is freed; the leak checker of the sanitizer build watches the whole run.
TEST_F(CarSetup, EveryGeneratedCarBuildsOnTheGridOfTrack00)
{
#ifndef KESTRUNE_CONTENT_TOOL
    GTEST_SKIP() << "no content generator in this build";
#else
    ASSERT_TRUE(kstest::MakeGeneratedContentView(dir_.path()));
    // The output of the discovery is captured and dropped to keep it out of the test log.
    testing::internal::CaptureStdout();
    DiscoverContent();
    testing::internal::GetCapturedStdout();
    ReadLevelInfo("track_00", "D:\\levels\\track_00", false);
    gStartPos = gLevelInfo.STARTPOS;
    gStartAngle = gLevelInfo.STARTROT;
    gStartGridType = gLevelInfo.STARTGRID;
    int built = 0;
    // Cars are built in groups of 16 because slots 0..15 use pages 64..79. A seventeenth car at
    // once would fall on shared page 80 and get no skin.
    for (int32_t first = 0; first < gCarCount; first += 16) {
        std::vector<PLAYER_SLOT*> players;
        for (int32_t car = first; car < std::min(first + 16, gCarCount); ++car) {
            if (!IsCarInstalled(car)) continue;
            SCOPED_TRACE(car);
            VECTOR3 pos;
            MATRIX3 m;
            // The number of cars built so far is the grid slot, so a car that is not installed
            // leaves no gap.
            GetGridPosition(int32_t(players.size()), &pos, &m);
            PLAYER_SLOT* s = CreatePlayer(PLAYER_CPU, 2, car, &pos, &m);
            ASSERT_NE(s, nullptr);
            players.push_back(s);
            const CAR& c = s->car;
            ExpectNear(s->body->body.pos, pos, 0.0f);
            EXPECT_GT(s->modelSet.hulls.hullCount, 0);
            EXPECT_NE(s->modelSet.bodyModel, nullptr);
            EXPECT_TRUE(std::isfinite(c.steerScale) && std::isfinite(s->body->body.invInertia.m[1][1]));
            EXPECT_LE(c.carBox.xmin, pos.x);
            EXPECT_GE(c.carBox.xmax, pos.x);
            EXPECT_NE(gTexturePages[car == 28 ? 90 : 64 + s->index].texture, nullptr);
            ++built;
        }
        // The group is removed before the next one, which frees its slots and pages for reuse.
        for (PLAYER_SLOT* s : players) RemovePlayer(s);
        EXPECT_EQ(gPlayerCount, 0);
    }
    // Cars that are not installed are skipped, so without a lower bound the test could pass with
    // hardly any car built.
    EXPECT_GE(built, 49);
    gCarShadows.clear();
    gCarCatalogue.clear();
    gCarInstalled.clear();
    gCarSkins.clear();
    ResetLevelTable();
    // Empties the table the discovery made. It has to run before the saved pointer is taken again,
    // so that TearDown puts back the table that is current after this call, with a count of 0 to
    // match.
    AllocateCarInfo(0);
    savedInfo_ = gCarInfo;   // discovery replaced the table the fixture saw
    savedCount_ = 0;
#endif
}

} // namespace
