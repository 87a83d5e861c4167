// The editor's object steps on the generated palette: the carousel previews,
// the orientation controls, the two object tracks, and the test drive's train
// and native-object checks, each failure text driven from a fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/circuit.h"
#include "editor/editor_commands.h"
#include "editor/editor_modes.h"
#include "editor/editor_services.h"
#include "editor/editor_shell_fixture.h"
#include "editor/editor_view.h"
#include "editor/object_scenarios.h"
#include "editor/placed_objects.h"
#include "level/models.h"
#include "objects/dragon.h"
#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "objects/sprinkler.h"
#include "objects/train.h"
#include "platform/maths.h"

using namespace ks_editor;
namespace fs = std::filesystem;

namespace {

// The tests compare captured stdout with these texts as a whole, so the trailing newline is part
// of the match and one extra printed line fails the test.
constexpr const char* kRotationPass = "PASS eight-way horizontal/vertical object controls and fixed pickups\n";
constexpr const char* kTrainPass = "PASS editor train repeated reset and rotated route\n";
constexpr const char* kDrivePass = "PASS native editor sprinkler and animated dragon\n";

// Stand-ins for a broken editor page handler: the rotation check must see them.
int gRotateCalls = 0;
// Swallows the third horizontal turn: it returns 1, as TurnEverything does after a turn, but
// leaves the yaw alone. All other actions go on to the real handler.
int32_t SkipThirdYawStep(MENU_STATE* menu, int32_t action)
{
    // The count goes up only when both tests before it hold, so other actions and vertical turns
    // are not counted. It equals 3 just once, so gRotateCalls must be back at 0 before each run or
    // the fault never appears.
    if (action == Action6 && !gEditorRotateVertical && ++gRotateCalls == 3) return 1;
    return HandleEditorCommand(menu, action);
}
// The same fault for the pitch. It shares gRotateCalls with the yaw version, which works because
// only one of the two is installed at a time.
int32_t SkipThirdPitchStep(MENU_STATE* menu, int32_t action)
{
    if (action == Action6 && gEditorRotateVertical && ++gRotateCalls == 3) return 1;
    return HandleEditorCommand(menu, action);
}
// Turns whatever is selected, pickups too.
int32_t TurnEverything(MENU_STATE* menu, int32_t action)
{
    if (action != Action6) return HandleEditorCommand(menu, action);
    // A reference, so the line below writes straight to the yaw or pitch global without asking
    // what kind of object is selected.
    int32_t& steps = gEditorRotateVertical ? gEditorObjectPitch : gEditorObjectYaw;
    // Steps stay in 0 to 7: from 7, (7 + 1) % 8 gives 0 again.
    steps = (steps + 1) % 8;
    return 1;
}

// Drops every palette entry of a live type and refilters the lists.
void DropType(int32_t type)
{
    // The palette lists hold indices into gEditorPalette, and erasing shifts every later entry
    // down. The lists are stale until the refilter on the next line has rebuilt them.
    std::erase_if(gEditorPalette, [type](const Decoration& d) { return d.liveType == type; });
    FilterEditorPalette();
}

// Runs one scenario step and returns what it printed. The capture is ended on both the normal and
// the throwing path, because gtest aborts if a second capture starts while one is still open.
std::string RunCapturing(const char* step)
{
    testing::internal::CaptureStdout();
    try {
        RunEditorScenario(step);
    } catch (...) {
        // Called only to end the capture; the text printed before the failure is dropped.
        testing::internal::GetCapturedStdout();
        // A bare throw passes on the same exception object, so FailureOf can still read its type
        // and message.
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// Returns the message of the runtime_error a step throws. Any other exception type is not caught
// here and fails the test by itself.
std::string FailureOf(const char* step)
{
    try {
        RunCapturing(step);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Matches none of the expected messages, so a step that passes where it should fail shows up
    // as a plain mismatch.
    return "(no failure)";
}

// Swaps the global object list and type table for each test's own and puts them back afterwards.
// Two kinds of test use it: those with a real object pool (StartObjectPool, MakeTrain) and those
// with hand-made objects (MakePausedTestDrive), which never touch the pool.
class EditorScenarios : public kstest::EditorShellTest {
protected:
    void SetUp() override
    {
        EditorShellTest::SetUp();
        savedList_ = gObjectList;
        // Copied by value, because StartObjectPool installs another table over gObjectTypes.
        std::memcpy(savedTypes_, gObjectTypes, sizeof savedTypes_);
        gRotateCalls = 0;
        OpenSettled();
        // Tests replace this handler with the faulty ones above, so each test starts by installing
        // the real one.
        gEditorMenuPage.input = HandleEditorCommand;
        gEditorMenu = &gMenu;
    }
    void TearDown() override
    {
        // Pool objects go before the old list head returns. In the test drive tests the list
        // points into objects_, which the fixture owns, so the flag keeps them out of the pool's
        // cleanup.
        if (poolStarted_) DestroyAllObjects();
        ReleaseObjectModels();
        // After MakePausedTestDrive the global points into objects_, which dies with the fixture;
        // restoring it here leaves no dangling head for the next test.
        gObjectList = savedList_;
        std::memcpy(gObjectTypes, savedTypes_, sizeof savedTypes_);
        EditorShellTest::TearDown();
    }

    // A pool with the game's type table, for objects made by their own inits.
    void StartObjectPool()
    {
        InstallObjectTypeTable();
        // A failed ASSERT leaves only this helper, not the calling test. poolStarted_ then stays
        // false and TearDown does not destroy a pool that never started.
        ASSERT_EQ(InitObjectPool(), 1);
        poolStarted_ = true;
        gSession.gameMode = GAME_MODE_TEST_DRIVE;
    }
    // A train on a path of 10,000 units with a start offset of 3,000, turned
    // by one yaw step as the editor places it.
    WORLD_OBJECT* MakeTrain(int32_t tag = TRAIN_OFFSET_PATH_TAG)
    {
        // With the default tag the record describes a path; MakeTrain(0) gives the train without a
        // route that the last failure check needs.
        const OBJECT_INIT_RECORD record = LevelObjectRecord(10000, 3000, 0, tag);
        const VECTOR3 at{4000, -250, 2000};
        // An eighth of a turn, 45 degrees, which is one of the eight yaw steps. A train at yaw 0
        // could not show whether its route follows the placement.
        const MATRIX3 m = TurnsRotationY(0.125f);
        return CreateObject(&at, &m, kTrainType, &record);
    }

public:
    // The paused test drive on a private row, with a hand-made sprinkler and
    // dragon on the object list.
    void MakePausedTestDrive()
    {
        // The failure test calls this once per case, so the data folder is set up only the first
        // time.
        if (!ownFolder_) UseOwnDataFolder();
        ownFolder_ = true;
        drivePath_ = fs::path(kTestDriveRoot) / "kt-test-0001";
        // Does nothing if the folder exists, and makes it again after the case that removes it.
        fs::create_directories(drivePath_);
        gEditorActive = false;
        gEditorTestDriveActive = true;
        gEditorTestDrivePath = drivePath_;
        gSession.gameMode = GAME_MODE_TEST_DRIVE;
        // Custom rows follow the stock levels, so this index belongs to gCustomLevelBase[1], whose
        // flags are cleared on the next line.
        gSession.levelIndex = LEVEL_STOCK_COUNT + 1;
        gCustomLevelBase[1].flags = 0;
        gMenu.currentPage = &pausePage_;
        gMenu.rowCount = 3;
        // Starting from a fresh value clears a -1 model part left by an earlier case; the same
        // goes for the dragon below.
        sprinkler_ = SPRINKLER_DATA{};
        // Any non-negative part numbers do here; -1 is the value the failure cases use for a lost
        // part.
        sprinkler_.baseModel = 3, sprinkler_.headModel = 4;
        dragon_ = DRAGON{};
        // A cycle other than 0 stands for an animation that has already run; the failure case sets
        // it back to 0.
        dragon_.bodyModel = 5, dragon_.headModel = 6, dragon_.cycle = 1.5f;
        // Frees the array of the previous call while gObjectList may still point to it, so nothing
        // may walk the list until its head is set at the end. The new objects are
        // value-initialised.
        objects_ = std::make_unique<WORLD_OBJECT[]>(3);
        objects_[0].type = 0;   // a barrel between them
        objects_[1].type = kSprinklerType;
        objects_[1].onMove = MoveSprinkler, objects_[1].onDraw = DrawSprinkler, objects_[1].data = &sprinkler_;
        objects_[2].type = kDragonType;
        objects_[2].onFrame = DragonFrame, objects_[2].onDraw = DrawDragon, objects_[2].data = &dragon_;
        // Upright. The failure cases turn this matrix about x by half a turn and by an eighth.
        objects_[2].body.matrix = gIdentityMatrix;
        objects_[0].next = &objects_[1], objects_[1].next = &objects_[2];
        gObjectList = &objects_[0];
    }
    // References into the current array; the next MakePausedTestDrive replaces it and leaves them
    // dangling.
    WORLD_OBJECT& Sprinkler() { return objects_[1]; }
    WORLD_OBJECT& Dragon() { return objects_[2]; }

    // These members are public because the case lambdas reach them through an EditorScenarios
    // reference. From inside a test's derived class, protected access through a base reference
    // does not compile.
    fs::path drivePath_;
    MENU_PAGE pausePage_{};
    SPRINKLER_DATA sprinkler_{};
    DRAGON dragon_{};
    std::unique_ptr<WORLD_OBJECT[]> objects_;

private:
    WORLD_OBJECT* savedList_ = nullptr;
    OBJECT_TYPE savedTypes_[OBJECT_TYPE_COUNT];
    bool poolStarted_ = false;
    bool ownFolder_ = false;
};

TEST_F(EditorScenarios, SelectingByTypeTakesTheFirstVisibleEntryInCategoryOrder)
{
    SelectPaletteEntryByType(kDragonType);
    EXPECT_EQ(GetSelectedPaletteEntry().liveType, kDragonType);
    EXPECT_EQ(gEditorPaletteCategory, 1);
    SelectPaletteEntryByType(kStarType);
    EXPECT_EQ(GetSelectedPaletteEntry().name, "Star");
    EXPECT_EQ(gEditorPaletteCategory, 0);
    // A particle emitter (category 3) comes after every entry of the earlier lists.
    SelectPaletteEntryByType(kParticleType);
    EXPECT_EQ(gEditorPaletteCategory, 3);
    // A list row holds a palette index, not an entry. The selected row must hold the index of the
    // first particle entry in that list, not just of some particle entry.
    EXPECT_EQ(gEditorPaletteLists[3][size_t(gEditorPaletteRow)],
              *std::find_if(gEditorPaletteLists[3].begin(), gEditorPaletteLists[3].end(),
                            [](int32_t i) { return gEditorPalette[size_t(i)].liveType == kParticleType; }));
}

TEST_F(EditorScenarios, TheRotationCheckPassesThroughTheEditorPageAndPutsEverythingBack)
{
    // Every value differs from its plain start, so a check that reset the state instead of
    // restoring it would be caught.
    gEditorPaletteCategory = 2, gEditorPaletteRow = 1;
    gEditorObjectYaw = 2, gEditorObjectPitch = 6, gEditorRotateVertical = true;
    // Empties the record of sounds made so far, so the count at the end covers the check alone.
    TakeSounds();
    EXPECT_EQ(RunCapturing("EDITOR_ROTATION_CHECK"), kRotationPass);
    EXPECT_EQ(gEditorMode, Menu);
    EXPECT_EQ(gEditorTargetMode, Menu);
    EXPECT_FALSE(gEditorPlacing);
    EXPECT_EQ(gEditorPaletteCategory, 2);
    EXPECT_EQ(gEditorPaletteRow, 1);
    EXPECT_EQ(gEditorObjectYaw, 2);
    EXPECT_EQ(gEditorObjectPitch, 6);
    EXPECT_TRUE(gEditorRotateVertical);
    // Sixteen turns of the dragon; the pickup and the star stay silent.
    const std::vector<std::string> sounds = TakeSounds();
    // Eight steps round in yaw and eight in pitch make 16. A turn sound from the pickup or the
    // star would push the count higher.
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "rotate"), 16);
}

TEST_F(EditorScenarios, PreviewStepsOpenTheCarouselOnTheirMultipartObject)
{
    const struct {
        const char* step;
        int32_t type;
    } cases[] = {{"EDITOR_PREVIEW_TRAIN", kTrainType}, {"EDITOR_PREVIEW_COPTER", kCopterType},
                 {"EDITOR_PREVIEW_DRAGON", kDragonType}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        OpenSettled();
        // Selection and panel slide start away from the expected result, so the step itself has to
        // move them.
        gEditorPaletteCategory = 0, gEditorPaletteRow = 0;
        gEditorPanelSlide = 1.0f;
        EXPECT_EQ(RunCapturing(c.step), "");
        EXPECT_EQ(gEditorMode, ObjectPalette);
        EXPECT_EQ(gEditorTargetMode, ObjectPalette);
        EXPECT_EQ(GetSelectedPaletteEntry().liveType, c.type);
        EXPECT_EQ(gEditorPanelSlide, 0.0f);
        // Scroll and target both sit on the chosen row, so the carousel opens at rest instead of
        // gliding there. Exact float comparison holds because small whole numbers convert without
        // rounding.
        EXPECT_EQ(gEditorPaletteScroll, float(gEditorPaletteRow));
        EXPECT_EQ(gEditorPaletteScrollTarget, float(gEditorPaletteRow));
        EXPECT_FALSE(gEditorPlacing || gEditorPlacingObjects || gEditorSearchActive || gEditorNameEditActive);
        EXPECT_EQ(gEditorDialogRow, 0);
    }
}

TEST_F(EditorScenarios, AllNativePutsEveryLiveEntryOnTheStarterCircuit)
{
    RunEditorScenario("EDITOR_ALL_NATIVE");
    const EditorTrack starter = BuildStarterCircuit();
    EXPECT_EQ(gEditorTrack.cells, starter.cells);
    // The expected objects in palette order, leaving out category 0 and entries without a live
    // type. The pointers aim into gEditorPalette, so the palette must not change while they are
    // used.
    std::vector<const Decoration*> live;
    for (const Decoration& d : gEditorPalette)
        if (d.liveType >= 0 && d.category != 0) live.push_back(&d);
    // Fatal, because the loop below indexes the track's objects by the size of this list.
    ASSERT_EQ(gEditorTrack.objects.size(), live.size());
    ASSERT_GT(live.size(), 12u);   // more than one row of the field
    for (size_t n = 0; n < live.size(); ++n) {
        const Decoration& o = gEditorTrack.objects[n];
        SCOPED_TRACE(o.name);
        EXPECT_EQ(o.name, live[n]->name);
        EXPECT_EQ(o.liveType, live[n]->liveType);
        EXPECT_EQ(o.flags, live[n]->flags);
        // Twelve to a row, 1,000 units apart: n = 11 lands at x 12000, z 1000, and n = 12 starts
        // the next row at x 1000, z 2000.
        EXPECT_EQ(o.position.x, float(n % 12) * 1000.0f + 1000.0f);
        EXPECT_EQ(o.position.y, -250.0f);
        EXPECT_EQ(o.position.z, float(n / 12) * 1000.0f + 1000.0f);
        EXPECT_EQ(o.yawSteps, o.liveType == kTrainType ? 1 : 0);
        EXPECT_EQ(o.pitchSteps, 0);
    }
    EXPECT_NO_THROW(ValidatePlacedObjects(gEditorTrack));   // all of it exports
    // The scene shows the circuit and the objects.
    const size_t circuitFaces = [] {
        // Empties the track and rebuilds the scene to count the faces of the circuit alone.
        gEditorTrack.objects.clear();
        RebuildSceneFaces();
        return gEditorSceneFaces.size();
    }();
    // Puts the objects back. The test does not rebuild the scene here, so the larger face count
    // also proves that the step does so.
    RunEditorScenario("EDITOR_ALL_NATIVE");
    EXPECT_GT(gEditorSceneFaces.size(), circuitFaces);
}

TEST_F(EditorScenarios, TheObjectFixtureAppendsOneObjectOfEachKindAndTheDragon)
{
    gEditorTrack = BuildStarterCircuit();
    // An object already on the track, to show that the step appends: one old and four new make
    // five, and the new ones start at index 1.
    gEditorTrack.objects.push_back(gEditorPalette.front());
    RunEditorScenario("EDITOR_OBJECT_FIXTURE");
    ASSERT_EQ(gEditorTrack.objects.size(), 5u);
    const Decoration* o = &gEditorTrack.objects[1];
    EXPECT_EQ(o[0].liveType, kSprinklerType);
    EXPECT_EQ(o[0].category, 1);
    EXPECT_EQ(o[1].modelPath, kFixtureModelPath);
    EXPECT_EQ(o[1].category, 2);
    EXPECT_EQ(o[2].liveType, kParticleType);
    EXPECT_EQ(o[2].category, 3);
    EXPECT_LE(o[2].flags[0], 9);
    EXPECT_GE(o[2].flags[3], 1);
    EXPECT_LE(o[2].flags[3], 10);
    EXPECT_EQ(o[3].liveType, kDragonType);
    // The dragon stands at 5000, leaving the 4000 place empty.
    const VECTOR3 at[4] = {{1000, 0, 1000}, {2000, 0, 1000}, {3000, 0, 1000}, {5000, 0, 1000}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o[i].position.x, at[i].x) << i;
        EXPECT_EQ(o[i].position.y, at[i].y) << i;
        EXPECT_EQ(o[i].position.z, at[i].z) << i;
    }
}

TEST_F(EditorScenarios, EditorStepFailuresNameWhatIsMissingOrBroken)
{
    // The set-up functions are plain function pointers, so the lambdas can capture nothing and
    // work on the editor's globals.
    struct Case {
        const char* what;
        const char* step;
        void (*setUp)();
        const char* message;
    } cases[] = {
        {"no train", "EDITOR_PREVIEW_TRAIN", [] { DropType(kTrainType); }, "Missing multipart preview fixture"},
        {"no copter", "EDITOR_PREVIEW_COPTER", [] { DropType(kCopterType); }, "Missing multipart preview fixture"},
        {"no dragon", "EDITOR_PREVIEW_DRAGON", [] { DropType(kDragonType); }, "Missing multipart preview fixture"},
        {"no dragon", "EDITOR_ROTATION_CHECK", [] { DropType(kDragonType); }, "Missing rotation test object"},
        {"dragon filtered out", "EDITOR_ROTATION_CHECK",
         [] {
             // The dragon stays in the palette but drops out of the visible lists, and the check
             // must still report it as missing.
             gEditorSearchText = "barrel";
             FilterEditorPalette();
         },
         "Missing rotation test object"},
        {"no star", "EDITOR_ROTATION_CHECK", [] { DropType(kStarType); }, "Missing rotation test object"},
        {"no dragon", "EDITOR_OBJECT_FIXTURE", [] { DropType(kDragonType); }, "Missing dragon"},
        {"no particles", "EDITOR_OBJECT_FIXTURE", [] { DropType(kParticleType); }, "Object test asset missing"},
        {"no sprinkler", "EDITOR_OBJECT_FIXTURE", [] { DropType(kSprinklerType); }, "Object test asset missing"},
        {"no barrel model", "EDITOR_OBJECT_FIXTURE",
         [] {
             // Both conditions matter: an entry with the same model path in another category
             // stays, and must not be taken as a substitute.
             std::erase_if(gEditorPalette,
                           [](const Decoration& d) { return d.category == 2 && d.modelPath == kFixtureModelPath; });
             FilterEditorPalette();
         },
         "Object test asset missing"},
        {"a yaw step skipped", "EDITOR_ROTATION_CHECK", [] { gEditorMenuPage.input = SkipThirdYawStep; },
         "Horizontal object rotation failed"},
        {"a pitch step skipped", "EDITOR_ROTATION_CHECK", [] { gEditorMenuPage.input = SkipThirdPitchStep; },
         "Vertical object rotation failed"},
        {"R key unheard", "EDITOR_ROTATION_CHECK", [] { gEditorActive = false; }, "Vertical object rotation failed"},
        {"a pickup turns", "EDITOR_ROTATION_CHECK", [] { gEditorMenuPage.input = TurnEverything; },
         "Pickup rotation must be disabled"},
    };
    // A full copy, since some cases erase entries; each case starts again from it.
    const std::vector<Decoration> palette = gEditorPalette;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + ", " + c.what);
        OpenSettled();
        gEditorMenuPage.input = HandleEditorCommand;
        gEditorPalette = palette;
        // Cleared before the refilter, or the search word of an earlier case would still hide
        // entries.
        gEditorSearchText.clear();
        FilterEditorPalette();
        gRotateCalls = 0;
        gEditorTrack = BuildStarterCircuit();
        // Yaw and pitch are non-zero and differ from each other, so a reset or a swap would show
        // in the checks after the step.
        gEditorObjectYaw = 1, gEditorObjectPitch = 2, gEditorRotateVertical = false;
        c.setUp();
        // Read after the fault is set up, because refiltering may move the selection; only changes
        // made by the step itself count.
        const int32_t category = gEditorPaletteCategory, row = gEditorPaletteRow;
        // FailureOf returns a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(FailureOf(c.step), c.message);
        // Nothing of the track is lost, and the check put its state back.
        EXPECT_TRUE(gEditorTrack.objects.empty());
        EXPECT_EQ(gEditorPaletteCategory, category);
        EXPECT_EQ(gEditorPaletteRow, row);
        // Only the rotation check has to put mode and turn state back after a failure, so the
        // other steps are not held to it.
        if (std::strcmp(c.step, "EDITOR_ROTATION_CHECK") == 0) {
            EXPECT_EQ(gEditorMode, Menu);
            EXPECT_EQ(gEditorObjectYaw, 1);
            EXPECT_EQ(gEditorObjectPitch, 2);
            EXPECT_FALSE(gEditorRotateVertical);
        }
    }
}

