/*
 * Runs the intro as a timed chain of steps over a small level with three cars, a cloth logo, a
 * solid logo and one camera. StartIntroSequence loads everything and calls ResetIntroScene; after
 * that UpdateIntroFrame and DrawIntroFrame are meant to run once per frame, and EndIntroSequence
 * tears down. RunIntroStep waits on the current step's timer, then fires its action, which changes
 * fields, cars, camera goal or logo. Physics runs in fixed steps after that, and the camera glides
 * towards its goal last. The step index, cars and camera are globals shared by these functions.
 */
#include "frontend/intro/intro_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "audio/audio_services.h"
#include "audio/sound_bank.h"
#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "frontend/intro/intro_ribbon.h"
#include "frontend/intro/logo_cloth.h"
#include "frontend/menu_checks.h"
#include "frontend/world/frontend_world.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/light_file_format.h"
#include "level/render_world.h"
#include "level/visiboxes.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/sparks.h"
#include "objects/trails.h"
#include "objects/world_object.h"
#include "physics/body_collision.h"
#include "physics/car_controls.h"
#include "physics/car_setup.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/view_transform.h"
#include "scene/dynamic_lights.h"
#include "scene/mesh_cache.h"
#include "scene/mirror_planes.h"
#include "scene/mirror_regions.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_callbacks.h"
#include "render/texture_loader.h"

int32_t gIntroStep = 0;
int32_t gIntroFinished = 0;
PLAYER_SLOT* gIntroCars[INTRO_CAR_COUNT] = {};
CAMERA* gIntroCamera = nullptr;
float gIntroCameraSpeed = 0.0f;
FORCE_FIELD* gIntroForceField = nullptr;
WORLD_OBJECT* gIntroLogoObject = nullptr;
int32_t gIntroImpactHandled = 0;
LIGHT* gIntroLight = nullptr;
float gIntroStepTimers[INTRO_STEP_COUNT] = {};
// Owns the keys. The flying car's body just borrows a pointer to them from FireFlight on.
std::unique_ptr<KEY_ANIMATION> gIntroAnimation;

// Each entry holds an eye and a point to look at; the orientation is empty until
// StartIntroSequence computes it. Entry 0 opens the intro, 1 is the goal after the burst, 2 is
// where the cut lands and 3 is the goal from then on.
INTRO_CAMERA_POS gIntroViewpoints[INTRO_VIEWPOINT_COUNT] = {
    {{0, -170, 200}, {0, -170, 1000}, {}},
    {{0, -170, -100}, {0, 0, 800}, {}},
    {{-350, -70, -1000}, {0, -170, 1000}, {}},
    {{0, -700, -300}, {0, 0, 0}, {}},
};

