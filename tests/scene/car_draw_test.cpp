// The car drawers on the recording back-end with a car built by hand: its
// levels of detail by view depth, the view radius of a parked car, the
// reflection-only draw of a car that does not collide, the static-mesh opt-out,
// the respawn dissolve and environment colour, the aerial and its motion-blur
// quads, and the mirror plane put back when a draw throws. Every model the
// drawers hand to DrawModelInstance is seen through the world render
// callback, which the model drawer calls for each draw.
#include "scene/car_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <stdexcept>
#include <utility>
#include <vector>

#include "level/models.h"
#include "model_fixture.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "race/cameras.h"
#include "race/race_frame.h"
#include "scene/dynamic_lights.h"
#include "scene/env_mapping.h"
#include "scene/light_snapshots.h"
#include "scene/mirror_planes.h"
#include "scene/mirror_regions.h"
#include "scene/model_caches.h"
#include "scene_fixture.h"
#include "world_fixture.h"

namespace {

struct DRAWN {
    MODEL* model;
    uint16_t flags;
    VECTOR3 position;
    MATRIX3 matrix;
    float dissolveOffset;   // gModelDissolve[0] when drawn
};
std::vector<DRAWN>* sDrawn = nullptr;
bool sThrow = false;

void RecordDraw(MODEL* model, MATRIX3* matrix, VECTOR3* position, uint16_t* flags)
{
    if (sThrow) throw std::runtime_error("draw failed");
    sDrawn->push_back({model, *flags, *position, *matrix, gModelDissolve[0]});
}

// A cube of half size `half` as one level of detail.
MODEL_LOD_DATA CubeLod(float half, uint32_t colour)
{
    MODEL_LOD_DATA lod;
    const VECTOR3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const VECTOR3& n : normals) kstest::AddModelFace(lod, half, kstest::FACE_SPEC{n, colour});
    return lod;
}

// `levels` levels of detail (the rest empty) into a five-level model slot.
void LoadLevels(MODEL* lods, int levels, float half)
{
    std::vector<MODEL_LOD_DATA> data;
    for (int k = 0; k < levels; ++k) data.push_back(CubeLod(half - float(k), 0xFF8090A0u + uint32_t(k)));
    ks::ByteWriter w;
    WriteModelFile(w, data);
    LoadModelFromBytes(w.bytes.data(), w.bytes.size(), "cars/test/part.m", lods, 0, CAR_MODEL_LODS, 0, 100);
}

// Model slots of the hand-built car.
enum { kBody = 0, kWheel = 1, kSpring = 2, kAxle = 3, kPin = 4, kSpinner = 5, kSection = 17, kTip = 18 };

class SceneCarDraw : public kstest::SceneFrameTest {
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        guard_ = std::make_unique<kstest::ModelDrawGuard>();
        switches_ = CarDrawSwitches();
        CarDrawSwitches() = CAR_DRAW_SWITCHES{};
        kstest::SetDefaultView();
        sDrawn = &drawn;
        sThrow = false;
        gWorldPassHooks.runWorldRenderCallbacks = RecordDraw;
        gCurrentCamera = nullptr;
        gStepsThisFrame = 1;
        gMotionBlurQuadCount = 0;
        for (LIGHT& l : gLights) l = LIGHT{};
        gModelLightCount = gWorldLightCount = 0;

        slot = std::make_unique<PLAYER_SLOT>();
        PLAYER_SLOT& s = *slot;
        s.type = PLAYER_LOCAL;
        s.body = &body;
        CAR& car = s.car;
        CAR_MODEL_SET& set = s.modelSet;
        car.body = &body;
        car.modelSet = &set;
        car.controlState = 1;
        car.scale = 1.0f;
        car.envMatrix = gIdentityMatrix;
        car.carInfoIndex = 3;
        body.type = -1;
        body.body.matrix = gIdentityMatrix;

