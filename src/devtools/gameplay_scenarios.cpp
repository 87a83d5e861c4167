/*
 * Runs the game's sound, pickup, shockwave, camera and fade code on small hand-made fixtures and
 * throws a runtime_error at the first result outside its bounds. Each scenario prints PASS lines
 * for what it has completed. The handlers take their input from globals such as gFrameDt, so a
 * test sets these before each call and puts them back at the end. The camera checks do this
 * through a scope object, which also restores them when a check throws. The fade checks draw real
 * frames and judge the pixels read back, relying on the frame time and UI pass that TestFades sets
 * first.
 */
#include "devtools/gameplay_scenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "audio/audio_services.h"
#include "audio/sound_events.h"
#include "frontend/screen_fade.h"
#include "objects/piano.h"
#include "objects/pickups.h"
#include "objects/shockwave.h"
#include "objects/sparks.h"
#include "objects/sprinkler.h"
#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/collision_grid.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "race/camera_checks.h"
#include "race/cameras.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "race/race_setup.h"
#include "scene/world_callbacks.h"

namespace {

// A sprinkler built from zeroed records, its head about to swing back: the
// click is armed and the previous swing lies above any swing of a still step.
struct TEST_SPRINKLER {
    // The object's data pointer leads to the member beside it, so a copied fixture would still
    // work on the data of the one it was copied from.
    WORLD_OBJECT object{};
    SPRINKLER_DATA data{};

    TEST_SPRINKLER()
    {
        object.type = OBJECT_TYPE_SPRINKLER;
        object.model = -1;
        object.cell = -1;
        object.body.matrix = gIdentityMatrix;
        object.data = &data;
    }
    // Sets all four inputs again on each call, so a swing does not depend on what the one before
    // left behind.
    void Swing(float pressure, float pressureTimer)
    {
        data.soundArmed = 1;
        data.previousSwing = 1.0f;
        data.pressure = pressure;
        data.pressureTimer = pressureTimer;
        MoveSprinkler(&object);
    }
};

// Sounds are stopped before the log is reset, so that the log starts empty for the next
// expectations. Logging is left on.
void EmptySoundLog()
{
    StopAllSounds();
    ResetSoundEventLog();
    gSoundEventLogging = true;
}

} // namespace

void TestPcSoundEvents()
{
    const float savedDt = gFrameDt;
    EmptySoundLog();
    PlaySound3D(PIANO_NOTE_SOUND, 0, 0.0f, 0.0f, 0.0f, nullptr, 12000, 127);
    // Finds the first black key positioned above 4. The expected 17600 below requires this index
    // to be 3, as 15200 + 800 * 3 = 17600.
    int32_t firstAbove = 0;
    while (firstAbove < PIANO_BLACK_KEYS && kPianoBlackPositions[firstAbove] <= 4) ++firstAbove;
    PlaySound3D(PIANO_NOTE_SOUND, 0, 0.0f, 0.0f, 0.0f, nullptr, 15200 + 800 * firstAbove, 127);
    ExpectSoundEventCount(PIANO_NOTE_SOUND, 12000, 127, 0, 1);
    ExpectSoundEventCount(PIANO_NOTE_SOUND, 17600, 127, 0, 1);

    EmptySoundLog();
    gFrameDt = 0.0f;   // nothing moves: only the swing-back click is heard
    TEST_SPRINKLER sprinkler;
    // The weak swing must be logged at volume 50 and the full one at 127, each once.
    sprinkler.Swing(0.4f, 0.0f);
    sprinkler.Swing(1.0f, 1.0f);
    ExpectSoundEventCount(SPRINKLER_CLICK_SOUND, 22050, 50, 0, 1);
    ExpectSoundEventCount(SPRINKLER_CLICK_SOUND, 22050, 127, 0, 1);
    // Sound 34 must not be heard at all from these swings.
    ExpectSoundEventCount(34, -1, -1, -1, 0);

    EmptySoundLog();
    // Starts from an empty log, so exactly one click has to come from this swing alone.
    sprinkler.Swing(1.0f, 1.0f);
    ExpectSoundEventCount(SPRINKLER_CLICK_SOUND, 22050, 127, 0, 1);

    gFrameDt = savedDt;
    StopAllSounds();
    std::printf("PASS original piano and sprinkler handlers use PC sound parameters\n");
    std::fflush(stdout);
}