namespace {

struct INTRO_CAR_ENTRY {
    int32_t car;
    VECTOR3 start;
};
// Entry 0 is the car that flies the path; entries 1 and 2 are the pair sent off by FireDriveBy.
constexpr INTRO_CAR_ENTRY kIntroCars[INTRO_CAR_COUNT] = {
    {33, {0, -170, 4700}},
    {0, {155, -30, -2100}},
    {13, {1135, -30, -2000}},
};

constexpr const char* kIntroFolder = "levels/intro";
constexpr const char* kIntroBase = "levels/intro/intro";
constexpr const char* kIntroPath = "levels/intro/ufopath.pth";
constexpr float kNear = 4.0f, kFar = 8000.0f;
constexpr float kEverywhere = 1000000.0f;
// Up is negative y, so this amount is subtracted from the keys.
constexpr float kPathRaise = 28.0f;
constexpr float kDriveThrottle = -100;   // forward drive
constexpr float kExhaustFromPercent = 58;

const VECTOR3 kOrigin{0, 0, 0};
const VECTOR3 kLogoDrop{0, -1000, 0};
const VECTOR3 kParking{-10000, 10000, -10000};

// Seconds each step waits before it fires (0: one frame).
constexpr float kStepWaits[INTRO_STEP_COUNT - 1] = {0.0f, 3.0f, 0.8f, 1.0f, 0.0f, 2.1f, 1.5f, 3.2f};

int32_t sCameraGoal = 0;
int32_t sSavedRules = 0;
// Set before loading begins, so that EndIntroSequence also cleans up after a start that threw
// halfway.
bool sSceneBuilt = false;
bool sSceneStarted = false;   // everything built: the end prints the cars

const float kWholeLevel[6] = {-kEverywhere, kEverywhere, -kEverywhere, kEverywhere, -kEverywhere, kEverywhere};
const float kWholeHalf[3] = {kEverywhere, kEverywhere, kEverywhere};

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

MATRIX3 YawMatrix(float a)
{
    MATRIX3 m{};
    m.m[0][0] = std::cos(a);
    m.m[0][2] = std::sin(a);
    m.m[1][1] = 1.0f;
    m.m[2][0] = -std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}

void PlaceIntroCar(int32_t i, const VECTOR3& at, const MATRIX3& orientation)
{
    if (gIntroCars[i]) PlaceCar(&gIntroCars[i]->car, &at, &orientation);
}

void ClearControls(PLAYER_SLOT* car)
{
    if (car) car->controls = CONTROL_INPUT{};
}

// The flying car as a plain local car: the local type's handlers, moved by
// the car physics again, cursors back at the start.
void MakeNormalLocalCar(PLAYER_SLOT* car)
{
    if (!car || !car->body) return;
    // The type is set before the handlers are copied, so the saved copies are the ones in force
    // afterwards and replace the PlayAnimKeyframes that FireFlight put in savedMove.
    SetPlayerType(car, PLAYER_LOCAL);
    car->car.controlState = 1;
    WORLD_OBJECT* body = car->body;
    body->savedMove = body->onMove;
    body->savedPostCollision = body->onPostCollision;
    body->keyPosIndex = body->keyRotIndex = 0;
}

void SetDriveThrottle()
{
    for (int32_t i = 1; i < INTRO_CAR_COUNT; ++i)
        if (gIntroCars[i]) gIntroCars[i]->controls.throttle = int8_t(kDriveThrottle);
}

void SetCameraGoal(int32_t viewpoint) { sCameraGoal = viewpoint; }

void CutCameraTo(int32_t viewpoint)
{
    // Jumps without gliding. The camera must exist and the viewpoint's orientation must be
    // computed already. The goal is untouched, so SmoothIntroCamera carries on from here towards
    // whatever goal is set.
    const INTRO_CAMERA_POS& v = gIntroViewpoints[viewpoint];
    gIntroCamera->pos = v.eye;
    gIntroCamera->quat = v.orientation;
    QuaternionToMatrix(&gIntroCamera->quat, &gIntroCamera->matrix);
}

void RemoveIntroField()
{
    // Clearing the pointer makes a second call harmless. It runs before a new field is stored, so
    // the old one is not left active with nothing pointing to it.
    if (gIntroForceField) RemoveForceField(gIntroForceField);
    gIntroForceField = nullptr;
}

// --- The step table ---------------------------------------------------------------

void FireLaunch()
{
    // The car starts at z = 4700. Over the 3 seconds before the burst it covers about 4500 units
    // if nothing slows it, which brings it close to the origin.
    if (gIntroCars[0] && gIntroCars[0]->body) gIntroCars[0]->body->body.vel = {0, 0, -1500};
}

void FireBurst()
{
    const VECTOR3 c = kLogoClothCentre;
    ApplyClothVortex({c.x, c.y - 20, c.z}, 50, {20, 20, -1200});
    RemoveIntroField();
    // The vector (20, 100, 250) has length exactly 270, so this is a unit direction, and the
    // field's strength of 270 restores the original vector.
    const VECTOR3 direction{20.0f / 270.0f, 100.0f / 270.0f, 250.0f / 270.0f};
    FORCE_FIELD* f = AddForceField(0, &kOrigin, &gIdentityMatrix, kWholeLevel, kWholeHalf, direction, 270.0f, 0.2f, 0);
    // The field can be refused. The intro then goes on without it, and the null is stored as it
    // is.
    if (f) {
        f->kind = FIELD_KIND_LINEAR_SPIN;
        f->params.spin.spin = {250, 0, 150};
        f->test = TestBoxField;
        f->apply = ApplyLinearFieldWithSpin;
    }
    gIntroForceField = f;
    gIntroCameraSpeed = 2.0f;
    SetCameraGoal(1);
}

void WhileSwirling()
{
    const VECTOR3 c = kLogoClothCentre;
    ApplyClothVortex({c.x - 150, c.y - 20, c.z}, 30, {0, 0, -10});
    ApplyClothVortex({c.x - 70, c.y + 20, c.z}, 20, {0, 0, -50});
    ApplyClothVortex({c.x + 100, c.y - 50, c.z}, 20, {0, 0, -100});
}

void FireGravity()
{
    // ResetIntroScene removed the level's own gravity field, so gravity returns to the scene here,
    // in place of the burst field.
    RemoveIntroField();
    gIntroForceField = AddForceField(0, &kOrigin, &gIdentityMatrix, kWholeLevel, kWholeHalf, gGravityDir, 2200.0f,
                                     0.0f, 0);
}

void FireCut()
{
    gIntroClothVisible = 0;
    PlaceIntroCar(0, kParking, gIdentityMatrix);
    // At speed 0 the camera stays on viewpoint 2 although its goal is already 3; it starts to move
    // when WhileFlying raises the speed.
    gIntroCameraSpeed = 0.0f;
    CutCameraTo(2);
    SetCameraGoal(3);
}

void FireFlight()
{
    PLAYER_SLOT* car = gIntroCars[0];
    if (!car || !car->body) return;
    WORLD_OBJECT* body = car->body;
    body->keyAnimation = gIntroAnimation.get();
    // Makes the present moment key frame 0, as PlayAnimKeyframes measures elapsed time from
    // createdMs.
    body->createdMs = gRaceClockMs;
    body->keyPosIndex = body->keyRotIndex = 0;
    if (body->keyAnimation) body->onMove = body->savedMove = PlayAnimKeyframes;
    // Puts the car on the first key at once. Otherwise the easing in PlayAnimKeyframes would drag
    // it in from the parking spot. The reader guarantees that key 0 exists.
    if (gIntroAnimation) PlaceIntroCar(0, gIntroAnimation->positionKeys[0].position, gIdentityMatrix);
}

// Over the 2.1 second wait the speed rises from 0 to about 0.42.
void WhileFlying() { gIntroCameraSpeed += 0.2f * gFrameDt; }

void FireLogoDrop()
{
    // A turn of 0.1 radians about z, nearly 6 degrees, so the logo falls slightly tilted from 1000
    // units up.
    MATRIX3 m{};
    m.m[0][0] = std::cos(0.1f);
    m.m[0][1] = -std::sin(0.1f);
    m.m[1][0] = std::sin(0.1f);
    m.m[1][1] = std::cos(0.1f);
    m.m[2][2] = 1.0f;
    gIntroLogoObject = CreateObject(&kLogoDrop, &m, INTRO_LOGO_TYPE, nullptr);
}

void HandleLanding()
{
    // Waits for the logo's first impact and then acts once; the flag keeps later bounces from
    // repeating the sound, push and shake.
    if (gIntroImpactHandled || !gIntroLogoObject || gIntroLogoObject->body.impactStrength == 0.0f) return;
    const VECTOR3& at = gIntroLogoObject->body.pos;
    PlaySound3D(INTRO_LANDING_SOUND, 0, at.x, at.y, at.z, nullptr, 22050, 127);
    PLAYER_SLOT* car = gIntroCars[0];
    if (car && car->body) {
        // Takes the car off the keyframe path, so that the push below acts on a body moved by the
        // car physics.
        SetPlayerType(car, PLAYER_LOCAL);
        ClearControls(car);
        RIGID_BODY& b = car->body->body;
        const VECTOR3 push{0, -100, 0};
        // The upward push acts 100 units from the centre, against the matrix's third row, so it
        // also tips the car. With an identity matrix r is (0, 0, -100) and the cross product r x
        // push adds (-10000, 0, 0) to the angular impulse.
        const VECTOR3 r{-100 * b.matrix.m[2][0], -100 * b.matrix.m[2][1], -100 * b.matrix.m[2][2]};
        b.impulse.y += push.y;
        b.angImpulse.x += r.y * push.z - r.z * push.y;
        b.angImpulse.y += r.z * push.x - r.x * push.z;
        b.angImpulse.z += r.x * push.y - r.y * push.x;
    }
    if (gIntroCamera) gIntroCamera->shake = 0.5f;
    const VECTOR3 up{0, -5, 0};
    CreateSpark(20, &kOrigin, 0.0f, &up, 0);
    gIntroImpactHandled = 1;
}

void WhileLanding()
{
    gIntroCameraSpeed += 3.5f * gFrameDt;
    // The shake dies away before HandleLanding can set it, so the landing frame shows the full
    // 0.5. At 4 per second it is gone after an eighth of a second.
    if (gIntroCamera) gIntroCamera->shake = std::max(0.0f, gIntroCamera->shake - 4.0f * gFrameDt);
    HandleLanding();
}

void FireDriveBy()
{
    // Turns the logo into a fixed obstacle: no handlers, no motion left over, and an inverse mass
    // of zero, which stands for an infinitely heavy body.
    if (WORLD_OBJECT* logo = gIntroLogoObject) {
        logo->onMove = nullptr;
        logo->onPostCollision = nullptr;
        logo->body.invMass = 0.0f;
        logo->body.vel = logo->body.dVel = logo->body.impulse = VECTOR3{0, 0, 0};
    }
    // The two cars have been in the physics since the reset, so they are put back on their marks
    // before driving off.
    PlaceIntroCar(1, kIntroCars[1].start, gIdentityMatrix);
    PlaceIntroCar(2, kIntroCars[2].start, YawMatrix(0.4f));
    SetDriveThrottle();
    // Ends the flight even if the logo never struck anything and HandleLanding did not run.
    MakeNormalLocalCar(gIntroCars[0]);
    ClearControls(gIntroCars[0]);
}

// Nothing is left to change; RunIntroStep moves past the table after this call, and its next call
// reports the end.
void FireEnd() {}

// whileWaiting may be null and runs on each frame of the wait, including the one that fires; fire
// is called without a test and must be set.
struct INTRO_STEP {
    void (*whileWaiting)();
    void (*fire)();
};
// Shares its index with kStepWaits, so a step added or moved here needs the same change there.
// RunIntroPhysics and TestIntroSounds also name step 7, the drive-by, by number. The waits add up
// to 11.6 seconds.
const INTRO_STEP kSteps[INTRO_STEP_COUNT - 1] = {
    {nullptr, FireLaunch},       {nullptr, FireBurst},   {WhileSwirling, FireGravity}, {nullptr, FireCut},
    {nullptr, FireFlight},       {WhileFlying, FireLogoDrop}, {WhileLanding, FireDriveBy}, {SetDriveThrottle, FireEnd},
};

void RunIntroStep()
{
    if (gIntroStep >= INTRO_STEP_COUNT - 1) {
        gIntroFinished = 1;
        return;
    }
    const INTRO_STEP& step = kSteps[gIntroStep];
    float& timer = gIntroStepTimers[gIntroStep];
    timer += gFrameDt;
    if (step.whileWaiting) step.whileWaiting();
    // The comparison is strict, so a wait of 0 fires on the first frame with a positive duration.
    // At most one step fires per frame.
    if (!(timer > kStepWaits[gIntroStep])) return;
    timer = 0.0f;
    step.fire();
    ++gIntroStep;
}

// The flying car's exhaust along the last part of its path.
void EmitExhaust()
{
    PLAYER_SLOT* car = gIntroCars[0];
    if (!gIntroAnimation || !car || !car->body) return;
    const WORLD_OBJECT* body = car->body;
    const int32_t c = body->keyPosIndex;
    // A cursor past the last key means the path is finished, so the exhaust stops there.
    if (c < 0 || c >= gIntroAnimation->positionKeyCount()) return;
    const int64_t end = gIntroAnimation->endFrame;
    // The position as a whole percentage of the path. With an end frame of 200, key frame 117
    // gives 58 and emits nothing, while 118 gives 59 and does. The 64-bit product cannot overflow
    // for a 32-bit frame.
    const int64_t p = int64_t(gIntroAnimation->positionKeys[size_t(c)].frame) * 100 / end;
    if (p <= int64_t(kExhaustFromPercent)) return;
    VECTOR3 at = body->body.pos;
    at.y += 25.0f * float(end - p) / (float(end) - kExhaustFromPercent);
    const VECTOR3 still{0, 0, 0};
    CreateSpark(19, &at, 0.0f, &still, 0);
}

void RunIntroPhysics()
{
    const float frameDt = gFrameDt;
    // Time that doesn't fill a step is carried to the next frame. If a step were 10 ms, 4 ms
    // carried plus a 33 ms frame would give 3 steps and carry 7.
    const uint32_t total = gStepRemainderMs + gFrameMs;
    uint32_t steps = total / PHYSICS_STEP_MS;
    gStepRemainderMs = total % PHYSICS_STEP_MS;
    if (steps > MAX_STEPS_PER_FRAME) {
        // Steps beyond the limit are not simulated, but the clock still advances by them, so the
        // keyframed flight keeps to real time after a slow frame.
        gRaceClockMs += (steps - MAX_STEPS_PER_FRAME) * PHYSICS_STEP_MS;
        steps = MAX_STEPS_PER_FRAME;
    }
    // The code called in the loop sees the step length as the frame time. The real value is put
    // back afterwards because the camera and the step timers count in whole frames.
    gFrameDt = PHYSICS_STEP_SECONDS;
    for (uint32_t k = 0; k < steps; ++k) {
        // Repeated before each control pass, so the drive-by cars have full throttle whenever
        // ProcessPlayerControls runs.
        if (gIntroStep == 7) SetDriveThrottle();
        ProcessPlayerControls();
        MoveAllObjects();
        CollideAllObjects();
        gRaceClockMs += PHYSICS_STEP_MS;
        EmitExhaust();
    }
    gFrameDt = frameDt;
}

void SmoothIntroCamera()
{
    CAMERA* camera = gIntroCamera;
    if (!camera) return;
    const INTRO_CAMERA_POS& goal = gIntroViewpoints[sCameraGoal];
    // The share of the remaining distance covered in this frame: speed 2 at 0.02 s gives 0.04. The
    // cap at 1 prevents overshooting the goal after a long frame or at high speed.
    const float f = std::min(gIntroCameraSpeed * gFrameDt, 1.0f);
    camera->pos.x += (goal.eye.x - camera->pos.x) * f;
    camera->pos.y += (goal.eye.y - camera->pos.y) * f;
    camera->pos.z += (goal.eye.z - camera->pos.z) * f;
    QUAT q;
    SlerpQuaternion(&camera->quat, &goal.orientation, f, &q);
    camera->quat = q;
    QuaternionToMatrix(&camera->quat, &camera->matrix);
    SetProjectionViewport(0, 0, 640, 480, 512);
    // The view is set only after the pose is final, and the visibility mask uses the same
    // position, so drawing and culling agree.
    SetViewTransform(&camera->matrix, &camera->pos, camera->shake);
    UpdateCameraVisiboxMask(camera->pos);
}

void TakeIntroLight()
{
    gIntroLight = nullptr;
    for (LIGHT& light : gLights) {
        // Zero flags mark a free slot. The first one is taken; if there is none, gIntroLight stays
        // null and the intro runs without its own light.
        if (light.flags != 0) continue;
        LIGHT_FILE_RECORD record{};
        record.position[0] = 0;
        record.position[1] = -200;
        record.position[2] = 0;
        record.reach = 600;
        record.matrix[0] = record.matrix[4] = record.matrix[8] = 1;
        record.red = record.green = record.blue = 255;
        record.flags = LIGHT_WORLD | LIGHT_MODELS;
        record.kind = 1;
        LightFromFileRecord(record, &light);
        gIntroLight = &light;
        return;
    }
}

} // namespace