        LoadLevels(set.models[kBody], 5, 30.0f);
        LoadLevels(set.models[kWheel], 3, 8.0f);   // levels 3 and 4 absent
        for (int slotIndex : {kSpring, kAxle, kPin, kSpinner, kSection, kTip}) LoadLevels(set.models[slotIndex], 1, 3.0f);
        set.bodyModel = set.models[kBody];
        set.spinnerModel = set.models[kSpinner];
        set.aerialSectionModel = set.models[kSection];
        set.aerialTopModel = set.models[kTip];
        set.flags = CAR_HAS_SPINNER | CAR_HAS_AERIAL;
        set.envRgb = 0x204080;
        for (int j = 0; j < CAR_WHEEL_COUNT; ++j) {
            set.partFlags[j] = CAR_PART_WHEEL | CAR_PART_SPRING | CAR_PART_AXLE | CAR_PART_PIN;
            set.wheelModel[j] = set.models[kWheel];
            set.springModel[j] = set.models[kSpring];
            set.axleModel[j] = set.models[kAxle];
            set.pinModel[j] = set.models[kPin];
            set.axleOffset[j] = {0, 0, 40.0f - 20.0f * float(j)};
            car.wheelAnchor[j] = {j % 2 ? 20.0f : -20.0f, 0, j < 2 ? 30.0f : -30.0f};
            car.springOffset[j] = {0, -10, 31.0f - 20.0f * float(j)};
        }
        car.bodyOffset = {0, -5, 7};
        car.spinnerOffset = {0, -20, -11};
        car.aerialOffset = {10, -20, -25};
        PlaceAt({0, 0, 600});
    }
    void TearDown() override
    {
        for (MODEL* lods : slot->modelSet.models) FreeModels(lods, CAR_MODEL_LODS);
        CarDrawSwitches() = switches_;
        gMirrorRegions.clear();
        for (LIGHT& l : gLights) l = LIGHT{};
        gModelLightCount = gWorldLightCount = 0;
        gCurrentCamera = nullptr;
        gStepsThisFrame = 0;
        gMotionBlurQuadCount = 0;
        ClearLightSnapshots();
        guard_.reset();
        sDrawn = nullptr;
        kstest::SetDefaultView();
        SceneFrameTest::TearDown();
    }

    // The body at p and every part posed around it, as the pose code leaves
    // them; the aerial straight up from its mount.
    void PlaceAt(VECTOR3 p)
    {
        CAR& car = slot->car;
        body.body.pos = p;
        car.bodyModelPos = p + car.bodyOffset;
        for (int j = 0; j < CAR_WHEEL_COUNT; ++j) {
            WHEEL& w = car.wheels[j];
            w.centre = p + car.wheelAnchor[j];
            w.visualMatrix = gIdentityMatrix;
            WHEEL_PARTS& parts = car.wheelParts[j];
            parts.springPos = p + car.springOffset[j];
            parts.axlePos = p + slot->modelSet.axleOffset[j];
            parts.pinPos = p + car.springOffset[j];
            parts.springMatrix = parts.axleMatrix = parts.pinMatrix = gIdentityMatrix;
        }
        car.spinnerWorldPos = p + car.spinnerOffset;
        car.spinnerWorldMatrix = gIdentityMatrix;
        const VECTOR3 base = p + car.aerialOffset;
        for (int k = 0; k < 3; ++k) car.aerial.aerialNodes[k].pos = base + VECTOR3{0, -20.0f * float(k), 0};
    }

    std::vector<const DRAWN*> DrawsOf(const MODEL* lods, int levels = CAR_MODEL_LODS) const
    {
        std::vector<const DRAWN*> out;
        for (const DRAWN& d : drawn)
            if (d.model >= lods && d.model < lods + levels) out.push_back(&d);
        return out;
    }
    int LevelOf(const DRAWN& d, const MODEL* lods) const { return int(d.model - lods); }
    MODEL* Models(int slotIndex) { return slot->modelSet.models[slotIndex]; }

    std::unique_ptr<kstest::ModelDrawGuard> guard_;
    CAR_DRAW_SWITCHES switches_{};
    std::vector<DRAWN> drawn;
    WORLD_OBJECT body{};
    std::unique_ptr<PLAYER_SLOT> slot;
};

