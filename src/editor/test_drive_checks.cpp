// The object checks of a running test drive: the editor's train on its turned
// route, and the sprinkler and dragon running with the game's own handlers,
// parts and animation.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "editor/editor_state.h"
#include "editor/object_scenarios.h"
#include "editor/test_drive.h"
#include "frontend/menu/menu_controller.h"
#include "level/level_queries.h"
#include "objects/dragon.h"
#include "objects/sprinkler.h"
#include "objects/train.h"
#include "objects/world_object.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "race/session_state.h"

namespace ks_editor {

namespace {

void Fail(const char* message) { throw std::runtime_error(message); }

constexpr int32_t kPauseMenuRows = 3;   // the test drive's pause page
constexpr float kTrainTolerance = 0.1f;
// Not zero on purpose of the test: a train that never moved would rest at 0 and could not pass.
constexpr float kLoopRest = 17.0f;      // units past two whole loops

// Returns the first match in list order, or null when the level holds no object of the type.
WORLD_OBJECT* FirstObjectOfType(int32_t type)
{
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == type) return o;
    return nullptr;
}

// One call of the train's move handler with a frame time of `dt`.
void MoveTrainBy(WORLD_OBJECT* train, float dt)
{
    // The handler takes its time step from the global gFrameDt, so that is replaced for this one
    // call and then put back. A train without a handler stays still, which RunTrainCheck then
    // reports as a failed loop.
    const float savedDt = gFrameDt;
    gFrameDt = dt;
    if (train->onMove) train->onMove(train);
    gFrameDt = savedDt;
}

bool IsPrivateTestDriveFolder()
{
    std::error_code ec;
    if (!IsTestDriveFolder(gEditorTestDrivePath) || !std::filesystem::is_directory(gEditorTestDrivePath, ec))
        return false;
    // The folder alone is not enough: the row being raced must also exist and lack LEVEL_OPEN,
    // which is what keeps it unselectable.
    const LEVEL_ENTRY* row = GetLevelEntry(gSession.levelIndex);
    return row && (row->flags & LEVEL_OPEN) == 0;
}

void CheckSprinkler(const WORLD_OBJECT* o)
{
    const auto* s = static_cast<const SPRINKLER_DATA*>(o->data);
    // The data pointer is tested before its fields are read, and a negative model index counts as
    // a missing part.
    if (!o->onMove || !o->onDraw || !s || s->baseModel < 0 || s->headModel < 0)
        Fail("Sprinkler lost its native handlers or model parts");
}

void CheckDragon(const WORLD_OBJECT* o)
{
    const auto* d = static_cast<const DRAGON*>(o->data);
    // The cycle must already be above zero, so the dragon needs to have been animated before this
    // check runs. Written as a negation, the test also fails on NaN.
    if (!o->onFrame || !o->onDraw || !d || d->bodyModel < 0 || d->headModel < 0 || !(d->cycle > 0.0f))
        Fail("Dragon animation did not run in test drive");
    // The y part of the matrix's up row is 1 for an upright dragon whatever its yaw, about 0.71
    // when pitched by 45 degrees and -1 upside down.
    if (!(MatrixRow(o->body.matrix, 1).y >= 0.99f)) Fail("Editor dragon is upside down in test drive");
}

} // namespace

void RunTrainCheck()
{
    WORLD_OBJECT* object = FirstObjectOfType(kTrainType);
    if (!object || !object->data) Fail("Missing train test fixture");
    TRAIN* train = static_cast<TRAIN*>(object->data);
    const float length = train->pathLength;
    // A zero, negative or NaN length fails here, before the train is changed.
    if (!(length > 0.0f)) Fail("Editor train lacks a reset route");

    const float savedDistance = train->distance;
    const VECTOR3 savedPrevious = object->body.prevPos;
    train->distance = 0.0f;
    // One lap is the path length plus TRAIN_LEAD. If that came to 1000, this move would cover 2017
    // units, and after two resets the distance must read 17.
    MoveTrainBy(object, ((length + TRAIN_LEAD) * 2.0f + kLoopRest) / TRAIN_SPEED);
    const bool looped = std::fabs(train->distance - kLoopRest) <= kTrainTolerance;
    // The train travels against the third row of its own matrix, so the expected place follows the
    // orientation it was given. It is worked out, and the position copied, before the restoring
    // move below changes them.
    const VECTOR3 expected = train->pathStart - MatrixRow(object->body.matrix, 2) * kLoopRest;
    const VECTOR3 at = object->body.pos;
    const bool onRoute = std::fabs(at.x - expected.x) <= kTrainTolerance &&
                         std::fabs(at.y - expected.y) <= kTrainTolerance &&
                         std::fabs(at.z - expected.z) <= kTrainTolerance;
    // Back where it was: a move of no time from the old distance.
    train->distance = savedDistance;
    MoveTrainBy(object, 0.0f);
    object->body.prevPos = savedPrevious;
    // Thrown only after the train is back in place, so a failed check leaves it as it was too.
    if (!looped) Fail("Editor train failed to loop twice");
    if (!onRoute) Fail("Train loop ignored placement orientation");
    std::printf("PASS editor train repeated reset and rotated route\n");
    std::fflush(stdout);
}

void RunDriveCheck()
{
    // Requires the pause page to be open, so the check must run while the drive is paused.
    if (!gEditorTestDriveActive || gSession.gameMode != GAME_MODE_TEST_DRIVE || !gMenu.currentPage ||
        gMenu.rowCount != kPauseMenuRows)
        Fail("Test drive mode/pause menu mismatch");
    if (!IsPrivateTestDriveFolder()) Fail("Test drive must use a private, unselectable temporary track");
    bool sprinkler = false, dragon = false;
    // Every sprinkler and dragon in the list is checked, not just the first, and at least one of
    // each must be present.
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        if (o->type == kSprinklerType) {
            CheckSprinkler(o);
            sprinkler = true;
        } else if (o->type == kDragonType) {
            CheckDragon(o);
            dragon = true;
        }
    }
    if (!sprinkler || !dragon) Fail("Native editor objects missing in test drive");
    std::printf("PASS native editor sprinkler and animated dragon\n");
    std::fflush(stdout);
}

} // namespace ks_editor