// --- The train in a running level --------------------------------------------

// A move that wraps at the path's end, without the lead beyond it.
void WrapAtPathEnd(WORLD_OBJECT* o)
{
    TRAIN* t = static_cast<TRAIN*>(o->data);
    // With a path of 10,000, a step that reaches 10,250 comes back as 250, where the full loop
    // would first run through TRAIN_LEAD as well. The path length must not be 0, since fmod would
    // then give NaN.
    t->distance = std::fmod(t->distance + TRAIN_SPEED * gFrameDt, t->pathLength);
    o->body.pos = t->pathStart - MatrixRow(o->body.matrix, 2) * t->distance;
}
// A move along the world's -z, whatever way the train was placed.
void IgnoreYaw(WORLD_OBJECT* o)
{
    TRAIN* t = static_cast<TRAIN*>(o->data);
    t->distance = std::fmod(t->distance + TRAIN_SPEED * gFrameDt, t->pathLength + TRAIN_LEAD);
    // Distance and wrap are right and only the direction is wrong. At 45 degrees of yaw, 1,000
    // units of travel should shift x and z by about 707 each; this shifts z alone by 1,000.
    o->body.pos = t->pathStart - VECTOR3{0, 0, 1} * t->distance;
}

TEST_F(EditorScenarios, TheTrainLoopsTwiceOnItsTurnedRouteAndIsPutBack)
{
    StartObjectPool();
    WORLD_OBJECT* train = MakeTrain();
    ASSERT_NE(train, nullptr);
    EXPECT_EQ(train->onMove, MoveTrain);
    gFrameDt = 0.008f;
    // Moves the train off its starting state, so a check that merely reset it would not pass for
    // one that restored it.
    MoveTrain(train);   // a step of the race
    // Copies, not pointers, because the check drives this same object.
    const TRAIN before = *static_cast<TRAIN*>(train->data);
    const VECTOR3 pos = train->body.pos, prev = train->body.prevPos;
    EXPECT_EQ(RunCapturing("EDITOR_TRAIN_CHECK"), kTrainPass);
    const TRAIN* after = static_cast<TRAIN*>(train->data);
    EXPECT_FLOAT_EQ(after->distance, before.distance);
    // The position gets a small tolerance for float rounding, while the previous position and the
    // frame time must come back exactly.
    EXPECT_LT(VectorLength(train->body.pos - pos), 1e-2f);
    EXPECT_EQ(train->body.prevPos.x, prev.x);
    EXPECT_EQ(train->body.prevPos.z, prev.z);
    EXPECT_EQ(gFrameDt, 0.008f);
}