void TestPickupDistribution()
{
    const int32_t savedEntries = gRaceSetup.entryCount;
    NormalisePickupWeights();
    int16_t normalised[4][11];
    static_assert(sizeof normalised == 88, "the four rows with their totals");
    // The snapshot is taken right after the normalisation and is what each rebuild is compared
    // with.
    std::memcpy(normalised, gPickupWeights, sizeof normalised);

    for (int32_t entries = 1; entries <= 6; ++entries) {
        gRaceSetup.entryCount = entries;
        BuildPickupWeights();
        // The second call imitates a race restart: if building scaled the weights again, the table
        // would drift away from the snapshot.
        BuildPickupWeights();
        if (std::memcmp(normalised, gPickupWeights, sizeof normalised) != 0)
            throw std::runtime_error("Race restart renormalized pickup weights");

        // Place `entries` stands for a CPU driver and reads row 100.
        for (int32_t place = 0; place <= entries; ++place) {
            const bool cpu = place == entries;
            long counts[11] = {};
            // Goes through all 32768 values once, so the counts are exact and the bounds below
            // need no allowance for chance.
            for (int32_t v = 0; v < 32768; ++v) counts[SelectPickupWeapon(place, cpu, v)]++;

            int32_t spread = 0;
            // Counts the weapons that come up more than once. Ten of eleven are enough, since the
            // leader and the CPU may go without the last one.
            for (long c : counts) spread += c > 1;
            if (spread < 10) throw std::runtime_error("Pickup distribution collapsed");
            if ((place == 0 || cpu) && counts[10] > 1)
                throw std::runtime_error("Leader/CPU incorrectly receives global stars");
            // Out of 32768 values, 1500 to 1800 is a chance of about 4.6 to 5.5 percent.
            if (entries == 6 && place == 5 && (counts[10] < 1500 || counts[10] > 1800))
                throw std::runtime_error("Last-place star probability differs from PC weights");
            if (entries == 6) {
                std::printf("PICKUP %s %ld:", cpu ? "CPU" : "position", long(place));
                for (long c : counts) std::printf(" %ld", c);
                std::printf("\n");
            }
        }
    }
    gRaceSetup.entryCount = savedEntries;
    // Rebuilt after the entry count is back, so the weights are built with the caller's number of
    // entries in place.
    BuildPickupWeights();
    std::printf("PASS exhaustive 15-bit pickup selection, 1-6 players, every race position and CPU, repeated "
                "initialization\n");
    std::fflush(stdout);
}

namespace {

// A shockwave built from zeroed records, as its init leaves one flying.
struct TEST_SHOCKWAVE {
    WORLD_OBJECT object{};
    SHOCKWAVE data{};

    TEST_SHOCKWAVE(float age, float speed)
    {
        data.moving = 1;
        data.age = age;
        data.radius = SHOCKWAVE_RADIUS;
        object.type = OBJECT_TYPE_SHOCKWAVE;
        object.model = -1;
        object.cell = -1;
        object.body.matrix = gIdentityMatrix;
        object.body.vel = {0.0f, 0.0f, speed};
        // Points at the member beside it, as in the sprinkler fixture, so this one must not be
        // copied either.
        object.data = &data;
    }
    bool Alive() const { return data.moving != 0; }
    void Update()
    {
        // Callbacks are cleared on both sides of the update, so none from an earlier step is
        // present and none is kept after the fixture is gone.
        ClearWorldCallbacks();
        UpdateShockwave(&object);
        ClearWorldCallbacks();
    }
};

} // namespace