int32_t GetIntroCameraGoal() { return sCameraGoal; }
bool IsIntroSceneBuilt() { return sSceneBuilt; }

void StartIntroSequence(RenderWorldHolder& holder)
{
    UnloadLevel();
    ResetRaceState();
    sSceneBuilt = true;
    sSceneStarted = false;
    // Saved before it is overwritten; EndIntroSequence puts it back.
    sSavedRules = gSession.physicsMode;
    gSession.physicsMode = 1;
    gSession.paused = 0;
    gCountdownMs = 0;
    gStepRemainderMs = 0;
    gSession.gameMode = GAME_MODE_INTRO;
    gSession.levelIndex = FindLevelIndex("intro");
    gSession.mirror = 0;
    gSession.reverse = 0;

    ReadLevelInfo("intro", kIntroFolder, false);
    LoadRenderWorld(holder, kIntroFolder, nullptr);
    if (gAudio) LoadSoundTable(gAudio);
    ApplyLevelMirrorSettings();
    LoadMirrorRegions("levels/intro/intro.rim");
    LoadTexturePage("gfx/shadow.bmp", 84);
    InstallObjectTypeTable();
    LoadLevelAssets(kIntroBase, 0);
    ResetFrameRenderLists(holder, nullptr);
    BuildFrontendMirrorFaces(holder);

    char page[32];
    for (int32_t k = 1; k <= 3; ++k) {
        std::snprintf(page, sizeof page, "gfx/fxpage%d.bmp", k);
        LoadTexturePage(page, 84 + k);
    }
    gRenderOptions.envMapping = gRenderOptions.mirrors = gRenderOptions.shadows = gRenderOptions.dynamicLights = 1;
    gNearPlane = kNear;
    gFarPlane = kFar;
    gDepthRange = MakeDepthRange(kNear, kFar);

    for (int32_t i = 0; i < INTRO_CAR_COUNT; ++i) {
        gIntroCars[i] = CreatePlayer(PLAYER_LOCAL, 0, kIntroCars[i].car, &kIntroCars[i].start, &gIdentityMatrix);
        // A throw from here on leaves a half-built scene, which EndIntroSequence can still clear.
        if (!gIntroCars[i]) Fail("Cannot create intro car");
    }
    gViewPlayer = gIntroCars[0];

    std::FILE* file = OpenGameFile(kIntroPath, "rb");
    if (!file) Fail("Missing intro animation");
    gIntroAnimation = LoadAnimKeyframes(file);
    std::fclose(file);
    // The exhaust and the ribbon divide by the end frame less 60.
    if (!gIntroAnimation || gIntroAnimation->endFrame <= 60) {
        gIntroAnimation.reset();
        Fail("Invalid intro animation");
    }
    ConvertAnimRotations(*gIntroAnimation);
    // The keys are raised before the ribbon is built, since BuildIntroRibbon copies positions out
    // of them and would otherwise follow the lower path.
    for (ANIM_POSITION_KEY& key : gIntroAnimation->positionKeys) key.position.y -= kPathRaise;
    BuildIntroRibbon(*gIntroAnimation, gIntroAnimation->endFrame);

    ReleaseTexturePage(LOGO_CLOTH_PAGE);
    gTexturePages[LOGO_CLOTH_PAGE].texture = LoadIntroLogoTexture();
    gCurrentTexturePage = -2;

    TakeIntroLight();

    ResetCameras();
    gIntroCamera = AllocCamera(1);
    gCurrentCamera = gIntroCamera;
    // Must come before ResetIntroScene, whose camera cut copies the orientation of viewpoint 0.
    for (INTRO_CAMERA_POS& v : gIntroViewpoints) {
        MATRIX3 look;
        BuildLookMatrix(&v.eye, &v.lookAt, &look);
        MatrixToQuaternion(&look, &v.orientation);
    }

    // The cloth needs its storage before ResetIntroScene shapes it with BuildLogoCloth.
    AllocLogoCloth(LOGO_CLOTH_COLUMNS, LOGO_CLOTH_ROWS, 0.1f);
    ResetIntroScene();
    gIntroFinished = 0;
    sSceneStarted = true;
}