TEST_F(SceneCarDraw, ViewDepthPicksTheLevelOfDetailAndPartsFallBackPastAbsentLevels)
{
    struct CASE {
        float depth;
        int body;
        int wheel;   // levels 3 and 4 of the wheel are empty
    };
    const CASE cases[] = {{500, 0, 0}, {960, 0, 0}, {1100, 1, 1}, {1344, 2, 2}, {1728, 2, 2},
                          {1800, 3, 2}, {2112, 4, 2}, {5000, 4, 2}};
    for (const CASE& c : cases) {
        drawn.clear();
        PlaceAt({0, 0, c.depth});
        DrawCar(slot.get());
        const std::vector<const DRAWN*> bodies = DrawsOf(Models(kBody));
        ASSERT_EQ(bodies.size(), 1u) << c.depth;
        EXPECT_EQ(LevelOf(*bodies[0], Models(kBody)), c.body) << "depth " << c.depth;
        const std::vector<const DRAWN*> wheels = DrawsOf(Models(kWheel));
        ASSERT_EQ(wheels.size(), 4u) << c.depth;
        for (const DRAWN* w : wheels) EXPECT_EQ(LevelOf(*w, Models(kWheel)), c.wheel) << "depth " << c.depth;
        EXPECT_EQ(slot->car.inView, 1);
        EXPECT_EQ(slot->car.seenOnce, 1);
    }
    EXPECT_EQ(CarLevelOfDetail(960.0f), 0);
    EXPECT_EQ(CarLevelOfDetail(1344.0f), 2);
    EXPECT_EQ(CarLevelOfDetail(2112.0f), 4);
}

// A car whose body went NaN (a car file with finite nonsense) or lies
// infinitely far away picks one of the five levels; its parts are drawn, if
// at all, from the models the set holds.
TEST_F(SceneCarDraw, ABodyThatIsNotFiniteNeverPicksALevelOutsideTheFive)
{
    const float nan = std::nanf("");
    const std::pair<float, int32_t> depths[] = {{nan, 0}, {-nan, 0}, {INFINITY, 4}, {-INFINITY, 0}, {3e38f, 4}};
    for (const auto& [depth, level] : depths) EXPECT_EQ(CarLevelOfDetail(depth), level) << depth;
    for (VECTOR3 p : {VECTOR3{nan, nan, nan}, VECTOR3{0, 0, nan}, VECTOR3{0, 0, INFINITY}, VECTOR3{nan, 0, 600}}) {
        drawn.clear();
        PlaceAt(p);
        DrawCar(slot.get());
        DrawRespawningCar(slot.get());
        for (const DRAWN& d : drawn) {
            bool known = false;
            for (MODEL* lods : slot->modelSet.models) known = known || (d.model >= lods && d.model < lods + CAR_MODEL_LODS);
            EXPECT_TRUE(known) << "a draw outside the car's models at " << p.x << ", " << p.y << ", " << p.z;
        }
    }
}

TEST_F(SceneCarDraw, EveryPartIsDrawnOnceAndOnlyTheBodyCarriesTheEnvironmentLayer)
{
    DrawCar(slot.get());
    EXPECT_EQ(DrawsOf(Models(kBody)).size(), 1u);
    for (int part : {kWheel, kSpring, kAxle, kPin}) EXPECT_EQ(DrawsOf(Models(part)).size(), 4u) << "slot " << part;
    EXPECT_EQ(DrawsOf(Models(kSpinner)).size(), 1u);
    EXPECT_EQ(DrawsOf(Models(kSection), 1).size() + DrawsOf(Models(kTip), 1).size(), 4u);
    for (const DRAWN& d : drawn)
        EXPECT_EQ((d.flags & MODEL_DRAW_ENV_CAMERA) != 0, d.model == Models(kBody)) << "model slot draw";
    EXPECT_EQ(drawn.front().model, Models(kBody));   // the body first
    // A part the mask leaves out is not drawn.
    drawn.clear();
    slot->modelSet.partFlags[2] = CAR_PART_WHEEL;
    slot->modelSet.flags = CAR_HAS_AERIAL;
    DrawCar(slot.get());
    EXPECT_EQ(DrawsOf(Models(kSpring)).size(), 3u);
    EXPECT_EQ(DrawsOf(Models(kWheel)).size(), 4u);
    EXPECT_TRUE(DrawsOf(Models(kSpinner)).empty());
}