void TestShockwave()
{
    const float savedDt = gFrameDt;
    // The rates lie on both sides of the 100 Hz physics step. At 2000 FPS a frame lasts 0.5 ms, so
    // about 19 of 20 frames see the wave in an unchanged position, and it must not count as
    // stopped there.
    for (const int fps : {30, 60, 144, 600, 2000}) {
        ResetSparks();
        TEST_SHOCKWAVE wave(0.0f, SHOCKWAVE_SPEED);
        gFrameDt = 1.0f / float(fps);
        double pending = 0.0;
        // A second and a half of flight at each rate, for example 45 frames at 30 FPS.
        for (int frame = 0; frame < fps * 3 / 2; ++frame) {
            // Frame time is gathered until a whole 0.01 s step is due, and the remainder carries
            // over. One frame at 30 FPS therefore makes three or four steps.
            pending += double(gFrameDt);
            for (; pending >= 0.01; pending -= 0.01) wave.object.body.pos.z += 60.0f;   // 100 Hz at 6000 a second
            wave.Update();
            if (!wave.Alive()) throw std::runtime_error("Moving shockwave expired between physics steps");
        }
        // About 300 particles in 1.5 seconds is 200 a second, whatever the frame rate. The margin
        // of one covers rounding at the ends.
        if (gSparkCount < 299 || gSparkCount > 301)
            throw std::runtime_error("Shockwave trail emission depends on frame rate");
        std::printf("PASS shockwave alive with %d trail particles at %d FPS / 100 Hz physics\n", int(gSparkCount), fps);
    }

    gFrameDt = 0.001f;
    {
        // Both waves stand still and differ only in age: at 0.1 the wave must survive, at 0.3 it
        // must expire, so the grace period has to end in between.
        TEST_SHOCKWAVE grace(0.1f, 0.0f);
        grace.Update();
        if (!grace.Alive()) throw std::runtime_error("Shockwave launch grace period lost");
        TEST_SHOCKWAVE blocked(0.3f, 0.0f);
        blocked.Update();
        if (blocked.Alive()) throw std::runtime_error("Blocked shockwave did not expire");
    }
    {
        // Past the grace period, a wave at exactly the stopped speed must live on, so the limit
        // itself still counts as moving.
        TEST_SHOCKWAVE boundary(0.3f, SHOCKWAVE_STOPPED_SPEED);
        boundary.Update();
        if (!boundary.Alive()) throw std::runtime_error("Shockwave speed boundary changed");
        // Flies at full speed, so only its age can end it.
        TEST_SHOCKWAVE old(2.0f, SHOCKWAVE_SPEED);
        old.Update();
        if (old.Alive()) throw std::runtime_error("Shockwave maximum lifetime lost");
    }
    gFrameDt = savedDt;
    ResetSparks();
    std::printf("PASS shockwave launch grace, stopped projectile, speed threshold and maximum lifetime\n");
    std::fflush(stdout);
}

// --- The start-of-race camera ------------------------------------------------------------

namespace {

// A car body from zeroed records, at rest at a pose.
struct TEST_CAR {
    WORLD_OBJECT object{};

    TEST_CAR(const VECTOR3& position, const MATRIX3& orientation)
    {
        object.type = OBJECT_TYPE_CAR_BODY;
        object.cell = -1;
        object.model = -1;
        object.cameraFactor = 1.0f;
        Place(position, orientation);
    }
    void Place(const VECTOR3& position, const MATRIX3& orientation)
    {
        // With equal current and previous positions the car shows no travel, and the camera has no
        // motion to follow.
        object.body.pos = object.body.prevPos = position;
        object.body.matrix = orientation;
        // The quaternion is derived from the same matrix, so both forms of the orientation agree.
        MatrixToQuaternion(&orientation, &object.body.quat);
    }
};

// The start grid, the camera views and the frame time the checks change.
struct START_CAMERA_STATE {
    // The member initialisers take the values at construction, so the object has to exist before a
    // check changes any of them.
    int32_t gridType = gStartGridType;
    float angle = gStartAngle;
    VECTOR3 position = gStartPos;
    float frameDt = gFrameDt;
    int32_t view = gCameraViewChoice[0];
    int32_t gameMode = gSession.gameMode;