void ResetIntroScene()
{
    // Returns the built scene to its opening state without loading anything, so it needs the
    // level, cars and cloth in place. Pointers are cleared as soon as their object is removed,
    // which keeps a repeated reset from removing it twice.
    BuildLogoCloth();
    gIntroClothVisible = 1;
    gIntroStep = 0;
    for (float& t : gIntroStepTimers) t = 0.0f;
    RemoveIntroField();
    if (gGravityField) RemoveForceField(gGravityField);
    gGravityField = nullptr;
    if (gIntroLogoObject) DestroyObject(gIntroLogoObject);
    gIntroLogoObject = nullptr;
    for (int32_t i = 0; i < INTRO_CAR_COUNT; ++i) PlaceIntroCar(i, kIntroCars[i].start, gIdentityMatrix);
    gIntroImpactHandled = 0;
    for (PLAYER_SLOT* car : gIntroCars) ClearControls(car);
    MakeNormalLocalCar(gIntroCars[0]);
    if (gIntroCamera) {
        CutCameraTo(0);
        // Starts 50 units behind the goal, at z = 250 rather than 200, so the opening shot drifts
        // slowly forward at speed 0.35.
        gIntroCamera->pos.z += 50.0f;
    }
    SetCameraGoal(0);
    gIntroCameraSpeed = 0.35f;
}