TEST_F(SceneCarDraw, ParkedCarIsTestedWithTheLargerRadius)
{
    // Behind the eye: a sphere of 70 ends before the near plane, one of 210
    // reaches past it.
    PlaceAt({0, 0, -100});
    DrawCar(slot.get());
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(slot->car.inView, 0);
    body.type = 7;
    DrawCar(slot.get());
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(slot->car.inView, 1);
    // And a car inside a hiding box of the view draws nothing.
    drawn.clear();
    PlaceAt({0, 0, 600});
    VISIBOX_ENTRY box{1, 0, -500, 500, -500, 500, 100, 1100};
    gVisibleCubeBoxes[0] = &box;
    gVisibleCubeBoxCount = 1;
    DrawCar(slot.get());
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(slot->car.inView, 0);
    gVisibleCubeBoxCount = 0;
}

TEST_F(SceneCarDraw, NonCollidingCarShowsOnlyItsReflectionOverAMirrorAndNothingElsewhere)
{
    kstest::SetTestView({0, -300, 0}, {0, 0, 600}, 10000.0f);
    gRenderOptions.mirrors = 1;
    slot->type = PLAYER_CPU;
    slot->car.controlState = 2;
    DrawCar(slot.get());
    EXPECT_TRUE(drawn.empty()) << "no mirror under the car";

    gMirrorRegions = {{-1000, 1000, 0, 2000, 40.0f}};
    DrawCar(slot.get());
    ASSERT_FALSE(drawn.empty());
    for (const DRAWN& d : drawn) {
        EXPECT_TRUE(d.flags & MODEL_DRAW_REFLECTION_ONLY);
        EXPECT_TRUE(d.flags & MODEL_DRAW_MIRRORED);
    }
    EXPECT_EQ(gMirrorHeight, 40.0f);

    // A ghost is drawn whole; so is a colliding car.
    for (int32_t type : {int32_t(PLAYER_GHOST), int32_t(PLAYER_CPU)}) {
        drawn.clear();
        slot->type = type;
        slot->car.controlState = type == PLAYER_GHOST ? 2 : 1;
        DrawCar(slot.get());
        ASSERT_FALSE(drawn.empty());
        for (const DRAWN& d : drawn) {
            EXPECT_FALSE(d.flags & MODEL_DRAW_REFLECTION_ONLY) << "type " << type;
            EXPECT_TRUE(d.flags & MODEL_DRAW_MIRRORED) << "type " << type;
        }
    }
    // With the eye below the mirror there is no reflection.
    drawn.clear();
    kstest::SetTestView({0, 300, 0}, {0, 0, 600}, 10000.0f);
    DrawCar(slot.get());
    ASSERT_FALSE(drawn.empty());
    for (const DRAWN& d : drawn) EXPECT_FALSE(d.flags & MODEL_DRAW_MIRRORED);
}

TEST_F(SceneCarDraw, SoftBodiedCarAndTheValidationSwitchDropTheStaticMesh)
{
    // A static mesh has its materials collected for the world revision by the
    // model GPU cache; any other model is rescanned on every draw.
    struct CASE {
        const char* name;
        int32_t car;
        bool validate;
        bool staticMesh;
    };
    const CASE cases[] = {{"an ordinary car", 3, false, true},
                          {"car 34", SOFT_BODY_CAR, false, false},
                          {"the validation switch", 3, true, false}};
    ++gWorldRevision;   // as any model load leaves it: never the 0 of a fresh cache entry
    for (const CASE& c : cases) {
        ClearModelCaches();
        slot->car.carInfoIndex = c.car;
        CarDrawSwitches().validateCarMesh = c.validate;
        DrawCar(slot.get());
        const auto entry = gModelGpuCaches.find(Models(kBody));
        ASSERT_NE(entry, gModelGpuCaches.end()) << c.name;
        EXPECT_EQ(entry->second.materialsRevision == gWorldRevision, c.staticMesh) << c.name;
    }
}