    void Restore() const
    {
        gStartGridType = gridType;
        gStartAngle = angle;
        gStartPos = position;
        gFrameDt = frameDt;
        gCameraViewChoice[0] = view;
        gSession.gameMode = gameMode;
    }
};

// The cameras are checked in an empty world: whatever level is loaded (the
// frontend's, near the origin) is set aside, so that no wall bends the views.
class EmptyWorldScope {
public:
    // The grid is copied aside and replaced by an empty one. Copying the scope is forbidden
    // because each copy would put a grid back when destroyed.
    EmptyWorldScope() : grid_(gCollisionGrid) { gCollisionGrid = COLL_GRID_STATE{}; }
    ~EmptyWorldScope() { gCollisionGrid = grid_; }
    EmptyWorldScope(const EmptyWorldScope&) = delete;
    EmptyWorldScope& operator=(const EmptyWorldScope&) = delete;

private:
    COLL_GRID_STATE grid_;
};

// Far from the origin on purpose: a camera that wrongly starts at or passes through the origin is
// then off by tens of thousands of units.
constexpr VECTOR3 kFarTrack{80100.0f, -5800.0f, 49700.0f};
constexpr float kSweepSeconds = 3.0f;

void Check(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

// Compares each axis by itself, so the tolerance is half the side of a box and not the radius of a
// sphere.
bool Within(const VECTOR3& a, const VECTOR3& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// A heading of `radians` as a start rotation of the grid (kept in revolutions).
float StartRotation(float radians) { return radians / kRevolution; }

// A rotation about z with the axes in rows. A quarter turn gives c = 0 and s = 1, so the first row
// becomes (0, 1, 0) and the second (-1, 0, 0).
MATRIX3 RollMatrix(float revolutions)
{
    const float a = revolutions * kRevolution, c = std::cos(a), s = std::sin(a);
    return {{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

VECTOR3 GridSlot(int32_t slot)
{
    VECTOR3 p;
    MATRIX3 m;
    GetGridPosition(slot, &p, &m);
    return p;
}

// What a part of the start-camera scenario changes, put back when it ends.
struct START_CAMERA_SCOPE {
    // Members are initialised before the constructor body runs, so this holds the caller's values
    // and not the ones set below.
    START_CAMERA_STATE kept;
    EmptyWorldScope emptyWorld;
    START_CAMERA_SCOPE()   // a Single Race on the first grid layout, the far chase view
    {
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gStartGridType = 0;
        gCameraViewChoice[0] = 0;
    }
    ~START_CAMERA_SCOPE() { kept.Restore(); }
};

// The camera a race start gives, stepped over `seconds` of frames of 1/fps.
void RunCamera(CAMERA& camera, int32_t fps, float seconds)
{
    gFrameDt = 1.0f / float(fps);
    // Rounded to the nearest whole frame: half a second at 144 FPS is 72 frames.
    const int32_t frames = int32_t(std::lround(seconds * float(fps)));
    for (int32_t i = 0; i < frames; ++i) StepCamera(&camera);
}

} // namespace

// A race that starts at once takes the remembered view straight away,
// without the history of where the camera stood before.
void CheckImmediateStartCamera()
{
    const START_CAMERA_SCOPE scope;
    for (int32_t view = 0; view <= 2; ++view) {
        gCameraViewChoice[0] = view;
        TEST_CAR car(kFarTrack, gIdentityMatrix);
        CAMERA a{}, b{};
        SetGridCamera(&a, &car.object, 0, 0);
        // Camera a gets a false past far away while b starts from zeros. After the same call both
        // must agree, which shows that nothing of the old position survives.
        a.pos = a.prevPos = {-90000.0f, 80000.0f, -70000.0f};
        a.lastOffset = a.pos - kFarTrack;
        SetCameraByType(&a, &car.object, view);
        SetCameraByType(&b, &car.object, view);
        // Views 0 and 1 both follow the car and differ in subType, while view 2 is attached to it.
        Check(a.mode == (view == 2 ? CAMERA_MODE_ATTACHED : CAMERA_MODE_FOLLOW) && (a.subType == 1) == (view == 1),
              "Immediate start lost the remembered camera view");
        Check(Within(a.pos, b.pos, 0.01f) && Within(a.prevPos, b.prevPos, 0.01f) &&
                  Within(a.lastOffset, b.lastOffset, 0.01f) && Within(a.nearPoint, b.nearPoint, 0.01f) &&
                  Within(a.prevNearPoint, b.prevNearPoint, 0.01f) && Within(a.vel, b.vel, 0.01f),
              "Immediate start inherited a distant camera position or history");
        Check(VectorLength(a.pos - kFarTrack) <= 1500.0f, "Immediate camera is still far from the car");
        SetGridCamera(&a, &car.object, 0, 0);
        Check(a.mode == CAMERA_MODE_GRID, "Countdown lost the opening sweep");
        // Puts the clock at the end of the sweep, so a single update performs the hand-over
        // without stepping through three seconds.
        a.clock = kSweepSeconds;
        gFrameDt = 1.0f / 60.0f;
        a.update(&a);
        Check(a.mode == b.mode && a.subType == b.subType, "Countdown handoff lost the remembered view");
    }
}

// The sweep over the local grid row, the same at every track position
// and frame rate, ending in the follow view.
void CheckStartCameraSweep()
{
    const START_CAMERA_SCOPE scope;
    const VECTOR3 nearStart{100.0f, 200.0f, -300.0f};
    for (float rotation : {0.0f, 1.5f, 3.1415927f}) {
        // The first and the last slot of the grid.
        for (int32_t slot : {0, 7}) {
            for (int32_t fps : {30, 60, 600}) {
                gStartAngle = StartRotation(rotation);
                gStartPos = nearStart;
                const VECTOR3 slotA = GridSlot(slot);
                // Slot 0 is paired with slot 1. Slot 7 has no successor on the grid, so it takes
                // slot 6.
                const VECTOR3 pairA = GridSlot(slot + 1 < 8 ? slot + 1 : slot - 1);
                MATRIX3 carPose;
                VECTOR3 unused;
                GetGridPosition(slot, &unused, &carPose);
                TEST_CAR carA(slotA, carPose);
                CAMERA a{};
                SetGridCamera(&a, &carA.object, slot, 0);
                // Over the middle of the pair: the midpoint lies on the sweep's line seen from above.
                const VECTOR3 mid = (slotA + pairA) * 0.5f;
                const VECTOR3 along = a.targetOffset - a.offset, toMid = mid - a.offset;
                const float h = along.x * along.x + along.z * along.z;
                // Projects the midpoint on the sweep line: t is 0 at its start, 1 at its end and
                // 0.5 halfway. What is left over is the sideways distance, which may be at most
                // 0.01. A sweep of no length gives t = 0 instead of a division by zero.
                const float t = h > 0.0f ? (toMid.x * along.x + toMid.z * along.z) / h : 0.0f;
                const float dx = a.offset.x + along.x * t - mid.x, dz = a.offset.z + along.z * t - mid.z;
                Check(t >= 0.0f && t <= 1.0f && std::sqrt(dx * dx + dz * dz) <= 0.01f,
                      "Countdown sweep does not cross the local grid row");

                // Only the start position changes from here on. The angle is the same, so the pose
                // read for the first car serves the second one as well.
                gStartPos = kFarTrack;
                const VECTOR3 slotB = GridSlot(slot);
                TEST_CAR carB(slotB, carPose);
                CAMERA b{};
                SetGridCamera(&b, &carB.object, slot, 0);
                gFrameDt = 1.0f / float(fps);
                // Three seconds of frames, up to the hand-over (the clock's sum
                // of frame times may reach 3 s one frame late).
                const int32_t frames = int32_t(std::lround(kSweepSeconds * float(fps))) + 1;
                // Stops as soon as both cameras have left the sweep. Otherwise it ends after 91
                // frames at 30 FPS, and the mode check below fails.
                for (int32_t i = 0; i < frames && (a.mode == CAMERA_MODE_GRID || b.mode == CAMERA_MODE_GRID); ++i) {
                    StepCamera(&a);
                    StepCamera(&b);
                    // A camera still near the origin would be over 90000 units from this slot, far
                    // beyond the limit.
                    Check(VectorLength(b.pos - slotB) <= 3300.0f, "Start camera travels from world origin");
                    // Positions are compared relative to each car's slot. The tolerance allows for
                    // float rounding, as neighbouring values around 80000 are already about 0.008
                    // apart.
                    Check(Within(a.pos - slotA, b.pos - slotB, 0.04f), "Camera sweep depends on track position");
                }
                Check(a.mode == CAMERA_MODE_FOLLOW && b.mode == CAMERA_MODE_FOLLOW,
                      "Start camera failed to enter follow mode");
            }
        }
    }
}

// A tilted car at the hand-over: no jump, fresh collision history,
// the collision origin beside the camera.
void CheckTiltedStartCamera()
{
    const START_CAMERA_SCOPE scope;
    const VECTOR3 start{-4800.0f, 1350.0f, 50.0f};
    gStartPos = start;
    gStartAngle = StartRotation(4.712389f);
    for (float roll : {-0.4f, 0.0f, 0.4f}) {
        TEST_CAR car(start, RollMatrix(roll));
        CAMERA c{};
        // Far-off collision points are planted here, so the check after the hand-over shows
        // whether they were replaced.
        c.nearPoint = c.prevNearPoint = {90000.0f, -90000.0f, 90000.0f};
        SetGridCamera(&c, &car.object, 0, 0);
        c.clock = kSweepSeconds;
        // Read before the update: this is where the sweep ends, and the follow view must begin
        // there within 0.02 units.
        const VECTOR3 aim = c.targetOffset;
        gFrameDt = 1.0f / 60.0f;
        c.update(&c);
        Check(Within(c.pos, aim, 0.02f), "Tilted car caused camera handoff jump");
        Check(Within(c.prevNearPoint, c.nearPoint, 0.001f), "Stale camera collision history");
        // The collision origin may lie as far out as 65 times the car's camera factor, but the
        // limit never drops below 48.75. With the fixture's factor of 1 it is 65.
        const float radius = std::fmax(48.75f, car.object.cameraFactor * 65.0f);
        Check(VectorLength(c.nearPoint - c.pos) <= radius + 0.01f, "Camera collision origin is not local");
    }
}

// The follow view settles by time, not by frames.
void CheckFollowCameraSettling()
{
    const START_CAMERA_SCOPE scope;
    gStartPos = {0.0f, 0.0f, 0.0f};
    gStartAngle = 0.0f;
    VECTOR3 reference{};
    for (int32_t fps : {30, 60, 144, 600}) {
        TEST_CAR car({0.0f, 0.0f, 0.0f}, gIdentityMatrix);
        CAMERA c{};
        SetGridCamera(&c, &car.object, 0, 0);
        c.clock = kSweepSeconds;
        gFrameDt = 1.0f / float(fps);
        c.update(&c);
        RunCamera(c, fps, 0.5f);
        // The 30 FPS run comes first and becomes the reference, so the order of the rates matters.
        // Its own comparison is then trivially met, and the other rates are measured against it
        // after the same half second.
        if (fps == 30) reference = c.pos;
        Check(VectorLength(c.pos - reference) <= 6.0f, "Follow-camera settling depends on FPS");
    }
}

void TestStartCamera()
{
    TestCameraKeys();
    CheckImmediateStartCamera();
    CheckStartCameraSweep();
    CheckTiltedStartCamera();
    CheckFollowCameraSettling();
    std::printf("PASS front-to-back countdown sweep: translated tracks, grid slots, headings, 30/60/600 FPS\n");
}

// --- Fades and the star flash, read back ---------------------------------------------------

void (*gFadeTestResize)(RendererFacade& renderer, int32_t width, int32_t height) = ResizeRenderer;

namespace {

// At the 1/60 s frame time that TestFades sets, 23 frames last about 0.38 s. A fade has to be
// complete within them.
constexpr int32_t kFadeFrameCount = 23;

// The frame size, aspect, UI pass, fade, flash and frame time the check changes.
struct FADE_TEST_STATE {
    int32_t width = 0, height = 0;
    float aspectScale = gAspectScale;
    int fadeMode = gScreenFadeMode;
    float fadeAmount = gScreenFadeAmount;
    float flash = gPulseFlashTime;
    float frameDt = gFrameDt;
};

struct READ_FRAME {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;

    // Pixels lie row by row with four bytes each. In a frame 640 wide, x = 2 and y = 1 is byte
    // (640 + 2) * 4 = 2568. The caller keeps x and y inside the frame.
    int Red(int32_t x, int32_t y) const { return pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int32_t x, int32_t y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* Centre() const { return At(width / 2, height / 2); }
};

// One frame cleared to the colour, with what `draw` adds, read back.
READ_FRAME DrawFadeFrame(RendererFacade& renderer, uint32_t clearRgb, void (*draw)())
{
    BeginRenderFrame(renderer);
    SetFrameClearColour(renderer, clearRgb);
    draw();
    EndRenderFrame();
    READ_FRAME frame;
    ReadFramePixels(renderer, frame.pixels);
    GetRenderFrameSize(renderer, frame.width, frame.height);
    // The exact size is required here, so the accessors and the loops over the pixels can rely on
    // it.
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() != size_t(frame.width) * size_t(frame.height) * 4)
        throw std::runtime_error("Fade frame could not be read back");
    return frame;
}

// The centre pixel's red over a fade's frames: each frame steps the fade once.
std::vector<int> RunFadeFrames(RendererFacade& renderer, int32_t frames, std::vector<int>* modes = nullptr)
{
    std::vector<int> reds;
    for (int32_t i = 0; i < frames; ++i) {
        // The background is white, so the red read back shows how much of the picture the fade
        // lets through: 255 for no fade, 0 for black.
        const READ_FRAME f = DrawFadeFrame(renderer, 0xFFFFFF, UpdateScreenFade);
        reds.push_back(f.Red(f.width / 2, f.height / 2));
        // Taken after the frame is drawn, so it is the mode that this step left behind.
        if (modes) modes->push_back(gScreenFadeMode);
    }
    return reds;
}

void CheckFadeOutAndIn(RendererFacade& renderer)
{
    SetScreenFade(SCREEN_FADE_OUT);
    // Neighbouring frames may be equal but must not brighten, which also catches a flash in the
    // frame where the mode changes to black.
    std::vector<int> reds = RunFadeFrames(renderer, kFadeFrameCount);
    for (size_t i = 1; i < reds.size(); ++i)
        Check(reds[i] <= reds[i - 1], "Fade-out brightened or flashed at completion");
    Check(reds.back() == 0 && gScreenFadeMode == SCREEN_FADE_BLACK, "Fade-out did not hold black");

    SetScreenFade(SCREEN_FADE_IN);
    reds = RunFadeFrames(renderer, kFadeFrameCount);
    for (size_t i = 1; i < reds.size(); ++i) Check(reds[i] >= reds[i - 1], "Fade-in darkened");
    Check(reds.back() == 255 && gScreenFadeMode == SCREEN_FADE_IN_DONE, "Fade-in did not finish");
}

// The put-back of a car: the screen held black, then a fade-in.
void CheckRepositionFade(RendererFacade& renderer)
{
    // An amount of 0 is full black, so the screen must be dark from the first frame and not fade
    // towards it.
    gScreenFadeAmount = 0.0f;
    SetScreenFade(SCREEN_FADE_DARKEN);
    std::vector<int> modes;
    // Half a second of frames. The mode must stay the same too, since this fade is held until
    // another one is set.
    const std::vector<int> reds = RunFadeFrames(renderer, 30, &modes);
    for (size_t i = 0; i < reds.size(); ++i)
        Check(reds[i] == 0 && modes[i] == SCREEN_FADE_DARKEN, "Reposition fade did not stay black");
    SetScreenFade(SCREEN_FADE_IN);
    Check(RunFadeFrames(renderer, kFadeFrameCount).back() == 255, "Reposition fade-in failed");
}

// The global pickup's flash adds a pulsing blue, nothing else.
void CheckStarFlash(RendererFacade& renderer)
{
    int low = 255, high = 0;
    // Samples the flash every sixtieth of a second up to half a second, enough to see its low and
    // high points.
    for (int k = 1; k <= 30; ++k) {
        gPulseFlashTime = float(k) / 60.0f;
        const READ_FRAME f = DrawFadeFrame(renderer, 0x203040, DrawScreenFlash);
        const uint8_t* c = f.Centre();
        // The background 0x203040 is red 32, green 48 and blue 64. Red and green must come back
        // unchanged, and blue must not fall below its own 64.
        Check(c[0] == 32 && c[1] == 48 && c[2] > 63, "Star flash must add only blue");
        low = std::min<int>(low, c[2]);
        high = std::max<int>(high, c[2]);
    }
    // Blue has to vary by at least 100 levels over the samples, so a constant tint fails.
    Check(high - low > 99, "Star flash did not oscillate");
    gPulseFlashTime = 0.0f;
}

// A held fade covers every pixel of the window at any size and shape, inside
// the UI pass or not.
void CheckFadeCoverage(RendererFacade& renderer)
{
    // Wide, nearly square and upright shapes, some with odd dimensions, to expose a border that
    // the fade leaves uncovered.
    const int32_t sizes[][2] = {{640, 480}, {970, 610}, {1920, 1080}, {601, 801}};
    // With no time passing, the update draws the fade without moving it on, so the amount set
    // below is the one on screen.
    gFrameDt = 0.0f;
    for (const auto& size : sizes) {
        gFadeTestResize(renderer, size[0], size[1]);
        SetAspectScale(float(size[0]) / float(size[1]));
        // A window's new size reaches its frame buffer with the next shown
        // frames (the window system answers the resize in its own time).
        for (int i = 0; i < 3; ++i) {
            DrawFadeFrame(renderer, 0xFFFFFF, [] {});
            PresentFrame(renderer);
        }
        for (bool uiPass : {false, true}) {
            for (int level : {128, 255}) {
                SetUiPass(uiPass);
                gScreenFadeMode = SCREEN_FADE_DARKEN;
                // The amount is the part of the picture that remains: level 128 gives about 0.498,
                // level 255 gives 0 and must come out black.
                gScreenFadeAmount = 1.0f - float(level) / 255.0f;
                const READ_FRAME f = DrawFadeFrame(renderer, 0xFFFFFF, UpdateScreenFade);
                Check(f.width == size[0] && f.height == size[1], "Fade frame has the wrong size");
                const uint8_t* centre = f.Centre();
                // On an even white background each pixel has to equal the centre one. A strip at
                // the edge that the fade misses would stay brighter.
                for (size_t i = 0; i < f.pixels.size(); i += 4)
                    Check(f.pixels[i] == centre[0] && f.pixels[i + 1] == centre[1] && f.pixels[i + 2] == centre[2],
                          "Fade does not uniformly cover the entire viewport");
                if (level == 255) Check(centre[0] == 0 && centre[1] == 0 && centre[2] == 0, "Full fade is not black");
            }
        }
    }
}

} // namespace

void TestFades(RendererFacade& renderer)
{
    FADE_TEST_STATE kept;
    // The size is asked for before the first resize, because it is what the window returns to at
    // the end.
    GetRenderFrameSize(renderer, kept.width, kept.height);
    gFrameDt = 1.0f / 60.0f;
    gFadeTestResize(renderer, 640, 480);
    SetAspectScale(640.0f / 480.0f);
    SetUiPass(true);
    CheckFadeOutAndIn(renderer);
    CheckRepositionFade(renderer);
    CheckStarFlash(renderer);
    CheckFadeCoverage(renderer);

    gFadeTestResize(renderer, kept.width, kept.height);
    gAspectScale = kept.aspectScale;
    SetUiPass(true);
    gScreenFadeMode = SCREEN_FADE_IN_DONE;
    gScreenFadeAmount = kept.fadeAmount;
    gPulseFlashTime = kept.flash;
    gFrameDt = kept.frameDt;
    std::printf("PASS original fades and oscillating blue global-pickup GPU pixels\n");
}