int UpdateIntroFrame(int skip)
{
    // The queues are emptied first, so they hold this frame's effects alone. The step runs before
    // the physics, so a launch or a new field takes effect in the same frame, and the camera
    // follows once everything has moved. Returns 1 when the sequence is over or the caller asks to
    // skip.
    ClearEffectQueues();
    ClearWorldCallbacks();
    RunIntroStep();
    UpdateRaceOrderAndObjects();
    RunIntroPhysics();
    UpdateCarPosesWobble();
    UpdateLights();
    UpdateSparks();
    SmoothIntroCamera();
    return gIntroFinished || skip ? 1 : 0;
}

void DrawIntroFrame(RenderWorldHolder& holder)
{
    ApplyLevelFogColour();
    RenderWorldPass(holder);
    RenderSceneObjects();
    PrepareFrameFacesWithEffects();
    DrawTranslucentPolys();
    DrawCarShadows();
    if (gIntroAnimation && gIntroCars[0] && gIntroCars[0]->body) {
        const int32_t c = gIntroCars[0]->body->keyPosIndex;
        const int32_t n = gIntroAnimation->positionKeyCount();
        const int64_t end = gIntroAnimation->endFrame;
        if (c >= 0 && c < n) {
            // The ribbon grows with the flight: with an end frame of 260, a cursor key at frame
            // 161 shows 100 * 100 / 200 = 50 points. While the cursor is at 0, a first key at
            // frame 61 or lower shows none, which also hides the ribbon once the car is a normal
            // one again.
            const int64_t shown = (int64_t(gIntroAnimation->positionKeys[size_t(c)].frame) - 61) * 100 / (end - 60);
            if (shown > 0) DrawIntroRibbon(int32_t(std::min<int64_t>(shown, INTRO_RIBBON_POINTS)));
        } else if (c >= n) {
            DrawIntroRibbon(INTRO_RIBBON_POINTS);
        }
    }
    DrawSortedEffectPolys();
    DrawSparks();
    DrawTrails();
    PrepareFrameFacesPlain();
    if (gIntroClothVisible) {
        // Drawing also advances the cloth, so its motion depends on this function being called
        // once per frame.
        StepLogoCloth();
        DrawLogoCloth();
    }
}