TEST_F(SceneCarDraw, LightsAreGatheredOnceForTheBodyAndLightEveryPart)
{
    LIGHT* light = AllocLightSlot();
    *light = LIGHT{};
    light->position = {0, -60, 560};
    light->reach = 400;
    light->axes = gIdentityMatrix;
    light->coneWidth = 90;
    light->red = light->green = light->blue = 100;
    light->kind = LIGHT_OMNI;
    ComputeLightDerivedFields(light);
    light->flags = LIGHT_MODELS;
    gRenderOptions.dynamicLights = 1;
    UpdateLights();
    DrawCar(slot.get());
    ASSERT_FALSE(drawn.empty());
    for (const DRAWN& d : drawn) EXPECT_TRUE(d.flags & MODEL_DRAW_LIT);
    // The body and the wheels take shader lighting, each under its own key;
    // the small parts are lit on the CPU with one colour.
    EXPECT_EQ(gLightSnapshotCache.count(&slot->car.bodyModelPos), 1u);
    for (const WHEEL& w : slot->car.wheels) EXPECT_EQ(gLightSnapshotCache.count(&w.centre), 1u);
    EXPECT_GT(Models(kSpring)[0].vertices[0].lightRed, 0);
    // Out of the light's reach nothing is lit.
    drawn.clear();
    PlaceAt({0, 0, 3000});
    DrawCar(slot.get());
    ASSERT_FALSE(drawn.empty());
    for (const DRAWN& d : drawn) EXPECT_FALSE(d.flags & MODEL_DRAW_LIT);
}