TEST_F(EditorScenarios, TrainCheckFailuresNameTheFault)
{
    StartObjectPool();
    // Each set-up damages a fresh train after its init has run, so the init cannot undo the fault.
    struct Case {
        const char* what;
        void (*setUp)(WORLD_OBJECT* train);
        const char* message;
    } cases[] = {
        {"route length 0", [](WORLD_OBJECT* o) { static_cast<TRAIN*>(o->data)->pathLength = 0.0f; },
         "Editor train lacks a reset route"},
        {"wraps at the path's end", [](WORLD_OBJECT* o) { o->onMove = WrapAtPathEnd; },
         "Editor train failed to loop twice"},
        {"no move handler", [](WORLD_OBJECT* o) { o->onMove = nullptr; }, "Editor train failed to loop twice"},
        {"ignores its yaw", [](WORLD_OBJECT* o) { o->onMove = IgnoreYaw; },
         "Train loop ignored placement orientation"},
        {"no train", [](WORLD_OBJECT* o) { DestroyObject(o); }, "Missing train test fixture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WORLD_OBJECT* train = MakeTrain();
        ASSERT_NE(train, nullptr);
        gFrameDt = 0.008f;
        // The last case destroys the train here, so the pointer must not be used after this line.
        c.setUp(train);
        EXPECT_EQ(FailureOf("EDITOR_TRAIN_CHECK"), c.message);
        // The check changes the frame time for its own steps and must restore it even when it
        // throws.
        EXPECT_EQ(gFrameDt, 0.008f);
        // A fresh pool leaves the next case's train as the only one the check can find.
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
    }
    // A train placed without a path runs along -z and has no route to reset.
    ASSERT_NE(MakeTrain(0), nullptr);
    EXPECT_EQ(FailureOf("EDITOR_TRAIN_CHECK"), std::string("Editor train lacks a reset route"));
}

// --- The paused test drive -------------------------------------------------------

TEST_F(EditorScenarios, TheDriveCheckFindsTheNativeSprinklerAndTheAnimatedDragon)
{
    MakePausedTestDrive();
    EXPECT_EQ(RunCapturing("EDITOR_DRIVE_CHECK"), kDrivePass);
}

TEST_F(EditorScenarios, DriveCheckFailuresNameTheFault)
{
    // The functions take the fixture as an argument because lambdas without captures cannot use
    // this. Type 41 and type 0 stand for objects that are neither sprinkler nor dragon. The two
    // dragon tilts, 180 and 45 degrees, must give the same message, so a dragon need not be fully
    // overturned to fail.
    struct Case {
        const char* what;
        void (*setUp)(EditorScenarios& t);
        const char* message;
    } cases[] = {
        {"outside a test drive", [](EditorScenarios&) { gEditorTestDriveActive = false; },
         "Test drive mode/pause menu mismatch"},
        {"another game mode", [](EditorScenarios&) { gSession.gameMode = GAME_MODE_SINGLE_RACE; },
         "Test drive mode/pause menu mismatch"},
        {"a race's pause page", [](EditorScenarios&) { gMenu.rowCount = 4; }, "Test drive mode/pause menu mismatch"},
        {"not paused", [](EditorScenarios&) { gMenu.currentPage = nullptr; }, "Test drive mode/pause menu mismatch"},
        {"an open row", [](EditorScenarios&) { gCustomLevelBase[1].flags = LEVEL_OPEN; },
         "Test drive must use a private, unselectable temporary track"},
        {"a folder outside the root", [](EditorScenarios&) { gEditorTestDrivePath = "cache/kt-test-0001"; },
         "Test drive must use a private, unselectable temporary track"},
        {"the folder gone", [](EditorScenarios& t) { fs::remove_all(t.drivePath_); },
         "Test drive must use a private, unselectable temporary track"},
        {"no level row", [](EditorScenarios&) { gSession.levelIndex = LEVEL_MAX; },
         "Test drive must use a private, unselectable temporary track"},
        {"sprinkler head part -1", [](EditorScenarios& t) { t.sprinkler_.headModel = -1; },
         "Sprinkler lost its native handlers or model parts"},
        {"sprinkler base part -1", [](EditorScenarios& t) { t.sprinkler_.baseModel = -1; },
         "Sprinkler lost its native handlers or model parts"},
        {"sprinkler without its move", [](EditorScenarios& t) { t.Sprinkler().onMove = nullptr; },
         "Sprinkler lost its native handlers or model parts"},
        {"dragon at time 0", [](EditorScenarios& t) { t.dragon_.cycle = 0.0f; },
         "Dragon animation did not run in test drive"},
        {"dragon head part -1", [](EditorScenarios& t) { t.dragon_.headModel = -1; },
         "Dragon animation did not run in test drive"},
        {"dragon without its draw", [](EditorScenarios& t) { t.Dragon().onDraw = nullptr; },
         "Dragon animation did not run in test drive"},
        {"dragon turned over",
         [](EditorScenarios& t) { t.Dragon().body.matrix = TurnsRotationX(0.5f); },
         "Editor dragon is upside down in test drive"},
        {"dragon tipped by a pitch step",
         [](EditorScenarios& t) { t.Dragon().body.matrix = TurnsRotationX(0.125f); },
         "Editor dragon is upside down in test drive"},
        {"no dragon", [](EditorScenarios& t) { t.Dragon().type = 0; }, "Native editor objects missing in test drive"},
        {"no sprinkler", [](EditorScenarios& t) { t.Sprinkler().type = 41; },
         "Native editor objects missing in test drive"},
        {"neither",
         [](EditorScenarios& t) {
             t.Sprinkler().type = 41;
             t.Dragon().type = 0;
         },
         "Native editor objects missing in test drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds all the state first, because the cases damage different parts of it: mode,
        // page, folder, level row or objects. The fault must go in after this call or it would be
        // overwritten.
        MakePausedTestDrive();
        c.setUp(*this);
        EXPECT_EQ(FailureOf("EDITOR_DRIVE_CHECK"), c.message);
    }
}

} // namespace