void EndIntroSequence()
{
    // Does nothing when no scene was begun, so a second call has no effect.
    if (!sSceneBuilt) return;
    gSession.physicsMode = sSavedRules;
    // Printed before the car pointers are cleared and the level is unloaded, because the positions
    // are read from the bodies. A start that failed prints nothing.
    if (sSceneStarted) {
        for (int32_t i = 0; i < INTRO_CAR_COUNT; ++i) {
            const VECTOR3 at = gIntroCars[i] && gIntroCars[i]->body ? gIntroCars[i]->body->body.pos : VECTOR3{0, 0, 0};
            std::printf("INTRO CAR %d final %.1f %.1f %.1f\n", i, double(at.x), double(at.y), double(at.z));
        }
        std::fflush(stdout);
    }
    gIntroAnimation.reset();
    FreeIntroRibbon();
    FreeLogoCloth();
    gIntroLogoObject = nullptr;
    gIntroForceField = nullptr;
    gIntroLight = nullptr;
    for (PLAYER_SLOT*& car : gIntroCars) car = nullptr;
    UnloadLevel();
    ResetRaceState();
    gIntroCamera = nullptr;
    gCurrentCamera = nullptr;
    gViewPlayer = nullptr;
    sSceneBuilt = false;
    sSceneStarted = false;
}