TEST_F(SceneCarDraw, ReflectingCameraMapsTheBodyFromTheCameraOtherCamerasByTheRollingMatrix)
{
    gRenderOptions.envMapping = 1;
    kstest::SetTestView({100, -300, 0}, {0, 0, 600}, 10000.0f);
    RotationMatrixXYZ(&body.body.matrix, 0.05f, 0.1f, 0.0f);
    RotationMatrixXYZ(&slot->car.envMatrix, 0.2f, 0.0f, 0.1f);
    const VECTOR3 at = body.body.pos;
    CAMERA camera{};
    camera.mode = 0;
    camera.subType = 5;
    gCurrentCamera = &camera;
    auto envAfterDraw = [&] {
        DrawCar(slot.get());
        const MATRIX3 m = gEnvMatrix;
        const int16_t page = gEnvPage;
        const uint32_t colour = gEnvColour;
        return std::tuple{m, page, colour};
    };
    const auto [reflecting, reflectingPage, reflectingColour] = envAfterDraw();
    SetEnvMatrixFromCamera(&at, &body.body.matrix, 0.0f, 0x204080, 0.0f, 1.0f);
    EXPECT_EQ(std::memcmp(&reflecting, &gEnvMatrix, sizeof reflecting), 0);
    EXPECT_EQ(reflectingPage, 83) << "the camera way on the rolling page";
    EXPECT_EQ(reflectingColour, 0x204080u);

    for (const int32_t subType : {0, 4}) {
        camera.subType = subType;
        const auto [rolling, rollingPage, rollingColour] = envAfterDraw();
        SetEnvMatrixFromRotation(&body.body.matrix, &slot->car.envMatrix, 0x204080, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(std::memcmp(&rolling, &gEnvMatrix, sizeof rolling), 0) << "sub-type " << subType;
        EXPECT_NE(std::memcmp(&rolling, &reflecting, sizeof rolling), 0);
        EXPECT_EQ(rollingPage, 83);
    }
    gCurrentCamera = nullptr;
}

TEST_F(SceneCarDraw, RespawnDissolvesInOverTheFirstSecondAndOutAfterThePlacing)
{
    struct CASE {
        float countdown;
        float placed;
        float scale;      // gModelDissolve scale s
        uint32_t env;     // the body's environment colour
    };
    // ENVRGB 0x204080: e' = 256 at the ends, 0 while |t - 1| <= 0.5, 128 at 0.25.
    const CASE cases[] = {
        {2.0f, 0.0f, 0.0f, 0x204080}, {1.5f, 0.0f, 3.0f, 0x000000}, {1.0f, 0.0f, 6.0f, 0x000000},
        {1.0f, 1.0f, 6.0f, 0x000000}, {0.5f, 1.0f, 3.0f, 0x000000}, {0.25f, 1.0f, 1.5f, 0x102040},
    };
    slot->car.controlState = 2;
    for (const CASE& c : cases) {
        drawn.clear();
        slot->car.respawnTime = c.countdown;
        slot->car.respawnPlaced = c.placed;
        DrawRespawningCar(slot.get());
        EXPECT_FLOAT_EQ(gModelDissolve[1], c.scale) << "countdown " << c.countdown;
        EXPECT_EQ(gModelDissolve[2], -100.0f);
        EXPECT_EQ(gEnvColour, c.env) << "countdown " << c.countdown;
        ASSERT_FALSE(drawn.empty());
        for (const DRAWN& d : drawn) {
            EXPECT_TRUE(d.flags & MODEL_DRAW_DISSOLVE);
            EXPECT_FALSE(d.flags & (MODEL_DRAW_MIRRORED | MODEL_DRAW_REFLECTION_ONLY));
        }
    }
    // Each part dissolves from its own mount: pins from their spring's.
    const CAR& car = slot->car;
    EXPECT_EQ(DrawsOf(Models(kBody))[0]->dissolveOffset, car.bodyOffset.z);
    for (int j = 0; j < CAR_WHEEL_COUNT; ++j) {
        EXPECT_EQ(DrawsOf(Models(kWheel))[size_t(j)]->dissolveOffset, car.wheelAnchor[j].z);
        EXPECT_EQ(DrawsOf(Models(kSpring))[size_t(j)]->dissolveOffset, car.springOffset[j].z);
        EXPECT_EQ(DrawsOf(Models(kPin))[size_t(j)]->dissolveOffset, car.springOffset[j].z);
        EXPECT_EQ(DrawsOf(Models(kAxle))[size_t(j)]->dissolveOffset, slot->modelSet.axleOffset[j].z);
    }
    EXPECT_EQ(DrawsOf(Models(kSpinner))[0]->dissolveOffset, car.spinnerOffset.z);
    EXPECT_EQ(DrawsOf(Models(kTip), 1)[0]->dissolveOffset, car.aerialOffset.z);

    // A ghosted car out of its countdown pulses, without environment layer.
    drawn.clear();
    slot->car.respawnTime = 0.0f;
    gHudPulse = 77.0f;
    DrawRespawningCar(slot.get());
    EXPECT_EQ(gModelDissolve[2], 77.0f);
    EXPECT_EQ(gModelDissolve[1], 2.0f);
    ASSERT_FALSE(drawn.empty());
    for (const DRAWN& d : drawn) EXPECT_FALSE(d.flags & MODEL_DRAW_ENV_CAMERA);
    gHudPulse = 0.0f;
}

TEST_F(SceneCarDraw, OnlyTheRespawningDrawerKeepsTheScaleOnTheAerial)
{
    slot->car.scale = 0.5f;
    auto aerialScaled = [&](bool respawning) {
        drawn.clear();
        if (respawning) DrawRespawningCar(slot.get());
        else DrawCar(slot.get());
        EXPECT_EQ(gModelScale, 0.5f);
        EXPECT_TRUE(DrawsOf(Models(kBody))[0]->flags & MODEL_DRAW_SCALED);
        const std::vector<const DRAWN*> tips = DrawsOf(Models(kTip), 1);
        EXPECT_EQ(tips.size(), 1u);
        return !tips.empty() && (tips[0]->flags & MODEL_DRAW_SCALED);
    };
    EXPECT_FALSE(aerialScaled(false));
    EXPECT_TRUE(aerialScaled(true));
}

TEST_F(SceneCarDraw, MirrorPlaneIsPutBackWhenADrawThrows)
{
    gSession.mirror = 1;   // the car's plane takes effect on a mirrored track
    const MIRROR_PLANE before = gMirrorPlane;
    sThrow = true;
    EXPECT_THROW(DrawCar(slot.get()), std::runtime_error);
    EXPECT_THROW(DrawRespawningCar(slot.get()), std::runtime_error);
    EXPECT_EQ(gMirrorPlane.active, before.active);
    EXPECT_EQ(std::memcmp(&gMirrorPlane, &before, sizeof before), 0);
    sThrow = false;
    DrawCar(slot.get());
    EXPECT_EQ(std::memcmp(&gMirrorPlane, &before, sizeof before), 0);
}

// ---- The aerial -----------------------------------------------------------------------

class SceneCarAerial : public SceneCarDraw {
protected:
    CAR_AERIAL& A() { return slot->car.aerial; }
    void SetNodes(VECTOR3 base, VECTOR3 mid, VECTOR3 tip)
    {
        A().aerialNodes[0].pos = base;
        A().aerialNodes[1].pos = mid;
        A().aerialNodes[2].pos = tip;
    }
    void Draw() { DrawCarAerial(&A(), Models(kSection), Models(kTip), 0); }
};

TEST_F(SceneCarAerial, FirstDrawAfterAResetRecordsNoBlurTheNextRecordsFour)
{
    A().blurPrimed = 0;   // as ResetAerial leaves it
    Draw();
    EXPECT_EQ(gMotionBlurQuadCount, 0);
    EXPECT_EQ(A().blurPrimed, 1);
    EXPECT_EQ(drawn.size(), 4u);
    Draw();
    ASSERT_EQ(gMotionBlurQuadCount, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(gMotionBlurQuads[k].colour[0], 0u);
        EXPECT_EQ(gMotionBlurQuads[k].colour[1], k == 3 ? 0x800000u : 0u);
    }
}

TEST_F(SceneCarAerial, BlurRunsTowardThePreviousPointsByTheStepsOfTheFrame)
{
    const VECTOR3 base{0, 0, 600};
    SetNodes(base, base + VECTOR3{0, -20, 0}, base + VECTOR3{0, -40, 0});
    A().blurPrimed = 0;
    Draw();
    // The whole aerial moved 8 along x.
    const VECTOR3 shift{8, 0, 0};
    SetNodes(base + shift, base + VECTOR3{0, -20, 0} + shift, base + VECTOR3{0, -40, 0} + shift);
    struct CASE {
        uint32_t steps;
        float h;   // (2 / steps) / 5
    };
    for (const CASE& c : {CASE{2, 0.2f}, CASE{0, 0.0f}}) {
        gStepsThisFrame = c.steps;
        gMotionBlurQuadCount = 0;
        Draw();
        ASSERT_EQ(gMotionBlurQuadCount, 4);
        for (int k = 0; k < 4; ++k) {
            const MOTION_BLUR_QUAD& q = gMotionBlurQuads[k];
            const VECTOR3& p0 = A().drawPoints[k];
            const VECTOR3& p1 = A().drawPoints[k + 1];
            const VECTOR3 prev0 = A().prevDrawPoints[k], prev1 = A().prevDrawPoints[k + 1];
            const VECTOR3 d1 = p1 + (prev1 - p1) * (float(k + 3) * c.h);
            const VECTOR3 d0 = p0 + (prev0 - p0) * (float(k + 2) * c.h);
            const VECTOR3 expected[4] = {p0, p1, d1, d0};
            for (int corner = 0; corner < 4; ++corner) {
                EXPECT_FLOAT_EQ(q.corners[corner][0], expected[corner].x) << "steps " << c.steps << " quad " << k;
                EXPECT_FLOAT_EQ(q.corners[corner][1], expected[corner].y);
                EXPECT_FLOAT_EQ(q.corners[corner][2], expected[corner].z);
            }
            if (c.steps == 0) {   // no width
                EXPECT_EQ(q.corners[2][0], q.corners[1][0]);
                EXPECT_EQ(q.corners[3][0], q.corners[0][0]);
            } else {
                EXPECT_NE(q.corners[2][0], q.corners[1][0]);
            }
        }
        // The second pass of the loop sees the first pass's points as previous.
    }
}

TEST_F(SceneCarAerial, PieceShorterThanATenthIsSkippedButItsQuadIsRecorded)
{
    // Points every 0.075 down: the pieces 1 and 3 are too short; 2 and the tip
    // each span two of them from the last drawn point.
    const VECTOR3 base{0, 0, 600};
    SetNodes(base, base + VECTOR3{0, -0.15f, 0}, base + VECTOR3{0, -0.3f, 0});
    A().blurPrimed = 1;
    Draw();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].model, Models(kSection));
    EXPECT_EQ(drawn[1].model, Models(kTip));
    for (const DRAWN& d : drawn) {
        EXPECT_NEAR(VectorLength(MatrixRow(d.matrix, 1)), 0.15f, 1e-5f) << "row 1 spans the piece";
        EXPECT_NEAR(VectorLength(MatrixRow(d.matrix, 2)), 1.0f, 1e-5f);
        EXPECT_NEAR(VectorLength(MatrixRow(d.matrix, 0)), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(drawn[0].position.y, -0.15f, 1e-6f);
    EXPECT_NEAR(drawn[1].position.y, -0.3f, 1e-6f);
    EXPECT_EQ(gMotionBlurQuadCount, 4);
}

TEST_F(SceneCarAerial, PauseKeepsThePreviousPoints)
{
    const VECTOR3 base{0, 0, 600};
    SetNodes(base, base + VECTOR3{0, -20, 0}, base + VECTOR3{0, -40, 0});
    Draw();
    SetNodes(base + VECTOR3{5, 0, 0}, base + VECTOR3{5, -20, 0}, base + VECTOR3{5, -40, 0});
    gSession.paused = 1;
    Draw();
    Draw();   // a paused frame draws again: the points before the pause stay
    EXPECT_EQ(A().prevDrawPoints[4].x, 0.0f);
    EXPECT_EQ(A().drawPoints[4].x, 5.0f);
    gSession.paused = 0;
    Draw();
    EXPECT_EQ(A().prevDrawPoints[4].x, 5.0f);
}

TEST_F(SceneCarAerial, The257thQuadOfAViewIsDropped)
{
    for (int i = 0; i < 257; ++i) {
        const VECTOR3 c{float(i), 0, 0};
        RecordMotionBlurQuad(&c, &c, &c, &c, uint32_t(i));
    }
    EXPECT_EQ(gMotionBlurQuadCount, MOTION_BLUR_QUAD_LIMIT);
    EXPECT_EQ(gMotionBlurQuads[255].colour[1], 255u);
    EXPECT_EQ(gMotionBlurQuads[255].corners[2][0], 255.0f);
}

// A part's level of detail lowers past levels without polygons and never
// below the first: a part whose model files are all empty (springs with
// empty models) reads level 0 whatever level the view asks for.
TEST(SceneCarPartLevel, LowersPastEmptyLevelsAndStopsAtTheFirst)
{
    MODEL_POLY poly{};
    struct Case {
        const char* name;
        bool filled[CAR_MODEL_LODS];
        int32_t asked, got;
    };
    const Case cases[] = {
        {"all empty, nearest", {false, false, false, false, false}, 0, 0},
        {"all empty, farthest", {false, false, false, false, false}, 4, 0},
        {"level asked has polygons", {true, false, true, false, false}, 2, 2},
        {"lowered to the nearest filled", {true, false, true, false, false}, 4, 2},
        {"lowered to the first", {true, false, true, false, false}, 1, 0},
        {"only the far levels filled", {false, false, false, true, true}, 2, 0},
    };
    for (const Case& c : cases) {
        MODEL lods[CAR_MODEL_LODS] = {};
        for (int i = 0; i < CAR_MODEL_LODS; ++i)
            if (c.filled[i]) {
                lods[i].polys = &poly;
                lods[i].polyCount = 1;
            }
        EXPECT_EQ(CarPartLevel(lods, c.asked), &lods[c.got]) << c.name;
    }
    // A level with a count but no polygons is empty too.
    MODEL counted[CAR_MODEL_LODS] = {};
    counted[3].polyCount = 5;
    EXPECT_EQ(CarPartLevel(counted, 3), &counted[0]);
}

} // namespace