// Checks a running intro and throws on the first mismatch. It has to be called during step 7,
// after the logo has landed and the two cars have had time to drive past, but before the sequence
// ends.
void TestIntroSounds()
{
    // The logo's landing sound, once and not looping.
    ExpectSoundEventCount(uint32_t(INTRO_LANDING_SOUND), -1, -1, 0, 1);
    if (gIntroAnimation && gIntroRibbonCount > 0) {
        const std::vector<ANIM_POSITION_KEY>& keys = gIntroAnimation->positionKeys;
        const VECTOR3 last = keys.back().position;
        const int32_t secondToLast = keys[keys.size() - 2].frame;
        for (int32_t j = 0; j < gIntroRibbonCount; ++j) {
            // Points sampled after the second-to-last key were copied from the last key, so the
            // exact comparison of floats below is valid.
            if (IntroRibbonSampleFrame(j, gIntroAnimation->endFrame) <= secondToLast) continue;
            const VECTOR3& p = gIntroRibbonPoints[j];
            if (p.x != last.x || p.y != last.y || p.z != last.z) Fail("Intro ribbon endpoint contains degenerate jitter");
        }
    }
    if (!gIntroAnimation || !gIntroLogoObject || gIntroStep != 7)
        Fail("Original Quarn sequence did not reach the three-car drive-by");
    for (int32_t i = 1; i < INTRO_CAR_COUNT; ++i)
        if (!gIntroCars[i] || !gIntroCars[i]->body || gIntroCars[i]->body->body.pos.z < -500.0f)
            Fail("Intro drive-by car did not pass the camera");
}

void RequireIntroScene() {}
